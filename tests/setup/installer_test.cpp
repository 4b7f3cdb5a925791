// The real installer, started from the real package and answered as a person
// would answer it, into the test's Wine prefix.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <functional>
#include <map>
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

// Cancel in the INSTALL dialog, OK in the DONE dialog, and the installer ends.
void CancelInstallation(ProcessUnderTest& installer, HWND install) {
    Press(install, IDCANCEL);
    HWND done = WaitForDoneDialog(installer.id());
    ASSERT_NE(done, nullptr);
    Press(done, IDOK);
    DWORD code = 99;
    EXPECT_TRUE(installer.WaitForExit(kSetupTimeoutMs, &code));
}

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

    // An installation of an older version that still runs (bytes after the
    // end of a program or library are never loaded), and an installer started
    // over it, its dialog up; the folders it must leave as they are.
    void StartInstallerOverAnOlderVersion(ProcessUnderTest& installer, HWND* install) {
        ASSERT_EQ(InstallFrom(Package(), root_.path()), kDoneText);
        for (const char* file : {"Hourloom.exe", "C4dll.dll"})
            WriteFileBytes(program_ + "\\" + file, ReadFileBytes(program_ + "\\" + file) + "older version");
        folders_ = {program_, SettingsFolderPath()};
        ASSERT_TRUE(StartInstaller(installer, Package()));
        *install = WaitForInstallDialog(installer.id());
        ASSERT_NE(*install, nullptr);
    }

    TempDir root_;
    const std::string program_ = root_.path() + "\\Hourloom System";
    std::vector<std::string> folders_;
};

