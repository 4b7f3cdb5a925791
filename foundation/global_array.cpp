#include "foundation/global_array.h"

#include <cstring>
#include <new>

#include "foundation/element_sort.h"
#include "foundation/memory.h"

CArray64* g_comboScratch = nullptr;

namespace {

// A new block is never empty: some allocators answer 0 for a 0-byte block.
constexpr size_t kInitialBlockSize = 4;
constexpr uint32_t kMinimumStepBytes = 32;
constexpr uint64_t kMaxBlockSize = 0x7FFFFFFF;

}  // namespace

CGlobalArray::CGlobalArray(uint32_t elementSize, uint32_t growBy, ElementCompare sortCompare,
                           ElementCompare searchCompare, uint32_t userValue)
    : elementSize_(elementSize ? elementSize : 1),
      growBy_(growBy ? growBy : 1),
      userValue_(userValue),
      sortCompare_(sortCompare),
      searchCompare_(searchCompare) {
    // Small elements grow by at least 32 bytes at a time.
    uint32_t minimumStep = kMinimumStepBytes / elementSize_;
    if (growBy_ < minimumStep) growBy_ = minimumStep;
    block_ = AllocGlobal(kInitialBlockSize);
}

CGlobalArray::~CGlobalArray() {
    if (block_) {
        RestoreLockCount(0);
        FreeGlobal(block_);
    }
}

uint32_t CGlobalArray::GetCount() const { return count_; }
HGLOBAL CGlobalArray::GetHandle() const { return block_; }
uint32_t CGlobalArray::GetUserValue() const { return userValue_; }
void CGlobalArray::SetUserValue(uint32_t value) { userValue_ = value; }
void CGlobalArray::SetSortCompare(ElementCompare compare) { sortCompare_ = compare; }
void CGlobalArray::SetSearchCompare(ElementCompare compare) { searchCompare_ = compare; }

// Brings the block's lock count to target, refreshing the element pointer
// whenever the block ends up locked.
void CGlobalArray::RestoreLockCount(unsigned target) {
    if (!block_) return;
    unsigned now = GlobalLockCount(block_);
    while (now > target) {
        UnlockGlobal(block_);
        --now;
    }
    if (now < target) RelockGlobal(block_, target - now);
    if (target > 0) {
        // A lock and unlock pair only reads the current address.
        data_ = static_cast<char*>(LockGlobal(block_));
        UnlockGlobal(block_);
    }
}

int CGlobalArray::SetSize(uint32_t count) {
    if (!block_) return 0;
    if (growBy_ == 0) growBy_ = 1;
    uint64_t capacity = count == 0 ? 0 : (uint64_t(count - 1) / growBy_ + 1) * growBy_;
    if (capacity * elementSize_ > kMaxBlockSize) return 0;
    if (capacity != uint64_t(count_) + free_) {
        UnlockAll();
        size_t bytes = static_cast<size_t>(capacity * elementSize_);
        bool resized = ReallocGlobal(block_, bytes ? bytes : kInitialBlockSize);
        Relock();
        if (!resized) return 0;
    }
    count_ = count;
    free_ = static_cast<uint32_t>(capacity - count);
    return 1;
}

int CGlobalArray::InsertAt(const void* source, uint32_t index) {
    if (index > count_) index = count_;
    if (!SetSize(count_ + 1)) return 0;
    LockData();
    char* slot = data_ + uint64_t(index) * elementSize_;
    if (index < count_ - 1) memmove(slot + elementSize_, slot, uint64_t(count_ - 1 - index) * elementSize_);
    if (source) memcpy(slot, source, elementSize_);
    else memset(slot, 0, elementSize_);
    Relock();
    return 1;
}

uint32_t CGlobalArray::Add(const void* source) {
    uint32_t index = count_;
    return InsertAt(source, index) ? index : kAddFailed;
}

int CGlobalArray::RemoveAt(uint32_t index) {
    if (index >= count_) return 1;
    LockData();
    char* slot = data_ + uint64_t(index) * elementSize_;
    if (index < count_ - 1) memmove(slot, slot + elementSize_, uint64_t(count_ - 1 - index) * elementSize_);
    Relock();
    SetSize(count_ - 1);  // a failed shrink keeps the larger block, which is harmless
    return 1;
}

int CGlobalArray::Sort() {
    if (!sortCompare_ || count_ < 2) return 1;
    LockData();
    element_sort::QuickSort(data_, elementSize_, sortCompare_, 0, count_);
    Relock();
    return 1;
}

bool CGlobalArray::Search(const void* key, uint32_t* index) {
    uint32_t lo = 0, hi = count_;
    bool found = false;
    LockData();
    while (lo < hi && searchCompare_) {
        uint32_t mid = lo + (hi - lo - 1) / 2;
        int32_t c = searchCompare_(key, data_ + uint64_t(mid) * elementSize_);
        if (c == 0) {
            lo = mid;
            found = true;
            break;
        }
        if (c < 0) hi = mid;
        else lo = mid + 1;
    }
    Relock();
    if (index) *index = lo;
    return found;
}

void* CGlobalArray::GetAt(uint32_t index) { return data_ + uint64_t(index) * elementSize_; }

void CGlobalArray::Lock() {
    if (++lockDepth_ != 1 || !block_) return;
    outerLockRecord_ = GlobalLockCount(block_);
    data_ = static_cast<char*>(LockGlobal(block_));
}

void CGlobalArray::Unlock() {
    if (lockDepth_ == 0) return;  // an unpaired Unlock must not unlock someone else's lock
    if (--lockDepth_ == 0) RestoreLockCount(outerLockRecord_);
}

void CGlobalArray::LockData() {
    if (!block_) return;
    operationLockRecord_ = GlobalLockCount(block_);
    data_ = static_cast<char*>(LockGlobal(block_));
}

void CGlobalArray::UnlockAll() {
    if (!block_) return;
    operationLockRecord_ = GlobalLockCount(block_);
    RestoreLockCount(0);
}

void CGlobalArray::Relock() { RestoreLockCount(operationLockRecord_); }

CGlobalArray* CGlobalArray::Clone() const {
    CGlobalArray* copy = new (std::nothrow) CGlobalArray(elementSize_, growBy_, sortCompare_, searchCompare_, 0);
    if (!copy) return nullptr;
    size_t bytes = block_ ? GlobalBlockSize(block_) : 0;
    HGLOBAL block = bytes ? AllocGlobal(bytes) : nullptr;
    if (!block || !copy->block_) {
        FreeGlobal(block);
        delete copy;
        return nullptr;
    }
    {
        GlobalLockGuard from(block_), to(block);
        if (from && to) memcpy(to.get(), from.get(), bytes);
    }
    FreeGlobal(copy->block_);
    copy->block_ = block;
    copy->count_ = count_;
    copy->free_ = free_;
    return copy;
}
