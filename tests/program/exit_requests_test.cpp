// Ending the program while Job Jackets are up: the close box, Exit and the
// end of the session reach the main window from a Job Jacket's own message
// loop. The end waits for the last Job Jacket, never opens a second one for
// a task, and each answer goes to the task its Job Jacket shows; the end of
// the session saves what is not answered for the next start, once.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "foundation/app_state.h"
#include "capture/cache_file.h"
#include "capture/document_list.h"
#include "capture/journal.h"
#include "capture/manual_task.h"
#include "capture/request_queue.h"
#include "capture/task_booking.h"
#include "capture/task_cache.h"
#include "capture/task_restore.h"
#include "capture/task_table.h"
#include "database/db_table.h"
#include "dialogs/job_jacket.h"
#include "foundation/garray.h"
#include "foundation/memory.h"
#include "foundation/preferences.h"
#include "foundation/text.h"
#include "foundation/work_slices.h"
#include "program/main_window.h"
#include "program/main_window_skin.h"
#include "program/shell.h"
#include "../capture/task_flow_fixture.h"

namespace {

std::string ClientFor(const std::string& document) { return "Client of " + document; }

// A length-prefixed text field of a journal record.
std::string FieldText(const uint8_t* field) { return std::string(reinterpret_cast<const char*>(field + 1), field[0]); }

// The fixture's Job Jacket, which records what it shows and captures it.
JobJacketDialogFn s_recordingJacket;
// How many Job Jackets are up, the most that ever were, and the number of
// program ends, with whether one came while a Job Jacket was up.
int s_jacketsUp, s_mostJacketsUp, s_ends;
bool s_endedUnderAJacket;
// What the person does in the first Job Jacket before answering it.
void (*s_meanwhile)();

void PumpMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

// A person at the Job Jacket: types the client of the document it shows and
// captures; the dialog's loop dispatches what arrives meanwhile.
JobJacketAnswer PersonAtTheJobJacket(HWND owner) {
    ++s_jacketsUp;
    s_mostJacketsUp = std::max(s_mostJacketsUp, s_jacketsUp);
    if (s_meanwhile && TaskFlowTest::s_calls.empty()) s_meanwhile();
    PumpMessages();
    TaskRecord& task = g_shownRequest.task;
    std::string shown(task.description, strnlen(task.description, 64));
    CopyText(task.client, ClientFor(shown).c_str());
    JobJacketAnswer answer = s_recordingJacket(owner);
    --s_jacketsUp;
    return answer;
}

class ExitRequests : public TaskFlowTest {
protected:
    void SetUp() override {
        HWND main = g_mainWindow;  // the program's window, made once for the test program
        TaskFlowTest::SetUp();
        g_mainWindow = main;
        ASSERT_TRUE(g_mainWindow);
        g_preferences.captureMode = kCaptureAskWhenClosed;
        g_preferences.allowExit = 1;
        g_exportFolderChecked = true;
        s_recordingJacket = g_jobJacketDialog;
        g_jobJacketDialog = PersonAtTheJobJacket;
        s_jacketsUp = s_mostJacketsUp = s_ends = 0;
        s_endedUnderAJacket = false;
        s_meanwhile = nullptr;
        g_shuttingDown = false;
        g_sessionEnded = false;
        ResetManualClock();
        ResetStoppedManualTasks();
        g_shutDownRoutine = [] {
            ++s_ends;
            s_endedUnderAJacket |= s_jacketsUp > 0;
            FinishTasksAtExit();
        };
    }
    // A new case in the same test: an empty table, queue and server folder.
    void StartAgain() {
        PumpMessages();
        FreeTable(g_appSlots);
        g_appSlots = nullptr;
        TakeQueuedRequests();
        // Nothing an earlier case delivered: its tasks, restored again,
        // would be found booked.
        for (const std::string& folder : {server_, root_ / "Sent"}) {
            RemoveTree(folder);
            CreateDirectoryA(folder.c_str(), nullptr);
        }
        DeleteFileA(cache_.c_str());
        s_calls.clear();
        s_jacketsUp = s_mostJacketsUp = s_ends = 0;
        s_endedUnderAJacket = false;
        g_shuttingDown = g_sessionEnded = false;
        g_preferences.allowExit = 1;
        // The manual clock stopped, and no task of it waiting.
        ResetManualClock();
        ResetStoppedManualTasks();
    }
    // The next start: a new process holds nothing of the last in memory (no
    // clock, booking, request or recorded Job Jacket) and an empty table;
    // only the files are left.
    void StartAsNextRun() {
        g_shuttingDown = g_sessionEnded = false;
        ResetManualClock();
        ResetStoppedManualTasks();
        ResetBookings();
        TakeQueuedRequests();
        FreeTable(g_appSlots);
        g_appSlots = BuildTable({{kCodeDraft, "Drafter", {}}});
        s_calls.clear();
        s_meanwhile = nullptr;
    }
    void TearDown() override {
        PumpMessages();
        g_shutDownRoutine = ShutDown;
        g_shuttingDown = false;
        g_sessionEnded = false;
        g_prefsFilePath[0] = '\0';
        TaskFlowTest::TearDown();
    }

