// Reading the Task Viewer's list view: which rows show tasks, their header
// texts and cell texts, each cut to the length the reports take over.
#pragma once
#include <windows.h>

#include <vector>

constexpr int kTaskColumns = 8;
constexpr int kHeaderTextSize = 32;  // at most 31 characters and the terminator
constexpr int kCellTextSize = 256;   // at most 255 characters and the terminator

// The rows that show tasks, in the order shown. The totals row is known by
// the highlight the viewer gives it, not by its place: a list without one
// loses no task.
std::vector<int> TaskRows(HWND listView);
void ReadHeaderText(HWND listView, int column, char (&text)[kHeaderTextSize]);
// Works for cells the list supplies on demand too.
void ReadCellText(HWND listView, int row, int column, char (&text)[kCellTextSize]);
