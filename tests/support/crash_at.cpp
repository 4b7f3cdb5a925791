// The crash points of the test build of the program, which the crash tests
// install and run. The environment variable HL_CRASH_AT names where the
// program ends itself, as a power cut would end it (no clean-up at all):
//
//   a crash point of the booking, "journal-written", or its n-th passage,
//   "journal-written:2";
//   a file operation about to be done, "<kind>@<pattern>" or with ":n" for
//   the n-th such operation: kind is one of create, write, flush, close,
//   move, delete, open-to-read; the pattern ('*' for any characters, case ignored) is
//   matched against the operation's file, a move's target. "move@*\Log\HL*.bin"
//   stops before the rename that puts a written journal in place in "Log".
//
// Without the variable nothing happens. The program's own build has none of
// this (capture/crash_points_none.cpp).
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "capture/crash_points.h"
#include "support/file_ops_recorded.h"

namespace {

constexpr char kVariable[] = "HL_CRASH_AT";

struct Target {
    bool read = false;
    std::string name;        // a crash point's name, or a file operation's kind
    std::string pattern;     // for a file operation
    bool fileOperation = false;
    long passage = 1;
    long passed = 0;
};

Target& TheTarget() {
    static Target target;
    if (target.read) return target;
    target.read = true;
    char value[600] = "";
    DWORD length = GetEnvironmentVariableA(kVariable, value, sizeof value);
    if (length == 0 || length >= sizeof value) return target;
    std::string text = value;
    // A passage count is the digits after the last colon.
    size_t colon = text.find_last_of(':');
    if (colon != std::string::npos && colon + 1 < text.size() &&
        text.find_first_not_of("0123456789", colon + 1) == std::string::npos) {
        long n = strtol(text.c_str() + colon + 1, nullptr, 10);
        if (n > 0) target.passage = n;
        text.erase(colon);
    }
    size_t at = text.find('@');
    if (at != std::string::npos) {
        target.fileOperation = true;
        target.pattern = text.substr(at + 1);
        text.erase(at);
    }
    target.name = text;
    return target;
}

bool Matches(const char* pattern, const char* text) {
    if (*pattern == '\0') return *text == '\0';
    if (*pattern == '*') return Matches(pattern + 1, text) || (*text && Matches(pattern, text + 1));
    return *text && tolower(static_cast<unsigned char>(*pattern)) == tolower(static_cast<unsigned char>(*text)) &&
           Matches(pattern + 1, text + 1);
}

const char* KindName(FileOpEvent::Kind kind) {
    switch (kind) {
    case FileOpEvent::kCreate: return "create";
    case FileOpEvent::kWrite: return "write";
    case FileOpEvent::kFlush: return "flush";
    case FileOpEvent::kClose: return "close";
    case FileOpEvent::kMove: return "move";
    case FileOpEvent::kDelete: return "delete";
    case FileOpEvent::kNotedFlush: return "noted-flush";
    case FileOpEvent::kOpenToRead: return "open-to-read";
    }
    return "";
}

void Pass(Target& target) {
    if (++target.passed == target.passage) TerminateProcess(GetCurrentProcess(), kCrashPointExitCode);
}

void WatchFileOperation(FileOpEvent::Kind kind, const char* path) {
    Target& target = TheTarget();
    if (!target.fileOperation || target.name != KindName(kind) || !Matches(target.pattern.c_str(), path)) return;
    Pass(target);
}

// Watches the file operations from the program's start.
struct InstallWatcher {
    InstallWatcher() { SetFileOpWatcher(WatchFileOperation); }
} g_installWatcher;

}  // namespace

void CrashPoint(const char* name) {
    Target& target = TheTarget();
    if (target.fileOperation || target.name.empty() || target.name != name) return;
    Pass(target);
}
