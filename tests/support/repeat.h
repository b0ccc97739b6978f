#pragma once
// A text made of one piece written n times, for inputs at and past a length limit.
#include <cstddef>
#include <string>

namespace dorva::testing {

inline std::string repeat(const std::string& piece, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
}

}  // namespace dorva::testing
