// A recording the page's bridge wrapper carried as base64 reaches the
// commands as the list of byte values the page gave.
#include <gtest/gtest.h>

#include "shell/qt/call_arguments.h"

namespace dorva {
namespace {

using shell::qt::parse_call_arguments;

ordered_json parsed(const char* text) { return ordered_json::parse(text); }

TEST(CarriedBytes, BecomeTheListOfByteValuesAgainWithTheKeysInTheirOrder) {
    auto args = parse_call_arguments(R"({"audioData":{"base64":"AAH/gA=="},"modelName":"base","language":null})");
    ASSERT_TRUE(args);
    EXPECT_EQ(args.value().dump(), R"({"audioData":[0,1,255,128],"modelName":"base","language":null})");
    auto empty = parse_call_arguments(R"({"audioData":{"base64":""}})");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty.value(), parsed(R"({"audioData":[]})"));
}

TEST(CarriedBytes, EveryOtherValueReachesTheCommandAsItWasSent) {
    for (const char* text : {R"({"audioData":[1,2,300]})", R"({"audioData":{"base64":"AA==","more":1}})",
                             R"({"audioData":{"base64":5}})", R"({"audioData":"AA=="})", R"({"text":{"base64":"AA=="}})",
                             R"({})"}) {
        auto args = parse_call_arguments(text);
        ASSERT_TRUE(args) << text;
        EXPECT_EQ(args.value(), parsed(text)) << text;
    }
}

TEST(CarriedBytes, TextThatIsNoBase64IsRefused) {
    auto args = parse_call_arguments(R"({"audioData":{"base64":"no base64!"}})");
    ASSERT_FALSE(args);
    EXPECT_EQ(args.error(), "Invalid argument audioData: not base64");
}

}  // namespace
}  // namespace dorva
