/*
 * Folds ASCII capitals and the Kelvin sign to lower case in one pass over the raw bytes.
 */
#include "common/text.h"

namespace dorva {

std::string fold_lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The Kelvin sign is E2 84 AA in UTF-8; the length test keeps a truncated sequence from
        // being read past the end.
        if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x84 &&
            static_cast<unsigned char>(text[i + 2]) == 0xAA) {
            out += 'k';
            i += 2;
        } else if (c >= 'A' && c <= 'Z') {
            out += static_cast<char>(c - 'A' + 'a');
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace dorva
