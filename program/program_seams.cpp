#include "program/program_seams.h"

#include "capture/capture_seams.h"
#include "dialogs/job_jacket.h"
#include "program/main_window.h"
#include "program/tray_icon.h"
#include "reports/outlook.h"

namespace {
// What the user answered is in the task table by now: the capture
// machinery reads it from there.
void ShowJobJacket(HWND owner) { ShowJobJacketDialog(owner); }
}  // namespace

void InstallCaptureSeams() {
    g_captureSeams.showJobJacket = ShowJobJacket;
    g_captureSeams.insertCalendarItem = InsertTaskCalendarItem;
    // A shell that had no notification area at start may have one now.
    g_captureSeams.timerCalled = RetryTrayIcon;
    // The manual clock counts on after each poll.
    g_captureSeams.pollEnded = UpdateElapsedTime;
    g_captureSeams.manualClockRunning = ManualClockRunning;
}
