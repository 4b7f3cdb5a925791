// The manual task: a task of no application that the user starts and stops
// on the main window and describes in its Job Jacket.
#pragma once
#include <cstdint>
#include <ctime>

#include "capture/task_cache.h"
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

// The manual clock's task while the clock runs or is paused, as the cache
// file keeps it: a document of no application (code FF FF FF FF) with the
// clock's start, the time counted so far and no job data, in a slot of its
// own after the table's, like a waiting booking but with no booking begun. A
// run that ends without the clock's stop (killed, or ended with the session
// while no Job Jacket could come) so leaves it to the next start, which puts
// it before the user like any task left open. False while the clock is
// stopped.
bool ManualClockToKeep(PendingBooking* kept);
