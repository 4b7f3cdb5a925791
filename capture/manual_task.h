// The manual task: a task of no application that the user starts and stops
// on the main window and describes in its Job Jacket.
#pragma once
#include <cstdint>
#include <ctime>
#include <vector>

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

// The manual clock's task is on the disk from the clock's start until its
// booking has taken it over. The cache file keeps it, after the table's
// slots like a waiting booking but with no booking begun, as a document of
// no application (code FF FF FF FF) with the clock's start, its stop (or the
// save time while it runs) and the time counted, no job data, and as its
// name the quick task it was stopped under (task_cache.h): while the
// clock runs or is paused, and once it stopped, until its stop Job Jacket is
// answered (from the end button, a task button, the exit or the session's
// question). A run that ends meanwhile (killed, or with the session) so
// leaves it to the next start, which puts it before the user once, in the
// manual task's Job Jacket, opened with that quick task as at its stop.

// The manual clock's tasks for the cache file: the stopped ones whose Job
// Jackets have not answered, and the running (or paused) clock's.
std::vector<PendingBooking> ManualTasksToKeep();
// The clock stopped after running from `start` to `stop` and counting
// `elapsedMs`, under the quick task `quickTaskName` (empty for none): its
// task waits for its Job Jacket. The caller saves the cache file with it
// before that Job Jacket comes up.
void KeepStoppedManualTask(time_t start, time_t stop, uint32_t elapsedMs, const char* quickTaskName);
// A clock's task of an earlier run, read back from its cache file: kept as a
// stopped one, and its Job Jacket queued. False when it waits already.
bool KeepRestoredManualTask(const DocumentRecord& record);
// The stopped clock's task of that span was answered, and the booking that
// follows saves the cache file without it; or the person cancelled it. True
// when it was kept.
bool ForgetStoppedManualTask(time_t start, time_t stop);
// The session ends: the stopped clocks' tasks that began at `since` or later
// are its log-off's, not work; they are forgotten.
void ForgetManualTasksBegunSince(time_t since);
// Forgets all of them (tests).
void ResetStoppedManualTasks();