TEST_F(Installer, InstallsTheProgramDataShortcutsAndUninstallEntry) {
    // A Startup folder that is not Programs\Startup, as on a localised or
    // redirected system.
    RedirectedStartupFolder startup(root_ / "Autostart");
    ASSERT_STRCASEEQ(StartupFolderPath().c_str(), (root_ / "Autostart").c_str());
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
        {ProgramsFolderPath() + "\\Startup\\Hourloom.exe.lnk", "<unreadable>", ""},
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

std::vector<std::string> Paths(const std::map<std::string, std::string>& files) {
    std::vector<std::string> paths;
    for (const auto& file : files) paths.push_back(file.first);
    return paths;
}

// Over an older installation the user chooses whether the package's settings
// replace theirs; the task history and the undelivered journals stay as they
// are either way, and the program files are always the package's.
TEST_F(Installer, OverAPreviousInstallationAsksAndNeverTouchesTheUsersTablesOrJournals) {
    const std::string question =
        "There is a previous installation of Hourloom Settings on this machine. \nWould you like to replace "
        "existing files?";
    struct Case {
        int answer;
        bool settingsReplaced;  // preferences, application types and skin are the package's
    } cases[] = {{IDYES, true}, {IDNO, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer == IDYES ? "Yes" : "No");
        RemoveInstallationTraces();
        TempDir target;
        std::string folder = target.path() + "\\";
        ASSERT_EQ(InstallFrom(Package(), folder), kDoneText);
        std::string program = folder + "Hourloom System";
        // What the older version and its user left.
        struct Replaceable {
            std::string installed, source;
        } settings[] = {
            {SettingsFolderPath() + "\\HL_Pref.bin", Package() + "\\Preferences\\HL_Pref.bin"},
            {SettingsFolderPath() + "\\HL_Types.bin", Package() + "\\Preferences\\HL_Types.bin"},
            {program + "\\skin.bmp", Package() + "\\Modules\\skin.bmp"},
        };
        for (const Replaceable& file : settings) WriteFileBytes(file.installed, "the user's own");
        WriteFileBytes(program + "\\Client DB Folder\\jobhistory.dbf", "booked tasks");
        WriteFileBytes(program + "\\Client DB Folder\\archive.dbf", "a table the package does not have");
        WriteFileBytes(program + "\\Log\\HL00000001 00000002 456789AB.bin", "undelivered journal");
        std::string retired = program + "\\PlugIns\\QV_Retired.qvl";
        WriteFileBytes(retired, "a plug-in the package no longer has");
        // Not plug-ins, though "*.qvl" and "*.vhk" match them through their short names.
        const std::vector<std::string> lookalikes = {program + "\\PlugIns\\QV_Notes.qvlsave",
                                                     program + "\\PlugIns\\Quorvihook.vhkold"};
        for (const std::string& path : lookalikes) WriteFileBytes(path, "the user's copy");
        const std::vector<std::string> programFiles = {program + "\\Hourloom.exe", program + "\\C4dll.dll",
                                                       program + "\\PlugIns\\QV_MSWord.qvl",
                                                       program + "\\PlugIns\\Quorvihook.vhk"};
        for (const std::string& path : programFiles) WriteFileBytes(path, "old version");
        const std::vector<std::string> userData = {program + "\\Client DB Folder", program + "\\Log"};
        std::map<std::string, std::string> before = TreeSnapshot(userData);
        std::vector<std::string> installed = Paths(TreeSnapshot({program, SettingsFolderPath()}));

        std::string asked;
        ASSERT_EQ(InstallFrom(Package(), folder, false, c.answer, &asked), kDoneText);
        EXPECT_EQ(asked, question);
        EXPECT_EQ(ChangedFiles(before, TreeSnapshot(userData)), std::vector<std::string>{});
        for (const Replaceable& file : settings)
            EXPECT_EQ(ReadFileBytes(file.installed), c.settingsReplaced ? ReadFileBytes(file.source) : "the user's own")
                << file.installed;
        EXPECT_EQ(FileExists(retired), !c.settingsReplaced);
        for (const std::string& path : lookalikes) EXPECT_EQ(ReadFileBytes(path), "the user's copy") << path;
        for (const std::string& path : programFiles) EXPECT_NE(ReadFileBytes(path), "old version") << path;
        EXPECT_EQ(ReadFileBytes(program + "\\Hourloom.exe"), ReadFileBytes(Package() + "\\Modules\\Hourloom.exe"));
        // No temporary file stays behind.
        if (c.settingsReplaced) installed.erase(std::find(installed.begin(), installed.end(), retired));
        EXPECT_EQ(Paths(TreeSnapshot({program, SettingsFolderPath()})), installed);
    }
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

// The shell's folder browser of the process: a dialog with a folder tree.
HWND WaitForFolderBrowser(DWORD processId) {
    for (DWORD waited = 0; waited < kSetupTimeoutMs; waited += 50) {
        for (HWND dialog : FindTopLevelWindows("#32770", processId))
            if (IsWindowVisible(dialog) && FindWindowExA(dialog, nullptr, "SysTreeView32", nullptr)) return dialog;
        Sleep(50);
    }
    return nullptr;
}

TEST_F(Installer, CancellingTheFolderBrowserEmptiesTheFolderBox) {
    ProcessUnderTest installer;
    ASSERT_TRUE(StartInstaller(installer, Package()));
    HWND install = WaitForInstallDialog(installer.id());
    ASSERT_NE(install, nullptr);
    Press(install, 4);
    HWND browser = WaitForFolderBrowser(installer.id());
    ASSERT_NE(browser, nullptr) << "the folder browser opens";
    EXPECT_EQ(GetWindow(browser, GW_OWNER), install) << "it keeps the INSTALL dialog's buttons until it closes";
    PostMessageA(browser, WM_COMMAND, IDCANCEL, 0);
    for (DWORD waited = 0; IsWindow(browser) && waited < kSetupTimeoutMs; waited += 50) Sleep(50);
    EXPECT_EQ(ItemText(install, 3), "");

    CancelInstallation(installer, install);
}

TEST_F(Installer, TheDoneDialogAlsoEndsWithEscAndItsCloseBox) {
    struct Case {
        const char* name;
        UINT message;
        WPARAM wParam;
    } cases[] = {{"Esc", WM_KEYDOWN, VK_ESCAPE}, {"close box", WM_CLOSE, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessUnderTest installer;
        ASSERT_TRUE(StartInstaller(installer, Package()));
        HWND install = WaitForInstallDialog(installer.id());
        ASSERT_NE(install, nullptr);
        Press(install, IDCANCEL);
        HWND done = WaitForDoneDialog(installer.id());
        ASSERT_NE(done, nullptr);
        PostMessageA(done, c.message, c.wParam, 0);
        DWORD code = 99;
        EXPECT_TRUE(installer.WaitForExit(kSetupTimeoutMs, &code));
    }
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
    CancelInstallation(installer, install);
    EXPECT_FALSE(IsDirectoryPath(SettingsFolderPath())) << "nothing was installed";
}

// An uninstall entry that cannot be written, as for a user without the rights
// to HKEY_LOCAL_MACHINE: a registry link to a key that does not exist.
constexpr wchar_t kNowhere[] = L"\\Registry\\Machine\\Software\\Hourloom Test Nowhere\\Entry";

void MakeUnwritableUninstallEntry() {
    HKEY link = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kUninstallEntry, 0, nullptr,
                              REG_OPTION_CREATE_LINK | REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &link, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(link, L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(kNowhere),
                   static_cast<DWORD>(wcslen(kNowhere) * sizeof(wchar_t)));
    RegCloseKey(link);
}

// Deleting the key by name would follow the link.
void RemoveUnwritableUninstallEntry() {
    using DeleteKeyFunction = LONG(WINAPI*)(HANDLE);
    auto deleteKey = reinterpret_cast<DeleteKeyFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtDeleteKey")));
    HKEY link = nullptr;
    if (deleteKey && RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUninstallEntry, REG_OPTION_OPEN_LINK, DELETE, &link) ==
                         ERROR_SUCCESS) {
        deleteKey(link);
        RegCloseKey(link);
    }
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Hourloom Test Nowhere");
    EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUninstallEntry, REG_OPTION_OPEN_LINK, KEY_READ, &link), ERROR_SUCCESS)
        << "the link is gone";
}

