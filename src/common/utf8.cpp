/*
 * Decodes, checks and repairs UTF-8 by walking the bytes with one shared sequence reader, so the
 * three entry points agree on what is well formed. Where the reader reports length 0, decoding and
 * repair put U+FFFD and move on by one byte, while the validity test stops with false.
 */
#include "common/utf8.h"

namespace dorva::utf8 {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length and value of the well-formed sequence at `i`, or length 0.
std::size_t sequence_at(std::string_view text, std::size_t i, char32_t& value) {
    auto byte = static_cast<unsigned char>(text[i]);
    std::size_t length = byte < 0x80           ? 1
                         : (byte >> 5) == 0x6  ? 2
                         : (byte >> 4) == 0xE  ? 3
                         : (byte >> 3) == 0x1E ? 4
                                               : 0;
    if (length == 0 || i + length > text.size()) return 0;
    // The mask keeps the payload bits of the lead byte: for length 3, 0x7F >> 3 is 0x0F, so E2
    // contributes 2.
    value = length == 1 ? byte : byte & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) return 0;
        value = (value << 6) | (next & 0x3F);
    }
    // Indexed by length, the smallest value that needs that many bytes: C0 80 decodes to 0, below
    // 0x80, and is refused as overlong.
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

CodePoints decode(std::string_view text) {
    CodePoints out;
    out.cp.reserve(text.size());
    out.offset.reserve(text.size() + 1);
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t value = 0;
        std::size_t length = sequence_at(text, i, value);
        if (length == 0) {
            value = 0xFFFD;
            length = 1;
        }
        out.cp.push_back(value);
        out.offset.push_back(i);
        i += length;
    }
    // With this closing offset, offset[k + 1] - offset[k] is the byte length of code point k, even
    // for the last one.
    out.offset.push_back(text.size());
    return out;
}

bool is_valid(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        char32_t value = 0;
        std::size_t length = sequence_at(text, i, value);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t value = 0;
        if (std::size_t length = sequence_at(bytes, i, value)) {
            out.append(bytes.substr(i, length));
            i += length;
        } else {
            out.append(kReplacement);
            ++i;
        }
    }
    return out;
}

}  // namespace dorva::utf8
