// The notices of a trouble that lasts, while the jobs that meet it (the
// journal search of a booking taken up again, the delivery and its archive)
// run in turn: one box per episode of each trouble and file, however the
// jobs interleave, and a box again when the trouble comes back after the job
// that met it succeeded.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/app_state.h"
#include "capture/booking_notices.h"
#include "capture/cache_file.h"
#include "capture/document_list.h"
#include "capture/journal.h"
#include "capture/task_booking.h"
#include "capture/task_cache.h"
#include "capture/task_restore.h"
#include "capture/task_table.h"
#include "foundation/text.h"
#include "task_flow_fixture.h"

namespace {

// What a killed run left, and which file another program holds.
enum class Left {
    // A booking begun, whose journal went on into yesterday's archive.
    kBookingInOlderArchive,
    // A delivery cut short after yesterday's archive took its journal.
    kDeliveryInOlderArchive,
    // Both, in the same archive.
    kBothInOlderArchive,
    // A booking begun, whose journal is being sent: its copy waits in the
    // server folder, the journal in "Log" is held.
    kBookingInJournalBeingSent,
};

enum class Action {
    kStart,     // the next start: the booking and the delivery are taken up
    kSearch,    // a retry round of the waiting bookings
    kDeliver,   // a retry of the delivery
    kNewTask,   // a task of this run booked and delivered
    kRelease,   // the other program lets the file go
    kHoldToday  // another program holds today's archive
};

struct Step {
    Action action;
    size_t boxes;  // boxes shown so far, once the step is done
};

constexpr char kResumed[] = "Report.dwg";  // the booking taken up again
constexpr char kCutShort[] = "Sheet.dwg";  // the journal whose delivery was cut short
const std::string kSending = std::string("HL00000001 0000000A ") + kJournalNameTail + kJournalSendingSuffix;

class NoticeEpisodes : public TaskFlowTest {
protected:
    void SetUp() override {
        TaskFlowTest::SetUp();
        g_preferences.captureMode = kCaptureAskWhenClosed;
    }
    void TearDown() override {
        Release();
        TaskFlowTest::TearDown();
    }

    void Fresh() {
        Release();
        for (const std::string& folder : {log_, sent_, server_}) {
            RemoveTree(folder);
            CreateDirectoryA(folder.c_str(), nullptr);
        }
        DeleteFileA(cache_.c_str());
        FreshHistory();
        ResetBookings();
        ResetBookingNotices();
        MessageBoxRecorder::boxes.clear();
        FreeTable(g_appSlots);
        g_appSlots = nullptr;
        newTasks_.clear();
    }
    static DocumentRecord Task(const char* description) {
        HGLOBAL table =
            BuildTable({{kCodeDraft, "Drafter", {{description, false, kDocHasJobData | kDocBooking, 900}}}});
        HGLOBAL live = g_appSlots;
        g_appSlots = table;
        DocumentRecord task;
        ReadDocument(0, 0, &task);
        g_appSlots = live;
        FreeTable(table);
        return task;
    }
    static std::string JournalBytes(const char* description) {
        JournalRecord record = BuildJournalRecord(Task(description), "Drafter", kCodeDraft);
        return std::string(reinterpret_cast<const char*>(&record), sizeof record);
    }
    void Hold(const std::string& path) {
        held_ = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held_, INVALID_HANDLE_VALUE) << path;
    }
    void Release() {
        if (held_ != INVALID_HANDLE_VALUE) CloseHandle(held_);
        held_ = INVALID_HANDLE_VALUE;
    }
    // The files of the killed run; the table it saved goes into the cache file.
    void Leave(Left left) {
        bool booking = left != Left::kDeliveryInOlderArchive;
        if (booking) {
            HGLOBAL run = BuildTable({{kCodeDraft, "Drafter", {{kResumed, false, kDocHasJobData | kDocBooking, 900}}}});
            ASSERT_TRUE(WriteTaskCache(cache_.c_str(), kFlowNow - 60, 0, run, {}));
            FreeTable(run);
        }
        switch (left) {
        case Left::kBookingInOlderArchive:
            WriteFileBytes(older_, JournalBytes(kResumed));
            Hold(older_);
            break;
        case Left::kDeliveryInOlderArchive:
            // The archive was written after the journal was marked as being
            // sent; the server's reader took the copy since.
            WriteFileBytes(log_ + "\\" + kSending, JournalBytes(kCutShort));
            WriteFileBytes(older_, JournalBytes(kCutShort));
            Hold(older_);
            break;
        case Left::kBothInOlderArchive:
            WriteFileBytes(log_ + "\\" + kSending, JournalBytes(kCutShort));
            WriteFileBytes(older_, JournalBytes(kResumed) + JournalBytes(kCutShort));
            Hold(older_);
            break;
        case Left::kBookingInJournalBeingSent: {
            std::string journal = kSending.substr(0, kSending.size() - strlen(kJournalSendingSuffix));
            WriteFileBytes(log_ + "\\" + kSending, JournalBytes(kResumed));
            WriteFileBytes(server_ + "\\" + journal + ".DRAFTING-7.tmp", JournalBytes(kResumed));
            Hold(log_ + "\\" + kSending);
            break;
        }
        }
    }
    void Run(Action action) {
        switch (action) {
        case Action::kStart:
            g_appSlots = BuildTable({{kCodeDraft, "Drafter", {}}});
            RestorePendingTasks();
            break;
        case Action::kSearch:
            PollLater(kBookingRetryMs);
            break;
        case Action::kDeliver:
            PollLater(kDeliveryRetryMs);
            break;
        case Action::kNewTask: {
            newTasks_.push_back("New" + std::to_string(newTasks_.size()) + ".dwg");
            FreeTable(g_appSlots);
            g_appSlots =
                BuildTable({{kCodeDraft, "Drafter", {{newTasks_.back().c_str(), false, kDocHasJobData, 600}}}});
            EXPECT_TRUE(FinishTask(0, 0, nullptr)) << "a task of this run needs none of the held files";
            RemoveClosedDocuments();
            break;
        }
        case Action::kRelease:
            Release();
            break;
        case Action::kHoldToday:
            Hold(today_);
            break;
        }
    }
    void PollLater(uint64_t ms) {
        FakeClock::ms += ms;
        RetryBookingsAtPoll(FakeClock::ms);
    }
    // The descriptions of every record in the archives of "Sent", sorted.
    std::vector<std::string> Archived() const { return JournalDescriptionsIn(sent_); }

