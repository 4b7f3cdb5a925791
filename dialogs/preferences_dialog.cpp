// The Preferences dialog: shows the record, and on Save stores the edited
// values and the tracked applications, starts or stops the Outlook calendar
// export, and refreshes the Task Viewer when what it shows changed.
#include "dialogs/preferences_dialog.h"

#include <cstdio>

#include "foundation/app_state.h"
#include "capture/plugin_host.h"
#include "database/table_set.h"
#include "dialogs/preferences_dialog_parts.h"
#include "dialogs/task_viewer.h"
#include "foundation/garray.h"
#include "foundation/preferences.h"
#include "foundation/seams.h"
#include "foundation/skin_drawing.h"
#include "foundation/user_files.h"
#include "foundation/win_helpers.h"
#include "foundation/window_utils.h"
#include "foundation/work_slices.h"
#include "reports/outlook.h"
#include "resources/preferences_ids.h"

bool g_preferencesOpen;
PreferencesCallouts g_preferencesCallouts = DefaultPreferencesCallouts();

const PreferencesCallouts& DefaultPreferencesCallouts() {
    static const PreferencesCallouts callouts = {InitializeMapiLibrary, UninitializeMapiLibrary, RefreshTaskViewer};
    return callouts;
}

namespace {

constexpr char kHelpPage[] = "https://www.hourloom.com/help/preferences/";
constexpr int kSkinBitmap = 210;

HWND s_dialog;
// The Outlook option as the dialog found it: Save starts or stops MAPI only
// when the user changed it.
bool s_outlookWasOn;
WNDPROC s_listProc;

// The list box tells the dialog only about selection changes, which a click
// on the selected row does not make: the mark column's clicks are caught here.
// A double click arrives as a button-down and then a double-click message;
// only the button-down toggles, so a double click switches a mark once.
LRESULT CALLBACK ApplicationListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = CallWindowProcA(s_listProc, list, message, wParam, lParam);
    switch (message) {
    case WM_LBUTTONDOWN:
        ToggleApplicationItemAt(list, POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        break;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE) ToggleApplicationItem(list);
        break;
    default: break;
    }
    return result;
}

void OpenDialog(HWND dialog) {
    s_dialog = dialog;
    ShowPreferencesControls(dialog, g_preferences);
    FillApplicationList(dialog, IDC_PREF_APP_LIST);
    HWND list = GetDlgItem(dialog, IDC_PREF_APP_LIST);
    s_listProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ApplicationListProc)));
    CenterWindowOver(dialog, GetWindow(dialog, GW_OWNER) ? GetWindow(dialog, GW_OWNER) : g_mainWindow);
    g_preferencesOpen = true;
    s_outlookWasOn = g_preferences.outlookExport != 0;
}

void CloseDialog(HWND dialog, INT_PTR result) {
    DiscardApplicationChoices();
    g_preferencesOpen = false;
    s_dialog = nullptr;
    EndDialog(dialog, result);
}

// Starts the calendar export the user switched on, or stops the one switched
// off. An export that cannot start is switched off again, and the user told.
void ApplyOutlookChange(HWND dialog, Preferences* edited) {
    if (edited->outlookExport && !s_outlookWasOn) {
        uint32_t error = g_preferencesCallouts.initializeMapi();
        if (error == 0) return;
        edited->outlookExport = 0;
        char message[256];
        snprintf(message, sizeof message,
                 "The calendar export to Microsoft Outlook could not be started (error %lu), so it stays off.",
                 static_cast<unsigned long>(error));
        g_seams.messageBox(dialog, message, kPreferencesCaption, MB_OK | MB_ICONEXCLAMATION);
    } else if (!edited->outlookExport && s_outlookWasOn) {
        g_preferencesCallouts.uninitializeMapi();
    }
}

