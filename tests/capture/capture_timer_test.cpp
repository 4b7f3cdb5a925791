// The capture timer: idle deduction with a controlled clock, the poll
// interval, and the busy guard that keeps it from re-entering.
#include "foundation/app_state.h"
#include "capture/capture_timer.h"
#include "capture/document_list.h"
#include "capture/hook_window.h"
#include "hook/hook_protocol.h"
#include "capture/request_queue.h"
#include "tracker_fixture.h"

namespace {

class CaptureTimer : public TrackerTest {
protected:
    // Timer calls every 500 ms for `ms` milliseconds.
    void RunFor(uint32_t ms) {
        for (uint32_t passed = 0; passed < ms; passed += 500) {
            FakeClock::ms += 500;
            RunCaptureStep();
        }
    }
    uint32_t Elapsed() { return Document(kWriter, 0).elapsedMs; }
};

TEST_F(CaptureTimer, FullIdleIntervalIsTakenOffTheWorkingTime) {
    g_preferences.idleMinutes = 1;
    s_front = Open(kWriter, "Plan.txt");
    RunCaptureStep();
    RunFor(59500);
    EXPECT_EQ(Elapsed(), 59500u) << "a pause shorter than the interval costs nothing";
    RunFor(500);
    // The minute is taken off before this step's poll adds its half second.
    EXPECT_EQ(Elapsed(), 500u) << "a whole idle minute is taken off again";
    RunFor(30000);
    ASSERT_TRUE(CountHookEvent(kHookEventKey));  // a key press clears the idle time
    RunFor(40000);
    EXPECT_EQ(Elapsed(), 70500u);
}

TEST_F(CaptureTimer, IdleIntervalOfZeroOrLessSwitchesTheDeductionOff) {
    for (int8_t minutes : {0, -3}) {
        g_preferences.idleMinutes = minutes;
        HWND window = Open(kWriter, "Plan.txt");
        s_front = window;
        RunCaptureStep();
        RunFor(10000);
        EXPECT_EQ(Elapsed(), 10000u) << "idle minutes " << int(minutes);
        TearDown();
        SetUp();
    }
}

TEST_F(CaptureTimer, PollsOnlyWhenThePollIntervalHasPassed) {
    g_preferences.pollIntervalMs = 2000;
    s_front = Open(kWriter, "Plan.txt");
    RunCaptureStep();
    ASSERT_EQ(DocumentCount(kWriter), 1);
    RunFor(1500);
    EXPECT_EQ(Elapsed(), 0u);
    RunFor(500);
    EXPECT_EQ(Elapsed(), 2000u);
}

TEST_F(CaptureTimer, BusyTimerDoesNothingAndANestedHandlerLeavesItBusy) {
    s_front = Open(kWriter, "Plan.txt");
    g_captureBusy = true;
    RunCaptureStep();
    EXPECT_EQ(DocumentCount(kWriter), 0);
    g_captureBusy = false;

    // The request handler runs inside the timer's step and guards itself too.
    static bool busyAfterNestedGuard;
    busyAfterNestedGuard = false;
    g_preferences.captureMode = kCaptureAskWhenNew;
    g_trackerSeams.handleRequests = [] {
        { CaptureBusyGuard nested; }
        busyAfterNestedGuard = g_captureBusy;
    };
    RunCaptureStep();
    EXPECT_TRUE(busyAfterNestedGuard);
    EXPECT_FALSE(g_captureBusy);
}

TEST_F(CaptureTimer, ApplicationWindowHiddenForTheJobJacketIsShownAgainWhenHandlingFails) {
    HWND main = CreateForeignWindow("Hourloom");
    windows_.push_back(main);
    g_mainWindow = main;
    HWND app = Open(kWriter, "Plan.txt");
    ShowWindow(app, SW_SHOWNOACTIVATE);
    g_preferences.captureMode = kCaptureAskWhenNew;
    s_front = app;  // the application keeps the front whatever the main window does
    static bool hiddenDuringHandling;
    hiddenDuringHandling = false;
    g_trackerSeams.handleRequests = [] {
        hiddenDuringHandling = !IsWindowVisible(s_front);
        throw 1;
    };
    RunCaptureStep();
    EXPECT_TRUE(hiddenDuringHandling);
    EXPECT_TRUE(IsWindowVisible(app));
    EXPECT_EQ(g_previousForeground, app);
    EXPECT_FALSE(g_captureBusy);
    g_mainWindow = nullptr;
}

}  // namespace
