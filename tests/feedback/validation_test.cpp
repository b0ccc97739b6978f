// Validation rules in order, their exact texts, and the one event each refusal prints.
#include <gtest/gtest.h>

#include "common/json.h"
#include "feedback/validation.h"
#include "log_capture.h"
#include "support/repeat.h"

namespace dorva::feedback {
namespace {

using testing::LogCapture;

// Passes all the rules, as the "valid" row checks. A row changes just the fields it is about, so a
// refusal can be traced to that change.
FeedbackData valid_record() {
    FeedbackData r;
    r.name = "Ann Smith";
    r.email = "ann@example.com";
    r.feedback_type = "bug";
    r.rating = 3;
    r.message = "The window froze after the second recording.";
    r.app_version = "1.0.11";
    r.timestamp = "2025-03-01T12:00:00Z";
    return r;
}

using dorva::testing::repeat;

// A row of the table below. An empty field next to a non-empty error marks a refusal for a
// sensitive keyword, which is logged as a different kind of event.
struct Case {
    const char* what;
    std::function<void(FeedbackData&)> change;
    std::string error;  // empty: passes
    std::string field;  // field of the ValidationFailure event
};

// Besides the limits, the table fixes the order of the rules through rows that break two at once:
// the expected error is that of the rule checked first. Length comes before content within a field
// too: "token" is refused as too short, not as a keyword, and 255 "@" signs are too long before
// they are malformed.
TEST(FeedbackValidation, RulesTextsAndEvents) {
    const std::string invalid_name = "Name field contains invalid characters";
    const std::string length = "Message must be between 10 and 5000 characters";
    // Lengths are counted in bytes, not letters. Five two-byte letters make 10 bytes and pass,
    // 2501 make 5002 and are refused, and 51 in a name make 102, over the limit of 100.
    // "@example.com" has 12 bytes, so 242 letters before it give the longest accepted email, 254,
    // and 243 give 255. Digits in a name are counted wherever they stand: five pass and six are
    // refused, while fullwidth digits do not count.
    const Case cases[] = {
        {"valid", [](FeedbackData&) {}, "", ""},
        {"type capitalised", [](FeedbackData& r) { r.feedback_type = "Bug"; }, "Invalid feedback type", "feedback_type"},
        {"type upper", [](FeedbackData& r) { r.feedback_type = "BUG"; }, "Invalid feedback type", "feedback_type"},
        {"type spaced", [](FeedbackData& r) { r.feedback_type = " bug"; }, "Invalid feedback type", "feedback_type"},
        {"type empty", [](FeedbackData& r) { r.feedback_type = ""; }, "Invalid feedback type", "feedback_type"},
        {"type feature", [](FeedbackData& r) { r.feedback_type = "feature"; }, "", ""},
        {"type performance", [](FeedbackData& r) { r.feedback_type = "performance"; }, "", ""},
        {"type general", [](FeedbackData& r) { r.feedback_type = "general"; }, "", ""},
        {"rating 0", [](FeedbackData& r) { r.rating = 0; }, "Rating must be between 1 and 5", "rating"},
        {"rating 6", [](FeedbackData& r) { r.rating = 6; }, "Rating must be between 1 and 5", "rating"},
        {"rating 255", [](FeedbackData& r) { r.rating = 255; }, "Rating must be between 1 and 5", "rating"},
        {"rating 1", [](FeedbackData& r) { r.rating = 1; }, "", ""},
        {"rating 5", [](FeedbackData& r) { r.rating = 5; }, "", ""},
        {"type checked before rating",
         [](FeedbackData& r) {
             // Both fields are invalid, yet one event is expected below: the first broken rule
             // ends the validation.
             r.feedback_type = "x";
             r.rating = 0;
         },
         "Invalid feedback type", "feedback_type"},
        {"message 9 bytes", [](FeedbackData& r) { r.message = "123456789"; }, length, "message"},
        {"message 10 bytes", [](FeedbackData& r) { r.message = "1234567890"; }, "", ""},
        {"ten spaces", [](FeedbackData& r) { r.message = "          "; }, "", ""},
        {"five two-byte letters", [](FeedbackData& r) { r.message = repeat("\xC3\xA9", 5); }, "", ""},
        {"message 5000 bytes", [](FeedbackData& r) { r.message = repeat("a", 5000); }, "", ""},
        {"message 5001 bytes", [](FeedbackData& r) { r.message = repeat("a", 5001); }, length, "message"},
        {"2501 two-byte letters", [](FeedbackData& r) { r.message = repeat("\xC3\xA9", 2501); }, length, "message"},
        {"short message with keyword", [](FeedbackData& r) { r.message = "token"; }, length, "message"},
        {"name absent", [](FeedbackData& r) { r.name.reset(); }, "", ""},
        {"name empty", [](FeedbackData& r) { r.name = ""; }, "", ""},
        {"name 100 bytes", [](FeedbackData& r) { r.name = repeat("n", 100); }, "", ""},
        {"name 101 bytes", [](FeedbackData& r) { r.name = repeat("n", 101); }, "Name cannot exceed 100 characters",
         "name"},
        {"name 101 bytes with @", [](FeedbackData& r) { r.name = "@" + repeat("n", 100); },
         "Name cannot exceed 100 characters", "name"},
        {"name 51 two-byte letters", [](FeedbackData& r) { r.name = repeat("\xC3\xA9", 51); },
         "Name cannot exceed 100 characters", "name"},
        {"name @ alone", [](FeedbackData& r) { r.name = "@"; }, invalid_name, "name"},
        {"name starting with @", [](FeedbackData& r) { r.name = "@ann"; }, invalid_name, "name"},
        {"name ending with @", [](FeedbackData& r) { r.name = "ann@"; }, invalid_name, "name"},
        {"five digits together", [](FeedbackData& r) { r.name = "Ann 12345"; }, "", ""},
        {"five digits spread", [](FeedbackData& r) { r.name = "1a2b3c4d5e"; }, "", ""},
        {"six digits", [](FeedbackData& r) { r.name = "a1b2c3d4e5f6"; }, invalid_name, "name"},
        {"ten fullwidth digits", [](FeedbackData& r) { r.name = repeat("\xEF\xBC\x91", 10); }, "", ""},
        {"name checked before email",
         [](FeedbackData& r) {
             // Here too both fields are invalid, and the email must not be reported.
             r.name = "@";
             r.email = "bad";
         },
         invalid_name, "name"},
        {"email absent", [](FeedbackData& r) { r.email.reset(); }, "", ""},
        {"email empty", [](FeedbackData& r) { r.email = ""; }, "Invalid email format", "email"},
        {"email 255 bytes", [](FeedbackData& r) { r.email = repeat("a", 243) + "@example.com"; },
         "Email cannot exceed 254 characters", "email"},
        {"email 255 bytes malformed", [](FeedbackData& r) { r.email = repeat("@", 255); },
         "Email cannot exceed 254 characters", "email"},
        {"email 254 bytes", [](FeedbackData& r) { r.email = repeat("a", 242) + "@example.com"; }, "", ""},
        {"keyword in capitals", [](FeedbackData& r) { r.message = "My PASSWORD leaked somewhere"; },
         "Message contains potentially sensitive information. Please remove personal data.", ""},
        {"keywords not in name or email",
         [](FeedbackData& r) {
             // These words would be refused in a message. The record passes because the keyword
             // search does not look at the name or the email.
             r.name = "token password";
             r.email = "ssn.token@example.com";
         },
         "", ""},
        {"app version and timestamp unchecked",
         [](FeedbackData& r) {
             // Empty values pass: a rule added for either field would have to change this row.
             r.app_version = "";
             r.timestamp = "";
         },
         "", ""},
    };
    for (const auto& c : cases) {
        // Failures carry the name of the row. The ASSERT checks below leave the whole test, so
        // later rows do not run after one of them fails.
        SCOPED_TRACE(c.what);
        FeedbackData r = valid_record();
        c.change(r);
        // A new capture for each row, opened before the validation, so that the line count below
        // covers this row alone.
        LogCapture capture;
        Status result = validate_feedback(r);
        auto lines = capture.lines();
        // A record that passes must also log nothing.
        if (c.error.empty()) {
            EXPECT_TRUE(result) << result.error();
            EXPECT_TRUE(lines.empty());
            continue;
        }
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.error);
        ASSERT_EQ(lines.size(), 1u);
        // The prefix is measured in bytes: the lock sign takes four in UTF-8, which makes 15 in
        // all, and the rest of the line is the JSON event. A line shorter than the prefix makes
        // substr throw, which fails the test.
        auto event = parse_json(lines[0].substr(std::string("🔒 SECURITY: ").size()));
        ASSERT_TRUE(event) << lines[0];
        // Without a field the row is a keyword refusal. Its field and reason are checked in the
        // keyword test further down.
        if (c.field.empty()) {
            EXPECT_EQ((*event)["event_type"], "suspicious_input");
        } else {
            EXPECT_EQ((*event)["event_type"], "validation_failure");
            EXPECT_EQ((*event)["field"], c.field);
            EXPECT_EQ((*event)["error"], c.error);
        }
    }
}

// The pattern has to cover the whole text, so a blank or newline at either end is refused. The
// domain may mix dots and hyphens freely, as in "b..-c.de", but needs something before its last
// dot and at least two letters, without digits, after it. An underscore is accepted before the "@"
// and refused after it.
TEST(FeedbackValidation, EmailPatternLanguage) {
    struct Case {
        const char* email;
        bool passes;
    };
    const Case cases[] = {
        {"a@b.cd", true},          {"ANN.Smith+tag%x_y-z@Mail.Example.COM", true},
        {"a@b..-c.de", true},      {"a@-.de", true},
        {"a@b.c", false},          {"a@b.c1", false},
        {"a@b.de.", false},        {" a@b.de", false},
        {"a@b.de ", false},        {"a@b.de\n", false},
        {"a@b@c.de", false},       {"\xC3\xA9@b.de", false},
        {"a@b\xC3\xA9.de", false}, {"@b.de", false},
        {"a@.de", false},          {"a@bde", false},
        {"a!b@c.de", false},       {"a@b_c.de", false},
        {"a.b.de", false},
    };
    // EXPECT rather than ASSERT, so one wrong row does not hide the others.
    for (const auto& c : cases) EXPECT_EQ(matches_email_pattern(c.email), c.passes) << c.email;
}

// Keywords are found inside longer words: "grossness" contains "ssn". With two in a message, the
// one earlier in the validator's list is reported, not the one earlier in the text: "a token and a
// password here" gives "password".
TEST(FeedbackValidation, KeywordsFirstInListOrderWithoutWordBoundaries) {
    struct Case {
        const char* message;
        const char* keyword;  // nullptr: none found
    };
    // A keyword of two words matches with exactly one space between them, so a hyphen, a newline,
    // two spaces or none let the message pass. Letter case is folded beyond ASCII, which turns the
    // Kelvin sign into "k". That literal is split in two because "e" is a hex digit and would
    // otherwise be read as part of the \xAA escape.
    const Case cases[] = {
        {"I collect tokens for the game", "token"},
        {"the tokenizer is broken here", "token"},
        {"the grossness of this bug", "ssn"},
        {"credit-card payments fail", nullptr},
        {"creditcard payments fail", nullptr},
        {"credit  card payments fail", nullptr},
        {"credit\ncard payments fail", nullptr},
        {"the apikey field is odd", nullptr},
        {"my Credit Card was charged", "credit card"},
        {"Social Security office link", "social security"},
        {"the API KEY dialog is odd", "api key"},
        {"a token and a password here", "password"},
        {"the to\xE2\x84\xAA"
         "en screen is broken",
         "token"},  // KELVIN SIGN for k
        {"\xC4\xB0 only dotted capital I", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        FeedbackData r = valid_record();
        // The messages in the table are all at least 10 bytes long, so the length rule does not
        // refuse them before the keyword search.
        r.message = c.message;
        LogCapture capture;
        Status result = validate_feedback(r);
        if (!c.keyword) {
            EXPECT_TRUE(result);
            EXPECT_TRUE(capture.lines().empty());
            continue;
        }
        ASSERT_FALSE(result);
        auto lines = capture.lines();
        // One event even when the message holds two keywords.
        ASSERT_EQ(lines.size(), 1u);
        auto event = parse_json(lines[0].substr(std::string("🔒 SECURITY: ").size()));
        ASSERT_TRUE(event);
        EXPECT_EQ((*event)["field"], "message");
        // The reason quotes the keyword as the list spells it, not as the user typed it: "Credit
        // Card" is reported as "credit card".
        EXPECT_EQ((*event)["reason"], std::string("Contains sensitive keyword: ") + c.keyword);
        EXPECT_EQ((*event)["severity"], "high");
    }
}

}  // namespace
}  // namespace dorva::feedback
