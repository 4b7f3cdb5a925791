#include "program/main_window.h"

#include <windows.h>
#include <windowsx.h>
#include <commctrl.h>

#include "foundation/app_state.h"
#include "capture/request_queue.h"
#include "foundation/message_log.h"
#include "foundation/preferences.h"
#include "foundation/window_utils.h"
#include "foundation/work_slices.h"
#include "program/main_window_skin.h"
#include "program/request_handler.h"
#include "program/shell.h"

namespace {
constexpr UINT kTrayMenu = 220;

HWND g_logWindow;

void ShowTrayMenu(HWND window) {
    POINT cursor;
    GetCursorPos(&cursor);
    SetForegroundForced(window);
    HMENU menu = LoadMenuA(g_instance, MAKEINTRESOURCEA(kTrayMenu));
    if (!menu) return;
    WorkInProgress modal;  // the menu's loop dispatches what arrives
    TrackPopupMenu(GetSubMenu(menu, 0), TPM_LEFTALIGN | TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, window, nullptr);
    DestroyMenu(menu);
}

void OnShowRunningInstance(HWND window) {
    if (IsIconic(window)) ShowWindow(window, SW_SHOWNORMAL);
    SetForegroundWindow(window);
    BringWindowToTop(window);
}

// Only a change of the minimum window width moves things about.
void OnDisplayChange(HWND window) {
    if (CurrentMinimumWidth() == g_skin.minimumWidth) return;
    LayoutMainWindow();
    InvalidateRect(window, &g_skin.client, TRUE);
}

void KeepMousePosition(LPARAM lParam) {
    g_lastMousePosition.x = GET_X_LPARAM(lParam);
    g_lastMousePosition.y = GET_Y_LPARAM(lParam);
}

void RelayToTooltip(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!g_tooltipWindow) return;
    MSG relayed = {window, message, wParam, lParam, static_cast<DWORD>(GetMessageTime()), g_lastMousePosition};
    SendMessageA(g_tooltipWindow, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
}
}  // namespace

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        g_logWindow = CreateLogWindow(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        g_mainWindow = nullptr;
        g_logWindow = nullptr;
        g_tooltipWindow = nullptr;  // an owned window: it goes with us
        return 0;
    case WM_SIZE:
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE && g_logWindow) SetFocus(g_logWindow);
        return 0;
    case WM_PAINT:
        PaintMainWindow(window);
        return 0;
    case WM_CLOSE:
        OnMainClose();
        return 0;
    case WM_QUERYENDSESSION:
        OnQueryEndSession();
        return 1;
    case WM_ENDSESSION:
        OnEndSession(wParam != FALSE);
        return 0;
    case WM_ERASEBKGND:
    case WM_DEVMODECHANGE:
    case WM_DISPLAYCHANGE:
    case WM_DEVICECHANGE:
        OnDisplayChange(window);
        return 0;
    case WM_COMMAND:
        OnMainCommand(window, LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_INITMENU:
        return 0;
    case WM_MOUSEMOVE:
        KeepMousePosition(lParam);
        OnMainMouseMove(window);
        RelayToTooltip(window, message, wParam, lParam);
        return 0;
    case WM_LBUTTONDOWN:
        KeepMousePosition(lParam);
        OnMainLButtonDown(window);
        return 0;
    case WM_LBUTTONUP:
        KeepMousePosition(lParam);
        OnMainLButtonUp(window);
        return 0;
    case WM_TRAY_NOTIFY:
        if (lParam == WM_LBUTTONUP || lParam == WM_RBUTTONUP) ShowTrayMenu(window);
        return 0;
    case WM_SHOW_RUNNING_INSTANCE:
        OnShowRunningInstance(window);
        return 0;
    case WM_CAPTURE_REQUEST:
        HandleCaptureRequests();
        return 0;
    case WM_RESUME_AFTER_WORK:
        ResumeAfterWork();
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}
