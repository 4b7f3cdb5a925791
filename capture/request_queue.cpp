#include "capture/request_queue.h"

#include "foundation/app_state.h"
#include "foundation/garray.h"

bool g_requestPending;
TaskRecord g_jobJacketTask;
uint32_t g_requestKind;
int32_t g_requestAppIndex = kNoIndex;
int32_t g_requestDocIndex = kNoIndex;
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
