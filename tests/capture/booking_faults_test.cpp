// Bookings whose writes fail: the user is told once, nothing is marked booked
// that is not, and once the cause is gone the next poll, or the next start,
// books every task exactly once.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "foundation/app_state.h"
#include "capture/booking_notices.h"
#include "capture/cache_file.h"
#include "capture/document_list.h"
#include "capture/journal.h"
#include "capture/task_booking.h"
#include "capture/task_cache.h"
#include "capture/task_flush.h"
#include "capture/task_restore.h"
#include "capture/task_table.h"
#include "database/db_engine.h"
#include "database/job_history_table.h"
#include "database/table_set.h"
#include "foundation/garray.h"
#include "foundation/memory.h"
#include "resources/string_ids.h"
#include "support/file_ops_recorded.h"
#include "support/read_only_folder.h"
#include "task_flow_fixture.h"

namespace {

constexpr char kDocument[] = "Plan.dwg";

class BookingFaults : public TaskFlowTest {
protected:
    void SetUp() override {
        TaskFlowTest::SetUp();
        g_preferences.captureMode = kCaptureAskWhenClosed;
    }
    // A new run's state: empty folders, task history and table, nothing told.
    void Fresh() {
        for (const std::string& folder : {log_, root_ / "Sent", server_}) {
            RemoveTree(folder);
            CreateDirectoryA(folder.c_str(), nullptr);
        }
        DeleteFileA(cache_.c_str());
        FreshHistory();
        ResetBookings();
        ResetBookingNotices();
        MessageBoxRecorder::boxes.clear();
        FreeTable(g_appSlots);
        g_appSlots = BuildTable({{kCodeDraft, "Drafter", {}}});
    }
    // A closed document with job data, captured in its Job Jacket: booked as
    // its Capture books it, then removed with the closed documents.
    bool CloseAndCapture() {
        FreeTable(g_appSlots);
        g_appSlots = BuildTable({{kCodeDraft, "Drafter", {{kDocument, false, kDocHasJobData, 900}}}});
        bool booked = FinishTask(0, 0, nullptr);
        RemoveClosedDocuments();
        return booked;
    }
    // The task history as another program: the table is closed, then the
    // file held, then the table opened again (which fails).
    void HoldHistory() {
        g_jobHistoryTable = nullptr;
        history_.reset();
        held_ = CreateFileA((tables_ + "\\jobhistory.dbf").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held_, INVALID_HANDLE_VALUE);
        history_.reset(new CJobHistoryTable(MakeTableSettings(kStrJobHistoryTable)));
        g_jobHistoryTable = history_.get();
        ASSERT_FALSE(history_->IsOpen());
    }
    void ReleaseHistory() {
        CloseHandle(held_);
        held_ = INVALID_HANDLE_VALUE;
    }
    // The next poll once the retry interval (or the delivery's) has passed.
    void PollLater(uint64_t ms) {
        FakeClock::ms += ms;
        RetryBookingsAtPoll(FakeClock::ms);
    }
    // The state the cache file holds for the document; 0 when it holds none.
    uint32_t CachedState() {
        RestoredTaskTable table;
        if (ReadTaskCache(cache_.c_str(), &table) != CacheReadResult::kRestored) return 0;
        uint32_t state = 0;
        {
            GlobalLockGuard slots(table.appSlots);
            for (uint16_t i = 0; i < slots.as<GArrayHeader>()->count; ++i) {
                GlobalLockGuard docs(AsHandle(static_cast<AppSlot*>(AryElement(slots.get(), i))->documents));
                for (uint16_t d = 0; docs && d < docs.as<GArrayHeader>()->count; ++d) {
                    auto* document = static_cast<DocumentRecord*>(AryElement(docs.get(), d));
                    if (std::string(document->name) == kDocument) state = document->state;
                }
            }
        }
        FreeRestoredTaskTable(&table);
        return state;
    }
    void ExpectToldOnce(const std::string& where) {
        ShowBookingNotices();
        ASSERT_EQ(MessageBoxRecorder::boxes.size(), 1u);
        EXPECT_NE(MessageBoxRecorder::boxes[0].text.find(where), std::string::npos) << MessageBoxRecorder::boxes[0].text;
    }
    void ExpectBookedOnce() {
        EXPECT_TRUE(PendingBookings().empty());
        EXPECT_EQ(Rows().size(), 1u);
        EXPECT_EQ(Journals().size(), 1u);
        EXPECT_TRUE(SortedFileNames(log_).empty());
        EXPECT_EQ(CachedState(), 0u) << "booked, and gone from the table";
    }
    // One failing cause: booked, told, kept, then booked once when it is gone.
    struct Case {
        const char* name;
        std::function<void()> make;
        std::function<void()> clear;
        std::string where;    // what the message names
        bool bookedAtOnce;    // only the delivery fails
        bool cacheReadable;   // the cache file says how far the booking went
    };
    void RunCase(const Case& c) {
        SCOPED_TRACE(c.name);
        Fresh();
        c.make();
        EXPECT_EQ(CloseAndCapture(), c.bookedAtOnce);
        // Tried again while the cause lasts: nothing more is told.
        PollLater(kBookingRetryMs);
        PollLater(kDeliveryRetryMs);
        ExpectToldOnce(c.where);
        EXPECT_LE(Rows().size(), 1u);
        EXPECT_LE(Journals().size(), 1u);
        if (!c.bookedAtOnce) {
            ASSERT_EQ(PendingBookings().size(), 1u);
            EXPECT_EQ(PendingBookings()[0].record.state, static_cast<uint32_t>(kDocHasJobData | kDocBooking))
                << "booking begun, not booked";
            if (c.cacheReadable) {
                EXPECT_EQ(CachedState(), static_cast<uint32_t>(kDocHasJobData | kDocBooking));
            }
        } else {
            EXPECT_TRUE(Journals().empty()) << "waiting in Log";
        }
        c.clear();
        PollLater(c.bookedAtOnce ? kDeliveryRetryMs : kBookingRetryMs);
        ExpectBookedOnce();
        ShowBookingNotices();
        EXPECT_EQ(MessageBoxRecorder::boxes.size(), 1u);
    }

