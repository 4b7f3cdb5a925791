#include "capture/cache_file.h"

#include <windows.h>

#include <cctype>
#include <ctime>
#include <string>
#include <vector>

#include "foundation/app_state.h"
#include "capture/booking_notices.h"
#include "capture/capture_seams.h"
#include "capture/manual_task.h"
#include "database/db_table.h"
#include "foundation/file_ops.h"
#include "foundation/preferences.h"
#include "foundation/seams.h"
#include "foundation/session_state.h"
#include "foundation/text.h"
#include "foundation/win_helpers.h"

namespace {

// The last write of the cache file succeeded.
bool g_tableSaved;

// The cache file of the last run until it has been read back, found
// missing or set aside: nothing of this run is written over it or deletes
// it meanwhile, so the tasks it holds are never lost to a table that does
// not hold them (the start-up's empty one, say). Set by UseCacheFile.
bool s_cacheUnread = false;
// Why it was not read, for the notice of a save that has to wait for it.
DWORD s_cacheReadError = ERROR_SUCCESS;
// The damaged files the user was told could not be moved aside (each once).
std::vector<std::string> s_damagedTold;

// The file kept beside the cache file ("HL_Cache.bin.kept"). While the cache
// file cannot be written, or must not be (the last run's, still unread),
// the table and the waiting bookings are written there instead, whole, so
// nothing open or answered waits in memory only; the next start reads both.
// It ends in the save time of the copy of the cache file whose tasks it
// holds as well (0: none): that copy is stale beside it (a task booked and
// gone from the table may still be open in it), and the next start takes
// the kept file alone. A cache file saved after the kept file was took the
// whole table, the kept file's tasks with it: that kept file is stale, and
// the next start takes the cache file alone.
constexpr char kKeptFileSuffix[] = ".kept";
std::string KeptPath() { return std::string(g_cacheFilePath) + kKeptFileSuffix; }
// A kept file of an earlier run, not read yet: nothing is written over it,
// and the cache file, whose copy it may replace, waits for it.
bool s_keptUnread = false;
// The kept file is damaged and could not be moved aside: it is left as it
// is, and the cache file, which it cannot replace, is read without it.
bool s_keptDamagedStays = false;
// This run wrote it or read it: it goes once the cache file holds the table.
bool s_keptInUse = false;
// The save time of the kept file as this run last wrote or read it.
uint32_t s_keptSavedAt = 0;
// The save time of the copy of the cache file that the table holds (read or
// written in this run); 0 when none.
uint32_t s_cacheCopyHeld = 0;
// The save time of the cache file's copy that a kept file read in this run
// replaces; 0 when none.
uint32_t s_cacheCopyReplaced = 0;

// The save time of a write of the cache file: later than the kept file's,
// so a kept file that could not be removed afterwards is seen as stale
// beside it, even when both were written within one second.
time_t CacheSaveTime(time_t now) {
    if (s_keptInUse && now <= static_cast<time_t>(s_keptSavedAt)) return static_cast<time_t>(s_keptSavedAt) + 1;
    return now;
}

// Writes the table and the waiting bookings, and after them the manual
// clock's tasks not answered yet, so a run that ends before their answer
// leaves them to the next start. Only when it changed since the last write
// that succeeded, if asked.
bool WriteTable(const char* path, HGLOBAL appSlots, time_t saveTime, const uint32_t* trailer, DWORD* error,
                bool onlyIfChanged = false) {
    std::vector<PendingBooking> clocks = ManualTasksToKeep();
    std::vector<PendingBooking> withClocks;
    if (!clocks.empty()) {
        withClocks = PendingBookings();
        withClocks.insert(withClocks.end(), clocks.begin(), clocks.end());
    }
    auto write = onlyIfChanged ? WriteTaskCacheIfChanged : WriteTaskCache;
    return write(path, saveTime, g_dayTotalSeconds, appSlots, clocks.empty() ? PendingBookings() : withClocks,
                 error, trailer);
}

// Writes the table (none: only the waiting bookings) into the kept file.
bool KeepBesideCache(HGLOBAL appSlots, time_t saveTime, DWORD* error, bool onlyIfChanged = false) {
    if (!g_cacheFilePath[0] || s_keptUnread) {
        *error = ERROR_SHARING_VIOLATION;
        return false;
    }
    // While the cache file is unread, the table holds none of its copies but
    // what a kept file read in this run held.
    uint32_t replaces = s_cacheUnread ? s_cacheCopyReplaced : s_cacheCopyHeld;
    if (!WriteTable(KeptPath().c_str(), appSlots, saveTime, &replaces, error, onlyIfChanged)) return false;
    s_keptInUse = true;
    s_keptSavedAt = static_cast<uint32_t>(WrittenTaskCacheTime());
    return true;
}

// The cache file holds the table now (saved at `savedAt`): the kept file
// goes. One that cannot be removed is written again with what the cache file
// holds, replacing the copy just written. One that can be neither is older
// than the cache file: the next start takes the cache file alone, and a
// later save tries again.
void DropKeptFile(HGLOBAL appSlots, time_t savedAt) {
    if (!s_keptInUse) return;
    if (FileOpDelete(KeptPath().c_str()) || GetFileAttributesA(KeptPath().c_str()) == INVALID_FILE_ATTRIBUTES) {
        s_keptInUse = false;
        return;
    }
    uint32_t replaces = static_cast<uint32_t>(savedAt);
    DWORD error = ERROR_SUCCESS;
    if (WriteTable(KeptPath().c_str(), appSlots, savedAt, &replaces, &error))
        s_keptSavedAt = static_cast<uint32_t>(savedAt);
}

// The name of a file in the program folder, as the user sees it there.
std::string NameInFolder(const std::string& path) { return path.substr(path.find_last_of('\\') + 1); }

void ReportDamagedCache(const std::string& keptAs, const std::string& path) {
    if (!keptAs.empty()) {
        ShowMessage(MB_OK | MB_ICONWARNING,
                    "The tasks that were open when %s last ended could not be read back: the file that held them "
                    "is damaged. It was kept in the program folder as \"%s\".",
                    ProductName(), NameInFolder(keptAs).c_str());
        return;
    }
    for (const std::string& told : s_damagedTold)
        if (told == path) return;
    s_damagedTold.push_back(path);
    if (path == KeptPath()) {
        // The cache file is read without it, and holds the open tasks.
        ShowMessage(MB_OK | MB_ICONWARNING,
                    "Some tasks that were open when %s last ended may not be read back: \"%s\", which held "
                    "them beside \"%s\", is damaged, and it could not be moved aside. It is left as it is in "
                    "the program folder, and %s keeps trying to move it aside. The tasks in \"%s\" are read "
                    "back, and the open tasks are kept there.",
                    ProductName(), NameInFolder(path).c_str(), NameInFolder(g_cacheFilePath).c_str(), ProductName(),
                    NameInFolder(g_cacheFilePath).c_str());
        return;
    }
    ShowMessage(MB_OK | MB_ICONWARNING,
                "The tasks that were open when %s last ended could not be read back: the file that held them "
                "is damaged, and it could not be moved aside. It is left as it is in the program folder as "
                "\"%s\"; %s keeps trying to move it aside, and keeps the open tasks beside it, in \"%s\", "
                "until then.",
                ProductName(), NameInFolder(path).c_str(), ProductName(), NameInFolder(KeptPath()).c_str());
}

// Tells the user once when the task history could not be opened at
// start-up; the poll opens it again until it can be.
// Reads one of the two files the last run may have left. Held or refused, it
// may be whole: it stays unread, and the poll tries again. Damaged, it is set
// aside and the user told; one that cannot be moved stays unread as well.
CacheReadResult ReadLeftFile(const std::string& path, bool* unread, RestoredTaskTable* table, uint32_t* trailer) {
    CacheReadResult read = ReadTaskCache(path.c_str(), table, trailer);
    switch (read) {
    case CacheReadResult::kMissing:
    case CacheReadResult::kRestored:
        *unread = false;
        break;
    case CacheReadResult::kUnreadable:
        // Held by another program (a virus scanner at logon), or refused.
        s_cacheReadError = GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_READ_FAULT;
        *unread = true;
        break;
    case CacheReadResult::kDamaged: {
        std::string keptAs = SetAsideCacheFile(path.c_str());
        *unread = keptAs.empty();
        s_cacheReadError = ERROR_FILE_CORRUPT;
        ReportDamagedCache(keptAs, path);
        break;
    }
    }
    return read;
}

// Tells plainly, at exit, of answered tasks that no file could keep.
void TellWhatIsLost() {
    std::string names;
    std::vector<PendingBooking> waiting = PendingBookings();
    // The manual clock's tasks whose Job Jackets have not answered are lost
    // alike: their time is in no file either.
    for (const PendingBooking& clock : ManualTasksToKeep()) waiting.push_back(clock);
    for (const PendingBooking& booking : waiting) names += "\n" + MemberText(booking.record.task.description);
    ShowMessage(MB_OK | MB_ICONERROR,
                "%u task(s) could not be kept: neither \"%s\" nor \"%s\" beside it could be written. "
                "They are not booked, and they are lost as %s ends:%s",
                static_cast<unsigned>(waiting.size()), NameInFolder(g_cacheFilePath).c_str(),
                NameInFolder(KeptPath()).c_str(), ProductName(), names.c_str());
}

// Tells plainly, at exit, that tasks of this run may come back.
void TellWhatMayComeBack(const char* path, DWORD error) {
    std::string reason = error ? SystemErrorText(error) : std::string();
    while (!reason.empty() && (reason.back() == '.' || isspace(static_cast<unsigned char>(reason.back()))))
        reason.pop_back();
    if (!reason.empty()) reason = " (" + reason + ")";
    ShowMessage(MB_OK | MB_ICONWARNING,
                "The list of open tasks could not be brought up to date as %s ends: \"%s\" could be neither "
                "replaced nor removed%s. Tasks answered in this run may be put before you again at the next "
                "start; none is delivered twice.",
                ProductName(), NameInFolder(path).c_str(), reason.c_str());
}

// Leaves the next start what waits (the pending bookings; when none,
// nothing), each step checked, so that it never finds a task this run has
// booked or put before the user. The cache file takes what waits first (an
// empty table when nothing does), and only then does the kept file go;
// when the cache file cannot be replaced (held by another program, marked
// read-only), both stay, and the kept file, which says which copy of the
// cache file it replaces, holds what waits.
void LeaveWhatWaits() {
    time_t now = g_seams.calendarNow();
    DWORD error = ERROR_SUCCESS;
    bool nothingWaits = PendingBookings().empty() && ManualTasksToKeep().empty();
    if (!s_cacheUnread) {
        if (nothingWaits && !s_keptInUse && DeleteCacheFile()) return;
        time_t saveTime = CacheSaveTime(now);
        if (WriteTable(g_cacheFilePath, nullptr, saveTime, nullptr, &error)) {
            s_cacheCopyHeld = static_cast<uint32_t>(saveTime);
            DropKeptFile(nullptr, saveTime);
            // An empty list that stays restores nothing; it goes only once
            // no kept file of older tasks stands beside it.
            if (nothingWaits && !s_keptInUse) DeleteCacheFile();
            return;
        }
    } else if (nothingWaits) {
        // The last run's tasks stay in the unread cache file; a kept file
        // that holds only this run's goes.
        if (!s_keptInUse) return;
        if (!s_cacheCopyReplaced && FileOpDelete(KeptPath().c_str())) {
            s_keptInUse = false;
            return;
        }
    }
    DWORD keptError = ERROR_SUCCESS;
    if (KeepBesideCache(nullptr, now, &keptError)) {
        // Told once: the notice of a save that met the same cause this run
        // is the same episode.
        if (!s_cacheUnread)
            NoteBookingTrouble(BookingJob::kSaveTasks, BookingTrouble::kCacheFile, g_cacheFilePath, error);
        return;
    }
    if (!nothingWaits) {
        TellWhatIsLost();
        return;
    }
    // Nothing waits in memory: the notices of the saves that failed on the
    // way here say less than this one.
    ClearBookingTrouble(BookingJob::kSaveTasks, BookingTrouble::kCacheFile);
    ClearBookingTrouble(BookingJob::kSaveTasks, BookingTrouble::kCacheNotKept);
    TellWhatMayComeBack(s_cacheUnread ? KeptPath().c_str() : g_cacheFilePath, s_cacheUnread ? keptError : error);
}

}  // namespace

