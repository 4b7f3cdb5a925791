// Pieces of the Task Viewer shared by its files and its tests: the rows of the
// list view, their formatting, sorting, hiding and deleting.
//
// The list view holds no rows of its own (an owner-data list): the viewer
// keeps every row's figures and texts, and the list asks for the cells it
// draws or that a report reads. A list of 100,000 tasks so fills at once.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <string>
#include <vector>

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

// One row as the viewer keeps it: the cell texts and the values they show,
// which sorting and the totals use. The start and end times pick out exactly
// the task the row shows when it is deleted: the same description, client,
// task and application recur on other days.
struct TaskViewerRow {
    const char* cells[kTaskViewerColumns];  // null when memory ran out
    uint32_t task;      // index in the result list
    uint32_t start;
    uint32_t end;       // the Date column
    uint64_t minutes;   // the Work Time column, whole minutes
    int64_t cents;      // the Billing column
    bool totals;        // the last row: billing rate and totals, never a task
};

// The allocator of the cell texts' storage and its release (replaceable so
// tests can make memory run out, or mark what was released).
typedef HLOCAL (*LocalAllocFn)(UINT flags, SIZE_T bytes);
typedef HLOCAL (*LocalFreeFn)(HLOCAL memory);
extern LocalAllocFn g_taskViewerAlloc;
extern LocalFreeFn g_taskViewerFree;
// The pair it starts with: LocalAlloc and LocalFree.
HLOCAL TaskViewerLocalAlloc(UINT flags, SIZE_T bytes);
HLOCAL TaskViewerLocalFree(HLOCAL memory);

// Task rows the viewer holds (shown or hidden); 0 once the window is gone.
size_t LiveTaskViewerRows();
// The row shown at `index` of the list view (the totals row after the task
// rows); null past the end.
const TaskViewerRow* TaskViewerRowAt(HWND list, int index);
// Frees every row (the window is going).
void FreeTaskViewerRows();

// A task's end time as local time, "12/31/26 05:30 PM".
std::string FormatTaskDate(uint32_t end);

// The smallest and largest end time of the rows last filled (the largest
// 32-bit value and 0 when no task was filled).
extern uint32_t g_firstTaskDate;
extern uint32_t g_lastTaskDate;

// Prepares the dialog's list view for the rows (the totals row's highlight
// is asked for like its texts).
void SetUpTaskViewerList(HWND list);
// Rebuilds every row of the dialog's list view from the list (null: no
// tasks) and adds the totals row last. False when memory ran out and not
// every task has its row.
bool FillTaskViewerList(HWND dialog, CJobHistoryList* list);
// Answers the list view's request for a cell text, or for the totals row's
// highlight.
void SupplyCellText(NMLVDISPINFOA* info);
// The list index of the first shown row, from the search's start and round
// to it again, whose description begins with the search's text (ignoring
// case); -1 when none.
int FindTaskViewerRow(const NMLVFINDITEMA& find);
// Removes the selected task rows from view only; the totals follow.
void HideSelectedRows(HWND list);
// Asks, then deletes the selected tasks from the task history and their rows;
// the totals follow.
void DeleteSelectedTasks(HWND list);

// Sort order of two rows for a column: Date, Work Time and Billing by the
// values they show, the other columns by text ignoring case, ties by the
// description; the totals row always last.
int CompareTaskViewerItems(const TaskViewerRow* a, const TaskViewerRow* b, int column);
// A click on a column header: the same column again reverses the order,
// another column sorts ascending.
void SortTaskViewerColumn(HWND list, int column);
// Forgets the sorted column (the rows were refilled).
void ResetTaskViewerSort();

// For the editing file: the shown task rows that are selected (their list
// indexes, last first), and the removal of shown rows from view, after which
// the totals are those of the rows that remain and nothing is selected.
std::vector<int> SelectedTaskRows(HWND list);
void RemoveShownRows(HWND list, const std::vector<int>& indexes);
// Puts the shown task rows in the order `before` gives (a stable sort); the
// selection follows its rows.
void ReorderShownRows(HWND list, bool (*before)(const TaskViewerRow&, const TaskViewerRow&, int), int column);
// Takes deleted tasks out of the result list, so a refill does not show them.
void ForgetDeletedTasks(const std::vector<uint32_t>& tasks);
