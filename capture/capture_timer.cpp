#include "capture/capture_timer.h"

#include "capture/tray_icon.h"

void CALLBACK CaptureTimerProc(HWND, UINT, UINT_PTR, DWORD) {
    // A shell that had no notification area at start may have one now.
    RetryTrayIcon();
}
