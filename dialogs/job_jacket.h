// The Job Jacket: the modal dialog in which the user assigns a task its job
// data and captures it. Callers reach it through ShowJobJacketDialog, which
// calls a replaceable function so that tests answer it instead of a person.
// The request it shows is in g_requestKind / g_requestAppIndex /
// g_requestDocIndex and its task in g_jobJacketTask.
#pragma once
#include <windows.h>

#include <cstdint>

// The client selected in the Job Jacket's client combo box: its index + 1,
// 0 for none.
extern int32_t g_clientSelection;

enum class JobJacketAnswer { kCancelled, kCaptured };

typedef JobJacketAnswer (*JobJacketDialogFn)(HWND owner);
extern JobJacketDialogFn g_jobJacketDialog;

JobJacketAnswer ShowJobJacketDialog(HWND owner);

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
