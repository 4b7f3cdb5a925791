// The printed task list and timesheet: what reaches the paper, the totals the
// printout adds up itself, page breaks, and a print job whose steps fail.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "dialogs/task_viewer.h"
#include "foundation/preferences.h"
#include "foundation/text.h"
#include "foundation/user_files.h"
#include "printed_page.h"
#include "reports/export_print.h"
#include "reports/report_seams.h"
#include "support/fakes.h"
#include "task_list_fixture.h"

namespace {

// Drives PrintTaskList and PrintTimesheet against a fake printer that records the printout into a
// metafile, then reads back every drawn string with its position, boldness and colour. The fixture
// fills the task list with three rows, sets a rate of 12 per hour and the hours-and-minutes work
// time form, and marks the viewer open, restoring the changed globals afterwards. Each test checks
// which strings appear, their order down the page, their weight, and the counts of dialogs,
// document and page calls and device context releases. Expected totals are worked out here from
// the row values.
const char* const kHeaders[] = {"Description", "Client", "Task", "Application", "Date", "Work Time", "Billing", "Notes"};
// Footer of the first page; later pages differ only in the trailing page number, as the page-break
// test builds it.
const char kFirstFooter[] = "Brindlecove\x99 - Hourloom\x99 - page 1";

// Work times add to 50 + 20 + 5 = 75 minutes, shown as 1h 15m, and billing to 10.00 + 2.50 + .75 =
// 13.25; the three amounts have two, one and no digits before the point.
std::vector<TaskCells> ThreeTasks() {
    return {{"Report, draft", "Smith, Jones", "J-1", "Writer", "03/04/24 09:15 AM", "0h 50m", "10.00", "first pass"},
            {"Budget", "Acme", "J-2", "Sheets", "03/04/24 10:05 AM", "0h 20m", "2.50", "numbers"},
            {"Letter", "Birch", "J-3", "Writer", "03/04/24 10:12 AM", "0h 05m", ".75", "short"}};
}

// Every row is 10 minutes and 1.00, so 80 rows total 800 minutes, 13h 20m, and 80.00; the numbered
// descriptions let each row be counted on its own.
std::vector<TaskCells> ManyTasks(int count) {
    std::vector<TaskCells> tasks;
    for (int i = 0; i < count; ++i)
        tasks.push_back({"Task " + std::to_string(i), "Acme", "J", "Writer", "03/04/24 09:15 AM", "0h 10m", "1.00", ""});
    return tasks;
}

// Returns the first drawn string equal to text, or null; later duplicates such as repeated page
// headers are ignored.
const PrintedText* Find(const std::vector<PrintedText>& texts, const std::string& text) {
    for (const PrintedText& printed : texts)
        if (printed.text == text) return &printed;
    return nullptr;
}

// Counts exact matches, so headers and footers can be checked once per page and rows once in all.
int Count(const std::vector<PrintedText>& texts, const std::string& text) {
    int count = 0;
    for (const PrintedText& printed : texts) count += printed.text == text;
    return count;
}

class PrintedReports : public ::testing::Test {
protected:
    // The globals are saved before being changed so TearDown can put them back for the next test.
    void SetUp() override {
        savedPreferences_ = g_preferences;
        savedInfo_ = g_personalInfo;
        g_preferences.billingRate = 12;
        // 0 gives the hours-and-minutes form such as 0h 50m; the totals test also uses 1 for
        // decimal hours.
        g_preferences.workTimeDisplay = 0;
        // Both print functions do nothing while the viewer is closed.
        g_taskViewerOpen = true;
        // Resets the fake's counters and routes the print seams to it before any print call.
        FakePrinter::Install();
        tasks_.Fill(ThreeTasks(), TotalsRow());
    }
    void TearDown() override {
        g_taskViewerOpen = false;
        g_preferences = savedPreferences_;
        g_personalInfo = savedInfo_;
    }
    // A job that ran through: one dialog, one document of a single page, and the device context
    // released once.
    void ExpectOneCompleteJob() const {
        EXPECT_EQ(FakePrinter::dialogs, 1);
        EXPECT_EQ(FakePrinter::startDocs, 1);
        EXPECT_EQ(FakePrinter::startPages, 1);
        EXPECT_EQ(FakePrinter::endPages, 1);
        EXPECT_EQ(FakePrinter::endDocs, 1);
        EXPECT_EQ(FakePrinter::releasedDcs, 1);
    }

