// The same rows on screen, in the export and on paper: the real Task Viewer
// lists tasks, rows are hidden, and the export and the printed task list of
// what is left show the viewer's figures, and its totals, to the cent and to
// the minute.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/app_state.h"
#include "database/job_history_table.h"
#include "database/result_lists.h"
#include "database/table_set.h"
#include "dialogs/task_viewer.h"
#include "dialogs/task_viewer_parts.h"
#include "foundation/preferences.h"
#include "foundation/text.h"
#include "foundation/work_slices.h"
#include "printed_page.h"
#include "reports/export_print.h"
#include "reports/report_seams.h"
#include "resources/task_viewer_ids.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

namespace {

// Every task ends at this instant and starts its billed seconds earlier, so each task's length is
// exactly its minutes.
constexpr uint32_t kMonday = 1780000000;

// Answers today's list with its tasks.
class TodaysTasks : public CJobHistoryTable {
public:
    TodaysTasks() : CJobHistoryTable(TableSettings{}) {}
    // Builds a fresh list on each call, with the tasks in the order they stand in tasks.
    CJobHistoryList* ListToday() override {
        auto* list = new CJobHistoryList();
        for (const JobHistoryRecord& task : tasks) list->TypedAdd(task);
        return list;
    }
    std::vector<JobHistoryRecord> tasks;
};

JobHistoryRecord Task(const char* description, uint32_t minutes) {
    JobHistoryRecord task = {};
    CopyText(task.description, description);
    CopyText(task.client, "Acme");
    CopyText(task.jobNumber, "J-1");
    CopyText(task.application, "Draft");
    // Billing is in seconds: 50 minutes become 3000.
    task.billing = minutes * 60;
    task.end = kMonday;
    task.start = kMonday - task.billing;
    return task;
}

std::string exportPath;
// Stands in for the save dialog and always accepts. nFileExtension is the offset just past the
// last dot of a path ending in ".txt": for "C:\t\0.txt" (10 characters) it is 7.
BOOL WINAPI SaveAsTabText(OPENFILENAMEA* dialog) {
    strcpy(dialog->lpstrFile, exportPath.c_str());
    dialog->nFilterIndex = 1;
    dialog->nFileExtension = static_cast<WORD>(exportPath.size() - 3);
    return TRUE;
}

// Splits each line at its tabs. A line with seven tabs gives eight cells, and an empty line gives
// one empty cell.
std::vector<std::vector<std::string>> ReadExport(const std::string& content) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(content);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> cells(1);
        for (char ch : line) {
            if (ch == '\t')
                cells.emplace_back();
            else
                cells.back() += ch;
        }
        lines.push_back(cells);
    }
    return lines;
}

std::string CellText(HWND list, int row, int column) {
    char text[256] = "";
    ListView_GetItemText(list, row, column, text, sizeof text);
    return text;
}

// Returns the y of the first printed text equal to the string, or -1 when nothing printed matches.
int YOf(const std::vector<PrintedText>& texts, const std::string& text) {
    for (const PrintedText& printed : texts)
        if (printed.text == text) return printed.y;
    return -1;
}

class ViewerFigures : public ::testing::Test {
protected:
    // Saves the preferences for TearDown and sets the rate of 10 that the figures below depend on.
    // The history table is this test's, so the viewer lists its tasks.
    void SetUp() override {
        saved_ = g_preferences;
        MessageBoxRecorder::Install(IDYES);
        g_instance = GetModuleHandleA(nullptr);
        g_mainWindow = nullptr;
        g_jobHistoryTable = &history_;
        g_preferences.billingRate = 10;
    }
    void TearDown() override {
        if (g_taskViewer) DestroyWindow(g_taskViewer);
        g_jobHistoryTable = nullptr;
        g_preferences = saved_;
    }
    Preferences saved_;
    TodaysTasks history_;
    SeamsGuard seams_;
    ReportSeamsGuard reportSeams_;
    TempDir dir_;
};

