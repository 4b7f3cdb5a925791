// What a person types into the Job Jacket of a closed document, booked for
// real: the real dialog is driven as a person would, and the task history
// table, the client table and the journals delivered to the server folder are
// read back. Whatever is accepted reaches the history row and the journal
// record alike; whatever is refused is named to the user and books nothing.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../capture/task_flow_fixture.h"
#include "../database/table_fixture.h"
#include "dialog_script.h"
#include "capture/journal.h"
#include "capture/request_queue.h"
#include "database/db_engine.h"
#include "database/table_set.h"
#include "dialogs/job_jacket.h"
#include "foundation/app_state.h"
#include "foundation/global_array.h"
#include "foundation/text.h"
#include "resources/job_jacket_ids.h"
#include "resources/string_ids.h"

namespace {

constexpr char kJacketCaption[] = "Hourloom Job Jacket";
constexpr char kListedClient[] = "acme corp";

uint32_t Word(uint32_t bigEndian) { return _byteswap_ulong(bigEndian); }
std::string Text(const uint8_t* field) { return std::string(reinterpret_cast<const char*>(field + 1), field[0]); }

// What one Capture did: whether the dialog closed, the field that had the
// focus when it stayed open, and the boxes shown meanwhile.
struct CaptureResult {
    bool captured = false;
    int focused = 0;
    std::vector<RecordedBox> boxes;
};

class JacketInput : public TaskFlowTest {
protected:
    void SetUp() override {
        TaskFlowTest::SetUp();
        g_instance = GetModuleHandleA(nullptr);
        g_jobJacketDialog = RunJobJacketDialog;
        // The other tables join the fixture's task history in its folder.
        {
            CClientTable clients(MakeTableSettings(kStrClientTable));
            char name[65] = {};
            PutPrefixed(name, kListedClient);
            clients.AddRow(name);
        }
        OpenAllTables(false);
        ASSERT_TRUE(g_jobHistoryTable && g_jobHistoryTable->IsOpen());
        g_comboScratch = new CArray64();
        g_preferences.captureMode = kCaptureAskWhenClosed;
        g_preferences.allowTimeEdit = 1;
        g_preferences.timeBlockMinutes = 15;
        g_preferences.roundToMinutes = 1;
        g_quickTaskName[0] = '\0';
    }
    void TearDown() override {
        CloseAllTables();
        delete g_comboScratch;
        g_comboScratch = nullptr;
        TaskFlowTest::TearDown();
    }

    // A closed document of this name is put before the user; `fill` types
    // into the dialog, Capture is pressed, and the dialog is cancelled when
    // it stayed open.
    CaptureResult Capture(const std::string& document, const std::function<void(HWND)>& fill) {
        FreeTable(g_appSlots);
        g_appSlots = BuildTable({{kCodeDraft, "Drafter", {{document.c_str(), false, kDocNeedsJobData, 0}}}});
        memset(&g_jobJacketTask, 0, sizeof g_jobJacketTask);
        CopyText(g_jobJacketTask.description, document.c_str());
        g_shownRequest = DocumentRequest(0, 0, g_jobJacketTask);
        // Journals finished in the same second share one name: a second of
        // its own per task keeps each delivered file apart.
        ++FakeClock::now;
        MessageBoxRecorder::boxes.clear();
        CaptureResult result;
        JobJacketAnswer answer = JobJacketAnswer::kCancelled;
        DialogScript driver;
        driver.In(kJacketCaption, [&](HWND dialog) {
            fill(dialog);
            Press(dialog, IDOK);
            if (!IsWindowVisible(dialog)) return;
            HWND focus = GetFocus();
            result.focused = GetDlgCtrlID(GetParent(focus) == dialog ? focus : GetParent(focus));
            Press(dialog, IDCANCEL);
        });
        EXPECT_TRUE(driver.Run([&] { answer = ShowJobJacketDialog(nullptr); })) << "the dialog opened";
        result.captured = answer == JobJacketAnswer::kCaptured;
        result.boxes = MessageBoxRecorder::boxes;
        return result;
    }

