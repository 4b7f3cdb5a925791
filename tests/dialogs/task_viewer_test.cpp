// The Task Viewer driven as a person would: the real modeless window is
// opened, its buttons pressed and its column headers clicked, and the test
// reads the rows back from the list view and checks what the task history
// was asked for.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "foundation/app_state.h"
#include "capture/request_queue.h"
#include "capture/tracker.h"
#include "database/job_history_table.h"
#include "database/result_lists.h"
#include "database/table_set.h"
#include "dialogs/job_jacket.h"
#include "dialogs/list_helpers.h"
#include "dialogs/task_viewer.h"
#include "dialogs/task_viewer_parts.h"
#include "foundation/garray.h"
#include "foundation/global_array.h"
#include "foundation/preferences.h"
#include "foundation/text.h"
#include "foundation/work_slices.h"
#include "program/main_window.h"
#include "program/shell.h"
#include "resources/task_viewer_ids.h"
#include "support/fakes.h"

// Memory this test program releases is filled with a pattern and held back
// a while before the heap may hand it out again: work that went on using the
// viewer's rows after they were released would read the pattern (as an index
// or a pointer it stops the program) instead of what it expects.
namespace {
constexpr unsigned char kReleasedPattern = 0xDD;
constexpr size_t kHeldBackBlocks = 64;
void* s_heldBack[kHeldBackBlocks];
size_t s_nextHeldBack;
// While set, every allocation fails (memory has run out).
bool s_allocationsFail;

void ReleasePoisoned(void* block, size_t size) {
    memset(block, kReleasedPattern, size);
    free(s_heldBack[s_nextHeldBack]);
    s_heldBack[s_nextHeldBack] = block;
    s_nextHeldBack = (s_nextHeldBack + 1) % kHeldBackBlocks;
}
}  // namespace

void* operator new(size_t size) {
    void* block = s_allocationsFail ? nullptr : malloc(size ? size : 1);
    if (!block) throw std::bad_alloc();
    return block;
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* block) noexcept {
    if (block) ReleasePoisoned(block, _msize(block));
}
void operator delete[](void* block) noexcept { operator delete(block); }
void operator delete(void* block, size_t) noexcept { operator delete(block); }
void operator delete[](void* block, size_t) noexcept { operator delete(block); }

namespace {

using Row = std::vector<std::string>;
using Rows = std::vector<Row>;

constexpr uint32_t kDay = 24 * 3600;
constexpr uint32_t kMonday = 1780000000;  // any fixed moment

// A result list that counts how many of its kind are alive, so a test can
// see the viewer free each one it was given.
class TrackedList : public CJobHistoryList {
public:
    TrackedList() { ++alive; }
    ~TrackedList() override { --alive; }
    static int alive;
};
int TrackedList::alive;

struct DeleteCall {
    std::string description, client, jobNumber, application;
    uint32_t start, end;
    bool operator==(const DeleteCall& o) const {
        return description == o.description && client == o.client && jobNumber == o.jobNumber &&
               application == o.application && start == o.start && end == o.end;
    }
};

struct SearchCall {
    std::string text, client;
    SYSTEMTIME from, to;
};

// Stands in for the task history: answers every list with its tasks and
// records the searches and deletions it is asked for.
class RecordingHistory : public CJobHistoryTable {
public:
    RecordingHistory() : CJobHistoryTable(TableSettings{}) {}
    CJobHistoryList* ListToday() override { return Answer(today); }
    CJobHistoryList* ListAllTasks() override {
        ++listAllCalls;
        return Answer(all);
    }
    CJobHistoryList* SearchTasks(const char* text, const char* client, SYSTEMTIME from, SYSTEMTIME to) override {
        searches.push_back({text, client, from, to});
        return Answer(found);
    }
    bool DeleteMatchingTasks(const char* description, const char* client, const char* jobNumber,
                             const char* application, uint32_t start, uint32_t end) override {
        deletes.push_back({description, client, jobNumber, application, start, end});
        return true;
    }
    static CJobHistoryList* Answer(const std::vector<JobHistoryRecord>& tasks) {
        auto* list = new TrackedList();
        for (const JobHistoryRecord& task : tasks) list->TypedAdd(task);
        return list;
    }
    std::vector<JobHistoryRecord> today, all, found;
    std::vector<SearchCall> searches;
    std::vector<DeleteCall> deletes;
    int listAllCalls = 0;
};

JobHistoryRecord Task(const char* description, uint32_t billingSeconds, uint32_t end = kMonday,
                      const char* client = "Acme", const char* number = "J-1", const char* app = "Draft",
                      const char* comment = "") {
    JobHistoryRecord task = {};
    CopyText(task.description, description);
    CopyText(task.client, client);
    CopyText(task.jobNumber, number);
    CopyText(task.application, app);
    CopyText(task.comment, comment);
    task.billing = billingSeconds;
    task.end = end;
    task.start = end - billingSeconds;
    return task;
}

// Set when the pump met the quit message (the program's main window went).
bool g_quitPosted;

void Pump() {
    MSG message;
    for (int round = 0; round < 3; ++round) {
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) g_quitPosted = true;
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        Sleep(5);
    }
}

// The texts' block is poisoned when released, like everything else.
HLOCAL PoisonedLocalFree(HLOCAL memory) {
    memset(memory, kReleasedPattern, LocalSize(memory));
    return LocalFree(memory);
}

class TaskViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        MessageBoxRecorder::Install(IDYES);
        g_instance = GetModuleHandleA(nullptr);
        g_mainWindow = nullptr;
        g_jobHistoryTable = &history_;
        g_comboScratch = new CArray64();
        g_clientList = new CClientList();
        g_clientList->SetSize(1);
        for (const char* name : {"Acme", "Birchwood"}) AddClient(name);
        g_preferences.billingRate = 10;
        g_preferences.workTimeDisplay = 0;
        TrackedList::alive = 0;
        g_taskViewerFree = PoisonedLocalFree;
    }
    void TearDown() override {
        if (g_taskViewer) DestroyWindow(g_taskViewer);
        Pump();
        EXPECT_EQ(LiveTaskViewerRows(), 0u) << "row storage left behind";
        EXPECT_EQ(TrackedList::alive, 0) << "result list left behind";
        g_taskViewerAlloc = TaskViewerLocalAlloc;
        g_taskViewerFree = TaskViewerLocalFree;
        g_captureStep = nullptr;
        g_jobHistoryTable = nullptr;
        FreeClientList(g_clientList);
        g_clientList = nullptr;
        delete g_comboScratch;
        g_comboScratch = nullptr;
    }
    static void AddClient(const char* name) {
        ClientEntry client = {};
        CopyText(client.name, name);
        client.jobs = new CJobEntryArray();
        client.jobs->SetSize(1);
        g_clientList->TypedAdd(client);
    }
    void Open() {
        ShowTaskViewer();
        Pump();
        ASSERT_TRUE(g_taskViewer && IsWindow(g_taskViewer));
        ASSERT_TRUE(g_taskViewerOpen);
    }
    // Lists these tasks the way Find All does, in the open viewer (closing
    // and reopening a window costs seconds under Wine).
    void ListAll(const std::vector<JobHistoryRecord>& tasks) {
        history_.all = tasks;
        Press(IDC_TV_FIND_ALL);
    }
    static HWND List() { return GetDlgItem(g_taskViewer, IDC_TV_LIST); }
    static Rows ReadRows() {
        Rows rows;
        int count = ListView_GetItemCount(List());
        for (int i = 0; i < count; ++i) {
            Row row;
            for (int c = 0; c < kTaskViewerColumns; ++c) {
                char text[300] = "";
                ListView_GetItemText(List(), i, c, text, sizeof text);
                row.push_back(text);
            }
            rows.push_back(row);
        }
        return rows;
    }
    static std::vector<std::string> Column(int column) {
        std::vector<std::string> cells;
        for (const Row& row : ReadRows()) cells.push_back(row[column]);
        return cells;
    }
    static void Press(int id) {
        SendMessageA(GetDlgItem(g_taskViewer, id), BM_CLICK, 0, 0);
        Pump();
    }
    static void Select(std::vector<int> rows) {
        ListView_SetItemState(List(), -1, 0, LVIS_SELECTED);
        for (int row : rows) ListView_SetItemState(List(), row, LVIS_SELECTED, LVIS_SELECTED);
    }
    // A click on the column's header, as the mouse gives it.
    static void ClickHeader(int column) {
        HWND header = ListView_GetHeader(List());
        RECT item;
        ASSERT_TRUE(Header_GetItemRect(header, column, &item));
        LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
        SendMessageA(header, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageA(header, WM_LBUTTONUP, 0, at);
        Pump();
    }
    static std::string ComboText() {
        char text[128] = "";
        GetDlgItemTextA(g_taskViewer, IDC_TV_CLIENT, text, sizeof text);
        return text;
    }
    static SYSTEMTIME Picker(int id) {
        SYSTEMTIME time = {};
        SendDlgItemMessageA(g_taskViewer, id, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time));
        return time;
    }

    RecordingHistory history_;
    SeamsGuard seams_;
};

// Calendar seconds of a local time of day.
uint32_t LocalMoment(int year, int month, int day, int hour) {
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_isdst = -1;
    return static_cast<uint32_t>(mktime(&t));
}

std::string Day(const SYSTEMTIME& t) {
    char text[32];
    snprintf(text, sizeof text, "%04u-%02u-%02u", t.wYear, t.wMonth, t.wDay);
    return text;
}

// The local calendar day of a moment, through the system's own conversion.
SYSTEMTIME LocalDayOf(uint32_t when) {
    ULONGLONG ticks = (static_cast<ULONGLONG>(when) + 11644473600ULL) * 10000000ULL;
    FILETIME utc = {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)}, local;
    FileTimeToLocalFileTime(&utc, &local);
    SYSTEMTIME day;
    FileTimeToSystemTime(&local, &day);
    return day;
}

