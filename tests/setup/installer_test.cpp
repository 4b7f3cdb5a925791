// The real installer, started from the real package and answered as a person
// would answer it, into the test's Wine prefix.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "setup/setup_driver.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

const std::string kDoneText =
    "Hourloom installation is complete. Restart your computer to begin using Brindlecove Hourloom.";
const std::string kNotDone = "Hourloom installation has not completed successfully, ";

std::string Package() { return HostPath(HL_PACKAGE_DIR); }

struct ShortcutInfo {
    std::string target, arguments;
};

ShortcutInfo ReadShortcut(const std::string& path) {
    ShortcutInfo info{"<unreadable>", ""};
    CoInitialize(nullptr);
    IShellLinkA* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   reinterpret_cast<void**>(&link)))) {
        IPersistFile* file = nullptr;
        WCHAR wide[MAX_PATH];
        MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            char text[MAX_PATH] = "";
            if (SUCCEEDED(file->Load(wide, STGM_READ)) && SUCCEEDED(link->GetPath(text, MAX_PATH, nullptr, 0))) {
                info.target = text;
                link->GetArguments(text, MAX_PATH);
                info.arguments = text;
            }
            file->Release();
        }
        link->Release();
    }
    CoUninitialize();
    return info;
}

class Installer : public ::testing::Test {
protected:
    void SetUp() override { RemoveInstallationTraces(); }
    void TearDown() override { RemoveInstallationTraces(); }

    TempDir root_;
};

TEST_F(Installer, InstallsTheProgramDataShortcutsAndUninstallEntry) {
    // A folder that does not exist yet, typed without its final backslash.
    std::string folder = root_ / "Apps\\Time Keeping";
    ASSERT_EQ(InstallFrom(Package(), folder), kDoneText);

    std::string program = folder + "\\Hourloom System";
    std::string package = Package();
    struct Expected {
        std::string installed, source;
    };
    std::vector<Expected> files = {
        {program + "\\Hourloom.exe", package + "\\Modules\\Hourloom.exe"},
        {program + "\\C4dll.dll", package + "\\Modules\\C4dll.dll"},
        {program + "\\skin.bmp", package + "\\Modules\\skin.bmp"},
        {SettingsFolderPath() + "\\HL_Pref.bin", package + "\\Preferences\\HL_Pref.bin"},
        {SettingsFolderPath() + "\\HL_Types.bin", package + "\\Preferences\\HL_Types.bin"},
        {WindowsFolderPath() + "\\uninstallHL.exe", package + "\\Modules\\uninstallHL.exe"},
    };
    for (const char* sub : {"PlugIns", "Client DB Folder"})
        for (const std::string& name : SortedFileNames(package + "\\" + sub))
            files.push_back({program + "\\" + sub + "\\" + name, package + "\\" + sub + "\\" + name});
    for (const Expected& file : files) {
        ASSERT_TRUE(FileExists(file.installed)) << file.installed;
        EXPECT_EQ(ReadFileBytes(file.installed), ReadFileBytes(file.source)) << file.installed;
    }
    for (const char* sub : {"Log", "Sent"}) EXPECT_TRUE(IsDirectoryPath(program + "\\" + sub)) << sub;
    // The package's Modules folder also holds the uninstaller: it is not the program.
    EXPECT_EQ(SortedFileNames(program, "*.exe"), std::vector<std::string>{"Hourloom.exe"});

    std::string uninstaller = WindowsFolderPath() + "\\uninstallHL.exe";
    std::string quotedFolder = "\"" + folder + "\"";
    struct Link {
        std::string path, target, arguments;
    } links[] = {
        {StartMenuFolderPath() + "\\Hourloom.exe.lnk", program + "\\Hourloom.exe", ""},
        {StartupShortcutPath(), program + "\\Hourloom.exe", ""},
        {StartMenuFolderPath() + "\\uninstallHL.exe.lnk", uninstaller, quotedFolder},
    };
    for (const Link& link : links) {
        ShortcutInfo info = ReadShortcut(link.path);
        EXPECT_STRCASEEQ(info.target.c_str(), link.target.c_str()) << link.path;
        EXPECT_EQ(info.arguments, link.arguments) << link.path;
    }

    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kUninstallEntry, "DisplayName"), "Hourloom");
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kUninstallEntry, "UninstallString"),
              uninstaller + " " + quotedFolder);
}

