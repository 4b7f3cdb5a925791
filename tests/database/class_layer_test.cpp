// The field, tag and file objects over the engine: assignment rules, the
// lock check, unknown names and error codes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "database/db_engine.h"
#include "database/db_engine_file.h"
#include "database/db_field.h"
#include "database/db_relation.h"
#include "table_fixture.h"

namespace {

const FIELD4INFO kFields[] = {
    {"TEXT", 'C', 64, 0, 0},  {"NUM", 'N', 10, 0, 0}, {"MONEY", 'N', 8, 2, 0},
    {"BIN", 'B', 5, 3, 0},    {"INT", 'I', 4, 0, 0},  {nullptr, 0, 0, 0, 0},
};
const TAG4INFO kTags[] = {
    {"TEXT_TAG", "TEXT", nullptr, 0, 0},
    {"NUM_TAG", "NUM", nullptr, 0, 0},
    {nullptr, nullptr, nullptr, 0, 0},
};

class ClassLayerTest : public TableFolderTest {
protected:
    void SetUp() override {
        TableFolderTest::SetUp();
        ASSERT_EQ(0, file_.Create(DbSession(), PathOf("layer.dbf").c_str(), kFields, kTags));
        ASSERT_EQ(0, text_.Bind(file_.Handle(), "TEXT"));
        ASSERT_EQ(0, num_.Bind(file_.Handle(), "NUM"));
        ASSERT_EQ(0, money_.Bind(file_.Handle(), "MONEY"));
        ASSERT_EQ(0, bin_.Bind(file_.Handle(), "BIN"));
        ASSERT_EQ(0, int_.Bind(file_.Handle(), "INT"));
        file_.AppendStart();
        file_.Blank();
    }
    void TearDown() override {
        code4lockEnforce(DbSession(), 0);
        file_.Close();
        TableFolderTest::TearDown();
    }
    std::string Stored(CDbField& field) { return std::string(field.ConstPtr(), field.Length()); }

    CDbEngineFile file_;
    CDbField text_, num_, money_, bin_, int_;
};

TEST_F(ClassLayerTest, AssignsTextsBlankFilledAndCutAtTheFieldWidth) {
    struct Case {
        size_t length;
        int result;
    } cases[] = {{10, 0}, {64, 0}, {70, -1}, {0, 0}};
    std::string source;
    for (int i = 0; i < 70; ++i) source += static_cast<char>('A' + i % 26);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(c.result, text_.AssignBytes(source.data(), static_cast<unsigned>(c.length)));
        size_t kept = c.length < 64 ? c.length : 64;
        EXPECT_EQ(source.substr(0, kept) + std::string(64 - kept, ' '), Stored(text_));
    }
}

TEST_F(ClassLayerTest, RefusesANullSourceAndLeavesTheField) {
    text_.AssignBytes("kept", 4);
    EXPECT_EQ(e4parmNull, text_.AssignBytes(nullptr, 3));
    EXPECT_TRUE(Reported(e4parmNull, kLocAssignBytes));
    EXPECT_EQ("kept", Stored(text_).substr(0, 4));
}

TEST_F(ClassLayerTest, WritesNumbersRightAlignedInTheirWidth) {
    num_.AssignLong(42, -1, 0);
    EXPECT_EQ("        42", Stored(num_));
    num_.AssignLong(1234567890, -1, 0);
    EXPECT_EQ("1234567890", Stored(num_));
    num_.AssignLong(42, -1, 1);
    EXPECT_EQ("0000000042", Stored(num_));
    // Times after January 2038 are above the signed range and must stay positive.
    num_.AssignUnsigned(4102444800u);
    EXPECT_EQ("4102444800", Stored(num_));
    EXPECT_EQ(4102444800u, num_.AsUnsigned());
    num_.AssignUnsigned(0xFFFFFFFFu);
    EXPECT_EQ(0xFFFFFFFFu, num_.AsUnsigned());
}

