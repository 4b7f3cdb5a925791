// The table files themselves: nothing after the end-of-file byte for any of
// the program's table shapes, another dBASE reader reads them, and an index
// that is lost gets its tags back from the tags the table's owner declares.
#include <cstdio>
#include <sstream>

#include "database/table_layouts.h"
#include "engine_fixture.h"

using namespace enginetest;

namespace {

struct Layout {
    const char* file;
    const FIELD4INFO* fields;
    const TAG4INFO* tags;
};

const Layout kLayouts[] = {
    {"jobhistory.dbf", kJobFields, kJobTags},     {"cattitle.dbf", kCatTitleFields, kCatTitleTags},
    {"appcat.dbf", kAppCatFields, kAppCatTags},   {"costcat.dbf", kCostCatFields, kCostCatTags},
    {"client.dbf", kClientFields, kClientTags},   {"joblist.dbf", kJobListFields, kJobListTags},
    {"ratename.dbf", kRateNameFields, kRateNameTags}, {"users.dbf", kUsersFields, kUsersTags},
};

uint32_t Le(const std::vector<unsigned char>& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<size_t>(i)];
    return v;
}

// The file must end right after the 0x1A byte that follows the last record.
void ExpectEndsAtItsEndOfFileByte(const std::string& path, const std::string& when) {
    std::vector<unsigned char> b = ReadAll(path);
    ASSERT_GE(b.size(), 32u) << when;
    uint64_t end = Le(b, 8, 2) + static_cast<uint64_t>(Le(b, 4, 4)) * Le(b, 10, 2);
    EXPECT_EQ(end + 1, b.size()) << path << " " << when;
    if (b.size() > end) EXPECT_EQ(0x1A, b[end]) << path << " " << when;
}

// Row n's value of every field, as text the way python3-dbf prints it.
std::string FieldValue(const FIELD4INFO& f, int n) {
    switch (f.type) {
    case 'C': return (std::string(f.name) + " " + std::to_string(n)).substr(0, f.len);
    case 'N': return std::to_string((n * 37) % (f.len >= 9 ? 1000000000 : (f.len == 4 ? 10000 : 100)));
    case 'I': return std::to_string(n * 3 - 50);
    default: return n % 2 ? std::to_string(n) + ".5" : std::to_string(n);  // B: n or n + 0.5
    }
}

void AppendRow(DATA4* d, const FIELD4INFO* fields, int n) {
    ASSERT_EQ(0, d4appendStart(d, 0));
    d4blank(d);
    for (const FIELD4INFO* f = fields; f->name; ++f) {
        FIELD4* field = d4field(d, f->name);
        switch (f->type) {
        case 'C': EngineTest::AssignText(d, f->name, FieldValue(*f, n)); break;
        case 'N': c4ltoa45(std::atol(FieldValue(*f, n).c_str()), f4ptr(field), static_cast<int>(f4len(field))); break;
        case 'I': f4assignInt(field, n * 3 - 50); break;
        default: f4assignDouble(field, n + (n % 2 ? 0.5 : 0.0));
        }
    }
    ASSERT_EQ(0, d4append(d));
}

std::string ExpectedLine(const FIELD4INFO* fields, int n) {
    std::string line;
    for (const FIELD4INFO* f = fields; f->name; ++f) line += (f == fields ? "" : "\t") + FieldValue(*f, n);
    return line;
}

// A tag list copy as earlier versions stored it after the end-of-file byte.
std::vector<unsigned char> OldTagCopy(const TAG4INFO* tags) {
    std::vector<unsigned char> t = {'H', 'L', 'T', 'G', 1, 0};
    for (const TAG4INFO* tag = tags; tag->name; ++tag, ++t[5]) {
        std::string name = tag->name, expr = tag->expression;
        t.push_back(static_cast<unsigned char>(name.size()));
        t.insert(t.end(), name.begin(), name.end());
        t.push_back(static_cast<unsigned char>(expr.size()));
        t.push_back(0);
        t.insert(t.end(), expr.begin(), expr.end());
        t.push_back(tag->descending ? 1 : 0);
    }
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : t) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    crc ^= 0xFFFFFFFFu;
    uint32_t length = static_cast<uint32_t>(t.size() + 4);
    for (uint32_t v : {crc, length})
        for (int i = 0; i < 4; ++i) t.push_back(static_cast<unsigned char>(v >> (8 * i)));
    t.insert(t.end(), {'H', 'L', 'T', 'E'});
    return t;
}

