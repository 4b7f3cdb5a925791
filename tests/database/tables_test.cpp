// The small tables: create, reopen, round trips, list order, lookups, and
// what happens to a table that exists but cannot be used.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "database/category_tables.h"
#include "database/client_tables.h"
#include "database/cost_category_table.h"
#include "database/db_engine.h"
#include "database/job_history_layout.h"
#include "database/rate_user_tables.h"
#include "database/table_layouts.h"
#include "database/table_set.h"
#include "resources/string_ids.h"
#include "support/temp_dir.h"
#include "table_fixture.h"

namespace {

class TablesTest : public TableFolderTest {};

void AddCategory(CCatTitleTable& table, int idx, const std::string& name) {
    CatTitleRow row = {};
    row.idx = idx;
    PutPrefixed(row.name, name);
    table.AddRow(row);
}

void AddActivity(CAppCatTable& table, const std::string& cat, int idx, const std::string& code,
                 const std::string& name) {
    AppCatRow row = {};
    PutPrefixed(row.cat, cat);
    row.idx = idx;
    PutPrefixed(row.code, code);
    PutPrefixed(row.name, name);
    table.AddRow(row);
}

TEST_F(TablesTest, EveryTableIsCreatedInAnEmptyFolderAndReopens) {
    struct Case {
        int nameId;
        const char* file;
    } cases[] = {{kStrCatTitleTable, "cattitle"}, {kStrAppCatTable, "appcat"},   {kStrCostCatTable, "costcat"},
                 {kStrClientTable, "client"},     {kStrJobListTable, "joblist"}, {kStrUsersTable, "users"},
                 {kStrRateNameTable, "ratename"}, {kStrJobHistoryTable, "jobhistory"}};
    OpenAllTables(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_TRUE(FileExists(PathOf(std::string(c.file) + ".dbf")));
        EXPECT_TRUE(FileExists(PathOf(std::string(c.file) + ".cdx")));
    }
    CDbTable* tables[] = {g_catTitleTable, g_appCatTable, g_costCatTable, g_clientTable,
                          g_jobListTable,  g_usersTable,  g_rateNameTable, g_jobHistoryTable};
    for (CDbTable* table : tables) {
        ASSERT_NE(nullptr, table);
        EXPECT_TRUE(table->IsOpen()) << table->FileName();
        EXPECT_EQ(0u, table->GetRecordCount());
    }
    AddCategory(*g_catTitleTable, 1, "Design");
    CloseAllTables();
    OpenAllTables(true);
    EXPECT_EQ(1u, g_catTitleTable->GetRecordCount());
    CloseAllTables();
    delete g_jobHistoryTable;
    g_jobHistoryTable = nullptr;
}

// The table files keep nothing after their end-of-file byte, so an index
// that is deleted gets its tags from the table classes that declare them.
TEST_F(TablesTest, EveryTableGetsItsDeclaredTagsBackWhenItsIndexIsDeleted) {
    struct Case {
        const char* file;
        const TAG4INFO* tags;
    } cases[] = {
        {"cattitle", kCatTitleTags}, {"appcat", kAppCatTags},   {"costcat", kCostCatTags},
        {"client", kClientTags},     {"joblist", kJobListTags}, {"users", kUsersTags},
        {"ratename", kRateNameTags}, {"jobhistory", kJobHistoryTags},
    };
    OpenAllTables(true);
    AddCategory(*g_catTitleTable, 1, "Design");
    AddActivity(*g_appCatTable, "Design", 1, "DRAW", "Drawing");
    CloseAllTables();
    for (const Case& c : cases) {
        std::string bytes = ReadFileBytes(PathOf(std::string(c.file) + ".dbf"));
        ASSERT_GE(bytes.size(), 32u) << c.file;
        auto le = [&bytes](size_t at, int n) {
            uint32_t v = 0;
            for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
            return v;
        };
        EXPECT_EQ(le(8, 2) + le(4, 4) * le(10, 2) + 1, bytes.size()) << c.file << ": nothing after the end";
        ASSERT_TRUE(DeleteFileA(PathOf(std::string(c.file) + ".cdx").c_str())) << c.file;
    }

    OpenAllTables(true);
    CDbTable* tables[] = {g_catTitleTable, g_appCatTable, g_costCatTable, g_clientTable,
                          g_jobListTable,  g_usersTable,  g_rateNameTable, g_jobHistoryTable};
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.file);
        EXPECT_TRUE(FileExists(PathOf(std::string(c.file) + ".cdx")));
        ASSERT_NE(nullptr, tables[i]);
        CDbEngineFile file;
        tables[i]->GetDataFile(&file);
        ASSERT_NE(nullptr, file.Handle());
        for (const TAG4INFO* t = c.tags; t->name; ++t) {
            TAG4* tag = d4tag(file.Handle(), t->name);
            ASSERT_NE(nullptr, tag) << t->name;
            EXPECT_STREQ(t->name, t4alias(tag));
        }
    }
    EXPECT_EQ(1u, g_appCatTable->GetRecordCount());
    CloseAllTables();
    delete g_jobHistoryTable;
    g_jobHistoryTable = nullptr;
}