// Shortcuts, the uninstaller and its entry are no reason to stop half-way:
// the run goes on, and the failure is reported at its end instead of success.
TEST_F(Installer, FailuresThatDoNotStopTheRunAreReportedAtItsEnd) {
    struct Case {
        const char* name;
        std::function<void()> block;
        const char* failure;
        bool entryWritten;
    } cases[] = {
        {"a file where the Start-menu folder goes", [] { WriteFileBytes(StartMenuFolderPath(), "in the way"); },
         "couldn't save Hourloom startup link.", true},
        {"a folder where the uninstaller goes",
         [] { CreateDirectoryA((WindowsFolderPath() + "\\uninstallHL.exe").c_str(), nullptr); },
         "couldn't save the Hourloom uninstaller.", true},
        {"an uninstall entry that cannot be written", MakeUnwritableUninstallEntry,
         "couldn't write the Hourloom uninstall entry in the registry.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveInstallationTraces();
        TempDir target;
        c.block();
        EXPECT_EQ(InstallFrom(Package(), target.path()), kNotDone + c.failure);
        for (const char* installed : {"Hourloom.exe", "C4dll.dll", "skin.bmp", "PlugIns\\Quorvihook.vhk",
                                      "Client DB Folder\\client.dbf"})
            EXPECT_TRUE(FileExists(target / (std::string("Hourloom System\\") + installed))) << installed;
        EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kUninstallEntry, "DisplayName"),
                  c.entryWritten ? "Hourloom" : "<missing>");
        RemoveUnwritableUninstallEntry();
    }
}

