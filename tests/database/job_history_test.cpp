// The task history: field round trips, conversions, finding a document's
// latest task, the Task Viewer's lists and deleting exactly one task.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "database/table_set.h"
#include "foundation/seams.h"
#include "resources/string_ids.h"
#include "support/fakes.h"
#include "table_fixture.h"

namespace {

constexpr uint32_t kAfter2038 = 4102444800u;  // 2100-01-01
constexpr uint32_t kCode = 0x01FFFFFFu;       // bytes FF FF FF 01

SYSTEMTIME Day(int year, int month, int day) {
    SYSTEMTIME t = {};
    t.wYear = static_cast<WORD>(year);
    t.wMonth = static_cast<WORD>(month);
    t.wDay = static_cast<WORD>(day);
    return t;
}

class JobHistoryTest : public TableFolderTest {
protected:
    void SetUp() override {
        TableFolderTest::SetUp();
        FakeClock::Install(1000, LocalDayTime(Day(2024, 5, 15), 12, 0, 0));
        table_.reset(new CJobHistoryTable(MakeTableSettings(kStrJobHistoryTable)));
        ASSERT_TRUE(table_->IsOpen());
    }
    void TearDown() override {
        table_.reset();
        TableFolderTest::TearDown();
    }
    static JobHistoryRecord Row(const char* description, uint32_t start, uint32_t end) {
        JobHistoryRecord row = {};
        strcpy(row.description, description);
        strcpy(row.client, "Acme");
        strcpy(row.jobNumber, "J-1");
        strcpy(row.application, "Sketcher");
        memcpy(row.applicationCode, &kCode, 4);
        row.start = start;
        row.end = end;
        return row;
    }
    static std::string Descriptions(CJobHistoryList* list) {
        std::unique_ptr<CJobHistoryList> owned(list);
        std::string all;
        for (uint32_t i = 0; i < list->GetCount(); ++i) all += MemberText(list->CopyAt(i).description) + ";";
        return all;
    }
    uint32_t At(int day, int hour) { return LocalDayTime(Day(2024, 5, day), hour, 0, 0); }

