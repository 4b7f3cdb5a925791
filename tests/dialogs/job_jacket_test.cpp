// The Job Jacket driven as a person would: the real dialog is created, a
// timer of the test fills its controls and presses Capture or Cancel, and the
// test checks what was saved (the listed document, the task history row, the
// current task, the day total, the journal and the client list).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../capture/task_flow_fixture.h"
#include "dialog_script.h"
#include "foundation/app_state.h"
#include "capture/document_list.h"
#include "capture/request_queue.h"
#include "capture/task_table.h"
#include "database/client_tables.h"
#include "database/db_table.h"
#include "database/job_history_table.h"
#include "database/table_set.h"
#include "dialogs/job_jacket.h"
#include "foundation/global_array.h"
#include "foundation/preferences.h"
#include "foundation/session_state.h"
#include "foundation/text.h"
#include "resources/job_jacket_ids.h"

namespace {

// The text of the common box shown for an empty or blank field; the refused-field cases compare
// the recorded box text with it.
constexpr char kIncomplete[] = "Please fill out the dialog.";
// TypeIntoClient finds the edit control by this id inside the client combo box, so characters
// arrive where a person's typing would land rather than at the combo itself.
constexpr int kComboEditId = 1001;  // the edit part of a drop-down combo box

// Stands in for the task history table: keeps every task it is given.
class RecordingHistory : public CJobHistoryTable {
public:
    // Built with default table settings; every override only records and reports success, so no
    // table storage is used.
    RecordingHistory() : CJobHistoryTable(TableSettings{}) {}
    // Copies the record it is given, so the checks see the task as it was when it was booked. Each
    // call returns 1.
    uint32_t AddTask(const DocumentRecord* document, uint32_t applicationId) override {
        rows.push_back(*document);
        codes.push_back(applicationId);
        return 1;
    }
    // SaveTask and AddTaskRow both go through AddTask, so whichever of the three the dialog calls,
    // exactly one row and one code are recorded and rows stays in step with codes.
    bool SaveTask(const DocumentRecord* document, uint32_t applicationId) override {
        AddTask(document, applicationId);
        return true;
    }
    bool AddTaskRow(const DocumentRecord* document, uint32_t applicationId) override {
        AddTask(document, applicationId);
        return true;
    }
    // rows[i] and codes[i] come from the same call; the tests read codes to check which
    // application the task was booked under.
    std::vector<DocumentRecord> rows;
    std::vector<uint32_t> codes;
};

// Stands in for the client table: keeps the names of each saved list.
class RecordingClientTable : public CClientTable {
public:
    RecordingClientTable() : CClientTable(TableSettings{}) {}
    // Starts at index 1 because the fixture's SetSize(1) leaves slot 0 empty; the recorded names
    // therefore line up with ClientNames() and can be compared whole.
    void SaveClientList(CClientList* list) override {
        std::vector<std::string> names;
        for (uint32_t i = 1; i < list->GetCount(); ++i) names.push_back(MemberText(list->CopyAt(i).name));
        saves.push_back(names);
    }
    // A working table holds one row per client of the last save.
    bool IsOpen() override { return !failing; }
    // While failing is set the table reports itself closed with no rows. The failing-store test
    // expects this to produce a box saying the client could not be saved.
    uint32_t GetRecordCount() override {
        return failing || saves.empty() ? 0 : static_cast<uint32_t>(saves.back().size());
    }
    std::vector<std::vector<std::string>> saves;
    // Set only by the failing-store test; every test gets a new fixture, so it starts false.
    bool failing = false;
};

// Sends one WM_CHAR per character with a repeat count of 1, so the combo's type-ahead handling
// runs as it does for key presses; "\b" sends a backspace the same way.
void TypeIntoClient(HWND dialog, const char* keys) {
    HWND edit = GetDlgItem(GetDlgItem(dialog, IDC_JJ_CLIENT), kComboEditId);
    for (const char* key = keys; *key; ++key) SendMessageA(edit, WM_CHAR, static_cast<WPARAM>(*key), 1);
}

// Each test starts with fresh recording tables, a client list of Acme, Birchwood and Corax behind
// an empty slot 0, and one open Draft document, plan.dwg, that still needs job data.
class JobJacketTest : public TaskFlowTest {
protected:
    void SetUp() override {
        TaskFlowTest::SetUp();
        // The dialog resources are loaded from the test executable's own module.
        g_instance = GetModuleHandleA(nullptr);
        g_jobJacketDialog = RunJobJacketDialog;
        // The globals point at fixture members; TearDown clears them before the members are
        // destroyed with the fixture.
        g_jobHistoryTable = &history_;
        g_clientTable = &clients_;
        g_comboScratch = new CArray64();
        g_clientList = new CClientList();
        // Slot 0 is reserved, so the clients sit at 1, 2 and 3; that is why selecting Corax gives
        // selection 3 in the preselection test.
        g_clientList->SetSize(1);
        for (const char* name : {"Acme", "Birchwood", "Corax"}) AddClient(name);
        // Application kCodeDraft with one open document flagged kDocNeedsJobData, so the request
        // for document (0, 0) addresses plan.dwg.
        g_appSlots = BuildTable({{kCodeDraft, "Draft", {{"plan.dwg", true, kDocNeedsJobData, 0}}}});
        // Elapsed time 1 h 52 min 40 s = 6760 s. In 15-minute blocks that is 7 blocks (105 min)
        // with 7 min 40 s left. The remainder is at least the 1-minute round-to, so the prefill
        // gains a block: 120 min, shown as 2:00.
        ChangeDocument(0, 0, [](DocumentRecord& d) { d.elapsedMs = (3600 + 52 * 60 + 40) * 1000; });
        g_preferences.captureMode = kCaptureAskWhenClosed;
        g_preferences.allowTimeEdit = 1;
        g_preferences.timeBlockMinutes = 15;
        g_preferences.roundToMinutes = 1;
        // Zeroed so every field a test leaves alone reads as an empty string; only the description
        // is set here.
        memset(&g_jobJacketTask, 0, sizeof g_jobJacketTask);
        CopyText(g_jobJacketTask.description, "plan.dwg");
        // No quick task by default; the manual description test sets one to check the "Phone
        // Call:" case.
        g_quickTaskName[0] = '\0';
    }
    void TearDown() override {
        g_jobHistoryTable = nullptr;
        g_clientTable = nullptr;
        FreeClientList(g_clientList);
        g_clientList = nullptr;
        delete g_comboScratch;
        g_comboScratch = nullptr;
        TaskFlowTest::TearDown();
    }
    // Each client gets its own job array with an empty slot 0, the same layout as the client list
    // itself.
    static void AddClient(const char* name) {
        ClientEntry client = {};
        CopyText(client.name, name);
        client.jobs = new CJobEntryArray();
        client.jobs->SetSize(1);
        g_clientList->TypedAdd(client);
    }
    // Skips slot 0 just as SaveClientList does, so the in-memory list and a recorded save compare
    // equal.
    static std::vector<std::string> ClientNames() {
        std::vector<std::string> names;
        for (uint32_t i = 1; i < g_clientList->GetCount(); ++i) names.push_back(MemberText(g_clientList->CopyAt(i).name));
        return names;
    }
    // Opens the dialog of this request kind and runs the script in it.
    static JobJacketAnswer Run(uint32_t kind, std::function<void(HWND)> script) {
        return Run(kind == kRequestJobJacket ? DocumentRequest(0, 0, g_jobJacketTask)
                                             : ManualRequest(kind, g_jobJacketTask),
                   std::move(script));
    }
    // Opens the dialog of a request made earlier.
    static JobJacketAnswer Run(const CaptureRequest& request, std::function<void(HWND)> script) {
        // The dialog is shown for whatever g_shownRequest holds when it opens.
        g_shownRequest = request;
        // Stays kCancelled if ShowJobJacketDialog never runs.
        JobJacketAnswer answer = JobJacketAnswer::kCancelled;
        DialogScript driver;
        // The script runs from the test's timer in the window captioned "Hourloom Job Jacket"
        // while ShowJobJacketDialog is in its modal loop. A false result means the dialog was
        // never found, and the test fails with the streamed message.
        EXPECT_TRUE(driver.In("Hourloom Job Jacket", std::move(script)).Run([&] {
            answer = ShowJobJacketDialog(nullptr);
        })) << "the dialog opened";
        return answer;
    }
    static DocumentRecord Listed() {
        DocumentRecord d;
        // Zeroed first so any field ReadDocument leaves unwritten compares as empty;
        // ReadDocument's result is not checked here.
        memset(&d, 0, sizeof d);
        ReadDocument(0, 0, &d);
        return d;
    }