    SeamsGuard seams_;
    ReportSeamsGuard reportSeams_;
    Preferences savedPreferences_;
    PersonalInfo savedInfo_;
    TaskListFixture tasks_;
};

TEST_F(PrintedReports, TaskListPrintsTheListedRowsAndTotalsOfItsOwn) {
    // 0 means the job finished; a failed step returns 1, as tested below.
    ASSERT_EQ(PrintTaskList(tasks_.list()), 0);
    ExpectOneCompleteJob();
    EXPECT_EQ(FakePrinter::documentName, "Hourloom Tasks");
    const auto texts = FakePrinter::Texts();

    for (const char* header : kHeaders) {
        const PrintedText* printed = Find(texts, header);
        ASSERT_TRUE(printed) << header;
        EXPECT_TRUE(printed->bold) << header;
    }
    for (const TaskCells& row : ThreeTasks())
        for (const std::string& cell : row) {
            const PrintedText* printed = Find(texts, cell);
            ASSERT_TRUE(printed) << cell;
            EXPECT_FALSE(printed->bold) << cell;
        }
    // The totals come from the printed rows and the current rate, never from
    // the viewer's totals row.
    for (const char* total : {"Billing Rate: 12.00 per hour", "Total", "1h 15m", "13.25"}) {
        const PrintedText* printed = Find(texts, total);
        ASSERT_TRUE(printed) << total;
        EXPECT_TRUE(printed->bold) << total;
    }
    // None of these is the rate set in SetUp or a sum of the printed rows, so finding one would
    // mean a value was copied.
    for (const char* copied : {"Billing Rate: 10.00 per hour", "9h 99m", "999.99"})
        EXPECT_FALSE(Find(texts, copied)) << copied;

    const PrintedText* footer = Find(texts, kFirstFooter);
    ASSERT_TRUE(footer);
    EXPECT_FALSE(footer->bold);
    // Top to bottom: header, the rows in list order, totals, footer.
    int y = Find(texts, "Description")->y;
    for (const char* next : {"Report, draft", "Budget", "Letter", "Total", kFirstFooter}) {
        EXPECT_GT(Find(texts, next)->y, y) << next;
        y = Find(texts, next)->y;
    }
    // Amounts line up on their decimal point: one width of "0" per missing digit.
    const int tens = Find(texts, "10.00")->x, units = Find(texts, "2.50")->x, cents = Find(texts, ".75")->x;
    // 10.00 has one more digit than 2.50, which has one more than .75, so each starts one digit
    // width further right.
    EXPECT_GT(units - tens, 0);
    EXPECT_EQ(cents - units, units - tens);
}

TEST_F(PrintedReports, TotalsAddUpThePrintedRowsInEitherWorkTimeDisplay) {
    // Each case gives the work time and billing cells of its rows and the totals expected from
    // adding them.
    struct Case {
        int16_t display;
        std::vector<std::pair<const char*, const char*>> rows;  // work time, billing
        const char* workTotal;
        const char* billingTotal;
        bool withTotals;
    } cases[] = {
        {0, {{"0h 50m", "8.33"}, {"0h 20m", "3.33"}, {"0h 05m", ".83"}}, "1h 15m", "12.49", true},
        {0, {{"99h 30m", "10.00"}, {"0h 45m", "2.50"}}, "100h 15m", "12.50", true},
        // Decimal hours add up the minutes they stand for: 50 + 20 + 5 minutes.
        {1, {{"0.83", "8.33"}, {"0.33", "3.33"}, {"0.08", ".83"}}, "1.25", "12.49", true},
        {0, {}, "0h 00m", ".00", true},
        {0, {{"1h 00m", "-10.00"}, {"0h 05m", "-.83"}}, "1h 05m", "-10.83", true},
        // Without a totals row the last task is still printed and counted.
        {0, {{"0h 50m", "8.33"}, {"0h 20m", "3.33"}}, "1h 10m", "11.66", false},
    };
    // The first case adds the printed 8.33 + 3.33 + .83 = 12.49, not 75 minutes at 12 per hour,
    // which is 15.00; the second passes two hour digits, 99h 30m + 0h 45m = 100h 15m; negatives
    // add to -10.83.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.workTotal);
        // In decimal form the expected 1.25 differs from adding the printed 0.83 + 0.33 + 0.08,
        // which gives 1.24.
        g_preferences.workTimeDisplay = c.display;
        std::vector<TaskCells> tasks;
        for (const auto& row : c.rows) tasks.push_back({"Task", "Acme", "J", "Writer", "", row.first, row.second, ""});
        // The third argument says whether a totals row follows the tasks; in the last case 50 + 20
        // minutes make 1h 10m and 8.33 + 3.33 make 11.66.
        tasks_.Fill(tasks, TotalsRow(), c.withTotals);
        // Reinstalled per case so Texts reads only this case's printout.
        FakePrinter::Install();
        ASSERT_EQ(PrintTaskList(tasks_.list()), 0);
        const auto texts = FakePrinter::Texts();
        EXPECT_TRUE(Find(texts, "Description"));
        EXPECT_TRUE(Find(texts, "Total"));
        EXPECT_TRUE(Find(texts, c.workTotal));
        EXPECT_TRUE(Find(texts, c.billingTotal));
    }
}

