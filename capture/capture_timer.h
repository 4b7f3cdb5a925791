// The 500 ms capture timer: idle time, and a tracker poll at the poll interval.
#pragma once
#include <windows.h>
#include <cstdint>

// Tick at which the last capture step began, the tick at which it ended
// (with the Job Jackets and notices it brought up), and the tick at which
// the last poll ended.
extern uint64_t g_lastTimerTick;
extern uint64_t g_stepEndTick;
extern uint64_t g_pollEndTick;
// The tick at which the last stretch without the capture ended: what a
// document was credited before it is out of the idle rule's reach.
extern uint64_t g_stretchEndTick;

// A gap longer than this between the end of one capture step and the start
// of the next is not the timer's jitter (it is due every 500 ms and is only
// held up by a busy message queue): the capture step did not run, because
// the machine slept or hibernated or the process was held up or starved.
// Such a stretch is work only as far as the hooks saw input inside it. A
// step that is slow by itself (a delivery to a share slow to fail, a plug-in
// that hangs) is the capture running, and its time counts as any other. Ten
// timer periods; far below any idle interval, so an absent stretch shorter
// than this credits little.
constexpr uint64_t kStretchMs = 5000;

void CALLBACK CaptureTimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);
// One timer call's work, without the timer (does nothing while busy): idle
// time, the poll, and then the Job Jackets the poll asked for.
void RunCaptureStep();
// Counts the time since the last step began as idle (since the last counted
// input when one came). After a stretch the document in front is credited
// there and then with what the hooks saw of the person in it, up to the last
// input inside it, and with nothing after: whatever the poll finds in front
// next, that work stays the document's. Each full idle interval takes back
// what the document was credited since the last input, but nothing it had
// before the last stretch, and keeps the work up to that input.
void AccrueIdleTime(uint64_t tick);
// One poll at `tick`: the poll's tick and calendar time, then the tracker.
void RunCapturePoll(uint64_t tick);