TEST_F(TaskViewerTest, RowsShowEachTasksTextsAndDateAndTheTotalsRowComesLast) {
    history_.today = {Task("plan.dwg", 3600, kMonday, "Acme", "J-7", "Draft", "site plan")};
    Open();
    Rows rows = ReadRows();
    ASSERT_EQ(rows.size(), 2u);
    SYSTEMTIME local = LocalDayOf(kMonday);
    char date[64];
    snprintf(date, sizeof date, "%02u/%02u/%02u %02u:%02u %s", local.wMonth, local.wDay, local.wYear % 100,
             local.wHour % 12 ? local.wHour % 12 : 12, local.wMinute, local.wHour < 12 ? "AM" : "PM");
    EXPECT_EQ(rows[0], (Row{"plan.dwg", "Acme", "J-7", "Draft", date, "1h 00m", "10.00", "site plan"}));
    EXPECT_EQ(rows[1], (Row{"Billing Rate: 10.00 per hour", "", "", "", "Total", "1h 00m", "10.00", ""}));
    EXPECT_TRUE(ListView_GetItemState(List(), 1, LVIS_DROPHILITED));
    char header[32] = "";
    LVCOLUMNA column = {};
    column.mask = LVCF_TEXT;
    column.pszText = header;
    column.cchTextMax = sizeof header;
    ListView_GetColumn(List(), kColumnWorkTime, &column);
    EXPECT_STREQ(header, "Work Time");
    HMENU file = GetSubMenu(GetMenu(g_taskViewer), 0);
    ASSERT_TRUE(file);
    EXPECT_EQ((std::vector<UINT>{GetMenuItemID(file, 0), GetMenuItemID(file, 1), GetMenuItemID(file, 2)}),
              (std::vector<UINT>{IDM_TV_PRINT_TASKS, IDM_TV_PRINT_TIMESHEET, IDM_TV_EXPORT_TASKS}));
}

TEST_F(TaskViewerTest, WorkTimeBillingAndTotalsFollowTheDisplayAndTheRate) {
    struct Case {
        const char* name;
        int16_t display, rate;
        std::vector<uint32_t> seconds;
        std::vector<std::string> workTimes, billings;  // the task rows, then the totals row
    };
    const Case cases[] = {
        {"minutes carry into hours", 0, 10, {50 * 60, 20 * 60, 5 * 60},
         {"0h 50m", "0h 20m", "0h 05m", "1h 15m"}, {"8.33", "3.33", ".83", "12.49"}},
        {"decimal hours add up their minutes", 1, 10, {50 * 60, 20 * 60, 5 * 60},
         {"0.83", "0.33", "0.08", "1.25"}, {"8.33", "3.33", ".83", "12.49"}},
        {"decimal hours", 1, 10, {3600, 2 * 3600 + 30 * 60, 59 * 60 + 59},
         {"1.00", "2.50", "0.98", "4.48"}, {"10.00", "25.00", "9.83", "44.83"}},
        {"below one: no digit before the point", 0, 1, {45 * 60, 5 * 60}, {"0h 45m", "0h 05m", "0h 50m"},
         {".75", ".08", ".83"}},
        {"rate 0", 0, 0, {3600, 90 * 60}, {"1h 00m", "1h 30m", "2h 30m"}, {".00", ".00", ".00"}},
        {"no task: the totals row alone", 0, 10, {}, {"0h 00m"}, {".00"}},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_preferences.workTimeDisplay = c.display;
        g_preferences.billingRate = c.rate;
        std::vector<JobHistoryRecord> tasks;
        for (uint32_t s : c.seconds) tasks.push_back(Task("task", s));
        ListAll(tasks);
        EXPECT_EQ(Column(kColumnWorkTime), c.workTimes);
        EXPECT_EQ(Column(kColumnBilling), c.billings);
        EXPECT_EQ(Column(kColumnDescription).back(), "Billing Rate: " + std::to_string(c.rate) + ".00 per hour");
    }
}

TEST_F(TaskViewerTest, RefreshRefillsFromTheSameResultInTheNewDisplay) {
    history_.today = {Task("a", 90 * 60)};
    Open();
    history_.today.clear();  // a new query would find nothing
    g_preferences.workTimeDisplay = 1;
    g_preferences.billingRate = 20;
    RefreshTaskViewer();
    EXPECT_EQ(Column(kColumnWorkTime), (std::vector<std::string>{"1.50", "1.50"}));
    EXPECT_EQ(Column(kColumnBilling), (std::vector<std::string>{"30.00", "30.00"}));
}

TEST_F(TaskViewerTest, HeaderClicksSortAndTheTotalsRowStaysLast) {
    // Billing 9.00, 12.50 and 10.00: as texts "10.00" < "12.50" < "9.00".
    history_.today = {Task("beta", 54 * 60), Task("Alpha", 75 * 60), Task("gamma", 3600)};
    Open();
    ClickHeader(kColumnBilling);
    EXPECT_EQ(Column(kColumnDescription)[0], "beta");
    EXPECT_EQ(Column(kColumnBilling), (std::vector<std::string>{"9.00", "10.00", "12.50", "31.50"}));
    ClickHeader(kColumnBilling);
    EXPECT_EQ(Column(kColumnBilling), (std::vector<std::string>{"12.50", "10.00", "9.00", "31.50"}));
    ClickHeader(kColumnDescription);  // another column: ascending, ignoring case
    EXPECT_EQ(Column(kColumnDescription),
              (std::vector<std::string>{"Alpha", "beta", "gamma", "Billing Rate: 10.00 per hour"}));
    ClickHeader(kColumnDescription);
    EXPECT_EQ(Column(kColumnDescription),
              (std::vector<std::string>{"gamma", "beta", "Alpha", "Billing Rate: 10.00 per hour"}));
}

TEST_F(TaskViewerTest, EqualCellsFallBackToTheDescriptionAndATaskNamedLikeTheTotalsIsSorted) {
    history_.today = {Task("zeta", 3600, kMonday, "Acme"), Task("Billing Rate: 5", 3600, kMonday, "Acme"),
                      Task("eta", 3600, kMonday, "Birchwood")};
    Open();
    ClickHeader(kColumnClient);
    EXPECT_EQ(Column(kColumnDescription),
              (std::vector<std::string>{"Billing Rate: 5", "zeta", "eta", "Billing Rate: 10.00 per hour"}));
}

