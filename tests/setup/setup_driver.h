// Running the real installer and uninstaller from a test, answering their
// dialogs from the test's process as a person would, and the places in the
// Wine prefix that an installation touches.
#pragma once
#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/process.h"

constexpr DWORD kSetupTimeoutMs = 20000;

// The prefix's folders and keys that an installation uses.
std::string WindowsFolderPath();
std::string SettingsFolderPath();   // Windows folder \ "Hourloom Settings"
std::string ProgramsFolderPath();   // the Start menu's Programs folder
std::string StartMenuFolderPath();  // Programs \ "Hourloom"
std::string StartupFolderPath();    // the folder whose shortcuts start at log-on, as the shell gives it
std::string StartupShortcutPath();  // Startup folder \ "Hourloom.exe.lnk"
constexpr char kUninstallEntry[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Hourloom";
// A value of a registry key, or "<missing>".
std::string RegistryText(HKEY root, const char* key, const char* value);
bool RegistryKeyExists(HKEY root, const char* key);
// Removes every trace an installation leaves outside its own folder.
void RemoveInstallationTraces();

// Points the user's Startup folder somewhere else for its lifetime, as a
// localised or redirected system does, and puts the old setting back after.
class RedirectedStartupFolder {
public:
    explicit RedirectedStartupFolder(const std::string& folder);
    ~RedirectedStartupFolder();
    RedirectedStartupFolder(const RedirectedStartupFolder&) = delete;
    RedirectedStartupFolder& operator=(const RedirectedStartupFolder&) = delete;

private:
    bool had_ = false;
    DWORD type_ = 0;
    std::string value_;
};

// Every file below the folders, by path, with its bytes: two equal snapshots
// mean nothing there was changed, added or removed.
std::map<std::string, std::string> TreeSnapshot(const std::vector<std::string>& folders);
// The paths that differ between two snapshots: changed, added or removed.
// Compared in place of the snapshots themselves, a failure names the files
// rather than printing megabytes of program bytes.
std::vector<std::string> ChangedFiles(const std::map<std::string, std::string>& before,
                                      const std::map<std::string, std::string>& after);

// A symbolic link made on the host (as a user's `ln -s`, or a junction on
// Windows), removed again with the object; what it leads to stays. Under
// Wine a Windows program sees it as the file or folder it leads to.
class HostLink {
public:
    HostLink(const std::string& target, const std::string& link);
    ~HostLink();
    HostLink(const HostLink&) = delete;
    HostLink& operator=(const HostLink&) = delete;
    bool made() const { return made_; }

private:
    std::string link_;
    bool made_ = false;
};

// Starts the installer that lies in a package folder, from that folder.
bool StartInstaller(ProcessUnderTest& installer, const std::string& packageFolder);
// The visible INSTALL dialog (the one with the folder box) of the process.
HWND WaitForInstallDialog(DWORD processId, DWORD timeoutMs = kSetupTimeoutMs);
// A message box of the installer (neither of its dialogs) that shows a text.
HWND WaitForInstallerMessage(DWORD processId, DWORD timeoutMs = kSetupTimeoutMs);
// The visible DONE dialog of the process.
HWND WaitForDoneDialog(DWORD processId, DWORD timeoutMs = kSetupTimeoutMs);
std::string ItemText(HWND dialog, int id);
// Posts a button's command, as a click would.
void Press(HWND dialog, int id);
// Types the folder, sets the launch box and presses Install.
void AnswerInstallDialog(HWND dialog, const std::string& folder, bool launch);

// A full run of the installer in the package: the text of its DONE dialog,
// or "<no DONE dialog>"; the installer has ended when it returns. A question
// it asks on the way (over a previous installation) is answered with
// `answer` and its text kept in *question.
std::string InstallFrom(const std::string& packageFolder, const std::string& folder, bool launch = false,
                        int answer = IDNO, std::string* question = nullptr);

struct ConsoleRun {
    bool ended = false;
    DWORD exitCode = 99;
    std::string output;               // standard output, without carriage returns
    std::vector<std::string> boxes;   // the texts of the message boxes it showed, in order
};
// Runs a console program with a command line and collects its output; each
// message box it shows is read and answered with the next of `answers`, or
// with OK once they are used up. `whileUp`, when given, is called with each
// box's number while the box is up, before it is answered.
ConsoleRun RunConsoleProgram(const std::string& commandLine, const std::vector<int>& answers = {},
                             const std::function<void(size_t)>& whileUp = nullptr);

// A desktop of its own for a run of Hourloom. Under Wine a desktop has a
// process of its own that every global hook reaches and that keeps the hook
// library loaded until the desktop goes; on the test's desktop that process
// lives as long as the session.
//
// Each object makes a new desktop under a name no desktop of the session has
// had: a desktop whose last program has ended keeps its name for a second
// before Wine takes the name away and ends it, so a desktop made under that
// name meanwhile is the one going away, and a program started on it a moment
// later is given a new desktop of the same name where the test does not look.
class OwnDesktop {
public:
    // purpose begins the name; the rest makes it one of its own.
    explicit OwnDesktop(const char* purpose);
    // Closes it and, as End does, waits a while for its process.
    ~OwnDesktop();
    OwnDesktop(const OwnDesktop&) = delete;
    OwnDesktop& operator=(const OwnDesktop&) = delete;
    const char* name() const { return name_.c_str(); }
    HDESK handle() const { return desktop_; }
    // Notes the desktop's own process, the owner of the desktop window behind
    // a window on it; a desktop has one only once a program has shown a window.
    void NoteItsProcess(HWND windowOnIt);
    // Closes the desktop once its programs have ended and waits until its own
    // process has ended too, so nothing of the run holds a file of the
    // installation (the hook library above all) any more; true when it has.
    bool End();

private:
    std::string name_;
    HDESK desktop_ = nullptr;
    HANDLE process_ = nullptr;
};

// Starts the installed program and waits for its main window; null when it
// did not come. On the test's own desktop unless another is given, whose own
// process it then notes.
HWND StartHourloom(ProcessUnderTest& program, const std::string& programFolder, OwnDesktop* desktop = nullptr);
// Closes it as a person would and waits for its end; true when it ended.
bool CloseHourloom(ProcessUnderTest& program, HWND main);
// Other programs load the hook library while Hourloom's hooks are set, and
// let it go after Hourloom ended (under Wine, only when they end, the
// desktop's own process with its desktop); until then it cannot be deleted.
// True once it could be, within a few seconds.
bool WaitUntilHookLibraryIsFree(const std::string& programFolder);