    std::string log_ = root_ / "Log";
    HANDLE held_ = INVALID_HANDLE_VALUE;
};

TEST_F(BookingFaults, EachFailingWriteIsToldOnceAndBookedOnceWhenItsCauseIsGone) {
    const Case cases[] = {
        {"a file where \"Log\" should be", [&] { RemoveTree(log_); WriteFileBytes(log_, "x"); },
         [&] { DeleteFileA(log_.c_str()); }, log_, false, true},
        {"a server folder that refuses writes",
         [] { FileOpFault::SetLasting(FileOpEvent::kCreate, ERROR_ACCESS_DENIED, "DRAFTING-7.tmp"); },
         [] { FileOpFault::Clear(); }, server_, true, true},
        {"a task history held by another program", [&] { HoldHistory(); }, [&] { ReleaseHistory(); }, tables_,
         false, true},
        // Folders where their new copies are written: neither the cache
        // file nor the file kept beside it can be written.
        {"a cache file that cannot be written, nor kept beside it",
         [&] {
             CreateDirectoryA((cache_ + ".tmp").c_str(), nullptr);
             CreateDirectoryA((cache_ + ".kept.tmp").c_str(), nullptr);
         },
         [&] {
             RemoveDirectoryA((cache_ + ".tmp").c_str());
             RemoveDirectoryA((cache_ + ".kept.tmp").c_str());
         },
         cache_, false, false},
    };
    FileOpFaultScope faults;
    for (const Case& c : cases) RunCase(c);
}

// Folders the program may not write, as the system refuses them.
TEST_F(BookingFaults, ReadOnlyFoldersAreToldOnceAndBookedOnceWhenWritableAgain) {
    std::unique_ptr<ReadOnlyFolder> readOnly;
    const Case cases[] = {
        {"a read-only task history folder",
         [&] {
             g_jobHistoryTable = nullptr;
             history_.reset();
             readOnly.reset(new ReadOnlyFolder(tables_));
             history_.reset(new CJobHistoryTable(MakeTableSettings(kStrJobHistoryTable)));
             g_jobHistoryTable = history_.get();
         },
         [&] { readOnly.reset(); }, tables_, false, true},
        {"a read-only server folder", [&] { readOnly.reset(new ReadOnlyFolder(server_)); },
         [&] { readOnly.reset(); }, server_, true, true},
    };
    {
        ReadOnlyFolder probe(root_.path());
        ASSERT_TRUE(probe.ok()) << "a folder could not be mounted read-only here (mounting needs root, and a "
                                   "container the right to mount); scripts/test.sh leaves this case out where "
                                   "the machine refuses mounts";
    }
    for (const Case& c : cases) RunCase(c);
}

// A trouble is told once while it lasts; once the work it stopped succeeds,
// the same trouble coming back is told again, naming what it is about.
TEST_F(BookingFaults, ATroubleThatComesBackIsToldAgain) {
    struct Case {
        const char* name;
        std::function<void()> make;
        std::function<void()> clear;
        const char* told;
    };
    const Case cases[] = {
        {"the server folder gone", [&] { RemoveTree(server_); }, [&] { CreateDirectoryA(server_.c_str(), nullptr); },
         "could not be delivered to the server folder"},
        {"a file where \"Log\" should be", [&] { RemoveTree(log_); WriteFileBytes(log_, "x"); },
         [&] { DeleteFileA(log_.c_str()); }, "could not be written in the \"Log\" folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        for (const char* document : {"Plan.dwg", "Section.dwg"}) {
            c.make();
            FreeTable(g_appSlots);
            g_appSlots = BuildTable({{kCodeDraft, "Drafter", {{document, false, kDocHasJobData, 900}}}});
            FinishTask(0, 0, nullptr);
            RemoveClosedDocuments();
            PollLater(kDeliveryRetryMs);
            ShowBookingNotices();
            c.clear();
            PollLater(kDeliveryRetryMs);
        }
        ASSERT_EQ(MessageBoxRecorder::boxes.size(), 2u) << "once for each time it came";
        for (const RecordedBox& box : MessageBoxRecorder::boxes) EXPECT_NE(box.text.find(c.told), std::string::npos);
        EXPECT_TRUE(PendingBookings().empty());
        EXPECT_TRUE(SortedFileNames(log_, "*").empty()) << "both delivered";
    }
}

// A task history that refuses every write while told to, and counts the
// writes it was asked for (one saved task is one write, however the table
// goes about it).
class RefusingHistory : public CJobHistoryTable {
public:
    using CJobHistoryTable::CJobHistoryTable;
    bool SaveTask(const DocumentRecord* document, uint32_t applicationId) override {
        return Write([&] { return CJobHistoryTable::SaveTask(document, applicationId); });
    }
    bool AddTaskRow(const DocumentRecord* document, uint32_t applicationId) override {
        return Write([&] { return CJobHistoryTable::AddTaskRow(document, applicationId); });
    }
    bool refuse = true;
    int writes = 0;

private:
    bool Write(const std::function<bool()>& write) {
        if (inside_) return write();
        ++writes;
        if (refuse) return false;
        inside_ = true;
        bool written = write();
        inside_ = false;
        return written;
    }
    bool inside_ = false;
};

// Waiting bookings stay cheap to try again: a round ends at the first booking
// that meets a cause the others share (here the task history), and what is
// on the disk already (their journals) is never written again.
TEST_F(BookingFaults, ARetryRoundEndsAtASharedCauseAndWritesNothingTwice) {
    Fresh();
    g_jobHistoryTable = nullptr;
    auto* history = new RefusingHistory(MakeTableSettings(kStrJobHistoryTable));
    history_.reset(history);
    g_jobHistoryTable = history;
    FreeTable(g_appSlots);
    g_appSlots = BuildTable({{kCodeDraft, "Drafter",
                              {{"Plan.dwg", false, kDocHasJobData, 900},
                               {"Section.dwg", false, kDocHasJobData, 600},
                               {"Elevation.dwg", false, kDocHasJobData, 300}}}});
    for (int32_t doc = 0; doc < 3; ++doc) EXPECT_FALSE(FinishTask(0, doc, nullptr));
    RemoveClosedDocuments();
    ASSERT_EQ(PendingBookings().size(), 3u);
    EXPECT_EQ(Journals().size(), 3u) << "journaled and delivered while the history refuses";

    history->writes = 0;
    FileOpRecorder::Start();
    PollLater(kBookingRetryMs);
    PollLater(kBookingRetryMs);
    std::vector<FileOpEvent> events = FileOpRecorder::Stop();
    EXPECT_EQ(history->writes, 2) << "one booking tried in each round";
    for (const FileOpEvent& event : events)
        EXPECT_EQ(event.path.find(log_), std::string::npos) << "nothing written in \"Log\": " << event.path;

    history->refuse = false;
    history->writes = 0;
    PollLater(kBookingRetryMs);
    EXPECT_EQ(history->writes, 3) << "each row once";
    EXPECT_TRUE(PendingBookings().empty());
    EXPECT_EQ(Rows().size(), 3u);
    EXPECT_EQ(Journals().size(), 3u);
}

TEST_F(BookingFaults, AMissingLogFolderIsMadeAgain) {
    Fresh();
    RemoveTree(log_);
    EXPECT_TRUE(CloseAndCapture());
    ExpectBookedOnce();
    ShowBookingNotices();
    EXPECT_TRUE(MessageBoxRecorder::boxes.empty());
}

// A booking that could not be finished before the program ended stays in
// the cache file alone, and the next start books it once.
TEST_F(BookingFaults, ABookingLeftAtExitIsFinishedAtTheNextStart) {
    Fresh();
    RemoveTree(log_);
    WriteFileBytes(log_, "x");
    EXPECT_FALSE(CloseAndCapture());
    // A document still open at exit whose Job Jacket is cancelled goes on as
    // a new task of this run: it is not carried to the next start.
    FreeTable(g_appSlots);
    g_appSlots = BuildTable({{kCodeDraft, "Drafter", {{"Open.dwg", true, kDocHasJobData, 0}}}});
    s_answers = {JacketAnswer::kCancel};
    FlushAllTasks();
    CloseCacheFile();
    ASSERT_TRUE(FileExists(cache_));
    EXPECT_EQ(CachedState(), static_cast<uint32_t>(kDocHasJobData | kDocBooking));
    EXPECT_EQ(MessageBoxRecorder::boxes.size(), 1u) << "told before the program ends";

    // The next run.
    DeleteFileA(log_.c_str());
    s_calls.clear();
    ResetBookings();
    ResetBookingNotices();
    MessageBoxRecorder::boxes.clear();
    FreeTable(g_appSlots);
    g_appSlots = BuildTable({{kCodeDraft, "Drafter", {}}});
    RestoreAndAnswer();
    EXPECT_TRUE(s_calls.empty()) << "captured already: no Job Jacket";
    ExpectBookedOnce();
    EXPECT_TRUE(CachedStates().empty());
    EXPECT_TRUE(MessageBoxRecorder::boxes.empty());
}

// A task history that cannot be opened when the program starts is told once,
// and opened again when it can be, so the bookings of the run reach it.
TEST_F(BookingFaults, ATaskHistoryThatCouldNotBeOpenedAtStartIsOpenedAgain) {
    Fresh();
    HoldHistory();
    RestorePendingTasks();
    ExpectToldOnce(tables_);
    PollLater(kBookingRetryMs);
    EXPECT_FALSE(history_->IsOpen());
    ReleaseHistory();
    PollLater(kBookingRetryMs);
    EXPECT_TRUE(history_->IsOpen()) << "opened again by the poll";
    EXPECT_TRUE(CloseAndCapture());
    ExpectBookedOnce();
    EXPECT_EQ(MessageBoxRecorder::boxes.size(), 1u);
}

// The engine writes why the task history does not open into its log; tried
// again at every poll for as long as another program holds it, that is one
// line, not one a try.
TEST_F(BookingFaults, ATaskHistoryHeldForHoursIsOneLineInTheEngineLog) {
    Fresh();
    std::string log = root_ / "engine.log";
    code4logFileSet(DbSession(), log.c_str());
    HoldHistory();
    RestorePendingTasks();
    for (uint64_t waited = 0; waited < 4 * 3600000; waited += kBookingRetryMs) PollLater(kBookingRetryMs);
    EXPECT_FALSE(history_->IsOpen());
    std::string text = ReadFileBytes(log);
    code4logFileSet(DbSession(), "");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_NE(text.find("jobhistory.dbf"), std::string::npos) << text;
    ReleaseHistory();
    PollLater(kBookingRetryMs);
    EXPECT_TRUE(history_->IsOpen());
}

}  // namespace