std::vector<PendingBooking>& PendingBookings() {
    static std::vector<PendingBooking> pending;
    return pending;
}

bool CacheFileExists() {
    return g_cacheFilePath[0] && GetFileAttributesA(g_cacheFilePath) != INVALID_FILE_ATTRIBUTES;
}

bool SaveTaskTable(bool force) {
    uint64_t now = g_pollTickMs;
    if (!force && now - g_lastTableSave < g_preferences.taskTableSaveInterval) return true;
    g_lastTableSave = now;
    g_tableSaved = false;
    if (!g_cacheFilePath[0] || !g_appSlots) return false;
    // Before the start-up has read the last run's files there is nothing to
    // save and nothing to tell.
    if (s_cacheUnread && s_cacheReadError == ERROR_NOT_READY) return false;
    time_t saveTime = g_seams.calendarNow();
    DWORD error = s_cacheReadError;
    // The last run's tasks come first: the cache file is not written over
    // until they are read.
    // A periodic save writes only what changed since the last save that
    // succeeded; a forced one writes whatever it holds.
    if (!s_cacheUnread)
        g_tableSaved = WriteTable(g_cacheFilePath, g_appSlots, CacheSaveTime(saveTime), nullptr, &error, !force);
    if (g_tableSaved) {
        // An unchanged table was not written again: the copy on the disk is
        // the one of the last write, under its save time.
        saveTime = WrittenTaskCacheTime();
        s_cacheCopyHeld = static_cast<uint32_t>(saveTime);
        ClearBookingTrouble(BookingJob::kSaveTasks, BookingTrouble::kCacheFile);
        ClearBookingTrouble(BookingJob::kSaveTasks, BookingTrouble::kCacheNotKept);
        DropKeptFile(g_appSlots, saveTime);
        return true;
    }
    DWORD keptError = ERROR_SUCCESS;
    g_tableSaved = KeepBesideCache(g_appSlots, saveTime, &keptError, !force);
    if (g_tableSaved) ClearBookingTrouble(BookingJob::kSaveTasks, BookingTrouble::kCacheNotKept);
    if (force)
        NoteBookingTrouble(BookingJob::kSaveTasks, g_tableSaved ? BookingTrouble::kCacheFile : BookingTrouble::kCacheNotKept,
                           g_cacheFilePath, error);
    return g_tableSaved;
}

