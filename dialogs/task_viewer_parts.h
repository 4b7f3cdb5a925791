// Pieces of the Task Viewer shared by its files and its tests: the rows of the
// list view (each owning its cell texts), their formatting, sorting, hiding
// and deleting.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <string>

class CJobHistoryList;

// The result list the rows were filled from; the viewer owns it.
extern CJobHistoryList* g_taskViewerList;

constexpr int kTaskViewerColumns = 8;
enum TaskViewerColumn {
    kColumnDescription,
    kColumnClient,
    kColumnTask,
    kColumnApplication,
    kColumnDate,
    kColumnWorkTime,
    kColumnBilling,
    kColumnNotes,
};

// What a row of the list view owns (its item data). The start and end
// times pick out exactly the task the row shows when it is deleted: the same
// description, client, task and application recur on other days.
struct TaskViewerRow {
    char* cells[kTaskViewerColumns];  // allocated copies; null when memory ran out
    uint32_t start;
    uint32_t end;
    bool totals;  // the last row: billing rate and totals, never a task
};

// The allocator of row storage and cell copies (replaceable so tests can
// make memory run out).
typedef HLOCAL (*LocalAllocFn)(UINT flags, SIZE_T bytes);
extern LocalAllocFn g_taskViewerAlloc;
// The allocator it starts with: LocalAlloc.
HLOCAL TaskViewerLocalAlloc(UINT flags, SIZE_T bytes);

// An allocated copy of the text; null when memory runs out.
char* DuplicateLocalText(const char* text);
// Rows allocated and not yet freed (they are freed when the list view
// deletes them).
size_t LiveTaskViewerRows();
// The row data of list view row `index`; null when it has none.
TaskViewerRow* TaskViewerRowAt(HWND list, int index);
void FreeTaskViewerRow(TaskViewerRow* row);

// Work time of hours and minutes: "2h 05m", or with `decimal` "2.08".
std::string FormatWorkTime(uint32_t hours, uint32_t minutes, bool decimal);
// An amount with two decimals and "." as separator; amounts below 1 have no
// digit before the point (".75", ".05", ".00").
std::string FormatAmount(double amount);
// A task's end time as local time, "12/31/26 05:30 PM".
std::string FormatTaskDate(uint32_t end);

// The smallest and largest end time of the rows last filled (the largest
// 32-bit value and 0 when no task was filled).
extern uint32_t g_firstTaskDate;
extern uint32_t g_lastTaskDate;

// Rebuilds every row of the dialog's list view from the list (null: no
// tasks) and adds the totals row last.
void FillTaskViewerList(HWND dialog, CJobHistoryList* list);
// Answers the list view's request for a cell text from the row's cells.
void SupplyCellText(NMLVDISPINFOA* info);
// Removes the selected task rows from view only.
void HideSelectedRows(HWND list);
// Asks, then deletes the selected tasks from the task history and their rows.
void DeleteSelectedTasks(HWND list);

// Sort order of two rows' data for a column; the totals row always sorts last.
int CALLBACK CompareTaskViewerItems(LPARAM row1, LPARAM row2, LPARAM column);
// A click on a column header: the same column again reverses the order,
// another column sorts ascending.
void SortTaskViewerColumn(HWND list, int column);
// Forgets the sorted column (the rows were refilled).
void ResetTaskViewerSort();
