#include "capture/request_queue.h"

// Nothing queues requests yet.
void HandleCaptureRequests() {}
