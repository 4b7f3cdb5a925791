#include "foundation/window_utils.h"

#include <cstdio>

void DeleteStaticBitmap(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    if (!control) return;
    auto bitmap = reinterpret_cast<HGDIOBJ>(SendMessageA(control, STM_SETIMAGE, IMAGE_BITMAP, 0));
    if (bitmap) DeleteObject(bitmap);
}

void CenterWindowOver(HWND window, HWND over) {
    RECT self, target, area;
    if (!GetWindowRect(window, &self)) return;
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0))
        area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    // A window without an area of its own (none, or not laid out yet) leaves
    // the dialog in the middle of the work area, not in its corner.
    if (!over || !GetWindowRect(over, &target) || IsRectEmpty(&target)) target = area;
    int width = self.right - self.left, height = self.bottom - self.top;
    int x = target.left + ((target.right - target.left) - width) / 2;
    int y = target.top + ((target.bottom - target.top) - height) / 2;
    if (x < area.left) x = area.left;
    else if (x + width > area.right) x = area.right - width;
    if (y < area.top) y = area.top;
    else if (y + height > area.bottom) y = area.bottom - height;
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void SetForegroundForced(HWND window) {
    DWORD ourThread = GetCurrentThreadId();
    HWND front = GetForegroundWindow();
    DWORD frontThread = front ? GetWindowThreadProcessId(front, nullptr) : 0;
    bool attached = frontThread && frontThread != ourThread && AttachThreadInput(ourThread, frontThread, TRUE);
    if (!SetForegroundWindow(window)) {
        char text[64];
        snprintf(text, sizeof text, "Error %lu from SetForegroundWindow\n", GetLastError());
        OutputDebugStringA(text);
    }
    if (attached) AttachThreadInput(ourThread, frontThread, FALSE);
}

void TmToSystemTime(SYSTEMTIME* out, const struct tm* in) {
    out->wYear = static_cast<WORD>(in->tm_year + 1900);
    out->wMonth = static_cast<WORD>(in->tm_mon + 1);
    out->wDayOfWeek = static_cast<WORD>(in->tm_wday);
    out->wDay = static_cast<WORD>(in->tm_mday);
    out->wHour = static_cast<WORD>(in->tm_hour);
    out->wMinute = static_cast<WORD>(in->tm_min);
    out->wSecond = static_cast<WORD>(in->tm_sec);
    out->wMilliseconds = 0;
}