void ExpectTagsInOrder(DATA4* d, const TAG4INFO* tags, const std::string& when) {
    for (const TAG4INFO* t = tags; t->name; ++t) {
        ASSERT_NE(nullptr, d4tag(d, t->name)) << t->name << " " << when;
        EXPECT_EQ(EngineTest::ExpectedOrder(d, t->name), EngineTest::Walk(d, t->name)) << t->name << " " << when;
    }
}

}  // namespace

TEST_F(EngineTest, EveryTableEndsAtItsEndOfFileByteThroughEveryChange) {
    for (const Layout& t : kLayouts) {
        std::string path = Path(t.file);
        DATA4* d = d4create(c4(), path.c_str(), t.fields, t.tags);
        ASSERT_NE(nullptr, d) << t.file;
        ExpectEndsAtItsEndOfFileByte(path, "after create");
        for (int n = 1; n <= 12; ++n) AppendRow(d, t.fields, n);
        ExpectEndsAtItsEndOfFileByte(path, "after appends");
        ASSERT_EQ(0, d4goLow(d, 2, 1));
        AssignText(d, t.fields[0].name, "");  // the first field of every table is C or N: blanks
        ASSERT_EQ(0, d4flush(d));
        ExpectEndsAtItsEndOfFileByte(path, "after an update");
        for (long r : {3L, 7L, 12L}) {
            ASSERT_EQ(0, d4goLow(d, r, 1));
            d4delete(d);
        }
        ExpectEndsAtItsEndOfFileByte(path, "after deletes");
        ASSERT_EQ(0, d4pack(d));
        EXPECT_EQ(9, d4recCountDo(d));
        ExpectEndsAtItsEndOfFileByte(path, "after a pack");
        ASSERT_EQ(0, d4close(d));
        ExpectEndsAtItsEndOfFileByte(path, "after close");
    }
}

#ifndef _WIN32
// python3-dbf is a Linux tool: this comparison runs natively only.
TEST_F(EngineTest, AnotherDbaseReaderReadsEveryTable) {
    for (const Layout& t : kLayouts) {
        std::string path = Path(t.file);
        DATA4* d = d4create(c4(), path.c_str(), t.fields, t.tags);
        ASSERT_NE(nullptr, d) << t.file;
        for (int n = 1; n <= 5; ++n) AppendRow(d, t.fields, n);
        ASSERT_EQ(0, d4goLow(d, 4, 1));
        d4delete(d);
        ASSERT_EQ(0, d4pack(d));
        ASSERT_EQ(0, d4close(d));

        std::string command = "/usr/bin/python3 " + std::string(HL_ENGINE_TEST_DIR) + "/read_with_dbf.py " + path + " 2>&1";
        FILE* p = popen(command.c_str(), "r");
        ASSERT_NE(nullptr, p);
        std::string out;
        char buf[4096];
        while (size_t n = fread(buf, 1, sizeof(buf), p)) out.append(buf, n);
        ASSERT_EQ(0, pclose(p)) << t.file << ": " << out;
        std::string expected;
        for (int n : {1, 2, 3, 5}) expected += ExpectedLine(t.fields, n) + "\n";
        EXPECT_EQ(expected, out) << t.file;
    }
}
#endif

TEST_F(EngineTest, ADeletedIndexIsBuiltAgainFromTheDeclaredTags) {
    DATA4* d = CreateJobs();
    for (int n = 1; n <= 40; ++n) AppendRow(d, kJobFields, (n * 17) % 41);
    d4close(d);
    std::remove(Path("jobhistory.cdx").c_str());

    d = d4open(c4(), Path("jobhistory.dbf").c_str());
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(nullptr, d4tagNext(d, nullptr)) << "the table file names no tags";
    ASSERT_EQ(r4success, d4tagsEnsure(d, kJobTags));
    EXPECT_FALSE(ReadAll(Path("jobhistory.cdx")).empty());
    ExpectTagsInOrder(d, kJobTags, "after the rebuild");
    std::vector<std::string> names;
    for (TAG4* t = d4tagNext(d, nullptr); t; t = d4tagNext(d, t)) names.push_back(t4alias(t));
    std::vector<std::string> declared;
    for (const TAG4INFO* t = kJobTags; t->name; ++t) declared.push_back(t->name);
    EXPECT_EQ(declared, names) << "11-character names come back whole";
    EXPECT_EQ(1, t4descending(d4tag(d, "START_TAG")));
    AppendRow(d, kJobFields, 99);
    ExpectTagsInOrder(d, kJobTags, "after an append");
    d4close(d);
    ExpectEndsAtItsEndOfFileByte(Path("jobhistory.dbf"), "after the rebuild");

    // The rebuilt index serves the next open by itself, and a second
    // declaration changes nothing.
    d = d4open(c4(), Path("jobhistory.dbf").c_str());
    ASSERT_NE(nullptr, d);
    ExpectTagsInOrder(d, kJobTags, "reopened");
    std::vector<unsigned char> cdx = ReadAll(Path("jobhistory.cdx"));
    EXPECT_EQ(r4success, d4tagsEnsure(d, kJobTags));
    EXPECT_EQ(cdx, ReadAll(Path("jobhistory.cdx")));
    EXPECT_STREQ("MACHINE_TAG", t4alias(d4tag(d, "MACHINE_TAG")));
    d4close(d);
}

