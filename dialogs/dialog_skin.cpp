/*
 * Answers a dialog procedure's skin messages: WM_PAINT and the static, button and message-box
 * colour messages always go to the Job Jacket painter, the dialog background only when a skin
 * bitmap exists. A handled message sets the result and returns true; any other returns false.
 */
#include "dialogs/dialog_skin.h"

#include "foundation/app_state.h"
#include "dialogs/job_jacket_parts.h"

bool AnswerSkinMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, INT_PTR* result) {
    switch (message) {
    case WM_PAINT:
        PaintJobJacketSkin(dialog);
        *result = TRUE;
        return true;
    case WM_CTLCOLORDLG:
        // Without a skin bitmap nothing would paint the background.
        if (!g_skinBitmap) return false;
        *result = JobJacketControlColor(reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam), 0);
        return true;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        *result = JobJacketControlColor(reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam), 0);
        return true;
    default: return false;
    }
}