// A package with one piece missing stops with that piece's failure, before
// any file is installed.
TEST_F(Installer, ReportsWhatTheBrokenPackageLacksAndInstallsNothing) {
    const std::string nothingReplaced = " No installed file was replaced or removed.";
    struct Case {
        const char* removed;  // a pattern below the package folder
        std::string failure;
    } cases[] = {
        {"Preferences\\HL_Pref.bin",
         "the install folder was not found. Please unzip the installer package from the provided zip file and try "
         "again."},
        {"Preferences\\HL_Types.bin", "couldn't save Hourloom Prefs." + nothingReplaced},
        {"Modules\\Hourloom.exe", "couldn't save Hourloom program." + nothingReplaced},
        {"PlugIns\\*.vhk", "couldn't save Hourloom Plugins." + nothingReplaced},
        {"Modules\\C4dll.dll", "couldn't save Codebase DLL." + nothingReplaced},
        {"Client DB Folder\\*.dbf", "couldn't save Hourloom database file(s)." + nothingReplaced},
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
        EXPECT_EQ(Paths(TreeSnapshot({target.path(), SettingsFolderPath()})), std::vector<std::string>{});
        EXPECT_FALSE(FileExists(StartupShortcutPath()));
        EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kUninstallEntry)) << "no entry for a failed install";
    }
}

// What an older version and its user leave in an installation, so that a
// test can tell whether an installation run replaced anything.
struct OlderInstallation {
    std::string program, retired;
    std::vector<std::string> Folders() const { return {program, SettingsFolderPath()}; }
};

OlderInstallation InstallAnOlderVersion(const std::string& folder) {
    OlderInstallation older{folder + "\\Hourloom System", folder + "\\Hourloom System\\PlugIns\\QV_Retired.qvl"};
    EXPECT_EQ(InstallFrom(Package(), folder), kDoneText);
    for (const char* file : {"Hourloom.exe", "C4dll.dll", "skin.bmp", "PlugIns\\QV_MSWord.qvl",
                             "PlugIns\\QV_Visio.qvl", "PlugIns\\Quorvihook.vhk"})
        WriteFileBytes(older.program + "\\" + file, std::string("old ") + file);
    WriteFileBytes(older.retired, "a plug-in the package no longer has");
    for (const char* file : {"HL_Pref.bin", "HL_Types.bin"})
        WriteFileBytes(SettingsFolderPath() + "\\" + file, std::string("the user's own ") + file);
    WriteFileBytes(older.program + "\\Client DB Folder\\jobhistory.dbf", "booked tasks");
    WriteFileBytes(older.program + "\\Log\\HL00000001 00000002 456789AB.bin", "undelivered journal");
    return older;
}

const std::string kRunning = "Hourloom is running. Exit Hourloom, then install it again. Nothing was installed.";

// The running program saves its open tasks whenever it likes, first under a
// temporary name: those files are its own, not the installer's doing.
void DropTheProgramsCache(std::map<std::string, std::string>* snapshot, const std::string& program) {
    for (const char* name : {"HL_Cache.bin", "HL_Cache.bin.tmp"}) snapshot->erase(program + "\\" + name);
}

// A running Hourloom would hold the files to be replaced and write its
// settings over the new ones when it ends.
TEST_F(Installer, RefusesToInstallWhileHourloomRuns) {
    std::string folder = root_.path();
    const std::string& program = program_;
    const std::vector<std::string>& folders = folders_;
    ProcessUnderTest installer;
    HWND install = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartInstallerOverAnOlderVersion(installer, &install));
    // Started after the installer was.
    ProcessUnderTest hourloom;
    ASSERT_TRUE(hourloom.Start(program + "\\Hourloom.exe", program));
    HWND main = WaitForProgramWindow("PlenwickC Class", hourloom.id(), kSetupTimeoutMs);
    ASSERT_NE(main, nullptr);
    std::map<std::string, std::string> before = TreeSnapshot(folders);

    AnswerInstallDialog(install, folder, false);
    HWND box = WaitForInstallerMessage(installer.id());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(StaticTexts(box), kRunning);
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    for (DWORD waited = 0; IsWindow(box) && waited < kSetupTimeoutMs; waited += 50) Sleep(50);
    ASSERT_EQ(WaitForInstallDialog(installer.id()), install) << "the dialog stays for Install once it is closed";
    CancelInstallation(installer, install);

    // Started while it runs.
    ProcessUnderTest refused;
    ASSERT_TRUE(StartInstaller(refused, Package()));
    HWND atStart = WaitForInstallerMessage(refused.id());
    ASSERT_NE(atStart, nullptr);
    EXPECT_EQ(StaticTexts(atStart), kRunning);
    PostMessageA(atStart, WM_COMMAND, IDOK, 0);
    DWORD code = 99;
    EXPECT_TRUE(refused.WaitForExit(kSetupTimeoutMs, &code));
    EXPECT_EQ(code, 1u);

    std::map<std::string, std::string> after = TreeSnapshot(folders);
    for (auto* snapshot : {&before, &after}) DropTheProgramsCache(snapshot, program);
    EXPECT_EQ(ChangedFiles(before, after), std::vector<std::string>{});
    PostMessageA(main, WM_CLOSE, 0, 0);
    EXPECT_TRUE(hourloom.WaitForExit(kSetupTimeoutMs, &code));
}

