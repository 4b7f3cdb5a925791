// The real uninstaller, run as the uninstall entry runs it, after the real
// installer has installed into the test's Wine prefix. Its questions are
// answered from the test's process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>

#include "setup/setup_driver.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

constexpr char kProductKey[] = "Software\\Brindlecove\\Hourloom";
constexpr char kCompanySibling[] = "Software\\Brindlecove\\Other Program";
const std::string kUninstalled = "Hourloom has been uninstalled.";
const std::string kRunning = "Hourloom is running. Exit Hourloom, then uninstall it again. Nothing was removed.";
const std::string kIncomplete =
    "Hourloom could not be removed completely. Close Hourloom and uninstall again; these items are still there:\n";

std::string Uninstaller() { return WindowsFolderPath() + "\\uninstallHL.exe"; }

std::string NoInstallation(const std::string& folder) {
    return "There is no Hourloom installation in " + folder + ". Nothing was removed.";
}

void MakeKey(const char* key) {
    HKEY made = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &made, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(made, "Font", 0, REG_SZ, reinterpret_cast<const BYTE*>("Courier"), 8);
    RegCloseKey(made);
}

class Uninstaller_ : public ::testing::Test {
protected:
    void SetUp() override { Install(); }
    // A fresh installation in folder_, with the program's own registry key.
    void Install() {
        RemoveInstallationTraces();
        RemoveTree(folder_);
        ASSERT_EQ(InstallFrom(HostPath(HL_PACKAGE_DIR), folder_),
                  "Hourloom installation is complete. Restart your computer to begin using Brindlecove Hourloom.");
        ASSERT_TRUE(FileExists(StartupShortcutPath())) << StartupShortcutPath();
        MakeKey(kProductKey);
        MakeKey(kCompanySibling);
    }
    void TearDown() override {
        RemoveInstallationTraces();
        RegDeleteKeyA(HKEY_CURRENT_USER, kProductKey);
        RegDeleteKeyA(HKEY_CURRENT_USER, kCompanySibling);
    }

    // A journal that has not reached the server yet: with the tables, the
    // user's booked time.
    void AddUndeliveredJournal() const { WriteFileBytes(journal_, "undelivered journal"); }
    std::string Command() const { return RegistryText(HKEY_LOCAL_MACHINE, kUninstallEntry, "UninstallString"); }
    // The question, listing what the person would lose.
    static std::string Question(const std::vector<std::string>& data) {
        std::string text = "Delete your task history, your task journals and your open tasks as well?\n\nAnswer No "
                           "to keep them in:";
        for (const std::string& path : data) text += "\n" + path;
        return text;
    }
    std::string Question() const { return Question({program_ + "\\Client DB Folder", program_ + "\\Log"}); }
    static std::string KeptData(const std::vector<std::string>& data) {
        std::string text = "\n\nYour task history, task journals and open tasks were kept in:";
        for (const std::string& path : data) text += "\n" + path;
        return text;
    }
    // What the registered installation shares with every other copy.
    std::vector<std::string> SharedParts() const {
        return {SettingsFolderPath(), StartupShortcutPath(), StartMenuFolderPath(),
                std::string("HKEY_CURRENT_USER\\") + kProductKey, std::string("HKEY_LOCAL_MACHINE\\") + kUninstallEntry};
    }
    void ExpectNothingRemoved() const {
        EXPECT_TRUE(FileExists(SettingsFolderPath() + "\\HL_Pref.bin"));
        EXPECT_TRUE(FileExists(program_ + "\\Hourloom.exe"));
        EXPECT_TRUE(FileExists(program_ + "\\Client DB Folder\\client.dbf"));
        EXPECT_TRUE(IsDirectoryPath(program_ + "\\Log"));
        EXPECT_TRUE(FileExists(StartupShortcutPath()));
        EXPECT_TRUE(FileExists(StartMenuFolderPath() + "\\Hourloom.exe.lnk"));
        EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kUninstallEntry));
        EXPECT_TRUE(RegistryKeyExists(HKEY_CURRENT_USER, kProductKey));
    }

    TempDir root_;
    // A Startup folder that is not Programs\Startup, as on a localised system.
    RedirectedStartupFolder startup_{root_ / "Autostart"};
    std::string folder_ = root_ / "Apps";
    std::string program_ = folder_ + "\\Hourloom System";
    std::string journal_ = program_ + "\\Log\\HL00000001 00000002 456789AB.bin";
};

