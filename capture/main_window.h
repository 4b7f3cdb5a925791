// The main window of class "PlenwickC Class": the skinned client area with
// the day's total, the manual and quick task buttons and the manual clock;
// the tray menu, the menu commands and the About box.
#pragma once
#include <windows.h>

#include <cstdint>

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Metrics, button rectangles, the clock's counted time and new tooltips.
void LayoutMainWindow();
// Clears the manual clock's running and paused flags.
void ResetManualClock();
void PaintMainWindow(HWND window);

// The mouse messages, with the position kept from the message.
void OnMainLButtonDown(HWND window);
void OnMainLButtonUp(HWND window);
void OnMainMouseMove(HWND window);

// Called by the capture timer after each poll: counts the running clock on.
void UpdateElapsedTime();
// A stop request of the manual task: the clock stops now and the whole
// window is repainted.
void StopManualClock();
bool ManualClockRunning();
extern bool g_timerPaused;

void OnMainCommand(HWND window, int id, int code);
INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The orderly exit the window starts on close and at the end of the session;
// tests put a recorder here.
typedef void (*ShutDownFn)();
extern ShutDownFn g_shutDownRoutine;
