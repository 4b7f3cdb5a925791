// Export of the listed tasks: the two file types, the extension the chosen
// type adds, and that a file is either written whole or the user hears of it.
#include <gtest/gtest.h>
#include <windows.h>

#include <io.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/app_state.h"
#include "reports/export_print.h"
#include "reports/report_seams.h"
#include "task_list_fixture.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

namespace {

// Answers the save dialog as a person typing `typed` into it with the filter
// entry `filter` chosen; an empty name cancels.
struct SaveDialogAnswer {
    static std::string typed;
    static DWORD filter;
    static std::vector<OPENFILENAMEA> asked;

    static void Install(const std::string& name, DWORD filterIndex) {
        typed = name;
        filter = filterIndex;
        asked.clear();
        g_reportSeams.saveFileDialog = Answer;
    }
    static BOOL WINAPI Answer(OPENFILENAMEA* dialog) {
        asked.push_back(*dialog);
        if (typed.empty() || typed.size() >= dialog->nMaxFile) return FALSE;
        strcpy(dialog->lpstrFile, typed.c_str());
        dialog->nFilterIndex = filter;
        dialog->nFileExtension = ExtensionOffset(typed);
        return TRUE;
    }
    // Where the dialog says the typed extension starts: after the last "." of
    // the file name, at the end when there is none, 0 when the name ends in ".".
    static WORD ExtensionOffset(const std::string& path) {
        size_t name = path.find_last_of('\\');
        size_t dot = path.find_last_of('.');
        if (dot == std::string::npos || (name != std::string::npos && dot < name))
            return static_cast<WORD>(path.size());
        return dot + 1 == path.size() ? 0 : static_cast<WORD>(dot + 1);
    }
};
std::string SaveDialogAnswer::typed;
DWORD SaveDialogAnswer::filter;
std::vector<OPENFILENAMEA> SaveDialogAnswer::asked;

constexpr DWORD kTabType = 1;
constexpr DWORD kCommaType = 2;

class TaskExport : public ::testing::Test {
protected:
    void SetUp() override {
        MessageBoxRecorder::Install(IDOK);
        tasks_.Fill({{"Report, draft", "Smith, Jones", "J-1", "Writer", "03/04/24 09:15 AM", "2h 30m", "25.00", "first, rough"},
                     {"Budget", "Acme", "J-2", "Sheets", "03/04/24 11:50 AM", "0h 05m", ".83", ""}},
                    TotalsRow());
    }
    SeamsGuard seams_;
    ReportSeamsGuard reportSeams_;
    TaskListFixture tasks_;
    TempDir dir_;
};

const char kTabExport[] =
    "Description\tClient\tTask\tApplication\tDate\tWork Time\tBilling\tNotes\n"
    "Report, draft\tSmith, Jones\tJ-1\tWriter\t03/04/24 09:15 AM\t2h 30m\t25.00\tfirst, rough\n"
    "Budget\tAcme\tJ-2\tSheets\t03/04/24 11:50 AM\t0h 05m\t.83\t\n";
const char kCommaExport[] =
    "Description,Client,Task,Application,Date,Work Time,Billing,Notes\n"
    "Report- draft,Smith- Jones,J-1,Writer,03/04/24 09:15 AM,2h 30m,25.00,first- rough\n"
    "Budget,Acme,J-2,Sheets,03/04/24 11:50 AM,0h 05m,.83,\n";

TEST_F(TaskExport, WritesTheHeaderAndTaskRowsOfTheChosenType) {
    struct Case {
        const char* typed;
        DWORD type;
        const char* written;  // the file that must hold the export
        const char* content;
    } cases[] = {
        {"tasks", kTabType, "tasks.txt", kTabExport},
        {"tasks", kCommaType, "tasks.csv", kCommaExport},
        {"tasks.", kCommaType, "tasks.csv", kCommaExport},
        {"tasks.log", kCommaType, "tasks.log", kCommaExport},
        {"tasks.csv", kTabType, "tasks.csv", kTabExport},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " as type " + std::to_string(c.type));
        TempDir dir;
        SaveDialogAnswer::Install(dir / c.typed, c.type);
        EXPECT_EQ(ExportTaskList(tasks_.list()), 0);
        EXPECT_EQ(SortedFileNames(dir.path()), std::vector<std::string>{c.written});
        EXPECT_EQ(ReadFileBytes(dir / c.written), c.content);
    }
    EXPECT_TRUE(MessageBoxRecorder::boxes.empty());
    ASSERT_FALSE(SaveDialogAnswer::asked.empty());
    const OPENFILENAMEA& asked = SaveDialogAnswer::asked.back();
    EXPECT_STREQ(asked.lpstrTitle, "Export Logs...");
    EXPECT_EQ(asked.hwndOwner, g_mainWindow);
    EXPECT_EQ(asked.nMaxFile, 512u);
    // Pairs of name and pattern, the list ended by an empty name.
    const char filters[] = "Tab Delimited Text File (.txt)\0*.txt\0Comma Delimited File (.csv)\0*.csv\0";
    EXPECT_EQ(std::string(asked.lpstrFilter, sizeof filters), std::string(filters, sizeof filters));
}

