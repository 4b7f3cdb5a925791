// Reading the Task Viewer's list view: its header texts and cell texts, each
// cut to the length the reports take over.
#pragma once
#include <windows.h>

constexpr int kTaskColumns = 8;
constexpr int kHeaderTextSize = 32;  // at most 31 characters and the terminator
constexpr int kCellTextSize = 256;   // at most 255 characters and the terminator

// The rows before the totals row (0 for an empty list).
int TaskRowCount(HWND listView);
void ReadHeaderText(HWND listView, int column, char (&text)[kHeaderTextSize]);
// Works for cells the list supplies on demand too.
void ReadCellText(HWND listView, int row, int column, char (&text)[kCellTextSize]);