TEST_F(Installer, ReinstallKeepsTheUsersDataAndReplacesTheProgramFiles) {
    std::string folder = root_.path() + "\\";
    ASSERT_EQ(InstallFrom(Package(), folder), kDoneText);
    std::string program = folder + "Hourloom System";
    // The user's own settings, tables and skin, and program files that an
    // older version left.
    const std::vector<std::string> userFiles = {
        SettingsFolderPath() + "\\HL_Pref.bin", SettingsFolderPath() + "\\HL_Types.bin",
        program + "\\Client DB Folder\\client.dbf", program + "\\Client DB Folder\\client.cdx",
        program + "\\skin.bmp"};
    const std::vector<std::string> programFiles = {
        program + "\\Hourloom.exe", program + "\\C4dll.dll", program + "\\PlugIns\\QV_MSWord.qvl",
        program + "\\PlugIns\\Quorvihook.vhk", WindowsFolderPath() + "\\uninstallHL.exe"};
    for (const std::string& path : userFiles) WriteFileBytes(path, "the user's own " + path);
    for (const std::string& path : programFiles) WriteFileBytes(path, "old version");

    ASSERT_EQ(InstallFrom(Package(), folder), kDoneText);
    for (const std::string& path : userFiles) EXPECT_EQ(ReadFileBytes(path), "the user's own " + path);
    for (const std::string& path : programFiles) EXPECT_NE(ReadFileBytes(path), "old version") << path;
    EXPECT_EQ(ReadFileBytes(program + "\\Hourloom.exe"), ReadFileBytes(Package() + "\\Modules\\Hourloom.exe"));
}

TEST_F(Installer, StartsTheInstalledProgramWhenAsked) {
    std::string folder = root_.path();
    ASSERT_EQ(InstallFrom(Package(), folder, /*launch=*/true),
              "Hourloom installation is complete and will now launch.");
    HWND main = WaitForWindow("PlenwickC Class", 0, kSetupTimeoutMs);
    ASSERT_NE(main, nullptr) << "the installed program runs";
    DWORD processId = 0;
    GetWindowThreadProcessId(main, &processId);
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    char image[MAX_PATH] = "";
    DWORD size = sizeof image;
    if (process) QueryFullProcessImageNameA(process, 0, image, &size);
    // Closed before anything is checked, so a failure leaves no program running.
    PostMessageA(main, WM_CLOSE, 0, 0);
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(WaitForSingleObject(process, kSetupTimeoutMs), WAIT_OBJECT_0) << "it closes again";
    CloseHandle(process);
    EXPECT_STRCASEEQ(image, (folder + "\\Hourloom System\\Hourloom.exe").c_str());
}

TEST_F(Installer, RunsOnceAndQuitInstallsNothing) {
    ProcessUnderTest first;
    ASSERT_TRUE(StartInstaller(first, Package()));
    HWND install = WaitForInstallDialog(first.id());
    ASSERT_NE(install, nullptr);
    EXPECT_EQ(ItemText(install, 3), "C:\\Program Files\\");

    ProcessUnderTest second;
    ASSERT_TRUE(StartInstaller(second, Package()));
    DWORD code = 99;
    ASSERT_TRUE(second.WaitForExit(kSetupTimeoutMs, &code)) << "a second installer ends at once";
    EXPECT_EQ(code, 0u);

    SendMessageA(GetDlgItem(install, 3), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(root_.path().c_str()));
    Press(install, IDCANCEL);
    HWND done = WaitForDoneDialog(first.id());
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(ItemText(done, 5), kNotDone + "the installation was canceled.");
    Press(done, IDOK);
    ASSERT_TRUE(first.WaitForExit(kSetupTimeoutMs, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(SortedFileNames(root_.path()).empty());
    EXPECT_FALSE(IsDirectoryPath(root_ / "Hourloom System"));
    EXPECT_FALSE(IsDirectoryPath(SettingsFolderPath()));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kUninstallEntry));
}

