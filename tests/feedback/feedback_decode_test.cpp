// Reading the "feedbackData" argument: both shapes, strict kinds, exact refusal texts.
#include <gtest/gtest.h>

#include "feedback/feedback_decode.h"

namespace dorva::feedback {
namespace {

// Opening shared by the refusals of read_feedback_data_arg; reason_for checks it and cuts it off.
const std::string kFrame = "invalid args `feedbackData` for command `submit_feedback`: ";

// A baseline that decodes. Tests change or drop single keys, so a refusal can be traced to that
// change.
json valid_object() {
    return json{{"name", "Ann"},
                {"email", "ann@example.com"},
                {"feedback_type", "bug"},
                {"rating", 4},
                {"message", "It crashed twice"},
                {"app_version", "1.0.11"},
                {"timestamp", "2025-03-01T12:00:00Z"}};
}

CommandRequest request_with(json args) { return CommandRequest{"submit_feedback", std::move(args), "main"}; }

// Decodes value as the command argument and returns the refusal without its frame. Calling rfind
// with position 0 matches only at the very start. An unexpected success returns an empty text,
// which equals none of the expected reasons, so the caller's comparison fails too.
std::string reason_for(const json& value) {
    auto decoded = read_feedback_data_arg(request_with(json{{"feedbackData", value}}));
    EXPECT_FALSE(decoded) << "decoded unexpectedly: " << value.dump();
    if (decoded) return "";
    EXPECT_EQ(decoded.error().rfind(kFrame, 0), 0u) << decoded.error();
    return decoded.error().substr(kFrame.size());
}

// Takes base by value, so the caller's object stays as it was and calls can be nested to plant
// several faults.
json with(json base, const std::string& key, json value) {
    base[key] = std::move(value);
    return base;
}
json without(json base, std::initializer_list<const char*> keys) {
    for (const char* key : keys) base.erase(key);
    return base;
}

TEST(FeedbackDecode, ObjectShapeDecodesAndIgnoresOtherMembers) {
    json value = valid_object();
    // Unknown members are skipped whatever their kind: a nested object, a number or a null.
    value["extra"] = json{{"nested", json::array({1, 2})}};
    value["Message"] = 42;  // another key: case matters
    value["zzz"] = nullptr;
    auto decoded = read_feedback_data_arg(request_with(json{{"feedbackData", value}}));
    ASSERT_TRUE(decoded) << decoded.error();
    const FeedbackData& r = decoded.value();
    EXPECT_EQ(r.name, "Ann");
    EXPECT_EQ(r.email, "ann@example.com");
    EXPECT_EQ(r.feedback_type, "bug");
    EXPECT_EQ(r.rating, 4);
    EXPECT_EQ(r.message, "It crashed twice");
    EXPECT_EQ(r.app_version, "1.0.11");
    EXPECT_EQ(r.timestamp, "2025-03-01T12:00:00Z");
}

// Null and a missing key both decode to no value, while an empty string stays a present, empty
// value. Null is the only other kind let through.
TEST(FeedbackDecode, OptionalFieldsNullMissingEmptyAndWrongKind) {
    for (const char* key : {"name", "email"}) {
        SCOPED_TRACE(key);
        auto as_null = deserialize_feedback_data(with(valid_object(), key, nullptr));
        ASSERT_TRUE(as_null);
        auto as_missing = deserialize_feedback_data(without(valid_object(), {key}));
        ASSERT_TRUE(as_missing);
        auto as_empty = deserialize_feedback_data(with(valid_object(), key, ""));
        ASSERT_TRUE(as_empty);
        // Picks the member that matches the key, so one loop body covers both optional fields.
        auto field = [&](const FeedbackData& r) { return std::string(key) == "name" ? r.name : r.email; };
        EXPECT_FALSE(field(as_null.value()).has_value());
        EXPECT_FALSE(field(as_missing.value()).has_value());
        EXPECT_EQ(field(as_empty.value()), std::optional<std::string>(""));

        EXPECT_EQ(reason_for(with(valid_object(), key, 7)), "invalid type: integer `7`, expected a string");
        EXPECT_EQ(reason_for(with(valid_object(), key, false)), "invalid type: boolean `false`, expected a string");
        EXPECT_EQ(reason_for(with(valid_object(), key, json::array())), "invalid type: sequence, expected a string");
        EXPECT_EQ(reason_for(with(valid_object(), key, json::object())), "invalid type: map, expected a string");
    }
}

// The decoder accepts the full range of one unsigned byte, 0 to 255. Whole numbers outside it are
// an invalid value; anything that is not an integer is an invalid type, including 5.0, which is
// not rounded or converted.
TEST(FeedbackDecode, RatingRulesAndDescriptions) {
    for (int ok : {0, 5, 255}) {
        auto decoded = deserialize_feedback_data(with(valid_object(), "rating", ok));
        ASSERT_TRUE(decoded) << ok;
        EXPECT_EQ(decoded.value().rating, ok);
    }
    struct Case {
        json rating;
        std::string reason;
    };
    // The largest 64-bit unsigned number has to be printed as it stands; read as signed it would
    // show up as -1. The text for 5.0 keeps its fraction, which tells it apart from the integer 5.
    const Case cases[] = {
        {256, "invalid value: integer `256`, expected u8"},
        {-1, "invalid value: integer `-1`, expected u8"},
        {json(18446744073709551615ull), "invalid value: integer `18446744073709551615`, expected u8"},
        {4.5, "invalid type: floating point `4.5`, expected u8"},
        {5.0, "invalid type: floating point `5.0`, expected u8"},
        {"5", "invalid type: string \"5\", expected u8"},
        {true, "invalid type: boolean `true`, expected u8"},
        {nullptr, "invalid type: null, expected u8"},
    };
    for (const auto& c : cases) EXPECT_EQ(reason_for(with(valid_object(), "rating", c.rating)), c.reason) << c.rating;
}

// Unlike name and email, these fields treat null as a wrong kind, not as an absent value.
TEST(FeedbackDecode, RequiredTextsRefuseOtherKindsNullIncluded) {
    for (const char* key : {"feedback_type", "message", "app_version", "timestamp"}) {
        EXPECT_EQ(reason_for(with(valid_object(), key, nullptr)), "invalid type: null, expected a string") << key;
        EXPECT_EQ(reason_for(with(valid_object(), key, 3)), "invalid type: integer `3`, expected a string") << key;
    }
}

TEST(FeedbackDecode, StringDescriptionEscapesQuotesBackslashesAndBreaks) {
    // The input holds a quote, a backslash, a tab, a carriage return and a line feed. Each comes
    // back as a two-character escape, so the refusal stays on one line.
    EXPECT_EQ(reason_for(with(valid_object(), "rating", "a\"b\\c\td\re\nf")),
              "invalid type: string \"a\\\"b\\\\c\\td\\re\\nf\", expected u8");
}

// Present members are checked first, in sorted key order, and only then are missing ones looked
// for, in declared order. With rating "x" and message 1 both wrong, message is reported because it
// sorts first.
TEST(FeedbackDecode, FirstFaultInKeyOrderThenMissingFieldsInDeclaredOrder) {
    struct Case {
        const char* what;
        json value;
        std::string reason;
    };
    // Dropping message while setting timestamp to 9 reports the 9, although message is declared
    // earlier. With message and timestamp both gone there is no faulty value left, and message is
    // named.
    const Case cases[] = {
        {"message sorts before rating", with(with(valid_object(), "rating", "x"), "message", 1),
         "invalid type: integer `1`, expected a string"},
        {"a faulty value beats a missing field", with(without(valid_object(), {"message"}), "timestamp", 9),
         "invalid type: integer `9`, expected a string"},
        {"first missing in declared order", without(valid_object(), {"message", "timestamp"}), "missing field `message`"},
        {"type before rating", without(valid_object(), {"feedback_type", "rating"}), "missing field `feedback_type`"},
        {"empty object", json::object(), "missing field `feedback_type`"},
        {"only the timestamp missing", without(valid_object(), {"timestamp"}), "missing field `timestamp`"},
        {"wrong case is another key", without(with(valid_object(), "Message", "long enough text"), {"message"}),
         "missing field `message`"},
    };
    for (const auto& c : cases) EXPECT_EQ(reason_for(c.value), c.reason) << c.what;
}

// An array is read by position, in the declared order: name, email, feedback_type, rating,
// message, app_version, timestamp. Nulls in the first two places mean no value, as in the object
// shape.
TEST(FeedbackDecode, ArrayShape) {
    json seven = json::array({nullptr, nullptr, "feature", 3, "A long enough message", "1.0", "now"});
    auto decoded = deserialize_feedback_data(seven);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_FALSE(decoded.value().name);
    EXPECT_FALSE(decoded.value().email);
    EXPECT_EQ(decoded.value().feedback_type, "feature");
    EXPECT_EQ(decoded.value().rating, 3);

    json eight = seven;
    eight.push_back(json::object());
    json eight_bad_fourth = eight;
    // Index 3 is the rating. The array is also one element too long, so this shows which of the
    // two faults is reported.
    eight_bad_fourth[3] = "3";
    json null_third = seven;
    // Index 2 is feedback_type, which is required, so null is refused here though it passes at
    // indexes 0 and 1.
    null_third[2] = nullptr;

    struct Case {
        const char* what;
        json value;
        std::string reason;
    };
    // Elements are checked before the length: eight with a bad fourth reports the string "3",
    // while eight with good fields reports length 8. An array that runs out early reports the
    // length it had, 3 for three valid elements.
    const Case cases[] = {
        {"empty", json::array(), "invalid length 0, expected struct FeedbackData with 7 elements"},
        {"three valid", json::array({"n", "e", "bug"}), "invalid length 3, expected struct FeedbackData with 7 elements"},
        {"eight", eight, "invalid length 8, expected fewer elements in array"},
        {"eight, fourth bad", eight_bad_fourth, "invalid type: string \"3\", expected u8"},
        {"null third", null_third, "invalid type: null, expected a string"},
    };
    for (const auto& c : cases) EXPECT_EQ(reason_for(c.value), c.reason) << c.what;
}

// These cases build the whole argument set themselves, because reason_for always places its value
// under feedbackData and could not express a missing key. Arguments that are not an object count
// as lacking the key, except a bytes payload, which has its own text.
TEST(FeedbackDecode, ArgumentItselfMissingOfWrongKindOrBytes) {
    struct Case {
        const char* what;
        json args;
        std::string error;
    };
    const Case cases[] = {
        {"no key", json::object(), kFrame + "command submit_feedback missing required key feedbackData"},
        {"args not an object", json::array(), kFrame + "command submit_feedback missing required key feedbackData"},
        {"bytes payload", json::binary({1, 2, 3}),
         kFrame + "command submit_feedback expected a value for key feedbackData but the IPC call used a bytes payload"},
        {"null", json{{"feedbackData", nullptr}}, kFrame + "invalid type: null, expected struct FeedbackData"},
        {"true", json{{"feedbackData", true}}, kFrame + "invalid type: boolean `true`, expected struct FeedbackData"},
        {"five", json{{"feedbackData", 5}}, kFrame + "invalid type: integer `5`, expected struct FeedbackData"},
        {"string", json{{"feedbackData", "hi"}}, kFrame + "invalid type: string \"hi\", expected struct FeedbackData"},
    };
    for (const auto& c : cases) {
        auto decoded = read_feedback_data_arg(request_with(c.args));
        ASSERT_FALSE(decoded) << c.what;
        EXPECT_EQ(decoded.error(), c.error) << c.what;
    }
}

TEST(FeedbackEncode, DeclaredOrderNullsAndEscapes) {
    FeedbackData r;
    r.feedback_type = "general";
    r.rating = 255;
    // The blanks after \x01 and \x1f matter: a hex escape in C++ takes in every hex digit that
    // follows it. The text mixes control characters with and without a short escape, then a slash,
    // a delete character and multi-byte UTF-8, which must pass through unescaped.
    r.message = std::string("line\nU1\x01 U1f\x1f q\" b\\ s/ del\x7f \xC3\xA9 \xF0\x9F\x8E\x89 \b\f\r\t");
    r.app_version = "";
    r.timestamp = "t";
    std::string body = "prefix:";
    // Serializing appends to the buffer; the prefix already there has to survive.
    serialize_feedback_data(r, body);
    EXPECT_EQ(body,
              "prefix:{\"name\":null,\"email\":null,\"feedback_type\":\"general\",\"rating\":255,"
              "\"message\":\"line\\nU1\\u0001 U1f\\u001f q\\\" b\\\\ s/ del\x7f \xC3\xA9 \xF0\x9F\x8E\x89 \\b\\f\\r\\t\","
              "\"app_version\":\"\",\"timestamp\":\"t\"}");
}

// Uses values that a careless encoder would change: quotes, a lone backslash, a tab, a line
// separator and text outside ASCII. The empty email must come back present and empty, not absent,
// or the final comparison fails.
TEST(FeedbackEncode, RoundTripThroughTheDecoder) {
    FeedbackData r;
    r.name = "Zoë \"Z\"";
    r.email = "";
    r.feedback_type = "performance";
    r.rating = 0;
    r.message = "tab\there\u2028and more";
    r.app_version = "v";
    r.timestamp = "\\";
    std::string body;
    serialize_feedback_data(r, body);
    auto parsed = parse_json(body);
    ASSERT_TRUE(parsed);
    auto back = deserialize_feedback_data(*parsed);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back.value(), r);
}

}  // namespace
}  // namespace dorva::feedback
