#include "dialogs/personal_info.h"

// The dialog is not built yet: the menu command does nothing until it is.
void ShowPersonalInfoDialog(HWND) {}
