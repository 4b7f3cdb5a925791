// The folder browser's answer as the server folder check uses it.
#include "dialogs/folder_picker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/preferences.h"
#include "foundation/text.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

namespace {

// A chosen folder gains one trailing backslash, while a root that already ends in one keeps it
// single. A refused answer returns false and clears the buffer, so nothing is left over from
// before. Each call shows the browser exactly once, titled for the iCalendar folder.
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
    // "C:\Jobs\" needs 9 bytes with its terminator, so an 8-byte buffer yields false and an empty
    // string.
    EXPECT_FALSE(BrowseForExportFolder(small, sizeof small)) << "a path that does not fit is not cut";
    EXPECT_STREQ(small, "");
    FolderBrowserAnswer::Cancel();
}

TEST(EnsureExportFolder, AChosenFolderBecomesTheServerFolder) {
    TempDir dir;
    std::string jobs = dir / "Jobs";
    CreateDirectoryA(jobs.c_str(), nullptr);
    // The global preferences are changed here and restored at the end.
    Preferences saved = g_preferences;
    SetDefaultPreferences(g_preferences);
    CopyText(g_preferences.serverFolder, (dir / "missing\\").c_str());
    g_askForExportFolder = BrowseForExportFolder;  // as the program's start-up sets it

    // With the server folder missing, the chosen folder becomes the server folder, with a
    // backslash. Its last component becomes the name, and the invalid flag is cleared.
    FolderBrowserAnswer::Install(jobs);
    EXPECT_TRUE(EnsureExportFolder());
    EXPECT_EQ(std::string(g_preferences.serverFolder), jobs + "\\");
    EXPECT_STREQ(g_preferences.serverFolderName, "Jobs");
    EXPECT_EQ(g_preferences.serverFolderInvalid, 0);

    CopyText(g_preferences.serverFolder, (dir / "missing\\").c_str());
    // Cancelling the browser returns false and marks the folder invalid.
    FolderBrowserAnswer::Cancel();
    EXPECT_FALSE(EnsureExportFolder());
    EXPECT_EQ(g_preferences.serverFolderInvalid, 1);
    g_askForExportFolder = nullptr;
    g_preferences = saved;
}

}  // namespace
