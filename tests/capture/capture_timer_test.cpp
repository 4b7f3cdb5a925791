// The capture timer: idle deduction with a controlled clock, the poll
// interval, and the busy guard that keeps it from re-entering.
#include "foundation/app_state.h"
#include "capture/capture_timer.h"
#include "capture/document_list.h"
#include "capture/hook_window.h"
#include "hook/hook_protocol.h"
#include "capture/request_queue.h"
#include "foundation/work_slices.h"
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
    EXPECT_EQ(Elapsed(), 0u) << "a whole idle minute is taken off again, the last half second with it";
    RunFor(30000);
    ASSERT_TRUE(CountHookEvent(kHookEventKey));  // a key press clears the idle time
    RunFor(40000);
    EXPECT_EQ(Elapsed(), 70000u);
}

// A stretch in which the capture step did not run: the machine slept or the
// process was held, so two timer calls lie far apart on the clock.
struct Stretch {
    const char* what;
    uint32_t quietBeforeMs;  // in front without input, after the last key before it
    uint32_t lengthMs;
    int32_t keyAtMs;         // a key the hooks counted this far into it; -1: none
    uint32_t afterMs;        // in front without input, after it
    uint32_t expectedMs;     // the document's time: 35 s were worked before
};

TEST_F(CaptureTimer, AStretchWithoutTheCaptureIsWorkOnlyAsFarAsInputWasSeenInIt) {
    const Stretch stretches[] = {
        {"timer late by less than a stretch: jitter, work", 0, 4500, -1, 0, 35000 + 4500},
        {"shorter than the idle interval, no input", 0, 20000, -1, 0, 35000},
        {"longer than the idle interval, no input", 0, 150000, -1, 0, 35000},
        {"longer, a key 100 s into it", 0, 150000, 100000, 0, 35000 + 100000},
        {"shorter, a key 15 s into it", 0, 20000, 15000, 0, 35000 + 15000},
        {"after a quiet half minute: the time before stays", 30000, 150000, -1, 0, 35000 + 30000},
        {"in front 10 s after it: work again", 0, 150000, -1, 10000, 35000 + 10000},
        // Quiet before, stretch and after make a full idle minute: only what
        // was credited after the stretch is taken back.
        {"quiet 30 s, stretch 20 s, quiet 10 s", 30000, 20000, -1, 10000, 35000 + 30000},
        {"quiet 30 s, stretch 150 s, quiet 70 s", 30000, 150000, -1, 70000, 35000 + 30000 + 10000},
    };
    for (const Stretch& stretch : stretches) {
        SCOPED_TRACE(stretch.what);
        g_preferences.idleMinutes = 1;
        s_front = Open(kWriter, "Plan.txt");
        RunCaptureStep();
        RunFor(35000);
        ASSERT_TRUE(CountHookEvent(kHookEventKey));
        RunFor(stretch.quietBeforeMs);
        if (stretch.keyAtMs >= 0) {
            FakeClock::ms += stretch.keyAtMs;
            ASSERT_TRUE(CountHookEvent(kHookEventKey));
            FakeClock::ms += stretch.lengthMs - stretch.keyAtMs;
        } else {
            FakeClock::ms += stretch.lengthMs;
        }
        RunCaptureStep();
        RunFor(stretch.afterMs);
        DocumentRecord plan = Document(kWriter, 0);
        EXPECT_EQ(plan.elapsedMs, stretch.expectedMs);
        EXPECT_EQ(plan.keystrokes, stretch.keyAtMs >= 0 ? 2 : 1) << "a key in the stretch is counted";
        TearDown();
        SetUp();
    }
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

TEST_F(CaptureTimer, BusyTimerDoesNothing) {
    s_front = Open(kWriter, "Plan.txt");
    g_captureBusy = true;
    RunCaptureStep();
    EXPECT_EQ(DocumentCount(kWriter), 0);
    g_captureBusy = false;
}

// What a Job Jacket's loop sees while the person works on: timer calls every
// 500 ms, a calendar second every other call.
void StepsUnderTheJobJacket(int steps) {
    for (int i = 0; i < steps; ++i) {
        FakeClock::ms += 500;
        if (i % 2) ++FakeClock::now;
        RunCaptureStep();
    }
}

struct UnderTheJobJacket {
    bool busy = true;
    bool handledAgainInside = false;
    int planIndexBefore = -1;
    int planIndexInside = -1;
    std::vector<CaptureRequest> shown;
    HWND untitled = nullptr;
    HWND other = nullptr;
};
UnderTheJobJacket* s_under;

// The Job Jacket of a closed document is up and not answered: the person
// closes an untitled document (which moves the closed one's place in the
// table) and works in another document for a minute.
void JobJacketLeftUp() {
    UnderTheJobJacket& under = *s_under;
    WorkInProgress answering;  // as the request handling holds while a Job Jacket is up
    under.busy = g_captureBusy;
    under.shown = TakeQueuedRequests();
    if (under.shown.empty()) return;
    under.planIndexBefore = FindRequestedDocument(under.shown[0].document);
    int handlings = TrackerTest::s_handlings;
    DestroyWindow(under.untitled);
    TrackerTest::s_front = under.other;
    StepsUnderTheJobJacket(120);
    under.handledAgainInside = TrackerTest::s_handlings != handlings;
    under.planIndexInside = FindRequestedDocument(under.shown[0].document);
}

TEST_F(CaptureTimer, TheCaptureGoesOnUnderAJobJacketThatNamesItsDocumentByWhatDoesNotMove) {
    UnderTheJobJacket under;
    s_under = &under;
    under.untitled = Open(kWriter, "Document9");  // untitled: dropped when it closes
    HWND plan = Open(kWriter, "Plan.txt");
    under.other = Open(kWriter, "Other.txt");
    for (HWND front : {under.untitled, plan, under.other, plan}) {
        s_front = front;
        StepsUnderTheJobJacket(1);
    }
    StepsUnderTheJobJacket(40);  // 20 s in Plan
    const uint32_t planElapsed = Document(kWriter, IndexOf(kWriter, "Plan.txt")).elapsedMs;
    const uint32_t otherElapsed = Document(kWriter, IndexOf(kWriter, "Other.txt")).elapsedMs;
    g_trackerSeams.handleRequests = [] {
        ++TrackerTest::s_handlings;
        JobJacketLeftUp();
    };
    Close(plan);
    s_front = under.other;  // what comes to the front when Plan's window goes
    StepsUnderTheJobJacket(1);

    ASSERT_EQ(under.shown.size(), 1u) << "Plan's Job Jacket came";
    EXPECT_FALSE(under.busy) << "the Job Jacket comes after the timer's step";
    EXPECT_EQ(under.planIndexBefore, 1);
    EXPECT_EQ(under.planIndexInside, 0) << "the untitled document went: Plan is found at its new place";
    EXPECT_FALSE(under.handledAgainInside) << "no second Job Jacket inside the first";
    EXPECT_EQ(Document(kWriter, IndexOf(kWriter, "Other.txt")).elapsedMs - otherElapsed, 60000u)
        << "the minute in Other is Other's";
    DocumentRecord closed = Document(kWriter, IndexOf(kWriter, "Plan.txt"));
    EXPECT_EQ(closed.windows, 0u);
    EXPECT_EQ(closed.elapsedMs, planElapsed) << "nothing more counts into the closed document";
    EXPECT_EQ(DocumentCount(kWriter), 2);
    s_under = nullptr;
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
