// What an idle Hourloom costs. The real program from an installation in a
// temporary folder, with default preferences, runs with nothing tracked in
// front: first its own main window, then a window of no tracked application.
// For each, after a few seconds to settle, the processor time the process
// used over the measured stretch (user and kernel; under Wine as the Linux
// kernel counted it for the process, read from /proc) and how often its cache
// file was written meanwhile.
//
// For comparison, the same for a program that does nothing but run a 500 ms
// timer on a window of its own, as the capture timer runs: what any such
// program costs under this system.
//
//   idle_bench [seconds]      (default 60 for each)
//   idle_bench --timer-only   the comparison program (started by the benchmark)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "e2e/installation.h"
#include "support/process.h"

namespace {

constexpr char kMainClass[] = "PlenwickC Class";
constexpr char kOtherClass[] = "HlIdleBenchWindow";
constexpr DWORD kStartTimeoutMs = 30000;
constexpr DWORD kSettleMs = 5000;
constexpr DWORD kStepMs = 50;
constexpr int kDefaultSeconds = 60;
constexpr UINT kTimerMs = 500;

uint64_t Ticks100ns(const FILETIME& time) { return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime; }

// The Linux kernel counts processor time in ticks of 10 ms (USER_HZ).
constexpr double kMsPerHostTick = 10;

// A file of the Linux side, through Wine's Z: drive; empty when unreadable.
std::string ReadHostFile(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::string();
    std::string bytes;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read) bytes.append(buffer, read);
    CloseHandle(file);
    return bytes;
}

// The Linux process of this Wine prefix whose command line holds `marker`;
// 0 when there is none (not under Wine).
int FindHostProcess(const std::string& marker) {
    char prefix[MAX_PATH] = "";
    if (!GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof prefix)) return 0;
    std::string ofPrefix = std::string("WINEPREFIX=") + prefix;
    ofPrefix += '\0';
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA("Z:\\proc\\*", &entry);
    if (find == INVALID_HANDLE_VALUE) return 0;
    int found = 0;
    do {
        int pid = atoi(entry.cFileName);
        if (pid <= 0) continue;
        std::string folder = std::string("Z:\\proc\\") + entry.cFileName;
        if (ReadHostFile(folder + "\\cmdline").find(marker) == std::string::npos) continue;
        if (ReadHostFile(folder + "\\environ").find(ofPrefix) != std::string::npos) found = pid;
    } while (!found && FindNextFileA(find, &entry));
    FindClose(find);
    return found;
}

// User and kernel time of the process, in milliseconds. Under Wine the
// system's answer for another process is not what the kernel counted, so
// the Linux process's own count is read when it was found.
double ProcessorMs(HANDLE process, int hostPid) {
    if (hostPid) {
        std::string stat = ReadHostFile("Z:\\proc\\" + std::to_string(hostPid) + "\\stat");
        size_t end = stat.rfind(')');
        if (end == std::string::npos) return -1;
        // After the name: the state, then fields 4 to 13, then utime and stime.
        const char* field = stat.c_str() + end + 2;
        unsigned long long values[12] = {};
        for (int i = 0; i < 12; ++i) {
            field = strchr(field, ' ');
            if (!field) return -1;
            values[i] = strtoull(++field, nullptr, 10);
        }
        return (values[10] + values[11]) * kMsPerHostTick;
    }
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return -1;
    return (Ticks100ns(kernel) + Ticks100ns(user)) / 10000.0;
}

uint64_t LastWrite(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return Ticks100ns(data.ftLastWriteTime);
}

// Keeps this process's windows answering while it waits.
void Pump(DWORD ms) {
    for (DWORD waited = 0; waited < ms; waited += kStepMs) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        Sleep(kStepMs);
    }
}

