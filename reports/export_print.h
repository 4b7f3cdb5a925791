// The Task Viewer's list as a text file or on paper: tab- or comma-delimited
// export, the printed task list and the timesheet. Each reads the rows
// straight from the viewer's list view.
#pragma once
#include <windows.h>

int ExportTaskList(HWND listView);
// 1 when a printing step failed, else 0.
int PrintTaskList(HWND listView);
int PrintTimesheet(HWND listView);