// Hourloom started while the question over a previous installation is up:
// the installer refuses as it does at its start, and installs nothing.
TEST_F(Installer, RefusesWhenHourloomIsStartedWhileItsQuestionIsUp) {
    std::string folder = root_.path();
    const std::string& program = program_;
    const std::vector<std::string>& folders = folders_;
    ProcessUnderTest installer;
    HWND install = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartInstallerOverAnOlderVersion(installer, &install));
    AnswerInstallDialog(install, folder, false);
    HWND question = WaitForInstallerMessage(installer.id());
    ASSERT_NE(question, nullptr);
    ProcessUnderTest hourloom;
    HWND main = StartHourloom(hourloom, program);
    ASSERT_NE(main, nullptr);
    std::map<std::string, std::string> before = TreeSnapshot(folders);
    PostMessageA(question, WM_COMMAND, IDYES, 0);
    for (DWORD waited = 0; IsWindow(question) && waited < kSetupTimeoutMs; waited += 50) Sleep(50);

    HWND refused = WaitForInstallerMessage(installer.id());
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(StaticTexts(refused), kRunning);
    PostMessageA(refused, WM_COMMAND, IDOK, 0);
    DWORD code = 99;
    EXPECT_TRUE(installer.WaitForExit(kSetupTimeoutMs, &code));
    EXPECT_EQ(code, 1u);
    EXPECT_EQ(WaitForDoneDialog(installer.id(), 0), nullptr);

    std::map<std::string, std::string> after = TreeSnapshot(folders);
    for (auto* snapshot : {&before, &after}) DropTheProgramsCache(snapshot, program);
    EXPECT_EQ(ChangedFiles(before, after), std::vector<std::string>{});
    EXPECT_TRUE(CloseHourloom(hourloom, main));
}

// A link left at one of the names under which the installer copies (a new
// file "<name>.hlnew", an old one set aside as "<name>.hlold") would lead
// the copy out of the installation. The installer writes nothing through it
// and stops before the first copy; deleting the link is no way out, since
// deleting a link may delete what it leads to.
TEST_F(Installer, NeverWritesThroughALinkAtItsTemporaryNames) {
    const std::string inTheWay = "a link, or a file the installer cannot remove, lies where it puts a temporary "
                                 "copy. Remove it, then install again: ";
    TempDir target;
    std::string folder = target.path();
    ASSERT_EQ(InstallFrom(Package(), folder), kDoneText);
    std::string program = folder + "\\Hourloom System";
    std::vector<std::string> folders = {program, SettingsFolderPath()};
    for (const std::string& link : {program + "\\Hourloom.exe.hlnew", program + "\\C4dll.dll.hlold",
                                    SettingsFolderPath() + "\\HL_Pref.bin.hlnew",
                                    WindowsFolderPath() + "\\uninstallHL.exe.hlnew"}) {
        SCOPED_TRACE(link);
        TempDir outside;
        std::string precious = outside / "precious.dat";
        WriteFileBytes(precious, "outside the installation");
        std::map<std::string, std::string> before = TreeSnapshot(folders);
        std::string uninstaller = ReadFileBytes(WindowsFolderPath() + "\\uninstallHL.exe");
        {
            HostLink made(precious, link);
            ASSERT_TRUE(made.made());
            EXPECT_EQ(InstallFrom(Package(), folder, false, IDYES),
                      kNotDone + inTheWay + link + ". No installed file was replaced or removed.");
            // Compared whole: a failure would otherwise print the program's bytes.
            EXPECT_TRUE(ReadFileBytes(precious) == "outside the installation") << "what the link leads to changed";
        }
        std::map<std::string, std::string> after = TreeSnapshot(folders);
        EXPECT_EQ(ChangedFiles(before, after), std::vector<std::string>{});
        EXPECT_EQ(ReadFileBytes(WindowsFolderPath() + "\\uninstallHL.exe"), uninstaller);
    }
    // Once the link is gone, the installation goes through.
    EXPECT_EQ(InstallFrom(Package(), folder, false, IDYES), kDoneText);
}

