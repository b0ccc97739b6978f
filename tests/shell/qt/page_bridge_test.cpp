// The bridge object with a page we control: calls go on in the page's order
// even while a call's bytes are still on their way, and a page that never
// hands them over fails that call alone.
#include <gtest/gtest.h>

#include <QVariantMap>
#include <vector>

#include "qt_test_app.h"
#include "shell/qt/page_bridge.h"

namespace dorva {
namespace {

using testing::pump_until;

struct BridgeFixture {
    std::vector<std::string> went_on;                           // commands in the order they reached the handler
    std::vector<std::function<void(const QVariant&)>> parcels;  // scripts not yet answered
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

TEST(PageBridge, CallsGoOnInThePagesOrderWhileBytesAreOnTheirWay) {
    BridgeFixture f(std::chrono::seconds(10));
    f.bridge.invoke("1", "first", "{}");
    f.bridge.invoke_carrying("2", "carrying", "{}");
    f.bridge.invoke("3", "after", "{}");
    f.bridge.invoke_carrying("4", "carrying_too", "{}");
    EXPECT_EQ(f.went_on, (std::vector<std::string>{"first"}));
    ASSERT_EQ(f.scripts, (std::vector<std::string>{"window.__DORVALINT_BRIDGE__.takeParcel('2')",
                                                   "window.__DORVALINT_BRIDGE__.takeParcel('4')"}));
    // The later parcel arrives first: nothing overtakes the call still waiting.
    f.parcels[1](QVariantMap{{"audioData", QByteArray(3, 'x')}});
    EXPECT_EQ(f.went_on, (std::vector<std::string>{"first"}));
    f.parcels[0](QVariantMap{{"audioData", QByteArray(5, 'x')}});
    EXPECT_EQ(f.went_on, (std::vector<std::string>{"first", "carrying:5", "after", "carrying_too:3"}));
    ASSERT_TRUE(pump_until([&] { return f.replies.size() == 4; }));
    for (const char* id : {"1", "2", "3", "4"}) EXPECT_TRUE(f.replies[id].first) << id;
}

TEST(PageBridge, ACallWhoseBytesNeverComeFailsAloneAndTheRestGoOn) {
    BridgeFixture f(std::chrono::milliseconds(50));
    f.bridge.invoke_carrying("1", "hung", "{}");
    f.bridge.invoke("2", "after", "{}");
    f.bridge.invoke_carrying("07", "forged", "{}");  // no script for an id the wrapper never makes
    f.bridge.invoke_carrying("3", "gone", "{}");
    ASSERT_EQ(f.parcels.size(), 2u);
    f.parcels[1](QVariant());  // the page went away before it could answer
    ASSERT_TRUE(pump_until([&] { return f.replies.size() == 4; }));
    EXPECT_EQ(f.went_on, (std::vector<std::string>{"after"}));
    EXPECT_EQ(f.replies["1"], std::make_pair(false, QString("The page did not hand over the call's recording in time")));
    EXPECT_EQ(f.replies["07"], std::make_pair(false, QString("Invalid call id for a call with bytes")));
    EXPECT_EQ(f.replies["3"], std::make_pair(false, QString("The call's recording could not be taken from the page")));
    // A parcel that comes after all changes nothing.
    f.parcels[0](QVariantMap{{"audioData", QByteArray(1, 'x')}});
    EXPECT_EQ(f.went_on, (std::vector<std::string>{"after"}));
}

TEST(PageBridge, CallsOverTheBoundOnWaitingBytesAreRefusedUntilEarlierOnesAreDecoded) {
    shell::qt::WaitingCalls waiting(10);
    BridgeFixture f(std::chrono::seconds(10), &waiting);
    f.bridge.invoke("1", "first", "{\"a\":1}");  // 7 units
    f.bridge.invoke("2", "second", "{\"a\":2}");
    f.bridge.invoke_carrying("4", "carrying", "{}");
    ASSERT_EQ(f.parcels.size(), 1u);
    f.parcels[0](QVariantMap{{"audioData", QByteArray(2, 'x')}});  // 7 + 2 + 2: 11 in all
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
