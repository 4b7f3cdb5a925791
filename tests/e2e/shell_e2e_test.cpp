// The real program, started from a laid-out installation.
#include <gtest/gtest.h>
#include <windows.h>

#include "e2e/installation.h"
#include "support/process.h"

namespace {

constexpr DWORD kStartTimeoutMs = 20000;
constexpr char kMainClass[] = "PlenwickC Class";

TEST(ProgramShell, RunsAsOneInstanceAndClosesCleanly) {
    Installation::ResetSettings();
    Installation install;
    ProcessUnderTest first;
    ASSERT_TRUE(first.Start(install.programPath(), install.programFolder()));
    HWND main = WaitForWindow(kMainClass, first.id(), kStartTimeoutMs);
    ASSERT_NE(main, nullptr) << "the main window appears";
    char title[64];
    GetWindowTextA(main, title, sizeof title);
    EXPECT_STREQ(title, "Hourloom");

    // A second start finds the first, asks it to come forward and leaves.
    ProcessUnderTest second;
    ASSERT_TRUE(second.Start(install.programPath(), install.programFolder()));
    DWORD code = 99;
    ASSERT_TRUE(second.WaitForExit(kStartTimeoutMs, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(FindTopLevelWindows(kMainClass).size(), 1u);

    EXPECT_NE(WaitForWindow("QuorviHookClass", first.id(), kStartTimeoutMs), nullptr) << "the hook window runs";

    // The data folders were made next to the program.
    for (const char* folder : {"Log", "Sent", "ServerFolder"})
        EXPECT_TRUE(IsDirectoryPath(install.programFolder() + "\\" + folder)) << folder;

    PostMessageA(main, WM_CLOSE, 0, 0);
    ASSERT_TRUE(first.WaitForExit(kStartTimeoutMs, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(FindTopLevelWindows(kMainClass).empty());
    EXPECT_TRUE(FindTopLevelWindows("QuorviHookClass").empty());
}

TEST(ProgramShell, MissingPluginsFolderIsReportedAndEndsTheProgram) {
    Installation::ResetSettings();
    Installation install(/*withPlugins=*/false);
    ProcessUnderTest program;
    ASSERT_TRUE(program.Start(install.programPath(), install.programFolder()));
    HWND box = WaitForMessageBox(program.id(), kStartTimeoutMs);
    ASSERT_NE(box, nullptr) << "a message box appears";
    EXPECT_EQ(StaticTexts(box), "Error: Plugins folder not found. Please re-install Hourloom.");
    char caption[64];
    GetWindowTextA(box, caption, sizeof caption);
    EXPECT_STREQ(caption, "Hourloom");
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    DWORD code = 99;
    ASSERT_TRUE(program.WaitForExit(kStartTimeoutMs, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(FindTopLevelWindows(kMainClass).empty()) << "nothing is left behind";
}

TEST(ProgramShell, MissingHookLibraryIsReportedAndEndsTheProgram) {
    Installation::ResetSettings();
    Installation install;
    ASSERT_TRUE(DeleteFileA((install.programFolder() + "\\PlugIns\\Quorvihook.vhk").c_str()));
    ProcessUnderTest program;
    ASSERT_TRUE(program.Start(install.programPath(), install.programFolder()));
    HWND box = WaitForMessageBox(program.id(), kStartTimeoutMs);
    ASSERT_NE(box, nullptr) << "a message box appears";
    EXPECT_EQ(StaticTexts(box), "Cannot load Quorvihook.vhk");
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    DWORD code = 99;
    ASSERT_TRUE(program.WaitForExit(kStartTimeoutMs, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(FindTopLevelWindows(kMainClass).empty()) << "nothing is left behind";
    EXPECT_TRUE(FindTopLevelWindows("QuorviHookClass").empty());
}

}  // namespace
