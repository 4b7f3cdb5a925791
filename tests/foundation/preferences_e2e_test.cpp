// The preferences file through a run of the real program.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "e2e/installation.h"
#include "foundation/preferences.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

constexpr DWORD kTimeoutMs = 20000;
constexpr char kMainClass[] = "PlenwickC Class";

std::string SettingsFile() {
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof windows);
    return std::string(windows) + "\\Hourloom Settings\\HL_Pref.bin";
}

// Another program (a backup, a sync tool) holds the file open without
// sharing while Hourloom starts, and lets go while it runs. The user's
// settings must still be in the file after Hourloom closes normally.
TEST(PreferencesRun, AFileHeldOpenAtStartUpIsStillIntactAfterANormalExit) {
    Preferences mine;
    SetDefaultPreferences(mine);
    mine.captureMode = kCaptureAskWhenNew;
    mine.timeBlockMinutes = 6;
    mine.billingRate = 85;
    Installation::WriteSettings(mine);
    const std::string path = SettingsFile();
    const std::string before = ReadFileBytes(path);
    ASSERT_EQ(before.size(), 1148u);

    Installation install;
    HANDLE holder = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    ProcessUnderTest program;
    ASSERT_TRUE(program.Start(install.programPath(), install.programFolder()));
    HWND box = WaitForMessageBox(program.id(), kTimeoutMs);
    CloseHandle(holder);
    ASSERT_NE(box, nullptr) << "the program says that it runs on the defaults";
    std::string text = StaticTexts(box);
    EXPECT_NE(text.find("HL_Pref.bin"), std::string::npos) << text;
    EXPECT_NE(text.find("default settings"), std::string::npos) << text;
    PostMessageA(box, WM_COMMAND, IDOK, 0);

    HWND main = WaitForProgramWindow(kMainClass, program.id(), kTimeoutMs);
    ASSERT_NE(main, nullptr);
    PostMessageA(main, WM_CLOSE, 0, 0);
    DWORD code = 99;
    ASSERT_TRUE(program.WaitForExit(kTimeoutMs, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(ReadFileBytes(path) == before) << "the settings file is kept byte for byte";
    Installation::ResetSettings();
}

}  // namespace
