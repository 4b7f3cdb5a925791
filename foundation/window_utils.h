// Small window chores shared by the main window, the tracker and the dialogs.
#pragma once
#include <windows.h>
#include <ctime>

// Centres `window` over `over`, kept inside the work area; over the work area
// itself when `over` is null or has no area.
void CenterWindowOver(HWND window, HWND over);
// Brings a window to the front even when another thread owns the foreground.
void SetForegroundForced(HWND window);
void TmToSystemTime(SYSTEMTIME* out, const struct tm* in);
