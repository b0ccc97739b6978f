#include <gtest/gtest.h>

#include <stdexcept>

#include "common/guarded.h"

using namespace dorva;

TEST(Guarded, AHolderThatThrowsLeavesTheLockBroken) {
    Guarded<int> g(1);
    EXPECT_FALSE(g.lock().poisoned());
    try {
        auto access = g.lock();
        *access = 2;
        throw std::runtime_error("boom");
    } catch (const std::runtime_error&) {}
    EXPECT_TRUE(g.read().poisoned());
    EXPECT_EQ(*g.read(), 2);
}
