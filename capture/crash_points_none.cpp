// The program's own build: nothing ever stops at a crash point.
#include "capture/crash_points.h"

void CrashPoint(const char*) {}
