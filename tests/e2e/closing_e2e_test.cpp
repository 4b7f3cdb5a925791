// End to end: the real program is closed, or the session ends, while a Job
// Jacket is up. There is never more than one Job Jacket, each answer (a
// different client per document) is booked onto its own document, the
// program ends after the last one, and the journals and the task history
// hold each task once. The end of the session loses nothing: what was not
// answered is asked for at the next start, once.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "capture/journal.h"
#include "database/db_engine.h"
#include "database/db_table.h"
#include "database/job_history_table.h"
#include "database/table_set.h"
#include "foundation/app_state.h"
#include "foundation/text.h"
#include "resources/job_jacket_ids.h"
#include "resources/string_ids.h"
#include "support/job_jacket_window.h"
#include "support/temp_dir.h"
#include "task_road_fixture.h"

namespace {

// Documents open for less than 10 s are never booked.
constexpr DWORD kBookedOpenMs = 11000;
// Within a few seconds of the time spent: the cache file follows the table
// every second, and focus changes take a moment.
constexpr uint32_t kToleranceMs = 4000;
// The manual clock's start button, in the main window's client area.
constexpr int kStartButtonX = 237, kStartButtonY = 13;
constexpr char kUndefinedDescription[] = "<Undefined>";
constexpr DWORD kEndTimeoutMs = 60000;

// What a person types for a document: each document has a client of its own.
JobJacketEntry EntryFor(const std::string& document) {
    return {"Client of " + document, "J-" + document, "Work on " + document};
}

class Closing : public TaskRoad {
protected:
    explicit Closing(uint16_t mode) : TaskRoad(mode) {}

    // Answers the program's Job Jackets as a person would, one at a time,
    // until it has ended; never more than one may be up. The documents
    // answered, in order.
    std::vector<std::string> AnswerUntilEnded(ProcessUnderTest& program) {
        std::vector<std::string> answered;
        bool ended = CloseAnswering(program, nullptr, {[&](HWND up) {
            EXPECT_LE(VisibleJobJackets(program.id()).size(), 1u) << "one Job Jacket at a time";
            std::string document = ControlText(up, IDC_JJ_DESCRIPTION);
            CaptureJobJacket(up, EntryFor(document));
            EXPECT_TRUE(WaitForWindowGone(up, kE2eStartTimeoutMs));
            answered.push_back(document);
        }});
        EXPECT_TRUE(ended) << "the program ends after the last Job Jacket";
        return answered;
    }

    // The program lists the document in its cache file within the time.
    bool Tracked(const std::string& document) {
        DocumentRecord listed{};
        return WaitUntil(kE2eTrackTimeoutMs, [&] { return ReadCachedDocument(cache_, &listed, nullptr, document); });
    }

    // Each delivered task's client, by its document.
    std::multimap<std::string, std::string> JournalClients() {
        std::multimap<std::string, std::string> clients;
        for (const JournalRecord& record : ServerJournals(JournalFiles::kWholeRecords))
            clients.emplace(JournalText(record.description), JournalText(record.client));
        return clients;
    }

    // Each task history row's client, by its document (read once the
    // program has ended).
    std::multimap<std::string, std::string> HistoryClients() {
        std::multimap<std::string, std::string> clients;
        for (const JobHistoryRecord& row : HistoryRows())
            clients.emplace(MemberText(row.description), MemberText(row.client));
        return clients;
    }

