#include "tracker_fixture.h"

#include <cstring>

#include "foundation/app_state.h"
#include "capture/booking_notices.h"
#include "capture/capture_timer.h"
#include "capture/document_list.h"
#include "capture/request_queue.h"
#include "capture/task_booking.h"
#include "capture/task_table.h"
#include "capture/document_lock.h"
#include "capture/hook_window.h"
#include "capture/plugin_host.h"
#include "capture/tracker_services.h"
#include "foundation/garray.h"
#include "foundation/memory.h"
#include "foundation/session_state.h"
#include "foundation/text.h"

HWND TrackerTest::s_front;
std::vector<CaptureRequest> TrackerTest::s_requests;
int TrackerTest::s_handlings;

namespace {
void RecordRequests() {
    ++TrackerTest::s_handlings;
    for (const CaptureRequest& request : TakeQueuedRequests()) TrackerTest::s_requests.push_back(request);
}
}  // namespace

void TrackerTest::SetUp() {
    FakeClock::Install(10000, 1700000000);
    // The documents these tests close are booked without a task history,
    // into a cache file of their own: what a booking leaves waiting must not
    // reach the next test.
    ResetBookings();
    ResetBookingNotices();
    savedPreferences_ = g_preferences;
    SetDefaultPreferences(g_preferences);
    g_preferences.pollIntervalMs = 30;
    g_preferences.idleMinutes = 5;
    g_preferences.ignoreShortDocuments = 0;
    g_preferences.ignoreUntouchedDocuments = 0;
    g_preferences.captureMode = kCaptureAskWhenClosed;
    g_preferences.timeBlockMinutes = 1;  // bill whole minutes
    g_preferences.roundToMinutes = 0;
    s_front = nullptr;
    s_requests.clear();
    s_handlings = 0;
    g_trackerSeams.foregroundWindow = [] { return s_front; };
    g_trackerSeams.handleRequests = RecordRequests;
    g_currentApp = g_currentDoc = kNoIndex;
    g_lastFrontWindow = nullptr;
    g_accrualTick = 0;
    g_idleMs = 0;
    g_captureBusy = false;
    g_lastTimerTick = g_stepEndTick = g_pollEndTick = g_stretchEndTick = 0;
    g_mainWindow = nullptr;
    g_previousForeground = nullptr;
    CopyText(g_userName, "mhale");
    CopyText(g_logFolder, (log_.path() + "\\").c_str());
    CopyText(g_cacheFilePath, (cacheFolder_ / "HL_Cache.bin").c_str());
    memset(&g_currentTask, 0, sizeof g_currentTask);
    InstallFakeApplications();
    // Word and Lotus Notes are pruned their own way only where a test asks for it.
    g_wordPluginIndex = g_lotusPluginIndex = -1;
}

void TrackerTest::TearDown() {
    ResetBookings();
    ResetBookingNotices();
    for (HWND window : windows_)
        if (IsWindow(window)) DestroyWindow(window);
    RemoveFakeApplications();
    g_currentApp = g_currentDoc = kNoIndex;
    g_wordPluginIndex = g_lotusPluginIndex = -1;
    g_cacheFilePath[0] = '\0';
    g_preferences = savedPreferences_;
}

void TrackerTest::Poll(uint32_t ms, uint32_t seconds) {
    FakeClock::ms += ms;
    FakeClock::now += seconds;
    RunCapturePoll(FakeClock::ms);
}

void TrackerTest::PollWith(HWND front, uint32_t ms, uint32_t seconds) {
    s_front = front;
    Poll(ms, seconds);
}

HWND TrackerTest::Open(FakeApp app, const std::string& document) {
    HWND window = CreateFakeDocumentWindow(app, document);
    EXPECT_TRUE(window);
    windows_.push_back(window);
    return window;
}

void TrackerTest::Close(HWND window) { DestroyWindow(window); }

DocumentRecord TrackerTest::Document(FakeApp app, int index) {
    DocumentRecord record{};
    EXPECT_TRUE(ReadDocument(Slot(app), index, &record)) << "no document " << index;
    return record;
}

int TrackerTest::DocumentCount(FakeApp app) { return ::DocumentCount(Slot(app)); }

int TrackerTest::IndexOf(FakeApp app, const std::string& name) {
    for (int i = 0; i < DocumentCount(app); ++i)
        if (name == Document(app, i).name) return i;
    return -1;
}

void TrackerTest::Type(FakeApp app, int index, int keys, int clicks) {
    DocumentLock lock;
    ChangeDocument(Slot(app), index, [&](DocumentRecord& d) {
        d.keystrokes = keys;
        d.mouseClicks = clicks;
    });
    g_idleMs = 0;
}

int TrackerTest::JournalRecordCount() {
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((log_.path() + "\\HL*.bin").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return 0;
    // Tasks finished within one second may share a file: count records.
    uint64_t bytes = 0;
    do bytes += found.nFileSizeLow;
    while (FindNextFileA(find, &found));
    FindClose(find);
    return static_cast<int>(bytes / sizeof(JournalRecord));
}
