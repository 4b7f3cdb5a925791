#include "foundation/garray.h"

#include <cstring>

#include "foundation/element_sort.h"
#include "foundation/memory.h"

namespace {

constexpr uint32_t kHeaderSize = sizeof(GArrayHeader);
// Blocks stay well below what a 32-bit process can address.
constexpr uint64_t kMaxBlockSize = 0x7FFFFFFF;

uint64_t BlockSizeFor(const GArrayHeader& h, uint32_t capacity) {
    return kHeaderSize + uint64_t(h.extraHeader) + uint64_t(capacity) * h.elementSize;
}

}  // namespace

HGLOBAL CreateAry(uint16_t elementSize, uint16_t headerSize, uint16_t growBy) {
    if (elementSize == 0 || headerSize < kHeaderSize) return nullptr;
    HGLOBAL array = AllocGlobal(headerSize);
    if (!array) return nullptr;
    auto* h = static_cast<GArrayHeader*>(LockGlobal(array));
    h->count = 0;
    h->free = 0;
    h->elementSize = elementSize;
    h->extraHeader = static_cast<uint16_t>(headerSize - kHeaderSize);
    uint16_t step = growBy ? growBy : 1;
    uint16_t minimumStep = static_cast<uint16_t>(32 / elementSize);
    h->growBy = step > minimumStep ? step : minimumStep;
    UnlockGlobal(array);
    return array;
}

int SetArySize(HGLOBAL array, uint32_t newCount) {
    if (!array || newCount > kMaxAryElements) return 0;
    auto* h = static_cast<GArrayHeader*>(LockGlobal(array));
    if (!h) return 0;
    if (h->growBy == 0) h->growBy = 1;
    uint32_t capacity = newCount == 0 ? 0 : ((newCount - 1) / h->growBy + 1) * h->growBy;
    if (capacity > kMaxAryElements) capacity = kMaxAryElements;  // counts are 16-bit
    if (capacity != uint32_t(h->count) + h->free) {
        uint64_t size = BlockSizeFor(*h, capacity);
        if (size > kMaxBlockSize) {
            DebugMessage("SetArySize: block too large");
            UnlockGlobal(array);
            return 0;
        }
        // A locked block cannot move: drop every lock, resize, then take the
        // caller's locks back so its lock count is what it was.
        unsigned locks = GlobalLockCount(array);
        for (unsigned i = 0; i < locks; ++i) UnlockGlobal(array);
        bool resized = ReallocGlobal(array, static_cast<size_t>(size));
        RelockGlobal(array, locks);
        h = static_cast<GArrayHeader*>(LockGlobal(array));
        UnlockGlobal(array);  // the relock above already holds our own lock
        if (!resized) {
            DebugMessage("SetArySize: Memory Error occured !!!");
            UnlockGlobal(array);
            return 0;
        }
    }
    h->count = static_cast<uint16_t>(newCount);
    h->free = static_cast<uint16_t>(capacity - newCount);
    UnlockGlobal(array);
    return 1;
}

int InsertAryElement(HGLOBAL array, const void* source, uint32_t index) {
    if (!array) return 0;
    uint32_t count = AryCount(array);
    if (index > count || count >= kMaxAryElements) return 0;
    if (!SetArySize(array, count + 1)) return 0;
    GlobalLockGuard lock(array);
    auto* h = lock.as<GArrayHeader>();
    char* slot = static_cast<char*>(AryElement(h, index));
    if (index < count) memmove(slot + h->elementSize, slot, size_t(count - index) * h->elementSize);
    if (source) memcpy(slot, source, h->elementSize);
    return 1;
}

int32_t HL_PLUGIN_CALL AppendAryElement(HGLOBAL array, const void* source) {
    uint32_t count = AryCount(array);
    if (!InsertAryElement(array, source, count)) return -1;
    return static_cast<int32_t>(count);
}

int DeleteAryElement(HGLOBAL array, uint32_t index) {
    if (!array) return 0;
    {
        GlobalLockGuard lock(array);
        auto* h = lock.as<GArrayHeader>();
        if (!h || index >= h->count) return 0;
        char* slot = static_cast<char*>(AryElement(h, index));
        if (index + 1 < h->count) memmove(slot, slot + h->elementSize, size_t(h->count - index - 1) * h->elementSize);
    }
    uint32_t count = AryCount(array);
    if (!SetArySize(array, count - 1)) {
        // The block could not shrink: keep it, but the element is gone.
        GlobalLockGuard lock(array);
        auto* h = lock.as<GArrayHeader>();
        h->count = static_cast<uint16_t>(count - 1);
        h->free = static_cast<uint16_t>(h->free + 1);
    }
    return 1;
}

int SortAry(HGLOBAL array, AryCompare compare) {
    if (!array || !compare) return 0;
    GlobalLockGuard lock(array);
    auto* h = lock.as<GArrayHeader>();
    if (!h) return 0;
    element_sort::QuickSort(static_cast<char*>(AryElement(h, 0)), h->elementSize, compare, 0, h->count);
    return 1;
}

uint16_t AryCount(HGLOBAL array) {
    if (!array) return 0;
    GlobalLockGuard lock(array);
    return lock ? lock.as<GArrayHeader>()->count : 0;
}
