// The main window of class "PlenwickC Class".
#pragma once
#include <windows.h>

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Lays out the skinned client area.
void LayoutMainWindow();
// Clears the manual clock's running and paused flags.
void ResetManualClock();
