#include "capture/capture_timer.h"

#include <algorithm>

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
uint64_t g_stretchEndTick;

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

uint32_t Saturated(uint64_t ms) { return ms > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(ms); }

// Each full idle interval without input takes back what the document was
// credited since the last input, but never what it had before the last
// stretch without the capture; the time since the last poll is not credited
// either.
void ApplyIdleRule(uint64_t tick) {
    // An idle interval of 0 or less switches the deduction off; it must not
    // take every tick's time off the document.
    int32_t idleMinutes = g_preferences.idleMinutes;
    if (idleMinutes <= 0 || g_idleMs < static_cast<uint32_t>(idleMinutes) * kMsPerMinute) return;
    if (g_currentApp >= 0 && g_currentDoc >= 0) {
        uint64_t idleFrom = tick > g_idleMs ? tick - g_idleMs : 0;
        if (idleFrom < g_stretchEndTick) idleFrom = g_stretchEndTick;
        uint32_t credited = g_pollTickMs > idleFrom ? Saturated(g_pollTickMs - idleFrom) : 0;
        ChangeDocument(g_currentApp, g_currentDoc, [credited](DocumentRecord& current) {
            current.elapsedMs = current.elapsedMs > credited ? current.elapsedMs - credited : 0;
        });
    }
    if (g_accrualTick) g_accrualTick = tick;
    g_idleMs = 0;
}

}  // namespace

void AccrueIdleTime(uint64_t tick) {
    DocumentLock lock;
    uint64_t last = g_lastTimerTick;
    uint64_t passed = last && tick > last ? tick - last : 0;
    uint64_t inputTick = 0;
    bool input = TakeCountedInputTick(&inputTick);
    // An event counted between the last step's clock read and now lies in
    // this step's span, whatever its own tick says.
    if (input) inputTick = std::clamp(inputTick, tick - passed, tick);
    if (passed > kStretchMs) {
        // The step did not run: the person was seen at the document up to the
        // last input inside the stretch, and the rest is nobody's work.
        uint64_t seenUntil = input ? inputTick : last;
        if (g_accrualTick) g_accrualTick = std::min(tick, g_accrualTick + (tick - seenUntil));
        g_stretchEndTick = tick;
    }
    g_idleMs = input ? Saturated(tick - inputTick) : Saturated(uint64_t(g_idleMs) + passed);
    ApplyIdleRule(tick);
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
