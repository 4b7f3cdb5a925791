// What this process holds, read at a moment: the bytes its heaps hand out
// (every global-memory block, C++ object and string of the program lives in
// one of them), the memory committed for it alone, its resident size and its
// kernel handles. Wine answers the system's own counts of private bytes,
// handles and window and drawing objects with 0, so they are found otherwise.
#pragma once
#include <windows.h>

#include <cstdint>
#include <map>

struct MemoryFigures {
    uint64_t heapBytes = 0;     // in use in every heap of the process
    uint64_t heapBlocks = 0;
    uint64_t privateBytes = 0;  // committed private pages of the address space
    uint64_t workingSet = 0;    // under Wine: what Linux counts resident for the process
    uint32_t handles = 0;       // kernel handles open
};

MemoryFigures ReadMemoryFigures();

// Blocks in use by size: the difference of two of these says which sizes of
// block stayed behind.
using BlockCensus = std::map<uint32_t, int64_t>;
BlockCensus TakeBlockCensus();
// Prints the sizes whose count grew most from `before` to `after`.
void PrintBlockGrowth(const BlockCensus& before, const BlockCensus& after, int sizes);
