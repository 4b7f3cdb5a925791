// The queue of capture requests handled by the main window.
#pragma once

void HandleCaptureRequests();
