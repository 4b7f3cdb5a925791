/*
 * Test helpers for an installer and the program it installs, driven through Windows APIs and,
 * where noted, Wine. They cover the paths where an install leaves traces, registry readers,
 * file-tree snapshots and diffs, and drivers that start processes and answer their dialogs by
 * posting WM_COMMAND. RedirectedStartupFolder, HostLink and OwnDesktop change shared machine state
 * when built and undo it when destroyed, so each must outlive the test steps that rely on it.
 * InstallFrom shows the usual order: start the installer, find the dialog with an Edit at item 3,
 * fill it and press OK, answer any message boxes, then read and close the dialog with a Static at
 * item 5. Waiting is done by polling every 20 or 50 ms up to a timeout.
 */
#include "setup/setup_driver.h"

#include <shlobj.h>

#include <functional>

#include "support/temp_dir.h"

std::string WindowsFolderPath() {
    char path[MAX_PATH] = "";
    // A failed call leaves the zero-filled buffer untouched, so the result is then an empty
    // string.
    GetWindowsDirectoryA(path, sizeof path);
    return path;
}

std::string SettingsFolderPath() { return WindowsFolderPath() + "\\Hourloom Settings"; }

std::string ProgramsFolderPath() {
    char path[MAX_PATH] = "";
    // FALSE means a missing folder is not created; the path is only reported.
    SHGetSpecialFolderPathA(nullptr, path, CSIDL_PROGRAMS, FALSE);
    return path;
}

std::string StartMenuFolderPath() { return ProgramsFolderPath() + "\\Hourloom"; }
std::string StartupFolderPath() {
    char path[MAX_PATH] = "";
    SHGetSpecialFolderPathA(nullptr, path, CSIDL_STARTUP, FALSE);
    return path;
}

std::string StartupShortcutPath() { return StartupFolderPath() + "\\Hourloom.exe.lnk"; }

namespace {
constexpr char kUserShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
}  // namespace

// Creates the folder, ignoring failure, then saves the current Startup value and its type before
// pointing it at the folder. If the key cannot be opened, nothing is changed.
RedirectedStartupFolder::RedirectedStartupFolder(const std::string& folder) {
    CreateDirectoryA(folder.c_str(), nullptr);
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kUserShellFolders, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return;
    char old[1024] = "";
    DWORD size = sizeof old;
    // On success size holds the byte count actually stored, terminator included, so value_ keeps
    // exactly those bytes for the destructor to write back.
    had_ = RegQueryValueExA(key, "Startup", nullptr, &type_, reinterpret_cast<BYTE*>(old), &size) == ERROR_SUCCESS;
    if (had_) value_.assign(old, size);
    // The extra byte stores the terminating null that REG_SZ data carries.
    RegSetValueExA(key, "Startup", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                   static_cast<DWORD>(folder.size() + 1));
    RegCloseKey(key);
}

// Writes back the saved bytes with their saved type if a value existed before, otherwise deletes
// the value the constructor added.
RedirectedStartupFolder::~RedirectedStartupFolder() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kUserShellFolders, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
    if (had_)
        RegSetValueExA(key, "Startup", 0, type_, reinterpret_cast<const BYTE*>(value_.data()),
                       static_cast<DWORD>(value_.size()));
    else
        RegDeleteValueA(key, "Startup");
    RegCloseKey(key);
}

