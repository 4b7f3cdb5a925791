// Working through the capture request queue on the main window: one Job
// Jacket per request, in the order they were queued.
#include "program/request_handler.h"

#include <cstring>
#include <exception>
#include <vector>

#include "foundation/app_state.h"
#include "capture/capture_seams.h"
#include "capture/journal.h"
#include "capture/manual_task.h"
#include "capture/request_queue.h"
#include "capture/task_table.h"
#include "capture/tracker.h"
#include "dialogs/job_jacket.h"
#include "foundation/garray.h"
#include "foundation/memory.h"
#include "foundation/preferences.h"
#include "foundation/session_state.h"
#include "foundation/win_helpers.h"
#include "foundation/work_slices.h"
#include "program/main_window.h"

namespace {

constexpr int8_t kFirstEntry = 1;

// Set while the queue is worked through: a request queued from inside a
// dialog joins the running pass instead of starting a nested one.
bool g_handlingRequests;

void ShowRequest(const CaptureRequest& request) {
    // Once the session has ended, what is not answered waits in the cache.
    if (g_sessionEnded) return;
    try {
        ShowJobJacketFor(request);
    } catch (const std::exception& error) {
        // One failed dialog must not cost the requests behind it.
        ShowMessage(MB_OK | MB_ICONWARNING, "A task could not be shown: %s", error.what());
    } catch (...) {
        ShowMessage(MB_OK | MB_ICONWARNING, "A task could not be shown.");
    }
}

void GiveForegroundBack() {
    if (g_mainWasIconic && g_mainWindow) ShowWindow(g_mainWindow, SW_MINIMIZE);
    if (!g_previousForeground) return;
    BringWindowToTop(g_previousForeground);
    ShowWindow(g_previousForeground, SW_SHOW);
}

// The manual task's request: a blank copy of the current task.
CaptureRequest BlankManualRequest(uint32_t kind) {
    TaskRecord task = g_currentTask;
    memset(task.jobType, 0, sizeof task.jobType);
    memset(task.client, 0, sizeof task.client);
    memset(task.jobNumber, 0, sizeof task.jobNumber);
    memset(task.comment, 0, sizeof task.comment);
    task.category = task.activity = task.costCategory = kFirstEntry;
    return ManualRequest(kind, task);
}

void SendManualRequest(uint32_t kind) {
    if (!QueueJobJacketRequest(BlankManualRequest(kind))) return;
    g_previousForeground = g_mainWindow;
    g_mainWasIconic = g_mainWindow && IsIconic(g_mainWindow);
    if (g_mainWindow) SendMessageA(g_mainWindow, WM_CAPTURE_REQUEST, 0, 0);
}

}  // namespace

void QueueStartRequest() { SendManualRequest(kRequestStartManual); }

// The clock stops before the Job Jacket shows the time it counted.
void QueueStopRequest() {
    StopManualClock();
    SendManualRequest(kRequestStopManual);
}

void AskForRunningManualTask() {
    // With no Job Jacket to ask, the clock runs on and the cache file keeps it.
    if (!ManualClockRunning() || !JobJacketAvailable() || g_sessionEnded) return;
    g_quickTaskName[0] = '\0';
    StopManualClock();
    ShowRequest(BlankManualRequest(kRequestStopManual));
}

void HandleCaptureRequests() {
    if (!CaptureRequestsWaiting() || g_handlingRequests) return;
    // Inside long work or under another dialog the requests wait, pending,
    // and are handled when that has ended; after the session's end, for good.
    if (IsWorkInProgress() || g_sessionEnded) return;
    {
        // A close asked for while the Job Jackets are up waits for the last
        // one. The capture goes on under them; what it asks for meanwhile
        // joins this pass.
        WorkInProgress answering;
        g_handlingRequests = true;
        g_batchMode = true;
        // One at a time: the requests behind the one shown stay queued, so a
        // document closing under its Job Jacket removes none of theirs.
        CaptureRequest request;
        while (TakeNextRequest(&request)) ShowRequest(request);
        g_batchMode = false;
        g_handlingRequests = false;
    }
    // After the session's end the closed documents whose Job Jackets never
    // came stay in the table, which the cache file carries to the next start.
    if (!g_sessionEnded) RemoveClosedDocuments();
    DeliverJournalFiles();
    GiveForegroundBack();
}
