#include "program/tray_icon.h"

#include <windows.h>
#include <shellapi.h>

#include "foundation/app_state.h"
#include "foundation/text.h"
#include "foundation/win_helpers.h"

namespace {
constexpr UINT kTrayIconResource = 221;
constexpr UINT kMaxTrayIdentifiers = 8;
constexpr uint64_t kRetryIntervalMs = 10000;

NOTIFYICONDATAA g_trayData;
bool g_trayShown;
uint64_t g_lastTrayAttempt;
}  // namespace

bool AddTrayIcon() {
    g_lastTrayAttempt = GetMilliseconds();
    if (g_trayShown) return true;
    ZeroMemory(&g_trayData, sizeof g_trayData);
    g_trayData.cbSize = NOTIFYICONDATAA_V1_SIZE;
    g_trayData.hWnd = g_mainWindow;
    g_trayData.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    g_trayData.uCallbackMessage = WM_TRAY_NOTIFY;
    g_trayData.hIcon = LoadIconA(g_instance, MAKEINTRESOURCEA(kTrayIconResource));
    CopyText(g_trayData.szTip, sizeof g_trayData.szTip < 64 ? sizeof g_trayData.szTip : 64, g_productName);
    for (UINT id = 0; id < kMaxTrayIdentifiers; ++id) {
        g_trayData.uID = id;
        if (Shell_NotifyIconA(NIM_ADD, &g_trayData)) {
            g_trayShown = true;
            return true;
        }
    }
    return false;
}

void RetryTrayIcon() {
    if (g_trayShown || !g_mainWindow || g_shuttingDown) return;
    if (GetMilliseconds() - g_lastTrayAttempt < kRetryIntervalMs) return;
    AddTrayIcon();
}

void RemoveTrayIcon() {
    if (!g_trayShown) return;
    Shell_NotifyIconA(NIM_DELETE, &g_trayData);
    g_trayShown = false;
}

bool TrayIconShown() { return g_trayShown; }
