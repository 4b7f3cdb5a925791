// End to end: the machine sleeps, or the program is held up, with a document
// in front for longer than the idle interval. The program's process is
// stopped and continued; the tick count goes on meanwhile, as through a
// sleep, and no power message comes. The document keeps the time worked
// before and gets none of the stretch.
#include <cstdio>
#include <string>

#include "support/job_jacket_window.h"
#include "task_road_fixture.h"

namespace {

constexpr int8_t kIdleMinutes = 1;
constexpr DWORD kWorkMs = 15000;
// Longer than the idle interval.
constexpr DWORD kAsleepMs = 70000;
constexpr DWORD kAwakeMs = 5000;
// The cache file follows the table every second, and a poll and a stop
// or a start take a moment.
constexpr double kToleranceMs = 3000;

class MachineThatSleeps : public TaskRoad {
protected:
    MachineThatSleeps() : TaskRoad(kCaptureAskWhenClosed) {}
    void AdjustPreferences(Preferences& prefs) override { prefs.idleMinutes = kIdleMinutes; }
};

TEST_F(MachineThatSleeps, TheDocumentInFrontKeepsWhatWasWorkedAndGetsNoneOfTheStretch) {
    ProcessUnderTest program;
    HWND main = StartProgram(program);
    ASSERT_NE(main, nullptr);
    StandInApplication application;
    ASSERT_TRUE(application.Start());
    ASSERT_TRUE(application.BringToFront());
    ASSERT_TRUE(WaitUntil(kE2eTrackTimeoutMs, [&] { return Worked() >= 0; }));
    const int64_t first = Worked();
    const DWORD firstRead = GetTickCount();
    ASSERT_TRUE(FocusAnd(application.Title().c_str(), "type plan"));
    Sleep(kWorkMs);
    ASSERT_TRUE(FocusAnd(application.Title().c_str(), "type s"));
    const int64_t worked = Worked();
    const DWORD workedRead = GetTickCount();
    EXPECT_NEAR(static_cast<double>(worked - first), static_cast<double>(workedRead - firstRead), kToleranceMs);

    // The moments are taken from what the program did, each between a
    // signal sent and its effect seen, so a machine slow to stop or to
    // continue it widens the bounds instead of breaking them.
    int64_t atStop = 0;
    DWORD stopAsked = 0, stopSeen = 0, continueAsked = 0, continueSeen = 0;
    {
        stopAsked = GetTickCount();
        StoppedProgram asleep(install_->programPath(), main);
        stopSeen = GetTickCount();
        ASSERT_TRUE(asleep.stopped()) << "the program was stopped";
        // What it credited up to the stop; nothing writes the file now.
        atStop = Worked();
        Sleep(kAsleepMs);
        continueAsked = GetTickCount();
        ASSERT_TRUE(asleep.Continue()) << "the program goes on";
        continueSeen = GetTickCount();
    }
    Sleep(kAwakeMs);
    const int64_t after = Worked();
    const DWORD afterRead = GetTickCount();
    EXPECT_GE(after, atStop) << "what was worked before the stretch is kept";
    // In front until the stop, at least until it was asked for and at most
    // until it was seen; and from when it went on, at least since it was
    // seen going and at most since it was asked to. None of the stretch.
    const double surelyMs = double(stopAsked - workedRead) + double(afterRead - continueSeen);
    const double possiblyMs = double(stopSeen - workedRead) + double(afterRead - continueAsked);
    EXPECT_GE(static_cast<double>(after - worked), surelyMs - kToleranceMs)
        << "worked " << worked << " ms before the stretch, " << atStop << " ms at the stop, " << after
        << " ms after it";
    EXPECT_LE(static_cast<double>(after - worked), possiblyMs + kToleranceMs)
        << "worked " << worked << " ms before the stretch, " << atStop << " ms at the stop, " << after
        << " ms after it; the stretch lasted " << kAsleepMs << " ms";
    DocumentRecord listed{};
    ASSERT_TRUE(ReadCachedDocument(cache_, &listed));
    EXPECT_GE(listed.keystrokes, 5) << "the keys typed are counted";

    // The exit asks for the document still open.
    EXPECT_TRUE(CloseAnswering(program, main, {CancelJobJacket}));
    EXPECT_TRUE(application.Close());
}

}  // namespace
