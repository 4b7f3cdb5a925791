// The queue of capture requests handled by the main window.
//
// A request waits while the capture goes on: documents are added, closed and
// removed meanwhile, so a request never names its document by its place in
// the task table. It names it by what does not move while the document is
// listed (its application, its key and its START), and it carries every
// decision its answer depends on, taken when it was made: the capture mode
// (whether the answer books the task), and for the manual task the clock's
// span. A closed document whose request waits stays in the table until the
// request has been answered.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <vector>

#include "foundation/records.h"

// A listed document as a request names it.
struct RequestedDocument {
    HGLOBAL table;  // the AppSlot array it is listed in (a restored table at start-up)
    int32_t app;
    char key[sizeof(TaskRecord::description)];  // its task's description: the plug-ins' key
    uint32_t start;
};

// The manual clock as it stood when the request was made.
struct ManualSpan {
    time_t start;
    time_t stop;
    uint32_t elapsedMs;
    char quickTaskName[64];  // "Phone Call" and the like; empty for the plain start/stop
};

struct CaptureRequest {
    uint32_t kind;  // CaptureRequestKind
    RequestedDocument document;  // kind 1
    TaskRecord task;             // the task prepared for the Job Jacket
    uint16_t captureMode;        // the capture mode when the request was made
    ManualSpan manual;           // kinds 2 and 3
};

// The task prepared for the next Job Jacket.
extern TaskRecord g_jobJacketTask;
// The request the Job Jacket is showing.
extern CaptureRequest g_shownRequest;
// The window to give the foreground back to after the requests, and whether
// the main window was minimised before it was raised for them.
extern HWND g_previousForeground;
extern bool g_mainWasIconic;
// The user's session has ended while work was in progress: no Job Jacket
// opens any more, and the open tasks wait in the cache file for the next start.
extern bool g_sessionEnded;

// A request for the listed document at that place now, with the capture mode
// now. Its document is none (app -1) when there is no such document.
CaptureRequest DocumentRequest(int32_t appIndex, int32_t docIndex, const TaskRecord& task);
// A request to start or stop the manual task, with the manual clock as it stands.
CaptureRequest ManualRequest(uint32_t kind, const TaskRecord& task);

// Appends a request and marks the queue pending; false for a request of no document.
bool QueueJobJacketRequest(const CaptureRequest& request);
// Takes every queued request out, in order, leaving the queue empty.
std::vector<CaptureRequest> TakeQueuedRequests();
// Takes the first queued request out; false when none is queued. The others
// stay in the queue until their turn, so while this one's Job Jacket is up
// they are still seen as waiting by everything that removes closed documents.
bool TakeNextRequest(CaptureRequest* request);
size_t QueuedRequestCount();
// Requests queued and not handled yet.
bool CaptureRequestsWaiting();

// Where the requested document is listed now; -1 when it is not.
int32_t FindRequestedDocument(const RequestedDocument& document);
// The place of the document the Job Jacket shows; -1 when it is gone.
int32_t ShownDocumentIndex();
// A request for this listed document is queued or its Job Jacket is up.
bool RequestWaitsFor(int32_t appIndex, const DocumentRecord& listed);

// Shows the Job Jacket of one request. g_shownRequest names it while the
// dialog is up and is put back afterwards, and the program counts as busy
// with work in progress meanwhile. A document that is not listed any more,
// or whose Job Jacket is up already, gets none: the result is then false. An
// exception out of the dialog passes through. Without a Job Jacket
// (capture_seams.h) nothing is shown and the result is false.
bool ShowJobJacketFor(const CaptureRequest& request);
// A Job Jacket for this document of the task table in use is up.
bool JobJacketIsUp(int32_t appIndex, int32_t docIndex);
