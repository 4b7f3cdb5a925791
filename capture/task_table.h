// The task table: saving, finishing and flushing tasks, and its cache file.
#pragma once
#include <cstdint>

#include "foundation/records.h"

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
// Deletes the cache file (never the last run's, unread); true when it is gone.
bool DeleteCacheFile();
// At exit, after the flush: deletes the cache file, or, when bookings could
// not be finished, leaves it holding those alone for the next start. The
// file kept beside it goes only once the cache file holds that (or is
// gone); when the cache file can be neither replaced nor deleted, or is
// unread, the kept file says what the next start is to take instead. When
// neither can be written, the user is told plainly what is lost or may come
// back. Then tells the user what could not be written.
void CloseCacheFile();
// At start-up: removes half-written journals, merges the tasks the cache
// file holds into the task table as closed documents and queues their Job
// Jackets (those whose booking a crash cut short are finished without
// asking), and delivers what waits in "Log". Nothing is shown here: the Job
// Jackets come once the capture runs. A damaged file is set aside and
// reported instead; one that cannot be read now (held by another program)
// stays for RetryCacheRestore.
void RestorePendingTasks();
// Names the cache file at start-up. Until RestorePendingTasks has read it
// (or found it missing, or set it aside) nothing is saved over it or deletes
// it: a close or the session's end during the start-up leaves it as it is.
void UseCacheFile(const char* path);
// The cache file of the last run is there and has not been read yet.
bool CacheFileUnread();
// Tries a cache file that could not be read again, and merges its tasks
// when it can be read now (as RestorePendingTasks does); nothing when there
// is none. Their Job Jackets are queued, not shown.
void RestoreUnreadCache();
// The same from the capture timer, at most every few seconds; the Job
// Jackets of what it restored are then handed to the main window.
void RetryCacheRestore(uint64_t tickMs);
// Puts every open named task before the user (restored tasks still waiting
// for their Job Jackets among them), finishes what was captured, removes the
// closed documents and restarts the open ones as new tasks.
void FlushAllTasks();

// Books the task of a document, or of `manual` when given, into the task
// history and a journal (see task_booking.h), then delivers unless in batch
// mode. A task booked already is never booked again, and one whose booking
// a crash cut short is completed without a second row or journal. False when
// the task is not booked: it is kept, the user is told why, and its booking
// is tried again later.
bool FinishTask(int32_t appIndex, int32_t docIndex, const DocumentRecord* manual);
// Removes every document whose windows are gone, then saves the table. A
// document whose booking could not be finished goes to the pending bookings;
// one whose Job Jacket is still to be answered stays.
void RemoveClosedDocuments();
// Writes the cache file (the table and the pending bookings); unforced, at
// most once per save interval. While the cache file cannot be written, or
// holds the last run's tasks unread, the same goes into the file kept beside
// it ("HL_Cache.bin.kept"), which the next start reads too. False when
// neither could be written; a forced save that did not reach the cache file
// is told to the user (once).
bool SaveTaskTable(bool force);
// The last save of the table in this run reached the disk (the cache file or
// the file kept beside it): every booking begun before it is recorded there.
bool TaskTableSaved();

// Saves a captured task into the task history under the application of
// document list `appIndex` (none for a manual task: appIndex < 0). A
// document's task keeps one row: saving it again updates that row. False
// (and the user told) when the task history did not take it.
bool SaveTaskRecord(const DocumentRecord& record, int32_t appIndex);
// The last task of this document of application `appIndex` in the task
// history; false when none.
bool FindPreviousTask(int32_t appIndex, const char* description, TaskRecord* task);
// The same for the application whose task is being prepared (see
// PreparedTaskScope), else the current application.
bool FindPreviousTask(const char* description, TaskRecord* task);

// Names the application whose document's task is being prepared for one
// scope, so the look-up of its previous task uses that application and not
// whichever is current.
class PreparedTaskScope {
public:
    explicit PreparedTaskScope(int32_t appIndex);
    ~PreparedTaskScope();
    PreparedTaskScope(const PreparedTaskScope&) = delete;
    PreparedTaskScope& operator=(const PreparedTaskScope&) = delete;
private:
    int32_t saved_;
};
