// Measures one poll of the front-window tracker with the 23 plug-ins of the
// package loaded, 50 listed documents across five applications and a few
// hundred other windows on the desktop, all in another process as in a real
// session. The program polls twice a second all day long, so a poll must
// stay well under a millisecond.
//
//   tracker_bench [polls]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_desktop.h"
#include "foundation/app_state.h"
#include "capture/cache_file.h"
#include "capture/capture_timer.h"
#include "capture/document_list.h"
#include "capture/plugin_host.h"
#include "capture/task_table.h"
#include "capture/tracker.h"
#include "foundation/preferences.h"
#include "foundation/seams.h"
#include "stand_in_apps.h"

namespace {

constexpr int kDefaultPolls = 2000;
constexpr DWORD kDesktopTimeoutMs = 60000;

HWND g_front;
uint64_t g_ms = 1000;
time_t g_now = 1700000000;

double Microseconds(LARGE_INTEGER from, LARGE_INTEGER to, LARGE_INTEGER frequency) {
    return 1e6 * static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

void Poll() {
    g_ms += 500;
    ++g_now;
    RunCapturePoll(g_ms);
}

std::vector<double> Time(int runs, void (*run)(int)) {
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QueryPerformanceCounter(&start);
        run(i);
        QueryPerformanceCounter(&end);
        times.push_back(Microseconds(start, end, frequency));
    }
    std::sort(times.begin(), times.end());
    return times;
}

std::vector<HWND> g_fronts;

// The machine is shared: other work shows up as rounds that are slow all
// through. Each scenario runs in rounds; the quietest round's median is the
// figure for the tracker itself, the overall mean and p99 say what the
// surroundings added.
constexpr int kRounds = 5;

void Report(const char* label, int polls, const std::vector<HWND>& fronts) {
    g_fronts = fronts;
    std::vector<double> all;
    double bestMedian = 1e12;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<double> t = Time(std::max(1, polls / kRounds), [](int i) {
            g_front = g_fronts[static_cast<size_t>(i) % g_fronts.size()];
            Poll();
        });
        bestMedian = std::min(bestMedian, t[t.size() / 2]);
        all.insert(all.end(), t.begin(), t.end());
    }
    std::sort(all.begin(), all.end());
    double sum = 0;
    for (double v : all) sum += v;
    printf("%-38s quietest round median %6.1f us | all: median %7.1f  mean %7.1f  p99 %8.1f us\n", label,
           bestMedian, all[all.size() / 2], sum / all.size(), all[all.size() * 99 / 100]);
}

void ReportPart(const char* label, int runs, void (*run)(int)) {
    std::vector<double> t = Time(runs, run);
    printf("  %-38s median %7.1f us\n", label, t[t.size() / 2]);
}

// The desktop process, ended when the benchmark ends.
class Desktop {
public:
    ~Desktop() {
        if (HWND ready = FindWindowA(kBenchReadyClass, nullptr)) PostMessageA(ready, WM_CLOSE, 0, 0);
        if (info_.hProcess && WaitForSingleObject(info_.hProcess, 10000) != WAIT_OBJECT_0)
            TerminateProcess(info_.hProcess, 1);
        if (info_.hProcess) CloseHandle(info_.hProcess);
        if (info_.hThread) CloseHandle(info_.hThread);
    }
    bool Start() {
        char path[MAX_PATH];
        DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
        std::string program(path, length);
        program = program.substr(0, program.find_last_of('\\') + 1) + "bench_desktop.exe";
        STARTUPINFOA startup = {sizeof startup};
        std::string commandLine = "\"" + program + "\"";
        if (!CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &info_))
            return false;
        for (DWORD waited = 0; waited < kDesktopTimeoutMs; waited += 50) {
            if (FindWindowA(kBenchReadyClass, nullptr)) return true;
            Sleep(50);
        }
        return false;
    }
    DWORD id() const { return info_.dwProcessId; }