TEST_F(TaskViewerTest, HideRemovesTheSelectedTaskRowsButNeverTheTotalsRowAndTheTotalsFollow) {
    history_.today = {Task("a", 3600), Task("b", 50 * 60), Task("c", 3600)};
    Open();
    Select({0, 2, 3});
    Press(IDC_TV_HIDE);
    EXPECT_EQ(Column(kColumnDescription), (std::vector<std::string>{"b", "Billing Rate: 10.00 per hour"}));
    EXPECT_EQ(Column(kColumnWorkTime), (std::vector<std::string>{"0h 50m", "0h 50m"}));
    EXPECT_EQ(Column(kColumnBilling), (std::vector<std::string>{"8.33", "8.33"}));
    EXPECT_TRUE(history_.deletes.empty());
    EXPECT_TRUE(MessageBoxRecorder::boxes.empty());
}

TEST_F(TaskViewerTest, DeleteAsksThenDeletesExactlyTheSelectedTasks) {
    // The same texts on two days: only the selected day's task may go.
    const JobHistoryRecord monday = Task("plan.dwg", 3600, kMonday);
    const JobHistoryRecord tuesday = Task("plan.dwg", 3600, kMonday + kDay);
    const JobHistoryRecord other = Task("memo.doc", 1800, kMonday, "Birchwood", "J-2", "Words");
    const std::string one = "Are you sure that you want to delete this task?\nThis action can not be undone.";
    const std::string many = "Are you sure that you want to delete these tasks?\nThis action can not be undone.";
    struct Case {
        const char* name;
        std::vector<int> selected;
        int answer;
        std::string question;  // empty: nothing is asked
        std::vector<DeleteCall> deletes;
        std::vector<std::string> left;
        std::string billingTotal;  // of the rows left
    };
    const DeleteCall delMonday{"plan.dwg", "Acme", "J-1", "Draft", kMonday - 3600, kMonday};
    const DeleteCall delOther{"memo.doc", "Birchwood", "J-2", "Words", kMonday - 1800, kMonday};
    const std::string totals = "Billing Rate: 10.00 per hour";
    const Case cases[] = {
        {"one task, Yes", {0}, IDYES, one, {delMonday}, {"plan.dwg", "memo.doc", totals}, "15.00"},
        {"two tasks, Yes", {0, 2}, IDYES, many, {delOther, delMonday}, {"plan.dwg", totals}, "10.00"},
        {"a task and the totals row", {2, 3}, IDYES, one, {delOther}, {"plan.dwg", "plan.dwg", totals}, "20.00"},
        {"No", {0, 2}, IDNO, many, {}, {"plan.dwg", "plan.dwg", "memo.doc", totals}, "25.00"},
        {"only the totals row", {3}, IDYES, "", {}, {"plan.dwg", "plan.dwg", "memo.doc", totals}, "25.00"},
        {"nothing selected", {}, IDYES, "", {}, {"plan.dwg", "plan.dwg", "memo.doc", totals}, "25.00"},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListAll({monday, tuesday, other});
        history_.deletes.clear();
        MessageBoxRecorder::Install(c.answer);
        Select(c.selected);
        Press(IDC_TV_DELETE);
        if (c.question.empty()) {
            EXPECT_TRUE(MessageBoxRecorder::boxes.empty());
        } else {
            ASSERT_EQ(MessageBoxRecorder::boxes.size(), 1u);
            EXPECT_EQ(MessageBoxRecorder::boxes[0].text, c.question);
            EXPECT_EQ(MessageBoxRecorder::boxes[0].caption, "Hourloom");
            EXPECT_EQ(MessageBoxRecorder::boxes[0].flags & (MB_YESNO | MB_ICONEXCLAMATION),
                      static_cast<UINT>(MB_YESNO | MB_ICONEXCLAMATION));
        }
        EXPECT_EQ(history_.deletes, c.deletes);
        EXPECT_EQ(Column(kColumnDescription), c.left);
        EXPECT_EQ(Column(kColumnBilling).back(), c.billingTotal);
        // A refill (new preferences) does not bring deleted tasks back.
        RefreshTaskViewer();
        EXPECT_EQ(Column(kColumnDescription), c.left);
        EXPECT_EQ(Column(kColumnBilling).back(), c.billingTotal);
    }
}

TEST_F(TaskViewerTest, FindSearchesWithTheFieldsAndAllClientsMeansEveryClient) {
    history_.found = {Task("found.doc", 3600)};
    Open();
    HWND combo = GetDlgItem(g_taskViewer, IDC_TV_CLIENT);
    SYSTEMTIME from = {2026, 3, 0, 2}, to = {2026, 3, 0, 9};
    SendDlgItemMessageA(g_taskViewer, IDC_TV_FROM, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&from));
    SendDlgItemMessageA(g_taskViewer, IDC_TV_TO, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&to));
    SetDlgItemTextA(g_taskViewer, IDC_TV_TEXT, "plan");
    struct Case {
        const char* entry;
        const char* client;
    };
    for (const Case& c : {Case{kAllClientsEntry, ""}, Case{"Birchwood", "Birchwood"}}) {
        SendMessageA(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(c.entry));
        ASSERT_EQ(ComboText(), c.entry);
        Press(IDC_TV_FIND);
        ASSERT_FALSE(history_.searches.empty());
        const SearchCall& search = history_.searches.back();
        EXPECT_EQ(search.text, "plan");
        EXPECT_EQ(search.client, c.client);
        EXPECT_EQ(Day(search.from), "2026-03-02");
        EXPECT_EQ(Day(search.to), "2026-03-09");
    }
    EXPECT_EQ(Column(kColumnDescription)[0], "found.doc");
    EXPECT_EQ(TrackedList::alive, 1);  // each new result replaced the last
}

