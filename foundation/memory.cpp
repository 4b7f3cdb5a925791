#include "foundation/memory.h"

#include <cstdlib>
#include <cstring>

HGLOBAL AllocGlobal(size_t size) { return GlobalAlloc(GMEM_MOVEABLE, size); }
void FreeGlobal(HGLOBAL handle) { if (handle) GlobalFree(handle); }
void* LockGlobal(HGLOBAL handle) { return GlobalLock(handle); }
void UnlockGlobal(HGLOBAL handle) { GlobalUnlock(handle); }
unsigned GlobalLockCount(HGLOBAL handle) { return GlobalFlags(handle) & GMEM_LOCKCOUNT; }

void RelockGlobal(HGLOBAL handle, unsigned times) {
    for (unsigned i = 0; i < times; ++i) GlobalLock(handle);
}

bool ReallocGlobal(HGLOBAL handle, size_t size) {
    // A moveable block keeps its handle; a null result is the only failure sign
    // we trust (the last-error value may be stale from an earlier call).
    size_t oldSize = GlobalSize(handle);
    if (!GlobalReAlloc(handle, size, GMEM_MOVEABLE | GMEM_ZEROINIT)) return false;
    if (size > oldSize) {
        // Zero the new tail ourselves: not every allocator honours the flag.
        if (char* p = static_cast<char*>(GlobalLock(handle))) {
            memset(p + oldSize, 0, size - oldSize);
            GlobalUnlock(handle);
        }
    }
    return true;
}

size_t GlobalBlockSize(HGLOBAL handle) { return GlobalSize(handle); }
DWORD LastError() { return GetLastError(); }

void DebugMessage(const char* text) {
#ifndef NDEBUG
    OutputDebugStringA(text);
#else
    (void)text;
#endif
}

void MoveBytes(const void* source, void* destination, size_t count) { memmove(destination, source, count); }
void ZeroBytes(void* pointer, size_t count) { memset(pointer, 0, count); }
void* AllocateMemory(size_t size) { return malloc(size); }
void FreeMemory(void* pointer) { free(pointer); }
