// The real uninstaller, run as the uninstall entry runs it, after the real
// installer has installed into the test's Wine prefix.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "setup/setup_driver.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

constexpr char kProductKey[] = "Software\\Brindlecove\\Hourloom";
constexpr char kCompanySibling[] = "Software\\Brindlecove\\Other Program";
const std::string kUninstalled = "Hourloom has been uninstalled.";

std::string Uninstaller() { return WindowsFolderPath() + "\\uninstallHL.exe"; }

void MakeKey(const char* key) {
    HKEY made = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &made, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(made, "Font", 0, REG_SZ, reinterpret_cast<const BYTE*>("Courier"), 8);
    RegCloseKey(made);
}

class Uninstaller_ : public ::testing::Test {
protected:
    void SetUp() override {
        RemoveInstallationTraces();
        ASSERT_EQ(InstallFrom(HostPath(HL_PACKAGE_DIR), folder_),
                  "Hourloom installation is complete. Restart your computer to begin using Brindlecove Hourloom.");
    }
    void TearDown() override {
        RemoveInstallationTraces();
        RegDeleteKeyA(HKEY_CURRENT_USER, kProductKey);
        RegDeleteKeyA(HKEY_CURRENT_USER, kCompanySibling);
    }

    TempDir root_;
    std::string folder_ = root_ / "Apps";
    std::string program_ = folder_ + "\\Hourloom System";
};

TEST_F(Uninstaller_, RemovesTheInstallationAndLeavesWhatIsNotItsOwn) {
    // What the program and the user add after installing.
    WriteFileBytes(SettingsFolderPath() + "\\HL_Hist.bin", "session");
    WriteFileBytes(program_ + "\\Sent\\journal.1", "journal");
    CreateDirectoryA((program_ + "\\ServerFolder").c_str(), nullptr);
    WriteFileBytes(program_ + "\\ServerFolder\\delivered.1", "delivered journal");
    WriteFileBytes(folder_ + "\\notes.txt", "the user's file beside the program folder");
    MakeKey(kProductKey);
    MakeKey(kCompanySibling);

    // The command the uninstall entry holds, with an extra argument that does not count.
    std::string command = RegistryText(HKEY_LOCAL_MACHINE, kUninstallEntry, "UninstallString");
    ConsoleRun run = RunConsoleProgram(command + " \"C:\\ignored\"");
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.boxText, kUninstalled +
                               "\n\nThese folders hold folders of their own and were left in place:\n" + program_);

    for (const char* gone : {"Log", "Sent", "PlugIns", "Client DB Folder", "Hourloom.exe", "C4dll.dll", "skin.bmp"})
        EXPECT_FALSE(FileExists(program_ + "\\" + gone)) << gone;
    EXPECT_FALSE(FileExists(SettingsFolderPath()));
    EXPECT_FALSE(FileExists(StartMenuFolderPath()));
    EXPECT_FALSE(FileExists(StartupShortcutPath()));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kUninstallEntry));
    EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, kProductKey));

    EXPECT_EQ(ReadFileBytes(program_ + "\\ServerFolder\\delivered.1"), "delivered journal");
    EXPECT_EQ(ReadFileBytes(folder_ + "\\notes.txt"), "the user's file beside the program folder");
    EXPECT_TRUE(RegistryKeyExists(HKEY_CURRENT_USER, kCompanySibling));

    // A second run finds nothing left of its own and says so again.
    ConsoleRun again = RunConsoleProgram(command);
    ASSERT_TRUE(again.ended);
    EXPECT_EQ(again.exitCode, 0u);
    EXPECT_EQ(again.boxText, kUninstalled +
                                 "\n\nThese folders hold folders of their own and were left in place:\n" + program_);
    EXPECT_TRUE(FileExists(program_ + "\\ServerFolder\\delivered.1"));
}

TEST_F(Uninstaller_, AFileInUseIsReportedAndKeepsItsFolder) {
    std::string held = program_ + "\\PlugIns\\QV_MSWord.qvl";
    HANDLE file = CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ConsoleRun run = RunConsoleProgram("\"" + Uninstaller() + "\" \"" + folder_ + "\\\\\"");
    CloseHandle(file);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 2u);
    EXPECT_EQ(run.boxText, "Hourloom could not be removed completely. Close Hourloom and uninstall again; these "
                           "items are still there:\n" + held);
    EXPECT_TRUE(FileExists(held));
    EXPECT_FALSE(FileExists(program_ + "\\PlugIns\\Quorvihook.vhk")) << "the rest is removed";
    EXPECT_FALSE(FileExists(program_ + "\\Client DB Folder"));
}

TEST_F(Uninstaller_, RefusesAnArgumentThatIsNoInstalledFolder) {
    const std::string syntax = "\nSyntax: uninstallHL.exe <installed path>\n\n";
    struct Case {
        std::string arguments, message;
    } cases[] = {
        {"", "Invalid number of arguments."},
        {"\"\"", "The installed folder is empty."},
        {"Apps", "The installed folder must be a full path, beginning with its drive letter."},
        {"C:\\", "The installed folder cannot be the root of a drive."},
        {"C:\\" + std::string(300, 'x'), "The installed folder's path is too long."},
    };
    for (const Case& c : cases) {
        ConsoleRun run = RunConsoleProgram("\"" + Uninstaller() + "\" " + c.arguments);
        ASSERT_TRUE(run.ended) << c.arguments;
        EXPECT_EQ(run.exitCode, 1u) << c.arguments;
        EXPECT_EQ(run.output, c.message + syntax) << c.arguments;
        EXPECT_EQ(run.boxText, "") << c.arguments;
    }
    EXPECT_TRUE(FileExists(SettingsFolderPath() + "\\HL_Pref.bin")) << "nothing was removed";
    EXPECT_TRUE(FileExists(program_ + "\\Hourloom.exe"));
    EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kUninstallEntry));
}

}  // namespace
