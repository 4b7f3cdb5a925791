// The client names in the dialogs' combo and list boxes: filling them in one
// sort order, completing what the user types, adding new clients, and the
// search of the clients' job lists by job title.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "database/db_table.h"
#include "database/table_set.h"
#include "dialogs/job_jacket.h"
#include "dialogs/list_helpers.h"
#include "foundation/global_array.h"
#include "foundation/seams.h"
#include "foundation/text.h"

namespace {

// The short beep that RejectDialogField sounds before it clears or selects a refused field.
constexpr DWORD kRejectBeepHz = 1000;
constexpr DWORD kRejectBeepMs = 100;
constexpr char kRefusalCaption[] = "Hourloom";
// Room for one combo or list box entry with its terminator; entries this long or longer are never
// read into such buffers.
constexpr int kEntryTextSize = 256;

int32_t CompareScratchTexts(const void* a, const void* b) {
    return CompareTextForSort(static_cast<const Text64*>(a)->text, static_cast<const Text64*>(b)->text);
}

// The entry starts zeroed and takes at most kClientNameMax characters of the text, so a longer
// name is cut there.
Text64 ScratchText(const char* text) {
    Text64 entry = {};
    strncpy(entry.text, text, kClientNameMax);
    return entry;
}

// The client names (cut to the scratch list's width) into the scratch list.
void AddClientNamesTo(CArray64& scratch) {
    if (!g_clientList) return;
    ArrayLock lock(*g_clientList);
    uint32_t count = g_clientList->GetCount();
    // Starts at 1, skipping entry 0, as every client-list walk in this file does.
    for (uint32_t i = 1; i < count; ++i) {
        const ClientEntry* client = g_clientList->TypedGetAt(i);
        scratch.TypedAdd(ScratchText(MemberText(client->name).c_str()));
    }
}

// Sorts and shows the scratch list, then empties it for the next user.
void ShowScratchIn(HWND combo) {
    if (!g_comboScratch) return;
    AddSortedToCombo(*g_comboScratch, combo);
    // Emptied after showing, so the next filler starts from an empty scratch list instead of
    // adding to old names.
    g_comboScratch->SetSize(0);
}

bool HasClass(HWND control, const char* name) {
    char className[32] = "";
    GetClassNameA(control, className, sizeof className);
    return lstrcmpiA(className, name) == 0;
}
bool IsListBox(HWND control) { return HasClass(control, "ListBox"); }
bool IsComboBox(HWND control) { return HasClass(control, "ComboBox"); }

}  // namespace

int CompareTextForSort(const char* a, const char* b) {
    // Compares in the system locale with SORT_STRINGSORT. A failed comparison (CompareStringA
    // returning 0) counts as equal.
    switch (CompareStringA(LOCALE_SYSTEM_DEFAULT, SORT_STRINGSORT, a, -1, b, -1)) {
    case CSTR_LESS_THAN:
        return -1;
    case CSTR_GREATER_THAN:
        return 1;
    default:
        return 0;
    }
}

