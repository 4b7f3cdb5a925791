// End to end: the manual clock of the real program, and the end of the
// session with documents open.
//
// The clock is a stopwatch: a stretch in which the program's process is
// stopped (as through a sleep of the machine) counts while it runs. Its task
// is on the disk from its start until its Job Jacket has answered, so a kill
// under its stop Job Jacket loses nothing, not even the quick task it was
// stopped under. A log-off asks for each open document once: the documents
// still open restart at the session's question, and what they hold when the
// session ends is the log-off's (documents saved, the applications' own
// questions), not asked for again at the next start. A cancelled log-off
// leaves the clock running, and the time since the question is booked.
#include <cstring>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "capture/journal.h"
#include "database/db_table.h"
#include "database/job_history_record.h"
#include "foundation/text.h"
#include "resources/job_jacket_ids.h"
#include "support/job_jacket_window.h"
#include "support/temp_dir.h"
#include "task_road_fixture.h"

namespace {

// The clock's buttons, in the main window's client area.
constexpr POINT kStartButton = {237, 13};
constexpr POINT kEndButton = {273, 13};
constexpr POINT kMeetingButton = {178, 11};
// How the cache file lists the clock's task before its description is typed.
constexpr char kClockTask[] = "<Undefined>";
constexpr char kTypedDescription[] = "Meeting at the site";
// The cache file follows the table every second, and a stop or a start of
// the process takes a moment.
constexpr double kToleranceMs = 4000;
constexpr DWORD kEndTimeoutMs = 60000;
constexpr DWORD kCloseAgainMs = 2000;

// A click on the main window, posted: the end button's Job Jacket comes up
// before a sent click would return.
void Click(HWND main, POINT at) {
    PostMessageA(main, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    PostMessageA(main, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
}

class ManualClock : public TaskRoad {
protected:
    ManualClock() : TaskRoad(kCaptureAskWhenClosed) {}
    // Billed in whole minutes, a part of a minute not raised: the billing
    // time shows plainly what the clock counted.
    void AdjustPreferences(Preferences& prefs) override {
        prefs.timeBlockMinutes = 1;
        prefs.roundToMinutes = 0;
    }

    // The clock's task as the cache file lists it; false while it does not.
    bool ClockTask(DocumentRecord* clock) { return ReadCachedDocument(cache_, clock, nullptr, kClockTask); }

    // Closes the program, failing on any Job Jacket that comes up (each is
    // cancelled), until it has ended. A close that comes while the start-up
    // has not read the preferences yet (closing is not allowed until then)
    // is ignored: it is posted again now and then.
    void CloseExpectingNoJobJacket(ProcessUnderTest& program, HWND main) {
        ExitAnswers answers;
        answers.closeAgainMs = kCloseAgainMs;
        EXPECT_TRUE(CloseAnswering(program, main, answers));
    }

    // The system asks every program in turn whether the session may end:
    // from a thread of its own, so the test answers the Job Jackets the
    // question puts up. *mayEnd holds the answer once the thread is joined.
    static std::thread AskWhetherTheSessionMayEnd(HWND main, bool* mayEnd) {
        return std::thread([main, mayEnd] {
            DWORD_PTR result = 0;
            *mayEnd = SendMessageTimeoutA(main, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, kEndTimeoutMs,
                                          &result) != 0 &&
                      result == TRUE;
        });
    }

    // Starts the clock and waits until the cache file keeps it running.
    void StartClock(HWND main, DWORD* startedAt) {
        Click(main, kStartButton);
        *startedAt = GetTickCount();
        DocumentRecord clock{};
        ASSERT_TRUE(WaitUntil(kE2eTrackTimeoutMs, [&] { return ClockTask(&clock); }))
            << "the running clock is kept in the cache file";
    }
};

// The process is stopped for a minute while the clock runs, as through a
// sleep of the machine: the clock counts the minute, and its Job Jacket
// bills it.
TEST_F(ManualClock, CountsAStretchInWhichTheProgramWasStopped) {
    constexpr DWORD kRunningMs = 3000;
    constexpr DWORD kAsleepMs = 60000;
    ProcessUnderTest program;
    HWND main = StartProgram(program);
    ASSERT_NE(main, nullptr);
    DWORD started = 0;
    StartClock(main, &started);
    Sleep(kRunningMs);
    {
        StoppedProgram asleep(install_->programPath(), main);
        ASSERT_TRUE(asleep.stopped()) << "the program was stopped";
        Sleep(kAsleepMs);
        ASSERT_TRUE(asleep.Continue()) << "the program goes on";
    }
    Sleep(kRunningMs);
    Click(main, kEndButton);
    HWND jacket = WaitForJobJacket(program.id(), kE2eTrackTimeoutMs);
    const DWORD ranMs = GetTickCount() - started;
    ASSERT_NE(jacket, nullptr) << "the end button asks for the clock's task";

    DocumentRecord clock{};
    ASSERT_TRUE(ClockTask(&clock)) << "kept in the cache file while its Job Jacket is up";
    EXPECT_FALSE(clock.state & (kDocBooking | kDocBooked));
    EXPECT_NEAR(static_cast<double>(clock.elapsedMs), ranMs, kToleranceMs) << "the stretch counted";
    const uint32_t billedMinutes = std::stoul("0" + ControlText(jacket, IDC_JJ_HOURS)) * 60 +
                                   std::stoul("0" + ControlText(jacket, IDC_JJ_MINUTES));
    EXPECT_EQ(billedMinutes, (clock.elapsedMs / 1000 + 30) / 60) << "billed as counted";

    SendMessageA(GetDlgItem(jacket, IDC_JJ_DESCRIPTION), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(kTypedDescription));
    CaptureJobJacket(jacket, {"Heron & Vale", "J-7", "Away from the desk"});
    ASSERT_TRUE(WaitForWindowGone(jacket, kE2eStartTimeoutMs));
    CloseExpectingNoJobJacket(program, main);
    std::vector<DeliveredTask> journals = DeliveredTasks();
    ASSERT_EQ(journals.size(), 1u);
    EXPECT_EQ(journals[0].description, kTypedDescription);
    EXPECT_EQ(journals[0].billingSeconds, billedMinutes * 60);
    EXPECT_GE(journals[0].billingSeconds, kAsleepMs / 1000) << "the minute asleep is billed";
    EXPECT_NEAR(journals[0].elapsedSeconds * 1000.0, ranMs, kToleranceMs) << "its span, stop - start";
}

// The clock is stopped by its end button, or by a quick task button, and its
// Job Jacket left up; the program is killed (an "end anyway" at a log-off, a
// crash, a power cut). The next start asks for the clock's task once, in the
// manual task's Job Jacket opened as at its stop (empty for the end button,
// with the quick task's name for its button), and books it with the time
// the clock had counted, under what the person accepts there.
struct StopBy {
    const char* name;
    POINT button;
    const char* cachedAs;  // the clock's task as the cache file names it
    const char* opened;    // what its Job Jacket's description opens with
    const char* typed;     // what the person types there (nothing: accepted as opened)
    const char* booked;
};

void PrintTo(const StopBy& stop, std::ostream* out) { *out << stop.name; }

class ClockStoppedThenKilled : public ManualClock, public ::testing::WithParamInterface<StopBy> {};

TEST_P(ClockStoppedThenKilled, ItsTaskOutlivesTheKillUnderItsStopJobJacket) {
    const StopBy& stop = GetParam();
    constexpr DWORD kRunningMs = 8000;
    DocumentRecord kept{};
    {
        ProcessUnderTest program;
        HWND main = StartProgram(program);
        ASSERT_NE(main, nullptr);
        DWORD started = 0;
        StartClock(main, &started);
        Sleep(kRunningMs);
        Click(main, stop.button);
        HWND jacket = WaitForJobJacket(program.id(), kE2eTrackTimeoutMs);
        const DWORD ranMs = GetTickCount() - started;
        ASSERT_NE(jacket, nullptr);
        EXPECT_EQ(ControlText(jacket, IDC_JJ_DESCRIPTION), stop.opened);
        program.Kill();
        ASSERT_TRUE(ReadCachedDocument(cache_, &kept, nullptr, stop.cachedAs))
            << "the cache file keeps the stopped clock's task";
        EXPECT_NEAR(static_cast<double>(kept.elapsedMs), ranMs, kToleranceMs);
    }

    ProcessUnderTest program;
    HWND main = StartProgram(program);
    ASSERT_NE(main, nullptr);
    HWND jacket = WaitForJobJacket(program.id(), kE2eTrackTimeoutMs);
    ASSERT_NE(jacket, nullptr) << "the next start asks for the clock's task";
    EXPECT_EQ(ControlText(jacket, IDC_JJ_DESCRIPTION), stop.opened) << "opened as at its stop";
    if (stop.typed[0])
        SendMessageA(GetDlgItem(jacket, IDC_JJ_DESCRIPTION), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(stop.typed));
    CaptureJobJacket(jacket, {"Heron & Vale", "J-7", "Away from the desk"});
    ASSERT_TRUE(WaitForWindowGone(jacket, kE2eStartTimeoutMs));
    CloseExpectingNoJobJacket(program, main);

    std::vector<DeliveredTask> journals = DeliveredTasks();
    ASSERT_EQ(journals.size(), 1u) << "asked once, booked once";
    EXPECT_EQ(journals[0].description, stop.booked);
    EXPECT_EQ(journals[0].application, "None");
    EXPECT_EQ(journals[0].elapsedSeconds, kept.end - kept.start) << "the clock's span";
    ASSERT_EQ(HistoryRows().size(), 1u);
    EXPECT_EQ(MemberText(HistoryRows()[0].description), stop.booked);
    EXPECT_FALSE(FileExists(cache_));
}

INSTANTIATE_TEST_SUITE_P(
    Stops, ClockStoppedThenKilled,
    ::testing::Values(StopBy{"EndButton", kEndButton, kClockTask, "", kTypedDescription, kTypedDescription},
                      StopBy{"MeetingButton", kMeetingButton, "Meeting", "Meeting: ", "", "Meeting:"}),
    [](const ::testing::TestParamInfo<StopBy>& info) { return std::string(info.param.name); });

// A log-off that is cancelled (another program refused it, or the person
// did) while the clock runs: the clock's Job Jacket at the session's question
// books its time until then, and the clock goes on counting from the
// question. A minute later the person stops it: that minute is booked.
TEST_F(ManualClock, ACancelledLogOffLeavesTheClockRunning) {
    constexpr DWORD kBeforeMs = 5000;
    constexpr DWORD kAfterMs = 60000;
    ProcessUnderTest program;
    HWND main = StartProgram(program);
    ASSERT_NE(main, nullptr);
    DWORD started = 0;
    StartClock(main, &started);
    Sleep(kBeforeMs);

    bool mayEnd = false;
    std::thread question = AskWhetherTheSessionMayEnd(main, &mayEnd);
    HWND jacket = WaitForJobJacket(program.id(), kE2eTrackTimeoutMs);
    const DWORD askedAt = GetTickCount();
    if (jacket) {
        SendMessageA(GetDlgItem(jacket, IDC_JJ_DESCRIPTION), WM_SETTEXT, 0,
                     reinterpret_cast<LPARAM>("Before the log-off"));
        CaptureJobJacket(jacket, {"Heron & Vale", "J-7", ""});
        EXPECT_TRUE(WaitForWindowGone(jacket, kE2eStartTimeoutMs));
    }
    question.join();
    ASSERT_NE(jacket, nullptr) << "the running clock's task is put before the person at the question";
    ASSERT_TRUE(mayEnd);
    ASSERT_TRUE(SendPromptly(main, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF));

    Sleep(kAfterMs);
    DocumentRecord clock{};
    ASSERT_TRUE(ClockTask(&clock)) << "the clock runs on, kept in the cache file";
    EXPECT_GE(clock.elapsedMs + kToleranceMs, kAfterMs) << "counting since the question";
    Click(main, kEndButton);
    jacket = WaitForJobJacket(program.id(), kE2eTrackTimeoutMs);
    const DWORD sinceQuestionMs = GetTickCount() - askedAt;
    ASSERT_NE(jacket, nullptr) << "the end button stops a running clock";
    const uint32_t billedMinutes = std::stoul("0" + ControlText(jacket, IDC_JJ_HOURS)) * 60 +
                                   std::stoul("0" + ControlText(jacket, IDC_JJ_MINUTES));
    EXPECT_EQ(billedMinutes, 1u) << "the minute since the question";
    SendMessageA(GetDlgItem(jacket, IDC_JJ_DESCRIPTION), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(kTypedDescription));
    CaptureJobJacket(jacket, {"Heron & Vale", "J-7", ""});
    ASSERT_TRUE(WaitForWindowGone(jacket, kE2eStartTimeoutMs));
    CloseExpectingNoJobJacket(program, main);

    std::map<std::string, DeliveredTask> journals;
    for (const DeliveredTask& journal : DeliveredTasks()) journals[journal.description] = journal;
    ASSERT_EQ(journals.size(), 2u) << "the clock's task before the question, and the one since";
    EXPECT_EQ(journals[kTypedDescription].billingSeconds, 60u) << "the minute is booked";
    EXPECT_NEAR(journals[kTypedDescription].elapsedSeconds * 1000.0, sinceQuestionMs, kToleranceMs)
        << "its span begins at the question";
    EXPECT_NEAR(journals["Before the log-off"].elapsedSeconds * 1000.0, askedAt - started, kToleranceMs);
}

// A log-off with two documents open: both are put before the person at the
// session's question and answered over about 20 s. Then the log-off goes on
// as people end a day: a few keys are typed into one (as saving it in its
// application does), and the other stays in front for 14 s without input (as
// under its application's "save changes?" question). The session ends and
// the process is ended with it. What the documents hold since the question
// is the log-off's: the next start asks for nothing, and each document is
// booked once.
TEST_F(ManualClock, ALogOffAsksForEachOpenDocumentOnce) {
    constexpr DWORD kBetweenAnswersMs = 18000;
    constexpr DWORD kInFrontMs = 14000;
    constexpr DWORD kSeenInFrontMs = 2000;
    const std::vector<std::string> documents = {"Plan1.qxd", "Plan2.qxd"};
    std::map<std::string, std::string> clients;
    {
        ProcessUnderTest program;
        HWND main = StartProgram(program);
        ASSERT_NE(main, nullptr);
        std::vector<std::unique_ptr<StandInApplication>> applications;
        for (const std::string& document : documents) {
            applications.emplace_back(new StandInApplication(document));
            ASSERT_TRUE(applications.back()->Start());
            DocumentRecord listed{};
            ASSERT_TRUE(WaitUntil(kE2eTrackTimeoutMs,
                                  [&] { return ReadCachedDocument(cache_, &listed, nullptr, document); }))
                << document;
        }

        bool mayEnd = false;
        std::thread question = AskWhetherTheSessionMayEnd(main, &mayEnd);
        for (size_t answer = 0; answer < documents.size(); ++answer) {
            if (answer > 0) Sleep(kBetweenAnswersMs);
            HWND jacket = WaitForJobJacket(program.id(), kE2eTrackTimeoutMs);
            if (!jacket) break;
            std::string document = ControlText(jacket, IDC_JJ_DESCRIPTION);
            clients[document] = "Client of " + document;
            CaptureJobJacket(jacket, {clients[document], "J-" + document, ""});
            EXPECT_TRUE(WaitForWindowGone(jacket, kE2eStartTimeoutMs));
        }
        question.join();
        ASSERT_TRUE(mayEnd);
        ASSERT_EQ(clients.size(), documents.size()) << "each open document asked for at the question";
        ASSERT_TRUE(applications[0]->BringToFront());
        Sleep(kSeenInFrontMs);
        ASSERT_TRUE(FocusAnd(applications[0]->Title().c_str(), "type --delay 300 saved"));
        DocumentRecord typedIn{};
        ASSERT_TRUE(WaitUntil(kE2eTrackTimeoutMs, [&] {
            return ReadCachedDocument(cache_, &typedIn, nullptr, documents[0]) && typedIn.keystrokes >= 5;
        })) << "the keys typed into " << documents[0] << " since the question were seen";
        ASSERT_TRUE(applications[1]->BringToFront());
        DocumentRecord inFront{};
        ASSERT_TRUE(WaitUntil(kE2eTrackTimeoutMs, [&] {
            return ReadCachedDocument(cache_, &inFront, nullptr, documents[1]) && inFront.elapsedMs >= kInFrontMs;
        })) << documents[1] << " was seen in front without input since the question";
        ASSERT_TRUE(SendPromptly(main, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF));
        program.Kill();  // as the system may, once the message has returned
        for (auto& application : applications) ASSERT_TRUE(application->Close());
    }
    for (const std::string& document : documents) {
        DocumentRecord listed{};
        EXPECT_FALSE(ReadCachedDocument(cache_, &listed, nullptr, document))
            << document << " is left for the next start";
    }

    ProcessUnderTest program;
    HWND main = StartProgram(program);
    ASSERT_NE(main, nullptr);
    CloseExpectingNoJobJacket(program, main);
    std::map<std::string, std::string> journaled, rows;
    for (const DeliveredTask& journal : DeliveredTasks()) {
        EXPECT_EQ(journaled.count(journal.description), 0u) << journal.description << " booked twice";
        journaled[journal.description] = journal.client;
    }
    for (const JobHistoryRecord& row : HistoryRows()) {
        EXPECT_EQ(rows.count(MemberText(row.description)), 0u) << MemberText(row.description) << " twice in the history";
        rows[MemberText(row.description)] = MemberText(row.client);
    }
    EXPECT_EQ(journaled, clients);
    EXPECT_EQ(rows, clients);
}

}  // namespace
