#include "foundation/message_log.h"

namespace {
constexpr int kDefaultLeft = 30;
constexpr int kDefaultTop = 30;
constexpr int kMainWindowWidth = 290;
}  // namespace

// The registry settings are not read yet: the main window always gets the
// default placement, sized for its caption, menu and skin.
bool LoadLogSettings(WINDOWPLACEMENT* placement) {
    ZeroMemory(placement, sizeof *placement);
    placement->length = sizeof *placement;
    placement->showCmd = SW_SHOWNORMAL;
    RECT& r = placement->rcNormalPosition;
    r.left = kDefaultLeft;
    r.top = kDefaultTop;
    r.right = r.left + kMainWindowWidth;
    r.bottom = r.top + 23 + GetSystemMetrics(SM_CYSIZE) + GetSystemMetrics(SM_CYMENU) + 24;
    return true;
}

void PrepareLogMessageFilter() {}
HWND CreateLogWindow(HWND) { return nullptr; }
void CloseLogFiles() {}
void SaveLogSettings() {}
