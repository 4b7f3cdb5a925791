// Named points of the booking at which a test build of the program can be
// stopped dead, as a power cut or a forced log-off would stop it. The
// program's own build does nothing at them (crash_points_none.cpp); the test
// build that the crash tests install links an implementation that ends the
// process at the point its environment names (tests/support/crash_at.cpp).
#pragma once

// Exit code of a process stopped at a crash point.
constexpr unsigned kCrashPointExitCode = 99;

void CrashPoint(const char* name);
