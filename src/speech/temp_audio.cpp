#include "speech/temp_audio.h"

namespace dorva::speech {

Outcome<os::process::TempFile> write_temp_audio(std::span<const std::uint8_t> bytes, const char* create_error,
                                                const char* write_error) {
    auto file = os::process::TempFile::create("dorvalint_audio_");
    if (!file) return Outcome<os::process::TempFile>::fail(create_error + file.error());
    if (auto written = file.value().write(bytes); !written)
        return Outcome<os::process::TempFile>::fail(write_error + written.error());
    return file;
}

}  // namespace dorva::speech
