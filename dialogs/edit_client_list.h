// The Edit Client List dialog, opened from the Job Jacket's "+" button: the
// user adds and removes the clients that the Job Jacket offers.
//
// The dialog keeps its edits in its list box; only OK changes g_clientList
// (each client keeping its own job list) and writes it to the client table,
// so Cancel leaves the list in memory and the tables exactly as they were.
#pragma once
#include <windows.h>

// Set while the dialog is open: the "+" button does nothing then.
extern bool g_editClientListOpen;

// Shows the dialog modal over `owner` unless it is open already. True when
// the user pressed OK (the list was changed, and saved or the failed save
// reported).
bool ShowEditClientListDialog(HWND owner);

INT_PTR CALLBACK EditClientListDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Empties the list box and adds every client of g_clientList; each entry's
// item data is its index in the list.
void FillClientListBox(HWND dialog, int id);

// Makes g_clientList hold exactly the clients of the list box, in the list
// box's order: listed clients keep their job lists, names added in the dialog
// (item data 0) get an empty one, and the job lists of clients no longer
// listed are freed. False when memory ran short; g_clientList is unchanged then.
bool TakeClientsFromListBox(HWND listBox);

// Writes g_clientList through the client table. A save that did not reach
// the table is reported to the user (owned by `owner`); the list in memory is
// kept either way.
bool SaveClientListOrReport(HWND owner);
