#include "capture/task_booking.h"

#include <cstring>
#include <string>

#include "foundation/app_state.h"
#include "capture/booking_notices.h"
#include "capture/capture_seams.h"
#include "capture/crash_points.h"
#include "capture/document_list.h"
#include "capture/document_lock.h"
#include "capture/journal.h"
#include "capture/manual_task.h"
#include "capture/task_table.h"
#include "database/job_history_table.h"
#include "database/table_set.h"
#include "foundation/preferences.h"
#include "foundation/win_helpers.h"
#include "resources/string_ids.h"

namespace {

std::vector<PendingBooking> g_pending;
// Something waits for the poll: a pending booking, journals in "Log" that
// could not be delivered, or a task history that is not open.
bool g_retryWanted;
uint64_t g_lastRetryMs;
bool g_deliveryWaiting;
uint64_t g_lastDeliveryMs;
// The last write into the task history failed: open it again before the
// next (a table opened for reading only must be opened afresh to write).
bool g_historyFailed;

// What a booking stores its task under: the history's application code, and
// the journal's application name and code.
struct BookedUnder {
    uint32_t historyCode;
    std::string journalName;
    uint32_t journalCode;
    bool manual;
};

BookedUnder ApplicationOf(const AppSlot& slot) {
    if (slot.applicationId == kNoApplicationCode) return {kNoApplicationCode, kManualApplication, kManualJournalCode, true};
    return {slot.applicationId, std::string(slot.displayName, strnlen(slot.displayName, sizeof slot.displayName)),
            slot.applicationId, false};
}

AppSlot ManualApplication() {
    AppSlot slot;
    memset(&slot, 0, sizeof slot);
    slot.applicationId = kNoApplicationCode;
    slot.typeIndex = kNoIndex;
    CopyText(slot.displayName, sizeof slot.displayName, kManualApplication);
    return slot;
}

// Step 2. A new row for a manual task's first attempt (no row can be its own
// yet); otherwise the task's own row, added or brought up to date.
bool WriteHistoryRow(const DocumentRecord& task, uint32_t code, bool newRow) {
    if (!g_jobHistoryTable || !g_jobHistoryTable->IsOpen() || g_historyFailed) OpenJobHistoryAgain();
    CJobHistoryTable* table = g_jobHistoryTable;
    bool written = table && (newRow ? table->AddTaskRow(&task, code) : table->SaveTask(&task, code));
    g_historyFailed = !written;
    if (!written) NoteBookingTrouble(BookingTrouble::kTaskHistory, JobHistoryPath(), ERROR_SUCCESS);
    return written;
}

// Step 3. A resumed booking first looks for the journal an earlier attempt
// may have written.
bool WriteJournal(const DocumentRecord& task, const BookedUnder& under, bool resumed) {
    if (resumed && JournalHoldsTask(task, under.journalCode)) return true;
    DWORD error = ERROR_SUCCESS;
    if (AppendTaskToJournal(task, under.journalName.c_str(), under.journalCode, &error)) return true;
    NoteBookingTrouble(BookingTrouble::kJournalFolder, g_logFolder, error);
    return false;
}

// Steps 2 and 3, both tried whatever the other did: what can be stored now is.
bool StoreTask(const DocumentRecord& task, const BookedUnder& under, bool resumed) {
    bool row = WriteHistoryRow(task, under.historyCode, under.manual && !resumed);
    CrashPoint("history-written");
    bool journal = WriteJournal(task, under, resumed);
    CrashPoint("journal-written");
    return row && journal;
}

// Freezes the listed document for its booking and returns the frozen record.
// A document still open (at the exit flush) was open until the last poll at
// least: a document seen only once has no end yet. A document being booked
// is current no longer: nothing counts into it.
bool BeginDocumentBooking(int32_t app, int32_t doc, DocumentRecord* record) {
    DocumentLock lock;
    bool read = ChangeDocument(app, doc, [&](DocumentRecord& listed) {
        if (listed.windows && listed.end < g_lastPollTime) listed.end = g_lastPollTime;
        listed.state |= kDocBooking;
        *record = listed;
    });
    if (read && app == g_currentApp && doc == g_currentDoc) {
        g_currentDoc = kNoIndex;
        g_accrualTick = 0;
    }
    return read;
}

// Booked (128) or, again, booking begun (64): one of the two, never both.
void SetBookedBit(int32_t app, int32_t doc, bool booked) {
    DocumentLock lock;
    ChangeDocument(app, doc, [booked](DocumentRecord& listed) {
        listed.state = (listed.state & ~(kDocBooking | kDocBooked)) | (booked ? kDocBooked : kDocBooking);
    });
}

// A manual task booked by a later attempt gets its calendar item then; the
// item reads the manual task's end from the dialog's record.
void InsertManualCalendarItem(const DocumentRecord& task) {
    if (!g_preferences.outlookExport || !g_captureSeams.insertCalendarItem) return;
    DocumentRecord dialogs = g_manualTaskRecord;
    g_manualTaskRecord = task;
    g_captureSeams.insertCalendarItem(kNoIndex, kNoIndex, &task);
    g_manualTaskRecord = dialogs;
}

// Steps 2 to 4 for the pending booking at `index`; true once it is booked
// and gone from the list.
bool FinishPendingBooking(size_t index, bool resumed) {
    PendingBooking booking = g_pending[index];
    BookedUnder under = ApplicationOf(booking.application);
    if (!StoreTask(booking.record, under, resumed)) {
        WantBookingRetry();
        return false;
    }
    g_pending.erase(g_pending.begin() + static_cast<std::ptrdiff_t>(index));
    if (!SaveTaskTable(true)) {
        g_pending.insert(g_pending.begin() + static_cast<std::ptrdiff_t>(index), booking);
        WantBookingRetry();
        return false;
    }
    CrashPoint("booked");
    if (resumed && under.manual) InsertManualCalendarItem(booking.record);
    return true;
}

}  // namespace

