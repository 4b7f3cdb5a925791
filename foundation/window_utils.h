// Small window chores shared by the main window, the tracker and the dialogs.
#pragma once
#include <windows.h>
#include <ctime>

// Centres `window` over `over`, kept inside the work area; over the work area
// itself when `over` is null or has no area.
void CenterWindowOver(HWND window, HWND over);
// Brings a window to the front even when another thread owns the foreground.
void SetForegroundForced(HWND window);
// A picture control that a dialog template names loads its bitmap itself,
// and Wine never deletes it: each dialog shown would leave one behind. Takes
// the bitmap out of the dialog's control `id` and deletes it; for the
// dialog's WM_DESTROY. A control whose image was taken out is no longer
// responsible for it on any system, so this never deletes one twice.
void DeleteStaticBitmap(HWND dialog, int id);
void TmToSystemTime(SYSTEMTIME* out, const struct tm* in);