TEST_F(TaskViewerTest, FindAllListsEveryTaskAndResetsTheFilters) {
    history_.all = {Task("late", 3600, kMonday + 3 * kDay), Task("early", 3600, kMonday)};
    Open();
    SetDlgItemTextA(g_taskViewer, IDC_TV_TEXT, "leftover");
    SendDlgItemMessageA(g_taskViewer, IDC_TV_CLIENT, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                        reinterpret_cast<LPARAM>("Acme"));
    Press(IDC_TV_FIND_ALL);
    EXPECT_EQ(history_.listAllCalls, 1);
    EXPECT_EQ(Column(kColumnDescription).size(), 3u);
    char text[64] = "x";
    GetDlgItemTextA(g_taskViewer, IDC_TV_TEXT, text, sizeof text);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(ComboText(), kAllClientsEntry);
    EXPECT_EQ(Day(Picker(IDC_TV_FROM)), Day(LocalDayOf(kMonday)));
    EXPECT_EQ(Day(Picker(IDC_TV_TO)), Day(LocalDayOf(kMonday + 3 * kDay)));

    history_.all.clear();  // no task at all: the pickers show today
    Press(IDC_TV_FIND_ALL);
    SYSTEMTIME today;
    GetLocalTime(&today);
    EXPECT_EQ(Day(Picker(IDC_TV_FROM)), Day(today));
    EXPECT_EQ(Day(Picker(IDC_TV_TO)), Day(today));
}

TEST_F(TaskViewerTest, CloseDestroysTheWindowAndFreesItsRowsAndResult) {
    history_.today = {Task("a", 3600), Task("b", 60)};
    Open();
    HWND first = g_taskViewer;
    ShowTaskViewer();  // already open: the same window
    EXPECT_EQ(g_taskViewer, first);
    EXPECT_EQ(TrackedList::alive, 1);
    SendMessageA(g_taskViewer, WM_SYSCOMMAND, SC_CLOSE, 0);
    Pump();
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(g_taskViewer, nullptr);
    EXPECT_FALSE(g_taskViewerOpen);
    EXPECT_EQ(TrackedList::alive, 0);
    EXPECT_EQ(LiveTaskViewerRows(), 0u);
    RefreshTaskViewer();  // closed: nothing to refill
    Open();               // and it opens again
}

TEST_F(TaskViewerTest, AWindowThatCannotBeCreatedIsReportedAndStaysClosed) {
    g_instance = GetModuleHandleA("kernel32.dll");  // holds no viewer dialog
    ShowTaskViewer();
    g_instance = GetModuleHandleA(nullptr);
    EXPECT_FALSE(g_taskViewerOpen);
    EXPECT_EQ(g_taskViewer, nullptr);
    ASSERT_EQ(MessageBoxRecorder::boxes.size(), 1u);
    const std::string prefix = "Hourloom could not open the TaskViewer. \nPlease report the following error code to ";
    const std::string& text = MessageBoxRecorder::boxes[0].text;
    EXPECT_EQ(text.compare(0, prefix.size(), prefix), 0) << text;
    EXPECT_TRUE(isdigit(static_cast<unsigned char>(text.back()))) << text;
    EXPECT_EQ(MessageBoxRecorder::boxes[0].caption, "Hourloom");
}

TEST_F(TaskViewerTest, WithoutMemoryForTheTextsTheCellsAreEmptyButTheTotalsRowStaysWhole) {
    const std::string totals = "Billing Rate: 10.00 per hour";
    Open();
    g_taskViewerAlloc = [](UINT, SIZE_T) -> HLOCAL { return nullptr; };
    ListAll({Task("b", 3600), Task("a", 1800)});
    EXPECT_EQ(Column(kColumnDescription), (std::vector<std::string>{"", "", totals}));
    EXPECT_EQ(Column(kColumnBilling), (std::vector<std::string>{"", "", "15.00"}));
    ClickHeader(kColumnBilling);
    ClickHeader(kColumnBilling);
    EXPECT_EQ(Column(kColumnBilling).back(), "15.00") << "the totals row stays last";
    // A row that cannot name its task is not deleted, and the totals row is
    // neither deleted nor hidden.
    Select({0, 1, 2});
    Press(IDC_TV_DELETE);
    EXPECT_TRUE(history_.deletes.empty());
    Select({2});
    Press(IDC_TV_HIDE);
    EXPECT_EQ(Column(kColumnDescription).size(), 3u);
    g_taskViewerAlloc = TaskViewerLocalAlloc;
}

