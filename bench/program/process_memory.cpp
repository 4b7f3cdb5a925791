#include "process_memory.h"

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace {

// Every busy block of every heap of the process.
void WalkHeaps(const std::function<void(const PROCESS_HEAP_ENTRY&)>& visit) {
    std::vector<HANDLE> heaps(64);
    DWORD count = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
    if (count > heaps.size()) {
        heaps.resize(count);
        count = GetProcessHeaps(count, heaps.data());
    }
    heaps.resize(std::min<size_t>(count, heaps.size()));
    for (HANDLE heap : heaps) {
        if (!HeapLock(heap)) continue;
        PROCESS_HEAP_ENTRY entry = {};
        while (HeapWalk(heap, &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) visit(entry);
        HeapUnlock(heap);
    }
}

// Committed private pages, region by region over the address space.
uint64_t CommittedPrivateBytes() {
    uint64_t total = 0;
    MEMORY_BASIC_INFORMATION region;
    for (const char* at = nullptr; VirtualQuery(at, &region, sizeof region) == sizeof region;) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += region.RegionSize;
        const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
        if (next <= at) break;
        at = next;
    }
    return total;
}

// Handles are small multiples of 4: every value up to far beyond what the
// program opens is asked whether it is one.
uint32_t OpenHandles() {
    constexpr uintptr_t kLastProbed = 0x10000;
    uint32_t count = 0;
    DWORD flags;
    for (uintptr_t value = 4; value <= kLastProbed; value += 4)
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
    return count;
}

}  // namespace

MemoryFigures ReadMemoryFigures() {
    MemoryFigures figures;
    WalkHeaps([&](const PROCESS_HEAP_ENTRY& entry) {
        figures.heapBytes += entry.cbData;
        ++figures.heapBlocks;
    });
    figures.privateBytes = CommittedPrivateBytes();
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) figures.workingSet = counters.WorkingSetSize;
    figures.handles = OpenHandles();
    return figures;
}

BlockCensus TakeBlockCensus() {
    BlockCensus census;
    WalkHeaps([&](const PROCESS_HEAP_ENTRY& entry) { ++census[entry.cbData]; });
    return census;
}

void PrintBlockGrowth(const BlockCensus& before, const BlockCensus& after, int sizes) {
    std::vector<std::pair<int64_t, uint32_t>> grown;  // (bytes grown, block size)
    for (const auto& [size, count] : after) {
        auto was = before.find(size);
        int64_t more = count - (was == before.end() ? 0 : was->second);
        if (more > 0) grown.emplace_back(more * size, size);
    }
    std::sort(grown.rbegin(), grown.rend());
    if (grown.empty()) printf("  no size of block grew in number\n");
    for (int i = 0; i < sizes && i < static_cast<int>(grown.size()); ++i) {
        uint32_t size = grown[i].second;
        printf("  blocks of %6u bytes: %6lld more (%lld bytes)\n", size,
               static_cast<long long>(grown[i].first / size), static_cast<long long>(grown[i].first));
    }
}
