// The one money and work time rule: amounts priced once and rounded to
// cents, written the same way for every sign and size, and read back exactly
// by the printouts that add them up.
#include <gtest/gtest.h>

#include "foundation/figures.h"

namespace {

TEST(Figures, AmountsArePricedOnceAndWrittenWithTwoDecimals) {
    const struct {
        uint32_t hours, minutes;
        int32_t rate;
        const char* expected;
    } cases[] = {
        {2, 0, 10, "20.00"},      {1, 30, 10, "15.00"}, {0, 45, 1, ".75"},     {0, 20, 10, "3.33"},
        {0, 50, 10, "8.33"},      {0, 5, 10, ".83"},    {0, 1, 1, ".02"},      {0, 30, 0, ".00"},
        {0, 0, 10, ".00"},        {1, 59, 100, "198.33"}, {40, 0, 250, "10000.00"},
        {0, 30, -10, "-5.00"},    {0, 5, -10, "-.83"},  {0, 40, 1, ".67"},
        // The largest billing time at the largest rate does not overflow.
        {1193046, 28, 32767, "39092553573.27"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        const int64_t cents = BillingCents(c.hours, c.minutes, c.rate);
        const std::string text = FormatAmount(cents);
        EXPECT_EQ(text, c.expected);
        EXPECT_EQ(ParseAmount(text.c_str()), cents) << "read back as written";
    }
}

TEST(Figures, WorkTimeIsWrittenInEitherDisplayAndReadBackToTheMinute) {
    const struct {
        uint64_t minutes;
        const char* hoursAndMinutes;
        const char* decimal;
    } cases[] = {
        {0, "0h 00m", "0.00"},   {5, "0h 05m", "0.08"},    {50, "0h 50m", "0.83"},  {75, "1h 15m", "1.25"},
        {59, "0h 59m", "0.98"},  {150, "2h 30m", "2.50"},  {600, "10h 00m", "10.00"},
        {6000061, "100001h 01m", "100001.02"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hoursAndMinutes);
        EXPECT_EQ(FormatWorkTime(c.minutes, false), c.hoursAndMinutes);
        EXPECT_EQ(FormatWorkTime(c.minutes, true), c.decimal);
        EXPECT_EQ(ParseWorkTime(c.hoursAndMinutes, false), c.minutes);
        EXPECT_EQ(ParseWorkTime(c.decimal, true), c.minutes);
    }
    // Every minute of an hour survives the decimal display's rounding.
    for (uint64_t m = 0; m < 120; ++m) EXPECT_EQ(ParseWorkTime(FormatWorkTime(m, true).c_str(), true), m) << m;
}

TEST(Figures, TextsWithoutANumberReadAsZero) {
    for (const char* text : {"", "abc", "-"}) {
        EXPECT_EQ(ParseAmount(text), 0) << text;
        EXPECT_EQ(ParseWorkTime(text, false), 0u) << text;
        EXPECT_EQ(ParseWorkTime(text, true), 0u) << text;
    }
    EXPECT_EQ(ParseAmount(nullptr), 0);
}

}  // namespace
