// The manual task: a task of no application that the user starts and stops
// on the main window and describes in its Job Jacket.
#pragma once
#include <cstdint>
#include <ctime>

#include "foundation/records.h"

// The template of the manual task the Job Jacket with a description saves:
// zeroed each time that dialog opens; keeps the start and end of the last
// manual task, which its calendar item reads.
extern DocumentRecord g_manualTaskRecord;

// The manual task's clock, kept by the main window's start, pause, end and
// task buttons.
extern time_t g_manualStartTime;
extern time_t g_manualStopTime;
extern uint32_t g_manualElapsedMs;
extern char g_quickTaskName[64];  // "Phone Call" and the like; empty for the plain start/stop
