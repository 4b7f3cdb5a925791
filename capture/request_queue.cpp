#include "capture/request_queue.h"

#include <vector>

#include "foundation/app_state.h"
#include "capture/capture_seams.h"
#include "foundation/garray.h"
#include "foundation/work_slices.h"

bool g_requestPending;
TaskRecord g_jobJacketTask;
uint32_t g_requestKind;
int32_t g_requestAppIndex = kNoIndex;
int32_t g_requestDocIndex = kNoIndex;
HWND g_previousForeground;
bool g_mainWasIconic;
bool g_sessionEnded;

namespace {

// The documents whose Job Jackets are up, innermost last. The table is part
// of the name: the flush at start-up shows the documents of a restored table.
struct ShownDocument {
    HGLOBAL table;
    int32_t app;
    int32_t doc;
};
std::vector<ShownDocument> s_shown;

// Names one request in the request globals for the time its dialog is up,
// and puts back what they held: a Job Jacket further down the stack reads
// its own request again when it goes on.
class ShownRequestScope {
public:
    ShownRequestScope(uint32_t kind, int32_t app, int32_t doc, const TaskRecord& task)
        : listed_(kind == kRequestJobJacket), kind_(g_requestKind), app_(g_requestAppIndex),
          doc_(g_requestDocIndex), task_(g_jobJacketTask) {
        if (listed_) s_shown.push_back({g_appSlots, app, doc});
        g_requestKind = kind;
        g_requestAppIndex = app;
        g_requestDocIndex = doc;
        g_jobJacketTask = task;
    }
    ~ShownRequestScope() {
        if (listed_) s_shown.pop_back();
        g_requestKind = kind_;
        g_requestAppIndex = app_;
        g_requestDocIndex = doc_;
        g_jobJacketTask = task_;
    }
    ShownRequestScope(const ShownRequestScope&) = delete;
    ShownRequestScope& operator=(const ShownRequestScope&) = delete;

private:
    WorkInProgress answering_;
    bool listed_;
    uint32_t kind_;
    int32_t app_;
    int32_t doc_;
    TaskRecord task_;
};

}  // namespace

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

bool CaptureRequestsWaiting() { return g_requestPending && g_requestQueue && AryCount(g_requestQueue) > 0; }

bool JobJacketIsUp(int32_t appIndex, int32_t docIndex) {
    for (const ShownDocument& shown : s_shown)
        if (shown.table == g_appSlots && shown.app == appIndex && shown.doc == docIndex) return true;
    return false;
}

bool ShowJobJacketFor(uint32_t kind, int32_t appIndex, int32_t docIndex, const TaskRecord& task) {
    if (kind == kRequestJobJacket && JobJacketIsUp(appIndex, docIndex)) return false;
    if (!JobJacketAvailable()) return false;
    ShownRequestScope shown(kind, appIndex, docIndex, task);
    g_captureSeams.showJobJacket(g_mainWindow);
    return true;
}
