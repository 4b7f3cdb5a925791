/*
 * Ends the process with the crash-point exit code when the point named in the environment variable
 * is passed for the counted time; the variable is read once, at the first crash point.
 */
#include "capture/crash_points.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kVariable[] = "HL_CRASH_AT";

struct Target {
    bool read = false;
    char name[64] = "";
    long passage = 1;
    long passed = 0;
};

Target& TheTarget() {
    static Target target;
    if (target.read) return target;
    target.read = true;
    char value[96] = "";
    DWORD length = GetEnvironmentVariableA(kVariable, value, sizeof value);
    // An unset variable, or one too long for the buffer, leaves the name empty, so no point ever
    // stops.
    if (length == 0 || length >= sizeof value) return target;
    char* colon = strchr(value, ':');
    if (colon) {
        *colon = '\0';
        long n = strtol(colon + 1, nullptr, 10);
        // A count after the colon that is zero, negative or not a number keeps the first passage.
        if (n > 0) target.passage = n;
    }
    snprintf(target.name, sizeof target.name, "%s", value);
    return target;
}

}  // namespace

void CrashPoint(const char* name) {
    Target& target = TheTarget();
    if (!target.name[0] || strcmp(target.name, name) != 0) return;
    // With "name:3", the third pass of that point ends the process.
    if (++target.passed == target.passage) TerminateProcess(GetCurrentProcess(), kCrashPointExitCode);
}
