// What the Task Viewer does to its rows after a fill: sorting by a column,
// hiding rows from view, and deleting tasks from the task history.
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/app_state.h"
#include "database/db_table.h"
#include "database/job_history_table.h"
#include "database/result_lists.h"
#include "database/table_set.h"
#include "dialogs/task_viewer_parts.h"
#include "foundation/seams.h"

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

bool IsTotals(const TaskViewerRow* row) { return row && row->totals; }

bool IsSelected(HWND list, int index) { return ListView_GetItemState(list, index, LVIS_SELECTED) != 0; }

// The selected rows that show tasks, from the last to the first, so that
// deleting them one by one keeps the other indexes valid.
std::vector<int> SelectedTaskRows(HWND list) {
    std::vector<int> rows;
    for (int i = ListView_GetItemCount(list) - 1; i >= 0; --i) {
        if (IsSelected(list, i) && !IsTotals(TaskViewerRowAt(list, i))) rows.push_back(i);
    }
    return rows;
}

bool SameTask(const JobHistoryRecord& task, const TaskViewerRow& row) {
    return task.start == row.start && task.end == row.end &&
           MemberText(task.description) == Cell(&row, kColumnDescription) &&
           MemberText(task.client) == Cell(&row, kColumnClient) &&
           MemberText(task.jobNumber) == Cell(&row, kColumnTask) &&
           MemberText(task.application) == Cell(&row, kColumnApplication);
}

// A deleted task leaves the result list too, so a refill (after a change of
// the preferences) does not show it again.
void ForgetTask(const TaskViewerRow& row) {
    if (!g_taskViewerList) return;
    uint32_t count = g_taskViewerList->GetCount();
    for (uint32_t i = 0; i < count; ++i) {
        if (SameTask(g_taskViewerList->CopyAt(i), row)) {
            g_taskViewerList->RemoveAt(i);
            return;
        }
    }
}

// Rows whose texts could not be copied cannot name their task: they stay.
bool CanName(const TaskViewerRow* row) {
    if (!row) return false;
    for (int c = kColumnDescription; c <= kColumnApplication; ++c) {
        if (!row->cells[c]) return false;
    }
    return true;
}

}  // namespace

int CALLBACK CompareTaskViewerItems(LPARAM row1, LPARAM row2, LPARAM column) {
    const auto* a = reinterpret_cast<const TaskViewerRow*>(row1);
    const auto* b = reinterpret_cast<const TaskViewerRow*>(row2);
    if (IsTotals(a)) return 1;
    if (IsTotals(b)) return -1;
    if (!s_ascending) std::swap(a, b);
    int c = static_cast<int>(column);
    if (c < 0 || c >= kTaskViewerColumns) return 0;
    int order;
    if (c == kColumnBilling) {
        double x = atof(Cell(a, c)), y = atof(Cell(b, c));
        order = x < y ? -1 : (x > y ? 1 : 0);
    } else {
        order = lstrcmpiA(Cell(a, c), Cell(b, c));
    }
    return order ? order : lstrcmpiA(Cell(a, kColumnDescription), Cell(b, kColumnDescription));
}

void SortTaskViewerColumn(HWND list, int column) {
    s_ascending = column == s_sortedColumn ? !s_ascending : true;
    ListView_SortItems(list, CompareTaskViewerItems, column);
    s_sortedColumn = column;
}

void ResetTaskViewerSort() {
    s_sortedColumn = kNoSortedColumn;
    s_ascending = true;
}

void HideSelectedRows(HWND list) {
    for (int index : SelectedTaskRows(list)) ListView_DeleteItem(list, index);
}

void DeleteSelectedTasks(HWND list) {
    std::vector<int> rows = SelectedTaskRows(list);
    if (rows.empty()) return;
    std::string question = std::string(rows.size() == 1 ? kDeleteOne : kDeleteMany) + "\n" + kCannotUndo;
    if (g_seams.messageBox(g_mainWindow, question.c_str(), kCaption, MB_YESNO | MB_ICONEXCLAMATION) != IDYES) return;
    if (!g_jobHistoryTable) return;
    for (int index : rows) {
        const TaskViewerRow* row = TaskViewerRowAt(list, index);
        if (!CanName(row)) continue;
        g_jobHistoryTable->DeleteMatchingTasks(row->cells[kColumnDescription], row->cells[kColumnClient],
                                               row->cells[kColumnTask], row->cells[kColumnApplication],
                                               row->start, row->end);
        ForgetTask(*row);
        ListView_DeleteItem(list, index);
    }
}
