#include <gtest/gtest.h>

#include "desktop/pasted_text.h"

using namespace dorva::desktop;

TEST(PasteableText, KeepsTabsAndLineBreaksAndLeavesOutEveryOtherControlCharacter) {
    struct Case {
        std::string text;
        std::string pasted;
        std::size_t left_out;
    };
    const Case cases[] = {
        {"plain text, héllo 😀 €", "plain text, héllo 😀 €", 0},
        {"a\tb\nc", "a\tb\nc", 0},
        // Line breaks: CR LF and a CR alone are one LF each.
        {"one\r\ntwo\rthree\n\rfour", "one\ntwo\nthree\n\nfour", 0},
        {"end\r", "end\n", 0},
        // The keys that end a shell's bracketed paste or its line.
        {"\x03        touch FILE\r", "        touch FILE\n", 1},       // Ctrl+C
        {"\x1a        touch FILE\r", "        touch FILE\n", 1},       // Ctrl+Z
        {"\x1c        touch FILE\r", "        touch FILE\n", 1},       // Ctrl+backslash
        {"\x03\x15        touch FILE\r", "        touch FILE\n", 2},   // Ctrl+C Ctrl+U
        {"\x1b[201~        touch FILE\r", "        touch FILE\n", 1},  // the end of a bracketed paste
        {"x\x1b[200~y\x1b[201~z", "xyz", 2},
        {"x\xc2\x9b"
         "201~y",
         "xy", 1},  // the same after the one-character CSI
        // Other escapes lose only their ESC; the rest is plain text.
        {"\x1b[31mred", "[31mred", 1},
        {"\x1b[2", "[2", 1},
        {std::string("nul\0byte", 8), "nulbyte", 1},
        {"\x01\x02\x04\x05\x06\x07\x08\x0b\x0c\x0e\x0f\x10\x11\x12\x13\x14\x16\x17\x18\x19\x1d\x1e\x1f", "", 23},
        {"del\x7f", "del", 1},
        {"c1\xc2\x80\xc2\x85\xc2\x9f"
         "end",
         "c1end", 3},
        {"\xc2\xa0no-break space stays", "\xc2\xa0no-break space stays", 0},  // U+00A0 is no control
        {"bad \xff byte", "bad \xef\xbf\xbd byte", 0},
        {"", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        PasteableText got = pasteable_text(c.text);
        EXPECT_EQ(got.text, c.pasted);
        EXPECT_EQ(got.left_out, c.left_out);
    }
}