// The tracked applications file. Without any plug-in loaded (a damaged or
// missing plug-ins folder) there is no choice to store, and writing the empty
// list would switch every application off at the next start: the file keeps
// what it holds.
bool WriteTrackedApplications() {
    if (AryCount(g_pluginArrays[0]) == 0) return true;
    // The stored list first, so every application keeps its category.
    if (!g_appTypes) LoadAppTypes(TableCategoryNaming());
    RebuildAppTypeList(g_appTypes);
    return SaveAppTypes(TableCategoryNaming());
}

// Both settings files; a file that could not be written is named to the
// user, whose changes still hold until the program ends.
void WriteSettingsFiles(HWND dialog) {
    bool prefsSaved = SavePreferences();
    bool typesSaved = WriteTrackedApplications();
    if (prefsSaved && typesSaved) return;
    char message[1400];
    snprintf(message, sizeof message,
             "Your preferences could not be saved in\n%s\n\nThey apply until Hourloom closes. Check that the "
             "folder exists and can be written to, then open Preferences and save again.",
             prefsSaved ? g_appTypesFilePath : g_prefsFilePath);
    g_seams.messageBox(dialog, message, kPreferencesCaption, MB_OK | MB_ICONERROR);
}

void Save(HWND dialog) {
    Preferences edited = g_preferences;
    if (!ReadPreferencesControls(dialog, &edited)) return;
    const int16_t oldRate = g_preferences.billingRate;
    const int16_t oldDisplay = g_preferences.workTimeDisplay;
    ApplyOutlookChange(dialog, &edited);
    g_preferences = edited;
    ApplyApplicationChoices();
    WriteSettingsFiles(dialog);
    if (g_preferences.billingRate != oldRate || g_preferences.workTimeDisplay != oldDisplay)
        g_preferencesCallouts.refreshTaskViewer();
    CloseDialog(dialog, IDOK);
}

void OnPreferencesCommand(HWND dialog, WORD id, WORD code) {
    switch (id) {
    case IDOK: Save(dialog); break;
    case IDCANCEL: CloseDialog(dialog, IDCANCEL); break;
    case IDC_PREF_LOGO:
        if (code == STN_CLICKED) OpenWebPage(kHelpPage);
        break;
    default: break;
    }
}

void PaintSkin(HWND dialog) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(dialog, &paint);
    RECT client;
    GetClientRect(dialog, &client);
    HBITMAP own = g_skinBitmap ? nullptr : LoadBitmapA(g_instance, MAKEINTRESOURCEA(kSkinBitmap));
    DrawBitmapStretched(dc, 0, 0, g_skinBitmap ? g_skinBitmap : own, SRCCOPY, client.right, client.bottom);
    if (own) DeleteObject(own);
    EndPaint(dialog, &paint);
}

INT_PTR CALLBACK PreferencesDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: OpenDialog(dialog); return TRUE;
    case WM_DESTROY: DeleteStaticBitmap(dialog, IDC_PREF_LOGO); return FALSE;
    case WM_COMMAND: OnPreferencesCommand(dialog, LOWORD(wParam), HIWORD(wParam)); return TRUE;
    case WM_DRAWITEM:
        if (wParam == IDC_PREF_APP_LIST) DrawApplicationListItem(*reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_PAINT: PaintSkin(dialog); return TRUE;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
        // The skin shows through the dialog's own background and labels.
        SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        return reinterpret_cast<INT_PTR>(GetStockObject(NULL_BRUSH));
    default: return FALSE;
    }
}

}  // namespace

void ShowPreferencesDialog(HWND owner) {
    if (g_preferencesOpen) {
        if (s_dialog) SetForegroundWindow(s_dialog);
        return;
    }
    WorkInProgress modal;
    DialogBoxParamA(g_instance, MAKEINTRESOURCEA(IDD_PREFERENCES), owner, PreferencesDialogProc, 0);
    // A dialog that could not be created leaves nothing open.
    g_preferencesOpen = false;
    s_dialog = nullptr;
}
