// Personal-data scrubbing: every worked example, plus Unicode class edges.
#include <gtest/gtest.h>

#include "feedback/scrub.h"
#include "feedback/unicode_tables.h"
#include "support/repeat.h"

namespace dorva::feedback {
namespace {

using dorva::testing::repeat;

// U+00A0 in UTF-8.
const std::string kNbsp = "\xC2\xA0";
// Replaces ASCII digits with their fullwidth forms, U+FF10 to U+FF19, and leaves other characters
// alone. In UTF-8 these are EF BC 90 to EF BC 99, so '3' becomes EF BC 93.
std::string fullwidth(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        if (c >= '0' && c <= '9') {
            out += "\xEF\xBC";
            out += char(0x90 + (c - '0'));
        } else {
            out += c;
        }
    }
    return out;
}

struct ScrubCase {
    const char* what;
    std::string in;
    std::string out;
};

// The order of the rules shows in the results. Cards and social-security numbers are replaced
// before phones, or the phone rule would swallow "12345 67890 1111 2222 3333 4444" whole. Phones
// come before keys: forty digits are long enough for a key but end up as a phone.
TEST(ScrubPersonalData, WorkedExamples) {
    // The ten digits in the middle have letters on both sides, so no word boundary lets the phone
    // rule start there and the key stays whole for its own rule.
    const std::string key32 = "abcdEFGH1234567890abcdefghijklmn";
    ASSERT_EQ(key32.size(), 32u);
    // The phone rule needs ten characters or more, with spaces and hyphens counted, between two
    // word boundaries. "555-0100" has eight, but the blanks around it in "call 555-0100 now" make
    // ten, so they vanish with it. "1234 5678" has nine and stays. A plus is taken only when a
    // word character precedes it: "tel+1..." loses it and "call +1..." keeps it. Ten hyphens alone
    // touch no boundary and stay, as does a run that directly follows or precedes a letter.
    const ScrubCase cases[] = {
        {"card with spaces", "card 1111 2222 3333 4444 ok", "card [CREDIT_CARD_REDACTED] ok"},
        {"fifth group", "1111-2222-3333-4444-5555", "[CREDIT_CARD_REDACTED]-5555"},
        {"sixteen digits", "1111222233334444", "[CREDIT_CARD_REDACTED]"},
        {"seventeen digits", "11112222333344445", "[PHONE_REDACTED]"},
        {"two spaces", "1111  2222 3333 4444", "[PHONE_REDACTED]"},
        {"no-break spaces", "1111" + kNbsp + "2222" + kNbsp + "3333" + kNbsp + "4444", "[CREDIT_CARD_REDACTED]"},
        {"ssn", "ssn 123-45-6789 ok", "ssn [SSN_REDACTED] ok"},
        {"nine digits", "order 123456789", "order [SSN_REDACTED]"},
        {"zip", "zip 12345-6789", "zip [SSN_REDACTED]"},
        {"ssn with spaces", "123 45 6789", "[PHONE_REDACTED]"},
        {"fullwidth ssn", fullwidth("123-45-6789"), "[SSN_REDACTED]"},
        {"phone mid-text", "Call me at 555 010 0199 tomorrow", "Call me at[PHONE_REDACTED]tomorrow"},
        {"phone at end", "Call me at 555 010 0199", "Call me at[PHONE_REDACTED]"},
        {"plus after space", "call +1 555 010 0199", "call +[PHONE_REDACTED]"},
        {"plus after letter", "tel+15550100199", "tel[PHONE_REDACTED]"},
        {"opening parenthesis", "(555) 010-0199", "([PHONE_REDACTED]"},
        {"closing parenthesis", "(555-010-0199)", "([PHONE_REDACTED])"},
        {"date", "2024-01-15", "[PHONE_REDACTED]"},
        {"short phone", "call 555-0100 now", "call[PHONE_REDACTED]now"},
        {"nine characters", "1234 5678", "1234 5678"},
        {"ten spaces", "a" + repeat(" ", 10) + "b", "a[PHONE_REDACTED]b"},
        {"nine spaces", "a" + repeat(" ", 9) + "b", "a" + repeat(" ", 9) + "b"},
        {"line breaks", "Hello" + repeat("\n", 10) + "World", "Hello[PHONE_REDACTED]World"},
        {"hyphens only", repeat("-", 10), repeat("-", 10)},
        {"plus between runs", "0123456789+0123456789", "[PHONE_REDACTED][PHONE_REDACTED]"},
        {"u umlaut before digits",
         "\xC3\xBC"
         "0123456789",
         "\xC3\xBC"
         "0123456789"},
        {"combining accent before digits",
         "e\xCC\x81"
         "0123456789",
         "e\xCC\x81"
         "0123456789"},
        {"letter after digits", "0123456789x", "0123456789x"},
        {"api key", "key " + key32 + " end", "key [API_KEY_REDACTED] end"},
        {"31 characters", "key " + key32.substr(1) + " end", "key " + key32.substr(1) + " end"},
        {"underscore before key", "_" + key32, "_" + key32},
        {"accent before key", "\xC3\xA9" + key32, "\xC3\xA9" + key32},
        {"forty digits", repeat("0123456789", 4), "[PHONE_REDACTED]"},
        {"card after phone", "12345 67890 1111 2222 3333 4444", "[PHONE_REDACTED] [CREDIT_CARD_REDACTED]"},
        {"ssn after phone", "555 010 0199 123-45-6789", "[PHONE_REDACTED] [SSN_REDACTED]"},
        {"plus after ssn marker", "123-45-6789+1 555 010 0199", "[SSN_REDACTED]+[PHONE_REDACTED]"},
        {"two cards", "1111 2222 3333 4444 1111 2222 3333 4444", "[CREDIT_CARD_REDACTED] [CREDIT_CARD_REDACTED]"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(scrub_personal_data(c.in), c.out) << c.what;
}

TEST(ScrubPersonalData, EmailAddressesInTheText) {
    const ScrubCase cases[] = {
        {"plain", "write to ann.smith+x@mail.example.com please", "write to [EMAIL_REDACTED] please"},
        {"sentence end", "mail bob@example.org.", "mail [EMAIL_REDACTED]."},
        {"digits inside go with it", "id 123456789@example.com", "id [EMAIL_REDACTED]"},
        {"no dot in domain", "user@localhost is fine", "user@localhost is fine"},
        {"one-letter last label", "a@b.c", "a@b.c"},
        {"lone at sign", "meet @ noon", "meet @ noon"},
    };
    for (const auto& c : cases) EXPECT_EQ(scrub_personal_data(c.in), c.out) << c.what;
}

TEST(ScrubPersonalData, UnicodeSixteenClassesAtTheirEdges) {
    // Digits added in Unicode 16.0 (Garay, Sunuwar, Kirat Rai, Ol Onal) are \d.
    EXPECT_TRUE(is_decimal_digit(0x10D40));
    // Each new script needs its own check, since a table built from older Unicode data could lack
    // any one of them.
    EXPECT_TRUE(is_decimal_digit(0x11BF9));
    EXPECT_TRUE(is_decimal_digit(0x16D70));
    EXPECT_TRUE(is_decimal_digit(0x1E5F1));
    EXPECT_FALSE(is_decimal_digit(0x1E5F0));  // Ol Onal letter, not a digit
    // Category No is not \d: superscript two, circled one, Roman numeral one.
    EXPECT_FALSE(is_decimal_digit(0x00B2));
    EXPECT_FALSE(is_decimal_digit(0x2460));
    EXPECT_FALSE(is_decimal_digit(0x2160));
    // The first and last fullwidth digits, then the colon that directly follows them, to pin both
    // ends of the range.
    EXPECT_TRUE(is_decimal_digit(0xFF10));
    EXPECT_TRUE(is_decimal_digit(0xFF19));
    EXPECT_FALSE(is_decimal_digit(0xFF1A));

    // Exactly the 25 White_Space code points.
    int spaces = 0;
    // Walks the whole code space and adds one for each hit, so a surplus or a missing entry
    // anywhere in the table changes the total.
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) spaces += is_white_space(cp);
    EXPECT_EQ(spaces, 25);
    // The zero-width space and the byte order mark do not have the White_Space property, whatever
    // the first one's name suggests.
    EXPECT_FALSE(is_white_space(0x200B));
    EXPECT_FALSE(is_white_space(0xFEFF));
    EXPECT_TRUE(is_white_space(0x0085));
    EXPECT_TRUE(is_white_space(0x3000));

    // Word characters: letters, marks, Pc, Join_Control; not punctuation.
    for (char32_t cp : {char32_t('_'), char32_t(0x200C), char32_t(0x200D), char32_t(0x0301), char32_t(0x20DD),
                        char32_t(0x2160), char32_t(0x10D4E)}) {
        // Roman numeral one is in this list although it was refused as a digit above: the two
        // classes are separate tables.
        EXPECT_TRUE(is_word_character(cp)) << std::hex << unsigned(cp);
    }
    for (char32_t cp : {char32_t('+'), char32_t('-'), char32_t('('), char32_t(']'), char32_t(0x00B2), char32_t(0x2460),
                        char32_t(0x200B)}) {
        // The closing bracket matters for the rules themselves: each marker ends in one, so text
        // straight after a marker follows a non-word character. That is why "[SSN_REDACTED]+"
        // keeps its plus in the worked examples.
        EXPECT_FALSE(is_word_character(cp)) << std::hex << unsigned(cp);
    }

    // Ten zero-width spaces stay, while ten ideographic spaces count as a phone run. The joiner is
    // a word character, so there is no boundary between it and the first digit and the run is left
    // alone, just as after a letter. The nine Garay digits take four bytes each but still match as
    // groups of 3, 2 and 4.
    const ScrubCase cases[] = {
        // A Garay digit run (new in 16.0) shaped like a social-security number.
        {"new-script digits",
         "\xF0\x90\xB5\x80\xF0\x90\xB5\x81\xF0\x90\xB5\x82-\xF0\x90\xB5\x83\xF0\x90\xB5\x84-"
         "\xF0\x90\xB5\x85\xF0\x90\xB5\x86\xF0\x90\xB5\x87\xF0\x90\xB5\x88",
         "[SSN_REDACTED]"},
        {"superscripts are not digits", "\xC2\xB2\xC2\xB2\xC2\xB2\xC2\xB2\xC2\xB2\xC2\xB2\xC2\xB2\xC2\xB2\xC2\xB2",
         "\xC2\xB2\xC2\xB2\xC2\xB2\xC2\xB2\xC2\xB2\xC2\xB2\xC2\xB2\xC2\xB2\xC2\xB2"},
        {"zero-width space is not white space", "a" + repeat("\xE2\x80\x8B", 10) + "b",
         "a" + repeat("\xE2\x80\x8B", 10) + "b"},
        {"ideographic spaces are", "a" + repeat("\xE3\x80\x80", 10) + "b", "a[PHONE_REDACTED]b"},
        {"zero-width joiner before digits",
         "\xE2\x80\x8D"
         "0123456789",
         "\xE2\x80\x8D"
         "0123456789"},
        {"counts are code points, not bytes", "x " + fullwidth("1234567890") + " y", "x[PHONE_REDACTED]y"},
    };
    for (const auto& c : cases) EXPECT_EQ(scrub_personal_data(c.in), c.out) << c.what;
}

TEST(ScrubPersonalData, InvalidBytesSurviveUnchanged) {
    // FF and FE cannot occur in valid UTF-8. They must be copied through as they are, and must not
    // stop the scan before the number behind them is replaced.
    const std::string in = std::string("x \xFF\xFE y 123-45-6789");
    EXPECT_EQ(scrub_personal_data(in), std::string("x \xFF\xFE y [SSN_REDACTED]"));
}

}  // namespace
}  // namespace dorva::feedback
