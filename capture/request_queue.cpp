/*
 * Keeps the capture requests the main window answers in a first-in queue, plus a stack of the
 * requests whose Job Jacket dialogs are open. DocumentRequest and ManualRequest build requests,
 * QueueJobJacketRequest adds them, and TakeNextRequest or TakeQueuedRequests removes them in
 * order. ShowJobJacketFor pushes a request onto the shown stack while its dialog runs. Documents
 * are matched by table handle, application index, key bytes and start rather than by position, so
 * every lookup scans the current list again.
 */
#include "capture/request_queue.h"

#include <cstring>

#include "foundation/app_state.h"
#include "capture/capture_seams.h"
#include "capture/document_list.h"
#include "capture/manual_task.h"
#include "foundation/preferences.h"
#include "foundation/text.h"
#include "foundation/work_slices.h"

TaskRecord g_jobJacketTask;
CaptureRequest g_shownRequest;
HWND g_previousForeground;
bool g_mainWasIconic;
bool g_sessionEnded;

namespace {

std::vector<CaptureRequest> s_queue;
// Set on each append; cleared only by a take that leaves the queue empty.
bool s_pending;

// The requests whose Job Jackets are up, innermost last.
std::vector<CaptureRequest> s_shown;

// The table handle must be the current g_appSlots, so a request made against another table never
// matches. The key is compared over its whole fixed size, and both sides come from whole-field
// copies.
bool SameDocument(const RequestedDocument& document, int32_t app, const DocumentRecord& listed) {
    return document.table == g_appSlots && document.app == app && document.start == listed.start &&
           memcmp(document.key, listed.task.description, sizeof document.key) == 0;
}

bool NamesDocument(const CaptureRequest& request, int32_t app, const DocumentRecord& listed) {
    return request.kind == kRequestJobJacket && SameDocument(request.document, app, listed);
}

// Names one request in g_shownRequest for the time its dialog is up, and
// puts back what it held: a Job Jacket further down the stack reads its own
// request again when it goes on.
class ShownRequestScope {
public:
    // saved_ holds the previous g_shownRequest so nested dialogs restore it innermost-first.
    // answering_ is declared first, so it is built before saved_ and destroyed after it.
    explicit ShownRequestScope(const CaptureRequest& request) : saved_(g_shownRequest) {
        s_shown.push_back(request);
        g_shownRequest = request;
    }
    ~ShownRequestScope() {
        s_shown.pop_back();
        g_shownRequest = saved_;
    }
    ShownRequestScope(const ShownRequestScope&) = delete;
    ShownRequestScope& operator=(const ShownRequestScope&) = delete;

private:
    WorkInProgress answering_;
    CaptureRequest saved_;
};

}  // namespace

CaptureRequest DocumentRequest(int32_t appIndex, int32_t docIndex, const TaskRecord& task) {
    CaptureRequest request;
    // Zeroing first leaves key, start and manual fields all zero for a request of no document.
    memset(&request, 0, sizeof request);
    request.kind = kRequestJobJacket;
    request.task = task;
    request.captureMode = g_preferences.captureMode;
    request.document.app = kNoIndex;
    DocumentRecord listed;
    // On a failed read the app stays kNoIndex, which QueueJobJacketRequest then refuses.
    if (!ReadDocument(appIndex, docIndex, &listed)) return request;
    request.document.table = g_appSlots;
    request.document.app = appIndex;
    memcpy(request.document.key, listed.task.description, sizeof request.document.key);
    request.document.start = listed.start;
    return request;
}

CaptureRequest ManualRequest(uint32_t kind, const TaskRecord& task) {
    CaptureRequest request;
    memset(&request, 0, sizeof request);
    request.kind = kind;
    request.task = task;
    request.captureMode = g_preferences.captureMode;
    request.document.app = kNoIndex;
    request.manual.start = g_manualStartTime;
    request.manual.stop = g_manualStopTime;
    request.manual.elapsedMs = g_manualElapsedMs;
    CopyText(request.manual.quickTaskName, sizeof request.manual.quickTaskName, g_quickTaskName);
    return request;
}

bool QueueJobJacketRequest(const CaptureRequest& request) {
    // Only the Job Jacket kind needs a document; manual requests have app kNoIndex and are still
    // queued.
    if (request.kind == kRequestJobJacket && request.document.app < 0) return false;
    s_queue.push_back(request);
    s_pending = true;
    return true;
}

std::vector<CaptureRequest> TakeQueuedRequests() {
    std::vector<CaptureRequest> taken;
    taken.swap(s_queue);
    s_pending = false;
    return taken;
}

bool TakeNextRequest(CaptureRequest* request) {
    if (s_queue.empty()) {
        s_pending = false;
        return false;
    }
    *request = s_queue.front();
    // Erasing from the front keeps first-in, first-out order at the cost of shifting the rest.
    s_queue.erase(s_queue.begin());
    if (s_queue.empty()) s_pending = false;
    return true;
}

size_t QueuedRequestCount() { return s_queue.size(); }

bool CaptureRequestsWaiting() { return s_pending && !s_queue.empty(); }

int32_t FindRequestedDocument(const RequestedDocument& document) {
    if (document.app < 0 || document.table != g_appSlots) return kNoIndex;
    HGLOBAL documents = DocumentsOf(document.app);
    GlobalLockGuard lock(documents);
    if (!lock) return kNoIndex;
    // The count is read under the lock, so the scan sees one consistent array.
    uint16_t count = lock.as<GArrayHeader>()->count;
    for (uint16_t doc = 0; doc < count; ++doc)
        if (SameDocument(document, document.app, *static_cast<DocumentRecord*>(AryElement(lock.get(), doc))))
            return doc;
    return kNoIndex;
}

int32_t ShownDocumentIndex() { return FindRequestedDocument(g_shownRequest.document); }

bool RequestWaitsFor(int32_t appIndex, const DocumentRecord& listed) {
    for (const CaptureRequest& request : s_queue)
        if (NamesDocument(request, appIndex, listed)) return true;
    // Shown requests count too: a document whose dialog is open must not be removed under it.
    for (const CaptureRequest& request : s_shown)
        if (NamesDocument(request, appIndex, listed)) return true;
    return false;
}

bool JobJacketIsUp(int32_t appIndex, int32_t docIndex) {
    DocumentRecord listed;
    if (!ReadDocument(appIndex, docIndex, &listed)) return false;
    for (const CaptureRequest& request : s_shown)
        if (NamesDocument(request, appIndex, listed)) return true;
    return false;
}

bool ShowJobJacketFor(const CaptureRequest& request) {
    if (request.kind == kRequestJobJacket) {
        int32_t doc = FindRequestedDocument(request.document);
        // A document that has vanished, or whose dialog is already on the stack, gets no second
        // Job Jacket.
        if (doc < 0 || JobJacketIsUp(request.document.app, doc)) return false;
    }
    if (!JobJacketAvailable()) return false;
    // The scope is built before the dialog so the dialog reads this request; its destructor
    // restores the previous one even if the dialog throws.
    ShownRequestScope shown(request);
    g_captureSeams.showJobJacket(g_mainWindow);
    return true;
}
