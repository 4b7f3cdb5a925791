// The Edit Client List dialog: adding, deleting, and on OK the rebuild of the
// client list in the list box's order and its save.
#include "dialogs/edit_client_list.h"

#include <memory>
#include <string>
#include <vector>

#include "foundation/app_state.h"
#include "database/db_table.h"
#include "database/table_set.h"
#include "dialogs/dialog_skin.h"
#include "dialogs/list_helpers.h"
#include "foundation/global_array.h"
#include "foundation/seams.h"
#include "foundation/text.h"
#include "foundation/win_helpers.h"
#include "foundation/window_utils.h"
#include "foundation/work_slices.h"
#include "resources/client_dialogs_ids.h"

bool g_editClientListOpen;

namespace {

constexpr LPARAM kNewClient = 0;  // item data of a name added in the dialog
constexpr char kCaption[] = "Hourloom";
constexpr char kNotSavedText[] =
    "The client list could not be saved to the client database. "
    "Your changes stay in use until Hourloom ends.";
constexpr char kNotChangedText[] = "There was not enough memory to change the client list; it is unchanged.";

// The typed name without the blanks around it.
std::string TypedClientName(HWND dialog) { return TrimBlanks(WholeItemText(dialog, IDC_ECL_NAME)); }

std::string ListBoxText(HWND listBox, LRESULT index) {
    LRESULT length = SendMessageA(listBox, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == LB_ERR) return std::string();
    std::string text(static_cast<size_t>(length) + 1, '\0');
    SendMessageA(listBox, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&text[0]));
    text.resize(static_cast<size_t>(length));
    return text;
}

ClientEntry NewClientEntry(const std::string& name) {
    ClientEntry entry = {};
    CopyText(entry.name, name.c_str());
    entry.jobs = new CJobEntryArray();
    entry.jobs->SetSize(1);  // entry 0 is the blank job
    return entry;
}

// A name longer than a task's client field is refused and left in the field
// to be shortened; any other is taken and the field emptied.
void AddTypedClient(HWND dialog) {
    std::string name = TypedClientName(dialog);
    if (name.size() > kClientNameMax) {
        RefuseTooLongText(dialog, IDC_ECL_NAME, "client name", kClientNameMax, name.size());
        return;
    }
    SetItemText(dialog, IDC_ECL_NAME, "");
    if (name.empty()) return;
    HWND listBox = GetDlgItem(dialog, IDC_ECL_CLIENTS);
    // "acme " is the listed "Acme".
    if (FindClientEntry(listBox, name.c_str()) >= 0) return;
    LRESULT at = SendMessageA(listBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    if (at < 0) return;
    SendMessageA(listBox, LB_SETITEMDATA, static_cast<WPARAM>(at), kNewClient);
    SendMessageA(listBox, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
}

void DeleteSelectedClient(HWND dialog) {
    HWND listBox = GetDlgItem(dialog, IDC_ECL_CLIENTS);
    LRESULT selected = SendMessageA(listBox, LB_GETCURSEL, 0, 0);
    if (selected == LB_ERR) return;
    SendMessageA(listBox, LB_DELETESTRING, static_cast<WPARAM>(selected), 0);
}

// Enter in the name field adds the name instead of closing the dialog with
// the typed name left out.
bool IsEnterInNameField(HWND dialog) {
    HWND name = GetDlgItem(dialog, IDC_ECL_NAME);
    if (GetFocus() != name) return false;
    return !TypedClientName(dialog).empty();
}

void Finish(HWND dialog, INT_PTR result) {
    g_editClientListOpen = false;
    EndDialog(dialog, result);
}

void AcceptClients(HWND dialog) {
    if (IsEnterInNameField(dialog)) {
        AddTypedClient(dialog);
        return;
    }
    if (TakeClientsFromListBox(GetDlgItem(dialog, IDC_ECL_CLIENTS))) SaveClientListOrReport(dialog);
    else g_seams.messageBox(dialog, kNotChangedText, kCaption, MB_OK | MB_ICONWARNING);
    Finish(dialog, IDOK);
}

void OpenDialog(HWND dialog) {
    FillClientListBox(dialog, IDC_ECL_CLIENTS);
    g_editClientListOpen = true;
    CenterWindowOver(dialog, GetWindow(dialog, GW_OWNER));
    SetFocus(GetDlgItem(dialog, IDC_ECL_NAME));
}

void OnEditClientListCommand(HWND dialog, WORD id) {
    switch (id) {
    case IDC_ECL_ADD: AddTypedClient(dialog); break;
    case IDC_ECL_DELETE: DeleteSelectedClient(dialog); break;
    case IDOK: AcceptClients(dialog); break;
    case IDCANCEL: Finish(dialog, IDCANCEL); break;
    default: break;
    }
}

}  // namespace

void FillClientListBox(HWND dialog, int id) {
    HWND listBox = GetDlgItem(dialog, id);
    SendMessageA(listBox, LB_RESETCONTENT, 0, 0);
    if (!g_clientList) return;
    std::vector<std::string> names;
    {
        ArrayLock lock(*g_clientList);
        uint32_t count = g_clientList->GetCount();
        for (uint32_t i = 1; i < count; ++i) names.push_back(MemberText(g_clientList->TypedGetAt(i)->name));
    }
    for (size_t i = 0; i < names.size(); ++i) {
        LRESULT at = SendMessageA(listBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(names[i].c_str()));
        if (at >= 0) SendMessageA(listBox, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i + 1));
    }
}

