/*
 * Checks the clock's day numbering and that a test::FakeClock in scope serves Now, Sleep and
 * GetTickCount itself, recording sleeps instead of waiting, until it is destroyed.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include "FakeClock.h"

namespace lmv::platform {
namespace {

TEST(Clock, DayNumbersCountFrom18991230) {
    EXPECT_EQ((DateTime{1899, 12, 30}).DayNumber(), 0);
    EXPECT_EQ((DateTime{1970, 1, 1}).DayNumber(), 25569);
    // 2024 is a leap year, so February 28 to March 1 spans two days.
    EXPECT_EQ((DateTime{2024, 3, 1}).DayNumber() - (DateTime{2024, 2, 28}).DayNumber(), 2);
}

TEST(Clock, TestsReplaceTheClockAndNeverSleep) {
    {
        test::FakeClock fake({2026, 5, 4, 21, 0, 0, 0});
        Sleep(3000);
        EXPECT_EQ(Now().hour, 21);
        EXPECT_EQ(fake.sleeps, std::vector<unsigned>{3000});
        EXPECT_EQ(GetTickCount(), 3000u);
    }
    EXPECT_GT(Now().year, 2000);  // the system clock is back
}

}  // namespace
}  // namespace lmv::platform
