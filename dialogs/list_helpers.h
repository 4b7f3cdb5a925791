// Helpers shared by the dialogs, the capture engine and the reports: the
// billing rounding, hour and minute conversions, and message-table boxes.
#pragma once
#include <windows.h>

#include <cstdint>

// Message box with the text of message slot n (string 50000 + n) and the
// product name as caption. Returns the button pressed.
int ShowMessageSlot(UINT flags, int slot);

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
