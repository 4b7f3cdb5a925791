// The 500 ms capture timer.
#pragma once
#include <windows.h>

void CALLBACK CaptureTimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);
