// Named points of the booking at which the program can be stopped dead, as a
// power cut or a forced log-off would stop it. The crash tests name a point,
// and which passage through it, in the environment variable HL_CRASH_AT
// ("journal-written" or "journal-written:2"); the program then ends itself
// there without any clean-up. Without the variable nothing happens.
#pragma once

// Exit code of a process stopped at a crash point.
constexpr unsigned kCrashPointExitCode = 99;

void CrashPoint(const char* name);
