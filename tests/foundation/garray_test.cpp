#include "foundation/garray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "foundation/memory.h"

namespace {

// Elements of the sizes the program uses: window handles (4), 16-bit ids (2),
// plug-in records (300-ish) and document records (868). The key is the first
// 4 bytes; the rest is filled from the key so misplaced bytes show up.
struct Shape {
    uint16_t elementSize;
    uint16_t growBy;
};

std::vector<char> MakeElement(uint16_t size, uint32_t key) {
    std::vector<char> e(size);
    for (uint16_t i = 0; i < size; ++i) e[i] = static_cast<char>((key * 31u + i) & 0xFF);
    memcpy(e.data(), &key, size < 4 ? size : 4);
    return e;
}

uint32_t KeyOf(const void* element, uint16_t size) {
    uint32_t key = 0;
    memcpy(&key, element, size < 4 ? size : 4);
    return key;
}

uint16_t g_sortSize;
int16_t CompareKeys(const void* a, const void* b) {
    uint32_t ka = KeyOf(a, g_sortSize), kb = KeyOf(b, g_sortSize);
    return ka < kb ? -1 : ka > kb ? 1 : 0;
}

// Snapshot of the array's elements as byte strings.
std::vector<std::vector<char>> Elements(HGLOBAL array) {
    GlobalLockGuard lock(array);
    auto* h = lock.as<GArrayHeader>();
    std::vector<std::vector<char>> out;
    for (uint32_t i = 0; i < h->count; ++i) {
        const char* p = static_cast<const char*>(AryElement(h, i));
        out.emplace_back(p, p + h->elementSize);
    }
    return out;
}

GArrayHeader Header(HGLOBAL array) {
    GlobalLockGuard lock(array);
    return *lock.as<GArrayHeader>();
}

class GArrayShapes : public ::testing::TestWithParam<Shape> {
protected:
    void SetUp() override {
        array_ = CreateAry(GetParam().elementSize, 12 + kExtra, GetParam().growBy);
        ASSERT_NE(array_, nullptr);
        // The caller's lock: every operation must leave it exactly as it was.
        LockGlobal(array_);
    }
    void TearDown() override {
        EXPECT_EQ(GlobalLockCount(array_), 1u);
        UnlockGlobal(array_);
        FreeGlobal(array_);
    }
    void ExpectConsistent() {
        EXPECT_EQ(GlobalLockCount(array_), 1u);
        GArrayHeader h = Header(array_);
        uint32_t capacity = uint32_t(h.count) + h.free;
        if (h.count == 0) {
            EXPECT_EQ(capacity, 0u);
        }
        EXPECT_EQ(capacity % h.growBy, 0u);
        EXPECT_LT(capacity, uint32_t(h.count) + h.growBy);
        EXPECT_GE(GlobalBlockSize(array_), 12u + kExtra + capacity * h.elementSize);
    }
    static constexpr uint16_t kExtra = 8;
    HGLOBAL array_ = nullptr;
};

TEST_P(GArrayShapes, AppendInsertDeleteKeepOrderAndLockCount) {
    const uint16_t size = GetParam().elementSize;
    std::vector<std::vector<char>> model;
    for (uint32_t k = 0; k < 40; ++k) {
        auto e = MakeElement(size, k);
        ASSERT_EQ(AppendAryElement(array_, e.data()), static_cast<int32_t>(k));
        model.push_back(e);
        ExpectConsistent();
    }
    // Insert at the front, the middle and the end.
    for (uint32_t index : {0u, 17u, uint32_t(model.size())}) {
        auto e = MakeElement(size, 1000 + index);
        ASSERT_EQ(InsertAryElement(array_, e.data(), index), 1);
        model.insert(model.begin() + index, e);
        ExpectConsistent();
    }
    EXPECT_EQ(Elements(array_), model);
    // Delete the last, the first and one in the middle.
    for (uint32_t index : {uint32_t(model.size() - 1), 0u, 10u}) {
        ASSERT_EQ(DeleteAryElement(array_, index), 1);
        model.erase(model.begin() + index);
        ExpectConsistent();
    }
    EXPECT_EQ(Elements(array_), model);

    ASSERT_EQ(SetArySize(array_, 0), 1);
    EXPECT_EQ(Header(array_).count, 0);
    EXPECT_EQ(Header(array_).free, 0);
    EXPECT_EQ(GlobalBlockSize(array_), 12u + kExtra);
    ExpectConsistent();
}

TEST_P(GArrayShapes, SortAgreesWithStdSort) {
    const uint16_t size = GetParam().elementSize;
    g_sortSize = size;
    const uint32_t keyLimit = size == 2 ? 0xFFFF : 1000000;
    std::mt19937 random(7);
    std::vector<std::vector<uint32_t>> inputs = {{}, {5}, {}, {}, {}};
    for (int i = 0; i < 300; ++i) inputs[2].push_back(random() % keyLimit);  // random
    for (uint32_t i = 0; i < 300; ++i) inputs[3].push_back(i);              // already sorted
    inputs[4].assign(300, 42);                                               // all equal
    for (const auto& keys : inputs) {
        ASSERT_EQ(SetArySize(array_, 0), 1);
        for (uint32_t k : keys) ASSERT_GE(AppendAryElement(array_, MakeElement(size, k).data()), 0);
        ASSERT_EQ(SortAry(array_, CompareKeys), 1);
        std::vector<uint32_t> expected = keys;
        std::sort(expected.begin(), expected.end());
        auto sorted = Elements(array_);
        ASSERT_EQ(sorted.size(), expected.size());
        for (size_t i = 0; i < sorted.size(); ++i) {
            EXPECT_EQ(KeyOf(sorted[i].data(), size), expected[i]) << "at " << i;
            EXPECT_EQ(sorted[i], MakeElement(size, expected[i])) << "element bytes travel with the key";
        }
        ExpectConsistent();
    }
}

INSTANTIATE_TEST_SUITE_P(ElementSizes, GArrayShapes,
                         ::testing::Values(Shape{2, 1}, Shape{4, 1}, Shape{300, 5}, Shape{868, 1}, Shape{868, 5}));

TEST(GArray, GrowthStepCoversAtLeast32Bytes) {
    struct Case {
        uint16_t elementSize, requested, expected;
    } cases[] = {{4, 1, 8}, {868, 1, 1}, {1, 0, 32}, {4, 20, 20}, {868, 5, 5}};
    for (const auto& c : cases) {
        HGLOBAL a = CreateAry(c.elementSize, 12, c.requested);
        EXPECT_EQ(Header(a).growBy, c.expected) << c.elementSize << "/" << c.requested;
        EXPECT_EQ(Header(a).extraHeader, 0);
        FreeGlobal(a);
    }
    EXPECT_EQ(CreateAry(0, 12, 1), nullptr) << "a zero element size is refused";
}

TEST(GArray, FirstAppendAllocatesOneStep) {
    HGLOBAL big = CreateAry(868, 12, 1);
    ASSERT_EQ(AppendAryElement(big, nullptr), 0);
    EXPECT_EQ(Header(big).count, 1);
    EXPECT_EQ(Header(big).free, 0);
    EXPECT_EQ(GlobalBlockSize(big), 12u + 868u);
    ASSERT_EQ(AppendAryElement(big, nullptr), 1);
    EXPECT_EQ(GlobalBlockSize(big), 12u + 2 * 868u);
    FreeGlobal(big);

    HGLOBAL small = CreateAry(4, 12, 1);
    uint32_t value = 0xDEADBEEF;
    ASSERT_EQ(AppendAryElement(small, &value), 0);
    EXPECT_EQ(Header(small).count, 1);
    EXPECT_EQ(Header(small).free, 7);
    FreeGlobal(small);
}

TEST(GArray, AppendingANullSourceGivesAZeroedSlot) {
    HGLOBAL a = CreateAry(16, 12, 4);
    ASSERT_EQ(AppendAryElement(a, nullptr), 0);
    GlobalLockGuard lock(a);
    const char* e = static_cast<const char*>(AryElement(lock.get(), 0));
    EXPECT_EQ(std::count(e, e + 16, 0), 16);
}

TEST(GArray, RefusesIndexesOutsideTheArray) {
    HGLOBAL a = CreateAry(4, 12, 1);
    uint32_t v = 1;
    EXPECT_EQ(InsertAryElement(a, &v, 1), 0) << "insert past the end";
    EXPECT_EQ(DeleteAryElement(a, 0), 0) << "delete from an empty array";
    ASSERT_EQ(AppendAryElement(a, &v), 0);
    EXPECT_EQ(DeleteAryElement(a, 1), 0);
    EXPECT_EQ(AryCount(a), 1);
    EXPECT_EQ(AppendAryElement(nullptr, &v), -1);
    FreeGlobal(a);
}

TEST(GArray, CountNeverWrapsPast65535) {
    HGLOBAL a = CreateAry(2, 12, 1024);
    ASSERT_EQ(SetArySize(a, 65535), 1);
    EXPECT_EQ(AryCount(a), 65535);
    uint16_t v = 7;
    EXPECT_EQ(AppendAryElement(a, &v), -1);
    EXPECT_EQ(InsertAryElement(a, &v, 0), 0);
    EXPECT_EQ(SetArySize(a, 65536), 0);
    EXPECT_EQ(AryCount(a), 65535) << "a refused growth leaves the array as it was";
    ASSERT_EQ(DeleteAryElement(a, 0), 1);
    EXPECT_EQ(AppendAryElement(a, &v), 65534);
    FreeGlobal(a);
}

TEST(GArray, OversizedBlockIsRefusedNotWrapped) {
    // 65535 elements of 65535 bytes would overflow 32-bit size arithmetic.
    HGLOBAL a = CreateAry(65535, 12, 1);
    EXPECT_EQ(SetArySize(a, 65535), 0);
    EXPECT_EQ(AryCount(a), 0);
    EXPECT_EQ(GlobalBlockSize(a), 12u);
    FreeGlobal(a);
}

TEST(GArray, ExtraHeaderBytesAreLeftAlone) {
    HGLOBAL a = CreateAry(4, 12 + 6, 1);
    {
        GlobalLockGuard lock(a);
        char* extra = static_cast<char*>(lock.get()) + sizeof(GArrayHeader);
        std::string("HEADER").copy(extra, 6);
    }
    for (uint32_t i = 0; i < 50; ++i) AppendAryElement(a, &i);
    for (int i = 0; i < 25; ++i) DeleteAryElement(a, 0);
    GlobalLockGuard lock(a);
    EXPECT_EQ(std::string(static_cast<char*>(lock.get()) + 12, 6), "HEADER");
    EXPECT_EQ(*static_cast<uint32_t*>(AryElement(lock.get(), 0)), 25u);
}

}  // namespace
