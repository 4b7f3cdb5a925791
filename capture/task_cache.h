// The cache file "HL_Cache.bin": a copy of the task table written while the
// program runs, so that tasks open when the program ended abnormally are put
// before the user at the next start.
//
// Layout (little-endian): save time (calendar seconds), the day total, then
// n and the n bytes of the AppSlot array (12-byte GArray header followed by
// its elements), then for each slot m and the m bytes of its DocumentRecord
// array (m = 0 for a slot without documents). Only used elements are stored.
// A document's state word also says how far its booking went when the file
// was written: 64 while its history row and journal are being written, 128
// once both are (see DocumentState in records.h).
//
// Bookings that wait apart from the table (a manual task's, or a document's
// that could not be finished: see task_booking.h) follow the table's slots as
// slots of their own, one document each, with their application's code and
// name; a manual task's slot has the code FF FF FF FF, which no application
// has. Read back, they are part of the restored table like any other.
//
// The manual clock's tasks not answered yet follow in the same way, under the
// code FF FF FF FF with no booking begun (state 4): the description
// "<Undefined>" as their key, the clock's start and stop (the save time while
// it runs), the time it counted as the working time, and as the document's
// name the quick task the clock was stopped under ("Meeting"), or, for the
// end button or a clock still running, the description again. Files of
// earlier versions hold the description there for every clock's task: none
// of them has a quick task.
//
// The file kept beside it, "HL_Cache.bin.kept", written while the cache file
// cannot be written (or must not be: the last run's, not read yet), has the
// same layout followed by one more word: the save time of the copy of the
// cache file whose tasks it holds as well, 0 when none (see cache_file.cpp).
#pragma once
#include <windows.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "foundation/records.h"

// The code of no application: a manual task's slot, and its rows in the
// task history.
constexpr uint32_t kNoApplicationCode = 0xFFFFFFFFu;

// A booking begun and not finished, kept apart from the task table: the
// record being booked (in state 64) and the application it is booked under.
struct PendingBooking {
    AppSlot application;  // its documents handle is not used
    DocumentRecord record;
};

// Writes the table (none: only the pending bookings) and the pending bookings
// to a temporary file and swaps it in, so a crash while writing never leaves
// the previous copy cut short. False, with the system's code in *error, when
// it failed.
// With a trailer, one more word follows the contents (the file kept beside
// the cache file stores so which copy of the cache file it replaces).
bool WriteTaskCache(const char* path, time_t saveTime, uint32_t dayTotal, HGLOBAL appSlots,
                    const std::vector<PendingBooking>& pending = {}, DWORD* error = nullptr,
                    const uint32_t* trailer = nullptr);
// The same, but a file whose contents past the save time are what the last
// successful write here put there, less than a minute before, is left alone,
// and the answer is true: a periodic save of a table that has not changed
// (nothing tracked in front) costs no write and no flush. A failed write is
// done again the next time.
bool WriteTaskCacheIfChanged(const char* path, time_t saveTime, uint32_t dayTotal, HGLOBAL appSlots,
                             const std::vector<PendingBooking>& pending, DWORD* error,
                             const uint32_t* trailer = nullptr);
// The save time of the last write that succeeded (the file's as it is on
// the disk when a later one found nothing changed).
time_t WrittenTaskCacheTime();
// Forgets what was last written, for a cache file deleted or replaced other
// than through these functions: the next save writes it whole.
void ForgetWrittenTaskCache();

struct RestoredTaskTable {
    time_t saveTime = 0;
    uint32_t dayTotal = 0;
    HGLOBAL appSlots = nullptr;  // a GArray of AppSlot whose documents handles are new arrays
};

enum class CacheReadResult {
    kMissing,     // no file: nothing was left open
    kRestored,    // read whole and checked: `table` holds it
    kUnreadable,  // there, but held, refused or not read through now (or no
                  // memory to rebuild it): it may be whole, so read it later
    kDamaged,     // its bytes were read and are not a table this program wrote
};

// Reads and checks the whole file. A file that is short, has impossible counts
// or element sizes, or does not end where its contents end is kDamaged and
// nothing is returned. Window lists of restored documents are not live: their
// handles are cleared, and a document that was still open when the file was
// written ends at the save time (unless it ended later) - but not one whose
// booking had begun: that one is booked exactly as it was saved.
// With `trailer`, the file must end in the word WriteTaskCache put there.
CacheReadResult ReadTaskCache(const char* path, RestoredTaskTable* table, uint32_t* trailer = nullptr);
// Frees a restored table and its document arrays.
void FreeRestoredTaskTable(RestoredTaskTable* table);
// Moves a damaged cache file aside (".damaged", numbered when taken) so the
// next start does not trip over it again and nothing is thrown away. The
// name it was kept under; empty when it could not be moved (it stays where
// it is: nothing that may hold tasks is deleted).
std::string SetAsideCacheFile(const char* path);
