// The task table: saving, finishing and flushing tasks, and its cache file.
#pragma once
#include <cstdint>

// Local time today at 23:59:59 as calendar seconds; also stored in g_endOfToday.
uint32_t EndOfToday();
bool CacheFileExists();
void RestorePendingTasks();
void FlushAllTasks();
