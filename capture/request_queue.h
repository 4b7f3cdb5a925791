// The queue of capture requests handled by the main window.
#pragma once
#include <windows.h>
#include <cstdint>

#include "foundation/records.h"

// Set by every sender after appending; cleared by the handler.
extern bool g_requestPending;
// The task prepared for the next Job Jacket.
extern TaskRecord g_jobJacketTask;
// The request the Job Jacket is showing: its kind and its application and
// document indexes.
extern uint32_t g_requestKind;
extern int32_t g_requestAppIndex;
extern int32_t g_requestDocIndex;
// The window to give the foreground back to after the requests, and whether
// the main window was minimised before it was raised for them.
extern HWND g_previousForeground;
extern bool g_mainWasIconic;
// The user's session has ended while work was in progress: no Job Jacket
// opens any more, and the open tasks wait in the cache file for the next start.
extern bool g_sessionEnded;

// Appends a request and marks the queue pending; false when it cannot be appended.
bool QueueJobJacketRequest(uint32_t kind, int32_t appIndex, int32_t docIndex, const TaskRecord& task);
// Requests queued and not handled yet: work in progress keeps their Job
// Jackets back until it has ended.
bool CaptureRequestsWaiting();

// Shows the Job Jacket of one request. The request globals name it while the
// dialog is up and are put back afterwards, and the program counts as busy
// with work in progress meanwhile. A document whose Job Jacket is up already
// gets no second one: the result is then false. An exception out of the
// dialog passes through. Without a Job Jacket (capture_seams.h) nothing is
// shown and the result is false.
bool ShowJobJacketFor(uint32_t kind, int32_t appIndex, int32_t docIndex, const TaskRecord& task);
// A Job Jacket for this document of the task table in use is up.
bool JobJacketIsUp(int32_t appIndex, int32_t docIndex);
