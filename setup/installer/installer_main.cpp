// HL_Instal: the program a user starts from the unpacked package. It shows a
// backdrop window with the skin, asks for the install folder in the INSTALL
// dialog, installs, reports in the DONE dialog and ends.
#include <windows.h>

#include "setup/common/program_running.h"
#include "setup/common/setup_paths.h"
#include "setup/common/setup_strings.h"
#include "setup/installer/installer_ids.h"
#include "setup/installer/installer_state.h"

HINSTANCE g_instance = nullptr;
HWND g_mainWindow = nullptr;
char g_className[] = "PW_Installer";
char g_windowTitle[101] = "";
std::string g_installFolder;
int g_launchFlag = 0;
std::string g_installedProgramPath;
std::string g_failureText;
int g_exitCode = 0;

namespace {

constexpr char kDefaultInstallFolder[] = "C:\\Program Files\\";
constexpr int kWindowWidth = 266;
constexpr int kWindowHeight = 280;

// Keeps the window wholly inside the work area, centred over the reference
// window as far as that allows.
void CenterWindowOnWorkArea(HWND window, HWND reference) {
    RECT own, over, work;
    GetWindowRect(window, &own);
    GetWindowRect(reference, &over);
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0))
        SetRect(&work, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    int width = own.right - own.left, height = own.bottom - own.top;
    int x = over.left + ((over.right - over.left) - width) / 2;
    int y = over.top + ((over.bottom - over.top) - height) / 2;
    if (x < work.left) x = work.left;
    else if (x + width > work.right) x = work.right - width;
    if (y < work.top) y = work.top;
    else if (y + height > work.bottom) y = work.bottom - height;
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Draws the bitmap at its own size in the middle of the window's client area.
BOOL PaintInstallerSkin(HDC dc, HBITMAP bitmap, DWORD rasterOperation) {
    if (!dc || !bitmap) return FALSE;
    RECT client;
    GetClientRect(WindowFromDC(dc), &client);
    HDC memory = CreateCompatibleDC(dc);
    if (!memory) return FALSE;
    BITMAP size;
    GetObjectA(bitmap, sizeof size, &size);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    int left = client.right / 2 - size.bmWidth / 2;
    int top = client.bottom / 2 - size.bmHeight / 2;
    BOOL drawn = BitBlt(dc, left, top, size.bmWidth, size.bmHeight, memory, 0, 0, rasterOperation);
    SelectObject(memory, previous);
    DeleteDC(memory);
    return drawn;
}

void OnPaint(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    HBITMAP skin = LoadBitmapA(g_instance, MAKEINTRESOURCEA(IDB_INSTALLER_SKIN));
    PaintInstallerSkin(dc, skin, SRCCOPY);
    if (skin) DeleteObject(skin);
    EndPaint(window, &paint);
}

LRESULT CALLBACK InstallerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        OnPaint(window);
        return 0;
    case WM_DISPLAYCHANGE:
        MessageBoxA(GetFocus(), LoadSetupString(g_instance, IDS_DISPLAY_CHANGED).c_str(), g_className, MB_OK);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(g_exitCode);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

// One installer at a time: a second start brings the first forward and ends.
bool InitInstallerInstance(HINSTANCE instance) {
    if (HWND running = FindWindowA(g_className, g_windowTitle)) {
        if (IsIconic(running)) ShowWindow(running, SW_RESTORE);
        SetForegroundWindow(running);
        return false;
    }
    WNDCLASSA windowClass = {};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = InstallerWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_INSTALLER_CLASS));
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = g_className;
    return RegisterClassA(&windowClass) != 0;
}

bool CreateInstallerWindow(HINSTANCE instance, int showState) {
    g_mainWindow = CreateWindowA(g_className, g_windowTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                 kWindowWidth, kWindowHeight, nullptr, nullptr, instance, nullptr);
    if (!g_mainWindow) return false;
    CenterWindowOnWorkArea(g_mainWindow, GetDesktopWindow());
    ShowWindow(g_mainWindow, showState);
    UpdateWindow(g_mainWindow);
    return true;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showState) {
    g_instance = instance;
    LoadStringA(instance, IDS_PRODUCT, g_windowTitle, sizeof g_windowTitle);
    g_installFolder = kDefaultInstallFolder;
    if (!InitInstallerInstance(instance)) return 0;
    // A running Hourloom holds the files the installer replaces and writes
    // its settings back when it ends: nothing is installed under it.
    if (HourloomIsRunning()) {
        MessageBoxA(nullptr, LoadSetupString(instance, IDS_PROGRAM_RUNNING).c_str(), g_windowTitle,
                    MB_OK | MB_ICONEXCLAMATION);
        return kExitRefused;
    }
    if (!CreateInstallerWindow(instance, showState)) return 0;
    DialogBoxA(instance, "INSTALL", g_mainWindow, InstallDialogProc);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return static_cast<int>(message.wParam);
}
