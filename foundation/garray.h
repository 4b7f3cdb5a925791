// GArray: a growable array in one block of moveable global memory, known by
// its handle. The block starts with a fixed 12-byte header (shared with the
// plug-ins, so its layout is fixed), then optional extra header bytes owned by
// the creator, then the elements back to back.
//
// Every operation locks the block only for its own work and leaves the lock
// count as it found it. A resize may move the block: a pointer taken before an
// insert, append, delete or resize is stale afterwards.
#pragma once
#include <windows.h>
#include <cstdint>

#include "foundation/records.h"

#pragma pack(push, 1)
struct GArrayHeader {
    uint16_t count;        // elements in use
    uint16_t free;         // slots allocated beyond count
    uint16_t elementSize;
    uint16_t extraHeader;  // elements begin at 12 + extraHeader
    uint16_t growBy;       // capacity step
    uint16_t reserved;
};
#pragma pack(pop)
static_assert(sizeof(GArrayHeader) == 12, "GArray header is 12 bytes");

constexpr uint32_t kMaxAryElements = 0xFFFF;

// Comparison for SortAry: negative when a sorts before b, 0 when equal.
typedef int16_t (*AryCompare)(const void* a, const void* b);

// headerSize is the total header (12 + extra). Returns 0 when allocation fails.
HGLOBAL CreateAry(uint16_t elementSize, uint16_t headerSize, uint16_t growBy);
// 1 on success, 0 when the block cannot be resized (the array is then unchanged).
int SetArySize(HGLOBAL array, uint32_t newCount);
// Inserts at index (at most count); a null source leaves the slot's bytes. 1, or 0 on failure.
int InsertAryElement(HGLOBAL array, const void* source, uint32_t index);
// Appends; the new index, or -1 on failure. Handed to the plug-ins as their
// append callback, so it uses the plug-in calling convention.
int32_t HL_PLUGIN_CALL AppendAryElement(HGLOBAL array, const void* source);
// 1, or 0 when index is not below count.
int DeleteAryElement(HGLOBAL array, uint32_t index);
// Sorts the elements in place (not stable). 1, or 0 for a null handle.
int SortAry(HGLOBAL array, AryCompare compare);

// Reading helpers for callers that do not hold a lock.
uint16_t AryCount(HGLOBAL array);

// Element i of a locked block.
inline void* AryElement(void* locked, uint32_t index) {
    auto* h = static_cast<GArrayHeader*>(locked);
    return static_cast<char*>(locked) + 12 + h->extraHeader + index * h->elementSize;
}
template <typename T>
inline T* AryElements(void* locked) {
    return static_cast<T*>(AryElement(locked, 0));
}
