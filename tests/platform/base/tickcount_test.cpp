/*
 * Checks that tick differences are signed and taken modulo 2^32, and that fake and system tick
 * sources wrap or move forward accordingly.
 */
#include "platform/base/tickcount.h"

#include <gtest/gtest.h>

TEST(TickElapsed, WrapsAcrossTwoToTheThirtyTwo) {
    // 0xFFFFFF00 to 0x100 crosses the wrap: 0x100 below it plus 0x100 above gives 0x200.
    EXPECT_EQ(platform::TickElapsed(0xFFFFFF00u, 0x00000100u), 0x200);
    EXPECT_EQ(platform::TickElapsed(1000u, 3000u), 2000);
    // A later tick before an earlier one reads as negative, not as 49 days.
    EXPECT_EQ(platform::TickElapsed(3000u, 1000u), -2000);
}

TEST(TickSource, FakeAdvancesAndWraps) {
    platform::FakeTickSource ticks(0xFFFFFFF0u);
    ticks.Advance(0x20);
    EXPECT_EQ(ticks.GetTickCount(), 0x10u);
}

TEST(TickSource, SystemClockDoesNotRunBackwards) {
    platform::SystemTickSource ticks;
    const auto a = ticks.GetTickCount();
    const auto b = ticks.GetTickCount();
    EXPECT_GE(platform::TickElapsed(a, b), 0);
}
