// Ending the program from the main window: the close box and Exit (when
// closing is allowed) and the end of the user's session.
//
// The program runs message loops inside its own work: a Job Jacket's, and
// those of the dialogs that long work in the Task Viewer opens. A request to
// end the program that one of them dispatches is not carried out under that
// work: it waits until the work has ended (after the last queued Job Jacket),
// and only the end of the session, which cannot wait, saves what is open at
// once so the next start finds it.
#include <windows.h>

#include "foundation/app_state.h"
#include "capture/hook_window.h"
#include "capture/request_queue.h"
#include "capture/tracker.h"
#include "foundation/preferences.h"
#include "foundation/work_slices.h"
#include "program/main_window.h"
#include "program/shell.h"

ShutDownFn g_shutDownRoutine = ShutDown;

namespace {

// A request to end the program arrived while work was in progress.
bool s_exitWaiting = false;

void BeginShutDown() {
    g_shuttingDown = true;
    g_shutDownRoutine();
}

// Ends the program now, or once the work in progress has ended.
void EndOrWait() {
    if (g_shuttingDown) return;
    if (IsWorkInProgress()) {
        s_exitWaiting = true;
        return;
    }
    BeginShutDown();
}

}  // namespace

void OnMainClose() {
    if (g_preferences.allowExit) EndOrWait();
}

void OnQueryEndSession() {
    // The system may end the process before the program has ended (a Job
    // Jacket may be up, or come at the exit): the open tasks are in the
    // cache file first.
    SaveForSessionEnd();
    EndOrWait();
}

void OnEndSession(bool ending) {
    if (!ending) {
        EndOrWait();
        return;
    }
    SaveForSessionEnd();
    if (IsWorkInProgress()) {
        // A Job Jacket or a report is open, and the process may be ended any
        // moment after this returns: no further Job Jacket opens, and what
        // is not answered waits in the cache file for the next start. Hooks
        // left installed by a process ended so would go on reporting from
        // the other programs.
        g_sessionEnded = true;
        InstallHooks(false);
    }
    EndOrWait();
}

void ResumeAfterWork() {
    if (IsWorkInProgress()) return;  // its end asks again
    if (CaptureRequestsWaiting() && !g_sessionEnded && !g_shuttingDown) SendCaptureRequests(false);
    if (!s_exitWaiting || IsWorkInProgress()) return;
    s_exitWaiting = false;
    if (!g_shuttingDown) BeginShutDown();
}

void ResumeAfterWorkLater() {
    if (!g_mainWindow || !(s_exitWaiting || CaptureRequestsWaiting())) return;
    PostMessageA(g_mainWindow, WM_RESUME_AFTER_WORK, 0, 0);
}

bool ExitIsWaiting() { return s_exitWaiting; }
