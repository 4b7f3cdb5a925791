// CGlobalArray and its typed lists: growth, lock balance, sort and search.
#include "foundation/global_array.h"

#include <gtest/gtest.h>

#include <cstring>

#include "foundation/memory.h"

namespace {

int32_t CompareInts(const void* a, const void* b) {
    int32_t x, y;
    memcpy(&x, a, 4);
    memcpy(&y, b, 4);
    return x < y ? -1 : x > y ? 1 : 0;
}

size_t BlockBytes(const CGlobalArray& array) { return GlobalBlockSize(array.GetHandle()); }

TEST(GlobalArrayTest, GrowsInStepsOfItsGrowBy) {
    struct Case {
        uint32_t elementSize, growBy;
        uint32_t addsPerBlock;  // a new block size every this many adds
    } cases[] = {{64, 1, 1}, {208, 5, 5}, {4, 1, 8}};  // 4-byte elements grow by at least 32 bytes
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elementSize);
        CGlobalArray array(c.elementSize, c.growBy, nullptr, nullptr, 0);
        std::vector<char> element(c.elementSize, 'x');
        for (uint32_t i = 0; i < 3 * c.addsPerBlock; ++i) {
            EXPECT_EQ(i, array.Add(element.data()));
            uint32_t capacity = (i / c.addsPerBlock + 1) * c.addsPerBlock;
            EXPECT_EQ(capacity * c.elementSize, BlockBytes(array));
        }
    }
}

TEST(GlobalArrayTest, LocksNestAndLeaveTheBlockAsTheyFoundIt) {
    CArray64 array;
    Text64 text = {"first"};
    array.TypedAdd(text);
    unsigned before = GlobalLockCount(array.GetHandle());
    array.Lock();
    array.Lock();
    EXPECT_STREQ("first", array.TypedGetAt(0)->text);
    // Growing while locked keeps the lock and the element pointer fresh.
    for (int i = 0; i < 120; ++i) array.TypedAdd(text);
    EXPECT_STREQ("first", array.TypedGetAt(120)->text);
    array.Unlock();
    array.Unlock();
    array.Unlock();  // one too many changes nothing
    EXPECT_EQ(before, GlobalLockCount(array.GetHandle()));
}

TEST(GlobalArrayTest, InsertRemoveSortAndSearch) {
    CGlobalArray array(4, 1, CompareInts, CompareInts, 7);
    uint32_t index = 99;
    EXPECT_FALSE(array.Search(&index, &index));
    EXPECT_EQ(0u, index);
    for (int32_t v : {30, 10, 20, 50, 40}) array.Add(&v);
    int32_t fifteen = 15;
    array.InsertAt(&fifteen, 1);
    array.RemoveAt(0);
    array.Sort();
    int32_t expected[] = {10, 15, 20, 40, 50};
    {
        ArrayLock lock(array);
        ASSERT_EQ(5u, array.GetCount());
        for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(expected[i], *static_cast<int32_t*>(array.GetAt(i)));
    }
    int32_t key = 40;
    EXPECT_TRUE(array.Search(&key, &index));
    EXPECT_EQ(3u, index);
    key = 45;
    EXPECT_FALSE(array.Search(&key, &index));
    EXPECT_EQ(4u, index);

    CGlobalArray* copy = array.Clone();
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(0u, copy->GetUserValue());
    EXPECT_EQ(5u, copy->GetCount());
    array.RemoveAt(0);
    {
        ArrayLock lock(*copy);
        EXPECT_EQ(10, *static_cast<int32_t*>(copy->GetAt(0)));
    }
    delete copy;
}

TEST(GlobalArrayTest, ListsLongerThan65535AreNotMistakenForFailures) {
    CGlobalArray array(4, 1000, nullptr, nullptr, 0);
    uint32_t last = 0;
    for (uint32_t i = 0; i < 70000; ++i) last = array.Add(&i);
    EXPECT_EQ(69999u, last);
    EXPECT_NE(CGlobalArray::kAddFailed, array.Add(&last));
}

TEST(GlobalArrayTest, TypedListsHaveTheirElementSizes) {
    CArray64 names;
    CSessionArray64 session;
    CJobEntryArray jobs;
    EXPECT_EQ(64u, names.GetElementSize());
    EXPECT_EQ(64u, session.GetElementSize());
    EXPECT_EQ(208u, jobs.GetElementSize());
    JobEntry job = {};
    memcpy(job.number, "J-1", 3);
    job.budget = 2.5;
    jobs.TypedAdd(job);
    EXPECT_DOUBLE_EQ(2.5, jobs.CopyAt(0).budget);
}

}  // namespace