// A file that another program holds cannot be replaced; the run stops, and
// whatever it had already replaced is put back, so the old installation
// stays whole and runnable. The old plug-ins are still there too.
TEST_F(Installer, AFailureHalfWayLeavesThePreviousInstallationAsItWas) {
    struct Case {
        const char* name;
        std::string held;  // below the program folder, or a settings file
        DWORD share;       // what the holder lets others do
        int answer;
        std::string failure;
    } cases[] = {
        // Stops before the first swap: its old copy cannot even be read.
        {"a plug-in held by another program", "PlugIns\\QV_Visio.qvl", 0, IDYES, "couldn't save Hourloom Plugins."},
        // Stops at its swap, after the program and the other plug-ins were swapped.
        {"a plug-in another program reads", "PlugIns\\QV_Visio.qvl", FILE_SHARE_READ, IDNO,
         "couldn't save Hourloom Plugins."},
        // Stops after every program file was swapped.
        {"the application types another program reads", "settings", FILE_SHARE_READ, IDYES,
         "couldn't save Hourloom Prefs."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveInstallationTraces();
        TempDir target;
        OlderInstallation older = InstallAnOlderVersion(target.path());
        std::map<std::string, std::string> before = TreeSnapshot(older.Folders());
        std::string held = c.held == "settings" ? SettingsFolderPath() + "\\HL_Types.bin" : older.program + "\\" + c.held;
        HANDLE holder = CreateFileA(held.c_str(), GENERIC_READ, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);

        std::string done = InstallFrom(Package(), target.path(), false, c.answer);
        CloseHandle(holder);
        EXPECT_EQ(done, kNotDone + c.failure + " No installed file was replaced or removed.");
        EXPECT_EQ(ChangedFiles(before, TreeSnapshot(older.Folders())), std::vector<std::string>{});
    }
}

// A run killed half-way leaves its copies beside the files it was replacing;
// the next run removes them. These are the names the installer gives them.
TEST_F(Installer, RemovesTheTemporaryFilesOfAKilledRun) {
    std::string folder = root_.path();
    ASSERT_EQ(InstallFrom(Package(), folder), kDoneText);
    std::string program = folder + "\\Hourloom System";
    std::map<std::string, std::string> installed = TreeSnapshot({program, SettingsFolderPath()});
    std::vector<std::string> leftovers = {
        program + "\\Hourloom.exe.hlnew",         program + "\\C4dll.dll.hlold",
        program + "\\PlugIns\\QV_MSWord.qvl.hlnew", program + "\\PlugIns\\Quorvihook.vhk.hlold",
        program + "\\Client DB Folder\\client.dbf.hlnew", SettingsFolderPath() + "\\HL_Pref.bin.hlold",
        WindowsFolderPath() + "\\uninstallHL.exe.hlnew",
    };
    for (const std::string& path : leftovers) WriteFileBytes(path, "half a copy");

    ASSERT_EQ(InstallFrom(Package(), folder, false, IDNO), kDoneText);
    for (const std::string& path : leftovers) EXPECT_FALSE(FileExists(path)) << path;
    EXPECT_EQ(ChangedFiles(installed, TreeSnapshot({program, SettingsFolderPath()})), std::vector<std::string>{});
}

}  // namespace