TEST_F(EngineTest, DeclaringATagTheIndexLacksBuildsItAndKeepsHeldTagsWorking) {
    DATA4* d = CreateJobs();
    for (int n = 1; n <= 30; ++n) AppendRow(d, kJobFields, (n * 7) % 31);
    TAG4* client = d4tag(d, "CLIENT_TAG");
    ASSERT_NE(nullptr, client);
    const TAG4INFO more[] = {
        {"CLIENT_TAG", "CLIENT", nullptr, 0, 0},
        {"CREATOR_TAG", "APPCREATOR", nullptr, 0, 0},
        {"NOFIELD_TAG", "NOSUCHFIELD", nullptr, 0, 0},  // left out: the table has no such field
        {nullptr, nullptr, nullptr, 0, 0},
    };
    EXPECT_EQ(r4noTag, d4tagsEnsure(d, more));
    ASSERT_NE(nullptr, d4tag(d, "CREATOR_TAG"));
    EXPECT_EQ(nullptr, d4tag(d, "NOFIELD_TAG"));
    EXPECT_EQ(client, d4tag(d, "CLIENT_TAG")) << "a held tag handle stays the same";
    EXPECT_EQ(ExpectedOrder(d, "CREATOR_TAG"), Walk(d, "CREATOR_TAG"));
    ExpectTagsInOrder(d, kJobTags, "after the new tag");
    d4close(d);
}

// Tables written by earlier versions keep a tag list after the end-of-file
// byte. They open as they are, use that list for a lost index, and lose it
// the first time they are written.
TEST_F(EngineTest, AnOldTableWithItsTagListAfterTheEndOpensAndLosesItAtTheNextWrite) {
    struct Case {
        const char* what;
        bool deleteIndex;
        int (*write)(DATA4* d);
    } cases[] = {
        {"pack", false, [](DATA4* d) { d4goLow(d, 2, 1); d4delete(d); return d4pack(d); }},
        {"reindex", false, [](DATA4* d) { return d4reindex(d); }},
        {"append", false, [](DATA4* d) { AppendRow(d, kCostCatFields, 50); return 0; }},
        {"append with the index lost", true, [](DATA4* d) { AppendRow(d, kCostCatFields, 50); return 0; }},
    };
    for (const Case& c : cases) {
        std::string path = Path("costcat.dbf");
        DATA4* d = d4create(c4(), path.c_str(), kCostCatFields, kCostCatTags);
        ASSERT_NE(nullptr, d);
        for (int n = 1; n <= 6; ++n) AppendRow(d, kCostCatFields, (n * 5) % 7);
        d4close(d);
        std::vector<unsigned char> bytes = ReadAll(path);
        std::vector<unsigned char> copy = OldTagCopy(kCostCatTags);
        ASSERT_GT(copy.size(), Le(bytes, 10, 2)) << "the copy is longer than a record, as in the old files";
        bytes.insert(bytes.end(), copy.begin(), copy.end());
        WriteAll(path, bytes);
        if (c.deleteIndex) std::remove(Path("costcat.cdx").c_str());

        // A reader leaves the file as it is; a lost index comes back from the list.
        d = d4open(c4(), path.c_str());
        ASSERT_NE(nullptr, d) << c.what;
        EXPECT_EQ(0, ErrorCode()) << c.what;
        EXPECT_EQ(6, d4recCountDo(d)) << c.what;
        ExpectTagsInOrder(d, kCostCatTags, std::string(c.what) + ", before");
        EXPECT_EQ(bytes, ReadAll(path)) << c.what;
        ASSERT_EQ(0, c.write(d)) << c.what;
        ExpectEndsAtItsEndOfFileByte(path, c.what);
        ExpectTagsInOrder(d, kCostCatTags, c.what);
        d4close(d);
        ExpectEndsAtItsEndOfFileByte(path, std::string(c.what) + ", closed");
        std::remove(path.c_str());
        std::remove(Path("costcat.cdx").c_str());
    }
}