TEST_F(TablesTest, CategoriesAndActivitiesRoundTripAndLookUpBothWays) {
    CCatTitleTable categories(MakeTableSettings(kStrCatTitleTable));
    CAppCatTable activities(MakeTableSettings(kStrAppCatTable));
    categories.SetAppCatTable(&activities);
    AddCategory(categories, 2, "Layout");
    AddCategory(categories, 1, "O'Hara \"Design\"");
    AddActivity(activities, "Layout", 1, "ABCD", "Drawing");
    // A 31-character name: its joined text is cut to 32 characters when stored.
    AddActivity(activities, "Layout", 2, "LONG", "A name of thirty-one characters");

    CatTitleRow row;
    categories.ReadRow(2, &row);
    EXPECT_EQ(1, row.idx);
    EXPECT_STREQ("O'Hara \"Design\"", row.name);
    EXPECT_EQ("O'Hara \"Design\"", categories.FindByIdx(1));
    EXPECT_EQ("", categories.FindByIdx(9));
    EXPECT_EQ(1, categories.FindByName("O'Hara \"Design\""));
    EXPECT_EQ(0, categories.FindByName("O'Hara"));  // a prefix is not the name

    EXPECT_EQ("ABCD:Drawing", activities.FindByCategoryAndIdx("Layout", 1));
    EXPECT_EQ(1, activities.FindByNameCodeAndCategory("Layout", "ABCD:Drawing"));
    EXPECT_EQ(0, activities.FindByNameCodeAndCategory("Layout", "ABCD:Draw"));
    EXPECT_EQ(0, activities.FindByNameCodeAndCategory("Layout", "no colon"));
    std::string joined = activities.FindByCategoryAndIdx("Layout", 2);
    EXPECT_EQ("LONG:A name of thirty-one characters", joined);
    EXPECT_EQ(2, activities.FindByNameCodeAndCategory("Layout", joined.substr(0, 32).c_str()));

    std::unique_ptr<CCatTitleList, void (*)(CCatTitleList*)> list(categories.BuildCategoryList(), FreeCategoryList);
    ASSERT_EQ(3u, list->GetCount());
    CatTitleEntry blank = list->CopyAt(0), first = list->CopyAt(1), second = list->CopyAt(2);
    EXPECT_STREQ("", blank.name);
    EXPECT_EQ(nullptr, blank.activities);
    EXPECT_STREQ("O'Hara \"Design\"", first.name);  // IDX order
    ASSERT_NE(nullptr, first.activities);
    EXPECT_EQ(1u, first.activities->GetCount());
    ASSERT_NE(nullptr, second.activities);
    ASSERT_EQ(3u, second.activities->GetCount());
    EXPECT_STREQ("ABCD", second.activities->CopyAt(1).code);
    EXPECT_STREQ("Drawing", second.activities->CopyAt(1).name);
    EXPECT_STREQ("LONG", second.activities->CopyAt(2).code);
}

