// The entry points the start-up, the main window and the shutdown call.
#include "foundation/message_log.h"

#include "foundation/app_state.h"
#include "foundation/message_log_names.h"

bool LoadLogSettings(WINDOWPLACEMENT* placement) { return LoadMessageLogSettings(placement); }

void PrepareLogMessageFilter() {
    // The program itself only cares about key presses and left clicks.
    uint8_t filter[kMessageFilterSize] = {};
    filter[WM_KEYDOWN / 8] = static_cast<uint8_t>(1u << (WM_KEYDOWN & 7));
    filter[WM_LBUTTONDOWN / 8] = static_cast<uint8_t>(1u << (WM_LBUTTONDOWN & 7));
    ApplyMessageFilter(filter);
}

HWND CreateLogWindow(HWND parent) { return CreateMessageLogWindow(parent); }

void SaveLogSettings() { SaveMessageLogSettings(g_mainWindow); }