TEST_F(PrintedReports, LongListsBreakIntoPagesEachWithHeaderAndFooter) {
    // Eighty rows must run onto at least a second page.
    tasks_.Fill(ManyTasks(80), TotalsRow());
    ASSERT_EQ(PrintTaskList(tasks_.list()), 0);
    const int pages = FakePrinter::startPages;
    ASSERT_GE(pages, 2);
    EXPECT_EQ(FakePrinter::endPages, pages);
    EXPECT_EQ(FakePrinter::endDocs, 1);
    const auto texts = FakePrinter::Texts();
    // The column header is printed once on every page.
    EXPECT_EQ(Count(texts, "Description"), pages);
    for (int page = 1; page <= pages; ++page)
        EXPECT_EQ(Count(texts, "Brindlecove\x99 - Hourloom\x99 - page " + std::to_string(page)), 1) << page;
    // Each row appears exactly once, so no row is lost or repeated at a page break.
    for (int i = 0; i < 80; ++i) EXPECT_EQ(Count(texts, "Task " + std::to_string(i)), 1) << i;
    // The totals cover all 80 rows across the pages.
    EXPECT_TRUE(Find(texts, "13h 20m"));
    EXPECT_TRUE(Find(texts, "80.00"));
}

TEST_F(PrintedReports, TimesheetIsHeadedByThePersonalInformation) {
    FakeClock::Install(1000, 1699963200);  // noon UTC, 14 November 2023
    // Zero-initialised so the fields not set here are empty.
    PersonalInfo info = {};
    CopyText(info.name, "Pat Example");
    CopyText(info.company, "Example Works");
    CopyText(info.address, "1 Main St");
    CopyText(info.city, "Springfield");
    CopyText(info.state, "IL");
    CopyText(info.zip, "62701");
    CopyText(info.phone, "555-0100");
    CopyText(info.fax, "555-0101");
    CopyText(info.email, "pat@example.com");
    g_personalInfo = info;

    ASSERT_EQ(PrintTimesheet(tasks_.list()), 0);
    ExpectOneCompleteJob();
    EXPECT_EQ(FakePrinter::documentName, "Hourloom Timesheet");
    const auto texts = FakePrinter::Texts();

    const PrintedText* title = Find(texts, "TIMESHEET");
    ASSERT_TRUE(title);
    EXPECT_TRUE(title->bold);
    EXPECT_EQ(title->colour, RGB(125, 125, 125));
    struct Line {
        const char* text;
        bool bold;
    } head[] = {{"Pat Example", true}, {"Example Works", true}, {"1 Main St", false},
                {"Springfield, IL, 62701", false}, {"Phone: 555-0100", false}, {"Fax: 555-0101", false},
                {"pat@example.com", false}, {"Date: 11/14/23", true}, {"Description", true}};
    // Each line must sit below the one before, starting from the grey title, and be drawn in
    // black.
    int y = title->y;
    for (const Line& line : head) {
        const PrintedText* printed = Find(texts, line.text);
        ASSERT_TRUE(printed) << line.text;
        EXPECT_GT(printed->y, y) << line.text;
        EXPECT_EQ(printed->bold, line.bold) << line.text;
        EXPECT_EQ(printed->colour, RGB(0, 0, 0)) << line.text;
        y = printed->y;
    }
    EXPECT_GT(title->x, Find(texts, "Pat Example")->x);  // right-aligned

    // Columns up to the billing; the notes stay off the timesheet.
    for (int c = 0; c < 7; ++c) EXPECT_TRUE(Find(texts, kHeaders[c])) << kHeaders[c];
    EXPECT_FALSE(Find(texts, "Notes"));
    // row[0] is the description and row[7] the notes cell.
    for (const TaskCells& row : ThreeTasks()) {
        EXPECT_TRUE(Find(texts, row[0])) << row[0];
        EXPECT_FALSE(Find(texts, row[7])) << row[7];
    }
    for (const char* total : {"Total", "1h 15m", "13.25", kFirstFooter}) EXPECT_TRUE(Find(texts, total)) << total;
}

