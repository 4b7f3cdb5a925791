// The session state file: the current task, two text lists, the finished-task
// entries and the day total, carried from one run to the next.
//
// File layout (all numbers 32-bit little-endian): either the empty form, the
// single value 999, or the current task (580 bytes), then three counted
// lists (64-byte texts, 64-byte texts, 840-byte entries), then the trailer
// {calendar seconds of the last day-total update, day total in seconds}.
#pragma once
#include <windows.h>
#include <cstdint>
#include <ctime>

#include "foundation/records.h"
#include "foundation/global_array.h"

constexpr uint32_t kEmptySessionMarker = 999;
constexpr size_t kFinishedTaskSize = 840;

// An entry of the finished-task list, carried through unread.
struct FinishedTaskEntry {
    unsigned char bytes[kFinishedTaskSize];
};

// The task shown on the main window; the base of every prepared task.
extern TaskRecord g_currentTask;
extern CSessionArray64* g_sessionLists[2];
extern HGLOBAL g_finishedTasks;  // GArray of FinishedTaskEntry
// Seconds booked today, and the calendar time they were last added to
// (0 while nothing was booked this day).
extern uint32_t g_dayTotalSeconds;
extern time_t g_dayTotalStamp;
// The session state file's path, built by LoadSessionState.
extern char g_sessionFilePath[512];

// What reading a session file found.
enum class SessionFileResult {
    kMissing,     // none: the empty form is written
    kEmptyForm,
    kSavedForm,
    kUnreadable,  // there, but held or refused now: left as it is, not saved over this run
    kDamaged,     // read, and not a whole state: moved aside as "<file>.bad"
};

// Reads the state from `path` into the globals. A missing file gets the empty
// form; a damaged one is moved aside and replaced by the empty form (when it
// cannot be moved it is left, and not saved over this run). Anything but a
// saved form starts the state empty.
SessionFileResult LoadSessionFile(const char* path);
// Writes the whole state through a temporary file; false when it could not.
bool SaveSessionFile(const char* path);
// Frees the lists and empties the state.
void ClearSessionState();

void LoadSessionState();
void SaveSessionState();
// Books captured seconds into the day total (starting again on a new local
// day) and brings the file's trailer up to date.
void AddToDayTotal(uint32_t seconds);