TEST_F(TablesTest, QueryRowsCanBeReadInEitherDirection) {
    CAppCatTable activities(MakeTableSettings(kStrAppCatTable));
    for (int idx : {2, 3, 1}) AddActivity(activities, "Layout", idx, "C" + std::to_string(idx), "Name");
    AddActivity(activities, "Other", 4, "C4", "Name");
    ScopedRelation relation(activities.DataFile().Handle());
    ASSERT_EQ(3u, activities.RunQuery(relation.get(), FieldEqualsText("CAT", "Layout", 31).c_str(), nullptr));
    struct Case {
        bool descending;
        uint32_t rows[3];
        int expectedIdx[3];
    } cases[] = {{false, {1, 3, 2}, {1, 3, 2}}, {true, {1, 3, 2}, {3, 1, 2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.descending);
        activities.SetDescending(c.descending);
        for (int i = 0; i < 3; ++i) {
            AppCatRow row;
            activities.ReadResultRow(relation.get(), c.rows[i], &row);
            EXPECT_EQ(c.expectedIdx[i], row.idx);
        }
    }
    ScopedRelation empty(activities.DataFile().Handle());
    EXPECT_EQ(0u, activities.RunQuery(empty.get(), FieldEqualsText("CAT", "None", 31).c_str(), nullptr));
}

TEST_F(TablesTest, CostCategoriesListInIdxOrderAfterABlankEntry) {
    CCostCatTable table(MakeTableSettings(kStrCostCatTable));
    table.AddRow(3, "TRV", "Travel", 0);
    table.AddRow(1, "DSN", "Design", 12);
    std::unique_ptr<CCostCatList> list(table.ListAll());
    ASSERT_EQ(3u, list->GetCount());
    EXPECT_STREQ("", list->CopyAt(0).code);
    EXPECT_STREQ("DSN", list->CopyAt(1).code);
    EXPECT_EQ(12, list->CopyAt(1).fixed);
    EXPECT_STREQ("Travel", list->CopyAt(2).name);
    std::unique_ptr<CCostCatList> plain(table.ListAllWithoutBlank());
    EXPECT_EQ(2u, plain->GetCount());
    EXPECT_EQ("TRV:Travel", table.FindByIdx(3));
    EXPECT_EQ(3, table.FindByNameAndCode("TRV:Travel"));
    EXPECT_EQ(0, table.FindByNameAndCode("TRV:Trav"));
}

TEST_F(TablesTest, CostCategoryTableOfTheOldLayoutKeepsItsRows) {
    const FIELD4INFO oldFields[] = {
        {"IDX", 'N', 4, 0, 0}, {"CODE", 'C', 4, 0, 0}, {"NAME", 'C', 31, 0, 0}, {nullptr, 0, 0, 0, 0}};
    const TAG4INFO oldTags[] = {{"IDX_TAG", "IDX", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
    {
        CDbEngineFile old;
        ASSERT_EQ(0, old.Create(DbSession(), PathOf("costcat.dbf").c_str(), oldFields, oldTags));
        CDbField idx, code, name;
        idx.Bind(old.Handle(), "IDX");
        code.Bind(old.Handle(), "CODE");
        name.Bind(old.Handle(), "NAME");
        for (int i = 1; i <= 2; ++i) {
            old.AppendStart();
            old.Blank();
            idx.AssignInt(i);
            code.AssignBytes(i == 1 ? "OLD1" : "OLD2", 4);
            name.AssignBytes("Kept", 4);
            old.Append();
        }
        old.Close();
    }
    CCostCatTable table(MakeTableSettings(kStrCostCatTable));
    ASSERT_TRUE(table.IsOpen());
    EXPECT_EQ(4, table.DataFile().NumFields());
    EXPECT_EQ(2u, table.GetRecordCount());
    EXPECT_EQ("OLD2:Kept", table.FindByIdx(2));
    EXPECT_FALSE(FileExists(PathOf("costcat.dbf.old")));
}

TEST_F(TablesTest, UsersComeInNameOrderAndRateNamesInIdxOrder) {
    CUsersTable users(MakeTableSettings(kStrUsersTable));
    CRateNameTable rates(MakeTableSettings(kStrRateNameTable));
    std::unique_ptr<CUserList> noUsers(users.ListAll());
    std::unique_ptr<CRateNameList> noRates(rates.ListAll());
    EXPECT_EQ(1u, noUsers->GetCount());
    EXPECT_EQ(0u, noRates->GetCount());
    for (const char* name : {"Zoe", "Adam", "Mia"}) {
        UserRow row = {};
        PutPrefixed(row.name, name);
        PutPrefixed(row.dept, "Studio");
        users.AddRow(row);
    }
    for (int idx : {3, 1, 2}) {
        RateNameRow row = {};
        row.idx = idx;
        PutPrefixed(row.name, "Rate " + std::to_string(idx));
        rates.AddRow(row);
    }
    std::unique_ptr<CUserList> userList(users.ListAll());
    ASSERT_EQ(4u, userList->GetCount());
    EXPECT_STREQ("Adam", userList->CopyAt(1).name);
    EXPECT_STREQ("Studio", userList->CopyAt(1).dept);
    EXPECT_STREQ("Zoe", userList->CopyAt(3).name);
    std::unique_ptr<CRateNameList> rateList(rates.ListAll());
    ASSERT_EQ(3u, rateList->GetCount());
    EXPECT_STREQ("Rate 1", rateList->CopyAt(0).name);
    EXPECT_STREQ("Rate 3", rateList->CopyAt(2).name);
}

TEST_F(TablesTest, ClientsKeepRecordOrderAndJobsComeInNumberOrder) {
    CClientTable clients(MakeTableSettings(kStrClientTable));
    CJobListTable jobs(MakeTableSettings(kStrJobListTable));
    clients.SetJobListTable(&jobs);
    for (const char* name : {"Zeta", "O'Brien"}) {
        char prefixed[65] = {};
        PutPrefixed(prefixed, name);
        clients.AddRow(prefixed);
    }
    for (const char* number : {"J-3", "J-1"}) {
        JobRow row = {};
        PutPrefixed(row.client, "O'Brien");
        PutPrefixed(row.number, number);
        PutPrefixed(row.title, "Title");
        row.start = 4102444800u;
        row.budget = 1.5;
        jobs.AddRow(row);
    }
    JobRow found;
    EXPECT_TRUE(jobs.FindByNumber("J-3", &found));
    EXPECT_STREQ("O'Brien", found.client);
    EXPECT_EQ(4102444800u, found.start);
    EXPECT_DOUBLE_EQ(1.5, found.budget);
    EXPECT_FALSE(jobs.FindByNumber("J-", &found));

    std::unique_ptr<CClientList, void (*)(CClientList*)> list(clients.BuildClientList(), FreeClientList);
    ASSERT_EQ(3u, list->GetCount());
    ClientEntry zeta = list->CopyAt(1), obrien = list->CopyAt(2);
    EXPECT_STREQ("Zeta", zeta.name);
    ASSERT_NE(nullptr, zeta.jobs);
    EXPECT_EQ(1u, zeta.jobs->GetCount());
    ASSERT_NE(nullptr, obrien.jobs);
    ASSERT_EQ(3u, obrien.jobs->GetCount());
    EXPECT_STREQ("J-1", obrien.jobs->CopyAt(1).number);
    EXPECT_STREQ("J-3", obrien.jobs->CopyAt(2).number);
}

// Another program holds the table: for reading only (writes refused) or
// exclusively (nothing opens). Either way the file stays as it was.
TEST_F(TablesTest, ATableHeldByAnotherProgramIsLeftIntact) {
    {
        CCatTitleTable table(MakeTableSettings(kStrCatTitleTable));
        AddCategory(table, 1, "Design");
    }
    std::string path = PathOf("cattitle.dbf");
    std::string before = ReadFileBytes(path);
    struct Case {
        DWORD share;
        bool opens;
    } cases[] = {{FILE_SHARE_READ, true}, {0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.share);
        HANDLE holder = CreateFileA(path.c_str(), GENERIC_READ, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, holder);
        {
            CCatTitleTable table(MakeTableSettings(kStrCatTitleTable));
            EXPECT_EQ(c.opens, table.IsOpen());
            EXPECT_FALSE(table.IsDamaged()) << "held is not damaged";
            EXPECT_EQ(c.opens ? "Design" : "", table.FindByIdx(1));
            AddCategory(table, 2, "Refused");
            EXPECT_EQ(c.opens ? 1u : 0u, table.GetRecordCount());
        }
        CloseHandle(holder);
        EXPECT_EQ(before, ReadFileBytes(path));
    }
}

TEST_F(TablesTest, ATableThatCannotBeOpenedIsNeverCreatedOver) {
    std::string path = PathOf("client.dbf");
    WriteFileBytes(path, "this is not a table, but it is the user's file");
    std::string before = ReadFileBytes(path);
    CClientTable clients(MakeTableSettings(kStrClientTable));
    EXPECT_FALSE(clients.IsOpen());
    EXPECT_TRUE(clients.IsDamaged());
    std::unique_ptr<CClientList, void (*)(CClientList*)> list(clients.BuildClientList(), FreeClientList);
    EXPECT_EQ(1u, list->GetCount());
    char name[65] = {};
    PutPrefixed(name, "Nobody");
    EXPECT_EQ(0u, clients.AddRow(name));
    EXPECT_EQ(before, ReadFileBytes(path));
    // The failure of one table does not make the next one look failed.
    CUsersTable users(MakeTableSettings(kStrUsersTable));
    EXPECT_TRUE(users.IsOpen());
}

}  // namespace