TEST_F(Uninstaller_, RemovesTheInstallationAndLeavesWhatIsNotItsOwn) {
    // What the program and the user add after installing.
    AddUndeliveredJournal();
    WriteFileBytes(SettingsFolderPath() + "\\HL_Hist.bin", "session");
    WriteFileBytes(program_ + "\\Sent\\journal.1", "journal");
    // A folder of the user's own in the program folder keeps it in place.
    CreateDirectoryA((program_ + "\\Reports").c_str(), nullptr);
    WriteFileBytes(program_ + "\\Reports\\march.txt", "the user's report");
    WriteFileBytes(folder_ + "\\notes.txt", "the user's file beside the program folder");

    // The command the uninstall entry holds, with an extra argument that does not count.
    std::string command = Command();
    ConsoleRun run = RunConsoleProgram(command + " \"C:\\ignored\"", {IDYES});
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.boxes, (std::vector<std::string>{
                             Question(), kUninstalled + "\n\nThese folders hold folders of their own and were left "
                                                        "in place:\n" + program_}));

    for (const char* gone : {"Log", "Sent", "PlugIns", "Client DB Folder", "Hourloom.exe", "C4dll.dll", "skin.bmp"})
        EXPECT_FALSE(FileExists(program_ + "\\" + gone)) << gone;
    EXPECT_FALSE(FileExists(SettingsFolderPath()));
    EXPECT_FALSE(FileExists(StartMenuFolderPath()));
    EXPECT_FALSE(FileExists(StartupShortcutPath()));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kUninstallEntry));
    EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, kProductKey));

    EXPECT_EQ(ReadFileBytes(program_ + "\\Reports\\march.txt"), "the user's report");
    EXPECT_EQ(ReadFileBytes(folder_ + "\\notes.txt"), "the user's file beside the program folder");
    EXPECT_TRUE(RegistryKeyExists(HKEY_CURRENT_USER, kCompanySibling));

    // Once removed, the folder is no installation any more.
    ConsoleRun again = RunConsoleProgram(command);
    ASSERT_TRUE(again.ended);
    EXPECT_EQ(again.exitCode, 1u);
    EXPECT_EQ(again.boxes, std::vector<std::string>{NoInstallation(folder_)});
    EXPECT_TRUE(FileExists(program_ + "\\Reports\\march.txt"));
}

TEST_F(Uninstaller_, AnsweredNoKeepsTheTaskHistoryAndTheUndeliveredJournals) {
    AddUndeliveredJournal();
    std::vector<std::string> userData = {program_ + "\\Client DB Folder", program_ + "\\Log"};
    std::map<std::string, std::string> before = TreeSnapshot(userData);

    ConsoleRun run = RunConsoleProgram(Command(), {IDNO});
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.boxes, (std::vector<std::string>{Question(), kUninstalled + KeptData(userData)}));

    EXPECT_EQ(TreeSnapshot(userData), before);
    for (const char* gone : {"Sent", "PlugIns", "Hourloom.exe", "C4dll.dll", "skin.bmp"})
        EXPECT_FALSE(FileExists(program_ + "\\" + gone)) << gone;
    EXPECT_FALSE(FileExists(SettingsFolderPath()));
    EXPECT_FALSE(FileExists(StartupShortcutPath()));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kUninstallEntry));
}