    // The task history's rows and the delivered journal records, each by
    // the document they book.
    std::map<std::string, JobHistoryRecord> Rows() const {
        std::map<std::string, JobHistoryRecord> rows;
        for (int r = g_jobHistoryTable->GoTop(); r == 0; r = g_jobHistoryTable->GoNext()) {
            JobHistoryRecord row;
            g_jobHistoryTable->ReadCurrentRow(&row);
            rows[MemberText(row.description)] = row;
        }
        return rows;
    }
    std::map<std::string, JournalRecord> JournalsByDescription() const {
        std::map<std::string, JournalRecord> records;
        for (const JournalRecord& record : Journals()) records[Text(record.description)] = record;
        return records;
    }
    // The clients a restart finds in the client table.
    static std::vector<std::string> StoredClients() {
        CloseAllTables();
        OpenAllTables(false);
        std::vector<std::string> names;
        for (uint32_t i = 1; i < g_clientList->GetCount(); ++i) names.push_back(MemberText(g_clientList->CopyAt(i).name));
        return names;
    }
};

void TypeJob(HWND dialog, const std::string& client, const std::string& task, const std::string& comment = "") {
    PutText(dialog, IDC_JJ_CLIENT, client);
    PutText(dialog, IDC_JJ_TASK, task);
    PutText(dialog, IDC_JJ_COMMENT, comment);
}

// The texts the history row and the journal record carry for one task.
void ExpectSameTexts(const JobHistoryRecord& row, const JournalRecord& journal) {
    EXPECT_EQ(MemberText(row.client), Text(journal.client));
    EXPECT_EQ(MemberText(row.jobNumber), Text(journal.jobNumber));
    EXPECT_EQ(MemberText(row.comment), Text(journal.comment));
    EXPECT_EQ(row.billing, Word(journal.billing));
}

TEST_F(JacketInput, BillingTimeIsBookedAlikeInHistoryAndJournalOrRefusedByField) {
    constexpr int64_t kRefused = -1;
    constexpr char kHoursNotANumber[] = "The billing hours must be a whole number";
    constexpr char kMinutesNotANumber[] = "The billing minutes must be a whole number";
    constexpr char kTooManyHours[] = "The billing hours can be at most 596523 for one task.";
    constexpr char kTooMuchTime[] = "at most 596523 hours 14 minutes";
    constexpr char kLongerThanADay[] = "more than 24 hours for one task";
    struct Case {
        const char* hours;
        const char* minutes;
        int answer;      // to the question about more than a working day
        int64_t booked;  // seconds, or kRefused
        int refused;     // the field pointed out
        const char* message;
    };
    const Case cases[] = {
        {"2", "30", IDYES, 9000, 0, nullptr},
        {"", "", IDYES, 0, 0, nullptr},  // empty fields count 0
        {"", "45", IDYES, 2700, 0, nullptr},
        {"0", "75", IDYES, 4500, 0, nullptr},  // minutes above 59 are taken as they are
        {" 3 ", "", IDYES, 10800, 0, nullptr},  // pasted with blanks around
        {"24", "0", IDNO, 86400, 0, nullptr},   // a working day is not asked about
        {"30", "0", IDYES, 108000, 0, nullptr},  // more, confirmed
        {"596523", "14", IDYES, 2147483640, 0, nullptr},  // the most a task holds
        {"30", "0", IDNO, kRefused, IDC_JJ_HOURS, kLongerThanADay},
        {"24", "1", IDNO, kRefused, IDC_JJ_MINUTES, kLongerThanADay},
        {"abc", "0", IDYES, kRefused, IDC_JJ_HOURS, kHoursNotANumber},
        {"12abc", "", IDYES, kRefused, IDC_JJ_HOURS, kHoursNotANumber},
        {"-5", "-30", IDYES, kRefused, IDC_JJ_HOURS, kHoursNotANumber},
        {"2.5", "", IDYES, kRefused, IDC_JJ_HOURS, kHoursNotANumber},
        {"2", "-1", IDYES, kRefused, IDC_JJ_MINUTES, kMinutesNotANumber},
        {"1", "1,5", IDYES, kRefused, IDC_JJ_MINUTES, kMinutesNotANumber},
        {"596524", "0", IDYES, kRefused, IDC_JJ_HOURS, kTooManyHours},
        {"1193047", "0", IDYES, kRefused, IDC_JJ_HOURS, kTooManyHours},
        {"99999999999999999999", "", IDYES, kRefused, IDC_JJ_HOURS, kTooManyHours},
        {"596523", "15", IDYES, kRefused, IDC_JJ_MINUTES, kTooMuchTime},
        {"0", "99999999999", IDYES, kRefused, IDC_JJ_MINUTES, kTooMuchTime},
    };
    std::vector<std::string> documents;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        documents.push_back("task " + std::to_string(i) + ".dwg");
        SCOPED_TRACE(std::string("hours \"") + c.hours + "\", minutes \"" + c.minutes + "\"");
        MessageBoxRecorder::answer = c.answer;
        CaptureResult result = Capture(documents.back(), [&](HWND dialog) {
            TypeJob(dialog, kListedClient, "J-100");
            PutText(dialog, IDC_JJ_HOURS, c.hours);
            PutText(dialog, IDC_JJ_MINUTES, c.minutes);
        });
        if (c.booked == kRefused) {
            EXPECT_FALSE(result.captured);
            EXPECT_EQ(result.focused, c.refused);
            ASSERT_EQ(result.boxes.size(), 1u) << "one message names what to correct";
            EXPECT_NE(result.boxes[0].text.find(c.message), std::string::npos) << result.boxes[0].text;
        } else {
            EXPECT_TRUE(result.captured);
            // Only more than a working day is asked about.
            EXPECT_EQ(result.boxes.size(), c.booked > 86400 ? 1u : 0u);
        }
    }
    std::map<std::string, JobHistoryRecord> rows = Rows();
    std::map<std::string, JournalRecord> journals = JournalsByDescription();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string("hours \"") + c.hours + "\", minutes \"" + c.minutes + "\"");
        auto row = rows.find(documents[i]);
        auto journal = journals.find(documents[i]);
        if (c.booked == kRefused) {
            EXPECT_TRUE(row == rows.end()) << "nothing is booked";
            EXPECT_TRUE(journal == journals.end());
            continue;
        }
        ASSERT_TRUE(row != rows.end());
        ASSERT_TRUE(journal != journals.end());
        EXPECT_EQ(row->second.billing, static_cast<uint32_t>(c.booked));
        EXPECT_EQ(Word(journal->second.billing), static_cast<uint32_t>(c.booked));
    }
}

