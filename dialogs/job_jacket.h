// The Job Jacket: the modal dialog in which the user assigns a task its job
// data and captures it. Callers reach it through ShowJobJacketDialog, which
// calls a replaceable function so that tests answer it instead of a person.
// The request it shows is g_shownRequest (capture/request_queue.h).
#pragma once
#include <windows.h>

#include <cstdint>
#include <ctime>

#include "capture/manual_task.h"
#include "foundation/records.h"

// The client selected in the Job Jacket's client combo box: its index + 1,
// 0 for none.
extern int32_t g_clientSelection;

enum class JobJacketAnswer { kCancelled, kCaptured };

typedef JobJacketAnswer (*JobJacketDialogFn)(HWND owner);
extern JobJacketDialogFn g_jobJacketDialog;

JobJacketAnswer ShowJobJacketDialog(HWND owner);
// The real dialog behind the seam: the document's dialog for a tracked
// document's request, the one with a typed description for a manual task.
JobJacketAnswer RunJobJacketDialog(HWND owner);

INT_PTR CALLBACK JobJacketDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK JobJacketWithDescriptionDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The commands of each dialog: Capture, Cancel and the client controls.
void OnJobJacketCommand(HWND dialog, WORD id, WORD code);
void OnJobJacketWithDescriptionCommand(HWND dialog, WORD id, WORD code);

// Reads the dialog's fields into the record's task (and its billing time
// where the dialog sets it). A refused field is pointed out to the user and
// the result is false; nothing outside the record is changed then. On
// success the task also becomes the current task, and a new client joins
// the client list and its table.
bool ReadJobJacketFields(HWND dialog, DocumentRecord* record);

// Restores the dialog function on scope exit.
class JobJacketGuard {
public:
    JobJacketGuard() : saved_(g_jobJacketDialog) {}
    ~JobJacketGuard() { g_jobJacketDialog = saved_; }
    JobJacketGuard(const JobJacketGuard&) = delete;
    JobJacketGuard& operator=(const JobJacketGuard&) = delete;
private:
    JobJacketDialogFn saved_;
};
