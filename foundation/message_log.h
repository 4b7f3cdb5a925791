// The diagnostic message-log window and its settings in the registry.
#pragma once
#include <windows.h>

// Reads the log settings; fills `placement` with the saved main window
// placement and returns true when one was saved.
bool LoadLogSettings(WINDOWPLACEMENT* placement);
// Leaves only key presses and left clicks enabled in the log's message filter.
void PrepareLogMessageFilter();
HWND CreateLogWindow(HWND parent);
void CloseLogFiles();
void SaveLogSettings();
