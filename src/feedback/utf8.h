#pragma once
// UTF-8 helpers for the feedback texts.
#include <cstddef>
#include <string_view>
#include <vector>

namespace dorva::feedback {

// A text as code points, each with the byte offset it starts at (plus one
// final offset: the text's end), so results can copy the original bytes.
struct CodePoints {
    std::vector<char32_t> cp;
    std::vector<std::size_t> offset;
};

// A byte that starts no valid sequence becomes U+FFFD of length one.
CodePoints decode_utf8(std::string_view text);

// Well-formed UTF-8: no overlong forms, surrogates or values past U+10FFFF.
bool is_valid_utf8(std::string_view text);

}  // namespace dorva::feedback
