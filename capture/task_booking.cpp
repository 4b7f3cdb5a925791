#include "capture/task_booking.h"

#include <cstring>
#include <string>

#include "foundation/app_state.h"
#include "capture/booking_notices.h"
#include "capture/cache_file.h"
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

// Something waits for the poll: a pending booking or a task history that is
// not open.
bool g_retryWanted;
uint64_t g_lastRetryMs;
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

// What of a begun booking is on the disk, as far as this run knows. A
// booking begun in this run has written nothing but what is noted here; one
// read back from the cache file may have its row and its journal already:
// its row is written again (which finds the same row), and its journal is
// looked for before one is written. Nothing already on the disk is written
// again by a later attempt.
struct StoredParts {
    uint32_t code;
    std::string description;
    uint32_t start;
    uint32_t end;
    bool begunHere;
    bool begunOnDisk;  // a write of the cache file took it in state 64
    bool rowTried;     // a failed write may have left the row: it is found again
    bool row;
    bool journal;
    bool cameBack;     // a restored task answered here: it may have been booked before
};
std::vector<StoredParts> g_stored;

// Restored tasks not booked yet in this run. A copy of a task that a file
// kept after it was booked (one that could not be replaced in time) comes
// back open: its booking looks for the journal first.
struct RestoredTask {
    uint32_t code;
    std::string description;
    uint32_t start;
};
std::vector<RestoredTask> g_restored;

std::string DescriptionOf(const DocumentRecord& task) {
    return std::string(task.task.description, strnlen(task.task.description, sizeof task.task.description));
}

