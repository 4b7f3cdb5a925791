// The main window of class "PlenwickC Class": the skinned client area with
// the day's total, the manual and quick task buttons and the manual clock;
// the tray menu, the menu commands and the About box.
#pragma once
#include <windows.h>

#include <cstdint>
#include <ctime>

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Metrics, button rectangles, the clock's counted time and new tooltips.
void LayoutMainWindow();
// Clears the manual clock's running and paused flags.
void ResetManualClock();
void PaintMainWindow(HWND window);

// The mouse messages, with the position kept from the message.
void OnMainLButtonDown(HWND window);
void OnMainLButtonUp(HWND window);
void OnMainMouseMove(HWND window);

// Called by the capture timer after each poll: counts the running clock on.
void UpdateElapsedTime();
// A stop request of the manual task: the clock stops now and the whole
// window is repainted.
void StopManualClock();
bool ManualClockRunning();
extern bool g_timerPaused;

// The manual clock when the session is asked whether it may end. A clock that
// runs (or is paused) there is stopped and its task put before the person;
// the session may go on, and so does the clock, as a new run from the
// question that the question's own Job Jacket does not book.
struct ClockAtQuestion {
    bool ran;           // running or paused at the question
    bool paused;
    time_t goesOnFrom;  // the calendar start of the run that goes on: after the stopped one's
    uint64_t tick;      // the clock's tick at the question
};
ClockAtQuestion TakeClockAtQuestion();
// After the question's Job Jackets: the clock goes on from the question,
// with the time since counted (none while paused), unless it runs already.
void GoOnFromQuestion(const ClockAtQuestion& clock);
// Drops the clock's run when it began at `since` or later: nothing of it is
// kept or booked.
void DropClockRunBegunSince(time_t since);

void OnMainCommand(HWND window, int id, int code);
INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The orderly exit the window starts on close and at the end of the session;
// tests put a recorder here.
typedef void (*ShutDownFn)();
extern ShutDownFn g_shutDownRoutine;

// Ending the program: the close box and Exit (WM_CLOSE, acted on when closing
// is allowed) and the end of the session end it at once, unless work is in
// progress (a Job Jacket is up, or the Task Viewer's long work runs); then
// the end waits for that work. The end of the session saves the open tasks
// into the cache file first; when it comes while work is in progress, no
// further Job Jacket opens and the exit leaves them there for the next start.
void OnMainClose();
void OnQueryEndSession();
void OnEndSession(bool ending);
// Posted when the last work in progress has ended and something waited for
// it: the queued Job Jackets come up, then the program ends if it was asked to.
constexpr UINT WM_RESUME_AFTER_WORK = WM_USER + 334;
void ResumeAfterWork();
// The program's g_afterWorkInProgress: posts WM_RESUME_AFTER_WORK to the main
// window when something waits.
void ResumeAfterWorkLater();
// A request to end the program waits for the work in progress.
bool ExitIsWaiting();