bool TakeClientsFromListBox(HWND listBox) {
    std::vector<ClientEntry> old;
    if (g_clientList) {
        ArrayLock lock(*g_clientList);
        uint32_t count = g_clientList->GetCount();
        for (uint32_t i = 0; i < count; ++i) old.push_back(*g_clientList->TypedGetAt(i));
    }
    std::unique_ptr<CClientList> rebuilt(new CClientList());
    std::vector<bool> kept(old.size(), false);
    std::vector<CJobEntryArray*> created;
    ClientEntry blank = old.empty() ? ClientEntry{} : old[0];
    bool complete = rebuilt->TypedAdd(blank) != CGlobalArray::kAddFailed;
    LRESULT count = SendMessageA(listBox, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; complete && i < count; ++i) {
        LRESULT from = SendMessageA(listBox, LB_GETITEMDATA, static_cast<WPARAM>(i), 0);
        ClientEntry entry;
        // Each listed client is taken once, so two clients of the same name
        // each keep their own jobs.
        if (from > 0 && static_cast<size_t>(from) < old.size() && !kept[static_cast<size_t>(from)]) {
            entry = old[static_cast<size_t>(from)];
            kept[static_cast<size_t>(from)] = true;
        } else {
            entry = NewClientEntry(ListBoxText(listBox, i));
            created.push_back(entry.jobs);
        }
        complete = rebuilt->TypedAdd(entry) != CGlobalArray::kAddFailed;
    }
    if (!complete) {
        for (CJobEntryArray* jobs : created) delete jobs;
        return false;
    }
    for (size_t i = 1; i < old.size(); ++i)
        if (!kept[i]) delete old[i].jobs;
    delete g_clientList;  // its job lists live on in the rebuilt list or were freed above
    g_clientList = rebuilt.release();
    return true;
}

bool SaveClientListOrReport(HWND owner) {
    bool saved = false;
    if (g_clientTable && g_clientList) {
        g_clientTable->SaveClientList(g_clientList);
        // The save itself reports nothing: a table that is not open, or that
        // took fewer rows than there are clients, did not keep the list.
        saved = g_clientTable->IsOpen() && g_clientTable->GetRecordCount() == g_clientList->GetCount() - 1;
    }
    if (!saved) g_seams.messageBox(owner, kNotSavedText, kCaption, MB_OK | MB_ICONWARNING);
    return saved;
}

INT_PTR CALLBACK EditClientListDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    INT_PTR skinResult = FALSE;
    if (AnswerSkinMessage(dialog, message, wParam, lParam, &skinResult)) return skinResult;
    switch (message) {
    case WM_INITDIALOG:
        OpenDialog(dialog);
        return FALSE;  // the focus is in the name field already
    case WM_COMMAND: OnEditClientListCommand(dialog, LOWORD(wParam)); return TRUE;
    default: return FALSE;
    }
}

bool ShowEditClientListDialog(HWND owner) {
    if (g_editClientListOpen) return false;
    WorkInProgress modal;
    INT_PTR result = DialogBoxParamA(g_instance, MAKEINTRESOURCEA(IDD_EDIT_CLIENT_LIST), owner,
                                     EditClientListDialogProc, 0);
    g_editClientListOpen = false;
    return result == IDOK;
}