void WantBookingRetry() {
    if (g_retryWanted) return;
    g_retryWanted = true;
    // The attempt that failed counts as a try: the poll waits a whole interval.
    g_lastRetryMs = GetMilliseconds();
}

BookingResult BookDocumentTask(int32_t app, int32_t doc) {
    AppSlot slot;
    DocumentRecord task;
    if (!ReadAppSlot(app, &slot) || !ReadDocument(app, doc, &task)) return BookingResult::kNotBooked;
    if (task.state & kDocBooked) return BookingResult::kBookedBefore;
    bool resumed = (task.state & kDocBooking) != 0;
    if (!resumed) {
        if (!BeginDocumentBooking(app, doc, &task)) return BookingResult::kNotBooked;
        // A cache that cannot be saved does not stop the booking: what can
        // be stored is, and the task stays "booking begun" until a save
        // records it booked.
        SaveTaskTable(true);
        CrashPoint("booking-saved");
    }
    if (!StoreTask(task, ApplicationOf(slot), resumed)) {
        WantBookingRetry();
        return BookingResult::kNotBooked;
    }
    SetBookedBit(app, doc, true);
    if (!SaveTaskTable(true)) {
        SetBookedBit(app, doc, false);
        WantBookingRetry();
        return BookingResult::kNotBooked;
    }
    CrashPoint("booked");
    return BookingResult::kBooked;
}

BookingResult BookManualTask(const DocumentRecord& task) {
    PendingBooking booking;
    booking.application = ManualApplication();
    booking.record = task;
    booking.record.windows = 0;
    booking.record.state = kDocHasJobData | kDocBooking;
    g_pending.push_back(booking);
    SaveTaskTable(true);
    CrashPoint("booking-saved");
    return FinishPendingBooking(g_pending.size() - 1, false) ? BookingResult::kBooked : BookingResult::kNotBooked;
}

const std::vector<PendingBooking>& PendingBookings() { return g_pending; }

void SetBookingAside(int32_t app, int32_t doc) {
    PendingBooking booking;
    if (!ReadAppSlot(app, &booking.application) || !ReadDocument(app, doc, &booking.record)) return;
    booking.application.documents = 0;
    booking.record.windows = 0;
    g_pending.push_back(booking);
    RemoveDocumentAt(app, doc);
    WantBookingRetry();
}

void RetryPendingBookings() {
    for (size_t i = 0; i < g_pending.size();)
        if (!FinishPendingBooking(i, true)) ++i;
}

void RetryDeliveryLater() {
    if (!g_deliveryWaiting) g_lastDeliveryMs = GetMilliseconds();
    g_deliveryWaiting = true;
    WantBookingRetry();
}

void RetryBookingsAtPoll(uint64_t tickMs) {
    if (!g_retryWanted || tickMs - g_lastRetryMs < kBookingRetryMs) return;
    g_lastRetryMs = tickMs;
    bool booked = !g_pending.empty();
    RetryPendingBookings();
    booked = booked && g_pending.empty();
    if (!g_historyFailed && (!g_jobHistoryTable || !g_jobHistoryTable->IsOpen())) OpenJobHistoryAgain();
    if (booked || (g_deliveryWaiting && tickMs - g_lastDeliveryMs >= kDeliveryRetryMs)) {
        g_lastDeliveryMs = tickMs;
        g_deliveryWaiting = !DeliverJournalFiles();
    }
    g_retryWanted = !g_pending.empty() || g_deliveryWaiting || !g_jobHistoryTable || !g_jobHistoryTable->IsOpen();
}

void ResetBookings() {
    g_pending.clear();
    g_retryWanted = g_deliveryWaiting = g_historyFailed = false;
    g_lastRetryMs = g_lastDeliveryMs = 0;
}
