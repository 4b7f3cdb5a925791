// The main window's side of the capture request queue (capture/request_queue.h).
#pragma once

// Asks the main window to start or to stop the manual task (a Job Jacket for
// a task of no application).
void QueueStartRequest();
void QueueStopRequest();
// A manual clock that runs (or is paused) when the open tasks are put before
// the user, at the exit and when the session is asked to end: it is stopped
// and its task put before the user at once, as the end button would. With no
// Job Jacket to show it, the clock runs on (and the cache file keeps it).
void AskForRunningManualTask();
// The WM_CAPTURE_REQUEST handler: one Job Jacket per queued request, in
// order; then the closed documents are removed, the journal is delivered and
// the foreground is given back. While work is in progress the requests wait.
void HandleCaptureRequests();
