// Money and work time as the user reads them. The Task Viewer, the printouts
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