TEST_F(JacketInput, LettersTypedIntoTheBillingEditsNeverReachThem) {
    std::string hours, minutes;
    CaptureResult result = Capture("typed.dwg", [&](HWND dialog) {
        TypeJob(dialog, kListedClient, "J-100");
        PutText(dialog, IDC_JJ_HOURS, "");
        PutText(dialog, IDC_JJ_MINUTES, "");
        for (char key : std::string("1h5")) SendDlgItemMessageA(dialog, IDC_JJ_HOURS, WM_CHAR, key, 1);
        for (char key : std::string("3.m")) SendDlgItemMessageA(dialog, IDC_JJ_MINUTES, WM_CHAR, key, 1);
        hours = ItemText(dialog, IDC_JJ_HOURS);
        minutes = ItemText(dialog, IDC_JJ_MINUTES);
    });
    EXPECT_EQ(hours, "15");
    EXPECT_EQ(minutes, "3");
    EXPECT_TRUE(result.captured);
    ASSERT_EQ(Rows().count("typed.dwg"), 1u);
    EXPECT_EQ(Rows()["typed.dwg"].billing, 15u * 3600 + 3 * 60);
}

// "ACME CORP " once added a second client row and booked a client text the
// history row and the journal record spelt differently.
TEST_F(JacketInput, AClientTypedWithOtherBlanksOrCaseIsTheListedOne) {
    struct Case {
        const char* typed;
        const char* booked;
    };
    const Case cases[] = {
        {"ACME CORP ", kListedClient},
        {"  acme corp", kListedClient},
        {"Acme Corp", kListedClient},
        {"  Zenith Ltd  ", "Zenith Ltd"},  // new: added without its blanks
        {"zenith LTD", "Zenith Ltd"},      // and then the listed one
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(std::string("typed \"") + cases[i].typed + "\"");
        CaptureResult result = Capture("client " + std::to_string(i) + ".dwg", [&](HWND dialog) {
            TypeJob(dialog, cases[i].typed, "  J-100 ", "site plan \r\n");
        });
        EXPECT_TRUE(result.captured);
        EXPECT_TRUE(result.boxes.empty());
    }
    std::map<std::string, JobHistoryRecord> rows = Rows();
    std::map<std::string, JournalRecord> journals = JournalsByDescription();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(std::string("typed \"") + cases[i].typed + "\"");
        const std::string document = "client " + std::to_string(i) + ".dwg";
        ASSERT_EQ(rows.count(document), 1u);
        ASSERT_EQ(journals.count(document), 1u);
        EXPECT_EQ(MemberText(rows[document].client), cases[i].booked);
        EXPECT_EQ(MemberText(rows[document].jobNumber), "J-100");
        EXPECT_EQ(MemberText(rows[document].comment), "site plan");
        ExpectSameTexts(rows[document], journals[document]);
    }
    EXPECT_EQ(StoredClients(), (std::vector<std::string>{kListedClient, "Zenith Ltd"})) << "one row per client";
}

