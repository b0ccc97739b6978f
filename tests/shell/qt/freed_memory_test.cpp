// The memory of the pages' calls goes back to the system after a large call,
// and after a burst of smaller ones that add up to as much.
#include <gtest/gtest.h>

#include "shell/qt/freed_memory.h"

namespace dorva {
namespace {

using shell::qt::FreedMemoryLedger;
using shell::qt::kCallsBetweenReturns;
using shell::qt::kLargeCallUnits;

TEST(FreedMemory, ALargeCallReturnsAtOnceAndSmallOnesWhenTheyAddUpToAsMuch) {
    FreedMemoryLedger ledger;
    EXPECT_TRUE(ledger.returns_after(kLargeCallUnits, {}));

    // 80 K units of argument text a call (160 KB as UTF-16): the burst's memory goes back every MiB.
    const std::size_t units = 80 * 1024;
    const std::size_t calls_to_return = (kCallsBetweenReturns + 2 * units - 1) / (2 * units);
    for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 1; i < calls_to_return; ++i)
            EXPECT_FALSE(ledger.returns_after(units, {})) << round << " " << i;
        EXPECT_TRUE(ledger.returns_after(units, {})) << round;
    }

    // Carried bytes count as they are: 160 KB of them as much as 80 K units of text.
    const dorva::ByteArguments recording{{"audioData", std::vector<std::uint8_t>(2 * units)}};
    for (std::size_t i = 1; i < calls_to_return; ++i)
        EXPECT_FALSE(ledger.returns_after(i % 2 ? units : 0, i % 2 ? dorva::ByteArguments{} : recording)) << i;
    EXPECT_TRUE(ledger.returns_after(0, recording));

    // A large call starts the count anew.
    for (std::size_t i = 1; i < calls_to_return / 2; ++i) EXPECT_FALSE(ledger.returns_after(units, {}));
    EXPECT_TRUE(ledger.returns_after(kLargeCallUnits, {}));
    for (std::size_t i = 1; i < calls_to_return; ++i) EXPECT_FALSE(ledger.returns_after(units, {}));
}

}  // namespace
}  // namespace dorva