// The record comes from a file, where a field may fill its slot without a terminator.
TEST_F(PrintedReports, TimesheetStopsAFieldAtTheEndOfItsSlot) {
    PersonalInfo info = {};
    // Fills the slot completely, leaving no terminator inside it.
    memset(info.name, 'N', sizeof info.name);
    CopyText(info.company, "Example Works");
    g_personalInfo = info;
    ASSERT_EQ(PrintTimesheet(tasks_.list()), 0);
    const auto texts = FakePrinter::Texts();
    // The name prints as exactly the slot's length, so reading stops at the slot's end instead of
    // running on into the next field.
    EXPECT_TRUE(Find(texts, std::string(sizeof info.name, 'N')));
    EXPECT_TRUE(Find(texts, "Example Works"));
}

TEST_F(PrintedReports, AFailingPrintStepEndsTheJobAndReportsIt) {
    // Each case fails one printer step on its given call and lists the page and end-document
    // counts expected once the job stops.
    struct Case {
        FakePrinter::Step step;
        int occurrence;
        int tasks;
        int startPages, endDocs;
    } cases[] = {
        {FakePrinter::kStartDoc, 1, 3, 0, 0},
        {FakePrinter::kStartPage, 1, 3, 1, 1},
        {FakePrinter::kEndPage, 1, 80, 1, 1},   // the printer fails after the first page
        {FakePrinter::kStartPage, 2, 80, 2, 1},
        {FakePrinter::kEndDoc, 1, 3, 1, 1},
    };
    // Failing StartDoc skips the pages and EndDoc; a failing first StartPage or EndPage still
    // reaches EndDoc; failing EndPage on an 80-row list stops before a second StartPage; every
    // case returns 1 and releases the context once.
    for (const Case& c : cases) {
        SCOPED_TRACE("step " + std::to_string(c.step) + " call " + std::to_string(c.occurrence));
        tasks_.Fill(ManyTasks(c.tasks), TotalsRow());
        for (auto print : {PrintTaskList, PrintTimesheet}) {
            FakePrinter::Install();
            // FailAt must follow Install, which clears any failing step.
            FakePrinter::FailAt(c.step, c.occurrence);
            EXPECT_EQ(print(tasks_.list()), 1);
            EXPECT_EQ(FakePrinter::startDocs, 1);
            EXPECT_EQ(FakePrinter::startPages, c.startPages);
            EXPECT_EQ(FakePrinter::endDocs, c.endDocs);
            EXPECT_EQ(FakePrinter::releasedDcs, 1);
        }
    }
}

TEST_F(PrintedReports, NothingIsPrintedWhenTheDialogIsCancelledOrTheViewerClosed) {
    for (auto print : {PrintTaskList, PrintTimesheet}) {
        FakePrinter::Install();
        // A cancelled dialog still returns 0, and with no device context created there is nothing
        // to release.
        FakePrinter::Cancel();
        EXPECT_EQ(print(tasks_.list()), 0);
        EXPECT_EQ(FakePrinter::dialogs, 1);
        EXPECT_EQ(FakePrinter::startDocs, 0);
        EXPECT_EQ(FakePrinter::releasedDcs, 0);

        FakePrinter::Install();
        // A closed viewer stops the call before the dialog is shown.
        g_taskViewerOpen = false;
        EXPECT_EQ(print(tasks_.list()), 0);
        EXPECT_EQ(FakePrinter::dialogs, 0);
        // Reopened so the next print function in the loop finds the viewer open.
        g_taskViewerOpen = true;
    }
}

}  // namespace
