// The cache file "HL_Cache.bin" over a run: every save of the task table,
// the file kept beside it while the cache file cannot be written, what the
// last run left there read back at the start, and what this run leaves at
// its exit. Its layout is task_cache.h.
//
// The file carries, after the table, the tasks that wait apart from it: the
// bookings begun and not finished (kept here, where every save writes them;
// task_booking.h books them) and the manual clock's tasks (manual_task.h).
// The booking, the clock and the restore save through here; nothing here
// calls back up to them.
#pragma once
#include <vector>

#include "capture/task_cache.h"

// Bookings begun and not finished that wait apart from the task table.
std::vector<PendingBooking>& PendingBookings();

bool CacheFileExists();
// Names the cache file at start-up. Until the restore has read it (or found
// it missing, or set it aside) nothing is saved over it or deletes it: a
// close or the session's end during the start-up leaves it as it is.
void UseCacheFile(const char* path);
// The cache file of the last run (or the file kept beside it) is there and
// has not been read yet.
bool CacheFileUnread();
// Reads what the last run left: at start both files, later whichever is still
// unread. A file held or refused stays unread (CacheFileUnread) for a later
// try; a damaged one is set aside and the user told. Returns the tables whose
// tasks join the task table, each with its save time (none when nothing is
// to be taken); the caller frees them.
std::vector<RestoredTaskTable> ReadLeftTaskTables(bool atStart);

// Writes the cache file (the table and the tasks waiting apart from it);
// unforced, at most once per save interval. While the cache file cannot be
// written, or holds the last run's tasks unread, the same goes into the file
// kept beside it ("HL_Cache.bin.kept"), which the next start reads too. False
// when neither could be written; a forced save that did not reach the cache
// file is told to the user (once).
bool SaveTaskTable(bool force);
// The last save of the table in this run reached the disk (the cache file or
// the file kept beside it): every booking begun before it is recorded there.
bool TaskTableSaved();
// Deletes the cache file (never the last run's, unread); true when it is gone.
bool DeleteCacheFile();
// At exit, after the flush: deletes the cache file, or, when tasks wait
// (bookings that could not be finished, the manual clock's unanswered), leaves
// it holding those alone for the next start. The file kept beside it goes
// only once the cache file holds that (or is gone); when the cache file can be
// neither replaced nor deleted, or is unread, the kept file says what the next
// start is to take instead. When neither can be written, the user is told
// plainly what is lost or may come back. Then tells the user what could not
// be written.
void CloseCacheFile();