    // Closed documents of one application, each with its request queued as
    // the tracker queues it when they close in capture mode 2.
    void CloseAndQueue(const std::vector<const char*>& names) {
        std::vector<DocSpec> documents;
        for (const char* name : names) documents.push_back({name, false, kDocNeedsJobData, 600});
        g_appSlots = BuildTable({{kCodeDraft, "Drafter", documents}});
        for (int32_t doc = 0; doc < static_cast<int32_t>(names.size()); ++doc) {
            DocumentRecord listed;
            ASSERT_TRUE(ReadDocument(0, doc, &listed));
            ASSERT_TRUE(QueueJobJacketRequest(DocumentRequest(0, doc, listed.task)));
        }
    }

    // Each delivered task's client, by its description (a task delivered
    // twice is listed twice).
    std::multimap<std::string, std::string> DeliveredClients() const {
        std::multimap<std::string, std::string> clients;
        for (const JournalRecord& record : Journals())
            clients.emplace(FieldText(record.description), FieldText(record.client));
        return clients;
    }
    // Every document delivered once, with its own client.
    void ExpectEachOnceWithItsClient(const std::vector<std::string>& documents) const {
        std::multimap<std::string, std::string> expected;
        for (const std::string& document : documents) expected.emplace(document, ClientFor(document));
        EXPECT_EQ(DeliveredClients(), expected);
    }
};

// Every way to ask for the end, asked while the first of two Job Jackets is up.
TEST_F(ExitRequests, AnEndAskedForUnderAJobJacketComesAfterTheLastOne) {
    struct Case {
        const char* name;
        void (*ask)();
        int ends;
    };
    const Case cases[] = {
        {"close box", [] { SendMessageA(g_mainWindow, WM_CLOSE, 0, 0); }, 1},
        {"Exit", [] { SendMessageA(g_mainWindow, WM_COMMAND, kMenuExit, 0); }, 1},
        {"close box, closing not allowed",
         [] {
             g_preferences.allowExit = 0;
             SendMessageA(g_mainWindow, WM_CLOSE, 0, 0);
         },
         0},
        // Only a question: the program ends when the session does.
        {"the session may end", [] { EXPECT_EQ(SendMessageA(g_mainWindow, WM_QUERYENDSESSION, 0, 0), 1); }, 0},
        {"the session goes on after all",
         [] {
             EXPECT_EQ(SendMessageA(g_mainWindow, WM_QUERYENDSESSION, 0, 0), 1);
             SendMessageA(g_mainWindow, WM_ENDSESSION, FALSE, 0);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartAgain();
        CloseAndQueue({"Plan.dwg", "Site.dwg"});
        s_meanwhile = c.ask;
        SendMessageA(g_mainWindow, WM_CAPTURE_REQUEST, 0, 0);
        EXPECT_EQ(s_ends, 0) << "not while Job Jackets are up";
        PumpMessages();
        EXPECT_EQ(s_ends, c.ends);
        EXPECT_FALSE(s_endedUnderAJacket);
        EXPECT_EQ(s_mostJacketsUp, 1) << "one Job Jacket at a time";
        ASSERT_EQ(s_calls.size(), 2u) << "one per task, the end's flush asked nothing again";
        EXPECT_EQ(s_calls[0].doc, 0);
        EXPECT_EQ(s_calls[1].doc, 1);
        ExpectEachOnceWithItsClient({"Plan.dwg", "Site.dwg"});
    }
}

// The tasks a killed run left are put before the user once the message loop
// runs; a close asked for under the first waits for the third.
TEST_F(ExitRequests, AnEndAskedForUnderARestoredTasksJobJacketComesAfterTheLastOne) {
    HGLOBAL previousRun = BuildTable({{kCodeDraft, "Drafter", {{"Plan.dwg", true, kDocNeedsJobData, 600},
                                                               {"Site.dwg", true, kDocNeedsJobData, 600}}},
                                      {kCodeWriter, "Writer", {{"Brief.doc", true, kDocNeedsJobData, 600}}}});
    ASSERT_TRUE(WriteTaskCache(cache_.c_str(), kFlowNow - 60, 0, previousRun));
    FreeTable(previousRun);
    g_appSlots = BuildTable({{kCodeDraft, "Drafter", {}}, {kCodeWriter, "Writer", {}}});
    s_meanwhile = [] { SendMessageA(g_mainWindow, WM_CLOSE, 0, 0); };
    {
        WorkInProgress startingUp;  // as the start-up holds its restore
        RestorePendingTasks();
    }
    EXPECT_EQ(s_ends, 0);
    PumpMessages();  // the message loop
    EXPECT_EQ(s_ends, 1);
    EXPECT_FALSE(s_endedUnderAJacket);
    EXPECT_EQ(s_mostJacketsUp, 1);
    ASSERT_EQ(s_calls.size(), 3u);
    EXPECT_EQ(s_calls[0].description, "Plan.dwg");
    EXPECT_EQ(s_calls[1].description, "Site.dwg");
    EXPECT_EQ(s_calls[2].description, "Brief.doc");
    ExpectEachOnceWithItsClient({"Brief.doc", "Plan.dwg", "Site.dwg"});
    EXPECT_FALSE(FileExists(cache_));
}

// The end of the session cannot wait for the person: what is not answered
// goes into the cache file at once, no further Job Jacket opens, and the
// next start asks for exactly those tasks.
TEST_F(ExitRequests, TheSessionsEndUnderAJobJacketKeepsWhatIsNotAnsweredForTheNextStart) {
    CloseAndQueue({"Plan.dwg", "Site.dwg", "Memo.dwg"});
    static std::map<std::string, uint32_t> cachedAtTheEnd;
    static ExitRequests* test;
    test = this;
    s_meanwhile = [] {
        EXPECT_EQ(SendMessageA(g_mainWindow, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), 1);
        SendMessageA(g_mainWindow, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
        cachedAtTheEnd = test->CachedStates();
    };
    SendMessageA(g_mainWindow, WM_CAPTURE_REQUEST, 0, 0);
    EXPECT_EQ((std::map<std::string, uint32_t>{{"Memo.dwg", kDocNeedsJobData},
                                                {"Plan.dwg", kDocNeedsJobData},
                                                {"Site.dwg", kDocNeedsJobData}}),
              cachedAtTheEnd)
        << "saved before the end-session message returned";
    ASSERT_EQ(s_calls.size(), 1u) << "the Job Jacket up is answered; no other opens";
    PumpMessages();
    EXPECT_EQ(s_ends, 1);
    ExpectEachOnceWithItsClient({"Plan.dwg"});
    std::map<std::string, uint32_t> cached = CachedStates();
    ASSERT_EQ(cached.size(), 3u) << "the cache file stays for the next start";
    EXPECT_TRUE(cached["Plan.dwg"] & kDocBooked);
    EXPECT_EQ(cached["Site.dwg"], static_cast<uint32_t>(kDocNeedsJobData));

    StartAsNextRun();
    RestoreAndAnswer();
    ASSERT_EQ(s_calls.size(), 2u);
    EXPECT_EQ(s_calls[0].description, "Site.dwg");
    EXPECT_EQ(s_calls[1].description, "Memo.dwg");
    ExpectEachOnceWithItsClient({"Memo.dwg", "Plan.dwg", "Site.dwg"});
    EXPECT_TRUE(CachedStates().empty());
}

// Asked whether the session may end, the program puts the open tasks before
// the person and runs on; it ends only when the session does. Cancelled, it
// goes on tracking: what was booked at the question stays booked once, and a
// document still open goes on as a new task, booked at the exit. Ended, it
// asks nothing again, and the next start finds nothing to ask.
TEST_F(ExitRequests, TheSessionsQuestionAsksForTheOpenTasksAndOnlyItsEndEndsTheProgram) {
    for (bool cancelled : {true, false}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "ended");
        StartAgain();
        g_appSlots = BuildTable({{kCodeDraft, "Drafter", {{"Plan.dwg", true, kDocNeedsJobData, 600},
                                                          {"Site.dwg", false, kDocNeedsJobData, 600}}}});
        EXPECT_EQ(SendMessageA(g_mainWindow, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), 1);
        PumpMessages();
        EXPECT_EQ(s_ends, 0) << "a question ends nothing";
        ASSERT_EQ(s_calls.size(), 2u) << "each open task put before the person at the question";
        ExpectEachOnceWithItsClient({"Plan.dwg", "Site.dwg"});

        SendMessageA(g_mainWindow, WM_ENDSESSION, cancelled ? FALSE : TRUE, ENDSESSION_LOGOFF);
        PumpMessages();
        if (!cancelled) {
            EXPECT_EQ(s_ends, 1);
            EXPECT_EQ(s_calls.size(), 2u) << "nothing asked again at the end";
            EXPECT_TRUE(CachedStates().empty()) << "the next start asks for nothing";
            continue;
        }
        EXPECT_EQ(s_ends, 0) << "the program runs on";
        EXPECT_FALSE(g_sessionEnded);
        ASSERT_EQ(DocumentCount(0), 1);
        DocumentRecord goesOn;
        ASSERT_TRUE(ReadDocument(0, 0, &goesOn));
        EXPECT_EQ(MemberText(goesOn.name), "Plan.dwg");
        EXPECT_FALSE(goesOn.state & (kDocBooking | kDocBooked)) << "a new task";
        EXPECT_EQ(goesOn.elapsedMs, 0u);
        // The person works on in it, then closes the program.
        ChangeDocument(0, 0, [](DocumentRecord& listed) { listed.elapsedMs = 60000; });
        g_lastPollTime += 120;
        SendMessageA(g_mainWindow, WM_CLOSE, 0, 0);
        PumpMessages();
        EXPECT_EQ(s_ends, 1);
        ASSERT_EQ(s_calls.size(), 3u);
        EXPECT_EQ(s_calls[2].description, "Plan.dwg");
        std::vector<JournalRecord> journals = Journals();
        std::vector<std::pair<std::string, uint32_t>> booked;
        for (const JournalRecord& record : journals)
            booked.emplace_back(FieldText(record.description), _byteswap_ulong(record.elapsed) / 60);
        std::sort(booked.begin(), booked.end());
        EXPECT_EQ(booked, (std::vector<std::pair<std::string, uint32_t>>{
                              {"Plan.dwg", 60}, {"Plan.dwg", 1800}, {"Site.dwg", 1800}}))
            << "each task once: the one booked at the question and the one worked on since";
        g_lastPollTime -= 120;
    }
}

namespace {

constexpr char kManualWork[] = "Site visit";

// A person at every Job Jacket: a document's as above; the manual task's
// gets a description and a client, and is booked as its dialog books it (the
// clock's span as its open time, the counted time as its billing time).
// The description the manual task's Job Jacket opens with: the quick task
// its clock was stopped under, the caret after it.
std::string OpenedDescription() {
    const char* quickTask = g_shownRequest.manual.quickTaskName;
    return quickTask[0] ? std::string(quickTask) + ": " : std::string();
}

// A manual task's Job Jacket as it was shown.
void RecordManualJacket() {
    JacketCall call = {};
    call.kind = g_shownRequest.kind;
    call.description = OpenedDescription();
    TaskFlowTest::s_calls.push_back(call);
}

JobJacketAnswer PersonAtAnyJobJacket(HWND owner) {
    if (g_shownRequest.kind == kRequestJobJacket) return PersonAtTheJobJacket(owner);
    if (s_meanwhile && TaskFlowTest::s_calls.empty()) s_meanwhile();
    RecordManualJacket();
    const ManualSpan& span = g_shownRequest.manual;
    DocumentRecord manual;
    memset(&manual, 0, sizeof manual);
    manual.task = g_shownRequest.task;
    // Typed after what the Job Jacket opened with.
    CopyText(manual.task.description, (OpenedDescription() + kManualWork).c_str());
    CopyText(manual.task.client, ClientFor(kManualWork).c_str());
    manual.start = static_cast<uint32_t>(span.start);
    manual.end = static_cast<uint32_t>(span.stop);
    manual.elapsedMs = (manual.end - manual.start) * 1000;
    manual.billingSeconds = span.elapsedMs / 1000;
    manual.state = kDocHasJobData;
    FinishTask(kNoIndex, kNoIndex, &manual);
    return JobJacketAnswer::kCaptured;
}

void PressClockButton(int button) {
    const RECT& r = g_skin.buttons[button];
    LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    SendMessageA(g_mainWindow, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(g_mainWindow, WM_LBUTTONUP, 0, at);
}

// A second at a time, as the polls count the manual clock.
void Advance(uint32_t seconds) {
    for (uint32_t second = 0; second < seconds; ++second) {
        FakeClock::ms += 1000;
        FakeClock::now += 1;
        g_lastPollTime = static_cast<uint32_t>(FakeClock::now);
        UpdateElapsedTime();
    }
}

// Each journal's description, elapsed and billing seconds.
struct Booked {
    std::string description;
    uint32_t elapsedSeconds;
    uint32_t billingSeconds;
    std::string application;
    bool operator==(const Booked& o) const {
        return description == o.description && elapsedSeconds == o.elapsedSeconds &&
               billingSeconds == o.billingSeconds && application == o.application;
    }
};
void PrintTo(const Booked& b, std::ostream* out) {
    *out << b.description << " " << b.elapsedSeconds << " s open, " << b.billingSeconds << " s billed, under "
         << b.application;
}

}  // namespace

// A manual clock that runs (or is paused) when the program ends is put
// before the person like an open document, and its task booked once with
// the clock's time: at the close, and at the end of the session (asked at
// its question). Over the end of a session that no Job Jacket may follow,
// the cache file keeps it for the next start.
TEST_F(ExitRequests, AManualClockRunningAtTheEndIsBookedOnceWithItsTime) {
    struct Case {
        const char* name;
        bool paused;
        void (*end)();
    };
    const Case cases[] = {
        {"close", false, [] { SendMessageA(g_mainWindow, WM_CLOSE, 0, 0); }},
        {"close, paused", true, [] { SendMessageA(g_mainWindow, WM_CLOSE, 0, 0); }},
        {"end of the session",
         false,
         [] {
             EXPECT_EQ(SendMessageA(g_mainWindow, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), 1);
             SendMessageA(g_mainWindow, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
         }},
    };
    g_jobJacketDialog = PersonAtAnyJobJacket;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartAgain();
        FreshHistory();
        g_appSlots = BuildTable({{kCodeDraft, "Drafter", {}}});
        const time_t started = FakeClock::now;
        PressClockButton(kButtonStart);
        ASSERT_TRUE(ManualClockRunning());
        Advance(90);
        if (c.paused) {
            PressClockButton(kButtonPause);
            Advance(30);  // not counted
        }
        c.end();
        PumpMessages();
        EXPECT_EQ(s_ends, 1);
        EXPECT_FALSE(ManualClockRunning());
        ASSERT_EQ(s_calls.size(), 1u);
        EXPECT_EQ(s_calls[0].kind, static_cast<uint32_t>(kRequestStopManual)) << "the clock's own Job Jacket";
        std::vector<Booked> booked;
        for (const JournalRecord& record : Journals())
            booked.push_back({FieldText(record.description), SwapBytes32(record.elapsed) / 60,
                              SwapBytes32(record.billing), FieldText(record.application)});
        uint32_t open = static_cast<uint32_t>(FakeClock::now - started);
        EXPECT_EQ(booked, (std::vector<Booked>{{kManualWork, open, 90, kManualApplication}}));
        EXPECT_EQ(Rows().size(), 1u);
        EXPECT_TRUE(CachedStates().empty()) << "nothing of it left for the next start";
    }
}

// Over a kill, and over the end of a session under a Job Jacket (no other
// may come), the cache file carries the running clock's start and time to
// the next start, which asks for it and books it once, as a task of no
// application.
TEST_F(ExitRequests, AManualClockRunningOverAKillIsAskedForAtTheNextStart) {
    for (bool sessionEnded : {false, true}) {
        SCOPED_TRACE(sessionEnded ? "session ended under a Job Jacket" : "killed");
        StartAgain();
        g_jobJacketDialog = PersonAtAnyJobJacket;
        PressClockButton(kButtonStart);
        Advance(90);
        if (sessionEnded) {
            CloseAndQueue({"Plan.dwg"});
            s_meanwhile = [] {
                EXPECT_EQ(SendMessageA(g_mainWindow, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), 1);
                SendMessageA(g_mainWindow, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
            };
            SendMessageA(g_mainWindow, WM_CAPTURE_REQUEST, 0, 0);
            PumpMessages();
            EXPECT_EQ(s_ends, 1);
        } else {
            g_appSlots = BuildTable({{kCodeDraft, "Drafter", {}}});
            ASSERT_TRUE(SaveTaskTable(true)) << "as every poll saves it";
        }
        EXPECT_EQ(CachedStates()["<Undefined>"], static_cast<uint32_t>(kDocNeedsJobData));

        StartAsNextRun();
        RemoveTree(server_);
        CreateDirectoryA(server_.c_str(), nullptr);
        Advance(600);
        RestoreAndAnswer();
        ASSERT_EQ(s_calls.size(), 1u);
        EXPECT_EQ(s_calls[0].kind, static_cast<uint32_t>(kRequestStopManual))
            << "the manual task's own Job Jacket, where its description is typed";
        std::vector<Booked> booked;
        for (const JournalRecord& record : Journals()) {
            booked.push_back({FieldText(record.description), SwapBytes32(record.elapsed) / 60,
                              SwapBytes32(record.billing), FieldText(record.application)});
        }
        EXPECT_EQ(booked, (std::vector<Booked>{{kManualWork, 90, 90, kManualApplication}}))
            << "the time the clock had counted";
        EXPECT_EQ(FieldText(Journals()[0].client), ClientFor(kManualWork));
        EXPECT_TRUE(CachedStates().empty()) << "nothing of it left for the next start";
    }
}

namespace {

// What becomes of the stopped clock's Job Jacket before the program is killed.
enum class AtTheStop { kLeftUp, kAnswered, kCancelled };
AtTheStop s_atTheStop;
// The cache file as a kill under (or right after) that Job Jacket leaves it.
std::string s_leftByTheKill;
std::string s_cachePath;

JobJacketAnswer StopJacketThenKill(HWND owner) {
    JobJacketAnswer answer = JobJacketAnswer::kCancelled;
    if (s_atTheStop == AtTheStop::kAnswered) {
        answer = PersonAtAnyJobJacket(owner);
    } else {
        RecordManualJacket();
        // The person's Cancel, as the dialog takes it.
        if (s_atTheStop == AtTheStop::kCancelled) OnJobJacketWithDescriptionCommand(nullptr, IDCANCEL, 0);
    }
    s_leftByTheKill = ReadFileBytes(s_cachePath);
    return answer;
}

}  // namespace

// The clock stopped by its end button or a task button: its task is on the
// disk while its Job Jacket is up, so a kill there loses nothing. The next
// start asks for it once, in the manual task's Job Jacket, opened as at its
// stop (with the quick task's name, the caret after it), with the span and
// the time the clock had counted; answered before the kill, it is booked once
// and not asked again; cancelled, it is gone. (The end button's task is kept
// as earlier versions kept every clock's task: their files read alike.)
TEST_F(ExitRequests, AStoppedClocksTaskOutlivesAKillUnderItsJobJacket) {
    struct Case {
        const char* name;
        int button;
        AtTheStop atTheStop;
        bool askedNextStart;
        bool booked;
        const char* opened;  // what the description opens with
    };
    const Case cases[] = {
        {"end button, left up", kButtonEnd, AtTheStop::kLeftUp, true, true, ""},
        {"Meeting button, left up", kButtonFirstQuick + 1, AtTheStop::kLeftUp, true, true, "Meeting: "},
        {"Ideas button, left up", kButtonFirstQuick + 4, AtTheStop::kLeftUp, true, true, "Ideas: "},
        {"end button, answered", kButtonEnd, AtTheStop::kAnswered, false, true, ""},
        {"Meeting button, answered", kButtonFirstQuick + 1, AtTheStop::kAnswered, false, true, "Meeting: "},
        {"end button, cancelled", kButtonEnd, AtTheStop::kCancelled, false, false, ""},
    };
    s_cachePath = cache_;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartAgain();
        FreshHistory();
        ResetBookings();
        g_appSlots = BuildTable({{kCodeDraft, "Drafter", {}}});
        g_jobJacketDialog = StopJacketThenKill;
        s_atTheStop = c.atTheStop;
        s_leftByTheKill.clear();
        PressClockButton(kButtonStart);
        Advance(90);
        PressClockButton(c.button);
        ASSERT_EQ(s_calls.size(), 1u);
        EXPECT_EQ(s_calls[0].kind, static_cast<uint32_t>(kRequestStopManual));
        EXPECT_EQ(s_calls[0].description, c.opened);
        ASSERT_FALSE(s_leftByTheKill.empty()) << "the cache file holds the table";

        // From what the kill left.
        StartAsNextRun();
        WriteFileBytes(cache_, s_leftByTheKill);
        g_jobJacketDialog = PersonAtAnyJobJacket;
        Advance(600);
        RestoreAndAnswer();
        ASSERT_EQ(s_calls.size(), c.askedNextStart ? 1u : 0u);
        if (c.askedNextStart) {
            EXPECT_EQ(s_calls[0].kind, static_cast<uint32_t>(kRequestStopManual));
            EXPECT_EQ(s_calls[0].description, c.opened) << "opened as at its stop";
        }
        std::vector<Booked> booked;
        for (const JournalRecord& record : Journals())
            booked.push_back({FieldText(record.description), SwapBytes32(record.elapsed) / 60,
                              SwapBytes32(record.billing), FieldText(record.application)});
        std::vector<Booked> expected;
        if (c.booked) expected.push_back({std::string(c.opened) + kManualWork, 90, 90, kManualApplication});
        EXPECT_EQ(booked, expected) << "once, over both runs, with the clock's span and count";
        EXPECT_EQ(Rows().size(), c.booked ? 1u : 0u);
        EXPECT_TRUE(CachedStates().empty()) << "nothing of it left for a third start";
    }
}

// The end of the session may come while the question's Job Jackets are up,
// and the process be ended right after: the preferences saved then hold the
// person's own capture mode, not the one the question asks in.
TEST_F(ExitRequests, TheSessionsEndUnderTheQuestionsJobJacketsSavesThePersonsCaptureMode) {
    static std::string prefs;
    prefs = root_ / "HL_Pref.bin";
    static Preferences savedAtTheEnd;
    for (uint16_t mode : {kCaptureAssignAtOnce, kCaptureAskWhenNew, kCaptureAskWhenClosed}) {
        SCOPED_TRACE(mode);
        StartAgain();
        g_preferences.captureMode = mode;
        CopyText(g_prefsFilePath, prefs.c_str());
        DeleteFileA(prefs.c_str());
        g_appSlots = BuildTable({{kCodeDraft, "Drafter", {{"Plan.dwg", true, kDocNeedsJobData, 600},
                                                          {"Site.dwg", true, kDocNeedsJobData, 600}}}});
        s_meanwhile = [] {
            SendMessageA(g_mainWindow, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
            // What the file holds when the system may end the process.
            memset(&savedAtTheEnd, 0, sizeof savedAtTheEnd);
            EXPECT_EQ(ReadPreferencesFile(prefs.c_str(), savedAtTheEnd), PrefsFileResult::kRead);
        };
        EXPECT_EQ(SendMessageA(g_mainWindow, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), 1);
        PumpMessages();
        ASSERT_FALSE(s_calls.empty());
        EXPECT_EQ(s_calls[0].captureMode, kCaptureAskWhenClosed) << "the question asks as at a close";
        EXPECT_EQ(savedAtTheEnd.captureMode, mode);
        EXPECT_EQ(g_preferences.captureMode, mode);
    }
}

// The session ends under the question's first Job Jacket and the process is
// not ended at once: the question's Job Jackets are answered, and the
// documents restarted there, untouched, are not left for the next start.
TEST_F(ExitRequests, TheSessionsEndUnderTheQuestionLeavesNothingAnsweredThereForTheNextStart) {
    g_appSlots = BuildTable({{kCodeDraft, "Drafter", {{"Plan.dwg", true, kDocNeedsJobData, 600},
                                                      {"Site.dwg", true, kDocNeedsJobData, 600}}}});
    s_meanwhile = [] { SendMessageA(g_mainWindow, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF); };
    EXPECT_EQ(SendMessageA(g_mainWindow, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), 1);
    PumpMessages();
    EXPECT_EQ(s_ends, 1);
    ExpectEachOnceWithItsClient({"Plan.dwg", "Site.dwg"});
    EXPECT_TRUE(CachedStates().empty()) << "the next start asks for nothing";
}

namespace {

// A document the tracker first saw at this poll time, open, with keys typed.
void OpenDocumentSince(const char* name, uint32_t seenAt) {
    DocumentRecord added;
    memset(&added, 0, sizeof added);
    CopyText(added.name, name);
    CopyText(added.task.description, name);
    added.start = added.end = seenAt;
    added.elapsedMs = 30000;
    added.keystrokes = 12;
    added.mouseClicks = -1;
    added.windows = 1;
    added.state = kDocNeedsJobData;
    ASSERT_GE(AppendAryElement(EnsureDocumentsOf(0), &added), 0);
}

}  // namespace

// A log-off as people end a day: the session's question puts every open task
// before the person, then the log-off itself goes on (documents saved, the
// applications' own questions up, a program that takes its time) before the
// session ends. All that is the log-off, nobody's work: the documents still
// open restarted at the question, documents opened since and the manual
// clock's run since the question are dropped at the end, whatever keys,
// clicks or time they hold. The next start asks for nothing, and what was
// answered at the question is booked once.
TEST_F(ExitRequests, TheEndOfASessionDropsEverythingBegunAtItsQuestion) {
    struct Case {
        const char* name;
        void (*beforeQuestion)();
        void (*afterQuestion)();
        bool clockAsked;  // a clock's task of before the question is put before the person
    };
    const Case cases[] = {
        {"no poll since", [] {}, [] {}, false},
        {"keys typed into one, as saving it does",
         [] {},
         [] {
             g_lastPollTime += 8;
             ChangeDocument(0, 0, [](DocumentRecord& listed) {
                 listed.keystrokes = 6;
                 listed.elapsedMs = 4000;
             });
         },
         false},
        {"one left in front 14 s without input, under its application's question",
         [] {},
         [] {
             g_lastPollTime += 14;
             ChangeDocument(0, 1, [](DocumentRecord& listed) { listed.elapsedMs = 14000; });
         },
         false},
        {"a minute of keys and clicks in both",
         [] {},
         [] {
             g_lastPollTime += 60;
             for (int32_t doc : {0, 1})
                 ChangeDocument(0, doc, [](DocumentRecord& listed) {
                     listed.elapsedMs = 60000;
                     listed.keystrokes = 40;
                     listed.mouseClicks = 3;
                 });
         },
         false},
        {"a document opened since", [] {}, [] { OpenDocumentSince("Memo.dwg", g_lastPollTime + 5); }, false},
        {"the manual clock ran at the question",
         [] {
             PressClockButton(kButtonStart);
             Advance(45);
         },
         [] { Advance(20); },
         true},
        {"the manual clock was paused at the question",
         [] {
             PressClockButton(kButtonStart);
             Advance(45);
             PressClockButton(kButtonPause);
         },
         [] {
             PressClockButton(kButtonStart);  // resumed for the log-off's last seconds
             Advance(20);
         },
         true},
        {"the manual clock started since",
         [] {},
         [] {
             PressClockButton(kButtonStart);
             Advance(30);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartAgain();
        FreshHistory();
        g_jobJacketDialog = PersonAtAnyJobJacket;
        const uint32_t pollBefore = g_lastPollTime;
        g_appSlots = BuildTable({{kCodeDraft, "Drafter", {{"Plan.dwg", true, kDocNeedsJobData, 600},
                                                          {"Site.dwg", true, kDocNeedsJobData, 600}}}});
        c.beforeQuestion();
        EXPECT_EQ(SendMessageA(g_mainWindow, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), 1);
        PumpMessages();
        ASSERT_EQ(s_calls.size(), c.clockAsked ? 3u : 2u) << "each open task put before the person once";
        c.afterQuestion();
        SendMessageA(g_mainWindow, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
        PumpMessages();
        EXPECT_EQ(s_ends, 1);
        EXPECT_EQ(s_calls.size(), c.clockAsked ? 3u : 2u) << "nothing asked again at the end";
        EXPECT_TRUE(CachedStates().empty()) << "the next start asks for nothing";
        EXPECT_FALSE(ManualClockRunning()) << "the clock's run since the question is dropped";
        std::multimap<std::string, std::string> expected = {{"Plan.dwg", ClientFor("Plan.dwg")},
                                                            {"Site.dwg", ClientFor("Site.dwg")}};
        if (c.clockAsked) expected.emplace(kManualWork, ClientFor(kManualWork));
        EXPECT_EQ(DeliveredClients(), expected) << "what was answered at the question, once";
        g_lastPollTime = pollBefore;
    }
}

namespace {
std::string s_cacheAtTheEnd;
std::string s_cacheFile;
}  // namespace

// The session ends under the question's first Job Jacket, and the system
// ends the process as soon as the end-session message returns: the tasks of
// before the question that were not answered (the documents, the clock's
// task) are in the cache file, and nothing begun at the question is (the
// clock goes on only once the question's Job Jackets are answered). The next
// start asks for each of them once.
TEST_F(ExitRequests, AKillAtTheEndUnderTheQuestionsJobJacketLeavesWhatWasNotAnswered) {
    g_jobJacketDialog = PersonAtAnyJobJacket;
    g_appSlots = BuildTable({{kCodeDraft, "Drafter", {{"Plan.dwg", true, kDocNeedsJobData, 600},
                                                      {"Site.dwg", true, kDocNeedsJobData, 600}}}});
    PressClockButton(kButtonStart);
    Advance(45);
    s_cacheFile = cache_;
    s_meanwhile = [] {
        SendMessageA(g_mainWindow, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
        s_cacheAtTheEnd = ReadFileBytes(s_cacheFile);
    };
    EXPECT_EQ(SendMessageA(g_mainWindow, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), 1);
    PumpMessages();
    ASSERT_FALSE(s_calls.empty());
    EXPECT_EQ(s_calls[0].kind, static_cast<uint32_t>(kRequestStopManual)) << "the clock's Job Jacket first";

    // From what the end left.
    StartAsNextRun();
    FreshHistory();
    RemoveTree(server_);
    CreateDirectoryA(server_.c_str(), nullptr);
    WriteFileBytes(cache_, s_cacheAtTheEnd);
    RestoreAndAnswer();
    ASSERT_EQ(s_calls.size(), 3u) << "the clock's task and both documents, once each";
    std::vector<Booked> clocks;
    for (const JournalRecord& record : Journals())
        if (FieldText(record.application) == kManualApplication)
            clocks.push_back({FieldText(record.description), SwapBytes32(record.elapsed) / 60,
                              SwapBytes32(record.billing), kManualApplication});
    EXPECT_EQ(clocks, (std::vector<Booked>{{kManualWork, 45, 45, kManualApplication}}))
        << "the clock's task of before the question, and no run of it since";
    EXPECT_TRUE(CachedStates().empty());
}

// A cancelled end (another program refused it, or the person cancelled)
// leaves the manual clock as the person had it: the question's Job Jacket
// booked the clock's time until the question; a clock that ran goes on
// counting from the question, a paused one stays paused, a stopped one stays
// stopped, and the time since the question is booked at the clock's next stop.
TEST_F(ExitRequests, ACancelledEndLeavesTheManualClockAsThePersonHadIt) {
    struct Case {
        const char* name;
        void (*before)();
        bool running, paused;
        void (*after)();
        uint32_t billedAfter;  // seconds booked at the stop after the cancel
    };
    const Case cases[] = {
        {"running",
         [] {
             PressClockButton(kButtonStart);
             Advance(20);
         },
         true, false, [] { Advance(60); }, 60},
        {"paused",
         [] {
             PressClockButton(kButtonStart);
             Advance(20);
             PressClockButton(kButtonPause);
             Advance(10);
         },
         true, true,
         [] {
             Advance(30);  // still paused: not counted
             PressClockButton(kButtonStart);
             Advance(40);
         },
         40},
        {"stopped", [] {}, false, false, [] {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartAgain();
        FreshHistory();
        g_jobJacketDialog = PersonAtAnyJobJacket;
        g_appSlots = BuildTable({{kCodeDraft, "Drafter", {}}});
        c.before();
        EXPECT_EQ(SendMessageA(g_mainWindow, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), 1);
        PumpMessages();
        ASSERT_EQ(s_calls.size(), c.running ? 1u : 0u) << "the clock's task put before the person at the question";
        SendMessageA(g_mainWindow, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);
        PumpMessages();
        EXPECT_EQ(s_ends, 0);
        EXPECT_EQ(ManualClockRunning(), c.running);
        EXPECT_EQ(g_timerPaused, c.paused);
        if (c.running) {
            EXPECT_EQ(g_manualElapsedMs, 0u) << "its face counts from the question";
            EXPECT_EQ(CachedStates().count("<Undefined>"), 1u) << "its run since the question is on the disk";
        }
        c.after();
        if (c.running) PressClockButton(kButtonEnd);
        std::vector<uint32_t> billed;
        for (const JournalRecord& record : Journals()) billed.push_back(SwapBytes32(record.billing));
        std::vector<uint32_t> expected;
        if (c.running) expected = {20, c.billedAfter};
        std::sort(billed.begin(), billed.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(billed, expected) << "the clock's time before the question, then the time since";
    }
}

// A close or the end of the session dispatched by a start-up message box
// (a damaged settings file's), before the restore has read the cache file:
// nothing is written over the file or deletes it. A close waits for the
// start-up and its restore; after the session's end the file stays for the
// next start, which asks for each of its tasks once.
TEST_F(ExitRequests, AnEndDuringTheStartUpLeavesTheLastRunsTasksForTheRestore) {
    struct Case {
        const char* name;
        void (*underTheBox)();
        bool askedThisRun;
    } cases[] = {
        {"close", [] { SendMessageA(g_mainWindow, WM_CLOSE, 0, 0); }, true},
        {"end of the session",
         [] {
             SendMessageA(g_mainWindow, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
             SendMessageA(g_mainWindow, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartAgain();
        HGLOBAL previousRun = BuildTable({{kCodeDraft, "Drafter", {{"Plan.dwg", true, kDocNeedsJobData, 600},
                                                                   {"Site.dwg", true, kDocNeedsJobData, 600}}}});
        ASSERT_TRUE(WriteTaskCache(cache_.c_str(), kFlowNow - 60, 0, previousRun));
        FreeTable(previousRun);
        const std::string left = ReadFileBytes(cache_);
        g_appSlots = BuildTable({{kCodeDraft, "Drafter", {}}});
        UseCacheFile(cache_.c_str());
        {
            WorkInProgress startingUp;
            c.underTheBox();
            EXPECT_EQ(s_ends, 0) << "not under the start-up";
            EXPECT_TRUE(ReadFileBytes(cache_) == left) << "nothing written over the last run's tasks";
            RestorePendingTasks();
        }
        PumpMessages();  // the message loop
        EXPECT_EQ(s_ends, 1);
        if (c.askedThisRun) {
            EXPECT_EQ(s_calls.size(), 2u);
            ExpectEachOnceWithItsClient({"Plan.dwg", "Site.dwg"});
            EXPECT_FALSE(FileExists(cache_));
            continue;
        }
        EXPECT_TRUE(s_calls.empty()) << "no Job Jacket after the session's end";
        EXPECT_TRUE(ReadFileBytes(cache_) == left) << "left for the next start";

        StartAsNextRun();
        UseCacheFile(cache_.c_str());
        RestoreAndAnswer();
        EXPECT_EQ(s_calls.size(), 2u);
        ExpectEachOnceWithItsClient({"Plan.dwg", "Site.dwg"});
        EXPECT_TRUE(CachedStates().empty());
    }
}

}  // namespace

namespace {
bool s_boxUp;

BOOL CALLBACK AnswerBox(HWND window, LPARAM) {
    char name[16] = "";
    GetClassNameA(window, name, sizeof name);
    if (strcmp(name, "#32770") == 0 && IsWindowVisible(window)) PostMessageA(window, WM_COMMAND, IDOK, 0);
    return TRUE;
}

// Inside the box's own loop: the close box is pressed, then the box answered.
void CALLBACK CloseThenAnswerTheBox(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    PostMessageA(g_mainWindow, WM_CLOSE, 0, 0);
    EnumThreadWindows(GetCurrentThreadId(), AnswerBox, 0);
}
}  // namespace

// A message box runs a loop of its own, as the menu's dialogs do: the close
// it dispatches waits for the box, and the code that asked goes on unharmed.
TEST_F(ExitRequests, AnEndAskedForUnderAMessageBoxComesAfterIt) {
    SeamsGuard seams;
    g_seams.messageBox = DefaultSeams().messageBox;
    g_shutDownRoutine = [] {
        ++s_ends;
        s_endedUnderAJacket |= s_boxUp;
    };
    SetTimer(nullptr, 0, 50, CloseThenAnswerTheBox);
    s_boxUp = true;
    g_seams.messageBox(g_mainWindow, "A booking could not be written.", "Hourloom", MB_OK);
    s_boxUp = false;
    EXPECT_EQ(s_ends, 0) << "not under the box";
    PumpMessages();
    EXPECT_EQ(s_ends, 1);
    EXPECT_FALSE(s_endedUnderAJacket);
}