    // The journals and the history hold each document once, with its client.
    void ExpectEachBookedOnceWithItsClient(const std::vector<std::string>& documents) {
        std::multimap<std::string, std::string> expected;
        for (const std::string& document : documents) expected.emplace(document, EntryFor(document).client);
        EXPECT_EQ(JournalClients(), expected);
        EXPECT_EQ(HistoryClients(), expected);
    }
};

struct JacketCase {
    const char* name;
    uint16_t mode;
    // The documents, and whether their tasks come from a killed run (their
    // Job Jackets queued at start-up) rather than from this one.
    std::vector<std::string> documents;
    bool restored;
};

void PrintTo(const JacketCase& c, std::ostream* out) { *out << c.name; }

class ClosedUnderAJobJacket : public Closing, public ::testing::WithParamInterface<JacketCase> {
protected:
    ClosedUnderAJobJacket() : Closing(GetParam().mode) {}
};

TEST_P(ClosedUnderAJobJacket, OneJobJacketPerTaskEachAnswerOnItsOwnTask) {
    const JacketCase& c = GetParam();
    std::vector<std::unique_ptr<StandInApplication>> applications;
    if (c.restored) {
        // A run killed with the documents open leaves them in its cache.
        ProcessUnderTest killed;
        ASSERT_NE(StartProgram(killed), nullptr);
        for (const std::string& document : c.documents) {
            applications.emplace_back(new StandInApplication(document));
            ASSERT_TRUE(applications.back()->Start());
            ASSERT_TRUE(Tracked(document)) << document;
        }
        killed.Kill();
        for (auto& application : applications) ASSERT_TRUE(application->Close());
        applications.clear();
    }

    ProcessUnderTest program;
    HWND main = StartProgram(program);
    ASSERT_NE(main, nullptr);
    if (!c.restored) {
        for (const std::string& document : c.documents) {
            applications.emplace_back(new StandInApplication(document));
            ASSERT_TRUE(applications.back()->Start());
        }
        if (c.mode == kCaptureAskWhenClosed) {
            // Worked on long enough to count, then closed: its Job Jacket comes.
            ASSERT_TRUE(Tracked(c.documents.back()));
            FocusAnd(applications.back()->Title().c_str(), "");
            Sleep(kBookedOpenMs);
            ASSERT_TRUE(applications.back()->Close());
        }
    }
    HWND jacket = WaitForJobJacket(program.id(), kE2eTrackTimeoutMs);
    ASSERT_NE(jacket, nullptr);

    ASSERT_TRUE(SendPromptly(main, WM_CLOSE, 0)) << "the close is taken, not answered with a second Job Jacket";
    EXPECT_EQ(VisibleJobJackets(program.id()).size(), 1u);
    EXPECT_TRUE(IsWindow(main)) << "the program waits for the Job Jacket";

    std::vector<std::string> answered = AnswerUntilEnded(program);
    ExpectEachBookedOnceWithItsClient(c.documents);
    EXPECT_FALSE(FileExists(cache_));
    if (c.mode == kCaptureAskWhenNew) {
        // Its Job Jacket at the opening, then the exit's for the open task.
        EXPECT_EQ(answered, (std::vector<std::string>{c.documents[0], c.documents[0]}));
    } else {
        EXPECT_EQ(answered, c.documents);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClosedUnderAJobJacket,
    ::testing::Values(
        JacketCase{"UpAtClose", kCaptureAskWhenClosed, {"Plan1.qxd"}, false},
        JacketCase{"UpAtOpen", kCaptureAskWhenNew, {"Plan1.qxd"}, false},
        JacketCase{"RestoredAtStart", kCaptureAskWhenClosed, {"Plan1.qxd", "Plan2.qxd", "Plan3.qxd"}, true}),
    [](const ::testing::TestParamInfo<JacketCase>& info) { return std::string(info.param.name); });

// The session ends while the first of two closed documents' Job Jackets is
// up: the program takes both messages at once, and at the next start only
// what was never answered is asked for.
class SessionEndsUnderAJobJacket : public Closing, public ::testing::WithParamInterface<bool> {
protected:
    SessionEndsUnderAJobJacket() : Closing(kCaptureAskWhenClosed) {}
};

TEST_P(SessionEndsUnderAJobJacket, NothingIsLostOrDoubledAtTheNextStart) {
    const bool killedAtTheEnd = GetParam();
    const std::vector<std::string> documents = {"Plan1.qxd", "Plan2.qxd"};
    std::vector<std::string> answeredFirst;
    {
        ProcessUnderTest program;
        HWND main = StartProgram(program);
        ASSERT_NE(main, nullptr);
        std::vector<std::unique_ptr<StandInApplication>> applications;
        for (const std::string& document : documents) {
            applications.emplace_back(new StandInApplication(document));
            ASSERT_TRUE(applications.back()->Start());
            ASSERT_TRUE(Tracked(document)) << document;
        }
        Sleep(kBookedOpenMs);
        for (auto& application : applications) ASSERT_TRUE(application->Close());
        HWND jacket = WaitForJobJacket(program.id(), kE2eTrackTimeoutMs);
        ASSERT_NE(jacket, nullptr);

        LRESULT mayEnd = 0;
        ASSERT_TRUE(SendPromptly(main, WM_QUERYENDSESSION, 0, 0, &mayEnd));
        EXPECT_EQ(mayEnd, TRUE);
        ASSERT_TRUE(SendPromptly(main, WM_ENDSESSION, TRUE));
        if (killedAtTheEnd) {
            program.Kill();  // as the system may, once the message has returned
        } else {
            // The person answers the Job Jacket that is up; no other comes,
            // and the program ends.
            answeredFirst = AnswerUntilEnded(program);
            EXPECT_EQ(answeredFirst.size(), 1u);
        }
    }
    ASSERT_TRUE(FileExists(cache_)) << "what was not answered waits in the cache";

    ProcessUnderTest program;
    HWND main = StartProgram(program);
    ASSERT_NE(main, nullptr);
    std::vector<std::string> answeredNext;
    if (WaitForJobJacket(program.id(), kE2eTrackTimeoutMs)) {
        ASSERT_TRUE(SendPromptly(main, WM_CLOSE, 0));
        answeredNext = AnswerUntilEnded(program);
    } else {
        ADD_FAILURE() << "nothing was asked at the next start";
    }
    std::vector<std::string> answered = answeredFirst;
    answered.insert(answered.end(), answeredNext.begin(), answeredNext.end());
    std::sort(answered.begin(), answered.end());
    EXPECT_EQ(answered, documents) << "each document asked for once, over both runs";
    ExpectEachBookedOnceWithItsClient(documents);
    EXPECT_FALSE(FileExists(cache_));
}

INSTANTIATE_TEST_SUITE_P(Ends, SessionEndsUnderAJobJacket, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "KilledRightAfter" : "AnsweredAfter");
                         });

