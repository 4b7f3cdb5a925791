#include "dialogs/preferences_dialog.h"

// The dialog is not built yet: the menu command does nothing until it is.
void ShowPreferencesDialog(HWND) {}
