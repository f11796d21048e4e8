/*
 * Runs sequences of 32-bit ticks through ExtendTick, feeding each returned 64-bit count back in as
 * the next state, and checks that the count never falls and ends at the expected value.
 */
#include "platform/tick_extend.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using platform::ExtendTick;

struct TickCase {
    const char* what;
    std::vector<std::uint32_t> ticks;
    std::uint64_t expected;  // the count after the last tick
};

TEST(ExtendTick, CountsWrapsOfTheThirtyTwoBitTick) {
    constexpr std::uint64_t kWrap = std::uint64_t{1} << 32;
    const TickCase cases[] = {
        {"first tick as is", {1234}, 1234},
        {"steady ticks", {10, 20, 20, 4000}, 4000},
        {"last tick before the wrap", {0xFFFFFFF0u, 0xFFFFFFFFu}, 0xFFFFFFFFu},
        {"one wrap", {0xFFFFFFF0u, 5}, kWrap + 5},
        {"wrap to exactly zero", {0xFFFFFFFFu, 0}, kWrap},
        {"two wraps", {0xF0000000u, 3, 0xF0000000u, 7}, 2 * kWrap + 7},
        {"same tick again after a wrap stays", {0xFFFFFFF0u, 5, 5}, kWrap + 5},
    };
    for (const TickCase& c : cases) {
        std::uint64_t state = 0;
        std::uint64_t previous = 0;
        for (std::uint32_t tick : c.ticks) {
            // The returned count is all that is carried from tick to tick: 0xFFFFFFF0 followed by
            // the lower tick 5 has to come out as 2^32 + 5.
            state = ExtendTick(state, tick);
            EXPECT_GE(state, previous) << c.what;  // never runs backwards
            previous = state;
        }
        EXPECT_EQ(state, c.expected) << c.what;
    }
}

}  // namespace
