#include "capture/task_restore.h"

#include <cstring>
#include <ctime>
#include <vector>

#include "foundation/app_state.h"
#include "capture/booking_notices.h"
#include "capture/cache_file.h"
#include "capture/capture_seams.h"
#include "capture/crash_points.h"
#include "capture/document_list.h"
#include "capture/document_lock.h"
#include "capture/journal.h"
#include "capture/manual_task.h"
#include "capture/request_queue.h"
#include "capture/task_booking.h"
#include "capture/task_table.h"
#include "capture/tracker.h"
#include "database/db_table.h"
#include "database/table_set.h"
#include "foundation/garray.h"
#include "foundation/memory.h"
#include "foundation/preferences.h"
#include "foundation/seams.h"
#include "foundation/session_state.h"
#include "foundation/win_helpers.h"

namespace {

// How far a task's booking went, as its state says: a copy further along
// is the one that counts.
enum class Progress { kOpen, kBooking, kBooked };

Progress ProgressOf(const DocumentRecord& record) {
    if (record.state & kDocBooked) return Progress::kBooked;
    if (record.state & kDocBooking) return Progress::kBooking;
    return Progress::kOpen;
}

// A task is its application, its document's key and its START.
bool SameTask(uint32_t code, const DocumentRecord& a, uint32_t otherCode, const DocumentRecord& b) {
    return code == otherCode && a.start == b.start &&
           strncmp(a.task.description, b.task.description, sizeof a.task.description) == 0;
}

struct Restored {
    AppSlot application;  // its documents handle is not used
    DocumentRecord record;
};

// Every named task of the restored tables, each once, as far along as any
// copy of it. Of two copies equally far along, the later saved has the time
// counted since, and a cancel since: it wins.
std::vector<Restored> CollectRestored(const RestoredTaskTable* restored, size_t count) {
    std::vector<Restored> tasks;
    std::vector<time_t> savedAt;
    for (size_t t = 0; t < count; ++t) {
        std::vector<AppSlot> slots;
        {
            GlobalLockGuard lock(restored[t].appSlots);
            if (!lock) continue;
            const auto* first = AryElements<AppSlot>(lock.get());
            slots.assign(first, first + lock.as<GArrayHeader>()->count);
        }
        for (const AppSlot& slot : slots) {
            GlobalLockGuard documents(AsHandle(slot.documents));
            if (!documents) continue;
            for (uint16_t d = 0; d < documents.as<GArrayHeader>()->count; ++d) {
                DocumentRecord record = *static_cast<DocumentRecord*>(AryElement(documents.get(), d));
                if (record.state & kDocUntitled) continue;
                record.windows = 0;
                bool known = false;
                for (size_t k = 0; k < tasks.size(); ++k) {
                    Restored& task = tasks[k];
                    if (!SameTask(task.application.applicationId, task.record, slot.applicationId, record)) continue;
                    known = true;
                    Progress progress = ProgressOf(record), taken = ProgressOf(task.record);
                    if (progress > taken || (progress == taken && restored[t].saveTime > savedAt[k])) {
                        task.record = record;
                        savedAt[k] = restored[t].saveTime;
                    }
                }
                if (!known) {
                    tasks.push_back({slot, record});
                    savedAt.push_back(restored[t].saveTime);
                }
            }
        }
    }
    return tasks;
}

// The live slot of an application, added (after the plug-ins' slots) when
// this run has none: a manual task's, or one of a plug-in that is gone. The
// journal names the application after the slot's display name, which the
// restored slot knows when the live one has not been in front yet.
int32_t LiveSlotFor(const AppSlot& restored) {
    DocumentLock lock;
    {
        GlobalLockGuard slots(g_appSlots);
        if (!slots) return kNoIndex;
        for (uint16_t app = 0; app < slots.as<GArrayHeader>()->count; ++app) {
            auto* slot = static_cast<AppSlot*>(AryElement(slots.get(), app));
            if (slot->applicationId != restored.applicationId) continue;
            if (!slot->displayName[0])
                memcpy(slot->displayName, restored.displayName, sizeof slot->displayName);
            return app;
        }
    }
    AppSlot added = restored;
    added.typeIndex = kNoIndex;
    added.documents = AsWord(CreateAry(sizeof(DocumentRecord), 12, 5));
    if (!added.documents) return kNoIndex;
    int32_t app = AppendAryElement(g_appSlots, &added);
    if (app < 0) FreeGlobal(AsHandle(added.documents));
    return app;
}

bool IsPendingBooking(const Restored& task) {
    for (const PendingBooking& booking : PendingBookings())
        if (SameTask(booking.application.applicationId, booking.record, task.application.applicationId, task.record))
            return true;
    return false;
}

struct Merged {
    int32_t app;
    int32_t doc;
    bool booking;
};

// Puts one restored task into the live table; false when the table has it
// as far along already. A copy listed already that the restored one is
// further along than takes the restored record (its booking had begun).
bool MergeOne(const Restored& task, Merged* merged) {
    if (ProgressOf(task.record) == Progress::kBooked || IsPendingBooking(task)) return false;
    int32_t app = LiveSlotFor(task.application);
    if (app < 0) return false;
    DocumentLock lock;
    for (int32_t doc = 0; doc < DocumentCount(app); ++doc) {
        DocumentRecord listed;
        if (!ReadDocument(app, doc, &listed) || !SameTask(0, listed, 0, task.record)) continue;
        if (ProgressOf(listed) >= ProgressOf(task.record)) return false;
        ChangeDocument(app, doc, [&](DocumentRecord& record) {
            uint32_t windows = record.windows;
            record = task.record;
            record.windows = windows;
        });
        *merged = {app, doc, true};
        return true;
    }
    HGLOBAL documents = EnsureDocumentsOf(app);
    int32_t doc = documents ? AppendAryElement(documents, &task.record) : -1;
    if (doc < 0) return false;
    if (ProgressOf(task.record) == Progress::kOpen) NoteRestoredTask(task.application.applicationId, task.record);
    *merged = {app, doc, ProgressOf(task.record) == Progress::kBooking};
    return true;
}

// The restored task's Job Jacket asks as one for a closed document does:
// its answer books the task.
void QueueRestoredRequest(int32_t app, int32_t doc) {
    DocumentRecord listed;
    if (!ReadDocument(app, doc, &listed) || RequestWaitsFor(app, listed)) return;
    uint16_t captureMode = g_preferences.captureMode;
    g_preferences.captureMode = kCaptureAskWhenClosed;
    {
        PreparedTaskScope scope(app);
        PrepareJobJacketTask(&listed, nullptr);
    }
    g_preferences.captureMode = captureMode;
    CaptureRequest request = DocumentRequest(app, doc, g_jobJacketTask);
    request.captureMode = kCaptureAskWhenClosed;
    QueueJobJacketRequest(request);
}

// A file left unread (held by another program) is tried again this often.
constexpr uint64_t kCacheRetryMs = 2000;
uint64_t s_lastCacheTryMs = 0;

bool SameLocalDay(time_t a, time_t b) {
    struct tm first = *localtime(&a);
    struct tm second = *localtime(&b);
    return first.tm_year == second.tm_year && first.tm_yday == second.tm_yday;
}

// Tells the user once when the task history could not be opened at
// start-up; the poll opens it again until it can be.
void CheckTaskHistoryAtStart() {
    if (g_jobHistoryTable && g_jobHistoryTable->IsOpen()) return;
    // Held or refused, it opens at a later poll; damaged, it is left as it
    // is (it holds the user's history) and the notice says so.
    DWORD why = g_jobHistoryTable && g_jobHistoryTable->IsDamaged() ? ERROR_FILE_CORRUPT : ERROR_SUCCESS;
    NoteBookingTrouble(BookingJob::kOpenHistory, BookingTrouble::kTaskHistory, JobHistoryPath(), why);
    WantBookingRetry();
}

// Merges the tasks of the cache file and of the file kept beside it, when
// there are any, into the live table, where their Job Jackets wait like any
// closed document's; the table saved afterwards holds them until they are
// booked. At start the live table is empty; later (a file that could not be
// read at start) it holds this run's own tasks as well.
void RestoreCachedTasks(bool atStart) {
    // Restored tasks are put before the user: without a Job Jacket, or once
    // the session is ending, the files stay as they are.
    if (!JobJacketAvailable() || g_sessionEnded) return;
    std::vector<RestoredTaskTable> tables = ReadLeftTaskTables(atStart);
    if (CacheFileUnread()) s_lastCacheTryMs = GetMilliseconds();
    if (tables.empty()) return;
    // The day total of the last run first: the tasks captured now add to it.
    // Later in a run the run's own total stands.
    const RestoredTaskTable* newest = &tables[0];
    for (const RestoredTaskTable& table : tables)
        if (table.saveTime > newest->saveTime) newest = &table;
    if (atStart && SameLocalDay(newest->saveTime, g_seams.calendarNow())) g_dayTotalSeconds = newest->dayTotal;
    MergeRestoredTasks(tables.data(), tables.size());
    for (RestoredTaskTable& table : tables) FreeRestoredTaskTable(&table);
}

}  // namespace

