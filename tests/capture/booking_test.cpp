// Booking a task: its task history row says what its journal says, in every
// capture mode; a task restored after a crash is booked exactly once
// wherever its booking had stopped, a manual task's too; and everything the
// "booked" state vouches for is on the disk before that state is saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <functional>

#include "foundation/app_state.h"
#include "capture/booking_notices.h"
#include "capture/cache_file.h"
#include "capture/document_list.h"
#include "capture/journal.h"
#include "capture/request_queue.h"
#include "capture/task_booking.h"
#include "capture/task_cache.h"
#include "capture/task_flush.h"
#include "capture/task_table.h"
#include "capture/tracker.h"
#include "database/job_history_table.h"
#include "foundation/garray.h"
#include "foundation/session_state.h"
#include "foundation/text.h"
#include "program/request_handler.h"
#include "support/file_ops_recorded.h"
#include "task_flow_fixture.h"

namespace {

constexpr uint32_t kOpened = static_cast<uint32_t>(kFlowNow) - 3600;

class Booking : public TaskFlowTest {
protected:
    void SetUp() override {
        TaskFlowTest::SetUp();
        g_trackerSeams.handleRequests = HandleCaptureRequests;
        Fresh();
    }
    // Empty folders, an empty task history and an empty task table: each
    // case of a table starts as a first run does.
    void Fresh() {
        for (const std::string& folder : {root_ / "Log", root_ / "Sent", server_}) {
            RemoveTree(folder);
            CreateDirectoryA(folder.c_str(), nullptr);
        }
        DeleteFileA(cache_.c_str());
        FreshHistory();
        FreeTable(g_appSlots);
        g_appSlots = nullptr;
        s_calls.clear();
        g_dayTotalSeconds = 0;
        ResetBookings();
        ResetBookingNotices();
        MessageBoxRecorder::boxes.clear();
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
    static DocumentRecord FirstDocument(HGLOBAL table) {
        DocumentRecord first;
        ChangeFirstDocument(table, [&](DocumentRecord& d) { first = d; });
        return first;
    }

    // The next poll once the retry interval (or the delivery's) has passed.
    void PollLater(uint64_t ms) {
        FakeClock::ms += ms;
        RetryBookingsAtPoll(FakeClock::ms);
    }

    // Restores a cache file that a run killed with this table (and these
    // pending bookings) left, into an empty live table, as the next start does.
    void RestoreAfterCrash(HGLOBAL previousRun, time_t saveTime, const std::vector<PendingBooking>& pending = {}) {
        ASSERT_TRUE(WriteTaskCache(cache_.c_str(), saveTime, 0, previousRun, pending));
        FreeTable(previousRun);
        FreeTable(g_appSlots);
        g_appSlots = BuildTable({{kCodeDraft, "Drafter", {}}});
        RestoreAndAnswer();
    }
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
            EXPECT_TRUE(SaveTaskRecord(opened, 0));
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

// A run was killed somewhere in a task's booking; the next start books it
// once. The cases cover a closed document, one still open when the run was
// killed (the exit flush books open documents; the cache was saved after
// its booking began, so its END must not move), and a manual task.
TEST_F(Booking, RestoredTaskIsBookedOnceWhereverItsBookingStopped) {
    enum Written { kNothing = 0, kRow = 1, kJournal = 2, kDelivered = 4 };
    enum Kind { kClosed, kOpen, kManual };
    struct Case {
        const char* name;
        Kind kind;
        uint32_t state;  // as the cache file holds it
        int written;     // what the killed run had written
        size_t jackets;  // Job Jackets at the next start
    };
    const Case cases[] = {
        {"not begun", kClosed, kDocHasJobData, kNothing, 1},
        {"begun", kClosed, kDocHasJobData | kDocBooking, kNothing, 0},
        {"row written", kClosed, kDocHasJobData | kDocBooking, kRow, 0},
        {"journal written", kClosed, kDocHasJobData | kDocBooking, kRow | kJournal, 0},
        {"journal written and delivered", kClosed, kDocHasJobData | kDocBooking, kRow | kJournal | kDelivered, 0},
        {"booked", kClosed, kDocHasJobData | kDocBooked, kRow | kJournal, 0},
        {"booked and delivered", kClosed, kDocHasJobData | kDocBooked, kRow | kJournal | kDelivered, 0},
        {"open at the exit flush, journal written", kOpen, kDocHasJobData | kDocBooking, kRow | kJournal, 0},
        {"open at the exit flush, begun", kOpen, kDocHasJobData | kDocBooking, kNothing, 0},
        {"manual, begun", kManual, kDocHasJobData | kDocBooking, kNothing, 0},
        {"manual, row written", kManual, kDocHasJobData | kDocBooking, kRow, 0},
        {"manual, journal written", kManual, kDocHasJobData | kDocBooking, kRow | kJournal, 0},
        {"manual, journal delivered", kManual, kDocHasJobData | kDocBooking, kRow | kJournal | kDelivered, 0},
    };
    const uint32_t endedAt = static_cast<uint32_t>(kFlowNow) - 600;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        g_preferences.captureMode = kCaptureAskWhenClosed;
        HGLOBAL run = DraftTable(c.kind == kOpen, c.state);
        ChangeFirstDocument(run, [&](DocumentRecord& d) { d.end = endedAt; });
        DocumentRecord task = FirstDocument(run);
        std::vector<PendingBooking> pending;
        if (c.kind == kManual) {
            PendingBooking manual = {};
            manual.application.applicationId = kNoApplicationCode;
            CopyText(manual.application.displayName, kManualApplication);
            manual.record = task;
            CopyText(manual.record.task.description, "Phone Call: supplier");
            task = manual.record;
            pending.push_back(manual);
            FreeTable(run);
            run = BuildTable({{kCodeDraft, "Drafter", {}}});
        }
        const uint32_t historyCode = c.kind == kManual ? kNoApplicationCode : kCodeDraft;
        const char* application = c.kind == kManual ? kManualApplication : "Drafter";
        const uint32_t journalCode = c.kind == kManual ? kManualJournalCode : kCodeDraft;
        DWORD error = 0;
        if (c.written & kRow) {
            ASSERT_TRUE(history_->SaveTask(&task, historyCode));
        }
        if (c.written & kJournal) {
            ASSERT_TRUE(AppendTaskToJournal(task, application, journalCode, &error));
        }
        if (c.written & kDelivered) {
            ASSERT_TRUE(DeliverJournalFiles());
        }

        // Saved a while after the task ended: an open document not yet being
        // booked would end then.
        RestoreAfterCrash(run, kFlowNow - 60, pending);
        EXPECT_EQ(s_calls.size(), c.jackets);
        std::vector<JobHistoryRecord> rows = Rows();
        std::vector<JournalRecord> journals = Journals();
        ASSERT_EQ(rows.size(), 1u);
        ASSERT_EQ(journals.size(), 1u);
        EXPECT_TRUE(SortedFileNames(root_ / "Log", "*").empty());
        EXPECT_TRUE(CachedStates().empty());
        EXPECT_TRUE(PendingBookings().empty());
        ExpectSameTask(rows[0], journals[0]);
        if (c.jackets == 0) {
            EXPECT_EQ(rows[0].end, endedAt) << "booked as its booking began";
        }
        EXPECT_EQ(Text(journals[0].application), application);
        EXPECT_TRUE(MessageBoxRecorder::boxes.empty());
    }
}

// The "booking begun" state reaches the disk before anything of the booking
// does. With neither the cache file nor the file kept beside it writable, a
// captured document's task waits and writes nothing: killed then, the next start finds the task open as the
// cache file last held it, asks for it again and books it once; left
// running, it is booked once when the file can be written again. A manual
// task is in no cache file a restart could read: it is booked at once.
TEST_F(Booking, ABookingWhoseBeginCannotBeSavedWritesNothingARestartCouldRepeat) {
    struct Case {
        const char* name;
        bool manual;
        bool killed;
    };
    const Case cases[] = {
        {"killed, then started with the cache writable", false, true},
        {"running on until the cache is writable", false, false},
        {"a manual task, killed, then started", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        g_preferences.captureMode = kCaptureAskWhenClosed;
        g_appSlots = DraftTable(true, kDocHasJobData);
        ASSERT_TRUE(SaveTaskTable(true)) << "the cache file holds the open document";
        FreeTable(g_appSlots);
        g_appSlots = DraftTable(false, kDocHasJobData);
        DocumentRecord manual = FirstDocument(g_appSlots);
        CopyText(manual.task.description, "Phone Call: supplier");

        // Folders where their new copies are written: neither the cache file
        // nor the file kept beside it can be written.
        const std::string blocked[] = {cache_ + ".tmp", cache_ + ".kept.tmp"};
        for (const std::string& folder : blocked) ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
        EXPECT_FALSE(FinishTask(0, 0, c.manual ? &manual : nullptr)) << "booked only once a save records it";
        if (!c.manual) RemoveClosedDocuments();
        PollLater(kBookingRetryMs);
        PollLater(kDeliveryRetryMs);
        EXPECT_EQ(Rows().size(), c.manual ? 1u : 0u);
        EXPECT_EQ(Journals().size(), c.manual ? 1u : 0u);
        EXPECT_TRUE(SortedFileNames(root_ / "Log", "*").empty());
        ShowBookingNotices();
        ASSERT_EQ(MessageBoxRecorder::boxes.size(), 1u);
        EXPECT_NE(MessageBoxRecorder::boxes[0].text.find(cache_), std::string::npos);
        for (const std::string& folder : blocked) RemoveDirectoryA(folder.c_str());

        if (c.killed) {
            FreeTable(g_appSlots);
            g_appSlots = BuildTable({{kCodeDraft, "Drafter", {}}});
            ResetBookings();
            s_calls.clear();
            RestoreAndAnswer();
            EXPECT_EQ(s_calls.size(), 1u) << "asked for again: the cache file holds the document still open";
        } else {
            PollLater(kBookingRetryMs);
        }
        // The manual task, and the document the cache file held open.
        EXPECT_EQ(Rows().size(), c.manual ? 2u : 1u);
        EXPECT_EQ(Journals().size(), c.manual ? 2u : 1u);
        EXPECT_TRUE(PendingBookings().empty());
        EXPECT_EQ(MessageBoxRecorder::boxes.size(), 1u);
    }
}

// A booking read back from the cache file looks for the journal its run may
// have written. While a file that may hold it cannot be read (another
// program holds it), the booking does not take it for absent: it waits,
// writes no second journal, and says which file it could not read. Once the
// file can be read, the task is booked once.
TEST_F(Booking, ARestoredBookingWaitsWhileAFileThatMayHoldItsJournalCannotBeRead) {
    struct Case {
        const char* name;
        bool delivered;    // its journal went on to the server folder and "Sent"
        const char* told;  // the folder the notice names
    };
    const Case cases[] = {
        {"its journal in \"Log\"", false, "\"Log\" folder could not be read"},
        {"its journal in the day's archive", true, "\"Sent\" folder could not be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        g_preferences.captureMode = kCaptureAskWhenClosed;
        HGLOBAL run = DraftTable(false, kDocHasJobData | kDocBooking);
        DocumentRecord task = FirstDocument(run);
        DWORD error = 0;
        ASSERT_TRUE(AppendTaskToJournal(task, "Drafter", kCodeDraft, &error));
        if (c.delivered) {
            ASSERT_TRUE(DeliverJournalFiles());
        }
        std::string folder = c.delivered ? root_ / "Sent" : root_ / "Log";
        std::vector<std::string> files = SortedFileNames(folder, "*.bin");
        ASSERT_EQ(files.size(), 1u);
        HANDLE held = CreateFileA((folder + "\\" + files[0]).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);

        RestoreAfterCrash(run, kFlowNow - 60);
        PollLater(kBookingRetryMs);
        PollLater(kDeliveryRetryMs);
        EXPECT_EQ(PendingBookings().size(), 1u) << "waits";
        EXPECT_EQ(SortedFileNames(root_ / "Log", "*.bin").size(), c.delivered ? 0u : 1u) << "no second journal";
        EXPECT_EQ(Journals().size(), c.delivered ? 1u : 0u);
        EXPECT_EQ(Rows().size(), 1u) << "its row is written: it is found again, never doubled";
        ShowBookingNotices();
        ASSERT_EQ(MessageBoxRecorder::boxes.size(), 1u);
        EXPECT_NE(MessageBoxRecorder::boxes[0].text.find(c.told), std::string::npos) << MessageBoxRecorder::boxes[0].text;
        EXPECT_NE(MessageBoxRecorder::boxes[0].text.find(files[0]), std::string::npos);

        CloseHandle(held);
        PollLater(kBookingRetryMs);
        PollLater(kDeliveryRetryMs);
        EXPECT_TRUE(PendingBookings().empty());
        std::vector<JobHistoryRecord> rows = Rows();
        std::vector<JournalRecord> journals = Journals();
        ASSERT_EQ(rows.size(), 1u);
        ASSERT_EQ(journals.size(), 1u);
        ExpectSameTask(rows[0], journals[0]);
        EXPECT_TRUE(SortedFileNames(root_ / "Log", "*").empty());
        EXPECT_EQ(MessageBoxRecorder::boxes.size(), 1u);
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

// A flush books every open document. At exit the documents then go: a run
// killed right after the flush asks for none of them again at the next
// start. A flush that is not the exit lets an open document go on as a new
// task; even when the document was first seen in that very second, the two
// are two tasks, and the first one's row is never taken over by the second.
// A document seen only once (no end yet) ends at the flush's poll.
TEST_F(Booking, AnOpenDocumentIsBookedOnceByAFlushAndNeverTakenForItsNextTask) {
    struct Case {
        const char* name;
        bool exiting;
        size_t jacketsAfterAKill;
        size_t tasks;
    };
    const Case cases[] = {
        {"at exit", true, 0, 1},
        {"another flush", false, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        g_preferences.captureMode = kCaptureAskWhenClosed;
        g_appSlots = DraftTable(true, kDocNeedsJobData);
        ChangeFirstDocument(g_appSlots, [](DocumentRecord& d) {
            d.start = g_lastPollTime;
            d.end = 0;
        });
        g_shuttingDown = c.exiting;
        FlushAllTasks();
        g_shuttingDown = false;
        ASSERT_EQ(Rows().size(), 1u);
        EXPECT_EQ(Rows()[0].end, g_lastPollTime);
        EXPECT_EQ(DocumentCount(0), c.exiting ? 0 : 1);
        if (!c.exiting) {
            DocumentRecord goesOn;
            ASSERT_TRUE(ReadDocument(0, 0, &goesOn));
            EXPECT_NE(goesOn.start, Rows()[0].start);
        }

        // Killed before the cache file was closed: the next start.
        s_calls.clear();
        HGLOBAL killedRun = g_appSlots;
        g_appSlots = nullptr;
        RestoreAfterCrash(killedRun, kFlowNow);
        EXPECT_EQ(s_calls.size(), c.jacketsAfterAKill);
        std::vector<JobHistoryRecord> rows = Rows();
        ASSERT_EQ(rows.size(), c.tasks);
        if (c.tasks == 2) {
            EXPECT_NE(rows[0].start, rows[1].start);
        }
        EXPECT_EQ(Journals().size(), c.tasks);
    }
}

TEST_F(Booking, TasksFinishedInTheSameSecondAndDeliveredApartAreAllDelivered) {
    // Journal names come from the second; a later task of the same second
    // must never take the place of an earlier one in the server folder.
    g_preferences.captureMode = kCaptureAskWhenClosed;
    g_appSlots = BuildTable({{kCodeDraft, "Drafter", {{"A.dwg", false, kDocHasJobData, 60},
                                                      {"B.dwg", false, kDocHasJobData, 60},
                                                      {"C.dwg", false, kDocHasJobData, 60}}}});
    for (int32_t doc = 0; doc < 3; ++doc) ASSERT_TRUE(FinishTask(0, doc, nullptr));  // each delivered at once
    EXPECT_EQ(ServerFiles().size(), 3u);
    EXPECT_EQ(DeliveredDescriptions(), (std::vector<std::string>{"A.dwg", "B.dwg", "C.dwg"}));
}

// Where each file operation of the record is, by what it does to which file.
struct EventIndex {
    const std::vector<FileOpEvent>& events;
    static bool EndsWith(const std::string& text, const std::string& end) {
        return text.size() >= end.size() && _stricmp(text.c_str() + text.size() - end.size(), end.c_str()) == 0;
    }
    // The indexes of the operations of that kind whose file (a move's target)
    // starts with `folder` and ends with `end`.
    std::vector<size_t> All(FileOpEvent::Kind kind, const std::string& folder, const std::string& end) const {
        std::vector<size_t> found;
        for (size_t i = 0; i < events.size(); ++i) {
            const FileOpEvent& e = events[i];
            const std::string& file = kind == FileOpEvent::kMove ? e.target : e.path;
            if (e.kind == kind && file.compare(0, folder.size(), folder) == 0 && EndsWith(file, end)) found.push_back(i);
        }
        return found;
    }
    size_t First(FileOpEvent::Kind kind, const std::string& folder, const std::string& end) const {
        std::vector<size_t> found = All(kind, folder, end);
        EXPECT_FALSE(found.empty()) << "no such operation on " << folder << "*" << end;
        return found.empty() ? events.size() : found.front();
    }
};

// A power cut at any moment leaves on the disk what was flushed: each file
// that the "booked" state vouches for must be flushed (and, for a journal,
// in place under its name) before the cache file that says "booked" takes
// its name; in the delivery, each copy is whole before it takes its name,
// and the archive before a journal leaves "Log".
TEST_F(Booking, EverythingTheBookedStateVouchesForIsOnTheDiskFirst) {
    for (bool manual : {false, true}) {
        SCOPED_TRACE(manual ? "a manual task" : "a document's task");
        Fresh();
        g_preferences.captureMode = kCaptureAskWhenClosed;
        g_appSlots = DraftTable(false, kDocHasJobData);
        DocumentRecord task = FirstDocument(g_appSlots);
        FileOpFaultScope faults;
        FileOpRecorder::Start();
        ASSERT_TRUE(FinishTask(0, 0, manual ? &task : nullptr));
        std::vector<FileOpEvent> events = FileOpRecorder::Stop();
        EventIndex at{events};
        const std::string log = root_ / "Log", sent = root_ / "Sent", server = server_;

        std::vector<size_t> cacheSaves = at.All(FileOpEvent::kMove, cache_, "");
        ASSERT_EQ(cacheSaves.size(), 2u) << "booking begun, then booked";
        size_t begun = cacheSaves[0], booked = cacheSaves[1];
        size_t cacheFlush = at.All(FileOpEvent::kFlush, cache_ + ".tmp", "").at(1);
        size_t historyFlush = at.First(FileOpEvent::kNotedFlush, tables_, "jobhistory.dbf");
        size_t journalFlush = at.First(FileOpEvent::kFlush, log, ".bin.tmp");
        size_t journalInPlace = at.First(FileOpEvent::kMove, log, ".bin");
        EXPECT_LT(begun, historyFlush);
        EXPECT_LT(begun, journalFlush);
        EXPECT_LT(historyFlush, booked);
        EXPECT_LT(journalFlush, journalInPlace);
        EXPECT_LT(journalInPlace, booked);
        EXPECT_LT(cacheFlush, booked);

        size_t copyFlush = at.First(FileOpEvent::kFlush, server, ".tmp");
        size_t journalSending = at.First(FileOpEvent::kMove, log, ".bin.sending");
        size_t copyInPlace = at.First(FileOpEvent::kMove, server, ".bin");
        size_t archiveFlush = at.First(FileOpEvent::kFlush, sent, ".bin.tmp");
        size_t archiveInPlace = at.First(FileOpEvent::kMove, sent, ".bin");
        size_t journalGone = at.First(FileOpEvent::kDelete, log, ".bin.sending");
        EXPECT_LT(booked, copyFlush) << "delivered once booked";
        EXPECT_LT(copyFlush, journalSending);
        EXPECT_LT(journalSending, copyInPlace);
        EXPECT_LT(copyInPlace, archiveFlush);
        EXPECT_LT(archiveFlush, archiveInPlace);
        EXPECT_LT(archiveInPlace, journalGone);
        EXPECT_EQ(Journals().size(), 1u);
        EXPECT_EQ(Rows().size(), 1u);
    }
}

}  // namespace
