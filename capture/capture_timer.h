// The 500 ms capture timer: idle time, and a tracker poll at the poll interval.
#pragma once
#include <windows.h>
#include <cstdint>

// Tick of the previous timer call, and the tick at which the last poll ended.
extern uint64_t g_lastTimerTick;
extern uint64_t g_pollEndTick;
// The tick at which the last stretch without the capture ended: what a
// document was credited before it is out of the idle rule's reach.
extern uint64_t g_stretchEndTick;

// Two timer calls further apart than this are not the timer's jitter (it is
// due every 500 ms and is only held up by a busy message queue): the capture
// step did not run between them, because the machine slept or hibernated or
// the process was held up or starved. Such a stretch is work only as far as
// the hooks saw input inside it. Ten timer periods; far below any idle
// interval, so an absent stretch shorter than this credits little.
constexpr uint64_t kStretchMs = 5000;

void CALLBACK CaptureTimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);
// One timer call's work, without the timer (does nothing while busy): idle
// time, the poll, and then the Job Jackets the poll asked for.
void RunCaptureStep();
// Counts the time since the last timer call as idle (since the last counted
// input when one came). When the calls were a stretch apart, the document in
// front accrues none of it after the last input the hooks saw inside it. Each
// full idle interval takes back what the document was credited since the
// last input, but nothing it had before the last stretch.
void AccrueIdleTime(uint64_t tick);
// One poll at `tick`: the poll's tick and calendar time, then the tracker.
void RunCapturePoll(uint64_t tick);
