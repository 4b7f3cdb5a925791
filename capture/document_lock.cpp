#include "capture/document_lock.h"

#include <windows.h>

namespace {
// A short spin first: the lock is held for a few array operations at most.
constexpr DWORD kSpinCount = 4000;

// Built on first use and never torn down: the hook thread may still count an
// event while the process ends.
CRITICAL_SECTION& DocumentSection() {
    static CRITICAL_SECTION* section = [] {
        auto* created = new CRITICAL_SECTION;
        InitializeCriticalSectionAndSpinCount(created, kSpinCount);
        return created;
    }();
    return *section;
}

thread_local int t_depth;
}  // namespace

void LockDocuments() {
    EnterCriticalSection(&DocumentSection());
    ++t_depth;
}

void UnlockDocuments() {
    --t_depth;
    LeaveCriticalSection(&DocumentSection());
}

bool DocumentsLockedByThisThread() { return t_depth > 0; }