// Each text is checked against the smallest store once, where it is read:
// what fits reaches every store whole, what does not is refused by name.
TEST_F(JacketInput, TextsAsLongAsATaskKeepsAreBookedWholeAndLongerOnesRefused) {
    const std::string client(63, 'c'), task(63, 't'), comment(255, 'm');
    CaptureResult longest = Capture("longest.dwg", [&](HWND dialog) { TypeJob(dialog, client, task, comment); });
    EXPECT_TRUE(longest.captured);
    struct Case {
        std::string client, task, comment;
        int refused;
        const char* message;
    };
    const Case cases[] = {
        {client + "c", task, "", IDC_JJ_CLIENT,
         "The Client field can hold at most 63 characters; it has 64. Please shorten it."},
        {client, task + "t", "", IDC_JJ_TASK, "The Task field can hold at most 63 characters; it has 64. Please shorten it."},
        {client, task, comment + "m", IDC_JJ_COMMENT,
         "The Comment field can hold at most 255 characters; it has 256. Please shorten it."},
    };
    for (const Case& c : cases) {
        CaptureResult result = Capture("too long.dwg", [&](HWND dialog) { TypeJob(dialog, c.client, c.task, c.comment); });
        SCOPED_TRACE(c.message);
        EXPECT_FALSE(result.captured);
        EXPECT_EQ(result.focused, c.refused);
        ASSERT_EQ(result.boxes.size(), 1u);
        EXPECT_EQ(result.boxes[0].text, c.message);
    }
    std::map<std::string, JobHistoryRecord> rows = Rows();
    std::map<std::string, JournalRecord> journals = JournalsByDescription();
    ASSERT_EQ(rows.size(), 1u) << "only the task that fits is booked";
    ASSERT_EQ(journals.size(), 1u);
    const JobHistoryRecord& row = rows["longest.dwg"];
    EXPECT_EQ(MemberText(row.client), client);
    EXPECT_EQ(MemberText(row.jobNumber), task);
    EXPECT_EQ(MemberText(row.comment), comment);
    ExpectSameTexts(row, journals["longest.dwg"]);
    EXPECT_EQ(StoredClients(), (std::vector<std::string>{kListedClient, client}));
}

}  // namespace