bool TaskTableSaved() { return g_tableSaved; }

bool DeleteCacheFile() {
    if (!g_cacheFilePath[0] || s_cacheUnread) return false;
    ForgetWrittenTaskCache();
    return FileOpDelete(g_cacheFilePath) || GetFileAttributesA(g_cacheFilePath) == INVALID_FILE_ATTRIBUTES;
}

void UseCacheFile(const char* path) {
    CopyText(g_cacheFilePath, path);
    s_cacheUnread = s_keptUnread = true;
    s_keptInUse = s_keptDamagedStays = false;
    s_keptSavedAt = s_cacheCopyHeld = s_cacheCopyReplaced = 0;
    s_cacheReadError = ERROR_NOT_READY;
    s_damagedTold.clear();
}

bool CacheFileUnread() { return s_cacheUnread || s_keptUnread; }

std::vector<RestoredTaskTable> ReadLeftTaskTables(bool atStart) {
    // At start both are read, whatever a save may have found meanwhile.
    if (atStart) {
        s_cacheUnread = s_keptUnread = true;
        s_keptInUse = s_keptDamagedStays = false;
        s_keptSavedAt = s_cacheCopyHeld = s_cacheCopyReplaced = 0;
    }
    RestoredTaskTable kept;
    bool keptRead = false;
    if (s_keptUnread) {
        uint32_t replaces = 0;
        CacheReadResult read = ReadLeftFile(KeptPath(), &s_keptUnread, &kept, &replaces);
        s_keptDamagedStays = s_keptUnread && read == CacheReadResult::kDamaged;
        keptRead = read == CacheReadResult::kRestored;
        if (keptRead) {
            s_keptInUse = true;
            s_keptSavedAt = static_cast<uint32_t>(kept.saveTime);
            s_cacheCopyReplaced = replaces;
        }
    }
    std::vector<RestoredTaskTable> tables;
    // The cache file's copy may be one the kept file replaces: it waits for
    // it, unless the kept file is damaged and cannot tell.
    if (s_cacheUnread && (!s_keptUnread || s_keptDamagedStays)) {
        RestoredTaskTable cache;
        if (ReadLeftFile(g_cacheFilePath, &s_cacheUnread, &cache, nullptr) == CacheReadResult::kRestored) {
            s_cacheCopyHeld = static_cast<uint32_t>(cache.saveTime);
            if (s_cacheCopyReplaced && s_cacheCopyHeld == s_cacheCopyReplaced) {
                FreeRestoredTaskTable(&cache);  // its tasks are in the kept file, as far along as they went
            } else if (keptRead && cache.saveTime > kept.saveTime) {
                // Saved after the kept file, the cache file took the whole
                // table: the kept file is one that could be neither removed
                // nor written then, and a task booked since is open in it.
                FreeRestoredTaskTable(&kept);
                keptRead = false;
                s_cacheCopyReplaced = 0;
                tables.push_back(cache);
            } else {
                tables.push_back(cache);
            }
        }
    }
    if (keptRead) tables.push_back(kept);
    return tables;
}

void CloseCacheFile() {
    // Without a Job Jacket the open tasks were never asked for: the files
    // keep them as the flush saved them. Otherwise only what waits goes to
    // the next start: the documents still open are not its tasks.
    if (JobJacketAvailable()) LeaveWhatWaits();
    // The last chance in this run to tell what the exit flush could not book.
    ShowBookingNotices();
}

