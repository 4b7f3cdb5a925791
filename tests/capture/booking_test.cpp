// Booking a document's task: its task history row says what its journal
// says, in every capture mode, and a task restored after a crash is booked
// exactly once wherever its booking had stopped.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <memory>

#include "foundation/app_state.h"
#include "capture/document_list.h"
#include "capture/journal.h"
#include "capture/request_queue.h"
#include "capture/task_cache.h"
#include "capture/task_table.h"
#include "capture/tracker.h"
#include "database/db_engine.h"
#include "database/job_history_table.h"
#include "database/table_set.h"
#include "foundation/garray.h"
#include "foundation/session_state.h"
#include "foundation/text.h"
#include "resources/string_ids.h"
#include "task_flow_fixture.h"

namespace {

constexpr uint32_t kOpened = static_cast<uint32_t>(kFlowNow) - 3600;

class Booking : public TaskFlowTest {
protected:
    void SetUp() override {
        TaskFlowTest::SetUp();
        CopyText(g_databaseFolder, (tables_ + "\\").c_str());
        OpenDatabaseEngine();
        g_trackerSeams.handleRequests = HandleCaptureRequests;
        Fresh();
    }
    void TearDown() override {
        g_jobHistoryTable = nullptr;
        table_.reset();
        TaskFlowTest::TearDown();
    }
    // Empty folders, an empty task history and an empty task table: each
    // case of a table starts as a first run does.
    void Fresh() {
        g_jobHistoryTable = nullptr;
        table_.reset();
        for (const std::string& folder : {root_ / "Log", root_ / "Sent", server_, tables_}) {
            RemoveTree(folder);
            CreateDirectoryA(folder.c_str(), nullptr);
        }
        DeleteFileA(cache_.c_str());
        table_.reset(new CJobHistoryTable(MakeTableSettings(kStrJobHistoryTable)));
        ASSERT_TRUE(table_->IsOpen());
        g_jobHistoryTable = table_.get();
        FreeTable(g_appSlots);
        g_appSlots = nullptr;
        s_calls.clear();
        g_dayTotalSeconds = 0;
    }

    // One drafting document, open or closed, with the job data a Job Jacket gives.
    static HGLOBAL DraftTable(bool open, uint32_t state) {
        HGLOBAL table = BuildTable({{kCodeDraft, "Drafter", {{"Plan.dwg", open, state, 900}}}});
        ChangeFirstDocument(table, [](DocumentRecord& d) {
            d.start = kOpened;
            CopyText(d.task.client, "Acme");
            CopyText(d.task.jobNumber, "J-100");
            CopyText(d.task.comment, "site plan");
            CopyText(d.task.user, "mhale");
        });
        return table;
    }
    template <typename Change>
    static void ChangeFirstDocument(HGLOBAL table, Change change) {
        HGLOBAL live = g_appSlots;
        g_appSlots = table;
        ::ChangeDocument(0, 0, change);
        g_appSlots = live;
    }

    // Every row of the task history, deleted ones aside.
    std::vector<JobHistoryRecord> Rows() {
        std::vector<JobHistoryRecord> rows;
        for (int r = table_->GoTop(); r == 0; r = table_->GoNext()) {
            JobHistoryRecord row;
            table_->ReadCurrentRow(&row);
            rows.push_back(row);
        }
        return rows;
    }
    // Every record delivered to the server folder, descrambled.
    std::vector<JournalRecord> Journals() const {
        std::vector<JournalRecord> records;
        for (const std::string& name : ServerFiles()) {
            std::string bytes = ReadFileBytes(server_ + "\\" + name);
            for (size_t at = 0; at + sizeof(JournalRecord) <= bytes.size(); at += sizeof(JournalRecord)) {
                JournalRecord record;
                memcpy(&record, bytes.data() + at, sizeof record);
                DescrambleJournalRecord(record);
                records.push_back(record);
            }
        }
        return records;
    }

    // Restores a cache file that a run killed with this table left, into
    // an empty live table, as the next start does.
    void RestoreAfterCrash(HGLOBAL previousRun, time_t saveTime) {
        ASSERT_TRUE(WriteTaskCache(cache_.c_str(), saveTime, 0, previousRun));
        FreeTable(previousRun);
        FreeTable(g_appSlots);
        g_appSlots = BuildTable({{kCodeDraft, "Drafter", {}}});
        RestorePendingTasks();
    }

