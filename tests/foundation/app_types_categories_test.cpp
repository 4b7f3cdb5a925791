// The application types file against a real task category table: saving and
// loading keep each application's category.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "database/category_tables.h"
#include "database/table_fixture.h"
#include "database/table_set.h"
#include "foundation/garray.h"
#include "foundation/memory.h"
#include "foundation/user_files.h"
#include "resources/string_ids.h"

namespace {

class AppTypesCategories : public TableFolderTest {
protected:
    void SetUp() override {
        TableFolderTest::SetUp();
        table_ = new CCatTitleTable(MakeTableSettings(kStrCatTitleTable));
        AddCategory(1, "Design");
        AddCategory(2, "Layout");
        g_catTitleTable = table_;
    }
    void TearDown() override {
        g_catTitleTable = nullptr;
        delete table_;
        FreeGlobal(types_);
        TableFolderTest::TearDown();
    }
    void AddCategory(int idx, const std::string& name) {
        CatTitleRow row = {};
        row.idx = idx;
        PutPrefixed(row.name, name);
        table_->AddRow(row);
    }
    void Add(uint32_t code, int32_t index) {
        AppTypeEntry e = {code, index};
        AppendAryElement(types_, &e);
    }
    AppTypeEntry At(uint32_t i) {
        GlobalLockGuard lock(types_);
        return *static_cast<AppTypeEntry*>(AryElement(lock.get(), i));
    }

    CCatTitleTable* table_ = nullptr;
    HGLOBAL types_ = CreateAry(sizeof(AppTypeEntry), 12, 1);
    std::string path_ = PathOf("HL_Types.bin");
};

TEST_F(AppTypesCategories, SavedCategoriesAreFoundAgainByName) {
    Add(0x4C435858, 1);  // the second category, IDX 2
    Add(0x44524F57, 0);
    Add(0x52505851, -1);
    ASSERT_TRUE(WriteAppTypesFile(path_.c_str(), types_, TableCategoryNaming()));
    std::string bytes = ReadFileBytes(path_);
    ASSERT_EQ(bytes.size(), 4u + 3 * 44);
    EXPECT_EQ(bytes.substr(4 + 12, 7), "\x06Layout");
    EXPECT_EQ(bytes.substr(4 + 44 + 12, 7), "\x06" "Design");
    EXPECT_EQ(bytes[4 + 88 + 12], 0) << "no category, no name";

    SetArySize(types_, 0);
    ASSERT_TRUE(ReadAppTypesFile(path_.c_str(), types_, TableCategoryNaming()));
    ASSERT_EQ(AryCount(types_), 3u);
    EXPECT_EQ(At(0).categoryIndex, 1);
    EXPECT_EQ(At(1).categoryIndex, 0);
    EXPECT_EQ(At(2).categoryIndex, -1);
}

TEST_F(AppTypesCategories, ACategoryNoLongerInTheTableGivesNone) {
    Add(0x4C435858, 1);
    ASSERT_TRUE(WriteAppTypesFile(path_.c_str(), types_, TableCategoryNaming()));
    std::string bytes = ReadFileBytes(path_);
    memcpy(&bytes[4 + 12], "\x06Gone!!", 7);
    WriteFileBytes(path_, bytes);
    ASSERT_TRUE(ReadAppTypesFile(path_.c_str(), types_, TableCategoryNaming()));
    EXPECT_EQ(At(0).categoryIndex, -1);
}

}  // namespace