TEST_F(Installer, RefusesAFolderItCannotInstallIntoAndLetsTheUserChooseAgain) {
    struct Case {
        std::string folder, message;
    } cases[] = {
        {"", "Type the folder to install Hourloom into, or choose one with Browse."},
        {"Hourloom", "Type the full path of the folder, beginning with its drive letter (for example C:\\Program Files\\)."},
        {"C:\\", "Choose a folder on the drive, not the drive itself."},
        {"C:\\" + std::string(170, 'x'),
         "The folder's path is too long. Choose a folder whose path has at most 160 characters."},
    };
    ProcessUnderTest installer;
    ASSERT_TRUE(StartInstaller(installer, Package()));
    HWND install = WaitForInstallDialog(installer.id());
    ASSERT_NE(install, nullptr);
    for (const Case& c : cases) {
        AnswerInstallDialog(install, c.folder, false);
        HWND box = WaitForInstallerMessage(installer.id());
        ASSERT_NE(box, nullptr) << c.folder;
        EXPECT_EQ(StaticTexts(box), c.message) << c.folder;
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        for (DWORD waited = 0; IsWindow(box) && waited < kSetupTimeoutMs; waited += 50) Sleep(50);
        ASSERT_EQ(WaitForInstallDialog(installer.id()), install) << "the dialog stays for another folder";
    }
    Press(install, IDCANCEL);
    HWND done = WaitForDoneDialog(installer.id());
    ASSERT_NE(done, nullptr);
    Press(done, IDOK);
    DWORD code = 99;
    EXPECT_TRUE(installer.WaitForExit(kSetupTimeoutMs, &code));
    EXPECT_FALSE(IsDirectoryPath(SettingsFolderPath())) << "nothing was installed";
}

// Shortcuts and the uninstaller are no reason to stop half-way: the run goes
// on, and the failure is reported at its end instead of success.
TEST_F(Installer, FailuresThatDoNotStopTheRunAreReportedAtItsEnd) {
    struct Case {
        std::string blocked;  // a folder made where a file goes, or a file where a folder goes
        bool asFolder;
        const char* failure;
    } cases[] = {
        {StartMenuFolderPath(), false, "couldn't save Hourloom startup link."},
        {WindowsFolderPath() + "\\uninstallHL.exe", true, "couldn't save the Hourloom uninstaller."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocked);
        RemoveInstallationTraces();
        TempDir target;
        if (c.asFolder)
            ASSERT_TRUE(CreateDirectoryA(c.blocked.c_str(), nullptr));
        else
            WriteFileBytes(c.blocked, "in the way");
        EXPECT_EQ(InstallFrom(Package(), target.path()), kNotDone + c.failure);
        for (const char* installed : {"Hourloom.exe", "C4dll.dll", "skin.bmp", "PlugIns\\Quorvihook.vhk",
                                      "Client DB Folder\\client.dbf"})
            EXPECT_TRUE(FileExists(target / (std::string("Hourloom System\\") + installed))) << installed;
        EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kUninstallEntry, "DisplayName"), "Hourloom");
    }
}

// A package with one piece missing stops with that piece's failure, after the
// steps before it.
TEST_F(Installer, ReportsWhatTheBrokenPackageLacks) {
    struct Case {
        const char* removed;  // a pattern below the package folder
        const char* failure;
        const char* installedBeforeTheStop;
    } cases[] = {
        {"Preferences\\HL_Pref.bin",
         "the install folder was not found. Please unzip the installer package from the provided zip file and try "
         "again.",
         nullptr},
        {"Preferences\\HL_Types.bin", "couldn't save Hourloom Prefs.", nullptr},
        {"Modules\\Hourloom.exe", "couldn't save Hourloom program.", nullptr},
        {"PlugIns\\*.vhk", "couldn't save Hourloom Plugins.", "Hourloom System\\PlugIns\\QV_MSWord.qvl"},
        {"Modules\\C4dll.dll", "couldn't save Codebase DLL.", "Hourloom System\\PlugIns\\Quorvihook.vhk"},
        {"Client DB Folder\\*.dbf", "couldn't save Hourloom database file(s).", "Hourloom System\\C4dll.dll"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.removed);
        RemoveInstallationTraces();
        TempDir package, target;
        ASSERT_TRUE(CopyFileA((Package() + "\\HL_Instal.exe").c_str(), (package / "HL_Instal.exe").c_str(), FALSE));
        for (const char* sub : {"Preferences", "Modules", "PlugIns", "Client DB Folder"})
            CopyMatchingFiles(Package() + "\\" + sub, package / sub, "*");
        std::string removed = package / c.removed;
        std::string folder = removed.substr(0, removed.find_last_of('\\'));
        for (const std::string& name : SortedFileNames(folder, removed.substr(folder.size() + 1)))
            ASSERT_TRUE(DeleteFileA((folder + "\\" + name).c_str()));

        EXPECT_EQ(InstallFrom(package.path(), target.path()), kNotDone + c.failure);
        if (c.installedBeforeTheStop) {
            EXPECT_TRUE(FileExists(target / c.installedBeforeTheStop));
        }
        EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kUninstallEntry)) << "no entry for a failed install";
    }
}

}  // namespace
