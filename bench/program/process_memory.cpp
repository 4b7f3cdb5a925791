/*
 * Reads how much memory the process holds at a moment and lists which heap blocks stayed behind
 * between two moments. ReadMemoryFigures sums the busy blocks of every heap, the committed private
 * regions, the working set and the live handles. HeapSnapshot copies each busy block's address and
 * size into pages of its own from VirtualAlloc, sorted, and adds those pages to g_snapshotBytes,
 * which ReadMemoryFigures takes off the private bytes. DescribeBlockGrowth compares two snapshots
 * by block size, and reads the first bytes of new blocks, so both snapshots and those blocks must
 * still be alive when it runs.
 */
#include "process_memory.h"

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace {

constexpr size_t kPageSize = 4096;
// Raised by each snapshot's constructor and lowered by its destructor.
uint64_t g_snapshotBytes;  // pages that snapshots hold now

// Every busy block of every heap of the process.
void WalkHeaps(const std::function<void(const PROCESS_HEAP_ENTRY&)>& visit) {
    std::vector<HANDLE> heaps(64);
    DWORD count = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
    // GetProcessHeaps returns the full count even when the buffer is too small, so the second call
    // gets room for all of them.
    if (count > heaps.size()) {
        heaps.resize(count);
        count = GetProcessHeaps(count, heaps.data());
    }
    // The min keeps the loop inside the buffer if heaps were created between the two calls; a
    // failed call yields 0 and no heaps.
    heaps.resize(std::min<size_t>(count, heaps.size()));
    for (HANDLE heap : heaps) {
        if (!HeapLock(heap)) continue;
        // A zeroed entry makes HeapWalk start at the heap's first entry.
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
        // Stops if the next address wraps past the top of the address space.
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
    // From 4 to 0x10000 this is 16384 probes.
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
    figures.privateBytes = CommittedPrivateBytes() - g_snapshotBytes;
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    // If the call fails, workingSet stays 0.
    if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) figures.workingSet = counters.WorkingSetSize;
    figures.handles = OpenHandles();
    return figures;
}

HeapSnapshot::HeapSnapshot() {
    size_t blocks = 0;
    WalkHeaps([&](const PROCESS_HEAP_ENTRY&) { ++blocks; });
    // The headroom allows for blocks added between the count and the fill: 1000 blocks give room
    // for 1314.
    size_t room = blocks + blocks / 4 + 64;
    // Rounded up to whole pages: with 16-byte entries, 1314 entries take 21024 bytes and become
    // 24576.
    bytes_ = (room * sizeof(HeapBlock) + kPageSize - 1) / kPageSize * kPageSize;
    blocks_ = static_cast<HeapBlock*>(VirtualAlloc(nullptr, bytes_, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    // If the allocation fails, the snapshot stays empty and adds nothing to g_snapshotBytes.
    if (!blocks_) {
        bytes_ = 0;
        return;
    }
    g_snapshotBytes += bytes_;
    WalkHeaps([&](const PROCESS_HEAP_ENTRY& entry) {
        // Blocks beyond the room are dropped.
        if (count_ < room) blocks_[count_++] = {entry.lpData, static_cast<uint32_t>(entry.cbData)};
    });
    // Sorted by address, then by size, so Holds can use a binary search.
    std::sort(blocks_, blocks_ + count_);
}

HeapSnapshot::~HeapSnapshot() {
    if (!blocks_) return;
    VirtualFree(blocks_, 0, MEM_RELEASE);
    g_snapshotBytes -= bytes_;
}

bool HeapSnapshot::Holds(const HeapBlock& block) const { return std::binary_search(begin(), end(), block); }

namespace {

// The first bytes of a block, as text where they are letters, then in hex.
std::string BlockStart(const void* data, uint32_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    uint32_t shown = size < 48 ? size : 48;
    std::string line = "      ";
    for (uint32_t i = 0; i < shown; ++i) line += bytes[i] >= 32 && bytes[i] < 127 ? static_cast<char>(bytes[i]) : '.';
    line += "  |";
    // Room for a space, two hex digits and the terminator.
    char hex[4];
    for (uint32_t i = 0; i < shown && i < 16; ++i) {
        snprintf(hex, sizeof hex, " %02x", bytes[i]);
        line += hex;
    }
    return line + "\n";
}

}  // namespace

std::string DescribeBlockGrowth(const HeapSnapshot& before, const HeapSnapshot& after, int sizes) {
    // Each block in after adds one and each block in before takes one away, so the net is what is
    // left.
    std::map<uint32_t, int64_t> counts;  // block size -> blocks more
    std::map<uint32_t, std::vector<const void*>> fresh;
    for (const HeapBlock& block : after) {
        ++counts[block.size];
        if (!before.Holds(block)) fresh[block.size].push_back(block.data);
    }
    for (const HeapBlock& block : before) --counts[block.size];
    std::vector<std::pair<int64_t, uint32_t>> grown;  // (bytes grown, block size)
    for (const auto& [size, more] : counts)
        if (more > 0) grown.emplace_back(more * size, size);
    // Reverse order puts the most bytes first, and on a tie the larger size first.
    std::sort(grown.rbegin(), grown.rend());
    if (grown.empty()) return "  no size of block grew in number\n";
    std::string text;
    for (int i = 0; i < sizes && i < static_cast<int>(grown.size()); ++i) {
        uint32_t size = grown[i].second;
        char line[128];
        snprintf(line, sizeof line, "  blocks of %6u bytes: %6lld more (%lld bytes), for example:\n", size,
                 static_cast<long long>(grown[i].first / size), static_cast<long long>(grown[i].first));
        text += line;
        const std::vector<const void*>& examples = fresh[size];
        // The example bytes are read from the live block.
        for (size_t e = 0; e < examples.size() && e < 2; ++e) text += BlockStart(examples[e], size);
    }
    return text;
}
