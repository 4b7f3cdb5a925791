// The Personal Info dialog, in which the user keeps the personal
// information that the program stores beside the preferences.
#pragma once
#include <windows.h>

// Shows the dialog modal over `owner`, unless it is open already.
void ShowPersonalInfoDialog(HWND owner);