TEST_F(ClassLayerTest, WritesDoublesAsTextOrBinaryByFieldType) {
    money_.AssignDouble(12.5, -1, -1);
    EXPECT_EQ("   12.50", Stored(money_));
    EXPECT_DOUBLE_EQ(12.5, money_.AsDouble());
    bin_.AssignDouble(0.0, -1, -1);
    EXPECT_DOUBLE_EQ(0.0, bin_.AsDouble());
    bin_.AssignDouble(3.25, -1, -1);
    EXPECT_DOUBLE_EQ(3.25, bin_.AsDouble());
    int_.AssignInt(-1);
    EXPECT_EQ(0xFFFFFFFFu, static_cast<uint32_t>(int_.AsInt()));
}

TEST_F(ClassLayerTest, LockCheckRefusesAssignmentsToAnUnlockedRecordOnlyWhenEnforced) {
    file_.Append();
    file_.Unlock();
    ASSERT_EQ(0, file_.GoTop());
    text_.AssignBytes("free", 4);  // enforcement is off by default
    EXPECT_EQ("free", Stored(text_).substr(0, 4));

    code4lockEnforce(DbSession(), 1);
    ClearReports();
    EXPECT_NE(0, text_.AssignBytes("refused", 7));
    EXPECT_TRUE(Reported(e4lock, kLocLockCheck));
    EXPECT_EQ("free", Stored(text_).substr(0, 4));
    num_.AssignLong(7, -1, 0);
    EXPECT_TRUE(Reported(e4lock, kLocAssignLong));

    file_.LockAll();
    EXPECT_EQ(0, text_.AssignBytes("locked", 6));
    EXPECT_EQ("locked", Stored(text_).substr(0, 6));
}

TEST_F(ClassLayerTest, UnknownFieldLeavesTheHandleEmptyAndIsReported) {
    CDbField missing;
    EXPECT_EQ(-1, missing.Bind(file_.Handle(), "NOSUCH"));
    EXPECT_EQ(nullptr, missing.Handle());
    missing.Changed();
    EXPECT_TRUE(Reported(e4struct, kLocChanged));
    EXPECT_NE(0, missing.AssignBytes("x", 1));
    EXPECT_TRUE(Reported(e4struct, kLocLockCheck));
}

TEST_F(ClassLayerTest, TagBindWithoutNameTakesTheSelectedOrTheFirstTag) {
    CDbTag tag;
    EXPECT_EQ(0, tag.Bind(file_.Handle(), nullptr));
    EXPECT_STREQ("TEXT_TAG", t4alias(tag.Handle()));
    file_.SelectTag("NUM_TAG");
    EXPECT_EQ(0, tag.Bind(file_.Handle(), nullptr));
    EXPECT_STREQ("NUM_TAG", t4alias(tag.Handle()));
    EXPECT_EQ(-1, tag.Bind(file_.Handle(), "NOSUCH_TAG"));
}

TEST_F(ClassLayerTest, CopiedFieldsKeepTheirOwnScratchText) {
    text_.AssignBytes("shared", 6);
    {
        CDbField copy(text_);
        EXPECT_EQ(text_.Handle(), copy.Handle());
        std::string viaOriginal = text_.Text();
        std::string viaCopy = copy.Text();
        EXPECT_EQ(viaOriginal, viaCopy);
        EXPECT_NE(static_cast<const void*>(text_.Text()), static_cast<const void*>(copy.Text()));
        CDbField assigned;
        assigned = text_;
        EXPECT_EQ(text_.Handle(), assigned.Handle());
    }
    // The original's scratch text survived the copies' destruction.
    EXPECT_EQ(0, strncmp("shared", text_.Text(), 6));
}

TEST_F(ClassLayerTest, EachOpenStartsFromAClearErrorCode) {
    CDbEngineFile missing;
    EXPECT_NE(0, missing.Open(DbSession(), PathOf("absent.dbf").c_str()));
    EXPECT_EQ(nullptr, missing.Handle());
    CDbEngineFile second;
    EXPECT_EQ(0, second.Create(DbSession(), PathOf("second.dbf").c_str(), kFields, kTags));
    EXPECT_EQ(0, second.Close());
    EXPECT_EQ(0, second.Open(DbSession(), PathOf("second.dbf").c_str()));
    EXPECT_EQ(5, second.NumFields());
    second.Close();
}

}  // namespace
