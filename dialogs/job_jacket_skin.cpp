// The Job Jacket's look: the skin bitmap stretched over the whole dialog, and
// statics and buttons drawn transparently so the skin shows through.
#include "capture/app_state.h"
#include "dialogs/job_jacket_parts.h"

// The main window's bitmap drawing is not built yet; the dialogs need only
// this stretch of a whole bitmap.
bool DrawBitmapStretchedTo(HDC dc, int x, int y, HBITMAP bitmap, DWORD rop, int width, int height) {
    BITMAP info;
    if (!bitmap || !GetObjectA(bitmap, sizeof info, &info)) return false;
    HDC source = CreateCompatibleDC(dc);
    if (!source) return false;
    HGDIOBJ old = SelectObject(source, bitmap);
    SetStretchBltMode(dc, COLORONCOLOR);
    BOOL drawn = StretchBlt(dc, x, y, width, height, source, 0, 0, info.bmWidth, info.bmHeight, rop);
    SelectObject(source, old);
    DeleteDC(source);
    return drawn != FALSE;
}

void PaintJobJacketSkin(HWND dialog) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(dialog, &paint);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    if (g_skinBitmap) {
        RECT frame;
        GetWindowRect(dialog, &frame);
        DrawBitmapStretchedTo(dc, 0, 0, g_skinBitmap, SRCCOPY, frame.right - frame.left, frame.bottom - frame.top);
    }
    EndPaint(dialog, &paint);
}

INT_PTR JobJacketControlColor(HWND control, HDC dc, int opaqueId) {
    if (opaqueId && GetDlgCtrlID(control) == opaqueId)
        return reinterpret_cast<INT_PTR>(GetStockObject(LTGRAY_BRUSH));
    SetBkMode(dc, TRANSPARENT);
    return reinterpret_cast<INT_PTR>(GetStockObject(HOLLOW_BRUSH));
}
