// Ending the program from the main window: the close box and Exit (when
// closing is allowed) and the end of the user's session.
//
// The program runs message loops inside its own work: a Job Jacket's, and
// those of the dialogs that long work in the Task Viewer opens. A request to
// end the program that one of them dispatches is not carried out under that
// work: it waits until the work has ended (after the last queued Job Jacket),
// and only the end of the session, which cannot wait, saves what is open at
// once so the next start finds it.
//
// The question whether the session may end is only a question: another
// program may still refuse it, or the person cancel it, and the session goes
// on. The open tasks are put before the person then, while they are there to
// answer, but the program ends only when the session really ends.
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
// The open tasks were put before the person when the session was asked to
// end: what began from then on (the documents still open and the manual
// clock restarted there among it). Not set when they were not (or the end
// was cancelled since).
bool s_askedAtQuestion = false;
BegunSince s_begunAtQuestion;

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
    // Each question stands alone: what an earlier one asked is no answer to it.
    s_askedAtQuestion = false;
    // The system may end the process once the session ends (a Job Jacket
    // may be up, or come at the exit): the open tasks are in the cache file
    // first.
    SaveForSessionEnd();
    // Under work in progress the person is answering already; what is not
    // answered when the session ends waits in the cache file.
    if (g_shuttingDown || g_sessionEnded || IsWorkInProgress()) return;
    BegunSince begun = AskForOpenTasks();
    s_begunAtQuestion = begun;
    s_askedAtQuestion = true;
    // The session ended while the question's Job Jackets were up (the system
    // would not wait for them) and the process runs on: the end finds what
    // the question asked for as its own end would have.
    if (g_sessionEnded) ForgetTasksBegunSince(begun);
    SaveForSessionEnd();
}

void OnEndSession(bool ending) {
    if (!ending) {
        // Cancelled: the program runs on and tracks. What was booked at the
        // question stays booked; the documents still open, and the manual
        // clock, went on as new tasks.
        s_askedAtQuestion = false;
        return;
    }
    if (s_askedAtQuestion) {
        // Everything open was put before the person at the question: nothing
        // is asked again. What began since is the log-off's own doing
        // (documents saved, their applications' questions), nobody's work;
        // anything from before that was not answered waits in the cache file.
        g_sessionEnded = true;
        ForgetTasksBegunSince(s_begunAtQuestion);
        s_askedAtQuestion = false;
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
