// What the Task Viewer does to its rows after a fill: sorting by a column,
// hiding rows from view, and deleting tasks from the task history.
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "foundation/app_state.h"
#include "database/db_table.h"
#include "database/job_history_table.h"
#include "database/table_set.h"
#include "dialogs/task_viewer_parts.h"
#include "foundation/seams.h"
#include "foundation/work_slices.h"

namespace {

constexpr int kNoSortedColumn = 99;
constexpr char kCaption[] = "Hourloom";
constexpr char kDeleteOne[] = "Are you sure that you want to delete this task?";
constexpr char kDeleteMany[] = "Are you sure that you want to delete these tasks?";
constexpr char kCannotUndo[] = "This action can not be undone.";

int s_sortedColumn = kNoSortedColumn;
bool s_ascending = true;

const char* Cell(const TaskViewerRow* row, int column) {
    return row && row->cells[column] ? row->cells[column] : "";
}

template <typename T>
int CompareValues(T x, T y) {
    return x < y ? -1 : (x > y ? 1 : 0);
}

bool SortsBefore(const TaskViewerRow& a, const TaskViewerRow& b, int column) {
    return CompareTaskViewerItems(&a, &b, column) < 0;
}

// Rows whose texts could not be kept cannot name their task: they stay.
bool CanName(const TaskViewerRow* row) {
    if (!row) return false;
    for (int c = kColumnDescription; c <= kColumnApplication; ++c) {
        if (!row->cells[c]) return false;
    }
    return true;
}

}  // namespace

int CompareTaskViewerItems(const TaskViewerRow* a, const TaskViewerRow* b, int column) {
    if (a && a->totals) return 1;
    if (b && b->totals) return -1;
    if (!a || !b) return 0;
    if (!s_ascending) std::swap(a, b);
    int order;
    switch (column) {
    case kColumnDate: order = CompareValues(a->end, b->end); break;
    case kColumnWorkTime: order = CompareValues(a->minutes, b->minutes); break;
    case kColumnBilling: order = CompareValues(a->cents, b->cents); break;
    case kColumnDescription:
    case kColumnClient:
    case kColumnTask:
    case kColumnApplication:
    case kColumnNotes: order = lstrcmpiA(Cell(a, column), Cell(b, column)); break;
    default: return 0;
    }
    return order ? order : lstrcmpiA(Cell(a, kColumnDescription), Cell(b, kColumnDescription));
}

void SortTaskViewerColumn(HWND list, int column) {
    if (column < 0 || column >= kTaskViewerColumns) return;
    s_ascending = column == s_sortedColumn ? !s_ascending : true;
    ReorderShownRows(list, SortsBefore, column);
    s_sortedColumn = column;
}

void ResetTaskViewerSort() {
    s_sortedColumn = kNoSortedColumn;
    s_ascending = true;
}

void HideSelectedRows(HWND list) { RemoveShownRows(list, SelectedTaskRows(list)); }

void DeleteSelectedTasks(HWND list) {
    std::vector<int> rows = SelectedTaskRows(list);
    if (rows.empty()) return;
    std::string question = std::string(rows.size() == 1 ? kDeleteOne : kDeleteMany) + "\n" + kCannotUndo;
    if (g_seams.messageBox(g_mainWindow, question.c_str(), kCaption, MB_YESNO | MB_ICONEXCLAMATION) != IDYES) return;
    if (!g_jobHistoryTable) return;
    std::vector<int> deletedRows;
    std::vector<uint32_t> deletedTasks;
    // Each deletion is a query of the whole table: let capture run between them.
    WorkSlices slices(1);
    for (int index : rows) {
        const TaskViewerRow* row = TaskViewerRowAt(list, index);
        if (!CanName(row)) continue;
        g_jobHistoryTable->DeleteMatchingTasks(row->cells[kColumnDescription], row->cells[kColumnClient],
                                               row->cells[kColumnTask], row->cells[kColumnApplication],
                                               row->start, row->end);
        deletedRows.push_back(index);
        deletedTasks.push_back(row->task);
        slices.Between();
    }
    ForgetDeletedTasks(deletedTasks);
    RemoveShownRows(list, deletedRows);
}
