// The main window driven as a person would: clicks on its buttons, the
// manual clock, closing and the end of the session, tooltips and the About box.
#include "program/main_window.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/app_state.h"
#include "capture/journal.h"
#include "capture/request_queue.h"
#include "dialogs/job_jacket.h"
#include "foundation/garray.h"
#include "foundation/preferences.h"
#include "foundation/records.h"
#include "foundation/skin_drawing.h"
#include "foundation/text.h"
#include "program/main_window_skin.h"
#include "program/shell.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

namespace {

// Wall-clock seconds when the fake clock is installed. Only whole seconds of each Advance step
// reach it, so stop stamps are predictable: the first test's 1500, 5000 and 2000 ms steps add 1, 5
// and 2 seconds, giving kNow + 8.
constexpr time_t kNow = 1700000000;

// Where a person would click: the middle of each element.
constexpr POINT kManualButton = {113, 20};
// All points are in the main window's client coordinates and go out unchanged as the lParam of
// mouse messages.
constexpr POINT kStartButton = {237, 13};
constexpr POINT kPauseButton = {255, 13};
constexpr POINT kEndButton = {273, 13};
constexpr POINT kDayTotal = {37, 22};
constexpr POINT kClockText = {254, 31};
// A point on no element, used to let a pressed button up and to leave a button while the mouse is
// down.
constexpr POINT kOutside = {284, 39};

// What the Job Jacket was shown with.
struct JacketCall {
    // A copy taken while the hook runs, so later changes to the shown request or the clock do not
    // alter it; clockRunning records the clock's state during the dialog.
    uint32_t kind;
    std::string description;
    uint32_t elapsedMs;
    time_t start;
    time_t stop;
    bool clockRunning;
};
// Cleared in every SetUp, and by tests that make several requests in one loop.
std::vector<JacketCall> g_jackets;

// Installed as g_jobJacketDialog in SetUp: records what the request being shown carries and
// answers as a person cancelling the Job Jacket would.
JobJacketAnswer RecordJobJacket(HWND) {
    const ManualSpan& span = g_shownRequest.manual;
    g_jackets.push_back({g_shownRequest.kind, span.quickTaskName, span.elapsedMs, span.start, span.stop,
                         ManualClockRunning()});
    return JobJacketAnswer::kCancelled;
}

// Counts calls of the shutdown routine SetUp installs, so closing is observed without the program
// really shutting down.
int g_shutDowns;

// The program has one main window; so has this test program.
class MainWindowEnvironment : public ::testing::Environment {
public:
    // Runs once before any test, creating the one main window every fixture's SetUp asserts on.
    void SetUp() override { ASSERT_EQ(InitInstance(GetModuleHandleA(nullptr), SW_SHOWNORMAL), 1); }
};
// Registered during static initialization; gtest takes ownership of the environment object.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new MainWindowEnvironment);

class MainWindowTest : public ::testing::Test {
protected:
    // The fake clock goes in before anything reads time, and the preferences are saved before the
    // server folder is changed so TearDown can put them back.
    void SetUp() override {
        ASSERT_TRUE(g_mainWindow);
        // The millisecond counter starts well above zero, so elapsed times are differences of
        // readings, not raw readings.
        FakeClock::Install(50000, kNow);
        MessageBoxRecorder::Install();
        g_jobJacketDialog = RecordJobJacket;
        g_jackets.clear();
        savedPreferences_ = g_preferences;
        // Log, server and cache paths all point into the test's temporary folder.
        CreateDirectoryA((folder_ / "Log").c_str(), nullptr);
        CreateDirectoryA((folder_ / "Server").c_str(), nullptr);
        CopyText(g_logFolder, (folder_ / "Log\\").c_str());
        CopyText(g_preferences.serverFolder, (folder_ / "Server\\").c_str());
        CopyText(g_cacheFilePath, (folder_ / "cache.bin").c_str());
        // Drains requests an earlier test may have left queued.
        TakeQueuedRequests();
        // A fresh slot array each test; TearDown frees it with GlobalFree and clears the pointer.
        g_appSlots = CreateAry(sizeof(AppSlot), 12, 5);
        ResetManualClock();
        g_manualElapsedMs = 0;
        g_shutDowns = 0;
        g_shuttingDown = false;
        // Closing only counts; TearDown restores ShutDown as the routine.
        g_shutDownRoutine = [] { ++g_shutDowns; };
        // A release over no element, so a press left over from an earlier test cannot turn this
        // test's first click into a drag.
        Mouse(WM_LBUTTONUP, kOutside);  // no button is left pressed by an earlier test
    }
    void TearDown() override {
        g_shutDownRoutine = ShutDown;
        g_shuttingDown = false;
        // Cleared because the close test sends WM_ENDSESSION.
        g_sessionEnded = false;  // the program would have ended with it
        TakeQueuedRequests();
        ResetStoppedManualTasks();
        GlobalFree(g_appSlots);
        g_appSlots = nullptr;
        g_cacheFilePath[0] = '\0';
        g_logFolder[0] = '\0';
        g_preferences = savedPreferences_;
    }

