// Memory over a long run. The program's own start-up, capture timer, request
// handling, Job Jackets, booking and delivery run in this process against an
// installation in a temporary folder, in capture mode "ask when closed", while
// a stand-in QuarkXPress in a second process opens and closes documents. Only
// the clock and the window in front are the benchmark's: a poll is one call of
// the capture timer half a second later, so a day's polls take minutes.
//
// Phases, each measured from the end of the one before:
//   one document in front      polls only;
//   switching                  the front changes among three documents every second;
//   switching and tasks        the run: a fourth document opens and closes
//                              and its Job Jacket is answered under one client,
//                              `tasks` times over `polls` polls.
//
//   memory_bench [polls] [tasks]        (defaults 10000 and 300)
//   memory_bench --apps                 the stand-in application (started by the benchmark)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "capture/capture_timer.h"
#include "capture/hook_window.h"
#include "foundation/app_state.h"
#include "foundation/preferences.h"
#include "foundation/seams.h"
#include "foundation/work_slices.h"
#include "capture/tracker.h"
#include "database/table_set.h"
#include "process_memory.h"
#include "program/shell.h"
#include "resources/job_jacket_ids.h"

namespace {

constexpr int kDefaultPolls = 10000;
constexpr int kDefaultTasks = 300;
constexpr int kPhasePolls = 2000;
constexpr int kWarmUpTasks = 3;
constexpr int kReportEvery = 1000;
constexpr int kPollsPerSecond = 2;
// A document open less than 10 s is never booked: each task's document is
// open this many polls.
constexpr int kTaskOpenPolls = 25;
constexpr DWORD kAppsTimeoutMs = 30000;

constexpr char kAppsClass[] = "HlMemoryBenchApps";
constexpr UINT kOpenDocument = WM_APP + 1;   // wParam: document number; result: its frame
constexpr UINT kCloseDocument = WM_APP + 2;  // wParam: document number
constexpr char kFrameClass[] = "QuarkXPress";
constexpr char kDocumentClass[] = "XPressMDI";
constexpr char kTitlePrefix[] = "QuarkXPress - ";

constexpr char kJacketCaption[] = "Hourloom Job Jacket";
constexpr char kClient[] = "Heron & Vale";
// Ticks of the answering timer before a Job Jacket that refuses its answer is cancelled.
constexpr int kRefusedTicks = 500;

std::string DocumentName(int number) {
    char name[32];
    snprintf(name, sizeof name, "Sheet %04d.qxd", number);
    return name;
}

// ---- the stand-in application, in its own process ----

std::map<WPARAM, HWND> g_frames;

LRESULT CALLBACK AppsProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kOpenDocument) {
        std::string name = DocumentName(static_cast<int>(wParam));
        HINSTANCE instance = GetModuleHandleA(nullptr);
        HWND frame = CreateWindowExA(0, kFrameClass, (kTitlePrefix + name).c_str(), WS_OVERLAPPEDWINDOW, 10, 10, 300,
                                     200, nullptr, nullptr, instance, nullptr);
        CreateWindowExA(0, kDocumentClass, name.c_str(), WS_CHILD, 0, 0, 200, 100, frame, nullptr, instance, nullptr);
        g_frames[wParam] = frame;
        return reinterpret_cast<LRESULT>(frame);
    }
    if (message == kCloseDocument) {
        auto found = g_frames.find(wParam);
        if (found == g_frames.end()) return 0;
        DestroyWindow(found->second);
        g_frames.erase(found);
        return 1;
    }
    if (message == WM_CLOSE) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

int RunApplications() {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    for (const char* name : {kFrameClass, kDocumentClass}) {
        wc.lpszClassName = name;
        RegisterClassA(&wc);
    }
    wc.lpfnWndProc = AppsProc;
    wc.lpszClassName = kAppsClass;
    RegisterClassA(&wc);
    if (!CreateWindowExA(0, kAppsClass, kAppsClass, 0, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr)) return 1;
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
    return 0;
}

class Applications {
public:
    ~Applications() {
        if (window_) PostMessageA(window_, WM_CLOSE, 0, 0);
        if (info_.hProcess && WaitForSingleObject(info_.hProcess, 10000) != WAIT_OBJECT_0)
            TerminateProcess(info_.hProcess, 1);
        if (info_.hProcess) CloseHandle(info_.hProcess);
        if (info_.hThread) CloseHandle(info_.hThread);
    }
    bool Start() {
        char path[MAX_PATH];
        GetModuleFileNameA(nullptr, path, sizeof path);
        std::string commandLine = std::string("\"") + path + "\" --apps";
        STARTUPINFOA startup = {sizeof startup};
        if (!CreateProcessA(path, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info_))
            return false;
        for (DWORD waited = 0; waited < kAppsTimeoutMs && !window_; waited += 50) {
            Sleep(50);
            window_ = FindWindowA(kAppsClass, nullptr);
        }
        return window_ != nullptr;
    }
    HWND Open(int number) {
        return reinterpret_cast<HWND>(SendMessageA(window_, kOpenDocument, static_cast<WPARAM>(number), 0));
    }
    void Close(int number) { SendMessageA(window_, kCloseDocument, static_cast<WPARAM>(number), 0); }

private:
    PROCESS_INFORMATION info_ = {};
    HWND window_ = nullptr;
};

