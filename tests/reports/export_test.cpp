// Export of the listed tasks: the two file types and how readers take them,
// the extension the chosen type adds, and that a file is either put in place
// whole or the user hears of it, with an earlier file of that name intact.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "../dialogs/dialog_script.h"
#include "foundation/app_state.h"
#include "reports/export_print.h"
#include "reports/report_seams.h"
#include "task_list_fixture.h"
#include "support/fakes.h"
#include "support/file_ops_recorded.h"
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
    ASSERT_NE(asked.lpstrDefExt, nullptr) << "without one the dialog asks about the name as typed";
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

using Rows = std::vector<std::vector<std::string>>;

// The Linux path of a file, for a program that is not run by Wine.
std::string UnixPath(const std::string& windowsPath) {
    typedef char*(CDECL * UnixFileNameFn)(LPCWSTR);
    auto toUnix = reinterpret_cast<UnixFileNameFn>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name"));
    WCHAR wide[MAX_PATH];
    if (!toUnix || !MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, wide, MAX_PATH)) return "";
    char* unix = toUnix(wide);
    if (!unix) return "";
    std::string path = unix;
    HeapFree(GetProcessHeap(), 0, unix);
    return path;
}

std::string FromHex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// How a reader takes the file: the comma or tab type with quotes as text
// qualifiers (what spreadsheets and Python's csv module do by default), or
// the tab type by its tabs and line ends alone.
enum class Reader { kComma, kTab, kTabUnquoted };

// The rows a reader gets from the export: Python's csv module reads it
// (read_export.py). Empty, with a failure added, when it could not be read.
Rows ReadAsSpreadsheet(const std::string& exportPath, Reader reader) {
    constexpr DWORD kReadTimeoutMs = 60000;
    const char* kind = reader == Reader::kComma ? "comma" : reader == Reader::kTab ? "tab" : "tab-unquoted";
    const std::string output = exportPath + "." + kind;
    std::string command = std::string("/usr/bin/python3 \"") + HL_EXPORT_READER + "\" \"" + UnixPath(exportPath) +
                          "\" " + kind + " \"" + UnixPath(output) + "\"";
    STARTUPINFOA startup = {sizeof startup};
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        ADD_FAILURE() << "python3 could not be started: " << command;
        return {};
    }
    // Wine may start a Linux program without a handle to wait on; the output
    // appears under its name only once it is complete.
    const DWORD started = GetTickCount();
    if (process.hProcess) {
        WaitForSingleObject(process.hProcess, kReadTimeoutMs);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    while (!FileExists(output) && GetTickCount() - started < kReadTimeoutMs) Sleep(20);
    if (!FileExists(output)) {
        ADD_FAILURE() << "python3 did not read the export: " << command;
        return {};
    }
    Rows rows;
    std::string text = ReadFileBytes(output), line;
    for (size_t start = 0, end; start < text.size(); start = end + 1) {
        end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::vector<std::string> row;
        std::string fields = text.substr(start, end - start);
        for (size_t at = 0, next; at < fields.size(); at = next + 1) {
            next = fields.find(' ', at);
            if (next == std::string::npos) next = fields.size();
            row.push_back(FromHex(fields.substr(at + 1, next - at - 1)));  // after the "x"
        }
        rows.push_back(row);
    }
    return rows;
}

