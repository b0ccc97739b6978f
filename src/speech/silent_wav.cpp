/*
 * Builds a complete WAV in memory: a 44-byte header written field by field, then 32000 zero bytes
 * as samples.
 */
#include "speech/silent_wav.h"

namespace dorva::speech {

std::vector<std::uint8_t> make_silent_wav() {
    constexpr std::uint32_t kRate = 16000, kDataBytes = kRate * 2;
    std::vector<std::uint8_t> wav;
    wav.reserve(44 + kDataBytes);
    auto text = [&](const char* s) {
        for (int i = 0; i < 4; ++i) wav.push_back(static_cast<std::uint8_t>(s[i]));
    };
    // WAV numbers are little-endian, so the low byte goes first: 16000 becomes 80 3E 00 00.
    auto le = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) wav.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    text("RIFF");
    // The RIFF size leaves out its own first 8 bytes: 32044 - 8 = 32036.
    le(36 + kDataBytes, 4);
    text("WAVE");
    text("fmt ");
    le(16, 4);
    le(1, 2);  // PCM
    le(1, 2);  // mono
    le(kRate, 4);
    le(kRate * 2, 4);  // byte rate
    le(2, 2);          // block alignment
    le(16, 2);         // bits per sample
    text("data");
    le(kDataBytes, 4);
    wav.resize(wav.size() + kDataBytes, 0);
    return wav;
}

}  // namespace dorva::speech