    std::string tables_ = root_ / "Tables";
    std::unique_ptr<CJobHistoryTable> table_;
};

uint32_t Word(uint32_t bigEndian) { return _byteswap_ulong(bigEndian); }
std::string Text(const uint8_t* field) { return std::string(reinterpret_cast<const char*>(field + 1), field[0]); }

// The row and the journal record of one task, field by field.
void ExpectSameTask(const JobHistoryRecord& row, const JournalRecord& journal) {
    const uint32_t shift = g_timeBase + static_cast<uint32_t>(_timezone);
    EXPECT_EQ(MemberText(row.description), Text(journal.description));
    EXPECT_EQ(MemberText(row.client), Text(journal.client));
    EXPECT_EQ(MemberText(row.jobNumber), Text(journal.jobNumber));
    EXPECT_EQ(MemberText(row.comment), Text(journal.comment));
    EXPECT_EQ(MemberText(row.user), Text(journal.user));
    EXPECT_EQ(memcmp(row.applicationCode, journal.applicationCode, 4), 0);
    EXPECT_EQ(row.start, Word(journal.start) - shift);
    EXPECT_EQ(row.end, Word(journal.end) - shift);
    EXPECT_EQ(row.elapsed / 1000 * 60, Word(journal.elapsed));
    EXPECT_EQ(row.billing, Word(journal.billing));
    EXPECT_EQ(row.keys, Word(journal.keystrokes));
    EXPECT_EQ(row.clicks, Word(journal.mouseClicks));
}

TEST_F(Booking, HistoryRowSaysWhatTheJournalSaysInEveryCaptureMode) {
    struct Case {
        const char* name;
        uint16_t captureMode;
        uint32_t state;              // when the document opened
        bool capturedAtOpen;         // a Job Jacket saved its task when it opened
        bool restoredAfterCrash;     // still open when a run was killed
        uint32_t end;                // the row's and the journal's END
    };
    const uint32_t closedAt = static_cast<uint32_t>(kFlowNow);
    const uint32_t savedAt = static_cast<uint32_t>(kFlowNow) - 300;
    const Case cases[] = {
        {"mode 0, closed", kCaptureAssignAtOnce, kDocHasJobData, false, false, closedAt},
        {"mode 1, captured at open, closed", kCaptureAskWhenNew, kDocNeedsJobData, true, false, closedAt},
        {"mode 1, restored", kCaptureAskWhenNew, kDocNeedsJobData, true, true, savedAt},
        {"mode 2, closed", kCaptureAskWhenClosed, kDocNeedsJobData, false, false, closedAt},
        {"mode 2, restored", kCaptureAskWhenClosed, kDocNeedsJobData, false, true, savedAt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        g_preferences.captureMode = c.captureMode;
        HGLOBAL run = DraftTable(true, c.state);
        // Seen once when it opened: no end yet.
        ChangeFirstDocument(run, [](DocumentRecord& d) { d.end = 0; });
        if (c.capturedAtOpen) {
            ChangeFirstDocument(run, [](DocumentRecord& d) { d.state = kDocHasJobData; });
            HGLOBAL live = g_appSlots;
            g_appSlots = run;
            DocumentRecord opened;
            ReadDocument(0, 0, &opened);
            SaveTaskRecord(opened, 0);
            g_appSlots = live;
            ASSERT_EQ(Rows().size(), 1u);
            EXPECT_EQ(Rows()[0].end, 0u) << "nothing is known of its end yet";
        }
        if (c.restoredAfterCrash) {
            RestoreAfterCrash(run, savedAt);
            EXPECT_EQ(s_calls.size(), 1u);
        } else {
            FreeTable(g_appSlots);
            g_appSlots = run;
            CloseGoneApplications();
            EXPECT_EQ(s_calls.size(), c.captureMode == kCaptureAskWhenClosed ? 1u : 0u);
        }
        std::vector<JobHistoryRecord> rows = Rows();
        std::vector<JournalRecord> journals = Journals();
        ASSERT_EQ(rows.size(), 1u) << "one row per task";
        ASSERT_EQ(journals.size(), 1u);
        EXPECT_EQ(rows[0].end, c.end);
        EXPECT_EQ(rows[0].start, kOpened);
        ExpectSameTask(rows[0], journals[0]);
    }
}

TEST_F(Booking, RestoredTaskIsBookedOnceWhereverItsBookingStopped) {
    enum Written { kNothing = 0, kRow = 1, kJournal = 2, kDelivered = 4 };
    struct Case {
        const char* name;
        uint32_t state;  // as the cache file holds it
        int written;     // what the killed run had written
        size_t jackets;  // Job Jackets at the next start
    };
    const Case cases[] = {
        {"not begun", kDocHasJobData, kNothing, 1},
        {"begun", kDocHasJobData | kDocBooking, kNothing, 0},
        {"row written", kDocHasJobData | kDocBooking, kRow, 0},
        {"journal written", kDocHasJobData | kDocBooking, kRow | kJournal, 0},
        {"booked", kDocHasJobData | kDocBooked, kRow | kJournal, 0},
        {"booked and delivered", kDocHasJobData | kDocBooked, kRow | kJournal | kDelivered, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        g_preferences.captureMode = kCaptureAskWhenClosed;
        HGLOBAL run = DraftTable(false, c.state);
        {
            HGLOBAL live = g_appSlots;
            g_appSlots = run;
            DocumentRecord closed;
            ReadDocument(0, 0, &closed);
            if (c.written & kRow) SaveTaskRecord(closed, 0);
            if (c.written & kJournal) AppendTaskToJournal(0, 0, nullptr);
            if (c.written & kDelivered) DeliverJournalFiles();
            g_appSlots = live;
        }
        RestoreAfterCrash(run, kFlowNow - 60);
        EXPECT_EQ(s_calls.size(), c.jackets);
        EXPECT_EQ(Rows().size(), 1u);
        EXPECT_EQ(Journals().size(), 1u);
        EXPECT_TRUE(SortedFileNames(root_ / "Log", "*.bin").empty());
        EXPECT_FALSE(FileExists(cache_));
        if (Rows().size() == 1 && Journals().size() == 1) ExpectSameTask(Rows()[0], Journals()[0]);
    }
}

TEST_F(Booking, CaptureOfABookedDocumentBooksNothing) {
    g_preferences.captureMode = kCaptureAskWhenClosed;
    g_appSlots = DraftTable(false, kDocHasJobData);
    ASSERT_TRUE(FinishTask(0, 0, nullptr));
    ASSERT_TRUE(FinishTask(0, 0, nullptr));
    DocumentRecord booked;
    ASSERT_TRUE(ReadDocument(0, 0, &booked));
    EXPECT_TRUE(booked.state & kDocBooked);
    EXPECT_EQ(Rows().size(), 1u);
    EXPECT_EQ(Journals().size(), 1u);

    // At exit the flush passes it by.
    FlushAllTasks();
    EXPECT_TRUE(s_calls.empty());
    EXPECT_EQ(Journals().size(), 1u);
    EXPECT_EQ(DocumentCount(0), 0);
}

}  // namespace
