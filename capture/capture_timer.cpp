#include "capture/capture_timer.h"

#include <algorithm>

#include "foundation/app_state.h"
#include "capture/booking_notices.h"
#include "capture/cache_file.h"
#include "capture/capture_seams.h"
#include "capture/document_list.h"
#include "capture/document_lock.h"
#include "capture/hook_window.h"
#include "capture/request_queue.h"
#include "capture/task_booking.h"
#include "capture/task_restore.h"
#include "capture/task_table.h"
#include "capture/tracker.h"
#include "capture/tracker_services.h"
#include "foundation/preferences.h"
#include "foundation/seams.h"
#include "foundation/win_helpers.h"
#include "foundation/work_slices.h"

uint64_t g_lastTimerTick;
uint64_t g_stepEndTick;
uint64_t g_pollEndTick;
uint64_t g_stretchEndTick;

namespace {

constexpr uint32_t kMsPerMinute = 60000;
constexpr uint32_t kMsPerSecond = 1000;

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
// stretch without the capture. True when it did; `idleFrom` is then the tick
// at which the idle time began.
bool TakeBackIdleTime(uint64_t tick, uint64_t* idleFrom) {
    // An idle interval of 0 or less switches the deduction off; it must not
    // take every tick's time off the document.
    int32_t idleMinutes = g_preferences.idleMinutes;
    if (idleMinutes <= 0 || g_idleMs < static_cast<uint32_t>(idleMinutes) * kMsPerMinute) return false;
    *idleFrom = tick > g_idleMs ? tick - g_idleMs : 0;
    if (g_currentApp >= 0 && g_currentDoc >= 0) {
        uint64_t takeFrom = std::max(*idleFrom, g_stretchEndTick);
        uint32_t credited = g_pollTickMs > takeFrom ? Saturated(g_pollTickMs - takeFrom) : 0;
        ChangeDocument(g_currentApp, g_currentDoc, [credited](DocumentRecord& current) {
            current.elapsedMs = current.elapsedMs > credited ? current.elapsedMs - credited : 0;
        });
    }
    g_idleMs = 0;
    return true;
}

// Credits the document in front with the time from its accrual tick up to
// `until`, and lets nothing more accrue before the poll: the rest up to
// `tick` was nobody's work. Done here and not at the poll, so the work stays
// the document's whatever the poll finds in front (another document, or
// none once its window closed); its end moves to the time of `until`, as a
// poll then would have moved it.
void CreditUntil(uint64_t until, uint64_t tick) {
    if (!g_accrualTick) return;
    if (until > g_accrualTick && g_currentApp >= 0 && g_currentDoc >= 0) {
        uint32_t seen = Saturated(until - g_accrualTick);
        uint32_t seenAt = static_cast<uint32_t>(g_seams.calendarNow()) - Saturated((tick - until) / kMsPerSecond);
        ChangeDocument(g_currentApp, g_currentDoc, [&](DocumentRecord& current) {
            current.elapsedMs += seen;
            if (seenAt > current.end) current.end = seenAt;
        });
    }
    g_accrualTick = tick;
}

}  // namespace

void AccrueIdleTime(uint64_t tick) {
    DocumentLock lock;
    uint64_t last = g_lastTimerTick;
    uint64_t passed = last && tick > last ? tick - last : 0;
    // The stretch is measured from the end of the last step, not from its
    // start: a slow step is the capture at work, not a gap in it.
    uint64_t lastEnd = std::clamp(g_stepEndTick, tick - passed, tick);
    uint64_t inputTick = 0;
    bool input = TakeCountedInputTick(&inputTick);
    // An event counted between the last step's clock read and now lies in
    // this step's span, whatever its own tick says.
    if (input) inputTick = std::clamp(inputTick, tick - passed, tick);
    g_idleMs = input ? Saturated(tick - inputTick) : Saturated(uint64_t(g_idleMs) + passed);
    // How far the person was seen at the document in front.
    uint64_t seenUntil = tick;
    if (tick - lastEnd > kStretchMs) {
        // The step did not run: the person was seen at the document up to the
        // last input inside the stretch, and the rest is nobody's work.
        seenUntil = input ? std::max(inputTick, lastEnd) : lastEnd;
        g_stretchEndTick = tick;
    }
    uint64_t idleFrom;
    if (TakeBackIdleTime(tick, &idleFrom)) seenUntil = std::min(seenUntil, idleFrom);
    if (seenUntil < tick) CreditUntil(seenUntil, tick);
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
    g_stepEndTick = ReadClock();
}

void CALLBACK CaptureTimerProc(HWND, UINT, UINT_PTR id, DWORD) {
    if (id != kCaptureTimerId) return;
    if (g_captureSeams.timerCalled) g_captureSeams.timerCalled();
    if (g_captureBusy) return;
    RunCaptureStep();
    // Nothing of a booking is below on the stack here: what went wrong in
    // one can be told in a message box, once no other work is under way.
    if (!g_captureBusy && !IsWorkInProgress() && BookingNoticesWaiting()) ShowBookingNotices();
    // The last run's tasks, when their file could not be read at start-up:
    // their Job Jackets come once it can, between polls like any other.
    if (!g_captureBusy && !IsWorkInProgress() && !g_shuttingDown && CacheFileUnread() && !CaptureRequestsWaiting())
        RetryCacheRestore(ReadClock());
    // What this call did after the step (a notice, the last run's tasks) is
    // the step's own time too, not a stretch without the capture.
    g_stepEndTick = ReadClock();
}