// Brings the window to the front as a person's click would; false when it
// did not come within the settling time.
bool BringToFront(HWND window) {
    ShowWindow(window, SW_SHOWNORMAL);
    for (DWORD waited = 0; waited < kSettleMs; waited += kStepMs) {
        if (GetForegroundWindow() == window) return true;
        SetForegroundWindow(window);
        Pump(kStepMs);
    }
    return GetForegroundWindow() == window;
}

void Measure(const char* what, HANDLE process, int hostPid, HWND front, const std::string& cache, int seconds) {
    bool inFront = BringToFront(front);
    Pump(kSettleMs);
    double before = ProcessorMs(process, hostPid);
    DWORD started = GetTickCount();
    uint64_t written = LastWrite(cache);
    int writes = 0;
    while (GetTickCount() - started < DWORD(seconds) * 1000) {
        Pump(kStepMs);
        uint64_t now = LastWrite(cache);
        if (now != written) ++writes;
        written = now;
    }
    double used = ProcessorMs(process, hostPid) - before;
    inFront = inFront && GetForegroundWindow() == front;
    double wallMs = GetTickCount() - started;
    char writesText[64] = "";
    if (!cache.empty()) snprintf(writesText, sizeof writesText, ", cache file written %d times", writes);
    printf("%-36s %8.1f ms processor in %5.1f s: %6.1f ms a minute (%.3f %%)%s%s\n", what, used, wallMs / 1000,
           used * 60000 / wallMs, used * 100 / wallMs, writesText, inFront ? "" : " (the window did not stay in front)");
}

void CALLBACK DoNothing(HWND, UINT, UINT_PTR, DWORD) {}

int RunTimerOnly() {
    HWND window = CreateWindowA("STATIC", "Timer only", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    if (!window || !SetTimer(window, 1, kTimerMs, DoNothing)) return 1;
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
    return 0;
}

void MeasureTimerOnly(const char* self, HWND front, int seconds) {
    STARTUPINFOA startup = {sizeof startup};
    PROCESS_INFORMATION info = {};
    std::string line = std::string("\"") + self + "\" --timer-only";
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) return;
    Measure("a program with only a 500 ms timer", info.hProcess, FindHostProcess("--timer-only"), front,
            std::string(), seconds);
    TerminateProcess(info.hProcess, 0);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && strcmp(argv[1], "--timer-only") == 0) return RunTimerOnly();
    int seconds = argc > 1 ? atoi(argv[1]) : kDefaultSeconds;
    if (seconds <= 0) seconds = kDefaultSeconds;
    Installation::ResetSettings();
    Installation install;
    ProcessUnderTest program;
    if (!program.Start(install.programPath(), install.programFolder())) {
        fprintf(stderr, "Hourloom did not start\n");
        return 1;
    }
    HWND main = WaitForProgramWindow(kMainClass, program.id(), kStartTimeoutMs);
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, program.id());
    if (!main || !process) {
        fprintf(stderr, "Hourloom's main window did not come\n");
        return 1;
    }
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kOtherClass;
    RegisterClassA(&wc);
    HWND other = CreateWindowA(kOtherClass, "Calculator", WS_OVERLAPPEDWINDOW, 40, 40, 300, 200, nullptr, nullptr,
                               wc.hInstance, nullptr);
    const std::string cache = install.programFolder() + "\\HL_Cache.bin";
    printf("an idle Hourloom, %d s each, default preferences\n", seconds);
    int hostPid = FindHostProcess(install.programPath());
    printf("processor time as %s counts it\n", hostPid ? "the Linux kernel" : "GetProcessTimes");
    Measure("its own main window in front", process, hostPid, main, cache, seconds);
    Measure("an untracked program in front", process, hostPid, other, cache, seconds);
    MeasureTimerOnly(argv[0], other, seconds);
    CloseHandle(process);
    PostMessageA(main, WM_CLOSE, 0, 0);
    DWORD code = 0;
    program.WaitForExit(kStartTimeoutMs, &code);
    DestroyWindow(other);
    return 0;
}
