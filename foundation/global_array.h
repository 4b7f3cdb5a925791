// CGlobalArray: a growable array whose elements live in one block of moveable
// global memory (no header in the block); the bookkeeping is in the object.
// Every operation is virtual so the typed lists, and the result lists of the
// tables, share one interface.
//
// Element pointers are valid only while the block is locked: the reading
// pattern is Lock, GetCount, GetAt(i) ..., Unlock (or an ArrayLock guard).
// Each operation leaves the block's lock count as it found it; a resize may
// move the block, so a pointer taken before SetSize/InsertAt/Add/RemoveAt is
// stale afterwards.
#pragma once
#include <windows.h>
#include <cstdint>

// Negative: a sorts before b; 0: equal; positive: after.
typedef int32_t (*ElementCompare)(const void* a, const void* b);

class CGlobalArray {
public:
    // Add's answer when the array cannot grow. (A 16-bit marker would be a
    // valid index in lists of more than 65535 rows.)
    static constexpr uint32_t kAddFailed = 0xFFFFFFFFu;

    CGlobalArray(uint32_t elementSize, uint32_t growBy, ElementCompare sortCompare, ElementCompare searchCompare,
                 uint32_t userValue);
    virtual ~CGlobalArray();
    CGlobalArray(const CGlobalArray&) = delete;
    CGlobalArray& operator=(const CGlobalArray&) = delete;

    virtual uint32_t GetCount() const;
    virtual HGLOBAL GetHandle() const;
    virtual uint32_t GetUserValue() const;
    virtual void SetUserValue(uint32_t value);
    virtual void SetSortCompare(ElementCompare compare);
    virtual void SetSearchCompare(ElementCompare compare);
    // Sets the count, reallocating when the capacity changes. 1, or 0 when
    // the block cannot be resized (the array is then unchanged).
    virtual int SetSize(uint32_t count);
    // Inserts a copy of elementSize bytes from source (zeros when source is
    // null) at index (at most count). 1, or 0 when the array cannot grow.
    virtual int InsertAt(const void* source, uint32_t index);
    // Appends; the new index, or kAddFailed.
    virtual uint32_t Add(const void* source);
    virtual int RemoveAt(uint32_t index);
    virtual int Sort();
    // Binary search with the search comparison: true with the index of a
    // match, or false with the insertion point.
    virtual bool Search(const void* key, uint32_t* index);
    // Element i of the locked block; no bounds check.
    virtual void* GetAt(uint32_t index);
    virtual void Lock();
    virtual void Unlock();
    virtual void LockData();
    virtual void UnlockAll();
    virtual void Relock();
    // A plain CGlobalArray holding a copy of the elements; null when memory is short.
    virtual CGlobalArray* Clone() const;

    uint32_t GetElementSize() const { return elementSize_; }

protected:
    void RestoreLockCount(unsigned target);

    uint32_t count_ = 0;
    uint32_t free_ = 0;
    uint32_t elementSize_;
    uint32_t growBy_;
    HGLOBAL block_ = nullptr;
    uint32_t userValue_;
    char* data_ = nullptr;
    ElementCompare sortCompare_;
    ElementCompare searchCompare_;
    unsigned outerLockRecord_ = 0;
    unsigned operationLockRecord_ = 0;
    uint32_t lockDepth_ = 0;
};

// Holds an array locked for one scope.
class ArrayLock {
public:
    explicit ArrayLock(CGlobalArray& array) : array_(array) { array_.Lock(); }
    ~ArrayLock() { array_.Unlock(); }
    ArrayLock(const ArrayLock&) = delete;
    ArrayLock& operator=(const ArrayLock&) = delete;

private:
    CGlobalArray& array_;
};

// A list of one element type: fixes the element size and adds typed access.
template <typename Element>
class CTypedArray : public CGlobalArray {
public:
    explicit CTypedArray(uint32_t growBy, ElementCompare sortCompare = nullptr, ElementCompare searchCompare = nullptr,
                         uint32_t userValue = 0)
        : CGlobalArray(sizeof(Element), growBy, sortCompare, searchCompare, userValue) {}
    uint32_t TypedAdd(const Element& element) { return Add(&element); }
    // Valid only while the array is locked.
    Element* TypedGetAt(uint32_t index) { return static_cast<Element*>(GetAt(index)); }
    // A copy of element index, taken under a lock of its own.
    Element CopyAt(uint32_t index) {
        ArrayLock lock(*this);
        return *TypedGetAt(index);
    }
};

// A text of up to 63 characters, or 64 without a terminator.
struct Text64 {
    char text[64];
};

// The 64-character name lists: the dialogs' combo-box scratch list.
class CArray64 : public CTypedArray<Text64> {
public:
    explicit CArray64(uint32_t growBy = 50, ElementCompare sortCompare = nullptr, ElementCompare searchCompare = nullptr)
        : CTypedArray<Text64>(growBy, sortCompare, searchCompare) {}
};

// The two text lists of the session state.
class CSessionArray64 : public CTypedArray<Text64> {
public:
    CSessionArray64() : CTypedArray<Text64>(1) {}
};

// One job of a client. Text members are exactly as wide as their table
// fields: a text that fills a member has no terminator (read it bounded).
struct JobEntry {
    char number[64];
    char title[64];
    char rate[64];
    uint32_t start;
    uint32_t end;
    double budget;
};
static_assert(sizeof(JobEntry) == 208, "job entry layout");

// The jobs of one client: entry 0 is blank, entry i the i-th job.
class CJobEntryArray : public CTypedArray<JobEntry> {
public:
    CJobEntryArray() : CTypedArray<JobEntry>(5) {}
};

// The scratch list the dialogs fill their combo boxes through; created at
// start-up and kept for the whole run.
extern CArray64* g_comboScratch;
