// The in-place sort shared by the array kinds: a quicksort over raw elements
// of any size, moved with plain byte copies.
#pragma once
#include <cstdint>
#include <cstring>

namespace element_sort {

inline void Swap(char* a, char* b, uint32_t size) {
    if (a == b) return;
    if (size == 2 || size == 4) {
        char t[4];
        memcpy(t, a, size);
        memcpy(a, b, size);
        memcpy(b, t, size);
        return;
    }
    char buffer[256];
    for (uint32_t done = 0; done < size;) {
        uint32_t chunk = size - done < sizeof buffer ? size - done : static_cast<uint32_t>(sizeof buffer);
        memcpy(buffer, a + done, chunk);
        memcpy(a + done, b + done, chunk);
        memcpy(b + done, buffer, chunk);
        done += chunk;
    }
}

// Sorts [lo, hi). The pivot is the middle element, so sorted input stays
// fast; equal keys stop both scans and are swapped past each other, so a run
// of equal elements splits in the middle instead of looping. The smaller
// part is sorted by recursion, the larger by the loop: the stack stays shallow.
template <typename Compare>
void QuickSort(char* base, uint32_t size, Compare compare, int64_t lo, int64_t hi) {
    auto at = [&](int64_t i) { return base + i * size; };
    while (hi - lo >= 2) {
        Swap(at(lo), at(lo + (hi - lo) / 2), size);
        int64_t i = lo + 1, j = hi - 1;
        for (;;) {
            while (i <= j && compare(at(i), at(lo)) < 0) ++i;
            while (j >= i && compare(at(j), at(lo)) > 0) --j;
            if (i >= j) break;
            Swap(at(i), at(j), size);
            ++i;
            --j;
        }
        // lo+1..j sort at or before the pivot, j+1..hi-1 at or after it.
        Swap(at(lo), at(j), size);
        if (j - lo < hi - (j + 1)) {
            QuickSort(base, size, compare, lo, j);
            lo = j + 1;
        } else {
            QuickSort(base, size, compare, j + 1, hi);
            hi = j;
        }
    }
}

}  // namespace element_sort
