#include "capture/task_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/records.h"
#include "foundation/garray.h"
#include "foundation/memory.h"
#include "foundation/text.h"
#include "support/temp_dir.h"

namespace {

HGLOBAL Handle(uint32_t v) { return reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(v)); }

// A live table: two applications, the first with two documents (one with a
// window list), the second with none.
class TaskCacheFile : public ::testing::Test {
protected:
    void SetUp() override {
        slots_ = CreateAry(sizeof(AppSlot), 12, 5);
        documents_ = CreateAry(sizeof(DocumentRecord), 12, 5);
        windows_ = CreateAry(4, 12, 1);
        uint32_t window = 0x10042;
        AppendAryElement(windows_, &window);
        for (int i = 0; i < 2; ++i) {
            DocumentRecord d;
            memset(&d, 0, sizeof d);
            CopyText(d.name, i == 0 ? "Floor Plan.dwg" : "Site.dwg");
            CopyText(d.task.description, d.name);
            d.windows = i == 0 ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(windows_)) : 0;
            d.elapsedMs = 60000u * (i + 1);
            d.keystrokes = i == 0 ? 17 : -1;
            d.state = kDocNeedsJobData;
            AppendAryElement(documents_, &d);
        }
        AppSlot slot = {};
        slot.applicationId = 0x544C4341;
        CopyText(slot.displayName, "AutoCAD LT");
        slot.documents = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(documents_));
        AppendAryElement(slots_, &slot);
        AppSlot empty = {};
        empty.applicationId = 0x44524F57;
        AppendAryElement(slots_, &empty);
    }
    void TearDown() override {
        FreeGlobal(windows_);
        FreeGlobal(documents_);
        FreeGlobal(slots_);
    }
    TempDir dir_;
    std::string path_ = dir_ / "HL_Cache.bin";
    HGLOBAL slots_, documents_, windows_;
};

TEST_F(TaskCacheFile, RoundTripRestoresSlotsAndDocumentsWithoutLiveHandles) {
    ASSERT_TRUE(WriteTaskCache(path_.c_str(), 1765530000, 4500, slots_));
    EXPECT_FALSE(FileExists(path_ + ".tmp"));
    EXPECT_EQ(ReadFileBytes(path_).size(), 12u + 12 + 2 * 44 + 4 + 12 + 2 * 868 + 4);

    RestoredTaskTable table;
    ASSERT_EQ(ReadTaskCache(path_.c_str(), &table), CacheReadResult::kRestored);
    EXPECT_EQ(table.saveTime, 1765530000);
    EXPECT_EQ(table.dayTotal, 4500u);
    ASSERT_EQ(AryCount(table.appSlots), 2);
    {
        GlobalLockGuard lock(table.appSlots);
        auto* slots = AryElements<AppSlot>(lock.get());
        EXPECT_EQ(slots[0].applicationId, 0x544C4341u);
        EXPECT_STREQ(slots[0].displayName, "AutoCAD LT");
        EXPECT_EQ(slots[1].documents, 0u);
        ASSERT_NE(slots[0].documents, 0u);
        EXPECT_NE(Handle(slots[0].documents), documents_) << "a new array, not the dead run's handle";
        GlobalLockGuard docs(Handle(slots[0].documents));
        ASSERT_EQ(docs.as<GArrayHeader>()->count, 2);
        auto* d = AryElements<DocumentRecord>(docs.get());
        EXPECT_STREQ(d[0].name, "Floor Plan.dwg");
        EXPECT_EQ(d[0].keystrokes, 17);
        EXPECT_EQ(d[1].elapsedMs, 120000u);
        EXPECT_EQ(d[0].windows, 0u) << "window lists of the last run are never used as live handles";
    }
    FreeRestoredTaskTable(&table);
    EXPECT_EQ(table.appSlots, nullptr);
}