// The session is asked to end, and then goes on (another program refused
// it, or the person cancelled): the open document's Job Jacket comes at the
// question and is answered, and the program runs on and tracks. The
// document, worked in afterwards, is booked once more with the time since,
// at its close; the exit then has nothing left to ask.
class SessionGoesOn : public Closing {
protected:
    SessionGoesOn() : Closing(kCaptureAskWhenClosed) {}
};

TEST_F(SessionGoesOn, TheProgramRunsOnAndADocumentWorkedInAfterwardsIsBookedOnce) {
    const std::string document = "Plan1.qxd";
    const JobJacketEntry atTheQuestion = {"Heron & Vale", "J-1", "Before the question"};
    const JobJacketEntry afterwards = {"Marsh & Tolley", "J-2", "After the cancel"};
    ProcessUnderTest program;
    HWND main = StartProgram(program);
    ASSERT_NE(main, nullptr);
    StandInApplication application(document);
    ASSERT_TRUE(application.Start());
    ASSERT_TRUE(application.BringToFront());
    ASSERT_TRUE(Tracked(document));
    Sleep(kBookedOpenMs);

    // The question waits for its Job Jacket: it is asked from a thread of
    // its own, as the system asks every program in turn.
    LRESULT mayEnd = 0;
    bool answered = false;
    std::thread question([&] {
        DWORD_PTR result = 0;
        answered = SendMessageTimeoutA(main, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL,
                                       kEndTimeoutMs, &result) != 0;
        mayEnd = static_cast<LRESULT>(result);
    });
    HWND jacket = WaitForJobJacket(program.id(), kE2eTrackTimeoutMs);
    EXPECT_NE(jacket, nullptr) << "the open document is put before the person at the question";
    if (jacket) {
        EXPECT_EQ(ControlText(jacket, IDC_JJ_DESCRIPTION), document);
        CaptureJobJacket(jacket, atTheQuestion);
        EXPECT_TRUE(WaitForWindowGone(jacket, kE2eStartTimeoutMs));
    }
    question.join();
    ASSERT_TRUE(answered);
    EXPECT_EQ(mayEnd, TRUE);

    ASSERT_TRUE(SendPromptly(main, WM_ENDSESSION, FALSE));
    DWORD code = 0;
    EXPECT_FALSE(program.WaitForExit(2000, &code)) << "a cancelled end leaves the program running";
    ASSERT_TRUE(IsWindow(main));

    // The person works on in the document: the program tracks it as a new task.
    ASSERT_TRUE(application.BringToFront());
    DocumentRecord listed{};
    ASSERT_TRUE(WaitUntil(kE2eTrackTimeoutMs, [&] {
        return ReadCachedDocument(cache_, &listed, nullptr, document) && !(listed.state & kDocBooked);
    }));
    const uint32_t before = listed.elapsedMs;
    const DWORD workMs = 15000;
    Sleep(workMs);
    ASSERT_TRUE(ReadCachedDocument(cache_, &listed, nullptr, document));
    EXPECT_NEAR(static_cast<double>(listed.elapsedMs) - before, workMs, kToleranceMs) << "tracked after the cancel";
    ASSERT_TRUE(application.Close());
    jacket = WaitForJobJacket(program.id(), kE2eTrackTimeoutMs);
    ASSERT_NE(jacket, nullptr) << "the document's new task is asked for at its close";
    CaptureJobJacket(jacket, afterwards);
    ASSERT_TRUE(WaitForWindowGone(jacket, kE2eStartTimeoutMs));

    ASSERT_TRUE(SendPromptly(main, WM_CLOSE, 0));
    EXPECT_TRUE(AnswerUntilEnded(program).empty()) << "nothing is left to ask at the exit";
    auto sorted = [](const std::multimap<std::string, std::string>& clients) {
        std::vector<std::pair<std::string, std::string>> pairs(clients.begin(), clients.end());
        std::sort(pairs.begin(), pairs.end());
        return pairs;
    };
    const std::vector<std::pair<std::string, std::string>> expected = {{document, atTheQuestion.client},
                                                                       {document, afterwards.client}};
    EXPECT_EQ(sorted(JournalClients()), expected) << "each task once";
    EXPECT_EQ(sorted(HistoryClients()), expected);
    for (const JobHistoryRecord& row : HistoryRows()) {
        if (MemberText(row.client) != afterwards.client) continue;
        EXPECT_GE(row.elapsed, workMs - kToleranceMs) << "the new task holds the time worked since the cancel";
        EXPECT_LE(row.elapsed, workMs + 5 * kToleranceMs);
    }
}

