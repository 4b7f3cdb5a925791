// Answering a running program's Job Jacket from the test's own process, as a
// person at the keyboard would: fill the fields, press Capture or Cancel.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

struct JobJacketEntry {
    std::string client;
    std::string task;  // the job number
    std::string comment;
};

// Waits up to timeoutMs for a visible Job Jacket of the process; its handle.
HWND WaitForJobJacket(DWORD processId, DWORD timeoutMs);
// Every visible Job Jacket of the process.
std::vector<HWND> VisibleJobJackets(DWORD processId);
// Fills the client, task and comment fields and presses Capture.
void CaptureJobJacket(HWND dialog, const JobJacketEntry& entry);
void CancelJobJacket(HWND dialog);
// The text of a control of another process's dialog.
std::string ControlText(HWND dialog, int id);
// True once the window is gone within the time.
bool WaitForWindowGone(HWND window, DWORD timeoutMs);
