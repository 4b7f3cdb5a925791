#include "support/process.h"

#include <algorithm>

std::string HostPath(const std::string& unixPath) {
    std::string path = "Z:" + unixPath;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

ProcessUnderTest::~ProcessUnderTest() {
    if (!info_.hProcess) return;
    if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(info_.hProcess, 99);
        WaitForSingleObject(info_.hProcess, 5000);
    }
    CloseHandle(info_.hProcess);
    CloseHandle(info_.hThread);
}

namespace {
bool StartProcess(const std::string& exePath, const std::string& workingFolder, DWORD flags,
                  PROCESS_INFORMATION* info, const char* desktop = nullptr) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    std::string desktopName = desktop ? desktop : "";
    if (desktop) startup.lpDesktop = &desktopName[0];
    std::string commandLine = "\"" + exePath + "\"";
    return CreateProcessA(exePath.c_str(), &commandLine[0], nullptr, nullptr, FALSE, flags, nullptr,
                          workingFolder.c_str(), &startup, info) != 0;
}
}  // namespace

bool ProcessUnderTest::Start(const std::string& exePath, const std::string& workingFolder, const char* desktop) {
    return StartProcess(exePath, workingFolder, 0, &info_, desktop);
}

bool ProcessUnderTest::StartHeld(const std::string& exePath, const std::string& workingFolder) {
    return StartProcess(exePath, workingFolder, CREATE_SUSPENDED, &info_);
}

void ProcessUnderTest::Resume() {
    if (info_.hThread) ResumeThread(info_.hThread);
}

void ProcessUnderTest::Kill() {
    if (!info_.hProcess) return;
    TerminateProcess(info_.hProcess, 9);
    WaitForSingleObject(info_.hProcess, 10000);
}

bool ProcessUnderTest::WaitForExit(DWORD timeoutMs, DWORD* code) {
    if (!info_.hProcess || WaitForSingleObject(info_.hProcess, timeoutMs) != WAIT_OBJECT_0) return false;
    GetExitCodeProcess(info_.hProcess, code);
    return true;
}

namespace {
struct WindowSearch {
    const char* className;
    DWORD processId;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<WindowSearch*>(param);
    char name[64];
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (GetClassNameA(window, name, sizeof name) && lstrcmpiA(name, search->className) == 0 &&
        (search->processId == 0 || owner == search->processId))
        search->found.push_back(window);
    return TRUE;
}

// A message box's text may list many paths: read it whole, whatever its length.
BOOL CALLBACK CollectStatic(HWND child, LPARAM param) {
    char name[32];
    if (!GetClassNameA(child, name, sizeof name) || lstrcmpiA(name, "Static") != 0) return TRUE;
    std::string text(static_cast<size_t>(GetWindowTextLengthA(child)) + 1, '\0');
    text.resize(static_cast<size_t>(GetWindowTextA(child, &text[0], static_cast<int>(text.size()))));
    if (!text.empty()) {
        auto* out = reinterpret_cast<std::string*>(param);
        if (!out->empty()) *out += "\n";
        *out += text;
    }
    return TRUE;
}
}  // namespace

std::vector<HWND> FindTopLevelWindows(const char* className, DWORD processId, HDESK desktop) {
    WindowSearch search{className, processId, {}};
    if (desktop)
        EnumDesktopWindows(desktop, CollectWindow, reinterpret_cast<LPARAM>(&search));
    else
        EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND WaitForWindow(const char* className, DWORD processId, DWORD timeoutMs, HDESK desktop) {
    for (DWORD waited = 0;; waited += 50) {
        auto found = FindTopLevelWindows(className, processId, desktop);
        if (!found.empty()) return found.front();
        if (waited >= timeoutMs) return nullptr;
        Sleep(50);
    }
}

HWND WaitForProgramWindow(const char* className, DWORD processId, DWORD timeoutMs, HDESK desktop) {
    HWND window = WaitForWindow(className, processId, timeoutMs, desktop);
    DWORD_PTR ignored;
    if (!window || !SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, timeoutMs, &ignored)) return nullptr;
    return window;
}

std::string StaticTexts(HWND dialog) {
    std::string out;
    EnumChildWindows(dialog, CollectStatic, reinterpret_cast<LPARAM>(&out));
    return out;
}

HWND WaitForMessageBox(DWORD processId, DWORD timeoutMs) {
    // The box exists a moment before its text is set: wait for the text too.
    for (DWORD waited = 0;; waited += 50) {
        for (HWND box : FindTopLevelWindows("#32770", processId))
            if (!StaticTexts(box).empty()) return box;
        if (waited >= timeoutMs) return nullptr;
        Sleep(50);
    }
}