    RecordingHistory history_;
    RecordingClientTable clients_;
};

// The description, hours and minutes keep the dialog's prefill unless the script puts text there
// before calling.
void FillAndCapture(HWND dialog, const char* client, const char* task, const char* comment) {
    PutText(dialog, IDC_JJ_CLIENT, client);
    PutText(dialog, IDC_JJ_TASK, task);
    PutText(dialog, IDC_JJ_COMMENT, comment);
    Press(dialog, IDOK);
}

TEST_F(JobJacketTest, CaptureWhenClosedSavesBooksAndFinishesTheDocumentsTask) {
    std::string hours, minutes, description;
    // The fields are read before anything is typed, so they hold the prefill for the 6760-second
    // document.
    JobJacketAnswer answer = Run(kRequestJobJacket, [&](HWND dialog) {
        hours = ItemText(dialog, IDC_JJ_HOURS);
        minutes = ItemText(dialog, IDC_JJ_MINUTES);
        description = ItemText(dialog, IDC_JJ_DESCRIPTION);
        // Lower-case "acme" is typed; the checks below expect the list's spelling, "Acme",
        // everywhere it is stored.
        FillAndCapture(dialog, "acme", "J-100", "site plan");
    });
    EXPECT_EQ(answer, JobJacketAnswer::kCaptured);
    EXPECT_EQ(description, "plan.dwg");
    // 1 h 52 min 40 s in 15-minute blocks is two whole hours, not 2 h 1 min.
    EXPECT_EQ(hours, "2");
    EXPECT_EQ(minutes, "0");
    DocumentRecord listed = Listed();
    // Exactly these two flags, so kDocNeedsJobData has been cleared.
    EXPECT_EQ(listed.state, static_cast<uint32_t>(kDocHasJobData | kDocBooked)) << "booked, never to be booked again";
    // 7200 s is the prefilled 2:00, not the 6760 s that elapsed.
    EXPECT_EQ(listed.billingSeconds, 7200u);
    EXPECT_STREQ(listed.task.client, "Acme");  // the list's spelling
    EXPECT_STREQ(listed.task.jobNumber, "J-100");
    EXPECT_STREQ(listed.task.comment, "site plan");
    ASSERT_EQ(history_.rows.size(), 1u);
    EXPECT_STREQ(history_.rows[0].task.client, "Acme");
    EXPECT_EQ(history_.codes[0], kCodeDraft);
    EXPECT_STREQ(g_currentTask.client, "Acme");  // the same case as the history
    // The day total grows by the billed 7200 s.
    EXPECT_EQ(g_dayTotalSeconds, 7200u);
    EXPECT_EQ(DeliveredDescriptions(), std::vector<std::string>{"plan.dwg"});
    EXPECT_TRUE(clients_.saves.empty());  // a known client changes no table
    EXPECT_TRUE(MessageBoxRecorder::boxes.empty());
}

// Whatever names another request in g_shownRequest while a Job Jacket
// is up (another Job Jacket's request), its answer goes to the document it shows.
TEST_F(JobJacketTest, TheAnswerGoesToTheDocumentTheJobJacketShows) {
    // Rebuilt with two documents, so request (0, 1) names a real second document that could be
    // wrongly booked.
    FreeTable(g_appSlots);
    g_appSlots = BuildTable({{kCodeDraft, "Draft", {{"plan.dwg", true, kDocNeedsJobData, 0},
                                                    {"site.dwg", true, kDocNeedsJobData, 0}}}});
    std::string description;
    Run(kRequestJobJacket, [&](HWND dialog) {
        description = ItemText(dialog, IDC_JJ_DESCRIPTION);
        TaskRecord site = g_jobJacketTask;
        CopyText(site.description, "site.dwg");
        // The shown request is replaced while the dialog is up. The checks below require the
        // answer to still land on plan.dwg and site.dwg to stay untouched.
        g_shownRequest = DocumentRequest(0, 1, site);
        FillAndCapture(dialog, "Birchwood", "J-7", "");
    });
    EXPECT_EQ(description, "plan.dwg");
    DocumentRecord plan, site;
    ASSERT_TRUE(ReadDocument(0, 0, &plan));
    ASSERT_TRUE(ReadDocument(0, 1, &site));
    EXPECT_STREQ(plan.task.client, "Birchwood");
    EXPECT_TRUE(plan.state & kDocBooked);
    EXPECT_STREQ(site.task.client, "");
    EXPECT_EQ(site.state, static_cast<uint32_t>(kDocNeedsJobData));
    EXPECT_EQ(DeliveredDescriptions(), std::vector<std::string>{"plan.dwg"});
}

// Each case cancels, so only the prefill is compared and the document is never booked between
// iterations.
TEST_F(JobJacketTest, BillingPrefillRoundsToBlocksAndRaisesOnlyShortTasks) {
    struct Case {
        uint32_t seconds, block, roundTo;
        const char* hours;
        const char* minutes;
    };
    // With round-to 10, 20 minutes is one block plus 5 left; 5 is under the round-to, so it shows
    // 0:15. 25 minutes leaves 10, which gains a block to 0:30. The 30-second case is below its
    // round-to of 5 and is raised to 0:05.
    const Case cases[] = {
        {3600, 15, 1, "1", "0"},       // a whole hour stays a whole hour
        {8 * 60, 15, 10, "0", "10"},   // below the round-to: raised to it
        {20 * 60, 15, 10, "0", "15"},  // one block, remainder under the round-to
        {25 * 60, 15, 10, "0", "30"},  // remainder at the round-to: one more block
        {30, 15, 5, "0", "5"},
    };
    for (const Case& c : cases) {
        g_preferences.timeBlockMinutes = c.block;
        g_preferences.roundToMinutes = c.roundTo;
        ChangeDocument(0, 0, [&](DocumentRecord& d) { d.elapsedMs = c.seconds * 1000; });
        std::string hours, minutes;
        Run(kRequestJobJacket, [&](HWND dialog) {
            hours = ItemText(dialog, IDC_JJ_HOURS);
            minutes = ItemText(dialog, IDC_JJ_MINUTES);
            Press(dialog, IDCANCEL);
        });
        EXPECT_EQ(hours, c.hours) << c.seconds << " s";
        EXPECT_EQ(minutes, c.minutes) << c.seconds << " s";
    }
}

TEST_F(JobJacketTest, RefusedFieldsKeepTheDialogOpenAndSaveNothing) {
    // 64 characters, one more than the 63 the refusal messages name.
    const std::string longText(64, 'x');
    // An empty field is pointed out by the common box; a text longer than a
    // task keeps is named with its limit.
    const std::string tooLongClient = "The Client field can hold at most 63 characters; it has 64. Please shorten it.";
    const std::string tooLongTask = "The Task field can hold at most 63 characters; it has 64. Please shorten it.";
    struct Case {
        uint32_t kind;
        std::string client, task;
        int refused;
        std::string message, caption;
    };
    // The last row checks that a manual start refuses an empty client the same way a document's
    // Job Jacket does.
    const Case cases[] = {
        {kRequestJobJacket, "", "J-1", IDC_JJ_CLIENT, kIncomplete, "Dialog Incomplete"},
        {kRequestJobJacket, "   ", "J-1", IDC_JJ_CLIENT, kIncomplete, "Dialog Incomplete"},  // blanks are no name
        {kRequestJobJacket, "Acme", "", IDC_JJ_TASK, kIncomplete, "Dialog Incomplete"},
        {kRequestJobJacket, longText, "J-1", IDC_JJ_CLIENT, tooLongClient, "Hourloom"},
        {kRequestJobJacket, "Acme", longText, IDC_JJ_TASK, tooLongTask, "Hourloom"},
        {kRequestStartManual, "", "J-1", IDC_JJ_CLIENT, kIncomplete, "Dialog Incomplete"},
    };
    for (const Case& c : cases) {
        // Cleared per case so each case sees only its own box.
        MessageBoxRecorder::boxes.clear();
        bool stillOpen = false;
        int focused = 0;
        JobJacketAnswer answer = Run(c.kind, [&](HWND dialog) {
            PutText(dialog, IDC_JJ_CLIENT, c.client);
            PutText(dialog, IDC_JJ_TASK, c.task);
            Press(dialog, IDOK);
            // Read after the OK press has been handled; a refused field must leave the dialog open
            // and visible.
            stillOpen = IsWindow(dialog) && IsWindowVisible(dialog);
            HWND focus = GetFocus();
            // Focus may sit in the edit child of the client combo. Taking its parent then yields
            // the combo's id, so IDC_JJ_CLIENT matches whether focus is on a plain control or
            // inside the combo.
            focused = GetDlgCtrlID(GetParent(focus) == dialog ? focus : GetParent(focus));
            // Closing with Cancel lets Run return, so every case ends kCancelled.
            Press(dialog, IDCANCEL);
        });
        SCOPED_TRACE("client \"" + c.client + "\", task \"" + c.task + "\"");
        EXPECT_EQ(answer, JobJacketAnswer::kCancelled);
        EXPECT_TRUE(stillOpen);
        EXPECT_EQ(focused, c.refused);
        ASSERT_EQ(MessageBoxRecorder::boxes.size(), 1u);
        EXPECT_EQ(MessageBoxRecorder::boxes[0].text, c.message);
        EXPECT_EQ(MessageBoxRecorder::boxes[0].caption, c.caption);
    }
    // None of the six refused cases booked, listed or saved anything.
    EXPECT_TRUE(history_.rows.empty());
    EXPECT_EQ(Listed().state, static_cast<uint32_t>(kDocNeedsJobData));
    EXPECT_EQ(g_dayTotalSeconds, 0u);
    EXPECT_TRUE(DeliveredDescriptions().empty());
    EXPECT_TRUE(clients_.saves.empty());
}

TEST_F(JobJacketTest, ManualTaskDescriptionIsLimitedAndDefaulted) {
    // 64 characters are refused, 63 saved, an empty one becomes "<Undefined>";
    // the blanks around it are never saved.
    const std::string tooLong(64, 'd'), longest(63, 'd');
    // A 64-character description is refused. The OK press inside FillAndCapture leaves the dialog
    // open, and the Cancel after it closes the dialog, so one box and no row result.
    Run(kRequestStartManual, [&](HWND dialog) {
        PutText(dialog, IDC_JJ_DESCRIPTION, tooLong);
        FillAndCapture(dialog, "Acme", "J-2", "");
        Press(dialog, IDCANCEL);
    });
    ASSERT_EQ(MessageBoxRecorder::boxes.size(), 1u);
    EXPECT_EQ(MessageBoxRecorder::boxes[0].text,
              "The Description field can hold at most 63 characters; it has 64. Please shorten it.");
    EXPECT_TRUE(history_.rows.empty());
    struct Case {
        const char* quickTask;
        const char* typed;  // nullptr: the description as the dialog shows it
        std::string saved;
    };
    // The saved descriptions are compared in order with history_.rows, one row per case.
    const Case cases[] = {
        {"", longest.c_str(), longest},
        {"", "", "<Undefined>"},
        {"", "  ", "<Undefined>"},
        {"Phone Call", nullptr, "Phone Call:"},  // nothing typed after the quick task's name
    };
    for (const Case& c : cases) {
        // Set before each run; the quick task's name is what the dialog prefills when nothing is
        // typed.
        CopyText(g_quickTaskName, c.quickTask);
        Run(kRequestStartManual, [&](HWND dialog) {
            if (c.typed) PutText(dialog, IDC_JJ_DESCRIPTION, c.typed);
            FillAndCapture(dialog, "Acme", "J-2", "");
        });
    }
    // Every case was captured, so four rows; the refused run before the loop added none.
    ASSERT_EQ(history_.rows.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(std::string(history_.rows[i].task.description), cases[i].saved);
}

TEST_F(JobJacketTest, ManualStartWithANewClientIsSavedFinishedAndListed) {
    bool billingEmpty = false;
    Run(kRequestStartManual, [&](HWND dialog) {
        // A manual start prefills no billing time; the saved row below has zero elapsed and zero
        // billing seconds.
        billingEmpty = ItemText(dialog, IDC_JJ_HOURS).empty() && ItemText(dialog, IDC_JJ_MINUTES).empty();
        PutText(dialog, IDC_JJ_DESCRIPTION, "Phone Call: supplier");
        FillAndCapture(dialog, "Zenith Ltd", "Z-1", "prices");
    });
    EXPECT_TRUE(billingEmpty);
    ASSERT_EQ(history_.rows.size(), 1u);
    const DocumentRecord& saved = history_.rows[0];
    // Start and end are both the fixture's kFlowNow, so a started manual task has no duration.
    EXPECT_EQ(saved.start, static_cast<uint32_t>(kFlowNow));
    EXPECT_EQ(saved.end, static_cast<uint32_t>(kFlowNow));
    EXPECT_EQ(saved.elapsedMs, 0u);
    EXPECT_EQ(saved.billingSeconds, 0u);
    EXPECT_EQ(DeliveredDescriptions(), std::vector<std::string>{"Phone Call: supplier"});
    // The new client is appended after the three listed ones.
    EXPECT_EQ(ClientNames(), (std::vector<std::string>{"Acme", "Birchwood", "Corax", "Zenith Ltd"}));
    ASSERT_EQ(clients_.saves.size(), 1u);
    // The table received the whole list once, including the new client.
    EXPECT_EQ(clients_.saves[0], ClientNames());
    EXPECT_TRUE(MessageBoxRecorder::boxes.empty());
}

TEST_F(JobJacketTest, ANewClientThatCannotBeStoredIsReportedAndTheTaskStillBooked) {
    // The client table now reports closed with no rows after a save.
    clients_.failing = true;
    Run(kRequestJobJacket, [&](HWND dialog) { FillAndCapture(dialog, "Zenith Ltd", "Z-1", ""); });
    ASSERT_EQ(MessageBoxRecorder::boxes.size(), 1u);
    // Only part of the message is checked, so the client's name may appear anywhere in it.
    EXPECT_NE(MessageBoxRecorder::boxes[0].text.find("could not be saved"), std::string::npos);
    // The task is still booked although the client could not be stored.
    EXPECT_EQ(history_.rows.size(), 1u);
    EXPECT_EQ(ClientNames(), (std::vector<std::string>{"Acme", "Birchwood", "Corax", "Zenith Ltd"}))
        << "the client stays in use for this run";
}

TEST_F(JobJacketTest, ManualStopShowsAndBooksTheTypedBillingTime) {
    // The manual clock ran 30 minutes: it started 1800 s before kFlowNow and stopped at kFlowNow.
    g_manualStartTime = kFlowNow - 1800;
    g_manualStopTime = kFlowNow;
    g_manualElapsedMs = 1800 * 1000;
    std::string shown;
    Run(kRequestStopManual, [&](HWND dialog) {
        shown = ItemText(dialog, IDC_JJ_HOURS) + ":" + ItemText(dialog, IDC_JJ_MINUTES);
        // The typed 1:15 replaces the shown 0:30; 1 × 3600 + 15 × 60 = 4500 s is booked to the row
        // and the day total instead of the 1800 s elapsed.
        PutText(dialog, IDC_JJ_HOURS, "1");
        PutText(dialog, IDC_JJ_MINUTES, "15");
        FillAndCapture(dialog, "Corax", "C-9", "");
    });
    EXPECT_EQ(shown, "0:30");
    // The stopped clock's elapsed count is reset to zero.
    EXPECT_EQ(g_manualElapsedMs, 0u);
    ASSERT_EQ(history_.rows.size(), 1u);
    EXPECT_EQ(history_.rows[0].billingSeconds, 4500u);
    EXPECT_EQ(g_dayTotalSeconds, 4500u);
    EXPECT_EQ(g_manualTaskRecord.start, static_cast<uint32_t>(kFlowNow - 1800));
    // No description was typed, so the delivered description is the default "<Undefined>".
    EXPECT_EQ(DeliveredDescriptions(), std::vector<std::string>{"<Undefined>"});
}

TEST_F(JobJacketTest, AskWhenNewSavesWithoutBookingOrFinishing) {
    g_preferences.captureMode = kCaptureAskWhenNew;
    // A billing time already on the document; it must survive, since this mode saves without
    // booking.
    ChangeDocument(0, 0, [](DocumentRecord& d) { d.billingSeconds = 600; });
    bool hoursEnabled = true;
    std::string billing;
    Run(kRequestJobJacket, [&](HWND dialog) {
        hoursEnabled = IsWindowEnabled(GetDlgItem(dialog, IDC_JJ_HOURS));
        billing = ItemText(dialog, IDC_JJ_HOURS) + ItemText(dialog, IDC_JJ_MINUTES);
        FillAndCapture(dialog, "Birchwood", "B-3", "");
    });
    EXPECT_FALSE(hoursEnabled);  // what is typed there would be ignored
    EXPECT_EQ(billing, "");
    EXPECT_EQ(Listed().billingSeconds, 600u);
    // Only kDocHasJobData: the need for job data is cleared, but the document is not booked.
    EXPECT_EQ(Listed().state, static_cast<uint32_t>(kDocHasJobData));
    // A history row is still written, though the day total and deliveries stay empty.
    EXPECT_EQ(history_.rows.size(), 1u);
    EXPECT_EQ(g_dayTotalSeconds, 0u);
    EXPECT_TRUE(DeliveredDescriptions().empty());
}

TEST_F(JobJacketTest, CancelAfterTypingANewClientChangesNothing) {
    Run(kRequestJobJacket, [](HWND dialog) {
        PutText(dialog, IDC_JJ_CLIENT, "Newcomer");
        PutText(dialog, IDC_JJ_TASK, "N-1");
        Press(dialog, IDCANCEL);
    });
    // Cancel leaves the document needing job data, its client empty and the client list as it was.
    EXPECT_EQ(Listed().state, static_cast<uint32_t>(kDocNeedsJobData));
    EXPECT_STREQ(Listed().task.client, "");
    EXPECT_EQ(ClientNames(), (std::vector<std::string>{"Acme", "Birchwood", "Corax"}));
    EXPECT_TRUE(history_.rows.empty());
    EXPECT_TRUE(clients_.saves.empty());
    EXPECT_EQ(g_dayTotalSeconds, 0u);
}

// One Job Jacket comes per task, all day long: the logo bitmap that each
// one's picture control loads must go with the dialog.
TEST_F(JobJacketTest, EachJobJacketGivesBackItsLogoBitmap) {
    // Both request kinds are checked, since each opens its own dialog.
    for (uint32_t kind : {kRequestJobJacket, kRequestStartManual}) {
        HGDIOBJ logo = nullptr;
        Run(kind, [&](HWND dialog) {
            // STM_GETIMAGE returns the bitmap handle the picture control holds while the dialog is
            // up.
            logo = reinterpret_cast<HGDIOBJ>(SendDlgItemMessageA(dialog, IDC_JJ_LOGO, STM_GETIMAGE, IMAGE_BITMAP, 0));
            Press(dialog, IDCANCEL);
        });
        ASSERT_NE(logo, nullptr) << "request kind " << kind;
        // Once the dialog is gone, GetObjectType returns 0 for a handle that no longer names a GDI
        // object, so the bitmap was deleted with its dialog.
        EXPECT_EQ(GetObjectType(logo), 0u) << "request kind " << kind;
    }
}

TEST_F(JobJacketTest, PreparedClientIsPreselectedOnlyOnAnExactMatch) {
    struct Case {
        const char* prepared;
        const char* shown;
        int32_t selection;
    };
    // "corax" matches Corax regardless of case and selects index 3. "Birch" is only a prefix, so
    // the field stays empty with selection 0; an empty name behaves the same.
    const Case cases[] = {{"corax", "Corax", 3}, {"Birch", "", 0}, {"", "", 0}};
    for (const Case& c : cases) {
        // The prepared client is set on the task before each request is made.
        CopyText(g_jobJacketTask.client, c.prepared);
        std::string shown;
        Run(kRequestJobJacket, [&](HWND dialog) {
            shown = ItemText(dialog, IDC_JJ_CLIENT);
            Press(dialog, IDCANCEL);
        });
        EXPECT_EQ(shown, c.shown) << c.prepared;
        EXPECT_EQ(g_clientSelection, c.selection) << c.prepared;
    }
}

TEST_F(JobJacketTest, TypeAheadCompletesButLetsAShorterNameBeTyped) {
    std::string completed, afterBackspace;
    Run(kRequestJobJacket, [&](HWND dialog) {
        // "Bi" is completed to Birchwood; the backspace then leaves only what was typed.
        TypeIntoClient(dialog, "Bi");
        completed = ItemText(dialog, IDC_JJ_CLIENT);
        TypeIntoClient(dialog, "\b");  // removes the completed part
        afterBackspace = ItemText(dialog, IDC_JJ_CLIENT);
        PutText(dialog, IDC_JJ_TASK, "B-1");
        // "Bi" is booked as typed and added to the client list as a new client.
        Press(dialog, IDOK);
    });
    EXPECT_EQ(completed, "Birchwood");
    EXPECT_EQ(afterBackspace, "Bi");
    EXPECT_STREQ(Listed().task.client, "Bi");
    EXPECT_EQ(ClientNames(), (std::vector<std::string>{"Acme", "Birchwood", "Corax", "Bi"}));
}

// What a Job Jacket books is decided when its request is made: the capture
// mode changed in Preferences while the Job Jacket is up, or a manual clock
// started again before a stop's Job Jacket came, change nothing of it.
TEST_F(JobJacketTest, WhatAnAnswerBooksIsDecidedWhenItsRequestIsMade) {
    struct Case {
        const char* name;
        uint32_t kind;
        bool documentOpen;
        uint16_t askedIn;
        uint16_t answeredIn;  // the capture mode once the request was made
        const char* billingShown;
        bool booked;
        uint32_t billingBooked;  // the typed 1:15 where the request reads it
    };
    // With 1-minute blocks and no rounding, 1800 s shows 0:30, and the typed 1:15 books 4500 s
    // only where the request reads the billing time. Requests made in ask-when-new mode show empty
    // hours and minutes, hence ":".
    const Case cases[] = {
        {"closed document, mode changed to ask when new", kRequestJobJacket, false, kCaptureAskWhenClosed,
         kCaptureAskWhenNew, "0:30", true, 4500},
        {"closed document, mode changed to assign at once", kRequestJobJacket, false, kCaptureAskWhenClosed,
         kCaptureAssignAtOnce, "0:30", true, 4500},
        {"new document, mode changed to ask when closed", kRequestJobJacket, true, kCaptureAskWhenNew,
         kCaptureAskWhenClosed, ":", false, 0},
        {"new document that closed while its Job Jacket was up", kRequestJobJacket, false, kCaptureAskWhenNew,
         kCaptureAskWhenNew, ":", true, 0},
        {"manual stop, clock started again before its Job Jacket", kRequestStopManual, false, kCaptureAskWhenClosed,
         kCaptureAskWhenClosed, "0:30", true, 4500},
    };
    // 1-minute blocks with round-to 0 leave the 30 minutes unrounded, shown as 0:30.
    g_preferences.timeBlockMinutes = 1;
    g_preferences.roundToMinutes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreeTable(g_appSlots);
        // Rebuilt each case so flags booked in an earlier case do not carry over; documentOpen
        // decides whether the document is still open when its request is made.
        g_appSlots = BuildTable({{kCodeDraft, "Draft", {{"plan.dwg", c.documentOpen, kDocNeedsJobData, 0}}}});
        history_.rows.clear();
        // The directory is removed and created again empty, so nothing delivered in an earlier
        // case remains there.
        RemoveTree(server_);
        CreateDirectoryA(server_.c_str(), nullptr);
        // The capture mode in force when the request is made.
        g_preferences.captureMode = c.askedIn;
        g_manualStartTime = kFlowNow - 1800;
        g_manualStopTime = kFlowNow;
        g_manualElapsedMs = 1800 * 1000;
        // The request is built while the clock still holds the stopped 30 minutes; the clock
        // values are changed after this.
        CaptureRequest request = c.kind == kRequestJobJacket ? DocumentRequest(0, 0, g_jobJacketTask)
                                                               : ManualRequest(c.kind, g_jobJacketTask);
        // Until its Job Jacket comes, the clock runs again from the next start.
        g_manualStartTime = kFlowNow + 60;
        g_manualElapsedMs = 5000;

        std::string shown;
        Run(request, [&](HWND dialog) {
            shown = ItemText(dialog, IDC_JJ_HOURS) + ":" + ItemText(dialog, IDC_JJ_MINUTES);
            // The mode changes while the dialog is up; the expectations require the mode at
            // request time to decide the outcome.
            g_preferences.captureMode = c.answeredIn;
            PutText(dialog, IDC_JJ_HOURS, "1");
            PutText(dialog, IDC_JJ_MINUTES, "15");
            FillAndCapture(dialog, "Corax", "C-9", "");
        });
        EXPECT_EQ(shown, c.billingShown);
        ASSERT_EQ(history_.rows.size(), 1u);
        const DocumentRecord& saved = history_.rows[0];
        EXPECT_STREQ(saved.task.client, "Corax");
        const std::vector<std::string> delivered = DeliveredDescriptions();
        EXPECT_EQ(delivered.size(), c.booked ? 1u : 0u);
        // Document requests are checked on the listed document, manual stops on the saved history
        // row.
        if (c.kind == kRequestJobJacket) {
            DocumentRecord listed = Listed();
            EXPECT_EQ((listed.state & kDocBooked) != 0, c.booked);
            EXPECT_EQ(listed.billingSeconds, c.billingBooked) << "the billing time is read as asked";
        } else {
            EXPECT_EQ(saved.start, static_cast<uint32_t>(kFlowNow - 1800)) << "the stop's own start";
            EXPECT_EQ(saved.end, static_cast<uint32_t>(kFlowNow));
            EXPECT_EQ(saved.billingSeconds, c.billingBooked);
            EXPECT_EQ(g_manualElapsedMs, 5000u) << "the clock running again keeps its count";
        }
    }
}

// A client name typed whole that is in the list stays that name, even where
// a longer listed name begins with it.
TEST_F(JobJacketTest, AListedNameTypedWholeIsBookedAsItIs) {
    // A fresh list in which "Acme Corp", listed first, also begins with "Acme".
    FreeClientList(g_clientList);
    g_clientList = new CClientList();
    g_clientList->SetSize(1);
    for (const char* name : {"Acme Corp", "Acme", "Birchwood"}) AddClient(name);
    struct Case {
        const char* typed;
        const char* shown;
    };
    // "acme" stays "Acme" although the earlier "Acme Corp" also begins with it. "acme c" and "ACME
    // CORP" match only Acme Corp, and "bi" completes to Birchwood.
    const Case cases[] = {{"acme", "Acme"}, {"acme c", "Acme Corp"}, {"ACME CORP", "Acme Corp"}, {"bi", "Birchwood"}};
    for (const Case& c : cases) {
        FreeTable(g_appSlots);
        // Rebuilt so each case books a document that still needs job data.
        g_appSlots = BuildTable({{kCodeDraft, "Draft", {{"plan.dwg", true, kDocNeedsJobData, 0}}}});
        std::string shown;
        Run(kRequestJobJacket, [&](HWND dialog) {
            TypeIntoClient(dialog, c.typed);
            shown = ItemText(dialog, IDC_JJ_CLIENT);
            PutText(dialog, IDC_JJ_TASK, "A-1");
            Press(dialog, IDOK);
        });
        EXPECT_EQ(shown, c.shown) << c.typed;
        EXPECT_STREQ(Listed().task.client, c.shown) << c.typed;
    }
    // Every typed name resolved to a listed client, so the list is unchanged.
    EXPECT_EQ(ClientNames(), (std::vector<std::string>{"Acme Corp", "Acme", "Birchwood"})) << "no client added";
}

}  // namespace
