// The INSTALL dialog, which asks for the folder and whether to start the
// program afterwards, and the DONE dialog, which reports how the run went.
#include <windows.h>
#include <shlobj.h>

#include "setup/common/program_running.h"
#include "setup/common/setup_paths.h"
#include "setup/common/setup_strings.h"
#include "setup/installer/installer_ids.h"
#include "setup/installer/installer_state.h"

namespace {

std::string Text(UINT id) { return LoadSetupString(g_instance, id); }

std::string ItemText(HWND dialog, int id) {
    HWND item = GetDlgItem(dialog, id);
    std::string text(static_cast<size_t>(GetWindowTextLengthA(item)) + 1, '\0');
    text.resize(static_cast<size_t>(GetWindowTextA(item, &text[0], static_cast<int>(text.size()))));
    return text;
}

// The folder browser: the chosen folder with a final "\", or "" when the user
// cancelled or chose something that is no folder of the file system. The
// browser is a shell object and needs COM on this thread; it is owned by the
// dialog, so Install cannot be pressed while it is open.
std::string BrowseForInstallFolder(HWND owner) {
    std::string title = "Select Folder to install " + Text(IDS_PRODUCT);
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    BROWSEINFOA browse = {};
    browse.hwndOwner = owner;
    browse.lpszTitle = title.c_str();
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderA(&browse);
    char path[MAX_PATH] = "";
    bool isFolder = chosen && SHGetPathFromIDListA(chosen, path) != 0;
    if (chosen) CoTaskMemFree(chosen);
    if (SUCCEEDED(com)) CoUninitialize();
    return isFolder ? JoinPath(path, "") : "";
}

// OK, Esc and the close box all end the DONE dialog: it only reports.
bool EndsDoneDialog(HWND dialog, UINT message, WPARAM wParam) {
    if (message != WM_COMMAND || (LOWORD(wParam) != IDOK && LOWORD(wParam) != IDCANCEL)) return false;
    EndDialog(dialog, 1);
    return true;
}

INT_PTR CALLBACK InstallDoneDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        SetDlgItemTextA(dialog, IDC_DONE_TEXT, Text(g_launchFlag ? IDS_DONE_LAUNCH : IDS_DONE).c_str());
        return TRUE;
    }
    return EndsDoneDialog(dialog, message, wParam) ? TRUE : FALSE;
}

INT_PTR CALLBACK InstallFailedDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        SetDlgItemTextA(dialog, IDC_DONE_TEXT, (Text(IDS_NOT_DONE) + g_failureText).c_str());
        return TRUE;
    }
    return EndsDoneDialog(dialog, message, wParam) ? TRUE : FALSE;
}

void EndRun() {
    if (g_mainWindow) {
        DestroyWindow(g_mainWindow);
        g_mainWindow = nullptr;
    }
}

void ShowProgramRunning(HWND owner) {
    MessageBoxA(owner, Text(IDS_PROGRAM_RUNNING).c_str(), Text(IDS_PRODUCT).c_str(), MB_OK | MB_ICONEXCLAMATION);
}

void ShowFailure(HWND owner, UINT failure, UINT state = 0, const std::string& detail = "") {
    g_failureText = Text(failure) + detail + (state ? Text(state) : "");
    DialogBoxA(g_instance, "DONE", owner, InstallFailedDialogProc);
}

// A folder the run cannot use is refused here, while the user can still
// change it: an empty or relative one would install below whatever the
// current folder is, a drive's root would mix the program into the drive, and
// an over-long one would not fit the file functions' paths.
bool AcceptFolder(HWND dialog, const std::string& folder) {
    UINT problem = 0;
    switch (CheckInstallFolder(folder)) {
    case FolderCheck::Ok: return true;
    case FolderCheck::Empty: problem = IDS_FOLDER_EMPTY; break;
    case FolderCheck::Relative: problem = IDS_FOLDER_RELATIVE; break;
    case FolderCheck::Root: problem = IDS_FOLDER_ROOT; break;
    case FolderCheck::TooLong: problem = IDS_FOLDER_TOO_LONG; break;
    }
    MessageBoxA(dialog, Text(problem).c_str(), Text(IDS_PRODUCT).c_str(), MB_OK | MB_ICONEXCLAMATION);
    SetFocus(GetDlgItem(dialog, IDC_INSTALL_FOLDER));
    return false;
}

void OnInstall(HWND dialog) {
    std::string folder = ItemText(dialog, IDC_INSTALL_FOLDER);
    if (!AcceptFolder(dialog, folder)) return;
    // Hourloom may have been started since the installer was: it would hold
    // the files to be replaced and write its settings over the new ones when
    // it ends. The dialog stays, for Install once it has been closed.
    if (HourloomIsRunning()) {
        ShowProgramRunning(dialog);
        return;
    }
    g_installFolder = JoinPath(folder, "");
    g_launchFlag = IsDlgButtonChecked(dialog, IDC_LAUNCH) == BST_CHECKED ? 1 : 0;
    EndDialog(dialog, IDOK);
    // Nothing repaints while the files are copied: show the wait cursor.
    HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    InstallResult result = RunInstall();
    SetCursor(previous);
    if (result.failure == 0) {
        DialogBoxA(g_instance, "DONE", dialog, InstallDoneDialogProc);
        if (g_launchFlag) LaunchInstalledProgram(g_installedProgramPath);
    } else if (result.failure == IDS_PROGRAM_RUNNING) {
        // Started while the question was up: refused as at the start.
        ShowProgramRunning(dialog);
        g_exitCode = kExitRefused;
    } else {
        ShowFailure(dialog, result.failure, result.state, result.detail);
    }
    EndRun();
}

void OnInstallCommand(HWND dialog, int command) {
    switch (command) {
    case IDOK:
        OnInstall(dialog);
        break;
    case IDCANCEL:
        EndDialog(dialog, IDCANCEL);
        ShowFailure(dialog, IDS_CANCELLED);
        EndRun();
        break;
    case IDC_BROWSE:
        g_installFolder = BrowseForInstallFolder(dialog);
        SetDlgItemTextA(dialog, IDC_INSTALL_FOLDER, g_installFolder.c_str());
        break;
    default:
        break;
    }
}

}  // namespace

INT_PTR CALLBACK InstallDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        SetDlgItemTextA(dialog, IDC_INSTALL_FOLDER, g_installFolder.c_str());
        CheckDlgButton(dialog, IDC_LAUNCH, BST_CHECKED);
        return TRUE;
    case WM_COMMAND:
        OnInstallCommand(dialog, LOWORD(wParam));
        return FALSE;
    default:
        return FALSE;
    }
}