// The Date column sorts by the task's end, not its text (a year end, and
// "01:00 PM" after "09:00 AM"); Work Time by its minutes ("10h 00m" after
// "2h 00m"), in either display; Billing by its amount.
TEST_F(TaskViewerTest, DateWorkTimeAndBillingSortByTheirValues) {
    const uint32_t dec30Morning = LocalMoment(2026, 12, 30, 9);
    const uint32_t dec30Afternoon = LocalMoment(2026, 12, 30, 13);
    const uint32_t jan4 = LocalMoment(2027, 1, 4, 9);
    history_.all = {Task("alpha", 9 * 3600 + 5 * 60, jan4), Task("beta", 2 * 3600, dec30Afternoon),
                    Task("gamma", 10 * 3600, dec30Morning)};
    Open();
    struct Case {
        int column;
        int16_t display;
        std::vector<std::string> ascending;
    } cases[] = {
        {kColumnDate, 0, {"gamma", "beta", "alpha"}},
        {kColumnWorkTime, 0, {"beta", "alpha", "gamma"}},
        {kColumnWorkTime, 1, {"beta", "alpha", "gamma"}},
        {kColumnBilling, 0, {"beta", "alpha", "gamma"}},
    };
    const std::string totals = "Billing Rate: 10.00 per hour";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        g_preferences.workTimeDisplay = c.display;
        Press(IDC_TV_FIND_ALL);
        ClickHeader(c.column);
        std::vector<std::string> expected = c.ascending;
        expected.push_back(totals);
        EXPECT_EQ(Column(kColumnDescription), expected);
        ClickHeader(c.column);
        expected = {c.ascending.rbegin(), c.ascending.rend()};
        expected.push_back(totals);
        EXPECT_EQ(Column(kColumnDescription), expected);
    }
}