void AddSortedToCombo(CArray64& list, HWND combo) {
    // The array is sorted in place before any names are added, so the combo receives them in that
    // order; empty entries are skipped.
    list.SetSortCompare(CompareScratchTexts);
    list.Sort();
    ArrayLock lock(list);
    uint32_t count = list.GetCount();
    for (uint32_t i = 0; i < count; ++i) {
        std::string text = MemberText(list.TypedGetAt(i)->text);
        if (!text.empty()) SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
}

void FillClientCombo(HWND dialog, int id) {
    HWND combo = GetDlgItem(dialog, id);
    std::string remembered;
    // The selected entry's text is remembered so that the same client can be selected again after
    // the refill.
    LRESULT selected = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (selected != CB_ERR) {
        char text[kEntryTextSize] = "";
        // An entry of kEntryTextSize characters or more is not read: the remembered text stays
        // empty and the refilled combo has no selection.
        if (SendMessageA(combo, CB_GETLBTEXTLEN, selected, 0) < kEntryTextSize)
            SendMessageA(combo, CB_GETLBTEXT, selected, reinterpret_cast<LPARAM>(text));
        remembered = text;
    }
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    if (g_comboScratch) {
        AddClientNamesTo(*g_comboScratch);
        ShowScratchIn(combo);
    }
    LRESULT found = remembered.empty() ? CB_ERR
                                       : SendMessageA(combo, CB_FINDSTRING, static_cast<WPARAM>(-1),
                                                      reinterpret_cast<LPARAM>(remembered.c_str()));
    SendMessageA(combo, CB_SETCURSEL, found == CB_ERR ? static_cast<WPARAM>(-1) : static_cast<WPARAM>(found), 0);
    // g_clientSelection counts from 1 so that 0 means no client: combo item 2 is stored as 3.
    g_clientSelection = found == CB_ERR ? 0 : static_cast<int32_t>(found) + 1;
}

void FillClientComboWithAll(HWND dialog, int id) {
    HWND combo = GetDlgItem(dialog, id);
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    if (!g_clientList || !g_comboScratch) return;
    // The all-clients entry is sorted together with the names, so selecting index 0 picks it only
    // when it sorts first.
    g_comboScratch->TypedAdd(ScratchText(kAllClientsEntry));
    AddClientNamesTo(*g_comboScratch);
    ShowScratchIn(combo);
    SendMessageA(combo, CB_SETCURSEL, 0, 0);
}

int32_t FindClientByPrefix(CClientList* list, const char* text) {
    // Null or empty input gives -1 at once. Otherwise the index of the first client from 1 up that
    // TextStartsWithNoCase matches against the text.
    if (!list || !text || !text[0]) return -1;
    ArrayLock lock(*list);
    uint32_t count = list->GetCount();
    for (uint32_t i = 1; i < count; ++i)
        if (TextStartsWithNoCase(text, MemberText(list->TypedGetAt(i)->name).c_str())) return static_cast<int32_t>(i);
    return -1;
}

int32_t FindComboItemByPrefix(HWND combo, const char* text) {
    if (!text || !text[0]) return -1;
    // A start index of -1 searches from the top. The result is a combo item index, not a
    // client-list index.
    LRESULT found = SendMessageA(combo, CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
    return found == CB_ERR ? -1 : static_cast<int32_t>(found);
}

int32_t FindComboItemExact(HWND combo, const char* text) {
    if (!text || !text[0]) return -1;
    // CB_FINDSTRINGEXACT ignores case and matches the whole entry.
    LRESULT found = SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
    return found == CB_ERR ? -1 : static_cast<int32_t>(found);
}

void SelectCompletedText(HWND combo, const char* typed, int32_t index) {
    // An index the combo does not hold gives CB_ERR and leaves the edit text unselected.
    LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == CB_ERR) return;
    // The selection runs from the end of the typed text to the end of the entry, so the next key
    // replaces only the completed part: "ac" in "Acme" selects characters 2 to 4.
    WORD from = static_cast<WORD>(strlen(typed));
    SendMessageA(combo, CB_SETEDITSEL, 0, MAKELPARAM(from, static_cast<WORD>(length)));
}

void TypeAheadClient(HWND dialog, int id, CClientList* list, const char* typed) {
    HWND combo = GetDlgItem(dialog, id);
    // A listed name typed whole stays that name: "acme" is Acme, not a
    // longer name that begins with it, and the next key press goes on from it.
    int32_t index = FindComboItemExact(combo, typed);
    if (index < 0) {
        // Otherwise the client list is searched by prefix, and that client's full name is looked
        // up in the combo, first exactly and then by prefix.
        int32_t client = FindClientByPrefix(list, typed);
        if (client < 0) return;
        std::string name = MemberText(list->CopyAt(static_cast<uint32_t>(client)).name);
        index = FindComboItemExact(combo, name.c_str());
        if (index < 0) index = FindComboItemByPrefix(combo, name.c_str());
    }
    if (index < 0) return;
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SelectCompletedText(combo, typed, index);
}

int32_t FindClientEntry(HWND control, const char* name) {
    const std::string wanted = TrimBlanks(name);
    // The messages are chosen by the control's class, so any control that is not a list box is
    // read with the combo box messages.
    bool listBox = IsListBox(control);
    UINT countMessage = listBox ? LB_GETCOUNT : CB_GETCOUNT;
    UINT lengthMessage = listBox ? LB_GETTEXTLEN : CB_GETLBTEXTLEN;
    UINT textMessage = listBox ? LB_GETTEXT : CB_GETLBTEXT;
    LRESULT count = SendMessageA(control, countMessage, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        char entry[kEntryTextSize] = "";
        // Entries too long for the buffer are skipped, not cut into a false match.
        if (SendMessageA(control, lengthMessage, i, 0) >= kEntryTextSize) continue;
        SendMessageA(control, textMessage, i, reinterpret_cast<LPARAM>(entry));
        // Blanks around a listed name were left by earlier versions: such a
        // client is still the same client.
        if (lstrcmpiA(TrimBlanks(entry).c_str(), wanted.c_str()) == 0) return static_cast<int32_t>(i);
    }
    return -1;
}

bool AddClientIfNew(HWND control, char* name) {
    // `name` must hold at least kClientNameMax + 1 bytes; it is cut to the client name limit
    // before the search.
    name[kClientNameMax] = '\0';
    int32_t listed = FindClientEntry(control, name);
    if (listed >= 0) {
        bool listBox = IsListBox(control);
        char entry[kEntryTextSize] = "";
        SendMessageA(control, listBox ? LB_GETTEXT : CB_GETLBTEXT, static_cast<WPARAM>(listed),
                     reinterpret_cast<LPARAM>(entry));
        // For a listed client the result is false and `name` is replaced by the listed spelling:
        // "acme" becomes "Acme".
        CopyText(name, kClientNameMax + 1, entry);
        return false;
    }
    // Only g_clientList gains the new name; the control is left as it was.
    if (!g_clientList) return false;
    ClientEntry client = {};
    CopyText(client.name, name);
    // The new client's job array is freed again when the add fails; otherwise it belongs to the
    // list entry.
    client.jobs = new CJobEntryArray();
    client.jobs->SetSize(1);  // entry 0 is the blank job
    if (g_clientList->TypedAdd(client) == CGlobalArray::kAddFailed) {
        delete client.jobs;
        return false;
    }
    return true;
}

void RejectDialogField(HWND dialog, int id, bool clear) {
    Beep(kRejectBeepHz, kRejectBeepMs);
    HWND field = GetDlgItem(dialog, id);
    if (clear) {
        SendMessageA(field, EM_SETSEL, 0, 0);
        SetWindowTextA(field, "");
        return;
    }
    // A combo box selects its edit part's text by its own message.
    if (IsComboBox(field)) SendMessageA(field, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
    else SendMessageA(field, EM_SETSEL, 0, GetWindowTextLengthA(field));
    // The focus moves to the field so that the selected text can be retyped at once.
    SetFocus(field);
}

void RefuseTooLongText(HWND dialog, int id, const char* fieldName, size_t limit, size_t length) {
    RejectDialogField(dialog, id, false);
    char text[256];
    snprintf(text, sizeof text, "The %s can hold at most %u characters; it has %u. Please shorten it.", fieldName,
             static_cast<unsigned>(limit), static_cast<unsigned>(length));
    g_seams.messageBox(dialog, text, kRefusalCaption, MB_OK | MB_ICONEXCLAMATION);
}

std::string WholeItemText(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    int length = GetWindowTextLengthA(control);
    // Reads the whole text without a fixed limit; an empty control gives an empty string.
    if (length <= 0) return std::string();
    std::string text(static_cast<size_t>(length) + 1, '\0');
    int read = GetWindowTextA(control, &text[0], length + 1);
    // The string is trimmed to what GetWindowTextA actually copied, which can be shorter than the
    // length reported first.
    text.resize(read > 0 ? static_cast<size_t>(read) : 0);
    return text;
}

// Both clients and jobs are walked from 1, skipping entry 0 of each. The first match returns its
// client index and, when jobIndex is given, writes the job index there.
int32_t FindGroupItemByName(CClientList* list, const char* text, int32_t* jobIndex, bool exact) {
    if (!list || !text) return -1;
    ArrayLock clients(*list);
    uint32_t count = list->GetCount();
    for (uint32_t c = 1; c < count; ++c) {
        CJobEntryArray* jobs = list->TypedGetAt(c)->jobs;
        if (!jobs) continue;
        ArrayLock lock(*jobs);
        uint32_t jobCount = jobs->GetCount();
        for (uint32_t j = 1; j < jobCount; ++j) {
            std::string title = MemberText(jobs->TypedGetAt(j)->title);
            // An exact match is case-sensitive equality; otherwise the same no-case prefix test as
            // FindClientByPrefix is used.
            bool match = exact ? title == text : TextStartsWithNoCase(text, title.c_str());
            if (!match) continue;
            if (jobIndex) *jobIndex = static_cast<int32_t>(j);
            return static_cast<int32_t>(c);
        }
    }
    return -1;
}
