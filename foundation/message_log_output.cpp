/*
 * Sends each logged window message to a log file, a serial port, or both. OpenLogOutputs opens the
 * outputs the flags ask for, and CloseLogFiles closes them. LogWindowMessage formats one line with
 * FormatLogMessage and writes that same line to each output that is open. The two handles are
 * shared state, with INVALID_HANDLE_VALUE meaning closed, so the outputs must be opened before any
 * message reaches them.
 */
#include "foundation/message_log_output.h"

#include <cstring>

#include "foundation/message_log.h"
#include "foundation/message_log_names.h"
#include "foundation/text.h"

// The device name OpenPort passes to CreateFileA.
const char* g_logPortName = "com1";

namespace {
constexpr size_t kLogLineSize = 512;
constexpr size_t kLogPathSize = 520;
// A serial line nobody listens to must not hold the program up.
constexpr DWORD kPortWriteTimeoutMs = 200;

// CreateFileA also returns INVALID_HANDLE_VALUE when it fails, so a failed open simply leaves that
// output off.
HANDLE g_logFile = INVALID_HANDLE_VALUE;
HANDLE g_logPort = INVALID_HANDLE_VALUE;

void CloseOutput(HANDLE& handle) {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
}

// A name is absolute when it starts with a backslash or has a colon as its second character:
// "C:\x.log" and "\x.log" are absolute, "x.log" is relative. An empty name counts as relative.
bool IsRelativePath(const char* name) {
    return !(name[0] == '\\' || (name[0] != '\0' && name[1] == ':'));
}

HANDLE OpenLogFile(const char* fileName, const char* programFolder) {
    char path[kLogPathSize];
    path[0] = '\0';
    // The current folder is whatever the program was started in: keep the
    // log beside the program instead.
    if (IsRelativePath(fileName) && programFolder && programFolder[0]) {
        CopyText(path, programFolder);
        AppendText(path, "\\");
    }
    AppendText(path, fileName);
    // CREATE_ALWAYS empties any earlier log on each open, and FILE_SHARE_READ lets other programs
    // read the log while it is being written.
    return CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE OpenPort() {
    HANDLE port = CreateFileA(g_logPortName, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE) return port;
    COMMTIMEOUTS timeouts = {};
    // All other timeout fields stay zero, so each write waits at most this constant and no
    // per-byte time is added.
    timeouts.WriteTotalTimeoutConstant = kPortWriteTimeoutMs;
    SetCommTimeouts(port, &timeouts);
    return port;
}

void WriteOutput(HANDLE handle, const char* text, int length) {
    // A length of 0 is how FormatLogMessage reports a message that the filter or flags leave out.
    if (handle == INVALID_HANDLE_VALUE || length <= 0) return;
    DWORD written = 0;
    WriteFile(handle, text, static_cast<DWORD>(length), &written, nullptr);
}
}  // namespace

void OpenLogOutputs(DWORD flags, const char* fileName, const char* programFolder) {
    // Closing first means calling this again does not leak the earlier handles.
    CloseLogFiles();
    if (flags & kLogFlagSerialPort) g_logPort = OpenPort();
    if ((flags & kLogFlagFile) && fileName && fileName[0]) g_logFile = OpenLogFile(fileName, programFolder);
}

void CloseLogFiles() {
    CloseOutput(g_logFile);
    CloseOutput(g_logPort);
}

void LogWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Skips formatting entirely when there is nowhere to write.
    if (g_logFile == INVALID_HANDLE_VALUE && g_logPort == INVALID_HANDLE_VALUE) return;
    char line[kLogLineSize];
    int length = FormatLogMessage(line, sizeof line, g_logFlags, window, message, wParam, lParam);
    WriteOutput(g_logPort, line, length);
    WriteOutput(g_logFile, line, length);
}
