// The bridge object with a page we control: calls go on in the page's order
// even while a call's bytes are still on their way (the window's own calls at
// once), the bytes of a flood of calls come over in a few takes, and a page
// that never hands them over fails those calls alone.
#include <gtest/gtest.h>

#include <QVariantMap>
#include <deque>
#include <vector>

#include "qt_test_app.h"
#include "shell/qt/page_bridge.h"

namespace dorva {
namespace {

using testing::pump_until;

struct BridgeFixture {
    std::vector<std::string> went_on;                          // commands in the order they reached the handler
    std::deque<std::function<void(const QVariant&)>> parcels;  // scripts not yet answered (kept in place as more come)
    std::vector<std::string> scripts;
    std::map<QString, std::pair<bool, QString>> replies;
    std::vector<shell::qt::WaitingCalls::Share> decoding;  // the calls the handler has not decoded yet
    shell::qt::PageBridge bridge;

    explicit BridgeFixture(std::chrono::milliseconds limit, shell::qt::WaitingCalls* waiting = nullptr)
        : bridge(
              "main", [] { return true; },
              [this](const QString& script, std::function<void(const QVariant&)> result) {
                  scripts.push_back(script.toStdString());
                  parcels.push_back(std::move(result));
              },
              [this](const std::string&, const QString& command, const QString&, ByteArguments bytes,
                     shell::qt::WaitingCalls::Share share, std::function<void(CommandReply)> reply) {
                  decoding.push_back(std::move(share));
                  went_on.push_back(command.toStdString() +
                                    (bytes.count("audioData") ? ":" + std::to_string(bytes.at("audioData").size()) : ""));
                  reply(CommandReply::success(nullptr));
              },
              nullptr, limit, waiting) {
        testing::qt_app();
        QObject::connect(&bridge, &shell::qt::PageBridge::reply,
                         [this](const QString& id, bool ok, const QString& payload) {
                             replies[id] = {ok, payload};
                         });
    }
};

QVariantMap recording(int size) { return QVariantMap{{"audioData", QByteArray(size, 'x')}}; }

std::string take_script(const char* ids) {
    return "window.__DORVALINT_BRIDGE__.takeParcels([" + std::string(ids) + "], 16777216)";
}

TEST(PageBridge, CallsGoOnInThePagesOrderWhileBytesAreOnTheirWay) {
    BridgeFixture f(std::chrono::seconds(10));
    f.bridge.invoke("1", "first", "{}");
    f.bridge.invoke_carrying("2", "carrying", "{}");
    f.bridge.invoke("3", "after", "{}");
    f.bridge.invoke_carrying("4", "carrying_too", "{}");
    f.bridge.invoke("5", "last", "{}");
    EXPECT_EQ(f.went_on, (std::vector<std::string>{"first"}));
    // One take is in the page at a time: the second parcel is asked for once the first is in.
    ASSERT_EQ(f.scripts, (std::vector<std::string>{take_script("'2'")}));
    f.parcels[0](QVariantMap{{"2", recording(5)}});
    EXPECT_EQ(f.went_on, (std::vector<std::string>{"first", "carrying:5", "after"}));
    ASSERT_EQ(f.scripts, (std::vector<std::string>{take_script("'2'"), take_script("'4'")}));
    f.parcels[1](QVariantMap{{"4", recording(3)}});
    EXPECT_EQ(f.went_on, (std::vector<std::string>{"first", "carrying:5", "after", "carrying_too:3", "last"}));
    ASSERT_TRUE(pump_until([&] { return f.replies.size() == 5; }));
    for (const char* id : {"1", "2", "3", "4", "5"}) EXPECT_TRUE(f.replies[id].first) << id;
}

// The window's own calls touch nothing the others do: behind a flood of
// recordings still in the page they go on at once, and the others keep their order.
TEST(PageBridge, TheWindowsOwnCallsDoNotWaitForRecordingsOnTheirWay) {
    BridgeFixture f(std::chrono::seconds(10));
    for (int id = 1; id <= 200; ++id) f.bridge.invoke_carrying(QString::number(id), "carrying", "{}");
    f.bridge.invoke("201", "is_recording", "{}");
    f.bridge.invoke("202", "plugin:window|is_visible", "{}");
    EXPECT_EQ(f.went_on, (std::vector<std::string>{"plugin:window|is_visible"}));
    ASSERT_TRUE(pump_until([&] { return f.replies.count("202") == 1; }));
    f.parcels[0](QVariantMap{{"1", recording(1)}});
    QVariantMap rest;
    for (int id = 2; id <= 200; ++id) rest[QString::number(id)] = recording(2);
    ASSERT_EQ(f.parcels.size(), 2u);
    f.parcels[1](rest);
    ASSERT_EQ(f.went_on.size(), 202u);
    EXPECT_EQ(f.went_on[1], "carrying:1");
    EXPECT_EQ(f.went_on[200], "carrying:2");
    EXPECT_EQ(f.went_on.back(), "is_recording");
}

// A flood of calls with bytes costs the calls after it one take, not one script per call.
TEST(PageBridge, TheCallsWithBytesThatComeDuringATakeAreTakenTogetherByTheNext) {
    BridgeFixture f(std::chrono::seconds(10));
    f.bridge.invoke_carrying("1", "carrying", "{}");
    for (int id = 2; id <= 200; ++id) f.bridge.invoke_carrying(QString::number(id), "carrying", "{}");
    f.bridge.invoke("201", "window_query", "{}");
    ASSERT_EQ(f.scripts.size(), 1u);
    f.parcels[0](QVariantMap{{"1", recording(1)}});
    ASSERT_EQ(f.scripts.size(), 2u);
    std::string all;
    for (int id = 2; id <= 200; ++id) all += (id > 2 ? ",'" : "'") + std::to_string(id) + "'";
    EXPECT_EQ(f.scripts[1], take_script(all.c_str()));
    // The page stops at its bound on bytes: the calls it left are asked for again, and nothing overtakes them.
    QVariantMap first_part;
    for (int id = 2; id <= 100; ++id) first_part[QString::number(id)] = recording(2);
    f.parcels[1](first_part);
    EXPECT_EQ(f.went_on.size(), 100u);
    ASSERT_EQ(f.scripts.size(), 3u);
    EXPECT_EQ(f.scripts[2], take_script(all.substr(all.find("'101'")).c_str()));
    QVariantMap rest;
    for (int id = 101; id <= 200; ++id) rest[QString::number(id)] = recording(3);
    f.parcels[2](rest);
    ASSERT_EQ(f.went_on.size(), 201u);
    EXPECT_EQ(f.went_on[99], "carrying:2");
    EXPECT_EQ(f.went_on[100], "carrying:3");
    EXPECT_EQ(f.went_on.back(), "window_query");
    EXPECT_EQ(f.scripts.size(), 3u);
}

TEST(PageBridge, ATakeThatNeverAnswersFailsItsCallsAloneAndTheRestGoOn) {
    BridgeFixture f(std::chrono::milliseconds(50));
    f.bridge.invoke_carrying("1", "hung", "{}");
    f.bridge.invoke("2", "after", "{}");
    f.bridge.invoke_carrying("07", "forged", "{}");  // no script for an id the wrapper never makes
    f.bridge.invoke_carrying("3", "gone", "{}");
    f.bridge.invoke_carrying("4", "taken_by_another", "{}");
    ASSERT_EQ(f.parcels.size(), 1u);
    ASSERT_TRUE(pump_until([&] { return f.parcels.size() == 2; }));
    EXPECT_EQ(f.scripts[1], take_script("'3','4'"));
    f.parcels[1](QVariantMap{{"4", QVariant()}});  // something else on the page took it first
    ASSERT_TRUE(pump_until([&] { return f.parcels.size() == 3; }));
    EXPECT_EQ(f.scripts[2], take_script("'3'"));
    f.parcels[2](QVariant());  // the page went away before it could answer
    ASSERT_TRUE(pump_until([&] { return f.replies.size() == 5; }));
    EXPECT_EQ(f.went_on, (std::vector<std::string>{"after"}));
    EXPECT_EQ(f.replies["1"], std::make_pair(false, QString("The page did not hand over the call's recording in time")));
    EXPECT_EQ(f.replies["07"], std::make_pair(false, QString("Invalid call id for a call with bytes")));
    for (const char* id : {"3", "4"})
        EXPECT_EQ(f.replies[id], std::make_pair(false, QString("The call's recording could not be taken from the page")))
            << id;
    // An answer that comes after all changes nothing.
    f.parcels[0](QVariantMap{{"1", recording(1)}});
    EXPECT_EQ(f.went_on, (std::vector<std::string>{"after"}));
    EXPECT_EQ(f.parcels.size(), 3u);
}

TEST(PageBridge, CallsOverTheBoundOnWaitingBytesAreRefusedUntilEarlierOnesAreDecoded) {
    shell::qt::WaitingCalls waiting(10);
    BridgeFixture f(std::chrono::seconds(10), &waiting);
    f.bridge.invoke("1", "first", "{\"a\":1}");  // 7 units
    f.bridge.invoke("2", "second", "{\"a\":2}");
    f.bridge.invoke_carrying("4", "carrying", "{}");
    ASSERT_EQ(f.parcels.size(), 1u);
    f.parcels[0](QVariantMap{{"4", recording(2)}});  // 7 + 2 + 2: 11 in all
    f.bridge.invoke("3", "small", "{}");
    EXPECT_EQ(f.went_on, (std::vector<std::string>{"first", "small"}));
    EXPECT_EQ(waiting.waiting(), 9u);
    // Once the waiting calls are decoded their bytes no longer count.
    f.decoding.clear();
    EXPECT_EQ(waiting.waiting(), 0u);
    f.bridge.invoke("5", "later", "{\"a\":5}");
    EXPECT_EQ(f.went_on, (std::vector<std::string>{"first", "small", "later"}));
    ASSERT_TRUE(pump_until([&] { return f.replies.size() == 5; }));
    EXPECT_EQ(f.replies["2"],
              std::make_pair(false, QString("Command arguments are too large: 7 bytes while 7 bytes of "
                                            "earlier calls wait to be decoded, at most 10 are taken at once")));
    EXPECT_EQ(f.replies["4"],
              std::make_pair(false, QString("Command arguments are too large: 2 bytes while 9 bytes of "
                                            "earlier calls wait to be decoded, at most 10 are taken at once")));
    for (const char* id : {"1", "3", "5"}) EXPECT_TRUE(f.replies[id].first) << id;
}

}  // namespace
}  // namespace dorva
