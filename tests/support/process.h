// Starting and watching a real program from a test, with every wait bounded.
// A process still running when the object goes is killed.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

// A Linux path of the build (as the build system gives it) as a Windows path.
std::string HostPath(const std::string& unixPath);

class ProcessUnderTest {
public:
    ProcessUnderTest() = default;
    ~ProcessUnderTest();
    ProcessUnderTest(const ProcessUnderTest&) = delete;
    ProcessUnderTest& operator=(const ProcessUnderTest&) = delete;

    // desktop, when given, names the desktop of the window station the
    // program runs on instead of the test's own.
    bool Start(const std::string& exePath, const std::string& workingFolder, const char* desktop = nullptr);
    // Starts it with its first thread held, to be let go by Resume: two
    // programs so let go one after the other start in the same instant.
    bool StartHeld(const std::string& exePath, const std::string& workingFolder);
    void Resume();
    // True when it ended within the time; its exit code in *code.
    bool WaitForExit(DWORD timeoutMs, DWORD* code);
    // Ends it at once, as a power cut would, and waits until it is gone.
    void Kill();
    DWORD id() const { return info_.dwProcessId; }

private:
    PROCESS_INFORMATION info_ = {};
};

// Top-level windows of a class (any process when processId is 0), on the
// test's own desktop or, when given, on another.
std::vector<HWND> FindTopLevelWindows(const char* className, DWORD processId = 0, HDESK desktop = nullptr);
// Waits up to timeoutMs for a top-level window of the class in the process.
HWND WaitForWindow(const char* className, DWORD processId, DWORD timeoutMs, HDESK desktop = nullptr);
// WaitForWindow, then until the program answers a message on that window:
// a window exists before the program's start-up has shown and placed it, and
// a message is only answered from a message loop.
HWND WaitForProgramWindow(const char* className, DWORD processId, DWORD timeoutMs, HDESK desktop = nullptr);
// The texts of a window's static controls, joined by newlines.
std::string StaticTexts(HWND dialog);
// Waits up to timeoutMs for a message box of the process that shows a text; its handle.
HWND WaitForMessageBox(DWORD processId, DWORD timeoutMs);
