// The session state file: the current task, text lists and the day total.
#pragma once
#include <cstdint>

void LoadSessionState();
void SaveSessionState();

// Seconds booked today.
extern uint32_t g_dayTotalSeconds;
void AddToDayTotal(uint32_t seconds);
