// Moveable global memory, heap blocks and the diagnostic sink.
#pragma once
#include <windows.h>
#include <cstddef>
#include <cstdint>

HGLOBAL AllocGlobal(size_t size);            // moveable, not zero-filled; 0 on failure
void FreeGlobal(HGLOBAL handle);
void* LockGlobal(HGLOBAL handle);
void UnlockGlobal(HGLOBAL handle);
unsigned GlobalLockCount(HGLOBAL handle);    // the block's lock count
void RelockGlobal(HGLOBAL handle, unsigned times);
// Resizes keeping the handle and zero-filling added bytes; false when it fails
// (the block is then unchanged).
bool ReallocGlobal(HGLOBAL handle, size_t size);
size_t GlobalBlockSize(HGLOBAL handle);
DWORD LastError();
// Diagnostics that nobody reads in a release run; kept for a debugger.
void DebugMessage(const char* text);
// Note the argument order: source first. The ranges may overlap.
void MoveBytes(const void* source, void* destination, size_t count);
void ZeroBytes(void* pointer, size_t count);
void* AllocateMemory(size_t size);
void FreeMemory(void* pointer);

// Locks a global block for one scope: "locked only around each access".
class GlobalLockGuard {
public:
    explicit GlobalLockGuard(HGLOBAL handle) : handle_(handle), data_(handle ? LockGlobal(handle) : nullptr) {}
    ~GlobalLockGuard() { if (data_) UnlockGlobal(handle_); }
    GlobalLockGuard(const GlobalLockGuard&) = delete;
    GlobalLockGuard& operator=(const GlobalLockGuard&) = delete;
    void* get() const { return data_; }
    template <typename T> T* as() const { return static_cast<T*>(data_); }
    explicit operator bool() const { return data_ != nullptr; }
private:
    HGLOBAL handle_;
    void* data_;
};
