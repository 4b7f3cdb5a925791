// End to end: the manual clock of the real program, and the end of the
// session with documents open.
//
// The clock is a stopwatch: a stretch in which the program's process is
// stopped (as through a sleep of the machine) counts while it runs. Its task
// is on the disk from its start until its Job Jacket has answered, so a kill
// under its stop Job Jacket loses nothing. A log-off asks for each open
// document once: the documents still open restart at the session's question
// and, untouched since, are not asked for again at the next start.
#include <cstring>
#include <map>
#include <memory>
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

// The clock is stopped by its end button and its Job Jacket left up; the
// program is killed (an "end anyway" at a log-off, a crash, a power cut).
// The next start asks for the clock's task once, in the manual task's Job
// Jacket, and books it with the time the clock had counted.
TEST_F(ManualClock, ItsTaskOutlivesAKillUnderItsStopJobJacket) {
    constexpr DWORD kRunningMs = 8000;
    DocumentRecord kept{};
    {
        ProcessUnderTest program;
        HWND main = StartProgram(program);
        ASSERT_NE(main, nullptr);
        DWORD started = 0;
        StartClock(main, &started);
        Sleep(kRunningMs);
        Click(main, kEndButton);
        HWND jacket = WaitForJobJacket(program.id(), kE2eTrackTimeoutMs);
        const DWORD ranMs = GetTickCount() - started;
        ASSERT_NE(jacket, nullptr);
        program.Kill();
        ASSERT_TRUE(ClockTask(&kept)) << "the cache file keeps the stopped clock's task";
        EXPECT_NEAR(static_cast<double>(kept.elapsedMs), ranMs, kToleranceMs);
    }

    ProcessUnderTest program;
    HWND main = StartProgram(program);
    ASSERT_NE(main, nullptr);
    HWND jacket = WaitForJobJacket(program.id(), kE2eTrackTimeoutMs);
    ASSERT_NE(jacket, nullptr) << "the next start asks for the clock's task";
    EXPECT_EQ(ControlText(jacket, IDC_JJ_DESCRIPTION), "") << "its description is typed, as at its stop";
    SendMessageA(GetDlgItem(jacket, IDC_JJ_DESCRIPTION), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(kTypedDescription));
    CaptureJobJacket(jacket, {"Heron & Vale", "J-7", "Away from the desk"});
    ASSERT_TRUE(WaitForWindowGone(jacket, kE2eStartTimeoutMs));
    CloseExpectingNoJobJacket(program, main);

    std::vector<DeliveredTask> journals = DeliveredTasks();
    ASSERT_EQ(journals.size(), 1u) << "asked once, booked once";
    EXPECT_EQ(journals[0].description, kTypedDescription);
    EXPECT_EQ(journals[0].application, "None");
    EXPECT_EQ(journals[0].elapsedSeconds, kept.end - kept.start) << "the clock's span";
    EXPECT_EQ(HistoryRows().size(), 1u);
    EXPECT_FALSE(FileExists(cache_));
}

// A log-off with two documents open: both are put before the person at the
// session's question and answered over about 20 s; a poll runs after the
// question, then the session ends and the process is ended with it. The
// documents restarted at the question hold no work: the next start asks
// for nothing, and each document is booked once.
TEST_F(ManualClock, ALogOffAsksForEachOpenDocumentOnce) {
    constexpr DWORD kBetweenAnswersMs = 18000;
    constexpr DWORD kPollsAfterMs = 2000;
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

        // The system asks every program in turn: from a thread of its own.
        bool mayEnd = false;
        std::thread question([&] {
            DWORD_PTR result = 0;
            mayEnd = SendMessageTimeoutA(main, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, kEndTimeoutMs,
                                         &result) != 0 &&
                     result == TRUE;
        });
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
        Sleep(kPollsAfterMs);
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
