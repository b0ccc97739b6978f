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
    std::vector<std::string> went_on;               // commands in the order they reached the handler
    std::vector<std::function<void(const QVariant&)>> parcels;  // scripts not yet answered
    std::vector<std::string> scripts;
    std::map<QString, std::pair<bool, QString>> replies;
    shell::qt::PageBridge bridge;

    explicit BridgeFixture(std::chrono::milliseconds limit)
        : bridge(
              "main", [] { return true; },
              [this](const QString& script, std::function<void(const QVariant&)> result) {
                  scripts.push_back(script.toStdString());
                  parcels.push_back(std::move(result));
              },
              [this](const std::string&, const QString& command, const QString&, ByteArguments bytes,
                     std::function<void(CommandReply)> reply) {
                  went_on.push_back(command.toStdString() + (bytes.count("audioData")
                                                                 ? ":" + std::to_string(bytes.at("audioData").size())
                                                                 : ""));
                  reply(CommandReply::success(nullptr));
              },
              nullptr, limit) {
        testing::qt_app();
        QObject::connect(&bridge, &shell::qt::PageBridge::reply, [this](const QString& id, bool ok, const QString& payload) {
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

}  // namespace
}  // namespace dorva
