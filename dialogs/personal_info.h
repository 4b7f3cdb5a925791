// The Personal Info dialog, in which the user keeps the personal information
// printed on timesheets (g_personalInfo and its file in the settings folder).
#pragma once
#include <windows.h>

// Set while the dialog is open: the menus do not open it a second time.
extern bool g_personalInfoOpen;

// Shows the dialog modal over `owner`, unless it is open already.
void ShowPersonalInfoDialog(HWND owner);

// OK writes the edited record to the file first and takes it into
// g_personalInfo only once it is stored; a failed write is reported and the
// dialog stays open. Cancel and the close box change nothing.
INT_PTR CALLBACK PersonalInfoDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
