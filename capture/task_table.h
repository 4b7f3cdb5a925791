// The task table: finishing tasks, their rows in the task history, and the
// small services of the capture engine. The cache file is cache_file.h.
#pragma once
#include <cstdint>

#include "foundation/records.h"

// Set while several tasks are finished in one pass: the journal is then
// delivered once at the end instead of after each task.
extern bool g_batchMode;

// Local time today at 23:59:59 as calendar seconds; also stored in g_endOfToday.
uint32_t EndOfToday();
// Seconds as hours, minutes and seconds of at least two digits each, joined
// by the time separator of the string table ("01:02:05"). Returns `out`
// (at least 32 bytes).
char* FormatHoursMinutesSeconds(uint32_t seconds, char* out);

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
