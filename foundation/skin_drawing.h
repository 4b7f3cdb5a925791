// Drawing whole bitmaps of the skin, for the main window and the dialogs.
#pragma once
#include <windows.h>

// Draws the bitmap at (x, y) through a memory DC with the raster operation;
// the BitBlt result. A bitmap that cannot be selected into the memory DC is
// reported in a message box and nothing is drawn (0).
BOOL DrawBitmap(HDC dc, int x, int y, HBITMAP bitmap, DWORD rop);
// The same, stretched to width x height (COLORONCOLOR); the StretchBlt result.
BOOL DrawBitmapStretched(HDC dc, int x, int y, HBITMAP bitmap, DWORD rop, int width, int height);
