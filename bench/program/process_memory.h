// What this process holds, read at a moment: the bytes its heaps hand out
// (every global-memory block, C++ object and string of the program lives in
// one of them), the memory committed for it alone, its resident size and its
// kernel handles. Wine answers the system's own counts of private bytes,
// handles and window and drawing objects with 0, so they are found otherwise.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>


struct MemoryFigures {
    uint64_t heapBytes = 0;     // in use in every heap of the process
    uint64_t heapBlocks = 0;
    uint64_t privateBytes = 0;  // committed private pages of the address space
    uint64_t workingSet = 0;    // under Wine: what Linux counts resident for the process
    uint32_t handles = 0;       // kernel handles open
};

MemoryFigures ReadMemoryFigures();

// Every block in use, by address and size, sorted: two of these say which
// blocks stayed behind, and their bytes often say whose they are. A snapshot
// lives outside the heaps it describes, so that taking one changes nothing
// it counts; its pages are left out of the private bytes.
struct HeapBlock {
    const void* data;
    uint32_t size;
    bool operator<(const HeapBlock& other) const {
        return data != other.data ? data < other.data : size < other.size;
    }
};
class HeapSnapshot {
public:
    HeapSnapshot();
    ~HeapSnapshot();
    HeapSnapshot(const HeapSnapshot&) = delete;
    HeapSnapshot& operator=(const HeapSnapshot&) = delete;
    const HeapBlock* begin() const { return blocks_; }
    const HeapBlock* end() const { return blocks_ + count_; }
    bool Holds(const HeapBlock& block) const;

private:
    HeapBlock* blocks_ = nullptr;
    size_t count_ = 0;
    size_t bytes_ = 0;
};
// The sizes of block whose number grew most from `before` to `after`, with
// the first bytes of a few blocks that are new, as lines of text: made while
// the blocks are still there.
std::string DescribeBlockGrowth(const HeapSnapshot& before, const HeapSnapshot& after, int sizes);