// The manual clock runs when the program is closed, or when it is killed:
// its task is put before the person (at the close; at the next start after a
// kill) and booked once, as a task of no application, with the clock's time.
class ManualClockAtTheEnd : public Closing, public ::testing::WithParamInterface<bool> {
protected:
    ManualClockAtTheEnd() : Closing(kCaptureAskWhenClosed) {}

};

TEST_P(ManualClockAtTheEnd, ItsTaskIsBookedOnceWithItsTime) {
    const bool killed = GetParam();
    const DWORD clockMs = 20000;
    uint32_t counted = 0;
    {
        ProcessUnderTest program;
        HWND main = StartProgram(program);
        ASSERT_NE(main, nullptr);
        const DWORD started = GetTickCount();
        PostMessageA(main, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(kStartButtonX, kStartButtonY));
        PostMessageA(main, WM_LBUTTONUP, 0, MAKELPARAM(kStartButtonX, kStartButtonY));
        DocumentRecord clock{};
        ASSERT_TRUE(WaitUntil(kE2eTrackTimeoutMs, [&] {
            return ReadCachedDocument(cache_, &clock, nullptr, kUndefinedDescription) && clock.elapsedMs >= clockMs;
        })) << "the running clock is kept in the cache file";
        if (killed) {
            counted = clock.elapsedMs / 1000;
            program.Kill();
        } else {
            // Posted: the close puts the clock's Job Jacket up before it returns.
            PostMessageA(main, WM_CLOSE, 0, 0);
            HWND jacket = WaitForJobJacket(program.id(), kE2eTrackTimeoutMs);
            ASSERT_NE(jacket, nullptr) << "the clock's task is put before the person at the close";
            counted = (GetTickCount() - started) / 1000;
            SendMessageA(GetDlgItem(jacket, IDC_JJ_DESCRIPTION), WM_SETTEXT, 0,
                         reinterpret_cast<LPARAM>("Site visit"));
            CaptureJobJacket(jacket, {"Heron & Vale", "J-7", "The clock"});
            ASSERT_TRUE(WaitForWindowGone(jacket, kE2eStartTimeoutMs));
            EXPECT_TRUE(AnswerUntilEnded(program).empty());
        }
    }
    if (killed) {
        ASSERT_TRUE(FileExists(cache_));
        ProcessUnderTest program;
        HWND main = StartProgram(program);
        ASSERT_NE(main, nullptr);
        HWND jacket = WaitForJobJacket(program.id(), kE2eTrackTimeoutMs);
        ASSERT_NE(jacket, nullptr) << "the next start asks for the clock's task";
        EXPECT_EQ(ControlText(jacket, IDC_JJ_DESCRIPTION), "") << "its description is typed, as at its stop";
        SendMessageA(GetDlgItem(jacket, IDC_JJ_DESCRIPTION), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Site visit"));
        CaptureJobJacket(jacket, {"Heron & Vale", "J-7", "The clock"});
        ASSERT_TRUE(WaitForWindowGone(jacket, kE2eStartTimeoutMs));
        PostMessageA(main, WM_CLOSE, 0, 0);
        EXPECT_TRUE(AnswerUntilEnded(program).empty());
    }
    std::vector<DeliveredTask> journals = DeliveredTasks();
    ASSERT_EQ(journals.size(), 1u) << "booked once";
    EXPECT_EQ(journals[0].description, "Site visit");
    EXPECT_EQ(journals[0].application, "None");
    EXPECT_NEAR(static_cast<double>(journals[0].elapsedSeconds), counted, kToleranceMs / 1000.0);
    EXPECT_EQ(HistoryRows().size(), 1u);
    EXPECT_FALSE(FileExists(cache_));
}

INSTANTIATE_TEST_SUITE_P(Ends, ManualClockAtTheEnd, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Killed" : "Closed");
                         });

}  // namespace
