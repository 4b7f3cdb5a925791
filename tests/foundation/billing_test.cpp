#include <gtest/gtest.h>

#include "foundation/figures.h"

namespace {

TEST(BillingRounding, WorkedValues) {
    struct Case {
        uint32_t seconds, block, roundTo, expectedSeconds;
    } cases[] = {
        // time block 15, round to 1
        {0, 15, 1, 0},
        {29, 15, 1, 0},
        {30, 15, 1, 15 * 60},
        {14 * 60 + 29, 15, 1, 15 * 60},
        {15 * 60, 15, 1, 15 * 60},
        {15 * 60 + 30, 15, 1, 30 * 60},
        {3600 + 52 * 60 + 40, 15, 1, 2 * 3600},
        // a round-to of 0 counts any partial block, and only partial blocks
        {0, 15, 0, 0},
        {15 * 60, 15, 0, 15 * 60},
        {16 * 60, 15, 0, 30 * 60},
        // a round-to at or above the block never counts the partial block
        {29 * 60, 15, 15, 15 * 60},
        {29 * 60, 15, 20, 15 * 60},
        // a time block of 0 bills whole minutes instead of dividing by zero
        {90, 0, 1, 120},
        {89, 0, 1, 60},
        // the largest durations stay within 32-bit seconds
        {UINT32_MAX, 15, 1, 4294966500u},
        {UINT32_MAX, 1, 0, 4294967280u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundBillingTimeWith(c.seconds, c.block, c.roundTo), c.expectedSeconds)
            << c.seconds << " s, block " << c.block << ", round to " << c.roundTo;
}

TEST(BillingRounding, SplitsIntoHoursAndMinutes) {
    uint32_t hours = 99, minutes = 99;
    EXPECT_EQ(RoundBillingTimeWith(3600 + 52 * 60 + 40, 15, 1, &hours, &minutes), 7200u);
    EXPECT_EQ(hours, 2u);
    EXPECT_EQ(minutes, 0u);
    EXPECT_EQ(RoundBillingTimeWith(100 * 60, 15, 1, &hours, &minutes), 105u * 60);
    EXPECT_EQ(hours, 1u);
    EXPECT_EQ(minutes, 45u);

    EXPECT_EQ(SecondsToHoursMinutes(3725, &hours, &minutes), 3725u);
    EXPECT_EQ(hours, 1u);
    EXPECT_EQ(minutes, 2u);
    EXPECT_EQ(HoursMinutesToSeconds(2, 30), 9000u);
}

}  // namespace
