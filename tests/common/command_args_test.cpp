/*
 * Checks how args::Reader turns a command's JSON arguments into typed values. Nothing is converted
 * between types: a value of the wrong kind raises ArgumentError, whose text names the argument,
 * the command and the type found. Required readers refuse a missing key, while optional ones treat
 * a missing key and null alike.
 */
#include <gtest/gtest.h>

#include "common/command_args.h"

using namespace dorva;

namespace {
// Returns an empty string when nothing was thrown, so the tests compare with "" to tell success
// from failure. Exceptions of other types pass through and fail the test.
std::string error_of(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const args::ArgumentError& e) {
        return e.what();
    }
    return "";
}
}  // namespace

TEST(CommandArgs, BooleanMustBeAJsonBoolean) {
    ordered_json a = {{"enabled", "true"}};
    args::Reader r("set_extended_recording_mode", a);
    EXPECT_EQ(error_of([&] { r.boolean("enabled"); }),
              "invalid argument `enabled` for command `set_extended_recording_mode`: expected a boolean, found string");
    ordered_json b = {{"enabled", true}};
    EXPECT_TRUE(args::Reader("x", b).boolean("enabled"));
}

TEST(CommandArgs, MissingRequiredKeyFails) {
    ordered_json a = json::object();
    EXPECT_NE(error_of([&] { args::Reader("x", a).text("text"); }), "");
    // Even any, which accepts every type shown here, needs the key to be present.
    EXPECT_NE(error_of([&] { args::Reader("x", a).any("result"); }), "");
}

TEST(CommandArgs, AnyAcceptsNullButOptionalTreatsNullAsAbsent) {
    ordered_json a = {{"result", nullptr}, {"modelName", nullptr}};
    args::Reader r("x", a);
    EXPECT_TRUE(r.any("result").is_null());
    // modelName is present but null, and language is missing: both give nullopt.
    EXPECT_EQ(r.optional_text("modelName"), std::nullopt);
    EXPECT_EQ(r.optional_text("language"), std::nullopt);
}

TEST(CommandArgs, ByteListTakesOnlyIntegersFrom0To255) {
    struct Case {
        ordered_json value;
        bool ok;
    };
    // 0 and 255 are the ends of the range, and 256 and -1 lie just outside it. A fraction, a
    // numeral in quotes and a plain string are refused too, but an empty list is accepted.
    const Case cases[] = {
        {json::array({0, 1, 255}), true},
        {json::array({256}), false},
        {json::array({-1}), false},
        {json::array({1.5}), false},
        {json::array({"1"}), false},
        {json("abc"), false},
        {json::array(), true},
    };
    for (const auto& c : cases) {
        ordered_json a = {{"audioData", c.value}};
        std::string err = error_of([&] { args::Reader("x", a).byte_list("audioData"); });
        EXPECT_EQ(err.empty(), c.ok) << c.value.dump();
    }
    // The table above checks only acceptance; this checks the bytes themselves, including values
    // above 127.
    ordered_json a = {{"audioData", json::array({0, 128, 255})}};
    EXPECT_EQ(args::Reader("x", a).byte_list("audioData"), (std::vector<std::uint8_t>{0, 128, 255}));
}

TEST(CommandArgs, Int32RejectsOutOfRangeAndFractions) {
    // 3000000000 is above the 32-bit maximum of 2147483647, so it must be refused and not wrapped
    // to a negative number.
    const ordered_json negative = {{"x", -5}}, too_large = {{"x", 3000000000LL}}, fraction = {{"x", 1.5}};
    EXPECT_EQ(args::Reader("x", negative).int32("x"), -5);
    EXPECT_NE(error_of([&] { args::Reader("x", too_large).int32("x"); }), "");
    EXPECT_NE(error_of([&] { args::Reader("x", fraction).int32("x"); }), "");
}

TEST(CommandArgs, OptionalBooleanAndListTakeNullAsAbsentAndRefuseOtherTypes) {
    // The braces {1, 2} become a JSON array, because their elements are not key and value pairs.
    ordered_json a = {{"flag", nullptr}, {"list", nullptr}, {"on", true}, {"items", {1, 2}}, {"bad", "yes"}};
    args::Reader r("x", a);
    EXPECT_EQ(r.optional_boolean("flag"), std::nullopt);
    EXPECT_EQ(r.optional_boolean("missing"), std::nullopt);
    EXPECT_EQ(r.optional_boolean("on"), true);
    // The list comes back as a pointer, so null means absent and stays distinct from an empty
    // list.
    EXPECT_EQ(r.optional_list("list"), nullptr);
    ASSERT_NE(r.optional_list("items"), nullptr);
    EXPECT_EQ(r.optional_list("items")->size(), 2u);
    EXPECT_EQ(error_of([&] { r.optional_boolean("bad"); }),
              "invalid argument `bad` for command `x`: expected a boolean, found string");
    EXPECT_EQ(error_of([&] { r.optional_list("bad"); }),
              "invalid argument `bad` for command `x`: expected a list, found string");
}
