#pragma once
#include <cstdint>
#include <vector>

namespace dorva::speech {

// One second of 16 kHz 16-bit mono silence as a 32044-byte WAV: the preload's warm-up audio.
std::vector<std::uint8_t> make_silent_wav();

}  // namespace dorva::speech
