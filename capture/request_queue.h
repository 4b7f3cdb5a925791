// The queue of capture requests handled by the main window.
#pragma once
#include <windows.h>
#include <cstdint>

#include "capture/records.h"

// Set by every sender after appending; cleared by the handler.
extern bool g_requestPending;
// The task prepared for the next Job Jacket.
extern TaskRecord g_jobJacketTask;
// The window to give the foreground back to after the requests, and whether
// the main window was minimised before it was raised for them.
extern HWND g_previousForeground;
extern bool g_mainWasIconic;

// Appends a request and marks the queue pending; false when it cannot be appended.
bool QueueJobJacketRequest(uint32_t kind, int32_t appIndex, int32_t docIndex, const TaskRecord& task);
void HandleCaptureRequests();