// ---- the installation and the program's outside world ----

uint64_t g_ms = 100000;
time_t g_now = 1765540800;  // 2025-12-12 noon UTC
HWND g_front;
std::string g_programPath;
std::string g_windowsFolder;
int g_messageBoxes;

std::string HostToWine(const char* path) {
    std::string wine = std::string("Z:") + path;
    for (char& c : wine)
        if (c == '/') c = '\\';
    return wine;
}

void CopyFolder(const std::string& from, const std::string& to) {
    CreateDirectoryA(to.c_str(), nullptr);
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((from + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            CopyFileA((from + "\\" + found.cFileName).c_str(), (to + "\\" + found.cFileName).c_str(), FALSE);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

void RemoveTree(const std::string& folder) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            if (name == "." || name == "..") continue;
            std::string path = folder + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else
                DeleteFileA(path.c_str());
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
}

int CountFiles(const std::string& folder) {
    int count = 0;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*.bin").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    do ++count;
    while (FindNextFileA(search, &found));
    FindClose(search);
    return count;
}

// An installation as the installer leaves it, with preferences that ask for
// a task when its document closes and a server folder that exists.
std::string Install(const std::string& root) {
    std::string package = HostToWine(HL_PACKAGE_DIR);
    std::string program = root + "\\Hourloom System";
    CreateDirectoryA(root.c_str(), nullptr);
    CreateDirectoryA(program.c_str(), nullptr);
    CopyFolder(package + "\\PlugIns", program + "\\PlugIns");
    CopyFolder(package + "\\Client DB Folder", program + "\\Client DB Folder");
    CreateDirectoryA((program + "\\ServerFolder").c_str(), nullptr);
    g_windowsFolder = root + "\\Windows";
    CreateDirectoryA(g_windowsFolder.c_str(), nullptr);
    std::string settings = g_windowsFolder + "\\Hourloom Settings";
    CreateDirectoryA(settings.c_str(), nullptr);
    Preferences prefs;
    SetDefaultPreferences(prefs);
    prefs.captureMode = kCaptureAskWhenClosed;
    prefs.ignoreShortDocuments = 0;
    snprintf(prefs.serverFolder, sizeof prefs.serverFolder, "%s\\ServerFolder\\", program.c_str());
    snprintf(prefs.serverFolderName, sizeof prefs.serverFolderName, "ServerFolder");
    WritePreferencesFile((settings + "\\HL_Pref.bin").c_str(), prefs);
    g_programPath = program + "\\Hourloom.exe";
    return program;
}

void InstallSeams() {
    g_seams.monotonicMs = [] { return g_ms; };
    g_seams.calendarNow = [] { return g_now; };
    g_seams.modulePath = [](char* buffer, DWORD size) -> DWORD {
        snprintf(buffer, size, "%s", g_programPath.c_str());
        return static_cast<DWORD>(strlen(buffer));
    };
    g_seams.windowsFolder = [](char* buffer, UINT size) -> UINT {
        snprintf(buffer, size, "%s", g_windowsFolder.c_str());
        return static_cast<UINT>(strlen(buffer));
    };
    g_seams.messageBox = [](HWND, const char* text, const char*, UINT) {
        if (++g_messageBoxes <= 5) fprintf(stderr, "message box: %s\n", text);
        return IDOK;
    };
    g_trackerSeams.foregroundWindow = [] { return g_front; };
}

// ---- a person at the Job Jacket ----

HWND g_answered;
int g_answers;
int g_refused;
int g_waitingTicks;

BOOL CALLBACK FindJacket(HWND window, LPARAM found) {
    char className[16] = "", caption[64] = "";
    GetClassNameA(window, className, sizeof className);
    GetWindowTextA(window, caption, sizeof caption);
    if (strcmp(className, "#32770") || strcmp(caption, kJacketCaption) || !IsWindowVisible(window)) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

void PutText(HWND dialog, int id, const char* text) {
    HWND control = GetDlgItem(dialog, id);
    if (HWND edit = FindWindowExA(control, nullptr, "Edit", nullptr)) control = edit;
    SendMessageA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

void Press(HWND dialog, int id) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Runs in the Job Jacket's own message loop, as a timer of this thread.
void CALLBACK AnswerJobJacket(HWND, UINT, UINT_PTR, DWORD) {
    HWND jacket = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindJacket, reinterpret_cast<LPARAM>(&jacket));
    if (!jacket) return;
    if (jacket != g_answered) {
        PutText(jacket, IDC_JJ_CLIENT, kClient);
        PutText(jacket, IDC_JJ_TASK, "J-1001");
        PutText(jacket, IDC_JJ_COMMENT, "Layout, long run");
        Press(jacket, IDOK);
        g_answered = jacket;
        g_waitingTicks = 0;
        ++g_answers;
    } else if (++g_waitingTicks == kRefusedTicks) {
        ++g_refused;
        Press(jacket, IDCANCEL);
    }
}

// ---- the run ----

int g_polls;

void PumpMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (!TranslateAcceleratorA(g_mainWindow, g_accelerators, &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
}

// One call of the capture timer, half a second after the last.
void Poll() {
    g_ms += 1000 / kPollsPerSecond;
    if (++g_polls % kPollsPerSecond == 0) ++g_now;
    CaptureTimerProc(g_mainWindow, WM_TIMER, kCaptureTimerId, 0);
    PumpMessages();
}

struct Mark {
    const char* label;
    int polls;
    int tasks;
    MemoryFigures figures;
};
std::vector<Mark> g_marks;

void PrintHeading() {
    printf("%-26s %6s %5s %10s %7s %11s %11s %7s\n", "", "polls", "tasks", "heap kB", "blocks", "private kB",
           "resident kB", "handles");
}

void Measure(const char* label, int polls, int tasks) {
    Mark mark{label, polls, tasks, ReadMemoryFigures()};
    const MemoryFigures& f = mark.figures;
    printf("%-26s %6d %5d %10.1f %7llu %11.1f %11.1f %7u\n", label, polls, tasks, f.heapBytes / 1024.0,
           static_cast<unsigned long long>(f.heapBlocks), f.privateBytes / 1024.0, f.workingSet / 1024.0,
           static_cast<unsigned>(f.handles));
    fflush(stdout);
    g_marks.push_back(mark);
}

// Growth between two marks, in bytes, of the heaps, private bytes and resident set.
void PrintGrowth(const char* label, const Mark& from, const Mark& to, int per, const char* unit) {
    auto grew = [](uint64_t a, uint64_t b) { return static_cast<double>(b) - static_cast<double>(a); };
    double heap = grew(from.figures.heapBytes, to.figures.heapBytes);
    double priv = grew(from.figures.privateBytes, to.figures.privateBytes);
    double resident = grew(from.figures.workingSet, to.figures.workingSet);
    int handles = static_cast<int>(to.figures.handles) - static_cast<int>(from.figures.handles);
    printf("%-40s heap %+9.0f  private %+9.0f  resident %+9.0f bytes, handles %+d", label, heap, priv, resident,
           handles);
    if (per > 0) printf("   (heap %+.1f bytes per %s)", heap / per, unit);
    printf("\n");
}

// Growth per phase, the long run's halves, what is left once the task
// history is opened afresh, and the blocks that grew.
void PrintSummary(int polls, int booked, const std::string& blocks) {
    size_t n = g_marks.size() - 1;  // the long run's last mark; the reopened history's after it
    const Mark& warm = g_marks[1];
    const Mark& still = g_marks[2];
    const Mark& switching = g_marks[3];
    const Mark& last = g_marks[n - 1];
    printf("\ngrowth\n");
    PrintGrowth("one document in front", warm, still, kPhasePolls, "poll");
    PrintGrowth("switching every second", still, switching, kPhasePolls, "poll");
    char label[64];
    snprintf(label, sizeof label, "%d polls with switches and %d tasks", polls, booked);
    PrintGrowth(label, switching, last, booked, "task");
    // The first and the second half of the long run: a leak grows as much in
    // the second as in the first; what levels off, less.
    const Mark& middle = g_marks[3 + (n - 4) / 2];
    PrintGrowth("  its first half", switching, middle, 0, "");
    PrintGrowth("  its second half", middle, last, 0, "");
    PrintGrowth("  with the task history opened again", switching, g_marks[n], booked, "task");
    printf("blocks that grew in number over the long run:\n");
    printf("%s", blocks.c_str());
}

class Run {
public:
    explicit Run(Applications& apps) : apps_(apps) {}
    bool OpenThree() {
        for (int i = 0; i < 3; ++i) documents_[i] = apps_.Open(i);
        return documents_[0] && documents_[1] && documents_[2];
    }
    // `polls` polls with the front on one document (switch false) or
    // switching among three every second; `tasks` of them open and close a
    // further document whose Job Jacket is answered.
    void Go(int polls, bool switching, int tasks) {
        int cycle = tasks > 0 ? polls / tasks : 0;
        for (int i = 0; i < polls; ++i) {
            int inCycle = cycle ? i % cycle : -1;
            bool taskRunning = tasks > 0 && i / cycle < tasks;
            if (taskRunning && inCycle == 0) {
                taskDocument_ = 3 + nextTask_++;
                g_front = apps_.Open(taskDocument_);
            } else if (taskRunning && inCycle == kTaskOpenPolls) {
                apps_.Close(taskDocument_);
            }
            if (!(taskRunning && inCycle >= 0 && inCycle < kPollsPerSecond))
                g_front = documents_[switching ? (g_polls / kPollsPerSecond) % 3 : 0];
            Poll();
            if (reportEvery_ && (i + 1) % reportEvery_ == 0 && i + 1 < polls) {
                snprintf(label_, sizeof label_, "  after %d", i + 1);
                Measure(label_, g_polls, g_answers);
            }
        }
    }
    void ReportEvery(int polls) { reportEvery_ = polls; }

private:
    Applications& apps_;
    HWND documents_[3] = {};
    int taskDocument_ = 0;
    int nextTask_ = 0;
    int reportEvery_ = 0;
    char label_[32];
};

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && strcmp(argv[1], "--apps") == 0) return RunApplications();
    int polls = argc > 1 ? atoi(argv[1]) : kDefaultPolls;
    int tasks = argc > 2 ? atoi(argv[2]) : kDefaultTasks;
    if (polls < 1) polls = kDefaultPolls;
    if (tasks < 0 || (tasks > 0 && polls / tasks <= kTaskOpenPolls + 1)) tasks = kDefaultTasks;

    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    std::string root = std::string(temp) + "hl-memory-" + std::to_string(GetCurrentProcessId());
    std::string program = Install(root);
    InstallSeams();

    Applications apps;
    if (!apps.Start()) {
        fprintf(stderr, "the stand-in application did not start\n");
        return 1;
    }
    if (InitInstance(GetModuleHandleA(nullptr), SW_SHOWNORMAL) != 1) {
        fprintf(stderr, "the main window could not be made\n");
        return 1;
    }
    InitializeApplication();
    bool hooks = StartHookThread() && InstallHooks(true);
    g_captureStep = RunCaptureStep;
    // The program's folder browser would wait for a person.
    g_askForExportFolder = nullptr;
    SetTimer(nullptr, 0, 10, AnswerJobJacket);
    PumpMessages();

    Run run(apps);
    if (!run.OpenThree()) {
        fprintf(stderr, "the stand-in documents did not open\n");
        return 1;
    }
    printf("memory over a long run: capture mode \"ask when closed\", one client, hooks %s\n",
           hooks ? "installed" : "NOT installed");
    PrintHeading();
    Measure("start-up", g_polls, g_answers);
    // First uses (the client's first task, the day's archive, the lists)
    // belong to no rate.
    run.Go(kWarmUpTasks * (kTaskOpenPolls + 5), true, kWarmUpTasks);
    Measure("warm-up", g_polls, g_answers);
    run.Go(kPhasePolls, false, 0);
    Measure("one document in front", g_polls, g_answers);
    run.Go(kPhasePolls, true, 0);
    Measure("switching every second", g_polls, g_answers);
    HeapSnapshot before;
    run.ReportEvery(kReportEvery);
    int answersBefore = g_answers;
    run.Go(polls, true, tasks);
    run.ReportEvery(0);
    Measure("switching and tasks", g_polls, g_answers);
    std::string blocks;
    {
        HeapSnapshot after;
        blocks = DescribeBlockGrowth(before, after, 8);
    }
    // The table engine keeps the nodes of an index it has read or written
    // decoded in memory while the table is open; opened afresh, the task
    // history holds none, so what the long run left beyond that shows here.
    bool reopened = OpenJobHistoryAgain();
    Measure(reopened ? "task history opened again" : "task history NOT opened", g_polls, g_answers);

    int booked = g_answers - answersBefore;
    PrintSummary(polls, booked, blocks);
    int journals = CountFiles(program + "\\ServerFolder");
    printf("\nJob Jackets answered %d (refused %d), journal files delivered %d, message boxes %d\n", g_answers,
           g_refused, journals, g_messageBoxes);

    g_shuttingDown = true;
    ShutDown();
    PumpMessages();
    RemoveTree(root);
    return g_refused == 0 && booked == tasks ? 0 : 1;
}
