#include <gtest/gtest.h>

#include "common/utf8.h"

using namespace dorva;

TEST(Utf8Lossy, ReplacesInvalidSequencesOnly) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xA4", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xA4"},
        {"a\xFFz", "a\xEF\xBF\xBDz"},
        {"\xC3", "\xEF\xBF\xBD"},                                  // cut short
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {std::string("nul\0in", 6), std::string("nul\0in", 6)},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8::lossy(c.in), c.out) << c.in;
}

TEST(Utf8, ValidityAndCodePointsFollowTheSameRule) {
    EXPECT_TRUE(utf8::is_valid(""));
    EXPECT_TRUE(utf8::is_valid("caf\xC3\xA9 \xF0\x9F\x8E\xA4"));
    EXPECT_FALSE(utf8::is_valid("\xC0\xAF"));          // overlong
    EXPECT_FALSE(utf8::is_valid("\xED\xA0\x80"));      // surrogate
    EXPECT_FALSE(utf8::is_valid("\xF4\x90\x80\x80"));  // past U+10FFFF
    EXPECT_FALSE(utf8::is_valid("ab\xE2\x82"));        // cut short

    utf8::CodePoints t = utf8::decode("a\xC3\xA9\xFF\xF0\x9F\x8E\xA4");
    EXPECT_EQ(t.cp, (std::vector<char32_t>{U'a', U'\u00E9', 0xFFFD, U'\U0001F3A4'}));
    EXPECT_EQ(t.offset, (std::vector<std::size_t>{0, 1, 3, 4, 8}));
}
