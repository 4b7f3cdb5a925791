// Money and work time as the user reads them, and the billing rounding. The Task Viewer, the printouts
// and the calendar item all write amounts and hours through these functions,
// so the same task shows the same figures on screen, on paper and in the
// calendar, and every total is the sum of the figures shown above it.
#pragma once
#include <cstdint>
#include <string>

// The billing of a duration at a rate (whole currency units per hour), in
// cents: priced once, rounded to the nearest cent (halves away from zero).
int64_t BillingCents(uint32_t hours, uint32_t minutes, int32_t rate);
// Two decimals with "." as separator and no digit before the point below one
// unit: "12.49", ".83", ".00", "-.83", "-12.49".
std::string FormatAmount(int64_t cents);
// The cents of an amount written by FormatAmount (0 when the text holds no
// number).
int64_t ParseAmount(const char* text);

// Work time of whole minutes: hours and minutes "2h 05m", or decimal hours
// rounded to hundredths "2.08" (a whole number of hours before the point).
std::string FormatWorkTime(uint64_t minutes, bool decimal);
// The minutes of a work time written by FormatWorkTime in the same display.
// Decimal hundredths are at most 0.3 minutes off, so the minutes come back
// exactly.
uint64_t ParseWorkTime(const char* text, bool decimal);

// Rounds a duration to whole time blocks of the preferences: minutes are
// rounded to the nearest minute, and a partial block of at least the
// round-to minutes counts as one more block. Returns seconds; the rounded
// hours and minutes go to the optional outputs.
uint32_t RoundBillingTime(uint32_t seconds, uint32_t* hours = nullptr, uint32_t* minutes = nullptr);
// The same rule with an explicit time block and round-to (minutes).
uint32_t RoundBillingTimeWith(uint32_t seconds, uint32_t blockMinutes, uint32_t roundToMinutes,
                              uint32_t* hours = nullptr, uint32_t* minutes = nullptr);

uint32_t HoursMinutesToSeconds(uint32_t hours, uint32_t minutes);
// Whole hours and minutes of a duration (seconds dropped); returns the seconds unchanged.
uint32_t SecondsToHoursMinutes(uint32_t seconds, uint32_t* hours, uint32_t* minutes);
