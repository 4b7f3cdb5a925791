/*
 * Shows the user's personal information in a modal dialog of edits and saves it to its file on OK.
 * The table kFieldEdits ties each edit to a fixed-size field of PersonalInfo by its offset and
 * size, so ShowRecord and ReadRecord handle every field in one loop each. Edits are read into a
 * copy of g_personalInfo, and the global takes that copy only after the file has been written.
 * g_personalInfoOpen is set when the dialog initialises and cleared when it ends, so a request
 * while it is open is ignored.
 */
#include "dialogs/personal_info.h"

#include <cstddef>
#include <cstring>
#include <string>

#include "foundation/app_state.h"
#include "database/db_table.h"
#include "dialogs/dialog_skin.h"
#include "foundation/preferences.h"
#include "foundation/seams.h"
#include "foundation/text.h"
#include "foundation/user_files.h"
#include "foundation/win_helpers.h"
#include "foundation/window_utils.h"
#include "foundation/work_slices.h"
#include "resources/client_dialogs_ids.h"

bool g_personalInfoOpen;

namespace {

constexpr char kHomePage[] = "https://www.hourloom.com/";
constexpr char kCaption[] = "Hourloom";
constexpr char kNotSavedText[] =
    "Your personal information could not be saved. Check that the settings folder can be written to, "
    "then press OK again.";
constexpr char kNotReadText[] =
    "Your personal information file could not be read, so it is not replaced. Close any program that holds it, "
    "then open Personal Info again.";
constexpr int kEditTextSize = 256;

// Each edit and the record field it shows; a field keeps its width less the
// terminator.
struct FieldEdit {
    int id;
    size_t offset;
    size_t size;
};
#define HL_FIELD(id, member) {id, offsetof(PersonalInfo, member), sizeof(PersonalInfo::member)}
const FieldEdit kFieldEdits[] = {
    HL_FIELD(IDC_PI_NAME, name),   HL_FIELD(IDC_PI_COMPANY, company), HL_FIELD(IDC_PI_ADDRESS, address),
    HL_FIELD(IDC_PI_CITY, city),   HL_FIELD(IDC_PI_STATE, state),     HL_FIELD(IDC_PI_ZIP, zip),
    HL_FIELD(IDC_PI_PHONE, phone), HL_FIELD(IDC_PI_FAX, fax),         HL_FIELD(IDC_PI_EMAIL, email),
};
#undef HL_FIELD

// Gives the start of the edit's field inside the record; it is valid only for entries of
// kFieldEdits, whose offsets come from PersonalInfo itself.
char* FieldOf(PersonalInfo& info, const FieldEdit& edit) { return reinterpret_cast<char*>(&info) + edit.offset; }

void ShowRecord(HWND dialog, PersonalInfo& info) {
    for (const FieldEdit& edit : kFieldEdits) {
        const char* field = FieldOf(info, edit);
        // strnlen stops at the field's width, so a field that fills its width with no terminator
        // is shown without reading past it. The edit is limited to size - 1 characters, so a
        // 32-byte field, for example, accepts 31.
        SetDlgItemTextA(dialog, edit.id, std::string(field, strnlen(field, edit.size)).c_str());
        SendDlgItemMessageA(dialog, edit.id, EM_LIMITTEXT, edit.size - 1, 0);
    }
}

// The edits' texts, each cut to its field; the bytes after a text are zero.
void ReadRecord(HWND dialog, PersonalInfo* info) {
    for (const FieldEdit& edit : kFieldEdits) {
        char text[kEditTextSize] = "";
        GetDlgItemTextA(dialog, edit.id, text, sizeof text);
        char* field = FieldOf(*info, edit);
        memset(field, 0, edit.size);
        CopyText(field, edit.size, text);
    }
}

void Finish(HWND dialog, INT_PTR result) {
    g_personalInfoOpen = false;
    EndDialog(dialog, result);
}

void SaveEdits(HWND dialog) {
    // Working on a copy means a refused or failed save leaves g_personalInfo as it was, with the
    // dialog still open for another try.
    PersonalInfo edited = g_personalInfo;
    ReadRecord(dialog, &edited);
    // A file that could not be read is not replaced by fields the user never saw filled.
    if (!PersonalInfoWasRead()) {
        g_seams.messageBox(dialog, kNotReadText, kCaption, MB_OK | MB_ICONWARNING);
        return;
    }
    if (!WritePersonalInfoFile(g_personalInfoFilePath, edited)) {
        g_seams.messageBox(dialog, kNotSavedText, kCaption, MB_OK | MB_ICONWARNING);
        return;
    }
    g_personalInfo = edited;
    Finish(dialog, IDOK);
}

void OpenDialog(HWND dialog) {
    // The file may be readable now, when it was held at start-up.
    if (!PersonalInfoWasRead()) LoadPersonalInfo();
    ShowRecord(dialog, g_personalInfo);
    g_personalInfoOpen = true;
    CenterWindowOver(dialog, GetWindow(dialog, GW_OWNER));
}

void OnPersonalInfoCommand(HWND dialog, WORD id, WORD code) {
    switch (id) {
    case IDOK: SaveEdits(dialog); break;
    case IDCANCEL: Finish(dialog, IDCANCEL); break;
    case IDC_PI_LOGO:
        if (code == STN_CLICKED) OpenWebPage(kHomePage);
        break;
    default: break;
    }
}

}  // namespace

INT_PTR CALLBACK PersonalInfoDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    INT_PTR skinResult = FALSE;
    // Skin messages are answered first, and a message the skin handles never reaches the switch
    // below.
    if (AnswerSkinMessage(dialog, message, wParam, lParam, &skinResult)) return skinResult;
    switch (message) {
    case WM_INITDIALOG: OpenDialog(dialog); return TRUE;
    // The logo static's bitmap is released when the dialog is destroyed.
    case WM_DESTROY: DeleteStaticBitmap(dialog, IDC_PI_LOGO); return FALSE;
    case WM_COMMAND: OnPersonalInfoCommand(dialog, LOWORD(wParam), HIWORD(wParam)); return TRUE;
    default: return FALSE;
    }
}

void ShowPersonalInfoDialog(HWND owner) {
    // Only one dialog at a time: a call while it is open returns at once.
    if (g_personalInfoOpen) return;
    WorkInProgress modal;
    DialogBoxParamA(g_instance, MAKEINTRESOURCEA(IDD_PERSONAL_INFO), owner, PersonalInfoDialogProc, 0);
    // The flag is cleared again after DialogBoxParamA returns, however the dialog ended.
    g_personalInfoOpen = false;
}