private:
    PROCESS_INFORMATION info_ = {};
};

struct FrameSearch {
    DWORD process;
    std::vector<HWND> frames;
};

BOOL CALLBACK CollectFrames(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<FrameSearch*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != search->process) return TRUE;
    char className[256];
    GetClassNameA(window, className, sizeof className);
    for (int app = 0; app < kStandInCount; ++app)
        if (strcmp(className, FrameClassOf(static_cast<FakeApp>(app))) == 0) search->frames.push_back(window);
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    int polls = argc > 1 ? atoi(argv[1]) : kDefaultPolls;
    if (polls < 1) polls = kDefaultPolls;

    g_seams.monotonicMs = [] { return g_ms; };
    g_seams.calendarNow = [] { return g_now; };
    g_trackerSeams.foregroundWindow = [] { return g_front; };
    g_trackerSeams.handleRequests = [] {};
    SetDefaultPreferences(g_preferences);
    g_preferences.captureMode = kCaptureAskWhenClosed;
    InstallFakeApplications();
    int32_t wordIndex = g_wordPluginIndex;

    Desktop desktop;
    if (!desktop.Start()) {
        fprintf(stderr, "the desktop process did not start\n");
        return 1;
    }
    FrameSearch search{desktop.id(), {}};
    EnumWindows(CollectFrames, reinterpret_cast<LPARAM>(&search));
    std::vector<HWND> documents = search.frames;
    HWND other = FindWindowA(nullptr, "Other window 0");

    for (HWND document : documents) {  // list every document once
        g_front = document;
        Poll();
    }
    int listed = 0;
    for (int app = 0; app < kStandInCount; ++app) listed += DocumentCount(Slot(static_cast<FakeApp>(app)));
    printf("%d plug-ins, %d listed documents in %d applications, %d other top-level windows; windows in another "
           "process\n",
           AppSlotCount(), listed, static_cast<int>(kStandInCount), kBenchOtherWindows);

    // The Word plug-in's application is pruned at every poll, whatever is in front.
    g_wordPluginIndex = wordIndex;
    Report("same document in front", polls, {documents[0]});
    Report("front document changes at every poll", polls, documents);
    Report("unknown window in front", polls, {other});

    printf("parts of a poll, unknown window in front:\n");
    g_front = other;
    Poll();
    ReportPart("closing gone applications", polls, [](int) { CloseGoneApplications(); });
    ReportPart("pruning Word documents", polls, [](int) { PruneWordDocuments(g_front); });
    ReportPart("recognising the window", polls, [](int) {
        char className[256], title[256];
        GetClassNameA(g_front, className, sizeof className);
        GetWindowTextA(g_front, title, sizeof title);
        FindApplicationIdForWindow(className, title);
    });
    ReportPart("saving the task table", polls, [](int) { SaveTaskTable(false); });
    // The polls above are handed their front window; the program asks the
    // system for it once per poll, at this cost.
    ReportPart("asking the system for the front window", polls, [](int) { GetForegroundWindow(); });
    printf("parts of a poll, same document in front:\n");
    g_front = documents[0];
    Poll();
    ReportPart("closing gone applications", polls, [](int) { CloseGoneApplications(); });
    ReportPart("pruning the current application", polls, [](int) { PruneCurrentAppDocuments(g_front); });
    ReportPart("pruning Word documents", polls, [](int) { PruneWordDocuments(g_front); });
    ReportPart("plug-in getfrontwindow", polls, [](int) {
        DocumentRecord fresh{};
        CallGetFrontWindow(g_currentApp, g_front, &fresh);
    });
    ReportPart("plug-in finddoc", polls, [](int) {
        DocumentRecord fresh{};
        CallGetFrontWindow(g_currentApp, g_front, &fresh);
        int16_t index;
        CallFindDoc(g_currentApp, &fresh, &index);
    });

    return listed == kStandInCount * kBenchDocumentsPerApplication ? 0 : 1;
}
