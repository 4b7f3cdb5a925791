#include "capture/task_flush.h"

#include <windows.h>

#include "foundation/app_state.h"
#include "capture/cache_file.h"
#include "capture/capture_seams.h"
#include "capture/document_list.h"
#include "capture/document_lock.h"
#include "capture/journal.h"
#include "capture/request_queue.h"
#include "capture/task_booking.h"
#include "capture/task_table.h"
#include "capture/tracker.h"
#include "foundation/preferences.h"
#include "foundation/win_helpers.h"

namespace {

// Sets the capture mode for a step that runs no message loop, and puts the
// person's own back after it.
class CaptureModeScope {
public:
    explicit CaptureModeScope(uint16_t mode) : saved_(g_preferences.captureMode) { g_preferences.captureMode = mode; }
    ~CaptureModeScope() { g_preferences.captureMode = saved_; }
    CaptureModeScope(const CaptureModeScope&) = delete;
    CaptureModeScope& operator=(const CaptureModeScope&) = delete;

private:
    uint16_t saved_;
};

// Puts every named document before the user, in table order. The tracker is
// kept out meanwhile, so the indexes stay valid while the dialogs run. A task
// that is booked already is not shown again, and one whose booking a crash
// interrupted was captured already: it is finished without asking.
void AskForEveryOpenTask() {
    for (int32_t app = 0; app < AppSlotCount(); ++app) {
        for (int32_t doc = 0; doc < DocumentCount(app); ++doc) {
            DocumentRecord listed;
            if (!ReadDocument(app, doc, &listed) || (listed.state & (kDocUntitled | kDocBooked))) continue;
            if (JobJacketIsUp(app, doc)) continue;  // that Job Jacket answers it
            if (listed.state & kDocBooking) {
                FinishTask(app, doc, nullptr);
                continue;
            }
            CaptureRequest request;
            {
                // Each is asked as a closed document is, whatever the
                // person's capture mode: the request carries that mode, and
                // the person's own stays in the preferences, which the end
                // of the session may save while these Job Jackets are up.
                CaptureModeScope asked(kCaptureAskWhenClosed);
                PreparedTaskScope scope(app);
                PrepareJobJacketTask(&listed, nullptr);
                request = DocumentRequest(app, doc, g_jobJacketTask);
            }
            try {
                ShowJobJacketFor(request);
            } catch (...) {
                // The other open tasks still get their turn.
                ShowMessage(MB_OK | MB_ICONWARNING, "The task of \"%.64s\" could not be shown.",
                            listed.task.description);
            }
        }
    }
}

// A document that stays open starts a new task at the flush, with nothing
// booked yet, so no time or key press is booked twice; the others go. At
// exit no new task begins: every document goes once it was put before the
// user, so a run stopped after the flush never asks for it again. A task
// whose booking could not be finished is kept, as it was, until it is.
void RestartOrRemoveDocuments() {
    DocumentLock lock;
    for (int32_t app = 0; app < AppSlotCount(); ++app) {
        for (int32_t doc = DocumentCount(app) - 1; doc >= 0; --doc) {
            DocumentRecord listed;
            if (!ReadDocument(app, doc, &listed)) continue;
            if ((listed.state & kDocBooking) && !(listed.state & kDocBooked)) {
                SetBookingAside(app, doc);
                continue;
            }
            if (g_shuttingDown) {
                RemoveDocumentAt(app, doc);
                continue;
            }
            bool open = false;
            ChangeDocument(app, doc, [&](DocumentRecord& listed) {
                if (!listed.windows) return;
                open = true;
                listed.state &= ~(kDocBooking | kDocBooked);
                // A task is its document, application and start: one that
                // began in this very second starts a second later, or its
                // booking would take the task just booked for its own.
                listed.start = g_lastPollTime > listed.start ? g_lastPollTime : listed.start + 1;
                listed.end = 0;
                listed.elapsedMs = 0;
                listed.billingSeconds = 0;
                listed.keystrokes = -1;
                listed.mouseClicks = -1;
            });
            if (!open) RemoveDocumentAt(app, doc);
        }
    }
}

}  // namespace

void FlushAllTasks() {
    // With no Job Jacket to ask, no open task can be finished: each stays in
    // the table, which the cache file carries to a run that can ask.
    if (!JobJacketAvailable()) {
        SaveTaskTable(true);
        return;
    }
    CaptureBusyGuard busy;
    g_batchMode = true;
    AskForEveryOpenTask();
    // Bookings that wait apart from the table get one more try.
    RetryPendingBookings();
    g_batchMode = false;

    RestartOrRemoveDocuments();
    SaveTaskTable(true);
    DeliverJournalFiles();
}
