// Listing a folder's files by suffix, and the folder browser's answer as the
// server folder check uses it.
#include "dialogs/folder_picker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "foundation/garray.h"
#include "foundation/memory.h"
#include "foundation/preferences.h"
#include "foundation/text.h"
#include "support/fakes.h"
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

TEST(BrowseForExportFolder, GivesTheChosenFolderWithABackslash) {
    struct Row { const char* answer; bool chosen; const char* path; } rows[] = {
        {"C:\\Jobs", true, "C:\\Jobs\\"},
        {"C:\\", true, "C:\\"},
        {"", false, ""},  // cancelled, or no file-system folder
    };
    for (const Row& r : rows) {
        FolderBrowserAnswer::Install(r.answer);
        char path[512];
        strcpy(path, "left over");
        EXPECT_EQ(BrowseForExportFolder(path, sizeof path), r.chosen) << r.answer;
        EXPECT_STREQ(path, r.path);
        ASSERT_EQ(FolderBrowserAnswer::titles.size(), 1u);
        EXPECT_EQ(FolderBrowserAnswer::titles[0], "Select iCalendar Folder");
    }
    FolderBrowserAnswer::Install("C:\\Jobs");
    char small[8];
    EXPECT_FALSE(BrowseForExportFolder(small, sizeof small)) << "a path that does not fit is not cut";
    EXPECT_STREQ(small, "");
    FolderBrowserAnswer::Cancel();
}

TEST(EnsureExportFolder, AChosenFolderBecomesTheServerFolder) {
    TempDir dir;
    std::string jobs = dir / "Jobs";
    CreateDirectoryA(jobs.c_str(), nullptr);
    Preferences saved = g_preferences;
    SetDefaultPreferences(g_preferences);
    CopyText(g_preferences.serverFolder, (dir / "missing\\").c_str());
    g_askForExportFolder = BrowseForExportFolder;  // as the program's start-up sets it

    FolderBrowserAnswer::Install(jobs);
    EXPECT_TRUE(EnsureExportFolder());
    EXPECT_EQ(std::string(g_preferences.serverFolder), jobs + "\\");
    EXPECT_STREQ(g_preferences.serverFolderName, "Jobs");
    EXPECT_EQ(g_preferences.serverFolderInvalid, 0);

    CopyText(g_preferences.serverFolder, (dir / "missing\\").c_str());
    FolderBrowserAnswer::Cancel();
    EXPECT_FALSE(EnsureExportFolder());
    EXPECT_EQ(g_preferences.serverFolderInvalid, 1);
    g_askForExportFolder = nullptr;
    g_preferences = saved;
}

}  // namespace
