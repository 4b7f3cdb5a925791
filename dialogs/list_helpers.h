// Helpers shared by the dialogs.
#pragma once
#include <windows.h>

// Message box with the text of message slot n (string 50000 + n) and the
// product name as caption. Returns the button pressed.
int ShowMessageSlot(int slot, UINT flags);
