// The main window's menu commands and the About box.
#include <windows.h>

#include <string>
#include <vector>

#include "foundation/app_state.h"
#include "dialogs/personal_info.h"
#include "dialogs/preferences_dialog.h"
#include "dialogs/task_viewer.h"
#include "foundation/preferences.h"
#include "foundation/seams.h"
#include "foundation/skin_drawing.h"
#include "foundation/win_helpers.h"
#include "foundation/window_utils.h"
#include "foundation/work_slices.h"
#include "program/main_window.h"

namespace {

// Menu command identifiers that OnMainCommand switches on; each must equal the identifier the menu
// item sends in WM_COMMAND.
constexpr int kMenuPreferences = 1104;
constexpr int kMenuPersonalInfo = 40013;
constexpr int kMenuTaskViewer = 40009;
constexpr int kMenuAbout = 40005;
constexpr int kMenuHelp = 40010;

// The About dialog's resource, then its version text and two clickable pictures, and the bitmap
// painted behind it when no shared skin bitmap is loaded.
constexpr UINT kAboutDialog = 100;
constexpr int kAboutVersion = 5;
constexpr int kAboutProductPicture = 2;
constexpr int kAboutMakerPicture = 3;
constexpr UINT kSkinBitmap = 210;

constexpr char kHelpPage[] = "https://www.hourloom.com/help/";
constexpr char kProductPage[] = "https://www.hourloom.com/";
constexpr char kMakerPage[] = "https://www.brindlecove.com/";

// Set from WM_INITDIALOG until CloseAbout ends the About box; OnMainCommand checks it so a second
// About box never opens over the first.
bool g_aboutOpen;

// The program file's FileVersion text, empty when it has none.
std::string ProgramFileVersion() {
    char path[MAX_PATH];
    DWORD length = g_seams.modulePath(path, sizeof path);
    // A length of zero is a failure, and a length that fills the buffer may be a cut-off path, so
    // neither is looked up.
    if (length == 0 || length >= sizeof path) return "";
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    if (size == 0) return "";
    std::vector<char> data(size);
    if (!GetFileVersionInfoA(path, 0, size, data.data())) return "";
    char* value = nullptr;
    UINT valueLength = 0;
    if (!VerQueryValueA(data.data(), "\\StringFileInfo\\040904B0\\FileVersion", reinterpret_cast<void**>(&value),
                        &valueLength) ||
        !value)
        return "";
    // valueLength bounds the scan: the text ends at its first null or after valueLength
    // characters, whichever comes first.
    return std::string(value, strnlen(value, valueLength));
}

void OpenAbout(HWND dialog) {
    // With no version found the text reads just "Version " with nothing after it.
    SetDlgItemTextA(dialog, kAboutVersion, ("Version " + ProgramFileVersion()).c_str());
    CenterWindowOver(dialog, g_mainWindow);
    g_aboutOpen = true;
}

void PaintAboutSkin(HWND dialog) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(dialog, &paint);
    RECT client;
    GetClientRect(dialog, &client);
    // The shared skin bitmap is used when there is one; only otherwise is the resource loaded, and
    // only that copy is deleted after painting, since the shared one belongs to its owner.
    HBITMAP loaded = g_skinBitmap ? nullptr : LoadBitmapA(g_instance, MAKEINTRESOURCEA(kSkinBitmap));
    HBITMAP skin = g_skinBitmap ? g_skinBitmap : loaded;
    if (skin) DrawBitmapStretched(dc, 0, 0, skin, SRCCOPY, client.right, client.bottom);
    if (loaded) DeleteObject(loaded);
    EndPaint(dialog, &paint);
}

void CloseAbout(HWND dialog) {
    g_aboutOpen = false;
    EndDialog(dialog, 1);
}

// The product picture has the identifier of Cancel: a command from it comes
// with its window, while Escape and the close box come without one.
bool OnAboutCommand(HWND dialog, WORD id, HWND control) {
    // Any identifier not handled here returns false, leaving it to the dialog manager's default
    // handling.
    if (id == IDOK || (id == IDCANCEL && !control)) {
        CloseAbout(dialog);
        return true;
    }
    if (id == kAboutProductPicture) OpenWebPage(kProductPage);
    else if (id == kAboutMakerPicture) OpenWebPage(kMakerPage);
    else return false;
    return true;
}

}  // namespace

INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // Returning TRUE lets the system give the default control the keyboard focus.
    case WM_INITDIALOG: OpenAbout(dialog); return TRUE;
    case WM_DESTROY:
        DeleteStaticBitmap(dialog, kAboutProductPicture);
        DeleteStaticBitmap(dialog, kAboutMakerPicture);
        return FALSE;
    case WM_PAINT: PaintAboutSkin(dialog); return TRUE;
    case WM_COMMAND: return OnAboutCommand(dialog, LOWORD(wParam), reinterpret_cast<HWND>(lParam));
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
        // The skin shows through everything.
        SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        // A null brush leaves every control's and the dialog's background unpainted, so the skin
        // drawn in WM_PAINT stays visible beneath them.
        return reinterpret_cast<INT_PTR>(GetStockObject(NULL_BRUSH));
    default: return FALSE;
    }
}

void OnMainCommand(HWND window, int id, int) {
    switch (id) {
    case kMenuPreferences:
        // Asked once a run, so that a missing server folder is found early.
        CheckExportFolderOnce();
        ShowPreferencesDialog(window);
        break;
    case kMenuPersonalInfo: ShowPersonalInfoDialog(window); break;
    case kMenuExit:
        // Exit, too, only works when closing is allowed: it goes through WM_CLOSE.
        PostMessageA(window, WM_CLOSE, 0, 0);
        break;
    case kMenuTaskViewer: ShowTaskViewer(); break;
    case kMenuAbout:
        if (!g_aboutOpen) {
            // Held for the whole modal loop, which returns only after CloseAbout's EndDialog, so
            // work that waits on IsWorkInProgress, such as EndOrWait's shutdown, waits until the
            // About box is closed.
            WorkInProgress modal;
            DialogBoxParamA(g_instance, MAKEINTRESOURCEA(kAboutDialog), window, AboutDialogProc, 0);
        }
        break;
    case kMenuHelp: OpenWebPage(kHelpPage); break;
    default: break;
    }
}