    std::string log_ = root_ / "Log";
    std::string sent_ = root_ / "Sent";
    // Yesterday's archive (the tests' day is 2025-12-12).
    std::string older_ = sent_ + "\\HL2025-12-11 " + kJournalNameTail;
    std::string today_ = sent_ + "\\HL2025-12-12 " + kJournalNameTail;
    HANDLE held_ = INVALID_HANDLE_VALUE;
    std::vector<std::string> newTasks_;
};

TEST_F(NoticeEpisodes, EachTroubleIsToldOncePerEpisodeWhateverJobsMeetIt) {
    using A = Action;
    struct Case {
        const char* name;
        Left left;
        std::vector<Step> steps;
        std::vector<std::string> told;  // the file each box names
    };
    const std::string sending = log_ + "\\" + kSending;
    const Case cases[] = {
        {"a booking's search waits on yesterday's archive while new tasks are delivered", Left::kBookingInOlderArchive,
         {{A::kStart, 1}, {A::kSearch, 1}, {A::kNewTask, 1}, {A::kSearch, 1}, {A::kNewTask, 1}, {A::kDeliver, 1},
          {A::kSearch, 1}, {A::kRelease, 1}, {A::kSearch, 1}, {A::kNewTask, 1}},
         {older_}},
        {"a delivery cut short waits on yesterday's archive while today's is read", Left::kDeliveryInOlderArchive,
         {{A::kStart, 1}, {A::kDeliver, 1}, {A::kDeliver, 1}, {A::kNewTask, 1}, {A::kDeliver, 1}, {A::kRelease, 1},
          {A::kDeliver, 1}, {A::kHoldToday, 1}, {A::kNewTask, 2}, {A::kDeliver, 2}, {A::kNewTask, 2},
          {A::kRelease, 2}, {A::kDeliver, 2}},
         {older_, today_}},
        {"a booking's search and a delivery cut short wait on the same archive", Left::kBothInOlderArchive,
         {{A::kStart, 1}, {A::kSearch, 1}, {A::kDeliver, 1}, {A::kNewTask, 1}, {A::kSearch, 1}, {A::kDeliver, 1},
          {A::kRelease, 1}, {A::kSearch, 1}, {A::kDeliver, 1}},
         {older_}},
        {"a booking's search and the delivery's archive wait on a journal being sent",
         Left::kBookingInJournalBeingSent,
         {{A::kStart, 1}, {A::kDeliver, 1}, {A::kSearch, 1}, {A::kNewTask, 1}, {A::kSearch, 1}, {A::kDeliver, 1},
          {A::kRelease, 1}, {A::kDeliver, 1}, {A::kSearch, 1}},
         {sending}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        Leave(c.left);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            Run(c.steps[i].action);
            ShowBookingNotices();
            ASSERT_EQ(MessageBoxRecorder::boxes.size(), c.steps[i].boxes)
                << (MessageBoxRecorder::boxes.empty() ? std::string() : MessageBoxRecorder::boxes.back().text);
        }
        ASSERT_EQ(MessageBoxRecorder::boxes.size(), c.told.size());
        for (size_t i = 0; i < c.told.size(); ++i)
            EXPECT_NE(MessageBoxRecorder::boxes[i].text.find(c.told[i]), std::string::npos)
                << MessageBoxRecorder::boxes[i].text;

        // Once let go, everything is booked, delivered and archived once.
        EXPECT_TRUE(PendingBookings().empty());
        EXPECT_TRUE(SortedFileNames(log_, "*").empty());
        std::vector<std::string> archived = newTasks_;
        if (c.left != Left::kDeliveryInOlderArchive) archived.push_back(kResumed);
        if (c.left == Left::kDeliveryInOlderArchive || c.left == Left::kBothInOlderArchive)
            archived.push_back(kCutShort);
        std::sort(archived.begin(), archived.end());
        EXPECT_EQ(Archived(), archived);
        EXPECT_EQ(Rows().size(), newTasks_.size() + (c.left == Left::kDeliveryInOlderArchive ? 0 : 1));
    }
}

}  // namespace