    SeamsGuard seams_;
    std::unique_ptr<CJobHistoryTable> table_;
};

TEST_F(JobHistoryTest, EveryFieldRoundTrips) {
    JobHistoryRecord row = Row("plan.dwg", kAfter2038, kAfter2038 + 3600);
    memset(row.category, 'C', sizeof row.category);  // full width: no terminator
    strcpy(row.activity, "ABCD:Drawing");
    strcpy(row.costCategory, "DSN:Design");
    row.revision = static_cast<int8_t>(200);
    memset(row.user, 'U', sizeof row.user);
    strcpy(row.comment, "it's \"done\"");
    row.elapsed = 3000000000u;
    row.billing = 3600;
    row.keys = 0xFFFFFFFFu;
    row.clicks = 12;
    row.rate = 99.5;  // never read back
    EXPECT_EQ(1u, table_->AddRow(&row));
    table_.reset(new CJobHistoryTable(MakeTableSettings(kStrJobHistoryTable)));
    EXPECT_EQ(1u, table_->GetRecordCount());
    ASSERT_EQ(0, table_->GoTop());
    JobHistoryRecord back;
    table_->ReadCurrentRow(&back);
    EXPECT_EQ(std::string(32, 'C'), MemberText(back.category));
    EXPECT_STREQ("ABCD:Drawing", back.activity);
    EXPECT_STREQ("DSN:Design", back.costCategory);
    EXPECT_EQ(200, static_cast<uint8_t>(back.revision));
    EXPECT_STREQ("Acme", back.client);
    EXPECT_EQ(std::string(64, 'U'), MemberText(back.user));
    EXPECT_STREQ("plan.dwg", back.description);
    EXPECT_STREQ("it's \"done\"", back.comment);
    EXPECT_EQ(kAfter2038, back.start);
    EXPECT_EQ(kAfter2038 + 3600, back.end);
    EXPECT_EQ(3000000000u, back.elapsed);
    EXPECT_EQ(0xFFFFFFFFu, back.keys);
    EXPECT_EQ(12u, back.clicks);
    EXPECT_STREQ("Sketcher", back.application);
    EXPECT_EQ(0, memcmp(back.applicationCode, &kCode, 4));
    EXPECT_EQ(0.0, back.rate);
}

TEST_F(JobHistoryTest, FindByDocumentReturnsTheLatestStartOfThatApplication) {
    JobHistoryRecord older = Row("O'Hara plan.dwg", At(1, 9), At(1, 10));
    JobHistoryRecord latest = Row("O'Hara plan.dwg", At(3, 9), At(3, 10));
    JobHistoryRecord otherApp = Row("O'Hara plan.dwg", At(4, 9), At(4, 10));
    memcpy(otherApp.applicationCode, "ABCD", 4);
    table_->AddRow(&older);
    table_->AddRow(&latest);
    table_->AddRow(&otherApp);
    JobHistoryRecord found;
    ASSERT_TRUE(table_->FindByDocument(kCode, "O'Hara plan.dwg", &found));
    EXPECT_EQ(At(3, 9), found.start);
    EXPECT_FALSE(table_->FindByDocument(kCode, "O'Hara", &found));
    EXPECT_FALSE(table_->FindByDocument(0, "O'Hara plan.dwg", &found));
}

TEST_F(JobHistoryTest, ListsSelectByEndDay) {
    JobHistoryRecord rows[] = {Row("today", At(15, 9), At(15, 10)), Row("earlier", At(2, 9), At(2, 10)),
                               Row("tomorrow", At(16, 9), At(16, 10))};
    for (const JobHistoryRecord& row : rows) table_->AddRow(&row);
    EXPECT_EQ("today;", Descriptions(table_->ListToday()));
    EXPECT_EQ("today;earlier;", Descriptions(table_->ListAllTasks()));
    EXPECT_EQ("tomorrow;today;earlier;",
              Descriptions(table_->SearchTasks("", "", Day(2024, 5, 1), Day(2024, 5, 16))));
    EXPECT_EQ("", Descriptions(table_->SearchTasks("", "", Day(2024, 5, 16), Day(2024, 5, 1))));
}

TEST_F(JobHistoryTest, SearchMatchesTheClientExactlyAndTheTextAnywhere) {
    JobHistoryRecord rows[] = {Row("Bridge Plan.dwg", At(5, 9), At(5, 10)), Row("notes.txt", At(6, 9), At(6, 10)),
                               Row("other.dwg", At(7, 9), At(7, 10))};
    strcpy(rows[1].comment, "about the BRIDGE");
    strcpy(rows[2].client, "Acme Two");
    strcpy(rows[2].jobNumber, "it's");
    for (const JobHistoryRecord& row : rows) table_->AddRow(&row);
    SYSTEMTIME from = Day(2024, 5, 1), to = Day(2024, 5, 31);
    struct Case {
        const char* text;
        const char* client;
        const char* expected;
    } cases[] = {
        {"", "Acme", "notes.txt;Bridge Plan.dwg;"},
        {"", "Acme Two", "other.dwg;"},
        {"", "Acm", ""},
        {"bridge", "", "notes.txt;Bridge Plan.dwg;"},
        {"bridge", "Acme", "notes.txt;Bridge Plan.dwg;"},
        {"bridge", "Acme Two", ""},
        {"SKETCH", "", "other.dwg;notes.txt;Bridge Plan.dwg;"},  // APP
        {"it's", "", "other.dwg;"},                               // NUMBER, quoted
        {"plan.dwg", "", "Bridge Plan.dwg;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + "/" + c.client);
        EXPECT_EQ(c.expected, Descriptions(table_->SearchTasks(c.text, c.client, from, to)));
    }
}

TEST_F(JobHistoryTest, DeleteRemovesExactlyTheOneTaskAmongLookAlikes) {
    JobHistoryRecord rows[] = {Row("O'Hara.dwg", At(1, 9), At(1, 10)), Row("O'Hara.dwg", At(2, 9), At(2, 10)),
                               Row("O'Hara.dwg", At(3, 9), At(3, 10))};
    for (const JobHistoryRecord& row : rows) table_->AddRow(&row);
    EXPECT_TRUE(table_->DeleteMatchingTasks("O'Hara.dwg", "Acme", "J-1", "Sketcher", At(2, 9), At(2, 10)));
    EXPECT_EQ(2u, table_->GetRecordCount());
    EXPECT_FALSE(table_->DeleteMatchingTasks("O'Hara.dwg", "Acme", "J-1", "Sketcher", At(2, 9), At(2, 10)));
    std::unique_ptr<CJobHistoryList> left(table_->SearchTasks("", "", Day(2024, 5, 1), Day(2024, 5, 31)));
    ASSERT_EQ(2u, left->GetCount());
    EXPECT_EQ(At(3, 9), left->CopyAt(0).start);
    EXPECT_EQ(At(1, 9), left->CopyAt(1).start);
}

class TaskConversionTest : public TableFolderTest {
protected:
    void TearDown() override {
        CloseAllTables();
        delete g_jobHistoryTable;
        g_jobHistoryTable = nullptr;
        g_applicationNameLookup = nullptr;
        TableFolderTest::TearDown();
    }
};

TEST_F(TaskConversionTest, TaskBecomesARowAndComesBack) {
    {
        CCatTitleTable categories(MakeTableSettings(kStrCatTitleTable));
        CatTitleRow category = {3, {}};
        PutPrefixed(category.name, "Design");
        categories.AddRow(category);
        CAppCatTable activities(MakeTableSettings(kStrAppCatTable));
        AppCatRow activity = {};
        PutPrefixed(activity.cat, "Design");
        activity.idx = 2;
        PutPrefixed(activity.code, "LONG");
        PutPrefixed(activity.name, "A name of thirty-one characters");
        activities.AddRow(activity);
        CCostCatTable costs(MakeTableSettings(kStrCostCatTable));
        costs.AddRow(5, "DSN", "Design work", 0);
    }
    OpenAllTables(true);
    g_applicationNameLookup = [](uint32_t id, char* out) {
        if (id != kCode) return false;
        strcpy(out, "Sketcher");
        return true;
    };
    DocumentRecord document = {};
    document.start = kAfter2038;
    document.end = kAfter2038 + 60;
    document.keystrokes = -1;
    document.mouseClicks = 4;
    document.task.category = 3;
    document.task.activity = 2;
    document.task.costCategory = 5;
    document.task.revision = 130;
    strcpy(document.task.description, "plan.dwg");
    strcpy(document.task.client, "Acme");
    strcpy(document.task.comment, "first pass");
    g_jobHistoryTable->AddTask(&document, kCode);

    JobHistoryRecord row;
    ASSERT_TRUE(g_jobHistoryTable->FindByDocument(kCode, "plan.dwg", &row));
    EXPECT_STREQ("Design", row.category);
    EXPECT_EQ("LONG:A name of thirty-one charac", MemberText(row.activity));  // cut to 32
    EXPECT_STREQ("DSN:Design work", row.costCategory);
    EXPECT_STREQ("Sketcher", row.application);
    EXPECT_EQ(0xFFFFFFFFu, row.keys);
    TaskRecord task;
    g_jobHistoryTable->RowToTask(&row, &task);
    EXPECT_EQ(3, task.category);
    EXPECT_EQ(2, task.activity);  // found again from the cut text
    EXPECT_EQ(5, task.costCategory);
    EXPECT_EQ(130, task.revision);
    EXPECT_STREQ("plan.dwg", task.description);
    EXPECT_STREQ("first pass", task.comment);
}

}  // namespace
