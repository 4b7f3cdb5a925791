// The cache file and the file kept beside it at exit and at the next start:
// whichever of them cannot be replaced or removed, the next start never puts
// a task this run booked before the user again, and every task is booked
// once, with the latest time any copy of it has.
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
#include "capture/request_queue.h"
#include "capture/task_booking.h"
#include "capture/task_cache.h"
#include "capture/task_flush.h"
#include "capture/task_restore.h"
#include "capture/task_table.h"
#include "foundation/garray.h"
#include "foundation/memory.h"
#include "foundation/text.h"
#include "program/request_handler.h"
#include "support/file_ops_recorded.h"
#include "task_flow_fixture.h"

namespace {

using Names = std::vector<std::string>;

constexpr uint32_t kPlanBilling = 600;

class CacheAtExit : public TaskFlowTest {
protected:
    void TearDown() override {
        Release();
        SetFileAttributesA(cache_.c_str(), FILE_ATTRIBUTE_NORMAL);
        SetFileAttributesA(kept_.c_str(), FILE_ATTRIBUTE_NORMAL);
        TaskFlowTest::TearDown();
    }

    // Plan.dwg, open, in a table saved at `savedAt` into `path` (with the
    // kept file's trailer when given), with its own billing and end.
    void Leave(const std::string& path, time_t savedAt, uint32_t billing, uint32_t end,
               const uint32_t* trailer = nullptr) {
        HGLOBAL table = BuildTable({{kCodeDraft, "Drafter", {{"Plan.dwg", true, kDocNeedsJobData, billing}}}});
        g_appSlots = table;
        ChangeDocument(0, 0, [&](DocumentRecord& plan) { plan.end = end; });
        g_appSlots = nullptr;
        ASSERT_TRUE(WriteTaskCache(path.c_str(), savedAt, 0, table, {}, nullptr, trailer));
        FreeTable(table);
    }
    void LastRunKilledWithPlanOpen() {
        Leave(cache_, kFlowNow - 600, kPlanBilling, static_cast<uint32_t>(kFlowNow) - 700);
    }
    // A start up to its restore: an empty table, the files named and read.
    void Restore() {
        FreeTable(g_appSlots);
        g_appSlots = BuildTable({{kCodeDraft, "Drafter", {}}});
        TakeQueuedRequests();
        ResetBookings();
        ResetBookingNotices();
        UseCacheFile(cache_.c_str());
        RestorePendingTasks();
    }
    // The restored tasks' Job Jackets, answered.
    void Answer() { HandleCaptureRequests(); }
    void Exit() {
        g_shuttingDown = true;
        FlushAllTasks();
        CloseCacheFile();
        g_shuttingDown = false;
    }
    // Another program holds the cache file, as a backup or a sync tool does.
    void Hold() {
        holder_ = CreateFileA(cache_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(holder_, INVALID_HANDLE_VALUE);
    }
    void Release() {
        if (holder_ != INVALID_HANDLE_VALUE) CloseHandle(holder_);
        holder_ = INVALID_HANDLE_VALUE;
    }
    // As a copy put back from a backup is: it cannot be deleted, and the
    // rename that would replace it is refused, as the system refuses it
    // (the file operations' fault, for a system that lets it be replaced).
    // Lasts until the fault is cleared and the mark taken off.
    void MarkReadOnly(const std::string& path) {
        ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
        ASSERT_FALSE(DeleteFileA(path.c_str())) << "a read-only file could be deleted: nothing is tested";
        FileOpFault::SetLasting(FileOpEvent::kMove, ERROR_ACCESS_DENIED, path.substr(path.find_last_of('\\')));
    }
    // The delivered journals' descriptions, sorted: a task booked twice shows twice.
    Names Journaled() const { return DeliveredDescriptions(); }
    Names RowNames() {
        Names names;
        for (const JobHistoryRecord& row : Rows()) names.push_back(MemberText(row.description));
        std::sort(names.begin(), names.end());
        return names;
    }
    uint32_t DeliveredBilling(const std::string& name) const {
        for (const JournalRecord& record : Journals())
            if (std::string(reinterpret_cast<const char*>(record.description + 1), record.description[0]) == name)
                return _byteswap_ulong(record.billing);
        return 0;
    }

    std::string kept_ = cache_ + ".kept";
    HANDLE holder_ = INVALID_HANDLE_VALUE;
};

// A killed run left Plan.dwg open; the next run puts it before the person,
// who answers it, and then meets one of the faults below before or at its
// exit. The start after finds nothing to ask, whatever stayed on the disk,
// and Plan.dwg is booked once.
TEST_F(CacheAtExit, ATaskBookedInARunIsNotAskedForAgainWhateverFileCouldNotBeReplaced) {
    enum class Fault {
        kCacheHeld,        // held by another program from the answer until after the exit
        kCacheReadOnly,    // marked read-only after the restore, and still at the next starts
        kKeptUndeletable,  // kept beside a held cache file; at exit it cannot be removed
        kKeptStuck,        // kept with Plan.dwg open; then it can be neither removed nor written
    };
    struct Case {
        const char* name;
        Fault fault;
        bool filesGo;  // else what cannot be removed stays, holding no task
    };
    const Case cases[] = {
        {"the cache file held through the exit", Fault::kCacheHeld, true},
        {"the cache file read-only", Fault::kCacheReadOnly, false},
        {"the kept file cannot be deleted", Fault::kKeptUndeletable, true},
        {"the kept file can be neither deleted nor written", Fault::kKeptStuck, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshHistory();
        for (const std::string& folder : {server_, root_ / "Sent", root_ / "Log"}) {
            RemoveTree(folder);
            CreateDirectoryA(folder.c_str(), nullptr);
        }
        for (const std::string& file : {cache_, kept_}) {
            SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(file.c_str());
        }
        s_calls.clear();
        MessageBoxRecorder::boxes.clear();
        LastRunKilledWithPlanOpen();
        FileOpFaultScope faults;
        // The restore's save cannot replace the cache file: Plan.dwg, open,
        // goes into the kept file.
        if (c.fault == Fault::kKeptStuck) FileOpFault::SetLasting(FileOpEvent::kMove, ERROR_ACCESS_DENIED, "\\HL_Cache.bin");
        Restore();
        if (c.fault == Fault::kKeptStuck) {
            ASSERT_TRUE(FileExists(kept_));
            FileOpFault::Clear();
            MarkReadOnly(kept_);
        }
        if (c.fault == Fault::kCacheHeld || c.fault == Fault::kKeptUndeletable) Hold();
        if (c.fault == Fault::kCacheReadOnly) MarkReadOnly(cache_);
        Answer();
        ASSERT_EQ(s_calls.size(), 1u);
        EXPECT_EQ(Journaled(), (Names{"Plan.dwg"}));
        if (c.fault == Fault::kKeptUndeletable) {
            ASSERT_TRUE(FileExists(kept_)) << "kept beside the held cache file";
            Release();
            FileOpFault::SetLasting(FileOpEvent::kDelete, ERROR_ACCESS_DENIED, "\\HL_Cache.bin.kept");
        }
        Exit();
        Release();
        if (c.fault != Fault::kCacheReadOnly && c.fault != Fault::kKeptStuck) FileOpFault::Clear();
        for (const auto& box : MessageBoxRecorder::boxes)
            EXPECT_EQ(box.text.find("may be put before you again"), std::string::npos) << box.text;

        // The next starts, the faults gone but a read-only mark, which stays.
        for (int start = 0; start < 2; ++start) {
            SCOPED_TRACE(start);
            s_calls.clear();
            Restore();
            Answer();
            EXPECT_TRUE(s_calls.empty()) << "Plan.dwg was booked";
            EXPECT_EQ(Journaled(), (Names{"Plan.dwg"})) << "delivered once";
            EXPECT_EQ(RowNames(), (Names{"Plan.dwg"}));
            Exit();
        }
        if (c.filesGo) {
            EXPECT_FALSE(FileExists(cache_)) << "nothing waits";
            EXPECT_FALSE(FileExists(kept_)) << "nothing waits";
        }
        FileOpFault::Clear();
        SetFileAttributesA(cache_.c_str(), FILE_ATTRIBUTE_NORMAL);
        SetFileAttributesA(kept_.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// Neither file can be brought up to date at exit: the person is told so,
// plainly and once, and nothing booked comes back.
TEST_F(CacheAtExit, WhenNeitherFileCanBeBroughtUpToDateThePersonIsToldOnce) {
    LastRunKilledWithPlanOpen();
    Restore();
    {
        FileOpFaultScope faults;
        MarkReadOnly(cache_);
        Answer();
        ShowBookingNotices();  // as the capture timer does meanwhile
        MessageBoxRecorder::boxes.clear();
        // Nor can the kept file be written any more.
        const std::string blocked = kept_ + ".tmp";
        ASSERT_TRUE(CreateDirectoryA(blocked.c_str(), nullptr));
        Exit();
        RemoveDirectoryA(blocked.c_str());
    }
    SetFileAttributesA(cache_.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_EQ(MessageBoxRecorder::boxes.size(), 1u) << "told once";
    EXPECT_NE(MessageBoxRecorder::boxes[0].text.find("may be put before you again"), std::string::npos)
        << MessageBoxRecorder::boxes[0].text;
    EXPECT_NE(MessageBoxRecorder::boxes[0].text.find("\"HL_Cache.bin\" could be neither replaced nor removed"),
              std::string::npos)
        << MessageBoxRecorder::boxes[0].text;

    s_calls.clear();
    Restore();
    Answer();
    EXPECT_TRUE(s_calls.empty()) << "the kept file holds the table as it was when Plan.dwg was booked";
    EXPECT_EQ(Journaled(), (Names{"Plan.dwg"}));
}

// A copy of a task saved before its booking, with an earlier end, comes
// back by another road: its booking finds the journal and writes none.
TEST_F(CacheAtExit, AnOlderCopyOfABookedTaskIsNotJournaledAgain) {
    LastRunKilledWithPlanOpen();
    Restore();
    Answer();
    ASSERT_EQ(Journaled(), (Names{"Plan.dwg"}));
    Exit();
    Leave(cache_, kFlowNow - 900, kPlanBilling - 100, static_cast<uint32_t>(kFlowNow) - 1000);
    s_calls.clear();
    Restore();
    Answer();
    ASSERT_EQ(s_calls.size(), 1u);
    EXPECT_EQ(Journaled(), (Names{"Plan.dwg"}));
    EXPECT_EQ(RowNames(), (Names{"Plan.dwg"}));
}

// Two copies of a task at the same stage: the one saved later has the time
// counted since, and is the one booked, whichever table it is in.
TEST_F(CacheAtExit, OfTwoCopiesEquallyFarAlongTheLaterSavedIsBooked) {
    struct Case {
        const char* name;
        bool laterFirst;
    };
    for (const Case& c : {Case{"the later copy first", true}, Case{"the later copy last", false}}) {
        SCOPED_TRACE(c.name);
        HGLOBAL earlier = BuildTable({{kCodeDraft, "Drafter", {{"Plan.dwg", false, kDocNeedsJobData, 300}}}});
        HGLOBAL later = BuildTable({{kCodeDraft, "Drafter", {{"Plan.dwg", false, kDocNeedsJobData, 900}}}});
        FreeTable(g_appSlots);
        g_appSlots = BuildTable({{kCodeDraft, "Drafter", {}}});
        TakeQueuedRequests();
        RestoredTaskTable tables[2];
        tables[c.laterFirst ? 0 : 1].appSlots = later;
        tables[c.laterFirst ? 0 : 1].saveTime = kFlowNow - 60;
        tables[c.laterFirst ? 1 : 0].appSlots = earlier;
        tables[c.laterFirst ? 1 : 0].saveTime = kFlowNow - 600;
        EXPECT_EQ(MergeRestoredTasks(tables, 2), 1u) << "taken once";
        DocumentRecord merged;
        ASSERT_TRUE(ReadDocument(0, 0, &merged));
        EXPECT_EQ(merged.billingSeconds, 900u);
        FreeTable(earlier);
        FreeTable(later);
    }

    // The same through the files: a kept file that replaces none of the
    // cache file's copies, saved after it.
    FreeTable(g_appSlots);
    g_appSlots = nullptr;
    TakeQueuedRequests();
    const uint32_t none = 0;
    Leave(cache_, kFlowNow - 600, 300, static_cast<uint32_t>(kFlowNow) - 700);
    Leave(kept_, kFlowNow - 60, 900, static_cast<uint32_t>(kFlowNow) - 100, &none);
    Restore();
    Answer();
    ASSERT_EQ(s_calls.size(), 1u);
    EXPECT_EQ(DeliveredBilling("Plan.dwg"), 900u) << "with its latest time";
}

// A damaged kept file that cannot be moved aside is left as it is and told
// as what it is; the cache file's tasks are read without it.
TEST_F(CacheAtExit, ADamagedKeptFileThatCannotBeMovedIsToldForWhatItIs) {
    LastRunKilledWithPlanOpen();
    const std::string damaged("\x10\x20\x30\x40\x00\x00\x00\x00\xff\xff\xff\x7f", 12);
    WriteFileBytes(kept_, damaged);
    {
        FileOpFaultScope faults;
        FileOpFault::SetLasting(FileOpEvent::kMove, ERROR_ACCESS_DENIED, "HL_Cache.bin.kept.damaged");
        Restore();
        Answer();
        EXPECT_EQ(s_calls.size(), 1u) << "the cache file's task is put before the person";
        EXPECT_EQ(Journaled(), (Names{"Plan.dwg"}));
        Exit();
    }
    EXPECT_EQ(ReadFileBytes(kept_), damaged) << "left as it is";
    std::vector<std::string> told;
    for (const auto& box : MessageBoxRecorder::boxes)
        if (box.text.find("damaged") != std::string::npos) told.push_back(box.text);
    ASSERT_EQ(told.size(), 1u) << "told once";
    EXPECT_NE(told[0].find("\"HL_Cache.bin.kept\", which held them beside \"HL_Cache.bin\", is damaged"),
              std::string::npos)
        << told[0];
    EXPECT_EQ(told[0].find("keeps the open tasks beside it"), std::string::npos) << told[0];
}

}  // namespace
