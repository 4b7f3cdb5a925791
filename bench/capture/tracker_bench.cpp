// Measures one poll of the front-window tracker with the 23 plug-ins of the
// package loaded, 50 listed documents across five applications and a few
// hundred other windows on the desktop. The program polls twice a second all day long, so a poll must
// stay well under a millisecond.
//
//   tracker_bench [polls]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "capture/app_state.h"
#include "capture/capture_timer.h"
#include "capture/document_list.h"
#include "capture/tracker.h"
#include "capture/plugin_host.h"
#include "stand_in_apps.h"
#include "foundation/preferences.h"
#include "foundation/seams.h"

namespace {

constexpr int kBusyApplications = kStandInCount;
constexpr int kDocumentsPerApplication = 10;
constexpr int kOtherWindows = 300;
constexpr int kChildrenPerOtherWindow = 3;
constexpr int kDefaultPolls = 2000;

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

struct Figures {
    double mean, median, p99, max;
};

Figures Measure(int polls, const std::vector<HWND>& fronts) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    std::vector<double> times;
    times.reserve(polls);
    for (int i = 0; i < polls; ++i) {
        g_front = fronts[static_cast<size_t>(i) % fronts.size()];
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        Poll();
        QueryPerformanceCounter(&end);
        times.push_back(Microseconds(start, end, frequency));
    }
    std::sort(times.begin(), times.end());
    double sum = 0;
    for (double t : times) sum += t;
    return {sum / polls, times[times.size() / 2], times[times.size() * 99 / 100], times.back()};
}

void Report(const char* label, const Figures& f) {
    printf("%-44s mean %7.1f us  median %7.1f us  p99 %7.1f us  max %7.1f us\n", label, f.mean, f.median, f.p99,
           f.max);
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

    std::vector<HWND> others;
    for (int i = 0; i < kOtherWindows; ++i) {
        HWND window = CreateForeignWindow("Other window " + std::to_string(i));
        for (int c = 0; c < kChildrenPerOtherWindow; ++c)
            CreateWindowExA(0, "STATIC", "child", WS_CHILD, 0, 0, 10, 10, window, nullptr, nullptr, nullptr);
        others.push_back(window);
    }
    std::vector<HWND> documents;
    for (int app = 0; app < kBusyApplications; ++app)
        for (int d = 0; d < kDocumentsPerApplication; ++d)
            documents.push_back(
                CreateFakeDocumentWindow(static_cast<FakeApp>(app), "File " + std::to_string(app * 100 + d) + ".dat"));

    // List every document once.
    for (HWND document : documents) {
        g_front = document;
        Poll();
    }
    int listed = 0;
    for (int app = 0; app < kBusyApplications; ++app) listed += DocumentCount(Slot(static_cast<FakeApp>(app)));
    printf("%d plug-ins, %d listed documents in %d applications, %d other top-level windows (%d windows in all)\n",
           AppSlotCount(), listed, kBusyApplications, kOtherWindows,
           kOtherWindows * (1 + kChildrenPerOtherWindow) + 3 * static_cast<int>(documents.size()));

    // The Word plug-in's application is pruned at every poll, whatever is in front.
    g_wordPluginIndex = wordIndex;
    Report("same document in front", Measure(polls, {documents[0]}));
    Report("front document changes at every poll", Measure(polls, documents));
    Report("unknown window in front", Measure(polls, {others[0]}));
    g_wordPluginIndex = -1;
    Report("same document, no Word plug-in", Measure(polls, {documents[0]}));

    for (HWND window : others) DestroyWindow(window);
    for (HWND window : documents) DestroyWindow(window);
    return listed == kBusyApplications * kDocumentsPerApplication ? 0 : 1;
}
