// The printed task list: every column, landscape, the list's window width
// spread over the paper's width.
#include "reports/export_print.h"
#include "reports/print_job.h"
#include "reports/task_list_view.h"

int PrintTaskList(HWND listView) {
    const ReportLayout layout = {"Hourloom Tasks", false, kTaskColumns, false, nullptr};
    return PrintReport(listView, layout);
}
