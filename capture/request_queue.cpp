#include "capture/request_queue.h"

#include "capture/app_state.h"
#include "foundation/garray.h"

bool g_requestPending;
TaskRecord g_jobJacketTask;
HWND g_previousForeground;
bool g_mainWasIconic;

bool QueueJobJacketRequest(uint32_t kind, int32_t appIndex, int32_t docIndex, const TaskRecord& task) {
    if (!g_requestQueue) return false;
    CaptureRequest request{};
    request.kind = kind;
    request.appIndex = static_cast<uint32_t>(appIndex);
    request.docIndex = static_cast<uint32_t>(docIndex);
    request.task = task;
    if (AppendAryElement(g_requestQueue, &request) < 0) return false;
    g_requestPending = true;
    return true;
}

// The Job Jacket dialogs are not built yet: requests are discarded, so the
// queue never grows, and the application's window is given back.
void HandleCaptureRequests() {
    g_requestPending = false;
    if (g_requestQueue) SetArySize(g_requestQueue, 0);
    if (g_previousForeground) ShowWindow(g_previousForeground, SW_SHOW);
}
