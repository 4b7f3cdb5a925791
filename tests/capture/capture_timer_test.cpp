// The capture timer: idle deduction with a controlled clock, the poll
// interval, and the busy guard that keeps it from re-entering.
#include <utility>

#include "foundation/app_state.h"
#include "capture/capture_timer.h"
#include "capture/document_list.h"
#include "capture/hook_window.h"
#include "hook/hook_protocol.h"
#include "capture/request_queue.h"
#include "foundation/work_slices.h"
#include "tracker_fixture.h"

namespace {

// How long the next capture step takes, and how far into it the hooks count
// a key (-1: none); the step's time passes while it asks for the window in
// front, as when a plug-in hangs there.
uint32_t s_stepMs;
int32_t s_keyInStepMs = -1;

HWND SlowForegroundWindow() {
    uint32_t stepMs = std::exchange(s_stepMs, 0);
    int32_t keyAt = std::exchange(s_keyInStepMs, -1);
    if (keyAt >= 0 && static_cast<uint32_t>(keyAt) <= stepMs) {
        FakeClock::ms += keyAt;
        CountHookEvent(kHookEventKey);
        stepMs -= keyAt;
    }
    FakeClock::ms += stepMs;
    return TrackerTest::s_front;
}

class CaptureTimer : public TrackerTest {
protected:
    void SetUp() override {
        TrackerTest::SetUp();
        s_stepMs = 0;
        s_keyInStepMs = -1;
        g_trackerSeams.foregroundWindow = SlowForegroundWindow;
    }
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
// process was held, so the end of one step and the start of the next lie far
// apart on the clock. A step that is slow by itself is no stretch.
enum class Ending { kSameDocument, kSwitch, kClose };

struct Stretch {
    const char* what;
    uint32_t quietBeforeMs;  // in front without input, after the last key before it
    uint32_t stepMs;         // the step before it took this long (0: a step of no time)
    uint32_t lengthMs;       // from that step's end to the next timer call
    int32_t keyAtMs;         // a key the hooks counted this far after that step's start; -1: none
    Ending ending;           // what the step at its end finds
    uint32_t afterMs;        // in front without input, after it
    uint32_t expectedMs;     // Plan's time: 35 s were worked before
};

TEST_F(CaptureTimer, AStretchWithoutTheCaptureIsWorkOnlyAsFarAsInputWasSeenInIt) {
    const Ending same = Ending::kSameDocument;
    const Stretch stretches[] = {
        {"timer late by less than a stretch: jitter, work", 0, 0, 4500, -1, same, 0, 35000 + 4500},
        {"shorter than the idle interval, no input", 0, 0, 20000, -1, same, 0, 35000},
        {"longer than the idle interval, no input", 0, 0, 150000, -1, same, 0, 35000},
        {"longer, a key 100 s into it", 0, 0, 150000, 100000, same, 0, 35000 + 100000},
        {"shorter, a key 15 s into it", 0, 0, 20000, 15000, same, 0, 35000 + 15000},
        {"after a quiet half minute: the time before stays", 30000, 0, 150000, -1, same, 0, 35000 + 30000},
        {"in front 10 s after it: work again", 0, 0, 150000, -1, same, 10000, 35000 + 10000},
        // Quiet before, stretch and after make a full idle minute: only what
        // was credited after the stretch is taken back.
        {"quiet 30 s, stretch 20 s, quiet 10 s", 30000, 0, 20000, -1, same, 10000, 35000 + 30000},
        {"quiet 30 s, stretch 150 s, quiet 70 s", 30000, 0, 150000, -1, same, 70000, 35000 + 30000 + 10000},
        // The idle minute is full when the stretch ends: the work up to the key stays.
        {"a key 80 s into 150 s, a full idle interval at its end", 0, 0, 150000, 80000, same, 0, 35000 + 80000},
        // The hooks saw the work for the document in front during it.
        {"a key 100 s into it, ending on a switch", 0, 0, 150000, 100000, Ending::kSwitch, 0, 35000 + 100000},
        {"a key 100 s into it, ending on a close", 0, 0, 150000, 100000, Ending::kClose, 0, 35000 + 100000},
        // The capture ran all along: its own time counts as any other.
        {"a step of 6 s, no input", 0, 6000, 500, -1, same, 0, 35000 + 500 + 6000 + 500},
        {"a step of 6 s, a key in it", 0, 6000, 500, 3000, same, 0, 35000 + 500 + 6000 + 500},
        {"a step of 6 s, then a stretch of 20 s, no input", 0, 6000, 20000, -1, same, 0, 35000 + 500 + 6000},
        {"quiet 50 s, a step of 6 s: a full idle minute", 50000, 6000, 4000, -1, same, 0, 35000},
    };
    for (const Stretch& stretch : stretches) {
        SCOPED_TRACE(stretch.what);
        g_preferences.idleMinutes = 1;
        HWND plan = Open(kWriter, "Plan.txt");
        HWND other = Open(kWriter, "Other.txt");
        s_front = plan;
        RunCaptureStep();
        RunFor(35000);
        ASSERT_TRUE(CountHookEvent(kHookEventKey));
        RunFor(stretch.quietBeforeMs);
        int32_t keyInGapMs = stretch.keyAtMs - static_cast<int32_t>(stretch.stepMs);
        if (stretch.stepMs) {
            FakeClock::ms += 500;
            s_stepMs = stretch.stepMs;
            if (keyInGapMs < 0) s_keyInStepMs = stretch.keyAtMs;
            RunCaptureStep();
        }
        if (stretch.keyAtMs >= 0 && keyInGapMs >= 0) {
            FakeClock::ms += keyInGapMs;
            ASSERT_TRUE(CountHookEvent(kHookEventKey));
            FakeClock::ms += stretch.lengthMs - keyInGapMs;
        } else {
            FakeClock::ms += stretch.lengthMs;
        }
        FakeClock::now += stretch.lengthMs / 1000;
        if (stretch.ending == Ending::kClose) Close(plan);
        if (stretch.ending != same) s_front = other;
        RunCaptureStep();
        RunFor(stretch.afterMs);
        int index = IndexOf(kWriter, "Plan.txt");
        ASSERT_GE(index, 0);
        DocumentRecord listed = Document(kWriter, index);
        EXPECT_EQ(listed.elapsedMs, stretch.expectedMs);
        EXPECT_EQ(listed.keystrokes, stretch.keyAtMs >= 0 ? 2 : 1) << "a key in the stretch is counted";
        if (stretch.ending == Ending::kClose) EXPECT_EQ(listed.windows, 0u);
        if (stretch.ending != same) EXPECT_EQ(g_currentDoc, IndexOf(kWriter, "Other.txt"));
        if (stretch.ending == Ending::kSwitch)
            EXPECT_EQ(listed.end, listed.start + stretch.keyAtMs / 1000) << "it ends at the last key seen";
        TearDown();
        SetUp();
    }
}

// Journals waiting for a share that is slow to fail: every 5 minutes the
// step that tries them takes 6 s. Those steps are the capture running, so
// the idle rule counts them as any other time, away or at work.
TEST_F(CaptureTimer, ASlowStepEveryFiveMinutesLeavesTheIdleRuleWhole) {
    struct Away {
        const char* what;
        uint32_t keyEveryMs;  // 0: no key at all
        uint32_t expectedMs;  // a minute was worked before
    };
    const Away cases[] = {
        {"away for 30 minutes: each full idle interval is taken back", 0, 60000},
        {"at work, a key every 30 s: all 30 minutes count", 30000, 60000 + 1800000},
    };
    constexpr uint64_t kAwayMs = 1800000, kFirstSlowMs = 240000, kSlowEveryMs = 300000;
    for (const Away& away : cases) {
        SCOPED_TRACE(away.what);
        s_front = Open(kWriter, "Plan.txt");
        RunCaptureStep();
        RunFor(60000);
        ASSERT_TRUE(CountHookEvent(kHookEventKey));
        const uint64_t start = FakeClock::ms;
        uint64_t nextSlow = start + kFirstSlowMs, nextKey = start + away.keyEveryMs;
        while (FakeClock::ms < start + kAwayMs) {
            FakeClock::ms += 500;
            if (away.keyEveryMs && FakeClock::ms >= nextKey) {
                ASSERT_TRUE(CountHookEvent(kHookEventKey));
                nextKey += away.keyEveryMs;
            }
            if (FakeClock::ms >= nextSlow) {
                s_stepMs = 6000;
                nextSlow += kSlowEveryMs;
            }
            RunCaptureStep();
        }
        EXPECT_EQ(Elapsed(), away.expectedMs);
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
