// Flushing every open task at once (at exit), and the cache file that
// carries the open tasks over an abnormal end to the next start.
#include <windows.h>

#include <cstring>
#include <ctime>
#include <string>

#include "foundation/app_state.h"
#include "capture/booking_notices.h"
#include "capture/capture_seams.h"
#include "capture/document_list.h"
#include "capture/document_lock.h"
#include "capture/journal.h"
#include "capture/plugin_host.h"
#include "capture/request_queue.h"
#include "capture/task_booking.h"
#include "capture/task_cache.h"
#include "capture/task_restore.h"
#include "capture/task_table.h"
#include "capture/tracker.h"
#include "database/table_set.h"
#include "foundation/preferences.h"
#include "foundation/seams.h"
#include "foundation/session_state.h"
#include "foundation/text.h"
#include "foundation/win_helpers.h"

namespace {

// The last write of the cache file succeeded.
bool g_tableSaved;

// Puts every named document before the user, in table order. The tracker is
// kept out meanwhile, so the indexes stay valid while the dialogs run. A task
// that is booked already is not shown again, and one whose booking a crash
// interrupted was captured already: it is finished without asking.
void AskForEveryOpenTask() {
    for (int32_t app = 0; app < AppSlotCount(); ++app) {
        for (int32_t doc = 0; doc < DocumentCount(app); ++doc) {
            DocumentRecord listed;
            if (!ReadDocument(app, doc, &listed) || (listed.state & (kDocUntitled | kDocBooked))) continue;
            if (JobJacketIsUp(app, doc)) continue;  // that Job Jacket answers it
            if (listed.state & kDocBooking) {
                FinishTask(app, doc, nullptr);
                continue;
            }
            {
                PreparedTaskScope scope(app);
                PrepareJobJacketTask(&listed, nullptr);
            }
            try {
                ShowJobJacketFor(DocumentRequest(app, doc, g_jobJacketTask));
            } catch (...) {
                // The other open tasks still get their turn.
                ShowMessage(MB_OK | MB_ICONWARNING, "The task of \"%.64s\" could not be shown.",
                            listed.task.description);
            }
        }
    }
}

// A document that stays open starts a new task at the flush, with nothing
// booked yet, so no time or key press is booked twice; the others go. At
// exit no new task begins: every document goes once it was put before the
// user, so a run stopped after the flush never asks for it again. A task
// whose booking could not be finished is kept, as it was, until it is.
void RestartOrRemoveDocuments() {
    DocumentLock lock;
    for (int32_t app = 0; app < AppSlotCount(); ++app) {
        for (int32_t doc = DocumentCount(app) - 1; doc >= 0; --doc) {
            DocumentRecord listed;
            if (!ReadDocument(app, doc, &listed)) continue;
            if ((listed.state & kDocBooking) && !(listed.state & kDocBooked)) {
                SetBookingAside(app, doc);
                continue;
            }
            if (g_shuttingDown) {
                RemoveDocumentAt(app, doc);
                continue;
            }
            bool open = false;
            ChangeDocument(app, doc, [&](DocumentRecord& listed) {
                if (!listed.windows) return;
                open = true;
                listed.state &= ~(kDocBooking | kDocBooked);
                // A task is its document, application and start: one that
                // began in this very second starts a second later, or its
                // booking would take the task just booked for its own.
                listed.start = g_lastPollTime > listed.start ? g_lastPollTime : listed.start + 1;
                listed.end = 0;
                listed.elapsedMs = 0;
                listed.billingSeconds = 0;
                listed.keystrokes = -1;
                listed.mouseClicks = -1;
            });
            if (!open) RemoveDocumentAt(app, doc);
        }
    }
}

bool SameLocalDay(time_t a, time_t b) {
    struct tm first = *localtime(&a);
    struct tm second = *localtime(&b);
    return first.tm_year == second.tm_year && first.tm_yday == second.tm_yday;
}

// The cache file of the last run until it has been read back, found
// missing or set aside: nothing of this run is written over it or deletes
// it meanwhile, so the tasks it holds are never lost to a table that does
// not hold them (the start-up's empty one, say). Set by UseCacheFile.
bool s_cacheUnread = false;
// Why it was not read, for the notice of a save that has to wait for it.
DWORD s_cacheReadError = ERROR_SUCCESS;
// The user was told the file is damaged and could not be moved aside.
bool s_damagedCacheTold = false;
uint64_t s_lastCacheTryMs = 0;
// How often a cache file that could not be read is tried again.
constexpr uint64_t kCacheRetryMs = 2000;

// The name of a file in the program folder, as the user sees it there.
std::string NameInFolder(const std::string& path) { return path.substr(path.find_last_of('\\') + 1); }

void ReportDamagedCache(const std::string& keptAs) {
    if (!keptAs.empty()) {
        ShowMessage(MB_OK | MB_ICONWARNING,
                    "The tasks that were open when %s last ended could not be read back: the file that held them "
                    "is damaged. It was kept in the program folder as \"%s\".",
                    ProductName(), NameInFolder(keptAs).c_str());
    } else if (!s_damagedCacheTold) {
        s_damagedCacheTold = true;
        ShowMessage(MB_OK | MB_ICONWARNING,
                    "The tasks that were open when %s last ended could not be read back: the file that held them "
                    "is damaged, and it could not be moved aside. It is left as it is in the program folder as "
                    "\"%s\"; %s keeps trying to move it aside, and saves no list of open tasks until then.",
                    ProductName(), NameInFolder(g_cacheFilePath).c_str(), ProductName());
    }
}

// Tells the user once when the task history could not be opened at
// start-up; the poll opens it again until it can be.
void CheckTaskHistoryAtStart() {
    if (g_jobHistoryTable && g_jobHistoryTable->IsOpen()) return;
    // Held or refused, it opens at a later poll; damaged, it is left as it
    // is (it holds the user's history) and the notice says so.
    DWORD why = g_jobHistoryTable && g_jobHistoryTable->IsDamaged() ? ERROR_FILE_CORRUPT : ERROR_SUCCESS;
    NoteBookingTrouble(BookingTrouble::kTaskHistory, JobHistoryPath(), why);
    WantBookingRetry();
}

// Merges the tasks of the cache file, when there is one, into the live
// table, where their Job Jackets wait like any closed document's; the table
// saved in the file's place holds them until they are booked. At start the
// live table is empty; later (a file that could not be read at start) it
// holds this run's own tasks as well.
void RestoreCachedTasks(bool atStart) {
    // Restored tasks are put before the user: without a Job Jacket, or once
    // the session is ending, the cache file stays as it is.
    if (!JobJacketAvailable() || g_sessionEnded) return;
    RestoredTaskTable restored;
    switch (ReadTaskCache(g_cacheFilePath, &restored)) {
    case CacheReadResult::kMissing:
        s_cacheUnread = false;
        return;
    case CacheReadResult::kUnreadable:
        // Held by another program (a virus scanner at logon), or refused:
        // it may be whole. It stays, and the poll tries again.
        s_cacheReadError = GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_READ_FAULT;
        s_cacheUnread = true;
        s_lastCacheTryMs = GetMilliseconds();
        return;
    case CacheReadResult::kDamaged: {
        std::string keptAs = SetAsideCacheFile(g_cacheFilePath);
        s_cacheUnread = keptAs.empty();
        s_cacheReadError = ERROR_FILE_CORRUPT;
        s_lastCacheTryMs = GetMilliseconds();
        ReportDamagedCache(keptAs);
        return;
    }
    case CacheReadResult::kRestored:
        break;
    }
    s_cacheUnread = false;
    // The day total of that run first: the tasks captured now add to it.
    // Later in a run the run's own total stands.
    if (atStart && SameLocalDay(restored.saveTime, g_seams.calendarNow())) g_dayTotalSeconds = restored.dayTotal;
    MergeRestoredTasks(&restored.appSlots, 1);
    FreeRestoredTaskTable(&restored);
}

}  // namespace

