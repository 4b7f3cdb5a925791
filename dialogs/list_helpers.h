// Helpers of the dialogs' combo and list boxes: client lists, type-ahead,
// and refused fields.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

// ---- Client lists in the dialogs' combo and list boxes ----
class CArray64;
class CClientList;

// The entry of the Task Viewer's client filter that stands for every client.
constexpr char kAllClientsEntry[] = "** All Clients **";

// Refills the combo box with the client names in sort order, keeping the
// entry that was selected (g_clientSelection: its index + 1, 0 for none).
void FillClientCombo(HWND dialog, int id);
// The same with "** All Clients **" among them; the first entry is selected.
void FillClientComboWithAll(HWND dialog, int id);
// Sorts the list and adds its non-empty texts to the combo box in that order.
void AddSortedToCombo(CArray64& list, HWND combo);
// Case-sensitive word order of the system locale: -1, 0 or 1 (0 when the
// texts cannot be compared).
int CompareTextForSort(const char* a, const char* b);

// Completes the typed text in the combo box to the first client of `list`
// that begins with it (ignoring case), with the completed part selected. A
// text that is a listed name whole (ignoring case) is taken as that name.
void TypeAheadClient(HWND dialog, int id, CClientList* list, const char* typed);
// Index of the first client (from 1) whose name begins with the text,
// ignoring case; -1 when none.
int32_t FindClientByPrefix(CClientList* list, const char* text);
// Index of the first combo entry that begins with the text, ignoring case;
// -1 when none or when the text is empty.
int32_t FindComboItemByPrefix(HWND combo, const char* text);
// Index of the combo entry that is the text whole, ignoring case; -1 when
// none or when the text is empty.
int32_t FindComboItemExact(HWND combo, const char* text);
// Selects, in the combo box's edit part, what follows the typed text.
void SelectCompletedText(HWND combo, const char* typed, int32_t index);

// The longest client name: what a task's client field holds in the task
// record, the task history row and the journal record alike.
constexpr size_t kClientNameMax = 63;
// Index of the combo or list box entry that names this client: equal to the
// name ignoring case and the blanks around either; -1 when none.
int32_t FindClientEntry(HWND control, const char* name);
// When the name matches an entry of the combo or list box (FindClientEntry),
// the entry's spelling is copied into `name` (at least 64 bytes) and the
// result is false. Otherwise the client is added to g_clientList with an
// empty job list and the result is true. The control is not changed.
bool AddClientIfNew(HWND control, char* name);

// Tells the user a field was refused: a beep, then the field's text is
// selected and focused (or, with `clear`, emptied).
void RejectDialogField(HWND dialog, int id, bool clear);
// Refuses a field whose text is longer than what is stored of it: the field
// is pointed out and a message names it, its limit and the typed length.
void RefuseTooLongText(HWND dialog, int id, const char* fieldName, size_t limit, size_t length);
// The whole text of a dialog's control, however long.
std::string WholeItemText(HWND dialog, int id);

// The client whose job list holds a job with this title (exactly, or
// beginning with the text ignoring case); its job index in *jobIndex.
// -1 when none.
int32_t FindGroupItemByName(CClientList* list, const char* text, int32_t* jobIndex, bool exact);
