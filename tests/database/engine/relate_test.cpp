// Expressions and relations: each operator and function, quoting, aliases,
// bad syntax, scan relations with and without slave rows, sorting and walks.
#include "engine_fixture.h"

using namespace enginetest;

namespace {

const FIELD4INFO kClientFields[] = {{"NAME", 'C', 64, 0, 0}, {nullptr, 0, 0, 0, 0}};
const TAG4INFO kClientTags[] = {{"NAME_TAG", "NAME", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
const FIELD4INFO kJobListFields[] = {{"CLIENT", 'C', 64, 0, 0}, {"NUMBER", 'C', 64, 0, 0},
                                     {"START", 'N', 10, 0, 0},  {"BUDGET", 'B', 5, 3, 0},
                                     {nullptr, 0, 0, 0, 0}};
const TAG4INFO kJobListTags[] = {{"CLIENT_TAG", "CLIENT", nullptr, 0, 0},
                                 {"NUMBER_TAG", "NUMBER", nullptr, 0, 0},
                                 {"START_TAG", "START", nullptr, 0, 0},
                                 {nullptr, nullptr, nullptr, 0, 0}};

class RelateTest : public EngineTest {
public:
    void SetUp() override {
        EngineTest::SetUp();
        client_ = d4create(c4(), Path("client.dbf").c_str(), kClientFields, kClientTags);
        jobs_ = d4create(c4(), Path("joblist.dbf").c_str(), kJobListFields, kJobListTags);
        ASSERT_NE(nullptr, client_);
        ASSERT_NE(nullptr, jobs_);
        for (const char* name : {"Zeta", "O'Hara", "Acme", "Nobody"}) AddClient(name);
        AddJob("Acme", "A-2", 300);
        AddJob("O'Hara", "H-1", 100);
        AddJob("Acme", "A-1", 200);
        AddJob("Zeta", "Z-9", 200);
        AddJob("Acme", "A-3", 4294967295.0);
    }
    void AddClient(const char* name) {
        d4lockAllInternal(client_, 1);
        d4appendStart(client_, 0);
        d4blank(client_);
        AssignText(client_, "NAME", name);
        ASSERT_EQ(0, d4append(client_));
        d4unlock(client_);
    }
    void AddJob(const char* client, const char* number, double start) {
        d4appendStart(jobs_, 0);
        d4blank(jobs_);
        AssignText(jobs_, "CLIENT", client);
        AssignText(jobs_, "NUMBER", number);
        c4dtoa45(start, f4ptr(d4field(jobs_, "START")), 10, 0);
        f4assignDouble(d4field(jobs_, "BUDGET"), start / 100);
        ASSERT_EQ(0, d4append(jobs_));
    }
    // Job numbers of the rows a filter selects on the job table alone.
    std::vector<std::string> Query(const char* filter, int* result = nullptr) {
        RELATE4* r = relate4init(jobs_);
        relate4querySet(r, filter);
        std::vector<std::string> out;
        int rc = relate4top(r);
        if (result) *result = rc;
        for (; rc == 0; rc = relate4skip(r, 1)) out.push_back(Text(jobs_, "NUMBER"));
        relate4free(r, 0);
        return out;
    }
    DATA4* client_ = nullptr;
    DATA4* jobs_ = nullptr;
};

using Rows = std::vector<std::string>;

}  // namespace

TEST_F(RelateTest, EachOperatorAndFunctionSelectsTheRightRows) {
    struct Case {
        const char* filter;
        Rows rows;  // in record order
    } cases[] = {
        {"CLIENT = 'Acme'", {"A-2", "A-1", "A-3"}},
        {"CLIENT = 'Ac'", {"A-2", "A-1", "A-3"}},                       // the left text begins with the right one
        {"CLIENT = 'O'+\"'\"+'Hara'", {"H-1"}},                          // quote concatenation
        {"CLIENT = [O'Hara]", {"H-1"}},
        {"joblist->CLIENT = 'Zeta'", {"Z-9"}},                          // alias->field
        {"START >= 200 .AND. START <= 300", {"A-2", "A-1", "Z-9"}},
        {"START >= 4294967295", {"A-3"}},                               // the largest unsigned time
        {"START = 100 .OR. NUMBER = 'Z-9'", {"H-1", "Z-9"}},
        {"(START = 100 .OR. START = 300) .AND. CLIENT = 'Acme'", {"A-2"}},
        {".NOT. CLIENT = 'Acme'", {"H-1", "Z-9"}},
        {"CLIENT <> 'Acme'", {"H-1", "Z-9"}},
        {"'cm' $ CLIENT", {"A-2", "A-1", "A-3"}},
        {"UPPER('hara') $ UPPER(CLIENT)", {"H-1"}},
        {"LEFT(NUMBER,2) = 'A-'", {"A-2", "A-1", "A-3"}},
        {"LEFT(CLIENT,4) = 'Acme' .AND. START >= 250", {"A-2", "A-3"}},
        {"BUDGET >= 2 .AND. BUDGET < 3", {"A-1", "Z-9"}},
        {"TRIM(CLIENT) + '/' + TRIM(NUMBER) = 'Acme/A-1'", {"A-1"}},
        {"START + 1 = 101", {"H-1"}},
        {"CLIENT = 'Nobody'", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.rows, Query(c.filter)) << c.filter;
}

TEST_F(RelateTest, BadQueriesAnswerAnErrorAndNoRows) {
    const char* bad[] = {"CLIENT = ", "CLIENT = 'Acme", "NOFIELD = 1", "CLIENT = 1", "other->CLIENT = 'x'",
                         "LEFT(CLIENT) = 'A'", "START .AND. 1", "((START = 1)", "CLIENT = 'A' extra", "§"};
    for (const char* f : bad) {
        code4errorCode(c4(), 0);
        int rc = 0;
        EXPECT_TRUE(Query(f, &rc).empty()) << f;
        EXPECT_LT(rc, 0) << f;
        EXPECT_EQ(e4expression, ErrorCode()) << f;
    }
}

TEST_F(RelateTest, TagAnswersRangesAndEqualitiesWithoutReadingEveryRow) {
    struct Case {
        const char* filter;
        int usedTag;
    } cases[] = {
        {"START >= 200 .AND. START <= 300", 1},
        {"CLIENT = 'Acme'", 1},
        {"LEFT(CLIENT,2) = 'Ac' .AND. START >= 1", 1},
        {"'cm' $ CLIENT", 0},
        {"START = 100 .OR. CLIENT = 'Zeta'", 0},
    };
    for (const Case& c : cases) {
        RELATE4* r = relate4init(jobs_);
        relate4querySet(r, c.filter);
        relate4top(r);
        EXPECT_EQ(c.usedTag, relate4usedTag(r)) << c.filter;
        relate4free(r, 0);
    }
}

TEST_F(RelateTest, ScanRelationJoinsSlavesSortsAndWalksBothWays) {
    RELATE4* r = relate4init(client_);
    ASSERT_NE(nullptr, relate4createSlave(r, jobs_, "NAME", d4tag(jobs_, "CLIENT_TAG")));
    RELATE4* slave = relate4createSlave(r, jobs_, "NAME", d4tag(jobs_, "CLIENT_TAG"));
    relate4free(slave, 0);  // freeing through a slave frees the whole relation
    r = relate4init(client_);
    RELATE4* s = relate4createSlave(r, jobs_, "NAME", d4tag(jobs_, "CLIENT_TAG"));
    ASSERT_NE(nullptr, s);
    relate4type(s, relate4scan);
    relate4sortSet(r, "joblist->NUMBER");
    std::vector<std::string> rows;
    for (int rc = relate4top(r); rc == 0; rc = relate4skip(r, 1))
        rows.push_back(Text(client_, "NAME") + "/" + Text(jobs_, "NUMBER"));
    // "Nobody" has no jobs and gives no row
    EXPECT_EQ((Rows{"Acme/A-1", "Acme/A-2", "Acme/A-3", "O'Hara/H-1", "Zeta/Z-9"}), rows);

    ASSERT_EQ(0, relate4bottom(r));
    EXPECT_EQ("Z-9", Text(jobs_, "NUMBER"));
    EXPECT_EQ(0, relate4skip(r, -3));
    EXPECT_EQ("A-2", Text(jobs_, "NUMBER"));
    EXPECT_EQ(r4bof, relate4skip(r, -2));
    EXPECT_EQ(0, relate4top(r));
    EXPECT_EQ(0, relate4skip(r, 4));
    EXPECT_EQ("Zeta", Text(client_, "NAME"));
    EXPECT_EQ(r4eof, relate4skip(r, 1));

    relate4querySet(r, "NAME = 'O'+\"'\"+'Hara'");
    relate4sortSet(r, nullptr);
    ASSERT_EQ(0, relate4top(r));
    EXPECT_EQ("H-1", Text(jobs_, "NUMBER"));
    EXPECT_EQ(r4eof, relate4skip(r, 1));
    relate4querySet(r, "NAME = 'Nobody'");
    EXPECT_EQ(r4eof, relate4top(r));
    relate4free(r, 0);
}

TEST_F(RelateTest, RowsFollowTheMastersTagWithEqualKeysInRecordOrder) {
    d4tagSelect(jobs_, d4tag(jobs_, "START_TAG"));
    EXPECT_EQ((Rows{"H-1", "A-1", "Z-9", "A-2", "A-3"}), Query("START > 0"));
    EXPECT_EQ((Rows{"H-1", "A-1", "Z-9", "A-2", "A-3"}), Query("'-' $ NUMBER"));
}

TEST_F(RelateTest, DeletingRowsAndPackingWhileWalkingVisitsEachMatchOnce) {
    for (int i = 0; i < 6; ++i) AddJob("Bulk", ("B-" + std::to_string(i)).c_str(), 500);
    RELATE4* r = relate4init(jobs_);
    relate4querySet(r, "CLIENT = 'Bulk'");
    int deleted = 0;
    for (int rc = relate4top(r); rc == 0; rc = relate4skip(r, 1)) {
        d4delete(jobs_);
        ASSERT_EQ(0, d4pack(jobs_));
        ++deleted;
    }
    relate4free(r, 0);
    EXPECT_EQ(6, deleted);
    EXPECT_EQ(5, d4recCountDo(jobs_));
    EXPECT_TRUE(Query("CLIENT = 'Bulk'").empty());
    EXPECT_EQ((Rows{"A-2", "H-1", "A-1", "Z-9", "A-3"}), Query("CLIENT <> 'x'"));
}

TEST_F(RelateTest, ClosingATableUnderARelationFailsSafely) {
    RELATE4* r = relate4init(client_);
    relate4createSlave(r, jobs_, "NAME", d4tag(jobs_, "CLIENT_TAG"));
    d4close(jobs_);
    jobs_ = nullptr;
    code4errorCode(c4(), 0);
    EXPECT_LT(relate4top(r), 0);
    EXPECT_EQ(e4relate, ErrorCode());
    relate4free(r, 0);
}
