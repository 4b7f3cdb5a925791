// Test programs book in their own process: their crash points do nothing.
// (The test build of the program links crash_at.cpp instead.)
#include "capture/crash_points.h"

void CrashPoint(const char*) {}
