// A recording's bytes reach a command beside its JSON arguments, taken out of
// the page as a script's binary result; a plain list given in the arguments is
// still read and checked as before, and only the wrapper's own call ids may
// enter the script that takes the bytes.
#include <gtest/gtest.h>

#include <QVariantMap>

#include "common/command_args.h"
#include "shell/qt/call_arguments.h"
#include "shell/qt/carried_bytes.h"

namespace dorva {
namespace {

using shell::qt::parcel_bytes;

TEST(CarriedBytes, AParcelGivesTheBytesOfItsByteKeysOnly) {
    const QByteArray recording("\x00\x01\xff\x80", 4);
    QVariantMap parcel{{"audioData", recording}, {"text", QByteArray("not ours")}, {"other", 5}};
    auto bytes = parcel_bytes(parcel, 100);
    ASSERT_TRUE(bytes) << bytes.error();
    ASSERT_EQ(bytes.value().size(), 1u);
    EXPECT_EQ(bytes.value().at("audioData"), (std::vector<std::uint8_t>{0, 1, 255, 128}));

    EXPECT_EQ(parcel_bytes(QVariantMap{{"audioData", QByteArray()}}, 100).value().at("audioData").size(), 0u);
    // A byte key holding no binary value is not the wrapper's: left out, for the command to find missing.
    EXPECT_TRUE(parcel_bytes(QVariantMap{{"audioData", QString("AA==")}}, 100).value().empty());

    const std::string gone = "The call's recording could not be taken from the page";
    for (const QVariant& result : {QVariant(), QVariant(QString("x")), QVariant(QVariantList{recording})})
        EXPECT_EQ(parcel_bytes(result, 100).error(), gone) << result.typeName();
    EXPECT_EQ(parcel_bytes(parcel, 3).error(), "Command arguments are too large: 4 bytes, at most 33554432 are accepted");
}

TEST(CarriedBytes, OnlyTheWrappersCallIdsEnterTheScript) {
    struct Case {
        const char* id;
        bool accepted;
    } cases[] = {
        {"1", true},
        {"907", true},
        {"1234567890123456", true},
        {"", false},
        {"0", false},
        {"01", false},
        {"12345678901234567", false},
        {"1'", false},
        {"1');alert(1);('", false},
        {"1 ", false},
        {"١", false},
        {"-1", false},
    };
    for (const auto& c : cases) EXPECT_EQ(shell::qt::is_parcel_id(QString::fromUtf8(c.id)), c.accepted) << c.id;
    EXPECT_EQ(shell::qt::parcels_script({"907"}, 10), "window.__DORVALINT_BRIDGE__.takeParcels(['907'], 10)");
    EXPECT_EQ(shell::qt::parcels_script({"1", "22"}, 16), "window.__DORVALINT_BRIDGE__.takeParcels(['1','22'], 16)");
}

// What a command reading "audioData" gets from arguments given as JSON text.
struct Read {
    std::vector<std::uint8_t> bytes;
    std::string error;
};

Read read_audio_data(const char* text) {
    auto args = shell::qt::parse_call_arguments(text);
    if (!args) return {{}, args.error()};
    CommandRequest request{"store_recording_audio_data", std::move(args.value()), "main", {}};
    try {
        return {args::Reader(request).byte_list("audioData"), {}};
    } catch (const args::ArgumentError& e) {
        return {{}, e.what()};
    }
}

TEST(CarriedBytes, AListInTheArgumentsIsReadAndCheckedAsBefore) {
    const std::string not_bytes =
        "invalid argument `audioData` for command `store_recording_audio_data`: expected a list of integers from 0 to 255";
    const std::string found =
        "invalid argument `audioData` for command `store_recording_audio_data`: expected a list of bytes, found ";
    struct Case {
        const char* text;
        std::vector<std::uint8_t> bytes;
        std::string error;
    } cases[] = {
        {R"({"audioData":[0,1,255,128]})", {0, 1, 255, 128}, ""},
        {R"({"audioData":[]})", {}, ""},
        {R"({"audioData":[1,256]})", {}, not_bytes},
        {R"({"audioData":[-1]})", {}, not_bytes},
        {R"({"audioData":[1,2.5]})", {}, not_bytes},
        {R"({"audioData":["1"]})", {}, not_bytes},
        {R"({"audioData":"AA=="})", {}, found + "string"},
        // The old text form is no longer taken for bytes.
        {R"({"audioData":{"base64":"AAH/gA=="}})", {}, found + "object"},
        {R"({"audioData":null})", {}, found + "null"},
        {R"({})",
         {},
         "invalid argument `audioData` for command `store_recording_audio_data`: missing required key audioData"},
    };
    for (const auto& c : cases) {
        Read read = read_audio_data(c.text);
        EXPECT_EQ(read.error, c.error) << c.text;
        EXPECT_EQ(read.bytes, c.bytes) << c.text;
    }
}

}  // namespace
}  // namespace dorva
