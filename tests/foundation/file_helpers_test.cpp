// Listing a folder's files by suffix.
#include "foundation/file_helpers.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "foundation/garray.h"
#include "foundation/memory.h"
#include "support/temp_dir.h"

namespace {

std::set<std::string> Names(HGLOBAL list) {
    std::set<std::string> names;
    GlobalLockGuard lock(list);
    auto* header = lock.as<GArrayHeader>();
    EXPECT_EQ(header->elementSize, 512);
    EXPECT_EQ(header->extraHeader, 512);
    for (uint32_t i = 0; i < header->count; ++i) names.insert(static_cast<const char*>(AryElement(lock.get(), i)));
    return names;
}

TEST(ListFolderFiles, ListsTheNamesThatEndInTheSuffix) {
    TempDir dir;
    // As long as the host file system allows (Windows allows 259 characters).
    std::string longName = std::string(251, 'p') + ".qvl";
    for (const std::string& name : {std::string("QV_One.qvl"), std::string("QV_Two.QVL"), longName,
                                    std::string("notes.txt"), std::string("old.qvl.bak")})
        WriteFileBytes(dir / name, "x");
    HGLOBAL list = ListFolderFiles((dir.path() + "\\").c_str(), ".qvl");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Names(list), (std::set<std::string>{"QV_One.qvl", "QV_Two.QVL", longName}));
    FreeGlobal(list);

    HGLOBAL none = ListFolderFiles((dir.path() + "\\").c_str(), ".bin");
    ASSERT_NE(none, nullptr) << "an empty list, not a failure";
    EXPECT_EQ(AryCount(none), 0);
    FreeGlobal(none);

    HGLOBAL missing = ListFolderFiles((dir / "missing\\").c_str(), ".qvl");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(AryCount(missing), 0);
    FreeGlobal(missing);
}

}  // namespace