void FlushAllTasks() {
    // With no Job Jacket to ask, no open task can be finished: each stays in
    // the table, which the cache file carries to a run that can ask.
    if (!JobJacketAvailable()) {
        SaveTaskTable(true);
        return;
    }
    CaptureBusyGuard busy;
    uint16_t captureMode = g_preferences.captureMode;
    g_preferences.captureMode = kCaptureAskWhenClosed;
    g_batchMode = true;
    AskForEveryOpenTask();
    // Bookings that wait apart from the table get one more try.
    RetryPendingBookings();
    g_batchMode = false;
    g_preferences.captureMode = captureMode;

    RestartOrRemoveDocuments();
    SaveTaskTable(true);
    DeliverJournalFiles();
}

bool SaveTaskTable(bool force) {
    uint64_t now = g_pollTickMs;
    if (!force && now - g_lastTableSave < g_preferences.taskTableSaveInterval) return true;
    g_lastTableSave = now;
    g_tableSaved = false;
    if (!g_cacheFilePath[0] || !g_appSlots) return false;
    if (s_cacheUnread) {
        // The last run's tasks come first: the save waits until they are
        // read. Before the start-up has tried, there is nothing to tell.
        if (force && s_cacheReadError != ERROR_NOT_READY)
            NoteBookingTrouble(BookingTrouble::kCacheFile, g_cacheFilePath, s_cacheReadError);
        return false;
    }
    DWORD error = ERROR_SUCCESS;
    g_tableSaved = WriteTaskCache(g_cacheFilePath, g_seams.calendarNow(), g_dayTotalSeconds, g_appSlots,
                                  PendingBookings(), &error);
    if (g_tableSaved)
        ClearBookingTrouble(BookingTrouble::kCacheFile);
    else if (force)
        NoteBookingTrouble(BookingTrouble::kCacheFile, g_cacheFilePath, error);
    return g_tableSaved;
}