// One ordinary run makes the program's own folders: "Manager DB Folder" in
// the settings folder and the default server folder in the program folder.
// A booked task leaves its journal delivered there and archived in "Sent";
// a run that ends abnormally leaves its open tasks in the cache file; a
// journal that was not whole is set aside in "Log\Damaged", a damaged cache
// file beside the cache file. Answered Yes, nothing of Hourloom stays;
// answered No, exactly the person's data does.
//
// Hourloom runs on a desktop of its own, which goes with the run: under Wine
// the hook library stays loaded in a desktop's own process, and on the
// test's desktop that process outlives the run, where Windows lets the
// library go once the hook is removed. Each run has a new desktop, and the
// uninstaller starts once that desktop and its process have ended.
TEST_F(Uninstaller_, AfterAnOrdinaryRunYesLeavesNothingAndNoKeepsThePersonsData) {
    for (int answer : {IDYES, IDNO}) {
        SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
        Install();
        {
            OwnDesktop desktop("Hourloom uninstall run");
            ASSERT_NE(desktop.handle(), nullptr);
            ProcessUnderTest hourloom;
            HWND main = StartHourloom(hourloom, program_, &desktop);
            ASSERT_NE(main, nullptr) << "on " << desktop.name();
            ASSERT_TRUE(CloseHourloom(hourloom, main));
            ASSERT_TRUE(desktop.End()) << desktop.name() << " and its process end";
        }
        ASSERT_TRUE(WaitUntilHookLibraryIsFree(program_));
        ASSERT_TRUE(IsDirectoryPath(SettingsFolderPath() + "\\Manager DB Folder"));
        ASSERT_TRUE(IsDirectoryPath(program_ + "\\ServerFolder"));
        std::string cache = program_ + "\\HL_Cache.bin";
        WriteFileBytes(cache, "open tasks");
        WriteFileBytes(program_ + "\\ServerFolder\\HL00000001 00000002 456789AB.bin", "delivered journal");
        WriteFileBytes(program_ + "\\Sent\\HL00000001 456789AB.bin", "archived journal");
        ASSERT_TRUE(CreateDirectoryA((program_ + "\\Log\\Damaged").c_str(), nullptr));
        WriteFileBytes(program_ + "\\Log\\Damaged\\HL00000003 00000004 456789AB.bin", "half a journal");
        WriteFileBytes(cache + ".damaged", "a damaged cache file");
        const std::vector<std::string> folders = {program_ + "\\Client DB Folder", program_ + "\\Log",
                                                  program_ + "\\ServerFolder"};
        const std::vector<std::string> files = {cache, cache + ".damaged"};
        std::map<std::string, std::string> before = TreeSnapshot(folders);
        std::vector<std::string> data = folders;
        data.insert(data.end(), files.begin(), files.end());

        ConsoleRun run = RunConsoleProgram(Command(), {answer});
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, 0u);
        std::string report = kUninstalled;
        if (answer == IDNO) report += KeptData(data);
        EXPECT_EQ(run.boxes, (std::vector<std::string>{Question(data), report}));

        EXPECT_FALSE(FileExists(SettingsFolderPath()));
        EXPECT_FALSE(FileExists(StartMenuFolderPath()));
        EXPECT_FALSE(FileExists(StartupShortcutPath()));
        EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, kProductKey));
        EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kUninstallEntry));
        EXPECT_EQ(SortedFileNames(folder_), std::vector<std::string>{});
        for (const char* gone : {"Sent", "PlugIns\\QV_MSWord.qvl", "Hourloom.exe", "C4dll.dll"})
            EXPECT_FALSE(FileExists(program_ + "\\" + gone)) << gone;
        std::vector<std::string> left = SortedFileNames(program_);
        if (answer == IDYES) {
            EXPECT_FALSE(FileExists(program_)) << "nothing of Hourloom is left";
            continue;
        }
        EXPECT_EQ(ChangedFiles(before, TreeSnapshot(folders)), std::vector<std::string>{});
        EXPECT_EQ(ReadFileBytes(cache), "open tasks");
        EXPECT_EQ(ReadFileBytes(cache + ".damaged"), "a damaged cache file");
        EXPECT_EQ(left, (std::vector<std::string>{"HL_Cache.bin", "HL_Cache.bin.damaged"}));
    }
}

TEST_F(Uninstaller_, RemovesAnInstallationWhoseUninstallEntryIsGone) {
    ASSERT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, kUninstallEntry), ERROR_SUCCESS);
    ConsoleRun run = RunConsoleProgram("\"" + Uninstaller() + "\" \"" + folder_ + "\"", {IDYES});
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_FALSE(FileExists(program_));
    EXPECT_FALSE(FileExists(StartupShortcutPath()));
}