    // Down and move messages carry MK_LBUTTON, as with the left button held; a release carries
    // none. The window procedure's result is returned.
    static LRESULT Mouse(UINT message, POINT at) {
        WPARAM keys = message == WM_LBUTTONUP ? 0 : MK_LBUTTON;
        return SendMessageA(g_mainWindow, message, keys, MAKELPARAM(at.x, at.y));
    }
    static void Click(POINT at) {
        Mouse(WM_LBUTTONDOWN, at);
        Mouse(WM_LBUTTONUP, at);
    }
    // The millisecond counter moves exactly, the seconds counter by whole seconds of this step
    // alone, so 1500 ms adds 1 s and its 500 ms remainder never reaches it. UpdateElapsedTime then
    // polls as the timer would.
    static void Advance(uint64_t ms) {
        FakeClock::ms += ms;
        FakeClock::now += static_cast<time_t>(ms / 1000);
        UpdateElapsedTime();
    }
    // Whether part of the rectangle waits to be repainted.
    static bool AwaitsRepaint(const RECT& r) {
        HRGN region = CreateRectRgn(0, 0, 0, 0);
        GetUpdateRgn(g_mainWindow, region, FALSE);
        bool result = RectInRegion(region, &r) != FALSE;
        DeleteObject(region);
        return result;
    }
    // Dispatches what was posted, so effects of commands handled through posted messages are in
    // place before the checks.
    static void PumpMessages() {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    }

