// The Task Viewer's Find All over a large task history: the real dialog on a
// task history of `rows` tasks, Find All pressed, and the time until the
// button returns and the queued messages are handled; then the rows shown.
//   viewer_bench <folder> [rows] [repeats]
// The folder's task history is filled once and reused while it holds that
// many rows.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/support/task_history_bench.h"
#include "foundation/app_state.h"
#include "database/db_engine.h"
#include "database/job_history_table.h"
#include "database/result_lists.h"
#include "database/table_set.h"
#include "dialogs/task_viewer.h"
#include "foundation/preferences.h"
#include "foundation/text.h"
#include "reports/report_seams.h"
#include "resources/task_viewer_ids.h"

namespace {

std::string s_exportPath;

// Answers the save dialog with the benchmark's file, tab-delimited.
BOOL WINAPI SaveToExportPath(OPENFILENAMEA* dialog) {
    CopyText(dialog->lpstrFile, dialog->nMaxFile, s_exportPath.c_str());
    dialog->nFilterIndex = 1;
    dialog->nFileExtension = static_cast<WORD>(s_exportPath.size() - 3);
    return TRUE;
}

using Clock = BenchClock;

void Pump() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

}  // namespace

int main(int argc, char** argv) {
    BenchArguments args;
    if (!ReadBenchArguments(argc, argv, "viewer_bench", 10000, 5, args)) return 2;
    const std::string& folder = args.folder;
    const uint32_t rows = args.rows;
    const int repeats = args.repeats;
    g_instance = GetModuleHandleA(nullptr);
    g_preferences.billingRate = 10;
    OpenDatabaseEngine();
    OpenAllTables(true);
    FillTaskHistory(rows);

    // The query alone, for comparison with what the viewer adds to it.
    std::vector<double> query;
    for (int i = 0; i < repeats; ++i) {
        auto start = Clock::now();
        delete g_jobHistoryTable->ListAllTasks();
        query.push_back(Milliseconds(start, Clock::now()));
    }

    ShowTaskViewer();
    Pump();
    if (!g_taskViewer) {
        fprintf(stderr, "the Task Viewer did not open\n");
        return 1;
    }
    HWND findAll = GetDlgItem(g_taskViewer, IDC_TV_FIND_ALL);
    HWND list = GetDlgItem(g_taskViewer, IDC_TV_LIST);
    std::vector<double> fill;
    LRESULT shown = 0;
    for (int i = 0; i < repeats; ++i) {
        auto start = Clock::now();
        SendMessageA(findAll, BM_CLICK, 0, 0);
        Pump();
        fill.push_back(Milliseconds(start, Clock::now()));
        shown = SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
        printf("run %d: %.1f ms, %ld rows shown\n", i + 1, fill.back(), static_cast<long>(shown));
        fflush(stdout);
    }
    // A click on a header: the text column sorts by the system's collation,
    // the date column by value.
    auto sortBy = [&](int column) {
        NMLISTVIEW click = {};
        click.hdr.hwndFrom = list;
        click.hdr.idFrom = IDC_TV_LIST;
        click.hdr.code = LVN_COLUMNCLICK;
        click.iItem = -1;
        click.iSubItem = column;
        auto start = Clock::now();
        SendMessageA(g_taskViewer, WM_NOTIFY, IDC_TV_LIST, reinterpret_cast<LPARAM>(&click));
        Pump();
        return Milliseconds(start, Clock::now());
    };
    std::vector<double> byText, byDate;
    for (int i = 0; i < repeats; ++i) {
        byText.push_back(sortBy(0));
        byDate.push_back(sortBy(4));
    }
    // The tab-delimited export of every row, read through the list as shown.
    s_exportPath = folder + "export.txt";
    g_reportSeams.saveFileDialog = SaveToExportPath;
    std::vector<double> exports;
    for (int i = 0; i < repeats; ++i) {
        auto start = Clock::now();
        SendMessageA(g_taskViewer, WM_COMMAND, IDM_TV_EXPORT_TASKS, 0);
        exports.push_back(Milliseconds(start, Clock::now()));
    }
    printf("%d runs each, %u task rows\n", repeats, rows);
    printf("query alone (ListAllTasks): %s\n", MedianFigure(query, 1).c_str());
    printf("Find All in the Task Viewer: %s\n", MedianFigure(fill, 1).c_str());
    printf("rows shown: %ld (tasks and the totals row)\n", static_cast<long>(shown));
    printf("sort by Description: %s\n", MedianFigure(byText, 1).c_str());
    printf("sort by Date: %s\n", MedianFigure(byDate, 1).c_str());
    printf("export (tab-delimited): %s\n", MedianFigure(exports, 1).c_str());
    DestroyWindow(g_taskViewer);
    CloseAllTables();
    return 0;
}
