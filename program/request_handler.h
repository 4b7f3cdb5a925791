// The main window's side of the capture request queue (capture/request_queue.h).
#pragma once

// Asks the main window to start or to stop the manual task (a Job Jacket for
// a task of no application).
void QueueStartRequest();
void QueueStopRequest();
// The WM_CAPTURE_REQUEST handler: one Job Jacket per queued request, in
// order; then the closed documents are removed, the journal is delivered and
// the foreground is given back. While work is in progress the requests wait.
void HandleCaptureRequests();
