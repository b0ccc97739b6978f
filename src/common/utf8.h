#pragma once
// UTF-8 as every part of the back end reads it: well-formed sequences only (no
// overlong forms, surrogates or values past U+10FFFF); a byte that starts no
// well-formed sequence stands for one U+FFFD.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dorva::utf8 {

// A text as code points, each with the byte offset it starts at (plus one
// final offset: the text's end), so results can copy the original bytes.
struct CodePoints {
    std::vector<char32_t> cp;
    std::vector<std::size_t> offset;
};

CodePoints decode(std::string_view text);
bool is_valid(std::string_view text);
// Bytes as text: each byte that starts no well-formed sequence becomes U+FFFD.
std::string lossy(std::string_view bytes);

}  // namespace dorva::utf8