TEST_F(Uninstaller_, AFileInUseIsReportedAndKeepsItsFolderAndTheUninstallEntry) {
    std::string held = program_ + "\\PlugIns\\QV_MSWord.qvl";
    HANDLE file = CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ConsoleRun run = RunConsoleProgram("\"" + Uninstaller() + "\" \"" + folder_ + "\\\\\"", {IDYES});
    CloseHandle(file);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 2u);
    ASSERT_EQ(run.boxes.size(), 2u);
    EXPECT_EQ(run.boxes[1], kIncomplete + held);
    EXPECT_TRUE(FileExists(held));
    EXPECT_FALSE(FileExists(program_ + "\\PlugIns\\Quorvihook.vhk")) << "the rest is removed";
    EXPECT_FALSE(FileExists(program_ + "\\Client DB Folder"));
    EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kUninstallEntry)) << "the way back to what is left";

    ConsoleRun again = RunConsoleProgram(Command());
    ASSERT_TRUE(again.ended);
    EXPECT_EQ(again.exitCode, 0u) << "the registered folder is uninstalled again";
    EXPECT_FALSE(FileExists(program_));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kUninstallEntry));
}

TEST_F(Uninstaller_, RefusesAnArgumentThatNamesNoInstallation) {
    AddUndeliveredJournal();
    // A folder like an installation's, but without the program in it.
    std::string lookalike = root_ / "Lookalike";
    for (const char* folder : {"", "\\Hourloom System", "\\Hourloom System\\Client DB Folder"})
        ASSERT_TRUE(CreateDirectoryA((lookalike + folder).c_str(), nullptr)) << folder;
    WriteFileBytes(lookalike + "\\Hourloom System\\Client DB Folder\\client.dbf", "someone else's table");
    const std::string syntax = "\nSyntax: uninstallHL.exe <installed path>\n\n";
    struct Case {
        std::string arguments, output, box;
    } cases[] = {
        {"", "Invalid number of arguments." + syntax, ""},
        {"\"\"", "The installed folder is empty." + syntax, ""},
        {"Apps", "The installed folder must be a full path, beginning with its drive letter." + syntax, ""},
        {"C:\\", "The installed folder cannot be the root of a drive." + syntax, ""},
        {"C:\\" + std::string(300, 'x'), "The installed folder's path is too long." + syntax, ""},
        {"\"C:\\Typo\"", "", NoInstallation("C:\\Typo")},
        {"\"" + root_.path() + "\"", "", NoInstallation(root_.path())},
        {"\"" + lookalike + "\"", "", NoInstallation(lookalike)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        ConsoleRun run = RunConsoleProgram("\"" + Uninstaller() + "\" " + c.arguments);
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, 1u);
        EXPECT_EQ(run.output, c.output);
        EXPECT_EQ(run.boxes, c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box});
    }
    ExpectNothingRemoved();
    EXPECT_EQ(ReadFileBytes(journal_), "undelivered journal");
    EXPECT_EQ(ReadFileBytes(lookalike + "\\Hourloom System\\Client DB Folder\\client.dbf"), "someone else's table");
}

// Whether Hourloom was running at the start or was started while the
// question was up, the uninstaller removes nothing under it.
TEST_F(Uninstaller_, RefusesWhileHourloomRuns) {
    for (bool startedDuringQuestion : {true, false}) {
        SCOPED_TRACE(startedDuringQuestion ? "started while the question was up" : "running at the start");
        ProcessUnderTest program;
        HWND main = nullptr;
        if (!startedDuringQuestion) {
            main = StartHourloom(program, program_);
            ASSERT_NE(main, nullptr);
        }
        ConsoleRun run = RunConsoleProgram(Command(), {IDYES}, [&](size_t box) {
            if (startedDuringQuestion && box == 0) main = StartHourloom(program, program_);
        });
        ASSERT_NE(main, nullptr);
        EXPECT_TRUE(CloseHourloom(program, main));
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, 1u);
        std::vector<std::string> boxes = {kRunning};
        if (startedDuringQuestion) boxes.insert(boxes.begin(), Question({program_ + "\\Client DB Folder"}));
        EXPECT_EQ(run.boxes, boxes);
        ExpectNothingRemoved();
    }
}

