#include "capture/capture_timer.h"

#include "foundation/app_state.h"
#include "capture/booking_notices.h"
#include "capture/capture_seams.h"
#include "capture/document_list.h"
#include "capture/document_lock.h"
#include "capture/hook_window.h"
#include "capture/request_queue.h"
#include "capture/task_booking.h"
#include "capture/task_table.h"
#include "capture/tracker.h"
#include "capture/tracker_services.h"
#include "foundation/preferences.h"
#include "foundation/seams.h"
#include "foundation/win_helpers.h"
#include "foundation/work_slices.h"

uint64_t g_lastTimerTick;
uint64_t g_pollEndTick;

namespace {

constexpr uint32_t kMsPerMinute = 60000;

// A failing clock read counts as 0 and the timer goes on.
uint64_t ReadClock() {
    try {
        return GetMilliseconds();
    } catch (...) {
        return 0;
    }
}

}  // namespace

void AccrueIdleTime(uint64_t tick) {
    uint32_t passed = g_lastTimerTick && tick > g_lastTimerTick ? static_cast<uint32_t>(tick - g_lastTimerTick) : 0;
    DocumentLock lock;
    g_idleMs += passed;
    // An idle interval of 0 or less switches the deduction off; it must not
    // take every tick's time off the document.
    int32_t idleMinutes = g_preferences.idleMinutes;
    if (idleMinutes <= 0) return;
    uint32_t idle = g_idleMs;
    if (idle < static_cast<uint32_t>(idleMinutes) * kMsPerMinute) return;
    if (g_currentApp >= 0 && g_currentDoc >= 0) {
        ChangeDocument(g_currentApp, g_currentDoc, [idle](DocumentRecord& current) {
            current.elapsedMs = current.elapsedMs > idle ? current.elapsedMs - idle : 0;
        });
    }
    g_idleMs = 0;
}

void RunCapturePoll(uint64_t tick) {
    g_lastPollTime = static_cast<uint32_t>(g_seams.calendarNow());
    g_pollTickMs = tick;
    g_lastPollTick = static_cast<uint32_t>(tick);
    TrackFrontWindow();
}

namespace {

void RunGuardedCaptureStep() {
    CaptureBusyGuard busy;
    uint64_t tick = ReadClock();
    try {
        AccrueIdleTime(tick);
    } catch (...) {
    }
    if (tick - g_pollEndTick >= g_preferences.pollIntervalMs) {
        // Requests waiting for their Job Jackets name their documents by
        // what does not move, so the capture goes on while they wait.
        try {
            RunCapturePoll(tick);
            // Bookings and journals that could not be written are tried
            // again now and then; a test of one flag when nothing waits.
            RetryBookingsAtPoll(tick);
        } catch (...) {
        }
        g_pollEndTick = ReadClock();
        if (g_captureSeams.pollEnded) g_captureSeams.pollEnded();
    }
    g_lastTimerTick = tick;
}

}  // namespace

void RunCaptureStep() {
    if (g_captureBusy) return;
    RunGuardedCaptureStep();
    // Job Jackets asked for at the poll come now, with the timer free to
    // poll under them.
    try {
        SendCaptureRequestsAfterStep();
    } catch (...) {
    }
}

void CALLBACK CaptureTimerProc(HWND, UINT, UINT_PTR id, DWORD) {
    if (id != kCaptureTimerId) return;
    if (g_captureSeams.timerCalled) g_captureSeams.timerCalled();
    RunCaptureStep();
    // Nothing of a booking is below on the stack here: what went wrong in
    // one can be told in a message box, once no other work is under way.
    if (!g_captureBusy && !IsWorkInProgress() && BookingNoticesWaiting()) ShowBookingNotices();
    // The last run's tasks, when their file could not be read at start-up:
    // their Job Jackets come once it can, between polls like any other.
    if (!g_captureBusy && !IsWorkInProgress() && !g_shuttingDown && CacheFileUnread() && !CaptureRequestsWaiting())
        RetryCacheRestore(ReadClock());
}
