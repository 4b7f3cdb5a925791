// The log window's read-back side: what it holds and how it lays out its
// columns, for diagnostics and tests.
#pragma once
#include <windows.h>

// Lines in the window, the open last line included; 0 for another window.
int GetLogLineCount(HWND logWindow);
// Line `index` (0 = oldest) into buffer, cut to fit; -1 when there is none.
int GetLogLineText(HWND logWindow, int index, char* buffer, int size);
// The three tab stops of the four log columns (window handle, message name,
// wParam, lParam) for the font selected into dc.
void ComputeLogTabStops(HDC dc, int (&stops)[3]);
