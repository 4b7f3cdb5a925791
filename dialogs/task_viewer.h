// The Task Viewer: the modeless window in which the user browses, searches,
// hides and deletes booked tasks, and exports or prints them.
#pragma once
#include <windows.h>

#include "reports/export_print.h"  // g_taskViewerOpen

extern HWND g_taskViewer;

// Opens the viewer (today's tasks), or shows it when it is open.
void ShowTaskViewer();
// Refills the open viewer's rows from its last result (after a change of the
// billing rate or the work time display).
void RefreshTaskViewer();