size_t MergeRestoredTasks(const RestoredTaskTable* restored, size_t count) {
    std::vector<Merged> merged;
    std::vector<DocumentRecord> clocks;
    for (const Restored& task : CollectRestored(restored, count)) {
        // A manual clock's task not answered yet waits as a stopped clock's
        // does, for the manual task's Job Jacket, where its description is typed.
        if (task.application.applicationId == kNoApplicationCode && ProgressOf(task.record) == Progress::kOpen) {
            if (!IsPendingBooking(task)) clocks.push_back(task.record);
            continue;
        }
        Merged one;
        if (MergeOne(task, &one)) merged.push_back(one);
    }
    size_t queued = QueuedRequestCount();
    for (const DocumentRecord& clock : clocks) KeepRestoredManualTask(clock);
    for (const Merged& one : merged)
        if (!one.booking) QueueRestoredRequest(one.app, one.doc);
    queued = QueuedRequestCount() - queued;
    // The table with them in it is on the disk before anything is booked: a
    // run that ends from here on finds them again at its next start.
    SaveTaskTable(true);
    CrashPoint("restore-merged");

    // Those whose booking had begun were answered in their run: they are
    // finished now, without asking, and delivered with what waits in "Log".
    bool booking = false;
    bool batch = g_batchMode;
    g_batchMode = true;
    for (const Merged& one : merged)
        if (one.booking) {
            booking = true;
            FinishTask(one.app, one.doc, nullptr);
        }
    g_batchMode = batch;
    // Booked, they go; not booked yet, they wait apart from the table.
    if (booking) RemoveClosedDocuments();
    return queued;
}

void RestorePendingTasks() {
    RemoveUnfinishedJournals();
    CheckTaskHistoryAtStart();
    RestoreCachedTasks(true);
    // Journals of an earlier run (a delivery cut short, or a server folder
    // that was not there) go now.
    if (JournalsWaiting()) DeliverJournalFiles();
    // What went wrong is told by the capture timer, once the program runs:
    // a message box now would hold up the start.
}

void RestoreUnreadCache() {
    if (CacheFileUnread()) RestoreCachedTasks(false);
}

void RetryCacheRestore(uint64_t tickMs) {
    if (!CacheFileUnread() || tickMs - s_lastCacheTryMs < kCacheRetryMs) return;
    s_lastCacheTryMs = tickMs;
    RestoreUnreadCache();
    // The restored tasks' Job Jackets come now, with the capture going on
    // under them; what was booked without asking goes out.
    if (JournalsWaiting()) DeliverJournalFiles();
    if (CaptureRequestsWaiting()) SendCaptureRequests(false);
}
