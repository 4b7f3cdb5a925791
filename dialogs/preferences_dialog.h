// The Preferences dialog, in which the user edits the preferences and
// chooses which applications are tracked.
#pragma once
#include <windows.h>

// Shows the dialog modal over `owner`, unless it is open already.
void ShowPreferencesDialog(HWND owner);
