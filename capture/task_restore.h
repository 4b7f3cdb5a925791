// The tasks a previous run left in the cache file join the live task table.
//
// At start-up the cache file and the file kept beside it are read
// (cache_file.h); one that cannot be read then (held by another program) is
// tried again from the poll, and its tasks join the table when it can.
//
// The capture runs while they wait: each restored task becomes a closed
// document of the live table, under the slot of its application (found by
// its code; a slot is added for an application this run has no plug-in for,
// and for manual tasks whose booking had begun, code FF FF FF FF), and its
// Job Jacket is queued as a capture request like any closed document's. A
// manual clock's task not answered yet waits as a stopped clock's does
// (manual_task.h), for the manual task's Job Jacket. A request names its document
// by application, key and START, so documents opened, fronted and closed
// meanwhile move nothing under it. A task whose booking had begun was
// answered already: it is finished without asking. The cache file saved
// afterwards holds the restored tasks not yet booked and this run's own.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "capture/task_cache.h"

// Merges the tasks of restored tables (read back from the cache file and the
// file kept beside it; none is changed) into the live table. A task listed
// more than once, in the live table, among the pending bookings or in
// several restored tables, is taken once, as far along as any copy has it
// (of copies equally far along, the one of the table saved last); a task
// that is booked, or untitled, is not taken. Saves the table, finishes the tasks whose
// booking had begun and queues a Job Jacket request for every other one.
// Returns how many requests were queued.
size_t MergeRestoredTasks(const RestoredTaskTable* restored, size_t count);

// At start-up: removes half-written journals, merges the tasks the cache
// file holds into the task table as closed documents and queues their Job
// Jackets (those whose booking a crash cut short are finished without
// asking), and delivers what waits in "Log". Nothing is shown here: the Job
// Jackets come once the capture runs. A damaged file is set aside and
// reported instead; one that cannot be read now (held by another program)
// stays for RetryCacheRestore.
void RestorePendingTasks();
// Tries a cache file that could not be read again, and merges its tasks
// when it can be read now (as RestorePendingTasks does); nothing when there
// is none. Their Job Jackets are queued, not shown.
void RestoreUnreadCache();
// The same from the capture timer, at most every few seconds; the Job
// Jackets of what it restored are then handed to the main window.
void RetryCacheRestore(uint64_t tickMs);