// Bookings that wait apart from the table come back as slots of their own;
// a document whose booking began comes back exactly as it was saved, while
// one merely open ends at the save time.
TEST_F(TaskCacheFile, BookingsComeBackAsTheyWereSaved) {
    const uint32_t savedAt = 1765530000, endedAt = savedAt - 600;
    PendingBooking manual = {};
    manual.application.applicationId = 0xFFFFFFFFu;
    CopyText(manual.application.displayName, "None");
    CopyText(manual.record.task.description, "Phone call");
    manual.record.state = kDocHasJobData | kDocBooking;
    for (uint32_t state : {uint32_t(kDocHasJobData), uint32_t(kDocHasJobData | kDocBooking)}) {
        SCOPED_TRACE(state);
        {
            GlobalLockGuard docs(documents_);
            auto* open = AryElements<DocumentRecord>(docs.get());
            open->state = state;
            open->end = endedAt;
        }
        ASSERT_TRUE(WriteTaskCache(path_.c_str(), savedAt, 0, slots_, {manual}));
        RestoredTaskTable table;
        ASSERT_EQ(ReadTaskCache(path_.c_str(), &table), CacheReadResult::kRestored);
        {
            GlobalLockGuard lock(table.appSlots);
            ASSERT_EQ(lock.as<GArrayHeader>()->count, 3);
            auto* slots = AryElements<AppSlot>(lock.get());
            GlobalLockGuard first(Handle(slots[0].documents));
            EXPECT_EQ(AryElements<DocumentRecord>(first.get())->end, state & kDocBooking ? endedAt : savedAt);
            EXPECT_EQ(slots[2].applicationId, 0xFFFFFFFFu);
            EXPECT_STREQ(slots[2].displayName, "None");
            GlobalLockGuard pending(Handle(slots[2].documents));
            ASSERT_EQ(pending.as<GArrayHeader>()->count, 1);
            EXPECT_STREQ(AryElements<DocumentRecord>(pending.get())->task.description, "Phone call");
            EXPECT_EQ(AryElements<DocumentRecord>(pending.get())->state, uint32_t(kDocHasJobData | kDocBooking));
        }
        FreeRestoredTaskTable(&table);
    }

    // Without a table: the pending bookings alone.
    ASSERT_TRUE(WriteTaskCache(path_.c_str(), savedAt, 0, nullptr, {manual}));
    RestoredTaskTable table;
    ASSERT_EQ(ReadTaskCache(path_.c_str(), &table), CacheReadResult::kRestored);
    EXPECT_EQ(AryCount(table.appSlots), 1);
    FreeRestoredTaskTable(&table);
}

TEST_F(TaskCacheFile, DamagedFilesAreRefusedWhole) {
    ASSERT_TRUE(WriteTaskCache(path_.c_str(), 1765530000, 4500, slots_));
    const std::string good = ReadFileBytes(path_);
    auto patched = [&](size_t offset, uint32_t value) {
        std::string b = good;
        memcpy(&b[offset], &value, 4);
        return b;
    };
    const size_t slotsSize = 8, slotsHeader = 12, firstDocSize = 12 + 12 + 2 * 44;
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"only the times", good.substr(0, 8)},
        {"cut inside the slots", good.substr(0, 40)},
        {"cut inside a document", good.substr(0, good.size() - 100)},
        {"missing the last slot's size", good.substr(0, good.size() - 4)},
        {"trailing bytes", good + "junk"},
        {"slot block larger than the file", patched(slotsSize, 0x7FFFFFF0)},
        {"slot count disagrees with its size", patched(slotsHeader, 7)},
        {"wrong slot element size", [&] {
             std::string b = good;
             b[slotsHeader + 4] = 45;
             return b;
         }()},
        {"document block of the wrong size", patched(firstDocSize, 12 + 868)},
    };
    for (const auto& c : cases) {
        WriteFileBytes(path_, c.bytes);
        RestoredTaskTable table;
        EXPECT_EQ(ReadTaskCache(path_.c_str(), &table), CacheReadResult::kDamaged) << c.name;
        EXPECT_EQ(table.appSlots, nullptr) << c.name;
    }
    RestoredTaskTable table;
    EXPECT_EQ(ReadTaskCache((dir_ / "none.bin").c_str(), &table), CacheReadResult::kMissing);
}

TEST_F(TaskCacheFile, DamagedFileIsSetAsideNotDeleted) {
    WriteFileBytes(path_, "damaged one");
    SetAsideCacheFile(path_.c_str());
    EXPECT_FALSE(FileExists(path_));
    EXPECT_EQ(ReadFileBytes(path_ + ".damaged"), "damaged one");
    WriteFileBytes(path_, "damaged two");
    SetAsideCacheFile(path_.c_str());
    EXPECT_EQ(ReadFileBytes(path_ + ".damaged2"), "damaged two") << "an earlier one is kept";
    EXPECT_EQ(ReadFileBytes(path_ + ".damaged"), "damaged one");
}

}  // namespace
