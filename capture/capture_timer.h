// The 500 ms capture timer: idle time, and a tracker poll at the poll interval.
#pragma once
#include <windows.h>
#include <cstdint>

// Tick of the previous timer call, and the tick at which the last poll ended.
extern uint64_t g_lastTimerTick;
extern uint64_t g_pollEndTick;

void CALLBACK CaptureTimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);
// One timer call's work, without the timer (does nothing while busy): idle
// time, the poll, and then the Job Jackets the poll asked for.
void RunCaptureStep();
// Counts the time since the last timer call as idle, and takes each full idle
// interval off the current document's working time.
void AccrueIdleTime(uint64_t tick);
// One poll at `tick`: the poll's tick and calendar time, then the tracker.
void RunCapturePoll(uint64_t tick);