// The totals row is left out wherever it is, and only the totals row: a list
// whose totals row is missing still exports its last task.
TEST_F(TaskExport, LeavesOutTheTotalsRowByItsMarkNotItsPlace) {
    const std::string header = "Description\tClient\tTask\tApplication\tDate\tWork Time\tBilling\tNotes\n";
    const TaskCells task = {"Budget", "Acme", "J-2", "Sheets", "03/04/24 11:50 AM", "0h 05m", ".83", ""};
    const std::string taskLine = "Budget\tAcme\tJ-2\tSheets\t03/04/24 11:50 AM\t0h 05m\t.83\t\n";
    struct Case {
        const char* name;
        std::vector<TaskCells> tasks;
        bool withTotals;
        std::string content;
    } cases[] = {
        {"the totals row alone", {}, true, header},
        {"no totals row", {task, task}, false, header + taskLine + taskLine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tasks_.Fill(c.tasks, TotalsRow(), c.withTotals);
        SaveDialogAnswer::Install(dir_ / "tasks.txt", kTabType);
        ExportTaskList(tasks_.list());
        EXPECT_EQ(ReadFileBytes(dir_ / "tasks.txt"), c.content);
    }
}

TEST_F(TaskExport, ReplacesALongerFileWithExactlyTheExport) {
    WriteFileBytes(dir_ / "old.txt", std::string(4000, 'x'));
    SaveDialogAnswer::Install(dir_ / "old.txt", kTabType);
    ExportTaskList(tasks_.list());
    EXPECT_EQ(ReadFileBytes(dir_ / "old.txt"), kTabExport);
}

TEST_F(TaskExport, ACancelledDialogWritesNothing) {
    SaveDialogAnswer::Install("", kTabType);
    EXPECT_EQ(ExportTaskList(tasks_.list()), 0);
    EXPECT_EQ(SaveDialogAnswer::asked.size(), 1u);
    EXPECT_TRUE(SortedFileNames(dir_.path()).empty());
    EXPECT_TRUE(MessageBoxRecorder::boxes.empty());
}

TEST_F(TaskExport, TellsTheUserWhenTheFileCannotBeOpened) {
    SaveDialogAnswer::Install(dir_ / "missing folder\\tasks.txt", kTabType);
    ExportTaskList(tasks_.list());
    ASSERT_EQ(MessageBoxRecorder::boxes.size(), 1u);
    EXPECT_NE(MessageBoxRecorder::boxes[0].text.find("tasks.txt"), std::string::npos);
    EXPECT_TRUE(SortedFileNames(dir_.path()).empty());
}

// A disk that fills up mid-export: the file must not stay behind looking finished.
TEST_F(TaskExport, RemovesAHalfWrittenFileAndTellsTheUser) {
    static int writes;
    writes = 0;
    g_reportSeams.writeFile = [](int file, const void* data, unsigned count) -> int {
        if (++writes > 1) return -1;
        const unsigned half = count / 2;
        return _write(file, data, half);
    };
    WriteFileBytes(dir_ / "tasks.txt", "previous export\n");
    SaveDialogAnswer::Install(dir_ / "tasks.txt", kTabType);
    ExportTaskList(tasks_.list());
    EXPECT_EQ(writes, 2);
    ASSERT_EQ(MessageBoxRecorder::boxes.size(), 1u);
    EXPECT_EQ(MessageBoxRecorder::boxes[0].flags & MB_ICONMASK, static_cast<UINT>(MB_ICONEXCLAMATION));
    EXPECT_FALSE(FileExists(dir_ / "tasks.txt"));
}

}  // namespace
