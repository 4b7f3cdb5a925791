// The task table: saving, finishing and flushing tasks, and its cache file.
#pragma once
#include <cstdint>

#include "capture/records.h"

// Set while several tasks are finished in one pass: the journal is then
// delivered once at the end instead of after each task.
extern bool g_batchMode;
// The task shown on the main window; the base of every prepared task.
extern TaskRecord g_currentTask;

// Local time today at 23:59:59 as calendar seconds; also stored in g_endOfToday.
uint32_t EndOfToday();
bool CacheFileExists();
// Seconds as hours, minutes and seconds of at least two digits each, joined
// by the time separator of the string table ("01:02:05"). Returns `out`
// (at least 32 bytes).
char* FormatHoursMinutesSeconds(uint32_t seconds, char* out);
void RestorePendingTasks();
void FlushAllTasks();

// Journals (and delivers, unless in batch mode) the task of a document, or of
// `manual` when given.
bool FinishTask(int32_t appIndex, int32_t docIndex, const DocumentRecord* manual);
// Removes every document whose windows are gone, then saves the table.
void RemoveClosedDocuments();
// Writes the cache file; unforced, at most once per save interval.
void SaveTaskTable(bool force);
// The last task of this document in the task history; false when none.
bool FindPreviousTask(const char* description, TaskRecord* task);