TEST_F(TaskExport, SpreadsheetsReadEveryRowWholeInBothTypes) {
    // What a comment, client or description may hold (the Job Jacket's
    // comment box takes Enter), and what a spreadsheet reads back from each
    // type: the comma type keeps everything but its separator, the tab type
    // makes blanks of what would end the cell or the row. A reader of the tab
    // type that takes no quotes finds the same rows and cells, a cell with a
    // quote as written: in quotes, its quotes doubled.
    const struct {
        const char* shown;
        const char* commaReads;
        const char* tabReads;
        const char* tabUnquotedReads;
    } texts[] = {
        {"Smith, Jones", "Smith- Jones", "Smith, Jones", "Smith, Jones"},
        {"The \"big\" plan", "The \"big\" plan", "The \"big\" plan", "\"The \"\"big\"\" plan\""},
        {"\"", "\"", "\"", "\"\"\"\""},
        {"\"Draft\" first", "\"Draft\" first", "\"Draft\" first", "\"\"\"Draft\"\" first\""},
        {"\"open\tquote", "\"open\tquote", "\"open quote", "\"\"\"open quote\""},
        {"ends in \"", "ends in \"", "ends in \"", "\"ends in \"\"\""},
        {"First line\r\nSecond line", "First line\r\nSecond line", "First line Second line", "First line Second line"},
        {"one\ntwo\rthree", "one\ntwo\rthree", "one two three", "one two three"},
        {"Acme\tGmbH", "Acme\tGmbH", "Acme GmbH", "Acme GmbH"},
        {"\"Quoted\", then\r\n\tindented", "\"Quoted\"- then\r\n\tindented", "\"Quoted\", then  indented",
         "\"\"\"Quoted\"\", then  indented\""},
        {"", "", "", ""},
    };
    const std::vector<std::string> header = {"Description", "Client", "Task",     "Application",
                                             "Date",        "Work Time", "Billing", "Notes"};
    std::vector<TaskCells> tasks;
    Rows commaRows = {header}, tabRows = {header}, tabUnquotedRows = {header};
    auto row = [](const char* text) {
        return std::vector<std::string>{text, text, "J-1", "Writer", "03/04/24 09:15 AM", "1h 00m", "10.00", text};
    };
    for (const auto& t : texts) {
        tasks.push_back({t.shown, t.shown, "J-1", "Writer", "03/04/24 09:15 AM", "1h 00m", "10.00", t.shown});
        commaRows.push_back(row(t.commaReads));
        tabRows.push_back(row(t.tabReads));
        tabUnquotedRows.push_back(row(t.tabUnquotedReads));
    }
    tasks_.Fill(tasks, TotalsRow());

    for (bool commaType : {true, false}) {
        SCOPED_TRACE(commaType ? "comma type" : "tab type");
        const std::string path = dir_ / (commaType ? "tasks.csv" : "tasks.txt");
        SaveDialogAnswer::Install(path, commaType ? kCommaType : kTabType);
        ExportTaskList(tasks_.list());
        // The header and one row per task, eight cells each, as the viewer has.
        if (commaType) {
            EXPECT_EQ(ReadAsSpreadsheet(path, Reader::kComma), commaRows);
        } else {
            EXPECT_EQ(ReadAsSpreadsheet(path, Reader::kTab), tabRows);
            EXPECT_EQ(ReadAsSpreadsheet(path, Reader::kTabUnquoted), tabUnquotedRows);
        }
    }
    EXPECT_TRUE(MessageBoxRecorder::boxes.empty());
}

BOOL CALLBACK AddChildText(HWND child, LPARAM texts) {
    char text[512] = "";
    GetWindowTextA(child, text, sizeof text);
    *reinterpret_cast<std::string*>(texts) += std::string(text) + "\n";
    return TRUE;
}

// Every text of a window's children: a message box's question.
std::string ChildTexts(HWND window) {
    std::string texts;
    EnumChildWindows(window, AddChildText, reinterpret_cast<LPARAM>(&texts));
    return texts;
}

// The system's save dialog as a person uses it: the comma type chosen, a bare
// name typed where a file of that name with the type's extension exists.
TEST_F(TaskExport, TheDialogAsksBeforeABareNameReplacesAFileOfTheChosenType) {
    constexpr int kFileNameBox = 1148, kFileTypeBox = 1136;
    const char kTitle[] = "Export Logs...";
    const std::string earlier = "earlier export\n";
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDYES ? "replaced" : "kept");
        WriteFileBytes(dir_ / "tasks.csv", earlier);
        g_reportSeams.saveFileDialog = GetSaveFileNameA;
        std::string question;
        DialogScript script;
        script.In(kTitle, [&](HWND dialog) {
            HWND types = GetDlgItem(dialog, kFileTypeBox);
            SendMessageA(types, CB_SETCURSEL, 1, 0);
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(kFileTypeBox, CBN_SELENDOK), reinterpret_cast<LPARAM>(types));
            SetDlgItemTextA(dialog, kFileNameBox, (dir_ / "tasks").c_str());
            PressLater(dialog, IDOK);
        });
        script.In(kTitle, [&](HWND box) {
            question = ChildTexts(box);
            Press(box, answer);
        });
        if (answer == IDNO) script.In(kTitle, [](HWND dialog) { Press(dialog, IDCANCEL); });

        EXPECT_TRUE(script.Run([&] { ExportTaskList(tasks_.list()); }));

        EXPECT_NE(question.find("already exists"), std::string::npos) << "the replace question was asked";
        EXPECT_EQ(SortedFileNames(dir_.path()), std::vector<std::string>{"tasks.csv"});
        EXPECT_EQ(ReadFileBytes(dir_ / "tasks.csv"), answer == IDYES ? std::string(kCommaExport) : earlier);
    }
    EXPECT_TRUE(MessageBoxRecorder::boxes.empty());
}

