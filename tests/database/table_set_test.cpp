// Opening the table set, the two-level lists, the minimum-data check and
// saving the client list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "database/table_set.h"
#include "resources/string_ids.h"
#include "table_fixture.h"

namespace {

class TableSetTest : public TableFolderTest {
protected:
    void TearDown() override {
        CloseAllTables();
        delete g_jobHistoryTable;
        g_jobHistoryTable = nullptr;
        TableFolderTest::TearDown();
    }
    // Writes rows through short-lived table objects, before the set opens.
    void AddCategory(int idx, const std::string& name) {
        CCatTitleTable table(MakeTableSettings(kStrCatTitleTable));
        CatTitleRow row = {};
        row.idx = idx;
        PutPrefixed(row.name, name);
        table.AddRow(row);
    }
    void AddActivity(const std::string& cat, int idx, const std::string& code) {
        CAppCatTable table(MakeTableSettings(kStrAppCatTable));
        AppCatRow row = {};
        PutPrefixed(row.cat, cat);
        row.idx = idx;
        PutPrefixed(row.code, code);
        PutPrefixed(row.name, code + " work");
        table.AddRow(row);
    }
    void AddCostCategory(int idx) {
        CCostCatTable table(MakeTableSettings(kStrCostCatTable));
        table.AddRow(idx, "CC", "Cost", 0);
    }
    void AddClient(const std::string& name) {
        CClientTable table(MakeTableSettings(kStrClientTable));
        char prefixed[65] = {};
        PutPrefixed(prefixed, name);
        table.AddRow(prefixed);
    }
    void AddJob(const std::string& client, const std::string& number) {
        CJobListTable table(MakeTableSettings(kStrJobListTable));
        JobRow row = {};
        PutPrefixed(row.client, client);
        PutPrefixed(row.number, number);
        table.AddRow(row);
    }
    static std::string Jobs(uint32_t client) {
        ClientEntry entry = g_clientList->CopyAt(client);
        std::string numbers;
        for (uint32_t i = 1; entry.jobs && i < entry.jobs->GetCount(); ++i)
            numbers += MemberText(entry.jobs->CopyAt(i).number) + " ";
        return numbers;
    }
};

TEST_F(TableSetTest, EmptyTablesGiveBlankListsAndNoMinimumData) {
    OpenAllTables(true);
    ASSERT_NE(nullptr, g_categoryList);
    EXPECT_EQ(1u, g_categoryList->GetCount());
    EXPECT_EQ(1u, g_costCategoryList->GetCount());
    EXPECT_EQ(1u, g_clientList->GetCount());
    EXPECT_EQ(1u, g_userList->GetCount());
    EXPECT_EQ(0u, g_rateNameList->GetCount());
    EXPECT_FALSE(HasMinimumListData());
}

TEST_F(TableSetTest, MinimumDataNeedsAnActivityACostCategoryAndAJob) {
    AddCategory(1, "Design");
    AddCostCategory(1);
    AddClient("Acme");
    AddJob("Acme", "J-1");
    OpenAllTables(true);
    EXPECT_FALSE(HasMinimumListData());  // the category has no activity
    CloseAllTables();
    AddActivity("Design", 1, "SKT");
    OpenAllTables(false);
    EXPECT_TRUE(HasMinimumListData());
}

TEST_F(TableSetTest, TwoLevelListsHoldEachCategorysActivitiesAndEachClientsJobs) {
    AddCategory(1, "Design");
    AddCategory(2, "Admin");
    AddActivity("Admin", 1, "MAIL");
    AddActivity("Design", 1, "SKT");
    AddActivity("Design", 2, "INK");
    AddClient("Acme");
    AddClient("Bolt");
    AddClient("Cord");
    AddJob("Bolt", "B-2");
    AddJob("Acme", "A-1");
    AddJob("Bolt", "B-1");
    OpenAllTables(true);

    ASSERT_EQ(3u, g_categoryList->GetCount());
    CatTitleEntry design = g_categoryList->CopyAt(1), admin = g_categoryList->CopyAt(2);
    EXPECT_STREQ("Design", design.name);
    ASSERT_EQ(3u, design.activities->GetCount());
    EXPECT_STREQ("SKT", design.activities->CopyAt(1).code);
    EXPECT_STREQ("INK", design.activities->CopyAt(2).code);
    ASSERT_EQ(2u, admin.activities->GetCount());
    EXPECT_STREQ("MAIL", admin.activities->CopyAt(1).code);

    ASSERT_EQ(4u, g_clientList->GetCount());
    EXPECT_STREQ("Acme", g_clientList->CopyAt(1).name);
    EXPECT_EQ("A-1 ", Jobs(1));
    EXPECT_EQ("B-1 B-2 ", Jobs(2));
    EXPECT_EQ("", Jobs(3));
}

TEST_F(TableSetTest, SavingTheClientListKeepsEveryStoredJob) {
    AddClient("Acme");
    AddClient("Bolt");
    AddJob("Acme", "A-1");
    AddJob("Bolt", "B-1");
    OpenAllTables(true);
    // The Edit Client List dialog drops Acme and adds a client with a new job.
    delete g_clientList->CopyAt(1).jobs;
    g_clientList->RemoveAt(1);
    ClientEntry added = {};
    strcpy(added.name, "Cord");
    added.jobs = new CJobEntryArray();
    JobEntry blank = {}, job = {};
    strcpy(job.number, "C-1");
    added.jobs->TypedAdd(blank);
    added.jobs->TypedAdd(job);
    g_clientList->TypedAdd(added);
    g_clientTable->SaveClientList(g_clientList);
    g_clientTable->SaveClientList(g_clientList);  // saving twice adds nothing twice

    CloseAllTables();
    OpenAllTables(false);
    ASSERT_EQ(3u, g_clientList->GetCount());
    EXPECT_STREQ("Bolt", g_clientList->CopyAt(1).name);
    EXPECT_STREQ("Cord", g_clientList->CopyAt(2).name);
    EXPECT_EQ("B-1 ", Jobs(1));
    EXPECT_EQ("C-1 ", Jobs(2));
    EXPECT_EQ(3u, g_jobListTable->GetRecordCount());  // Acme's job is still stored
}

TEST_F(TableSetTest, ReopeningKeepsTheTaskHistoryAndRelinksIt) {
    AddCategory(4, "Design");
    OpenAllTables(true);
    CJobHistoryTable* history = g_jobHistoryTable;
    JobHistoryRecord row = {};
    strcpy(row.description, "plan.dwg");
    history->AddRow(&row);
    CloseAllTables();
    EXPECT_EQ(history, g_jobHistoryTable);
    OpenAllTables(false);
    EXPECT_EQ(history, g_jobHistoryTable);
    EXPECT_EQ(1u, g_jobHistoryTable->GetRecordCount());
    DocumentRecord document = {};
    document.task.category = 4;
    JobHistoryRecord converted;
    g_jobHistoryTable->TaskToRow(&document, kUnknownAppId, &converted);
    EXPECT_STREQ("Design", converted.category);  // linked to the new category table
}

}  // namespace
