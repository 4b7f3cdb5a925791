// The tasks a previous run left in the cache file join the live task table.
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
