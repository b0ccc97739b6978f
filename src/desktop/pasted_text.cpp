/*
 * Filters a text code point by code point so that pasting it does not act as key presses.
 * pasteable_text tries marker_length at each position first and then judges the single character
 * as line break, tab, control or plain. The order matters: dropping ESC on its own would leave the
 * rest of a marker, "[200~", in the text.
 */
#include "desktop/pasted_text.h"

#include <vector>

#include "common/utf8.h"

namespace dorva::desktop {

namespace {

constexpr char32_t kEscape = 0x1B;
constexpr char32_t kCsi = 0x9B;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// The length in code points of a bracketed-paste marker starting at `at`, or 0.
std::size_t marker_length(const std::vector<char32_t>& cp, std::size_t at) {
    std::size_t i = at;
    if (cp[i] == kEscape && i + 1 < cp.size() && cp[i + 1] == U'[') {
        i += 2;
    } else if (cp[i] == kCsi) {
        i += 1;
    } else {
        return 0;
    }
    // Four code points must remain for "200~" or "201~"; this is checked before they are read.
    if (i + 4 > cp.size()) return 0;
    if (cp[i] != U'2' || cp[i + 1] != U'0' || (cp[i + 2] != U'0' && cp[i + 2] != U'1') || cp[i + 3] != U'~') return 0;
    return i + 4 - at;
}

}  // namespace

PasteableText pasteable_text(std::string_view utf8_text) {
    const utf8::CodePoints decoded = utf8::decode(utf8_text);
    const auto& cp = decoded.cp;
    PasteableText out;
    out.text.reserve(utf8_text.size());
    for (std::size_t i = 0; i < cp.size(); ++i) {
        if (std::size_t marker = marker_length(cp, i)) {
            ++out.left_out;
            // The loop's own ++i takes the last step: ESC [ 2 0 0 ~ has length 6, so i moves by 5
            // here. The whole marker counts as one character left out.
            i += marker - 1;
            continue;
        }
        const char32_t c = cp[i];
        if (c == U'\r') {
            // CR LF is one line break; a CR alone is one too.
            if (i + 1 == cp.size() || cp[i + 1] != U'\n') out.text += '\n';
            continue;
        }
        if (c == U'\t' || c == U'\n') {
            out.text += static_cast<char>(c);
            continue;
        }
        if (is_control(c)) {
            ++out.left_out;
            continue;
        }
        // The offsets have one entry past the last code point, so i + 1 is valid for the last one
        // too.
        std::string_view bytes = utf8_text.substr(decoded.offset[i], decoded.offset[i + 1] - decoded.offset[i]);
        out.text += c == 0xFFFD ? kReplacement : bytes;
    }
    return out;
}

}  // namespace dorva::desktop
