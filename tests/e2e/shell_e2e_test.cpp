// The real program, started from a laid-out installation.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "e2e/installation.h"
#include "foundation/garray.h"
#include "foundation/memory.h"
#include "foundation/user_files.h"
#include "support/job_jacket_window.h"
#include "support/process.h"

namespace {

constexpr DWORD kStartTimeoutMs = 20000;
constexpr char kMainClass[] = "PlenwickC Class";
constexpr WPARAM kMenuPreferences = 1104;

// The application codes of a types file, in its order; categories are not named here.
int32_t NoCategoryIndex(const char*) { return -1; }
bool NoCategoryName(int32_t, char*, size_t) { return false; }
const CategoryNaming kNoCategories = {NoCategoryIndex, NoCategoryName};

std::vector<uint32_t> StoredApplications(const std::string& path) {
    std::vector<uint32_t> codes;
    HGLOBAL types = CreateAry(sizeof(AppTypeEntry), sizeof(GArrayHeader), 1);
    if (ReadAppTypesFile(path.c_str(), types, kNoCategories)) {
        GlobalLockGuard lock(types);
        for (uint32_t i = 0; i < lock.as<GArrayHeader>()->count; ++i)
            codes.push_back(static_cast<AppTypeEntry*>(AryElement(lock.get(), i))->code);
    }
    FreeGlobal(types);
    return codes;
}

bool StoreApplications(const std::string& path, const std::vector<uint32_t>& codes) {
    HGLOBAL types = CreateAry(sizeof(AppTypeEntry), sizeof(GArrayHeader), 1);
    for (uint32_t code : codes) {
        AppTypeEntry entry = {code, -1};
        AppendAryElement(types, &entry);
    }
    bool written = WriteAppTypesFile(path.c_str(), types, kNoCategories);
    FreeGlobal(types);
    return written;
}

// The program's Preferences dialog, once it shows.
HWND WaitForPreferences(DWORD processId, DWORD timeoutMs) {
    constexpr DWORD kStepMs = 100;
    for (DWORD waited = 0;; waited += kStepMs) {
        for (HWND dialog : FindTopLevelWindows("#32770", processId)) {
            char caption[64] = "";
            GetWindowTextA(dialog, caption, sizeof caption);
            if (strcmp(caption, "Hourloom Preferences") == 0 && IsWindowVisible(dialog)) return dialog;
        }
        if (waited >= timeoutMs) return nullptr;
        Sleep(kStepMs);
    }
}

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

// A Startup shortcut and a double click in the same instant: one program
// runs, the other leaves at once, however their start-ups interleave.
TEST(ProgramShell, TwoStartsInTheSameInstantLeaveOneRunning) {
    constexpr int kRounds = 4;
    constexpr DWORD kStepMs = 50;
    Installation::ResetSettings();
    Installation install;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        ProcessUnderTest first, second;
        ASSERT_TRUE(first.StartHeld(install.programPath(), install.programFolder()));
        ASSERT_TRUE(second.StartHeld(install.programPath(), install.programFolder()));
        DWORD letGo = GetTickCount();
        first.Resume();
        second.Resume();
        EXPECT_LE(GetTickCount() - letGo, 50u) << "the two started within 50 ms";

        ProcessUnderTest* stays = nullptr;
        DWORD code = 99;
        for (DWORD waited = 0; !stays && waited < kStartTimeoutMs; waited += kStepMs) {
            if (first.WaitForExit(0, &code)) stays = &second;
            else if (second.WaitForExit(0, &code)) stays = &first;
            else Sleep(kStepMs);
        }
        ASSERT_NE(stays, nullptr) << "one of the two leaves";
        EXPECT_EQ(code, 0u);
        HWND main = WaitForProgramWindow(kMainClass, stays->id(), kStartTimeoutMs);
        ASSERT_NE(main, nullptr) << "the other runs";
        EXPECT_EQ(FindTopLevelWindows(kMainClass).size(), 1u);
        EXPECT_FALSE(stays->WaitForExit(0, &code));

        PostMessageA(main, WM_CLOSE, 0, 0);
        ASSERT_TRUE(stays->WaitForExit(kStartTimeoutMs, &code));
        EXPECT_EQ(code, 0u);
    }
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

// The applications a user switched off stay off at the next start: saving the
// Preferences then writes back only the ones the stored list tracked.
TEST(ProgramShell, TheStoredApplicationListHoldsAtTheNextStart) {
    Installation::ResetSettings();
    std::vector<uint32_t> all = StoredApplications(HostPath(HL_PACKAGE_DIR) + "\\Preferences\\HL_Types.bin");
    ASSERT_GT(all.size(), 1u);
    std::string types = Installation::SettingsFolder() + "\\HL_Types.bin";
    ASSERT_TRUE(StoreApplications(types, {all[1]}));

    Installation install;
    ProcessUnderTest program;
    ASSERT_TRUE(program.Start(install.programPath(), install.programFolder()));
    HWND main = WaitForProgramWindow(kMainClass, program.id(), kStartTimeoutMs);
    ASSERT_NE(main, nullptr);
    PostMessageA(main, WM_COMMAND, kMenuPreferences, 0);
    HWND dialog = WaitForPreferences(program.id(), kStartTimeoutMs);
    ASSERT_NE(dialog, nullptr);
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitForWindowGone(dialog, kStartTimeoutMs));
    EXPECT_EQ(StoredApplications(types), std::vector<uint32_t>{all[1]});

    PostMessageA(main, WM_CLOSE, 0, 0);
    DWORD code = 99;
    EXPECT_TRUE(program.WaitForExit(kStartTimeoutMs, &code));
}

}  // namespace
