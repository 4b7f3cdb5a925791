// The Task Viewer's list as a text file or on paper: tab- or comma-delimited
// export, the printed task list and the timesheet. Each reads the rows
// straight from the viewer's list view, exactly as they are shown (order,
// hidden rows, formatting); the last row, the viewer's totals, is never taken
// over: the printouts add up the rows they print.
#pragma once
#include <windows.h>

// Set while the Task Viewer is open: its list is only printed then.
extern bool g_taskViewerOpen;

// Asks for a file and writes the rows to it; tells the user when the file
// could not be written completely. Returns 0.
int ExportTaskList(HWND listView);
// 1 when a printing step failed, else 0; both do nothing while the viewer is
// closed.
int PrintTaskList(HWND listView);
int PrintTimesheet(HWND listView);
// A device-mode block (moveable global memory) for the default printer with
// the page orientation set (portrait when the flag is non-zero), or 0 when
// there is no default printer or its driver cannot say.
HGLOBAL SetUpPrinterDevice(int portrait);
// Every "," of the text becomes "-", in place: a comma-delimited cell never
// holds the separator.
void ReplaceCommas(char* text);
