// Replaceable points where the program meets the outside world: the clocks,
// message boxes, the folders it derives its paths from, and process exit.
// Production code calls through these; tests swap them for fakes so runs are
// deterministic and never stop on a modal box.
#pragma once
#include <windows.h>
#include <cstdint>
#include <ctime>

struct Seams {
    // Monotonic milliseconds from any fixed origin (64-bit: never wraps).
    uint64_t (*monotonicMs)();
    // Calendar seconds since 1970, as the standard time function gives them.
    time_t (*calendarNow)();
    // Shows a message box and returns the button pressed.
    int (*messageBox)(HWND owner, const char* text, const char* caption, UINT flags);
    // Full path of the program file (fills buffer, returns length or 0).
    DWORD (*modulePath)(char* buffer, DWORD size);
    // The Windows folder, without a trailing backslash.
    UINT (*windowsFolder)(char* buffer, UINT size);
    // Ends the process.
    void (*exitProcess)(UINT code);
};

// The live set; tests assign members and restore them with SeamsGuard.
extern Seams g_seams;
// The production functions, for tests that want to restore one member.
const Seams& DefaultSeams();

// Restores every seam on scope exit.
class SeamsGuard {
public:
    SeamsGuard() : saved_(g_seams) {}
    ~SeamsGuard() { g_seams = saved_; }
    SeamsGuard(const SeamsGuard&) = delete;
    SeamsGuard& operator=(const SeamsGuard&) = delete;
private:
    Seams saved_;
};
