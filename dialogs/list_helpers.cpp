#include "dialogs/list_helpers.h"

#include "capture/app_state.h"
#include "foundation/seams.h"
#include "foundation/win_helpers.h"

int ShowMessageSlot(int slot, UINT flags) {
    char text[256];
    LoadMessageString(text, 50000, static_cast<UINT>(slot));
    return g_seams.messageBox(g_mainWindow, text, g_productName, flags | MB_TASKMODAL);
}
