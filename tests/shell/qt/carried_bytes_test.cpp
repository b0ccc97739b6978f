// A recording the page's bridge wrapper carried as base64 reaches the
// commands as bytes beside the JSON arguments, and a command reads it as the
// list of byte values the page gave; a plain list still works and is still
// checked as before.
#include <gtest/gtest.h>

#include "common/command_args.h"
#include "shell/qt/call_arguments.h"

namespace dorva {
namespace {

using shell::qt::parse_call_arguments;

// What a command reading "audioData" gets from the call's text: the bytes, or the error text.
struct Read {
    std::vector<std::uint8_t> bytes;
    std::string error;
};

Read read_audio_data(const char* text) {
    auto call = parse_call_arguments(text);
    if (!call) return {{}, call.error()};
    CommandRequest request{"store_recording_audio_data", std::move(call.value().args), "main",
                           std::move(call.value().bytes)};
    try {
        return {args::Reader(request).byte_list("audioData"), {}};
    } catch (const args::ArgumentError& e) {
        return {{}, e.what()};
    }
}

TEST(CarriedBytes, ACommandReadsBothFormsAlikeAndRefusesWhatItRefusedBefore) {
    const std::string not_bytes =
        "invalid argument `audioData` for command `store_recording_audio_data`: expected a list of integers from 0 to 255";
    const std::string found = "invalid argument `audioData` for command `store_recording_audio_data`: expected a list of bytes, found ";
    struct Case {
        const char* text;
        std::vector<std::uint8_t> bytes;
        std::string error;
    } cases[] = {
        {R"({"audioData":{"base64":"AAH/gA=="}})", {0, 1, 255, 128}, ""},
        {R"({"audioData":[0,1,255,128]})", {0, 1, 255, 128}, ""},
        {R"({"audioData":{"base64":""}})", {}, ""},
        {R"({"audioData":[]})", {}, ""},
        {R"({"audioData":{"base64":"no base64!"}})", {}, "Invalid argument audioData: not base64"},
        {R"({"audioData":[1,256]})", {}, not_bytes},
        {R"({"audioData":[-1]})", {}, not_bytes},
        {R"({"audioData":[1,2.5]})", {}, not_bytes},
        {R"({"audioData":["1"]})", {}, not_bytes},
        {R"({"audioData":"AA=="})", {}, found + "string"},
        {R"({"audioData":{"base64":"AA==","more":1}})", {}, found + "object"},
        {R"({"audioData":{"base64":5}})", {}, found + "object"},
        {R"({"audioData":null})", {}, found + "null"},
        {R"({})", {}, "invalid argument `audioData` for command `store_recording_audio_data`: missing required key audioData"},
    };
    for (const auto& c : cases) {
        Read read = read_audio_data(c.text);
        EXPECT_EQ(read.error, c.error) << c.text;
        EXPECT_EQ(read.bytes, c.bytes) << c.text;
    }
}

TEST(CarriedBytes, LeaveTheOtherArgumentsInTheirOrderAndAreNoLongerJson) {
    auto call = parse_call_arguments(R"({"modelName":"base","audioData":{"base64":"AAH/"},"language":null})");
    ASSERT_TRUE(call);
    EXPECT_EQ(call.value().args.dump(), R"({"modelName":"base","language":null})");
    EXPECT_EQ(call.value().bytes.at("audioData"), (std::vector<std::uint8_t>{0, 1, 255}));
    // Only the byte keys are carried; the same shape under another key is the page's own value.
    for (const char* text : {R"({"text":{"base64":"AA=="}})", R"({"audioData":[1,2,300]})"}) {
        auto other = parse_call_arguments(text);
        ASSERT_TRUE(other) << text;
        EXPECT_EQ(other.value().args, ordered_json::parse(text)) << text;
        EXPECT_TRUE(other.value().bytes.empty()) << text;
    }
}

}  // namespace
}  // namespace dorva
