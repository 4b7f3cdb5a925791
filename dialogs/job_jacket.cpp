#include "dialogs/job_jacket.h"

namespace {
// The dialog itself is not built yet: every request is answered "cancelled".
JobJacketAnswer NoJobJacketDialog(HWND) { return JobJacketAnswer::kCancelled; }
}  // namespace

int32_t g_clientSelection;
JobJacketDialogFn g_jobJacketDialog = NoJobJacketDialog;

JobJacketAnswer ShowJobJacketDialog(HWND owner) { return g_jobJacketDialog(owner); }
