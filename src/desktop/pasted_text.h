#pragma once
// The text as it may be pasted. A pasted text reaches the focused program as
// if typed: a control character in it acts as its key there (Ctrl+C ends a
// shell's bracketed paste, and what follows runs as a command). So every
// paste carries only tabs, line breaks and printable characters.
#include <cstddef>
#include <string>
#include <string_view>

namespace dorva::desktop {

struct PasteableText {
    std::string text;
    // How many control characters were left out (line breaks made LF not counted).
    std::size_t left_out = 0;
};

// Line breaks become LF (CR LF and a CR alone alike); tabs stay; every other
// C0 control character, DEL and the C1 range are left out, and the terminal's
// bracketed-paste markers (ESC [ 200 ~, ESC [ 201 ~, also after the one-character
// CSI) go whole. Bytes that are no UTF-8 become U+FFFD.
PasteableText pasteable_text(std::string_view utf8_text);

}  // namespace dorva::desktop
