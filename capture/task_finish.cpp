// Finishing single tasks: their booking (task_booking.h), delivery and
// calendar item, the task history's row of a captured task, and removing the
// documents whose windows are gone.
#include <cstring>

#include "foundation/app_state.h"
#include "capture/booking_notices.h"
#include "capture/cache_file.h"
#include "capture/capture_seams.h"
#include "capture/document_list.h"
#include "capture/document_lock.h"
#include "capture/journal.h"
#include "capture/request_queue.h"
#include "capture/task_booking.h"
#include "capture/task_table.h"
#include "database/job_history_table.h"
#include "database/table_set.h"
#include "foundation/preferences.h"

namespace {
// The application whose task is being prepared; -1 for the current one.
int32_t g_preparedTaskApp = kNoIndex;

uint32_t ApplicationCodeOf(int32_t appIndex) {
    AppSlot slot;
    if (appIndex < 0 || !ReadAppSlot(appIndex, &slot)) return kNoApplicationCode;
    return slot.applicationId;
}
}  // namespace

PreparedTaskScope::PreparedTaskScope(int32_t appIndex) : saved_(g_preparedTaskApp) { g_preparedTaskApp = appIndex; }
PreparedTaskScope::~PreparedTaskScope() { g_preparedTaskApp = saved_; }

bool SaveTaskRecord(const DocumentRecord& record, int32_t appIndex) {
    // A document's task has one row, completed when the task is booked; a
    // manual task exists only in the dialog that saves it.
    bool saved = g_jobHistoryTable && (appIndex >= 0 ? g_jobHistoryTable->SaveTask(&record, ApplicationCodeOf(appIndex))
                                                     : g_jobHistoryTable->AddTaskRow(&record, kNoApplicationCode));
    // The booking writes the row again when the task is finished; the user
    // hears now that the task history refuses it.
    if (!saved)
        NoteBookingTrouble(BookingJob::kBooking, BookingTrouble::kTaskHistory, JobHistoryPath(), ERROR_SUCCESS);
    return saved;
}

bool FindPreviousTask(int32_t appIndex, const char* description, TaskRecord* task) {
    AppSlot slot;
    if (!g_jobHistoryTable || appIndex < 0 || !ReadAppSlot(appIndex, &slot)) return false;
    JobHistoryRecord row;
    memset(&row, 0, sizeof row);
    if (!g_jobHistoryTable->FindByDocument(slot.applicationId, description, &row)) return false;
    g_jobHistoryTable->RowToTask(&row, task);
    return true;
}

bool FindPreviousTask(const char* description, TaskRecord* task) {
    return FindPreviousTask(g_preparedTaskApp >= 0 ? g_preparedTaskApp : g_currentApp, description, task);
}

bool FinishTask(int32_t appIndex, int32_t docIndex, const DocumentRecord* manual) {
    BookingResult booked = manual ? BookManualTask(*manual) : BookDocumentTask(appIndex, docIndex);
    if (!g_batchMode) DeliverJournalFiles();
    if (booked == BookingResult::kBooked && g_preferences.outlookExport && g_captureSeams.insertCalendarItem)
        g_captureSeams.insertCalendarItem(appIndex, docIndex, manual);
    return booked != BookingResult::kNotBooked;
}

void RemoveClosedDocuments() {
    {
        DocumentLock lock;
        for (int32_t app = 0; app < AppSlotCount(); ++app) {
            for (int32_t doc = DocumentCount(app) - 1; doc >= 0; --doc) {
                DocumentRecord listed;
                if (!ReadDocument(app, doc, &listed) || listed.windows) continue;
                // Its Job Jacket is still to come, or up: the answer books it.
                if (RequestWaitsFor(app, listed)) continue;
                // A task whose booking could not be finished is kept until it is.
                if ((listed.state & kDocBooking) && !(listed.state & kDocBooked))
                    SetBookingAside(app, doc);
                else
                    RemoveDocumentAt(app, doc);
            }
        }
    }
    SaveTaskTable(true);
}
