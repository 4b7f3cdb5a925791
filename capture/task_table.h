// The task table: saving, finishing and flushing tasks, and its cache file.
#pragma once
#include <cstdint>

// Local time today at 23:59:59 as calendar seconds; also stored in g_endOfToday.
uint32_t EndOfToday();
bool CacheFileExists();
// Seconds as hours, minutes and seconds of at least two digits each, joined
// by the time separator of the string table ("01:02:05"). Returns `out`
// (at least 32 bytes).
char* FormatHoursMinutesSeconds(uint32_t seconds, char* out);
void RestorePendingTasks();
void FlushAllTasks();
