/*
 * Puts audio into a temporary file for an interpreter to read, and clears away files left by
 * earlier runs.
 */
#include "speech/temp_audio.h"

namespace dorva::speech {

namespace {
// Creation and clean-up must share this prefix, since stale files are found by it.
constexpr const char* kPrefix = "dorvalint_audio_";
}  // namespace

Outcome<os::process::TempFile> write_temp_audio(std::span<const std::uint8_t> bytes, const char* create_error,
                                                const char* write_error) {
    auto file = os::process::TempFile::create(kPrefix);
    if (!file) return Outcome<os::process::TempFile>::fail(create_error + file.error());
    // Returning here destroys the file object, which removes the partly written file.
    if (auto written = file.value().write(bytes); !written)
        return Outcome<os::process::TempFile>::fail(write_error + written.error());
    return file;
}

std::size_t remove_stale_temp_audio() { return os::process::TempFile::remove_stale(kPrefix); }

}  // namespace dorva::speech