// A folder or file of the installation may be a link to somewhere else: the
// user's own shared drive, or, where a standard user may write into the
// installation and the uninstaller runs elevated, a system folder. What the
// link leads to is never deleted, whatever the answer; the link is left and
// reported, and the rest of the installation goes as usual.
TEST_F(Uninstaller_, NeverDeletesWhatALinkInTheInstallationLeadsTo) {
    struct Case {
        std::string linked;  // below the program folder; "" for the program folder itself
        bool folder;
        int answer;
    } cases[] = {
        {"Log", true, IDYES},      {"Log", true, IDNO},
        {"Sent", true, IDYES},     {"Sent", true, IDNO},
        {"PlugIns", true, IDYES},  {"PlugIns", true, IDNO},
        {"Client DB Folder", true, IDYES}, {"Client DB Folder", true, IDNO},
        {"<settings>", true, IDYES}, {"", true, IDYES},
        {"PlugIns\\QV_MSWord.qvl", false, IDYES}, {"Client DB Folder\\jobhistory.dbf", false, IDYES},
        {"<settings>\\HL_Pref.bin", false, IDYES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.linked + (c.answer == IDYES ? ", Yes" : ", No"));
        Install();
        AddUndeliveredJournal();
        TempDir outside;
        std::string shared = outside / "shared.dat";
        WriteFileBytes(shared, "on the shared drive");
        std::string link = c.linked.empty() ? program_
                           : c.linked.compare(0, 10, "<settings>") == 0
                               ? SettingsFolderPath() + c.linked.substr(10)
                               : program_ + "\\" + c.linked;
        RemoveTree(link);
        DeleteFileA(link.c_str());
        std::string target = c.folder ? outside.path() : shared;
        HostLink made(target, link);
        ASSERT_TRUE(made.made());

        ConsoleRun run = RunConsoleProgram(Command(), {c.answer});
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_EQ(TreeSnapshot({outside.path()}),
                  (std::map<std::string, std::string>{{shared, "on the shared drive"}}));
        ASSERT_FALSE(run.boxes.empty());
        EXPECT_THAT(run.boxes.back(), ::testing::HasSubstr(
                                          "\n\nThese are links that lead out of the installation. They were left in "
                                          "place, and nothing they lead to was deleted:\n" + link + " (a link to " +
                                          target + ")"));
        if (!c.linked.empty()) {
            EXPECT_FALSE(FileExists(program_ + "\\Hourloom.exe")) << "the rest is removed";
        }
        EXPECT_FALSE(FileExists(StartupShortcutPath()));
    }
}

// Another folder that holds the program (a backup copy, an older unpacked
// package) is removed on its own; the settings, shortcuts and keys stay with
// the installation that the uninstall entry names.
TEST_F(Uninstaller_, ALookAlikeGoesAloneAndTheRegisteredInstallationKeepsWhatItShares) {
    std::string lookalike = root_ / "Backup";
    ASSERT_TRUE(CreateDirectoryA(lookalike.c_str(), nullptr));
    ASSERT_GT(CopyMatchingFiles(program_, lookalike + "\\Hourloom System", "*"), 0);
    std::vector<std::string> kept = {"\n\nThese belong to the Hourloom installation registered in " + folder_ +
                                     " and were left in place:"};
    for (const std::string& part : SharedParts()) kept[0] += "\n" + part;

    ConsoleRun run = RunConsoleProgram("\"" + Uninstaller() + "\" \"" + lookalike + "\"", {IDYES});
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.boxes, std::vector<std::string>{kUninstalled + kept[0]});
    EXPECT_FALSE(FileExists(lookalike + "\\Hourloom System"));
    ExpectNothingRemoved();

    // The registered folder, written another way, is still the registered one.
    std::string otherLetters = folder_;
    for (char& letter : otherLetters) letter = static_cast<char>(toupper(static_cast<unsigned char>(letter)));
    ConsoleRun registered = RunConsoleProgram("\"" + Uninstaller() + "\" \"" + otherLetters + "\"", {IDYES});
    ASSERT_TRUE(registered.ended);
    EXPECT_EQ(registered.exitCode, 0u);
    EXPECT_FALSE(FileExists(program_));
    EXPECT_FALSE(FileExists(SettingsFolderPath()));
    EXPECT_FALSE(FileExists(StartupShortcutPath()));
    EXPECT_FALSE(FileExists(StartMenuFolderPath()));
    EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, kProductKey));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kUninstallEntry));
}

}  // namespace