std::string RegistryText(HKEY root, const char* key, const char* value) {
    char text[1024] = "";
    DWORD size = sizeof text;
    // RRF_RT_REG_SZ rejects other value types. A wrong type, a value over 1023 characters or a
    // missing one all give the "<missing>" sentinel, which tests can compare like any text.
    if (RegGetValueA(root, key, value, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS) return "<missing>";
    return text;
}

bool RegistryKeyExists(HKEY root, const char* key) {
    HKEY opened = nullptr;
    if (RegOpenKeyExA(root, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    RegCloseKey(opened);
    return true;
}

// Every removal ignores failure, so this also runs on a machine with no traces. Paths that a test
// may have filled with either a file or a folder get both a file delete and a tree removal.
void RemoveInstallationTraces() {
    RemoveTree(SettingsFolderPath());
    // A test may have put a file or a folder where the other kind belongs.
    RemoveTree(StartMenuFolderPath());
    DeleteFileA(StartMenuFolderPath().c_str());
    DeleteFileA(StartupShortcutPath().c_str());
    DeleteFileA((WindowsFolderPath() + "\\uninstallHL.exe").c_str());
    RemoveTree(WindowsFolderPath() + "\\uninstallHL.exe");
    // RegDeleteKeyA removes a key only when it has no subkeys.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kUninstallEntry);
}

// Maps each file's full path to its bytes. Subfolders are collected and walked only after this
// folder's find handle is closed. Folders that cannot be listed are skipped, and empty folders add
// no entry.
std::map<std::string, std::string> TreeSnapshot(const std::vector<std::string>& folders) {
    std::map<std::string, std::string> files;
    for (const std::string& folder : folders) {
        WIN32_FIND_DATAA found;
        HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &found);
        if (find == INVALID_HANDLE_VALUE) continue;
        std::vector<std::string> below;
        do {
            std::string name = found.cFileName, path = folder + "\\" + name;
            // In a do-while, continue jumps to the condition, so FindNextFileA still advances past
            // "." and "..".
            if (name == "." || name == "..") continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                below.push_back(path);
            else
                files[path] = ReadFileBytes(path);
        } while (FindNextFileA(find, &found));
        FindClose(find);
        for (const auto& [path, bytes] : TreeSnapshot(below)) files[path] = bytes;
    }
    return files;
}

// Example: before {a:x, b:y} and after {a:z, c:w} give "a (changed)", "b (removed)", "c (added)".
// Removed and changed entries come first in path order, then added ones.
std::vector<std::string> ChangedFiles(const std::map<std::string, std::string>& before,
                                      const std::map<std::string, std::string>& after) {
    std::vector<std::string> changed;
    for (const auto& [path, bytes] : before) {
        auto found = after.find(path);
        if (found == after.end())
            changed.push_back(path + " (removed)");
        else if (found->second != bytes)
            changed.push_back(path + " (changed)");
    }
    for (const auto& [path, bytes] : after)
        if (!before.count(path)) changed.push_back(path + " (added)");
    return changed;
}

namespace {

// The host's path of a path in the prefix.
std::string UnixPath(const std::string& path) {
    using ToUnix = char*(CDECL*)(LPCWSTR);
    // Looked up at run time, so the binary also loads where the export is absent; there toUnix is
    // null and the result is empty.
    auto toUnix = reinterpret_cast<ToUnix>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    WCHAR wide[MAX_PATH];
    if (!toUnix || !MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH)) return "";
    char* unix = toUnix(wide);
    if (!unix) return "";
    // The text is copied before the returned buffer goes back to the process heap.
    std::string out = unix;
    HeapFree(GetProcessHeap(), 0, unix);
    return out;
}

// Runs a host program; Wine gives no way to wait for its end, so the caller
// waits for what it does.
bool StartHostProgram(const std::string& program, const std::vector<std::string>& arguments) {
    std::string line = program;
    for (const std::string& argument : arguments) line += " \"" + argument + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // Success means only that the process was launched. Both handles are closed at once, so
    // nothing can wait on it.
    if (!CreateProcessA(program.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

// Checks every 20 ms and once more after the timeout. For example, timeoutMs 100 gives checks at
// 0, 20, 40, 60 and 80, plus a final one.
bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs = kSetupTimeoutMs) {
    for (DWORD waited = 0; waited < timeoutMs; waited += 20) {
        if (done()) return true;
        Sleep(20);
    }
    return done();
}

bool IsLinkThere(const std::string& link) {
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(link.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return false;
    FindClose(find);
    return true;
}

}  // namespace

// Does nothing if either path has no host form or an entry of that name already exists. made_ then
// stays false, so the destructor leaves a pre-existing entry alone.
HostLink::HostLink(const std::string& target, const std::string& link) : link_(link) {
    std::string unixTarget = UnixPath(target), unixLink = UnixPath(link);
    if (unixTarget.empty() || unixLink.empty() || IsLinkThere(link)) return;
    made_ = StartHostProgram("/bin/ln", {"-s", unixTarget, unixLink}) &&
            WaitUntil([&link] { return IsLinkThere(link); });
}

HostLink::~HostLink() {
    // Removed on the host: under Wine, deleting a link deletes what it leads to.
    if (made_ && StartHostProgram("/bin/rm", {"-f", UnixPath(link_)}))
        WaitUntil([this] { return !IsLinkThere(link_); });
}

bool StartInstaller(ProcessUnderTest& installer, const std::string& packageFolder) {
    return installer.Start(packageFolder + "\\HL_Instal.exe", packageFolder);
}

namespace {

// Class names are compared without regard to case. Names longer than the 32-byte buffer are
// truncated and will not match.
bool ItemIsOfClass(HWND dialog, int id, const char* className) {
    char name[32] = "";
    HWND item = GetDlgItem(dialog, id);
    return item && GetClassNameA(item, name, sizeof name) && lstrcmpiA(name, className) == 0;
}

// Scans at least once before checking the timeout, so timeoutMs 0 is a single probe without
// sleeping; InstallFrom polls this way.
HWND WaitForDialogWithItem(DWORD processId, int id, const char* className, DWORD timeoutMs) {
    for (DWORD waited = 0;; waited += 50) {
        for (HWND dialog : FindTopLevelWindows("#32770", processId))
            if (IsWindowVisible(dialog) && ItemIsOfClass(dialog, id, className)) return dialog;
        if (waited >= timeoutMs) return nullptr;
        Sleep(50);
    }
}

}  // namespace

HWND WaitForInstallDialog(DWORD processId, DWORD timeoutMs) {
    return WaitForDialogWithItem(processId, 3, "Edit", timeoutMs);
}

HWND WaitForDoneDialog(DWORD processId, DWORD timeoutMs) {
    return WaitForDialogWithItem(processId, 5, "Static", timeoutMs);
}

HWND WaitForInstallerMessage(DWORD processId, DWORD timeoutMs) {
    for (DWORD waited = 0;; waited += 50) {
        // A message box is told apart from the two installer dialogs by having neither item 3 nor
        // item 5 while still showing static text.
        for (HWND box : FindTopLevelWindows("#32770", processId))
            if (IsWindowVisible(box) && !GetDlgItem(box, 3) && !GetDlgItem(box, 5) && !StaticTexts(box).empty())
                return box;
        if (waited >= timeoutMs) return nullptr;
        Sleep(50);
    }
}

std::string ItemText(HWND dialog, int id) {
    char text[1024] = "";
    // Text longer than 1023 characters is cut off.
    SendMessageA(GetDlgItem(dialog, id), WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return text;
}

void Press(HWND dialog, int id) {
    // Posted rather than sent, so the test thread does not block while the dialog handles the
    // click, which may open a modal box.
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void AnswerInstallDialog(HWND dialog, const std::string& folder, bool launch) {
    // Both setup messages are sent synchronously, so they take effect before the OK posted after
    // them is handled.
    SendMessageA(GetDlgItem(dialog, 3), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(folder.c_str()));
    SendMessageA(GetDlgItem(dialog, 5), BM_SETCHECK, launch ? BST_CHECKED : BST_UNCHECKED, 0);
    Press(dialog, IDOK);
}

std::string InstallFrom(const std::string& packageFolder, const std::string& folder, bool launch, int answer,
                        std::string* question) {
    ProcessUnderTest installer;
    if (!StartInstaller(installer, packageFolder)) return "<not started>";
    HWND install = WaitForInstallDialog(installer.id());
    if (!install) return "<no INSTALL dialog>";
    AnswerInstallDialog(install, folder, launch);
    HWND done = nullptr;
    HWND asked = nullptr;
    // waited counts only the 50 ms sleeps, not the time spent in the probes. asked keeps a box
    // that is still closing from being answered twice, and question ends up with the text of the
    // last box answered.
    for (DWORD waited = 0; !done && waited < kSetupTimeoutMs; waited += 50) {
        done = WaitForDoneDialog(installer.id(), 0);
        if (done) break;
        HWND box = WaitForInstallerMessage(installer.id(), 0);
        if (box && box != asked) {
            if (question) *question = StaticTexts(box);
            // answer is posted as the command id, for example IDYES, as if that button were
            // pressed.
            PostMessageA(box, WM_COMMAND, answer, 0);
            asked = box;
        }
        Sleep(50);
    }
    if (!done) return "<no DONE dialog>";
    std::string text = ItemText(done, 5);
    Press(done, IDOK);
    DWORD code = 99;
    // The exit code is read but not used; only the process ending matters.
    if (!installer.WaitForExit(kSetupTimeoutMs, &code)) return "<installer did not end>";
    return text;
}

namespace {

// Closes a handle on every path.
struct HandleGuard {
    HANDLE handle;
    // A null handle, as when creation failed, is skipped.
    ~HandleGuard() {
        if (handle) CloseHandle(handle);
    }
};

std::string ReadAll(HANDLE pipe) {
    std::string out;
    char chunk[512];
    DWORD read = 0;
    DWORD available = 0;
    // Peeking first keeps ReadFile from blocking on an empty pipe. This is read only after the
    // child has ended and the parent's write end is closed.
    while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0 &&
           ReadFile(pipe, chunk, sizeof chunk, &read, nullptr) && read > 0)
        out.append(chunk, read);
    std::string clean;
    for (char c : out)
        if (c != '\r') clean += c;
    return clean;
}

}  // namespace

ConsoleRun RunConsoleProgram(const std::string& commandLine, const std::vector<int>& answers,
                             const std::function<void(size_t)>& whileUp) {
    ConsoleRun run;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 1 << 16)) return run;
    HandleGuard reader{readEnd};
    // Only the write end is inherited, so the child never holds the read end.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process = {};
    std::string line = commandLine;
    BOOL started = CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                                  &startup, &process);
    // Closed straight after CreateProcessA, so afterwards only the child holds a write end.
    CloseHandle(writeEnd);
    if (!started) return run;
    HandleGuard processHandle{process.hProcess};
    HandleGuard threadHandle{process.hThread};
    HWND answered = nullptr;
    for (DWORD waited = 0; waited < kSetupTimeoutMs; waited += 50) {
        // The 50 ms wait on the process also serves as the loop's pause.
        if (WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0) break;
        // The answered box is still closing: the next one is another box.
        if (answered && IsWindow(answered)) continue;
        HWND box = WaitForMessageBox(process.dwProcessId, 0);
        if (!box) continue;
        size_t index = run.boxes.size();
        run.boxes.push_back(StaticTexts(box));
        if (whileUp) whileUp(index);
        // Box i gets answers[i], and IDOK once the list runs out. With answers {IDNO} and two
        // boxes, the first gets IDNO and the second IDOK. whileUp has already run for that index
        // while the box was showing.
        PostMessageA(box, WM_COMMAND, index < answers.size() ? answers[index] : IDOK, 0);
        answered = box;
    }
    // On timeout the process is killed, ended stays false, and no output is read.
    if (WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 99);
        WaitForSingleObject(process.hProcess, 5000);
        return run;
    }
    run.ended = true;
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    run.output = ReadAll(readEnd);
    return run;
}

namespace {

// A desktop ends a second after its last program, and its process then.
constexpr DWORD kDesktopEndMs = 10000;

// True when a desktop of that name can be opened: it is there, perhaps going away.
bool DesktopNameInUse(const std::string& name) {
    HDESK existing = OpenDesktopA(name.c_str(), 0, FALSE, DESKTOP_READOBJECTS);
    if (!existing) return false;
    CloseDesktop(existing);
    return true;
}

}  // namespace

OwnDesktop::OwnDesktop(const char* purpose) {
    // Unique in this test program; the check skips one that an earlier test
    // program (whose process had the same id) may have left going away.
    static unsigned made = 0;
    do {
        // The name has the form "purpose pid.n". made is shared by every OwnDesktop in this
        // process, so n keeps rising across instances.
        name_ = std::string(purpose) + " " + std::to_string(GetCurrentProcessId()) + "." + std::to_string(++made);
    } while (DesktopNameInUse(name_));
    desktop_ = CreateDesktopA(name_.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
}

OwnDesktop::~OwnDesktop() { End(); }

// Only the first call records a process. The parent of a top-level window is its desktop's window,
// and the owner of that window is opened with just SYNCHRONIZE so End can wait on it.
void OwnDesktop::NoteItsProcess(HWND windowOnIt) {
    if (process_) return;
    DWORD owner = 0;
    HWND desktopWindow = GetAncestor(windowOnIt, GA_PARENT);
    if (desktopWindow && GetWindowThreadProcessId(desktopWindow, &owner) && owner)
        process_ = OpenProcess(SYNCHRONIZE, FALSE, owner);
}

// Returns true when no process was noted, otherwise whether it exited within kDesktopEndMs. Both
// fields are cleared, so the call from the destructor after an explicit End does nothing more.
bool OwnDesktop::End() {
    if (desktop_) CloseDesktop(desktop_);
    desktop_ = nullptr;
    if (!process_) return true;
    bool ended = WaitForSingleObject(process_, kDesktopEndMs) == WAIT_OBJECT_0;
    CloseHandle(process_);
    process_ = nullptr;
    return ended;
}

// Returns null if the start fails or no main window of that class appears in time. On an own
// desktop, the desktop's process is noted from that window.
HWND StartHourloom(ProcessUnderTest& program, const std::string& programFolder, OwnDesktop* desktop) {
    if (!program.Start(programFolder + "\\Hourloom.exe", programFolder, desktop ? desktop->name() : nullptr))
        return nullptr;
    HWND main = WaitForProgramWindow("PlenwickC Class", program.id(), kSetupTimeoutMs,
                                     desktop ? desktop->handle() : nullptr);
    if (main && desktop) desktop->NoteItsProcess(main);
    return main;
}

bool CloseHourloom(ProcessUnderTest& program, HWND main) {
    PostMessageA(main, WM_CLOSE, 0, 0);
    DWORD code = 99;
    // The exit code is discarded; the result says only whether the program ended.
    return program.WaitForExit(kSetupTimeoutMs, &code);
}

namespace {

// A desktop's own process ends a second after the desktop's last program.
constexpr DWORD kHookLetGoMs = 10000;

// Asked by marking the file for deletion and taking the mark back at once.
bool CouldBeDeleted(const std::string& path) {
    // Full sharing lets the open succeed while others hold the file, so only the delete mark
    // decides.
    HANDLE file = CreateFileA(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    FILE_DISPOSITION_INFO mark = {TRUE};
    bool could = SetFileInformationByHandle(file, FileDispositionInfo, &mark, sizeof mark) != 0;
    mark.DeleteFile = FALSE;
    // The mark is taken back before closing, so the file is never actually deleted.
    if (could) SetFileInformationByHandle(file, FileDispositionInfo, &mark, sizeof mark);
    CloseHandle(file);
    return could;
}

}  // namespace

// Each poll first drains this thread's message queue, then tries the delete mark on the hook
// library. It gives up after kHookLetGoMs.
bool WaitUntilHookLibraryIsFree(const std::string& programFolder) {
    std::string hook = programFolder + "\\PlugIns\\Quorvihook.vhk";
    return WaitUntil([&hook] {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        return CouldBeDeleted(hook);
    }, kHookLetGoMs);
}