// A name ending in "." gets the type's extension after the dialog, which
// asked about the name as typed: the program asks itself.
TEST_F(TaskExport, ANameEndingInADotReplacesAFileOnlyWhenTheUserSaysSo) {
    const std::string earlier = "earlier export\n";
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDYES ? "replaced" : "kept");
        MessageBoxRecorder::Install(answer);
        WriteFileBytes(dir_ / "tasks.csv", earlier);
        SaveDialogAnswer::Install(dir_ / "tasks.", kCommaType);
        ExportTaskList(tasks_.list());
        ASSERT_EQ(MessageBoxRecorder::boxes.size(), 1u);
        EXPECT_NE(MessageBoxRecorder::boxes[0].text.find("tasks.csv already exists"), std::string::npos);
        EXPECT_EQ(ReadFileBytes(dir_ / "tasks.csv"), answer == IDYES ? std::string(kCommaExport) : earlier);
        EXPECT_EQ(SortedFileNames(dir_.path()), std::vector<std::string>{"tasks.csv"}) << "no temporary file";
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

std::string SystemText(DWORD error) {
    char text[512] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                   sizeof text - 1, nullptr);
    std::string words = text;
    while (!words.empty() && (words.back() == '\r' || words.back() == '\n' || words.back() == ' ')) words.pop_back();
    return words;
}

// A disk that fills up mid-export, or an export that cannot take the file's
// place: the file the user agreed to replace stays as it was, byte for byte,
// no temporary file is left behind, and the user hears what happened.
TEST_F(TaskExport, AFailedExportLeavesTheEarlierFileAsItWasAndTellsTheUser) {
    std::string earlier(70000, '\0');  // more than one piece of a write
    for (size_t i = 0; i < earlier.size(); ++i) earlier[i] = static_cast<char>(i * 31 + 7);
    std::vector<TaskCells> many(600, {"Report, draft", "Smith", "J-1", "Writer", "03/04/24 09:15 AM", "2h 30m",
                                      "25.00", std::string(120, 'c')});
    tasks_.Fill(many, TotalsRow());
    struct Case {
        const char* name;
        bool existing;
        FileOpEvent::Kind failing;  // with the disk full
        int nth;
    } cases[] = {
        {"the first write, over a file", true, FileOpEvent::kWrite, 1},
        {"a later write, over a file", true, FileOpEvent::kWrite, 2},
        {"the flush, over a file", true, FileOpEvent::kFlush, 1},
        {"the first write, a new file", false, FileOpEvent::kWrite, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageBoxRecorder::Install();
        DeleteFileA((dir_ / "tasks.txt").c_str());
        if (c.existing) WriteFileBytes(dir_ / "tasks.txt", earlier);
        FileOpFaultScope faults;
        FileOpFault::Set(c.failing, c.nth, ERROR_DISK_FULL, ".tmp");
        SaveDialogAnswer::Install(dir_ / "tasks.txt", kTabType);
        ExportTaskList(tasks_.list());
        EXPECT_TRUE(FileOpFault::Met());

        EXPECT_EQ(SortedFileNames(dir_.path()), c.existing ? std::vector<std::string>{"tasks.txt"}
                                                           : std::vector<std::string>{});
        if (c.existing) {
            EXPECT_TRUE(ReadFileBytes(dir_ / "tasks.txt") == earlier) << "byte for byte";
        }
        ASSERT_EQ(MessageBoxRecorder::boxes.size(), 1u);
        const RecordedBox& box = MessageBoxRecorder::boxes[0];
        EXPECT_EQ(box.flags & MB_ICONMASK, static_cast<UINT>(MB_ICONEXCLAMATION));
        EXPECT_NE(box.text.find(dir_ / "tasks.txt"), std::string::npos) << box.text;
        EXPECT_NE(box.text.find(SystemText(ERROR_DISK_FULL)), std::string::npos) << box.text;
        EXPECT_EQ(box.text.find("as it was") != std::string::npos, c.existing) << box.text;
    }
}

// A file that another program holds open (a spreadsheet showing the last
// export) cannot be replaced: it stays as it is, and the user is told.
TEST_F(TaskExport, AFileHeldOpenByAnotherProgramIsLeftAsItIs) {
    const std::string earlier = "the export a spreadsheet shows\n";
    WriteFileBytes(dir_ / "tasks.txt", earlier);
    HANDLE holder = CreateFileA((dir_ / "tasks.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    SaveDialogAnswer::Install(dir_ / "tasks.txt", kTabType);
    ExportTaskList(tasks_.list());
    CloseHandle(holder);
    EXPECT_EQ(ReadFileBytes(dir_ / "tasks.txt"), earlier);
    EXPECT_EQ(SortedFileNames(dir_.path()), std::vector<std::string>{"tasks.txt"});
    ASSERT_EQ(MessageBoxRecorder::boxes.size(), 1u);
    EXPECT_NE(MessageBoxRecorder::boxes[0].text.find(dir_ / "tasks.txt"), std::string::npos);
}

}  // namespace