// Typing in the list finds rows by their description, as it did when the
// list held the rows itself.
TEST_F(TaskViewerTest, TypingFindsTheNextRowByItsDescription) {
    history_.today = {Task("alpha", 60), Task("Beta", 60), Task("bravo", 60)};
    Open();
    struct Case {
        const char* text;
        UINT flags;
        int start;
        int found;
    } cases[] = {
        {"b", LVFI_PARTIAL | LVFI_WRAP, -1, 1},  {"br", LVFI_PARTIAL | LVFI_WRAP, -1, 2},
        {"BRAVO", LVFI_STRING, -1, 2},           {"Billing", LVFI_PARTIAL, -1, 3},
        {"x", LVFI_PARTIAL | LVFI_WRAP, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        LVFINDINFOA find = {};
        find.flags = c.flags;
        find.psz = c.text;
        EXPECT_EQ(SendMessageA(List(), LVM_FINDITEMA, static_cast<WPARAM>(c.start), reinterpret_cast<LPARAM>(&find)),
                  c.found);
    }
}

// A sort keeps the selection on its rows, so Hide and Delete act on the rows
// the user chose.
TEST_F(TaskViewerTest, TheSelectionFollowsItsRowsWhenSorted) {
    history_.today = {Task("c", 3600), Task("a", 3600), Task("b", 3600)};
    Open();
    Select({0});  // "c"
    ClickHeader(kColumnDescription);
    Press(IDC_TV_HIDE);
    EXPECT_EQ(Column(kColumnDescription), (std::vector<std::string>{"a", "b", "Billing Rate: 10.00 per hour"}));
    EXPECT_EQ(Column(kColumnBilling).back(), "20.00");
}

// Capture must not stall behind a large fill or sort: the capture step gets
// its turn at least once a second of the (fake) clock while they run.
TEST_F(TaskViewerTest, TheCaptureStepRunsWhileALargeListFillsAndSorts) {
    Open();
    FakeClock::Install();
    g_seams.monotonicMs = [] { return FakeClock::ms += 40; };  // every reading is 40 ms later
    static std::vector<uint64_t> turns;
    turns.clear();
    g_captureStep = [] { turns.push_back(FakeClock::ms); };
    std::vector<JobHistoryRecord> tasks;
    for (int i = 0; i < 20000; ++i) tasks.push_back(Task(("task " + std::to_string(i % 997)).c_str(), 60));
    const uint64_t start = FakeClock::ms;
    ListAll(tasks);
    const size_t duringFill = turns.size();
    ClickHeader(kColumnDescription);
    g_captureStep = nullptr;
    EXPECT_EQ(ListView_GetItemCount(List()), 20001);
    EXPECT_GT(duringFill, 0u);
    EXPECT_GT(turns.size(), duringFill) << "the sort gave capture its turns too";
    uint64_t last = start;
    for (uint64_t turn : turns) {
        EXPECT_LE(turn - last, 1000u);
        last = turn;
    }
}

// The capture step may run a message loop in the middle of a fill, and a
// report's dialogs run theirs; what the user does to the viewer meanwhile
// must not pull the rows from under the fill. Commands wait for the work; a
// refresh and a close follow it.
TEST_F(TaskViewerTest, CommandsDuringTheCaptureStepOfALongFillWaitForIt) {
    Open();
    FakeClock::Install();
    g_seams.monotonicMs = [] { return FakeClock::ms += 40; };
    static int turns;
    turns = 0;
    g_captureStep = [] {
        if (++turns > 1) return;
        Press(IDC_TV_FIND_ALL);
        g_preferences.billingRate = 20;
        RefreshTaskViewer();
    };
    std::vector<JobHistoryRecord> tasks(5000, Task("task", 3600));
    ListAll(tasks);
    ASSERT_GT(turns, 0);
    EXPECT_EQ(history_.listAllCalls, 1);
    ASSERT_TRUE(g_taskViewer && IsWindow(g_taskViewer));
    EXPECT_EQ(ListView_GetItemCount(List()), 5001);
    // The refresh asked for during the fill came after it, at the new rate.
    EXPECT_EQ(Column(kColumnBilling).back(), "100000.00");

    static HWND viewer;
    static bool stayedDuringFill;
    viewer = g_taskViewer;
    stayedDuringFill = false;
    turns = 0;
    g_captureStep = [] {
        if (++turns > 1) return;
        SendMessageA(g_taskViewer, WM_SYSCOMMAND, SC_CLOSE, 0);
        stayedDuringFill = IsWindow(viewer) && LiveTaskViewerRows() > 0;
    };
    ListAll(tasks);
    EXPECT_TRUE(stayedDuringFill);
    EXPECT_FALSE(IsWindow(viewer)) << "the close followed the fill";
    EXPECT_EQ(g_taskViewer, nullptr);
    EXPECT_EQ(LiveTaskViewerRows(), 0u);
    EXPECT_EQ(TrackedList::alive, 0);
}

// A window destroyed under its own work (its owner went) keeps its rows and
// result until the work is off the stack.
TEST_F(TaskViewerTest, AViewerDestroyedDuringItsFillFreesItsRowsAfterTheFill) {
    Open();
    FakeClock::Install();
    g_seams.monotonicMs = [] { return FakeClock::ms += 40; };
    static int turns;
    turns = 0;
    g_captureStep = [] {
        if (++turns == 1) DestroyWindow(g_taskViewer);
    };
    history_.all = std::vector<JobHistoryRecord>(5000, Task("task", 60));
    SendMessageA(GetDlgItem(g_taskViewer, IDC_TV_FIND_ALL), BM_CLICK, 0, 0);
    g_captureStep = nullptr;
    ASSERT_GT(turns, 1) << "the fill went on after the window went";
    EXPECT_EQ(g_taskViewer, nullptr);
    EXPECT_EQ(LiveTaskViewerRows(), 0u);
    EXPECT_EQ(TrackedList::alive, 0);
    Open();  // and it opens again
    EXPECT_EQ(ListView_GetItemCount(List()), 1);
}

// Memory that runs out in the refill that follows a long fill ends the
// refill, not the program; the user is told, and the next search works.
TEST_F(TaskViewerTest, MemoryRunningOutInTheRefillAfterALongFillIsReported) {
    Open();
    FakeClock::Install();
    g_seams.monotonicMs = [] { return FakeClock::ms += 40; };
    static int turns, textBlocks;
    turns = textBlocks = 0;
    g_captureStep = [] {
        if (++turns == 1) RefreshTaskViewer();
    };
    // The refill is the second fill to ask for its texts' block: memory runs
    // out from there on, until a message box is shown.
    g_taskViewerAlloc = [](UINT flags, SIZE_T bytes) {
        HLOCAL block = LocalAlloc(flags, bytes);
        s_allocationsFail = ++textBlocks == 2;
        return block;
    };
    g_seams.messageBox = [](HWND, const char* text, const char* caption, UINT flags) {
        s_allocationsFail = false;
        MessageBoxRecorder::boxes.push_back({text, caption, flags});
        return IDOK;
    };
    ListAll(std::vector<JobHistoryRecord>(5000, Task("task", 60)));
    s_allocationsFail = false;
    g_captureStep = nullptr;
    ASSERT_EQ(textBlocks, 2);
    ASSERT_EQ(MessageBoxRecorder::boxes.size(), 1u);
    EXPECT_EQ(MessageBoxRecorder::boxes[0].text,
              "There is not enough memory to list every task. Close other programs and search again.");
    EXPECT_EQ(MessageBoxRecorder::boxes[0].caption, "Hourloom");
    ASSERT_TRUE(g_taskViewer && IsWindow(g_taskViewer));
    EXPECT_EQ(ListView_GetItemCount(List()), 1) << "no rows rather than rows without a place";

    ListAll(std::vector<JobHistoryRecord>(3, Task("task", 60)));
    EXPECT_EQ(ListView_GetItemCount(List()), 4);
}

// The capture step of a long fill or sort asks for a Job Jacket and then for
// the program's end, as the tracker and the tray's Exit would from a message
// loop inside it. Neither comes while the work runs: the Job Jacket comes up
// after it, then the program ends, and no released memory is ever read (it
// is poisoned, see above).
class JacketAndExitDuringWork : public TaskViewerTest {
protected:
    void SetUp() override {
        TaskViewerTest::SetUp();
        static ATOM mainClass = [] {
            WNDCLASSA windowClass = {};
            windowClass.lpfnWndProc = MainWindowProc;
            windowClass.hInstance = GetModuleHandleA(nullptr);
            windowClass.lpszClassName = "TaskViewerTestMain";
            return RegisterClassA(&windowClass);
        }();
        ASSERT_TRUE(mainClass);
        g_mainWindow = CreateWindowA("TaskViewerTestMain", "", WS_OVERLAPPEDWINDOW, 0, 0, 300, 80, nullptr, nullptr,
                                     GetModuleHandleA(nullptr), nullptr);
        ASSERT_TRUE(g_mainWindow);
        TakeQueuedRequests();
        g_afterWorkInProgress = ResumeAfterWorkLater;
        g_exportFolderChecked = true;
        savedPreferences_ = g_preferences;
        g_preferences.allowExit = 1;
        g_preferences.serverFolder[0] = '\0';
        g_jobJacketDialog = [](HWND) {
            events.push_back("jacket");
            rowsAtJacket = LiveTaskViewerRows();
            char first[64] = "";
            if (g_taskViewer) ListView_GetItemText(List(), 0, kColumnDescription, first, sizeof first);
            firstRowAtJacket = first;
            return JobJacketAnswer::kCancelled;
        };
        g_shutDownRoutine = [] {
            events.push_back("shutdown");
            DestroyWindow(g_mainWindow);
        };
        events.clear();
        turns.clear();
        viewerStayed = true;
        g_quitPosted = false;
    }
    void TearDown() override {
        if (g_mainWindow) DestroyWindow(g_mainWindow);
        g_mainWindow = nullptr;
        TaskViewerTest::TearDown();
        g_shutDownRoutine = ShutDown;
        g_afterWorkInProgress = nullptr;
        g_shuttingDown = false;
        TakeQueuedRequests();
        g_preferences = savedPreferences_;
    }

    // The fake capture step: the first turn asks for a Job Jacket, the
    // second for the end of the program; every turn notes its time and
    // whether the viewer is still there.
    static void AskForJacketThenExit() {
        turns.push_back(FakeClock::ms);
        viewerStayed = viewerStayed && g_taskViewer && IsWindow(g_taskViewer);
        if (turns.size() == 1) {
            TaskRecord blank = {};
            QueueJobJacketRequest(ManualRequest(kRequestStartManual, blank));
            SendCaptureRequests(false);
        } else if (turns.size() == 2) {
            SendMessageA(g_mainWindow, WM_CLOSE, 0, 0);
        }
    }
    void AskDuringWork(bool sort, const char* firstRow);
    static std::vector<JobHistoryRecord> ManyTasks() {
        std::vector<JobHistoryRecord> tasks;
        for (int i = 0; i < 20000; ++i) tasks.push_back(Task(("task " + std::to_string(19999 - i)).c_str(), 60));
        return tasks;
    }

    static std::vector<std::string> events;
    static std::vector<uint64_t> turns;
    static bool viewerStayed;
    static size_t rowsAtJacket;
    static std::string firstRowAtJacket;
    JobJacketGuard jacket_;
    Preferences savedPreferences_;
};
std::vector<std::string> JacketAndExitDuringWork::events;
std::vector<uint64_t> JacketAndExitDuringWork::turns;
bool JacketAndExitDuringWork::viewerStayed;
size_t JacketAndExitDuringWork::rowsAtJacket;
std::string JacketAndExitDuringWork::firstRowAtJacket;

void JacketAndExitDuringWork::AskDuringWork(bool sort, const char* firstRow) {
    ShowTaskViewer();
    Pump();
    ASSERT_TRUE(g_taskViewer);
    history_.all = ManyTasks();
    FakeClock::Install();
    g_seams.monotonicMs = [] { return FakeClock::ms += 40; };
    if (sort) {
        SendMessageA(GetDlgItem(g_taskViewer, IDC_TV_FIND_ALL), BM_CLICK, 0, 0);
        ASSERT_EQ(ListView_GetItemCount(List()), 20001);
    }
    const uint64_t start = FakeClock::ms;
    g_captureStep = AskForJacketThenExit;
    if (sort) {
        // A click on the Description header, without the pump of ClickHeader.
        HWND header = ListView_GetHeader(List());
        RECT item;
        ASSERT_TRUE(Header_GetItemRect(header, kColumnDescription, &item));
        LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
        SendMessageA(header, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageA(header, WM_LBUTTONUP, 0, at);
    } else {
        SendMessageA(GetDlgItem(g_taskViewer, IDC_TV_FIND_ALL), BM_CLICK, 0, 0);
    }
    g_captureStep = nullptr;

    // The work is done, and nothing it was asked for has come yet.
    ASSERT_GE(turns.size(), 2u);
    EXPECT_TRUE(viewerStayed);
    EXPECT_TRUE(events.empty());
    ASSERT_TRUE(g_taskViewer && IsWindow(g_taskViewer));
    EXPECT_EQ(ListView_GetItemCount(List()), 20001);
    uint64_t last = start;
    for (uint64_t turn : turns) {
        EXPECT_LE(turn - last, 1000u) << "capture kept its turns";
        last = turn;
    }

    // From the message loop: the Job Jacket, then the end.
    Pump();
    EXPECT_EQ(events, (std::vector<std::string>{"jacket", "shutdown"}));
    EXPECT_EQ(rowsAtJacket, 20000u) << "the Job Jacket came after the whole work";
    EXPECT_EQ(firstRowAtJacket, firstRow);
    EXPECT_TRUE(g_quitPosted) << "the program's loop ends";
    EXPECT_EQ(g_mainWindow, nullptr);
    EXPECT_EQ(g_taskViewer, nullptr) << "the viewer went with the main window";
    EXPECT_EQ(LiveTaskViewerRows(), 0u);
    EXPECT_EQ(TrackedList::alive, 0);
    EXPECT_EQ(QueuedRequestCount(), 0u);
}

// The tasks come in the order "task 19999" down to "task 0".
TEST_F(JacketAndExitDuringWork, DuringAFill) { AskDuringWork(false, "task 19999"); }
TEST_F(JacketAndExitDuringWork, DuringASort) { AskDuringWork(true, "task 0"); }

}  // namespace
