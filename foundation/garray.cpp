#include "foundation/garray.h"

#include <cstring>

#include "foundation/memory.h"

namespace {

constexpr uint32_t kHeaderSize = sizeof(GArrayHeader);
// Blocks stay well below what a 32-bit process can address.
constexpr uint64_t kMaxBlockSize = 0x7FFFFFFF;

uint64_t BlockSizeFor(const GArrayHeader& h, uint32_t capacity) {
    return kHeaderSize + uint64_t(h.extraHeader) + uint64_t(capacity) * h.elementSize;
}

void SwapElements(char* a, char* b, uint16_t size) {
    if (a == b) return;
    if (size == 2) {
        uint16_t t;
        memcpy(&t, a, 2); memcpy(a, b, 2); memcpy(b, &t, 2);
    } else if (size == 4) {
        uint32_t t;
        memcpy(&t, a, 4); memcpy(a, b, 4); memcpy(b, &t, 4);
    } else {
        char buffer[256];
        for (uint16_t done = 0; done < size;) {
            uint16_t chunk = size - done < 256 ? size - done : 256;
            memcpy(buffer, a + done, chunk);
            memcpy(a + done, b + done, chunk);
            memcpy(b + done, buffer, chunk);
            done += chunk;
        }
    }
}

// Quicksort over [lo, hi). Equal keys stop both scans and are swapped past
// each other, so a run of equal elements is split in the middle instead of
// looping or degrading to quadratic time.
void QuickSort(char* base, uint16_t size, AryCompare compare, int32_t lo, int32_t hi) {
    auto at = [&](int32_t i) { return base + int64_t(i) * size; };
    while (hi - lo >= 2) {
        int32_t mid = lo + (hi - lo) / 2;
        SwapElements(at(lo), at(mid), size);  // middle pivot: sorted input stays fast
        int32_t i = lo + 1, j = hi - 1;
        for (;;) {
            while (i <= j && compare(at(i), at(lo)) < 0) ++i;
            while (j >= i && compare(at(j), at(lo)) > 0) --j;
            if (i >= j) break;
            SwapElements(at(i), at(j), size);
            ++i;
            --j;
        }
        // Elements lo+1..j sort at or before the pivot, j+1..hi-1 at or after.
        SwapElements(at(lo), at(j), size);
        if (j - lo < hi - (j + 1)) {
            QuickSort(base, size, compare, lo, j);
            lo = j + 1;
        } else {
            QuickSort(base, size, compare, j + 1, hi);
            hi = j;
        }
    }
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
    QuickSort(static_cast<char*>(AryElement(h, 0)), h->elementSize, compare, 0, h->count);
    return 1;
}

uint16_t AryCount(HGLOBAL array) {
    if (!array) return 0;
    GlobalLockGuard lock(array);
    return lock ? lock.as<GArrayHeader>()->count : 0;
}