// Whether the task came back from a file, and forgets it when asked.
bool CameBack(const DocumentRecord& task, uint32_t code, bool forget) {
    std::string description = DescriptionOf(task);
    for (size_t i = 0; i < g_restored.size(); ++i) {
        const RestoredTask& restored = g_restored[i];
        if (restored.code != code || restored.start != task.start || restored.description != description) continue;
        if (forget) g_restored.erase(g_restored.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
    }
    return false;
}

// Why an attempt stopped. Every cause is a file or folder that all waiting
// bookings need (the cache file, the task history, "Log", "Sent"): the next
// booking would meet it too.
enum class Stopped { kNot, kCache, kHistory, kJournal, kSearch };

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

// The parts of this booking (a task is its document, application, start and
// end: the record of a begun booking never changes). One is made, knowing
// nothing, for a booking read back from the cache file.
StoredParts& PartsOf(const DocumentRecord& task, uint32_t code) {
    std::string description = DescriptionOf(task);
    for (StoredParts& parts : g_stored)
        if (parts.code == code && parts.start == task.start && parts.end == task.end && parts.description == description)
            return parts;
    g_stored.push_back({code, description, task.start, task.end, false, true, false, false, false, false});
    return g_stored.back();
}

void ForgetParts(const DocumentRecord& task, uint32_t code) {
    StoredParts& parts = PartsOf(task, code);
    g_stored.erase(g_stored.begin() + (&parts - g_stored.data()));
}

// Step 2. A new row for a manual task's first try in this run (no row can be
// its own yet); otherwise the task's own row, added or brought up to date.
bool WriteHistoryRow(const DocumentRecord& task, uint32_t code, bool newRow) {
    if (!g_jobHistoryTable || !g_jobHistoryTable->IsOpen() || g_historyFailed) OpenJobHistoryAgain();
    CJobHistoryTable* table = g_jobHistoryTable;
    bool written = table && (newRow ? table->AddTaskRow(&task, code) : table->SaveTask(&task, code));
    g_historyFailed = !written;
    if (written) {
        // Written, so open as well.
        ClearBookingTrouble(BookingJob::kBooking, BookingTrouble::kTaskHistory);
        ClearBookingTrouble(BookingJob::kOpenHistory, BookingTrouble::kTaskHistory);
    } else {
        NoteBookingTrouble(BookingJob::kBooking, BookingTrouble::kTaskHistory, JobHistoryPath(), ERROR_SUCCESS);
    }
    return written;
}

// Whether a booking read back from the cache file has still to look for the
// journal an earlier run may have written.
bool SearchWaits() {
    for (const StoredParts& parts : g_stored)
        if ((!parts.begunHere || parts.cameBack) && !parts.journal) return true;
    return false;
}

// Once no booking waits for the search, it has nothing left to read: its
// troubles with files it read no more (a booking that found its journal
// early, a file gone) are over too.
void EndSearchWhenNoneWaits() {
    if (SearchWaits()) return;
    ClearBookingTrouble(BookingJob::kSearch, BookingTrouble::kLogReading);
    ClearBookingTrouble(BookingJob::kSearch, BookingTrouble::kSentReading);
}

// Step 3. A booking read back from the cache file first looks for the
// journal an earlier run may have written, and so does the booking of a
// restored task, whose copy may be older than its booking (with any end);
// when that cannot be read now, no journal is written: the booking waits
// until it can tell.
Stopped WriteJournal(const DocumentRecord& task, const BookedUnder& under, StoredParts& parts) {
    if (!parts.begunHere || parts.cameBack) {
        switch (FindTaskJournal(task, under.journalCode, parts.cameBack)) {
        case JournalSearch::kFound:
            parts.journal = true;
            return Stopped::kNot;
        case JournalSearch::kUnreadable:
            return Stopped::kSearch;
        case JournalSearch::kAbsent:
            break;
        }
    }
    DWORD error = ERROR_SUCCESS;
    if (AppendTaskToJournal(task, under.journalName.c_str(), under.journalCode, &error)) {
        parts.journal = true;
        ClearBookingTrouble(BookingJob::kBooking, BookingTrouble::kLogWriting);
        return Stopped::kNot;
    }
    NoteBookingTrouble(BookingJob::kBooking, BookingTrouble::kLogWriting, g_logFolder, error);
    return Stopped::kJournal;
}

// Steps 2 and 3 for what is not on the disk yet, both tried whatever the
// other did: what can be stored now is. Returns the first cause that stopped it.
Stopped StoreTask(const DocumentRecord& task, const BookedUnder& under) {
    StoredParts& parts = PartsOf(task, under.historyCode);
    // Nothing is written before the "booking begun" state is on the disk (a
    // write of the cache file since it began took; one read back from the
    // file is there already): a restart that finds the task still open asks
    // for it again and books it once, and never finds a second row or journal.
    if (!parts.begunOnDisk) parts.begunOnDisk = TaskTableSaved() || SaveTaskTable(true);
    if (!parts.begunOnDisk) return Stopped::kCache;
    Stopped stopped = Stopped::kNot;
    if (!parts.row) {
        parts.row = WriteHistoryRow(task, under.historyCode, under.manual && parts.begunHere && !parts.rowTried);
        parts.rowTried = true;
        if (!parts.row) stopped = Stopped::kHistory;
    }
    CrashPoint("history-written");
    if (!parts.journal) {
        Stopped journal = WriteJournal(task, under, parts);
        if (stopped == Stopped::kNot) stopped = journal;
        if ((!parts.begunHere || parts.cameBack) && parts.journal) EndSearchWhenNoneWaits();
    }
    CrashPoint("journal-written");
    return stopped;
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

// Step 4 for pending bookings whose row and journal are stored: they leave
// the list, and one save of the cache file records them all booked. False
// when it could not be saved: they stay, and only that is tried again. A
// manual task booked by a later attempt gets its calendar item now.
bool MarkPendingBooked(const std::vector<size_t>& stored, bool laterAttempt) {
    if (stored.empty()) return true;
    std::vector<PendingBooking>& pending = PendingBookings();
    std::vector<PendingBooking> all = pending, booked;
    for (size_t i = stored.size(); i-- > 0;) {
        booked.insert(booked.begin(), pending[stored[i]]);
        pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(stored[i]));
    }
    if (!SaveTaskTable(true)) {
        pending = all;
        return false;
    }
    for (const PendingBooking& booking : booked) {
        BookedUnder under = ApplicationOf(booking.application);
        ForgetParts(booking.record, under.historyCode);
        CrashPoint("booked");
        if (laterAttempt && under.manual) InsertManualCalendarItem(booking.record);
    }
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
    BookedUnder under = ApplicationOf(slot);
    // A listed task keeps one row, found again by its application, key and
    // START: a manual task carried in the table (restored from the cache
    // file) too, whose Job Jacket may have saved its row already.
    under.manual = false;
    if (!(task.state & kDocBooking)) {
        if (!BeginDocumentBooking(app, doc, &task)) return BookingResult::kNotBooked;
        StoredParts& parts = PartsOf(task, under.historyCode);
        parts.begunHere = true;
        parts.begunOnDisk = false;
        parts.cameBack = CameBack(task, under.historyCode, false);
        // Step 1: unless this save takes, the booking waits and writes nothing.
        SaveTaskTable(true);
        CrashPoint("booking-saved");
    }
    if (StoreTask(task, under) != Stopped::kNot) {
        WantBookingRetry();
        return BookingResult::kNotBooked;
    }
    SetBookedBit(app, doc, true);
    if (!SaveTaskTable(true)) {
        SetBookedBit(app, doc, false);
        WantBookingRetry();
        return BookingResult::kNotBooked;
    }
    ForgetParts(task, under.historyCode);
    CameBack(task, under.historyCode, true);
    CrashPoint("booked");
    return BookingResult::kBooked;
}

BookingResult BookManualTask(const DocumentRecord& task) {
    PendingBooking booking;
    booking.application = ManualApplication();
    booking.record = task;
    booking.record.windows = 0;
    booking.record.state = kDocHasJobData | kDocBooking;
    PendingBookings().push_back(booking);
    StoredParts& parts = PartsOf(booking.record, kNoApplicationCode);
    parts.begunHere = true;
    // The manual clock's task is kept on the disk until this save replaces it
    // with the booking: when the save fails, a restart would find it
    // unanswered and ask for it again, so nothing is written until a save
    // takes the booking. Any other manual task is nowhere on the disk before
    // this save: no restart can find it and book it again, so it is booked
    // even when the save fails (it would be lost with the run otherwise), and
    // kept until a save records it booked.
    bool clockKept = ForgetStoppedManualTask(task.start, task.end);
    bool saved = SaveTaskTable(true);
    parts.begunOnDisk = saved || !clockKept;
    CrashPoint("booking-saved");
    if (StoreTask(booking.record, ApplicationOf(booking.application)) != Stopped::kNot ||
        !MarkPendingBooked({PendingBookings().size() - 1}, false)) {
        WantBookingRetry();
        return BookingResult::kNotBooked;
    }
    return BookingResult::kBooked;
}

void NoteRestoredTask(uint32_t code, const DocumentRecord& task) {
    if (!CameBack(task, code, false)) g_restored.push_back({code, DescriptionOf(task), task.start});
}

void SetBookingAside(int32_t app, int32_t doc) {
    PendingBooking booking;
    if (!ReadAppSlot(app, &booking.application) || !ReadDocument(app, doc, &booking.record)) return;
    booking.application.documents = 0;
    booking.record.windows = 0;
    PendingBookings().push_back(booking);
    RemoveDocumentAt(app, doc);
    WantBookingRetry();
}

void RetryPendingBookings() {
    // A cause that stops one booking stops the others too: the round ends at
    // it. Only a journal that cannot be looked for now concerns just the
    // bookings read back from the cache file; the others go on.
    std::vector<size_t> stored;
    bool searchFailed = false;
    const std::vector<PendingBooking>& pending = PendingBookings();
    for (size_t i = 0; i < pending.size(); ++i) {
        const PendingBooking& booking = pending[i];
        BookedUnder under = ApplicationOf(booking.application);
        const StoredParts& parts = PartsOf(booking.record, under.historyCode);
        if (searchFailed && (!parts.begunHere || parts.cameBack) && !parts.journal) continue;
        Stopped stopped = StoreTask(booking.record, under);
        if (stopped == Stopped::kSearch) {
            searchFailed = true;
            continue;
        }
        if (stopped != Stopped::kNot) break;
        stored.push_back(i);
    }
    MarkPendingBooked(stored, true);
    if (!pending.empty()) WantBookingRetry();
}

void RetryBookingsAtPoll(uint64_t tickMs) {
    // Journals that could not be delivered are tried again on their own rhythm.
    RetryDeliveryAtPoll(tickMs);
    if (!g_retryWanted || tickMs - g_lastRetryMs < kBookingRetryMs) return;
    g_lastRetryMs = tickMs;
    size_t waiting = PendingBookings().size();
    RetryPendingBookings();
    // The journals of the bookings finished now go at once.
    bool booked = PendingBookings().size() < waiting;
    if (!g_historyFailed && (!g_jobHistoryTable || !g_jobHistoryTable->IsOpen())) OpenJobHistoryAgain();
    if (g_jobHistoryTable && g_jobHistoryTable->IsOpen())
        ClearBookingTrouble(BookingJob::kOpenHistory, BookingTrouble::kTaskHistory);
    if (booked) DeliverJournalFiles();
    g_retryWanted = !PendingBookings().empty() || !g_jobHistoryTable || !g_jobHistoryTable->IsOpen();
}

void ResetBookings() {
    PendingBookings().clear();
    g_stored.clear();
    g_restored.clear();
    g_retryWanted = g_historyFailed = false;
    g_lastRetryMs = 0;
    ForgetDeliveryRetry();
}
