#pragma once
// The real bundled runtime in the source tree's resources folder, and spoken
// test recordings made with Debian's flite voices and ffmpeg (WebM/Opus, as
// the page records).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace speech_test {

// Runs scripts/setup-speech-runtime once; the resources folder to use.
std::filesystem::path bundled_resources();

struct Recording {
    std::string words;               // what was said
    std::vector<std::uint8_t> webm;  // the WebM/Opus bytes
    double seconds = 0;
};

// Speaks the text with a flite voice (rms, awb or slt), made once per text and voice.
Recording spoken(const std::string& text, const std::string& voice = "slt");

// Word error rate of a hypothesis against the reference (lower case, word level).
double word_error_rate(const std::string& reference, const std::string& hypothesis);

}  // namespace speech_test
