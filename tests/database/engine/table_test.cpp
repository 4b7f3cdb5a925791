// Tables and their compound index: what is written, what comes back, and
// every tag's order through appends, changes, deletions and packs.
#include <algorithm>

#include "engine_fixture.h"

using namespace enginetest;

namespace {

uint16_t Le16(const std::vector<unsigned char>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
uint32_t Le32(const std::vector<unsigned char>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

JobRow Row(int i) {
    JobRow r;
    r.appcat = "Cat" + std::to_string(i % 3);
    r.client = i % 4 == 0 ? "O'Hara" : "Client " + std::to_string(i % 5);
    r.number = "J" + std::to_string(1000 + (i * 7) % 13);
    r.desc = "Drawing " + std::to_string(i);
    r.user = "user" + std::to_string(i % 2);
    r.app = "App";
    r.comment = std::string(200, 'c') + std::to_string(i);
    r.start = 1700000000 + (i % 7) * 3600;  // equal keys on purpose
    r.end = r.start + 600 + i;
    r.et = (i % 5) * 1000 - 2000;            // negative values too
    r.bt = i % 3;
    r.keys = i % 4 == 0 ? -1 : i;
    r.rate = (i % 3) * 1.5 - 1.5;
    return r;
}

void ExpectAllTagsInOrder(DATA4* d, const std::string& when) {
    for (const TAG4INFO* t = kJobTags; t->name; ++t) {
        ASSERT_NE(nullptr, d4tag(d, t->name)) << t->name;
        EXPECT_EQ(EngineTest::ExpectedOrder(d, t->name), EngineTest::Walk(d, t->name)) << t->name << " " << when;
    }
}

bool LogMentions(const std::string& path, const std::string& text) {
    std::vector<unsigned char> log = ReadAll(path);
    return std::string(log.begin(), log.end()).find(text) != std::string::npos;
}

}  // namespace

TEST_F(EngineTest, CreatedTableReopensWithEveryValueHeaderAndTag) {
    DATA4* d = CreateJobs();
    JobRow a = Row(1);
    a.keys = -1;
    a.start = 0;
    a.end = 2147483647;
    a.et = -2147483647 - 1;
    a.rate = 12.375;
    AppendJob(d, a);
    AppendJob(d, Row(2));
    f4assignInt(d4field(d, "REV"), -3);  // a change to an existing record
    ASSERT_EQ(0, d4flush(d));
    ASSERT_EQ(0, d4close(d));

    std::vector<unsigned char> dbf = ReadAll(Path("jobhistory.dbf"));
    ASSERT_GT(dbf.size(), 936u);
    EXPECT_EQ(0x30, dbf[0]);                 // Visual FoxPro table
    EXPECT_EQ(2u, Le32(dbf, 4));             // record count
    EXPECT_EQ(32 + 20 * 32 + 1 + 263, Le16(dbf, 8));
    EXPECT_EQ(1 + 32 * 3 + 4 + 64 * 6 + 4 + 20 + 16 + 255 + 16, Le16(dbf, 10));
    EXPECT_EQ(0x01, dbf[28]);                // has a compound index
    EXPECT_EQ(0x0D, dbf[32 + 20 * 32]);
    EXPECT_EQ('B', dbf[32 + 18 * 32 + 11]);
    EXPECT_EQ(8, dbf[32 + 18 * 32 + 16]);    // doubles take 8 bytes
    EXPECT_EQ(3, dbf[32 + 18 * 32 + 17]);
    EXPECT_EQ(0x1A, dbf[936 + 2 * 796]);     // end-of-file mark after the records
    EXPECT_EQ(936u + 2 * 796 + 1, dbf.size()); // and nothing after it
    std::vector<unsigned char> cdx = ReadAll(Path("jobhistory.cdx"));
    ASSERT_GE(cdx.size(), 1024u + 512u);
    EXPECT_EQ(10, Le16(cdx, 12));            // the tag directory's key length

    d = d4open(c4(), Path("jobhistory.dbf").c_str());
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(0, ErrorCode());
    EXPECT_EQ(2, d4recCountDo(d));
    EXPECT_EQ(20, d4numFields(d));
    ASSERT_EQ(0, d4goLow(d, 1, 1));
    EXPECT_EQ(a.appcat, Text(d, "APPCAT"));
    EXPECT_EQ(a.client, Text(d, "CLIENT"));
    EXPECT_EQ(a.comment, Text(d, "COMMENT"));
    EXPECT_EQ(0, f4long(d4field(d, "START")));
    EXPECT_EQ(2147483647L, f4long(d4field(d, "END")));
    EXPECT_EQ(-2147483647 - 1, f4int(d4field(d, "ET")));
    EXPECT_EQ(-1, f4int(d4field(d, "KEYS")));
    EXPECT_DOUBLE_EQ(12.375, f4double(d4field(d, "RATE")));
    EXPECT_EQ(0, f4int(d4field(d, "REV")));
    ASSERT_EQ(0, d4goLow(d, 2, 1));
    EXPECT_EQ(-3, f4int(d4field(d, "REV")));
    EXPECT_EQ(Row(2).desc, Text(d, "DESC"));

    EXPECT_NE(nullptr, d4tag(d, "costcat_tag"));  // found by its first 10 characters
    EXPECT_EQ(r4success, d4tagsEnsure(d, kJobTags));
    std::vector<std::string> names;
    for (TAG4* t = d4tagNext(d, nullptr); t; t = d4tagNext(d, t)) names.push_back(t4alias(t));
    std::vector<std::string> expected;
    for (const TAG4INFO* t = kJobTags; t->name; ++t) expected.push_back(t->name);
    EXPECT_EQ(expected, names);  // declared 11-character names come back whole
    EXPECT_EQ(1, t4descending(d4tag(d, "START_TAG")));
    EXPECT_EQ(0, t4descending(d4tag(d, "CLIENT_TAG")));
    EXPECT_EQ(nullptr, d4tag(d, "NO_SUCH_TAG"));
    EXPECT_EQ(nullptr, d4field(d, "NOSUCH"));
    EXPECT_FALSE(LogMentions(Path("engine.log"), "rebuild"));
    d4close(d);
}

TEST_F(EngineTest, EveryTagKeepsItsOrderThroughAppendChangeDeleteAndPack) {
    DATA4* d = CreateJobs();
    for (int i = 0; i < 400; ++i) AppendJob(d, Row((i * 37) % 101));
    ExpectAllTagsInOrder(d, "after appends");

    // change keys of existing records
    for (long r = 5; r <= 400; r += 50) {
        ASSERT_EQ(0, d4goLow(d, r, 1));
        AssignText(d, "CLIENT", "Aardvark " + std::to_string(r));
        c4ltoa45(1600000000 + r, f4ptr(d4field(d, "START")), 10);
        f4assignInt(d4field(d, "ET"), 99999);
        ASSERT_EQ(0, d4flush(d));
    }
    ExpectAllTagsInOrder(d, "after changes");

    for (long r = 1; r <= 400; r += 3) {
        ASSERT_EQ(0, d4goLow(d, r, 1));
        d4delete(d);
    }
    ExpectAllTagsInOrder(d, "after deletions");  // deleted rows are not visited

    ASSERT_EQ(0, d4pack(d));
    EXPECT_EQ(400 - 134, d4recCountDo(d));
    ExpectAllTagsInOrder(d, "after pack");
    for (int i = 0; i < 30; ++i) AppendJob(d, Row(i));
    ExpectAllTagsInOrder(d, "after appends to the packed table");
    d4close(d);

    d = d4open(c4(), Path("jobhistory.dbf").c_str());
    ASSERT_NE(nullptr, d);
    ExpectAllTagsInOrder(d, "after reopening");
    EXPECT_FALSE(LogMentions(Path("engine.log"), "rebuild"));
    d4close(d);
}

TEST_F(EngineTest, DescendingTagsKeepEqualKeysInRecordOrderBothWays) {
    DATA4* d = CreateJobs();
    long starts[] = {300, 100, 300, 200, 300, 100};
    for (long s : starts) {
        JobRow r = Row(0);
        r.start = s;
        AppendJob(d, r);
    }
    EXPECT_EQ((std::vector<long>{1, 3, 5, 4, 2, 6}), Walk(d, "START_TAG"));
    std::vector<long> back;
    for (int r = d4bottom(d); r == 0; r = d4skip(d, -1)) back.push_back(d4recNoLow(d));
    EXPECT_EQ((std::vector<long>{6, 2, 4, 5, 3, 1}), back);
    EXPECT_EQ(r4bof, d4skip(d, -1));
    EXPECT_EQ(1, d4recNoLow(d));
    EXPECT_EQ((std::vector<long>{1, 2, 3, 4, 5, 6}), Walk(d, "RATE_TAG"));  // all equal
    d4tagSelect(d, d4tag(d, "START_TAG"));
    ASSERT_EQ(0, d4top(d));
    EXPECT_EQ(0, d4skip(d, 3));
    EXPECT_EQ(4, d4recNoLow(d));
    EXPECT_EQ(0, d4skip(d, -2));
    EXPECT_EQ(3, d4recNoLow(d));
    EXPECT_EQ(r4eof, d4skip(d, 10));
    EXPECT_EQ(1, d4eof(d));
    EXPECT_EQ(0, d4skip(d, -1));
    EXPECT_EQ(6, d4recNoLow(d));
    d4close(d);
}

TEST_F(EngineTest, SeekFindsTextAndNumberKeys) {
    DATA4* d = CreateJobs();
    for (int i = 0; i < 20; ++i) AppendJob(d, Row(i));
    d4tagSelect(d, d4tag(d, "CLIENT_TAG"));
    EXPECT_EQ(0, d4seek(d, "O'Hara"));
    EXPECT_EQ("O'Hara", Text(d, "CLIENT"));
    EXPECT_EQ(r4after, d4seek(d, "Client 9"));
    d4tagSelect(d, d4tag(d, "ET_TAG"));
    EXPECT_EQ(0, d4seekDouble(d, -2000));
    EXPECT_EQ(-2000, f4int(d4field(d, "ET")));
    d4close(d);
}

TEST_F(EngineTest, CreateRefusesBadDescriptionsAndWritesNothing) {
    struct Case {
        const char* what;
        FIELD4INFO fields[3];
        TAG4INFO tags[2];
        int code;
    } cases[] = {
        {"unknown type", {{"A", 'X', 5, 0, 0}, {nullptr, 0, 0, 0, 0}}, {{nullptr, nullptr, nullptr, 0, 0}}, e4fieldType},
        {"bad name", {{"1A", 'C', 5, 0, 0}, {nullptr, 0, 0, 0, 0}}, {{nullptr, nullptr, nullptr, 0, 0}}, e4fieldName},
        {"twice", {{"A", 'C', 5, 0, 0}, {"A", 'C', 5, 0, 0}, {nullptr, 0, 0, 0, 0}}, {{nullptr, nullptr, nullptr, 0, 0}}, e4fieldName},
        {"nullable", {{"A", 'C', 5, 0, 1}, {nullptr, 0, 0, 0, 0}}, {{nullptr, nullptr, nullptr, 0, 0}}, e4fieldType},
        {"tag on no field", {{"A", 'C', 5, 0, 0}, {nullptr, 0, 0, 0, 0}}, {{"T", "B", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}}, e4tagInfo},
        {"tag syntax", {{"A", 'C', 5, 0, 0}, {nullptr, 0, 0, 0, 0}}, {{"T", "A +", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}}, e4tagInfo},
        {"unique tag", {{"A", 'C', 5, 0, 0}, {nullptr, 0, 0, 0, 0}}, {{"T", "A", nullptr, 1, 0}, {nullptr, nullptr, nullptr, 0, 0}}, e4unique},
    };
    for (const Case& c : cases) {
        code4errorCode(c4(), 0);
        EXPECT_EQ(nullptr, d4create(c4(), Path("bad.dbf").c_str(), c.fields, c.tags)) << c.what;
        EXPECT_EQ(c.code, ErrorCode()) << c.what;
        EXPECT_TRUE(ReadAll(Path("bad.dbf")).empty()) << c.what;
    }
    DATA4* d = CreateJobs();
    AppendJob(d, Row(1));
    d4close(d);
    code4errorCode(c4(), 0);
    EXPECT_EQ(nullptr, d4create(c4(), Path("jobhistory.dbf").c_str(), kJobFields, kJobTags));
    EXPECT_EQ(e4create, ErrorCode());
    d = d4open(c4(), Path("jobhistory.dbf").c_str());
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(1, d4recCountDo(d));  // the existing table is untouched
    d4close(d);
}

// Damaged files: each case either opens with an error code, or opens with an
// index rebuilt from the table (with the tags its owner declares, where the
// index is too damaged to name them); never a crash, never a wrong order.
TEST_F(EngineTest, DamagedFilesOpenWithAnErrorOrARebuiltIndex) {
    struct Case {
        const char* what;
        const char* file;
        void (*damage)(std::vector<unsigned char>&);
        bool opens;
    } cases[] = {
        {"index missing", "cdx", [](std::vector<unsigned char>& b) { b.clear(); }, true},
        {"index garbage", "cdx", [](std::vector<unsigned char>& b) { for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<unsigned char>(i * 131 + 7); }, true},
        {"index truncated", "cdx", [](std::vector<unsigned char>& b) { b.resize(b.size() / 2); }, true},
        {"index node garbage", "cdx", [](std::vector<unsigned char>& b) { for (size_t i = b.size() - 512; i < b.size(); ++i) b[i] = 0x5A; }, true},
        {"index of fewer records", "cdx", [](std::vector<unsigned char>& b) { b[20] = 3; }, true},
        {"index left unfinished", "cdx", [](std::vector<unsigned char>& b) { b[28] = 1; }, true},
        {"table truncated in the header", "dbf", [](std::vector<unsigned char>& b) { b.resize(100); }, false},
        {"table too short", "dbf", [](std::vector<unsigned char>& b) { b.resize(20); }, false},
        {"wrong record length", "dbf", [](std::vector<unsigned char>& b) { b[10] = static_cast<unsigned char>(b[10] + 1); }, false},
        {"field list without end", "dbf", [](std::vector<unsigned char>& b) { b[32 + 20 * 32] = 'X'; }, false},
        {"table cut in the last record", "dbf", [](std::vector<unsigned char>& b) { b.resize(936 + 796 * 29 + 100); }, true},
    };
    for (const Case& c : cases) {
        DATA4* d = CreateJobs("t.dbf");
        for (int i = 0; i < 30; ++i) AppendJob(d, Row(i));
        d4close(d);
        std::string target = Path(std::string("t.") + c.file);
        std::vector<unsigned char> bytes = ReadAll(target);
        c.damage(bytes);
        if (bytes.empty()) std::remove(target.c_str());
        else WriteAll(target, bytes);
        code4errorCode(c4(), 0);
        d = d4open(c4(), Path("t.dbf").c_str());
        if (!c.opens) {
            EXPECT_EQ(nullptr, d) << c.what;
            EXPECT_EQ(e4data, ErrorCode()) << c.what;
        } else {
            ASSERT_NE(nullptr, d) << c.what;
            EXPECT_EQ(0, ErrorCode()) << c.what;
            EXPECT_EQ(r4success, d4tagsEnsure(d, kJobTags)) << c.what;
            ExpectAllTagsInOrder(d, c.what);
            AppendJob(d, Row(99));
            ExpectAllTagsInOrder(d, std::string(c.what) + ", then an append");
            d4close(d);
        }
        std::remove(Path("t.dbf").c_str());
        std::remove(Path("t.cdx").c_str());
    }
}

TEST_F(EngineTest, DoubleFieldWrittenAsTextKeepsItsNumber) {
    DATA4* d = CreateJobs();
    d4appendStart(d, 0);
    d4blank(d);
    c4dtoa45(12.5, f4ptr(d4field(d, "RATE")), 8, 3);  // "  12.500" in a binary field
    c4dtoa45(0, f4ptr(d4field(d, "COST")), 8, 3);
    ASSERT_EQ(0, d4append(d));
    EXPECT_DOUBLE_EQ(12.5, f4double(d4field(d, "RATE")));
    EXPECT_DOUBLE_EQ(0, f4double(d4field(d, "COST")));
    d4close(d);
}

namespace {
int g_writesLeft = -1;
int C4API FailAfterCount(unsigned long long, unsigned long) {
    if (g_writesLeft < 0) return 1;
    if (g_writesLeft == 0) return 0;
    --g_writesLeft;
    return 1;
}
}  // namespace

// The disk refuses every write from the n-th on (a full disk): whatever the
// engine reported as done is in the table afterwards, and the index agrees.
TEST_F(EngineTest, FailingWritesNeverLoseAReportedAppendNorLeaveAWrongIndex) {
    for (int failAt = 0; failAt < 120; failAt += 7) {
        std::remove(Path("jobhistory.dbf").c_str());
        std::remove(Path("jobhistory.cdx").c_str());
        std::remove(Path("jobhistory.dbf.pk~").c_str());
        DATA4* d = CreateJobs();
        for (int i = 0; i < 5; ++i) AppendJob(d, Row(i));
        std::vector<std::string> done;
        for (int i = 0; i < 5; ++i) done.push_back(Row(i).desc);
        code4writeHookSet(&FailAfterCount);
        g_writesLeft = failAt;
        for (int i = 5; i < 25; ++i) {
            JobRow r = Row(i);
            d4lockAllInternal(d, 1);
            d4appendStart(d, 0);
            d4blank(d);
            AssignText(d, "DESC", r.desc);
            AssignText(d, "CLIENT", r.client);
            c4ltoa45(r.start, f4ptr(d4field(d, "START")), 10);
            if (d4append(d) == 0) done.push_back(r.desc);
            d4unlock(d);
            if (i == 15) {
                d4goLow(d, 2, 1);
                d4delete(d);
                if (d4pack(d) == 0) done.erase(done.begin() + 1);
            }
        }
        d4close(d);
        code4writeHookSet(nullptr);
        g_writesLeft = -1;
        code4errorCode(c4(), 0);
        d = d4open(c4(), Path("jobhistory.dbf").c_str());
        ASSERT_NE(nullptr, d) << failAt;
        std::vector<std::string> found;
        d4tagSelect(d, nullptr);
        for (int r = d4top(d); r == 0; r = d4skip(d, 1)) found.push_back(Text(d, "DESC"));
        // every reported append is there, in order; a refused one may be there too
        size_t k = 0;
        for (const std::string& f : found)
            if (k < done.size() && f == done[k]) ++k;
        EXPECT_EQ(done.size(), k) << "writes refused from " << failAt;
        for (const char* tag : {"DESC_TAG", "CLIENT_TAG", "START_TAG"})
            EXPECT_EQ(ExpectedOrder(d, tag), Walk(d, tag)) << tag << " writes refused from " << failAt;
        d4close(d);
    }
}

namespace {
// Refuses the large write that moves the packed records into place.
int C4API RefuseRecordCopy(unsigned long long offset, unsigned long length) {
    return offset > 0 && length > 5000 ? 0 : 1;
}
}  // namespace

TEST_F(EngineTest, InterruptedPackIsCompletedWhenTheTableOpens) {
    DATA4* d = CreateJobs();
    for (int i = 0; i < 100; ++i) AppendJob(d, Row(i));
    d4goLow(d, 2, 1);
    d4delete(d);
    code4writeHookSet(&RefuseRecordCopy);
    EXPECT_LT(d4pack(d), 0);
    code4writeHookSet(nullptr);
    d4close(d);
    EXPECT_FALSE(ReadAll(Path("jobhistory.dbf.pk~")).empty());

    code4errorCode(c4(), 0);
    d = d4open(c4(), Path("jobhistory.dbf").c_str());
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(99, d4recCountDo(d));
    std::vector<std::string> descs;
    d4tagSelect(d, nullptr);
    for (int r = d4top(d); r == 0; r = d4skip(d, 1)) descs.push_back(Text(d, "DESC"));
    ASSERT_EQ(99u, descs.size());
    EXPECT_EQ(Row(0).desc, descs[0]);
    EXPECT_EQ(Row(2).desc, descs[1]);
    EXPECT_EQ(Row(99).desc, descs[98]);
    ExpectAllTagsInOrder(d, "after the completed pack");
    EXPECT_TRUE(ReadAll(Path("jobhistory.dbf.pk~")).empty());
    EXPECT_TRUE(LogMentions(Path("engine.log"), "interrupted"));
    d4close(d);
}