TEST_F(ViewerFigures, ScreenExportAndPrintoutAgreeToTheCentAndTheMinute) {
    // 50, 20 and 5 minutes at rate 10 are 8.33, 3.33 and .83: 12.49, not the
    // 12.50 the unrounded amounts would add up to. The hidden task counts
    // nowhere.
    history_.tasks = {Task("a", 50), Task("hidden", 95), Task("b", 20), Task("c", 5), Task("d", 121)};
    struct Case {
        int16_t display;
        const char* workTotal;
    } cases[] = {{0, "3h 16m"}, {1, "3.27"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.workTotal);
        g_preferences.workTimeDisplay = c.display;
        // The second case needs a new viewer built under its own display setting.
        if (g_taskViewer) DestroyWindow(g_taskViewer);
        ShowTaskViewer();
        ASSERT_TRUE(g_taskViewer);
        HWND list = GetDlgItem(g_taskViewer, IDC_TV_LIST);
        // Selects the second row, the task named "hidden", which the Hide button then removes.
        ListView_SetItemState(list, 1, LVIS_SELECTED, LVIS_SELECTED);
        SendMessageA(GetDlgItem(g_taskViewer, IDC_TV_HIDE), BM_CLICK, 0, 0);
        // Four task rows plus the totals row; the totals row is item 4.
        ASSERT_EQ(ListView_GetItemCount(list), 5);
        EXPECT_EQ(CellText(list, 4, kColumnWorkTime), c.workTotal);
        EXPECT_EQ(CellText(list, 4, kColumnBilling), "32.66");

        exportPath = dir_ / (std::to_string(c.display) + ".txt");
        g_reportSeams.saveFileDialog = SaveAsTabText;
        ExportTaskList(list);
        const auto lines = ReadExport(ReadFileBytes(exportPath));
        // The totals row is not exported. Each task row's figures must match the viewer's cells
        // exactly.
        ASSERT_EQ(lines.size(), 5u);  // the header and the four task rows
        for (int row = 0; row < 4; ++row) {
            ASSERT_EQ(lines[row + 1].size(), 8u);
            EXPECT_EQ(lines[row + 1][kColumnWorkTime], CellText(list, row, kColumnWorkTime));
            EXPECT_EQ(lines[row + 1][kColumnBilling], CellText(list, row, kColumnBilling));
        }

        FakePrinter::Install();
        ASSERT_EQ(PrintTaskList(list), 0);
        const auto texts = FakePrinter::Texts();
        const int totalLine = YOf(texts, "Total");
        ASSERT_GE(totalLine, 0);
        // The totals must be printed on the same line as "Total".
        EXPECT_EQ(YOf(texts, c.workTotal), totalLine);
        EXPECT_EQ(YOf(texts, "32.66"), totalLine);
        EXPECT_EQ(YOf(texts, "hidden"), -1);
    }
}

// Capture must not stall behind a report of a long list: the capture step
// gets its turn at least once a second of the (fake) clock while the rows are
// exported and printed.
TEST_F(ViewerFigures, TheCaptureStepRunsWhileALongListIsExportedAndPrinted) {
    // 3000 ten-minute tasks.
    for (int i = 0; i < 3000; ++i) history_.tasks.push_back(Task(("task " + std::to_string(i)).c_str(), 10));
    ShowTaskViewer();
    ASSERT_TRUE(g_taskViewer);
    HWND list = GetDlgItem(g_taskViewer, IDC_TV_LIST);
    exportPath = dir_ / "long.txt";
    g_reportSeams.saveFileDialog = SaveAsTabText;
    FakePrinter::Install();
    FakeClock::Install();
    // Time passes only as the code reads the clock. A gap of at most 1000 ms between turns
    // therefore means at most 25 readings between capture steps.
    g_seams.monotonicMs = [] { return FakeClock::ms += 40; };  // every reading is 40 ms later
    // Static so that the lambda, which captures nothing, can reach it.
    static std::vector<uint64_t> turns;
    turns.clear();
    g_captureStep = [] { turns.push_back(FakeClock::ms); };
    const uint64_t start = FakeClock::ms;
    ExportTaskList(list);
    const size_t duringExport = turns.size();
    PrintTaskList(list);
    g_captureStep = nullptr;
    EXPECT_GT(duringExport, 0u);
    EXPECT_GT(turns.size(), duringExport) << "the printout gave capture its turns too";
    // The first gap is measured from the clock at the start of the export.
    uint64_t last = start;
    for (uint64_t turn : turns) {
        EXPECT_LE(turn - last, 1000u);
        last = turn;
    }
    // The header plus 3000 task rows; no totals row is exported.
    EXPECT_EQ(ReadExport(ReadFileBytes(exportPath)).size(), 3001u);
}

}  // namespace
