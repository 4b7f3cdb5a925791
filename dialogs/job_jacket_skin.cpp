// The Job Jacket's look: the skin bitmap stretched over the whole dialog, and
// statics and buttons drawn transparently so the skin shows through.
#include "foundation/app_state.h"
#include "dialogs/job_jacket_parts.h"
#include "foundation/skin_drawing.h"

void PaintJobJacketSkin(HWND dialog) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(dialog, &paint);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    if (g_skinBitmap) {
        RECT frame;
        GetWindowRect(dialog, &frame);
        DrawBitmapStretched(dc, 0, 0, g_skinBitmap, SRCCOPY, frame.right - frame.left, frame.bottom - frame.top);
    }
    EndPaint(dialog, &paint);
}

INT_PTR JobJacketControlColor(HWND control, HDC dc, int opaqueId) {
    if (opaqueId && GetDlgCtrlID(control) == opaqueId)
        return reinterpret_cast<INT_PTR>(GetStockObject(LTGRAY_BRUSH));
    SetBkMode(dc, TRANSPARENT);
    return reinterpret_cast<INT_PTR>(GetStockObject(HOLLOW_BRUSH));
}