bool TaskTableSaved() { return g_tableSaved; }

void DeleteCacheFile() {
    if (g_cacheFilePath[0] && !s_cacheUnread) DeleteFileA(g_cacheFilePath);
}

void UseCacheFile(const char* path) {
    CopyText(g_cacheFilePath, path);
    s_cacheUnread = true;
    s_cacheReadError = ERROR_NOT_READY;
    s_damagedCacheTold = false;
}

bool CacheFileUnread() { return s_cacheUnread; }

void RestoreUnreadCache() {
    if (s_cacheUnread) RestoreCachedTasks(false);
}

void RetryCacheRestore(uint64_t tickMs) {
    if (!s_cacheUnread || tickMs - s_lastCacheTryMs < kCacheRetryMs) return;
    s_lastCacheTryMs = tickMs;
    RestoreUnreadCache();
    // The restored tasks' Job Jackets come now, with the capture going on
    // under them; what was booked without asking goes out.
    if (JournalsWaiting()) DeliverJournalFiles();
    if (CaptureRequestsWaiting()) SendCaptureRequests(false);
}

void CloseCacheFile() {
    if (s_cacheUnread) {
        // The last run's tasks are in it, unread: it stays for the next start.
    } else if (!JobJacketAvailable()) {
        // The open tasks were never asked for: the cache file keeps them.
    } else if (PendingBookings().empty()) {
        DeleteCacheFile();
    } else {
        // Only what waits: the documents still open are not tasks of the next run.
        DWORD error = ERROR_SUCCESS;
        if (!g_cacheFilePath[0] || !WriteTaskCache(g_cacheFilePath, g_seams.calendarNow(), g_dayTotalSeconds,
                                                   nullptr, PendingBookings(), &error))
            NoteBookingTrouble(BookingTrouble::kCacheFile, g_cacheFilePath, error);
    }
    // The last chance in this run to tell what the exit flush could not book.
    ShowBookingNotices();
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
