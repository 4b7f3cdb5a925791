// Where the capture machinery asks for what stands above it: the Job Jacket
// (a dialog), the calendar item (a report) and the main window's parts. The
// program sets these at start-up (InstallCaptureSeams); each may be left
// empty, and then nothing is shown and nothing already captured is lost.
#pragma once
#include <windows.h>
#include <cstdint>

#include "foundation/records.h"

struct CaptureSeams {
    // Puts the request that g_shownRequest names before the user, in a
    // dialog owned by `owner`. Without it no task can be asked for: open
    // tasks stay in the task table and its cache file, unbooked.
    void (*showJobJacket)(HWND owner);
    // The calendar item of a task just booked: the manual task's record, or
    // the document at those indexes.
    void (*insertCalendarItem)(int32_t appIndex, int32_t docIndex, const DocumentRecord* manual);
    // At every call of the capture timer, before its step.
    void (*timerCalled)();
    // After every poll of the capture timer.
    void (*pollEnded)();
    // The main window's manual clock runs, or is paused.
    bool (*manualClockRunning)();
};

extern CaptureSeams g_captureSeams;

// A Job Jacket can be shown.
inline bool JobJacketAvailable() { return g_captureSeams.showJobJacket != nullptr; }
