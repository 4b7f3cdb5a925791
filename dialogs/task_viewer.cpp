#include "dialogs/task_viewer.h"

// The viewer is not built yet: the menu command does nothing until it is.
HWND g_taskViewer;
bool g_taskViewerOpen;
void ShowTaskViewer() {}
void RefreshTaskViewer() {}