    // Members are destroyed after TearDown, in reverse order of declaration.
    SeamsGuard seams_;
    JobJacketGuard jacket_;
    TempDir folder_;
    Preferences savedPreferences_;
};

TEST_F(MainWindowTest, ClockCountsOnlyWhileRunningAndEndBooksWhatItCounted) {
    Click(kStartButton);
    EXPECT_TRUE(ManualClockRunning());
    Advance(1500);
    EXPECT_EQ(g_manualElapsedMs, 1500u);

    Click(kPauseButton);
    Advance(5000);
    EXPECT_EQ(g_manualElapsedMs, 1500u) << "a paused clock does not count";
    Click(kPauseButton);
    EXPECT_TRUE(g_timerPaused) << "pausing again changes nothing";

    Click(kStartButton);
    EXPECT_FALSE(g_timerPaused) << "start resumes a paused clock";
    Advance(2000);
    FakeClock::ms += 300;  // the last bit since the poll counts, too
    EXPECT_TRUE(g_jackets.empty()) << "the clock's buttons ask nothing";

    // Only the press is sent: the request must already have been made before any release.
    Mouse(WM_LBUTTONDOWN, kEndButton);
    ASSERT_EQ(g_jackets.size(), 1u) << "the end button acts as it goes down";
    const JacketCall& stop = g_jackets[0];
    EXPECT_EQ(stop.kind, kRequestStopManual);
    EXPECT_EQ(stop.description, "");
    // 1500 + 2000 + 300 ms counted while running; the 5000 ms while paused are left out.
    EXPECT_EQ(stop.elapsedMs, 3800u);
    EXPECT_EQ(stop.start, kNow);
    // The stop stamp is wall time, pause included: 1 + 5 + 2 whole seconds. The 300 ms added
    // straight to the counter moved no second.
    EXPECT_EQ(stop.stop, kNow + 8);
    EXPECT_FALSE(stop.clockRunning) << "the clock stopped before the Job Jacket";
    Mouse(WM_LBUTTONUP, kEndButton);
    EXPECT_FALSE(g_timerPaused);
    EXPECT_EQ(QueuedRequestCount(), 0u);
}

// The clock is a stopwatch: whatever lies between two counts (a poll, a
// sleep of the machine, a process held up, a long poll interval) is time it
// ran, and a paused clock counts none of it.
TEST_F(MainWindowTest, ClockCountsEveryGapWhileItRunsAndNoneWhilePaused) {
    // Each gap is one or more Advance steps; the clock must count the step in full whatever its
    // size.
    struct Gap {
        const char* name;
        uint64_t ms;
        int counts;  // how many such gaps, one count after each
    };
    const Gap gaps[] = {{"a poll", 500, 1},
                        {"a step held up", 6000, 1},
                        {"a sleep", 90 * 1000, 1},
                        {"an hour", 3600 * 1000, 1},
                        {"a poll interval of 10 s", 10 * 1000, 3}};
    for (const Gap& gap : gaps) {
        for (bool paused : {false, true}) {
            SCOPED_TRACE(std::string(gap.name) + (paused ? ", paused" : ", running"));
            // Each case starts from a stopped clock at zero.
            ResetManualClock();
            Click(kStartButton);
            Advance(1500);
            if (paused) Click(kPauseButton);
            for (int count = 0; count < gap.counts; ++count) Advance(gap.ms);
            // For an hour: 1500 + 3,600,000 ms, within uint32_t; for the 10 s interval: 1500 + 3 ×
            // 10,000 = 31,500.
            uint32_t expected = 1500 + (paused ? 0 : static_cast<uint32_t>(gap.ms * gap.counts));
            EXPECT_EQ(g_manualElapsedMs, expected);
            if (!paused) continue;
            // Resumed, it counts on from the resumption, not from the pause.
            Click(kStartButton);
            Advance(500);
            EXPECT_EQ(g_manualElapsedMs, expected + 500);
        }
    }
    // Leaves the clock stopped after the last case, which ends running.
    ResetManualClock();
}

TEST_F(MainWindowTest, EndAndPauseDoNothingWhileTheClockIsStopped) {
    // With the clock stopped, End then Pause is clicked, 3 s passing after each; nothing may be
    // asked, started or counted.
    for (POINT button : {kEndButton, kPauseButton}) {
        Click(button);
        Advance(3000);
    }
    EXPECT_TRUE(g_jackets.empty());
    EXPECT_FALSE(ManualClockRunning());
    EXPECT_FALSE(g_timerPaused);
    EXPECT_EQ(g_manualElapsedMs, 0u);
}

// Eight task buttons on two rows, 18 px apart across and at y 11 and 29, plus the manual button,
// whose request carries no description.
TEST_F(MainWindowTest, TaskButtonsStartATaskOrStopTheRunningOne) {
    struct Case {
        POINT at;
        const char* description;
    } cases[] = {
        {kManualButton, ""},   {{160, 11}, "Phone Call"}, {{178, 11}, "Meeting"}, {{196, 11}, "Email"},
        {{214, 11}, "Web"},    {{160, 29}, "Ideas"},      {{178, 29}, "Research"}, {{196, 29}, "Dining"},
        {{214, 29}, "Travel"},
    };
    for (const Case& c : cases) {
        g_jackets.clear();
        Click(c.at);
        ASSERT_EQ(g_jackets.size(), 1u) << c.description;
        EXPECT_EQ(g_jackets[0].kind, kRequestStartManual) << c.description;
        EXPECT_EQ(g_jackets[0].description, c.description);
        // The start request was answered cancelled, and the clock stays stopped.
        EXPECT_FALSE(ManualClockRunning()) << "a task button does not start the clock";

        // With the clock running the same button ends the running task.
        Click(kStartButton);
        Advance(2000);
        g_jackets.clear();
        Click(c.at);
        ASSERT_EQ(g_jackets.size(), 1u) << c.description;
        EXPECT_EQ(g_jackets[0].kind, kRequestStopManual) << c.description;
        EXPECT_EQ(g_jackets[0].description, c.description);
        EXPECT_EQ(g_jackets[0].elapsedMs, 2000u) << c.description;
        EXPECT_FALSE(ManualClockRunning()) << c.description;
    }
}

// Three gestures, none a press and release on one button without leaving it: released over another
// button, left and re-entered, and released over the day total.
TEST_F(MainWindowTest, AButtonActsOnlyWhenReleasedOverItself) {
    constexpr POINT kPhone = {160, 11}, kEmail = {196, 11};
    Mouse(WM_LBUTTONDOWN, kPhone);
    Mouse(WM_MOUSEMOVE, kEmail);
    Mouse(WM_LBUTTONUP, kEmail);
    // Leaving the button releases it: coming back before letting go is too late.
    Mouse(WM_LBUTTONDOWN, kManualButton);
    Mouse(WM_MOUSEMOVE, kOutside);
    Mouse(WM_MOUSEMOVE, kManualButton);
    Mouse(WM_LBUTTONUP, kManualButton);
    Mouse(WM_LBUTTONDOWN, kStartButton);
    Mouse(WM_LBUTTONUP, kDayTotal);
    EXPECT_TRUE(g_jackets.empty());
    EXPECT_FALSE(ManualClockRunning());
}

// Starts at 1200 ms, so the steps reach 1700, 2100, 2999 and 3000 ms; a repaint is due only when a
// step crosses into a new whole second.
TEST_F(MainWindowTest, ClockFaceIsRepaintedWhenItsSecondsChange) {
    Click(kStartButton);
    Advance(1200);
    struct Step {
        uint64_t ms;
        bool repaint;
    } steps[] = {{500, false}, {400, true}, {899, false}, {1, true}};
    for (const Step& step : steps) {
        ValidateRect(g_mainWindow, nullptr);
        Advance(step.ms);
        EXPECT_EQ(AwaitsRepaint(g_skin.clockText), step.repaint) << g_manualElapsedMs;
    }
    // Paused, 3000 ms adds nothing to the count, so the clock face must stay valid.
    Click(kPauseButton);
    ValidateRect(g_mainWindow, nullptr);
    Advance(3000);
    EXPECT_FALSE(AwaitsRepaint(g_skin.clockText));
}

// With exit not allowed, both the close box and the Exit command are ignored, even after the
// posted messages are handled.
TEST_F(MainWindowTest, ClosingNeedsPermissionAndShutdownRunsOnce) {
    g_preferences.allowExit = 0;
    SendMessageA(g_mainWindow, WM_CLOSE, 0, 0);
    SendMessageA(g_mainWindow, WM_COMMAND, kMenuExit, 0);
    PumpMessages();
    EXPECT_EQ(g_shutDowns, 0) << "neither the close box nor Exit closes";
    EXPECT_TRUE(IsWindow(g_mainWindow));

    // The end of the session does not ask.
    EXPECT_EQ(SendMessageA(g_mainWindow, WM_QUERYENDSESSION, 0, 0), 1);
    SendMessageA(g_mainWindow, WM_ENDSESSION, TRUE, 0);
    g_preferences.allowExit = 1;
    SendMessageA(g_mainWindow, WM_CLOSE, 0, 0);
    // End of session and close together have run the routine only once.
    EXPECT_EQ(g_shutDowns, 1);

    // The flag the first shutdown left set is cleared so Exit can run the routine a second time.
    g_shuttingDown = false;
    SendMessageA(g_mainWindow, WM_COMMAND, kMenuExit, 0);
    PumpMessages();
    EXPECT_EQ(g_shutDowns, 2) << "Exit closes when closing is allowed";
}

TEST_F(MainWindowTest, DisplayChangeRelaysOutOnlyWhenTheMinimumWidthChanged) {
    HWND tooltip = g_tooltipWindow;
    g_manualElapsedMs = 4000;
    // None of these messages changes the layout while the minimum width is unchanged: same
    // tooltips, same elapsed time.
    for (UINT message : {WM_DISPLAYCHANGE, WM_DEVMODECHANGE, WM_DEVICECHANGE})
        SendMessageA(g_mainWindow, message, 0, 0);
    EXPECT_EQ(g_tooltipWindow, tooltip);
    EXPECT_EQ(g_manualElapsedMs, 4000u);

    // A minimum width no metric yields forces the next display change to lay the window out anew.
    g_skin.minimumWidth = 0;  // as if the metric had just changed
    SendMessageA(g_mainWindow, WM_DISPLAYCHANGE, 0, 0);
    EXPECT_NE(g_tooltipWindow, tooltip);
    EXPECT_FALSE(IsWindow(tooltip)) << "the old tooltips went";
    EXPECT_EQ(g_skin.minimumWidth, CurrentMinimumWidth());
    // A new layout with the clock stopped sets the elapsed time back from 4000 to 0.
    EXPECT_EQ(g_manualElapsedMs, 0u);

    // A running clock keeps its time through a new layout.
    Click(kStartButton);
    Advance(2500);
    g_skin.minimumWidth = 0;
    SendMessageA(g_mainWindow, WM_DISPLAYCHANGE, 0, 0);
    EXPECT_EQ(g_manualElapsedMs, 2500u);
}

TEST_F(MainWindowTest, TooltipsNameWhatIsUnderTheMouse) {
    ASSERT_TRUE(g_tooltipWindow);
    EXPECT_EQ(SendMessageA(g_tooltipWindow, TTM_GETTOOLCOUNT, 0, 0), 14);
    struct Case {
        POINT at;
        const char* text;
    } cases[] = {{kDayTotal, "Total Daily Time"}, {kManualButton, "Manual Task"}, {{178, 11}, "Meeting Task"},
                 {{214, 29}, "Travel Task"},      {kStartButton, "Start Timer"},  {kPauseButton, "Pause Timer"},
                 {kEndButton, "End Timer"},       {kClockText, "Timer Counter"}};
    for (const Case& c : cases) {
        char text[80] = {};
        TTHITTESTINFOA hit = {};
        hit.hwnd = g_mainWindow;
        hit.pt = c.at;
        // The oldest TOOLINFO size, which every common-controls version accepts; lpszText points
        // at the test's own buffer, which TTM_GETTEXTA fills.
        hit.ti.cbSize = TTTOOLINFOA_V1_SIZE;
        hit.ti.lpszText = text;
        // A hit fills hit.ti with the tool under the point, which TTM_GETTEXTA then uses to find
        // that tool's text.
        ASSERT_TRUE(SendMessageA(g_tooltipWindow, TTM_HITTESTA, 0, reinterpret_cast<LPARAM>(&hit))) << c.text;
        SendMessageA(g_tooltipWindow, TTM_GETTEXTA, 0, reinterpret_cast<LPARAM>(&hit.ti));
        EXPECT_STREQ(text, c.text);
    }
}

// Cancels every Preferences dialog that opens, from a timer of the dialog's
// own message loop, and counts them.
int g_preferencesShown;
// A thread timer, so it fires inside the modal loop of a dialog opened by SendMessage. A disabled
// dialog, as an owner is while a box of its own is up, is left for a later tick.
void CALLBACK CancelPreferences(HWND, UINT, UINT_PTR, DWORD) {
    HWND dialog = FindWindowA("#32770", "Hourloom Preferences");
    if (!dialog || !IsWindowEnabled(dialog)) return;
    ++g_preferencesShown;
    SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
}

// A chosen server folder out of reach is asked for only when the person
// opens the Preferences, once a run: a task's request and the delivery never
// ask (the journal waits in "Log"), and nothing replaces the chosen folder.
TEST_F(MainWindowTest, AServerFolderOutOfReachIsAskedForOnlyFromThePreferencesOnceARun) {
    // A server folder that does not exist.
    CopyText(g_preferences.serverFolder, (folder_ / "Gone\\").c_str());
    FolderBrowserAnswer::Install("");
    g_exportFolderChecked = false;  // a new run
    g_preferencesShown = 0;
    std::string journal = folder_ / "Log\\HL00000001 0000000A 456789AB.bin";
    // One record's worth of bytes, waiting in Log to be delivered.
    WriteFileBytes(journal, std::string(sizeof(JournalRecord), 'j'));

    // A task's request, which also delivers the journals, then Preferences twice.
    Click(kManualButton);
    ASSERT_EQ(g_jackets.size(), 1u);
    DeliverJournalFiles();
    EXPECT_TRUE(FolderBrowserAnswer::titles.empty()) << "no box from a request or a delivery";
    // Set before the command, because SendMessage returns only once the dialog has closed.
    UINT_PTR timer = SetTimer(nullptr, 0, 50, CancelPreferences);
    ASSERT_TRUE(timer);
    for (int time = 0; time < 2; ++time) SendMessageA(g_mainWindow, WM_COMMAND, 1104, 0);
    KillTimer(nullptr, timer);
    DeliverJournalFiles();

    EXPECT_EQ(g_preferencesShown, 2) << "the command opens the dialog each time";
    // Two openings of the Preferences, one folder browser: the check is not repeated within the
    // run.
    EXPECT_EQ(FolderBrowserAnswer::titles.size(), 1u);
    EXPECT_EQ(g_preferences.serverFolderInvalid, 1) << "a cancelled browser leaves the folder marked unusable";
    EXPECT_EQ(std::string(g_preferences.serverFolder), folder_ / "Gone\\") << "and chosen";
    EXPECT_TRUE(FileExists(journal)) << "the journal waits in Log";
}

// The colour the window shows at a point, once everything is painted.
COLORREF PaintedColour(POINT at) {
    // RDW_UPDATENOW paints before returning, so the pixel read shows the current state.
    RedrawWindow(g_mainWindow, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    HDC dc = GetDC(g_mainWindow);
    COLORREF colour = GetPixel(dc, at.x, at.y);
    ReleaseDC(g_mainWindow, dc);
    return colour;
}

TEST_F(MainWindowTest, PaintsPressedButtonsAndTheClockAsItRuns) {
    // GetPixel reads what is on screen, so the window is shown and put on top of others.
    SetWindowPos(g_mainWindow, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    constexpr POINT kPhoneCorner = {151, 2};  // the button's edge: light when up, dark when down
    constexpr POINT kEndMiddle = {273, 13};
    const COLORREF kLightEdge = RGB(255, 255, 255), kDarkEdge = RGB(64, 64, 64);
    const COLORREF kEndOff = RGB(150, 150, 150), kEndOn = RGB(200, 40, 40);

    EXPECT_EQ(PaintedColour(kPhoneCorner), kLightEdge);
    EXPECT_EQ(PaintedColour(kEndMiddle), kEndOff);
    // Pressed and held: the pressed look shows before any release.
    Mouse(WM_LBUTTONDOWN, {160, 11});
    EXPECT_EQ(PaintedColour(kPhoneCorner), kDarkEdge);
    Mouse(WM_MOUSEMOVE, kOutside);
    EXPECT_EQ(PaintedColour(kPhoneCorner), kLightEdge) << "leaving the button lets it up";
    // Released where no button is, so nothing acts.
    Mouse(WM_LBUTTONUP, kOutside);

    Click(kStartButton);
    EXPECT_EQ(PaintedColour(kEndMiddle), kEndOn) << "a running clock can be ended";
    // Gives up the topmost place taken for the pixel reads.
    SetWindowPos(g_mainWindow, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Answers the About box from a timer of the dialog's own message loop.
std::string g_aboutVersion;
std::string g_aboutCaption;
std::vector<HGDIOBJ> g_aboutPictures;
// Kills its own timer first so it answers one dialog only; the two pictures' handles are kept to
// be checked after the box closes.
void CALLBACK AnswerAbout(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND dialog = FindWindowA("#32770", "About Hourloom");
    if (!dialog) return;
    KillTimer(nullptr, timer);
    for (int picture : {2, 3})
        g_aboutPictures.push_back(
            reinterpret_cast<HGDIOBJ>(SendDlgItemMessageA(dialog, picture, STM_GETIMAGE, IMAGE_BITMAP, 0)));
    char text[128] = {};
    GetDlgItemTextA(dialog, 5, text, sizeof text);
    g_aboutVersion = text;
    GetWindowTextA(dialog, text, sizeof text);
    g_aboutCaption = text;
    SendMessageA(dialog, WM_COMMAND, IDOK, 0);
}

TEST_F(MainWindowTest, AboutBoxShowsTheProgramVersion) {
    g_aboutVersion.clear();
    UINT_PTR timer = SetTimer(nullptr, 0, 50, AnswerAbout);
    ASSERT_TRUE(timer);
    // Returns only after AnswerAbout has pressed OK from the dialog's loop.
    SendMessageA(g_mainWindow, WM_COMMAND, 40005, 0);
    KillTimer(nullptr, timer);
    EXPECT_EQ(g_aboutCaption, "About Hourloom");
    EXPECT_EQ(g_aboutVersion, "Version 1.0.0");
    // Opening the About box shows no message box.
    EXPECT_TRUE(MessageBoxRecorder::boxes.empty());
}

TEST_F(MainWindowTest, AboutBoxGivesBackItsPictures) {
    g_aboutPictures.clear();
    UINT_PTR timer = SetTimer(nullptr, 0, 50, AnswerAbout);
    ASSERT_TRUE(timer);
    SendMessageA(g_mainWindow, WM_COMMAND, 40005, 0);
    KillTimer(nullptr, timer);
    ASSERT_EQ(g_aboutPictures.size(), 2u);
    for (HGDIOBJ picture : g_aboutPictures) {
        ASSERT_NE(picture, nullptr);
        // A type of 0 means the handle no longer names a GDI object: the dialog deleted its
        // pictures when it closed.
        EXPECT_EQ(GetObjectType(picture), 0u);
    }
}

TEST_F(MainWindowTest, BitmapsThatCannotBeSelectedAreReportedAndNotDrawn) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP target = CreateCompatibleBitmap(screen, 40, 40);
    HBITMAP picture = CreateCompatibleBitmap(screen, 18, 18);
    HGDIOBJ old = SelectObject(dc, target);
    // With nothing else holding the bitmap, both draws succeed without a message box.
    EXPECT_NE(DrawBitmap(dc, 0, 0, picture, SRCCOPY), 0);
    EXPECT_NE(DrawBitmapStretched(dc, 0, 0, picture, SRCCOPY, 36, 36), 0);
    EXPECT_TRUE(MessageBoxRecorder::boxes.empty());

    // A bitmap already held by another DC cannot be selected again.
    HDC holder = CreateCompatibleDC(screen);
    // The bitmap is now selected into holder, so selecting it into dc fails.
    HGDIOBJ held = SelectObject(holder, picture);
    EXPECT_EQ(DrawBitmap(dc, 0, 0, picture, SRCCOPY), 0);
    // A null bitmap fails selection too and is reported with the same box, making two.
    EXPECT_EQ(DrawBitmapStretched(dc, 0, 0, nullptr, SRCCOPY, 36, 36), 0);
    ASSERT_EQ(MessageBoxRecorder::boxes.size(), 2u);
    for (const RecordedBox& box : MessageBoxRecorder::boxes) {
        EXPECT_EQ(box.text, "Select Object failed: out of memory?");
        EXPECT_EQ(box.caption, "Error Selecting Bitmap!");
    }

    // Selected out again first: GDI does not delete a bitmap still selected into a DC.
    SelectObject(holder, held);
    DeleteDC(holder);
    SelectObject(dc, old);
    DeleteObject(picture);
    DeleteObject(target);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
}

}  // namespace
