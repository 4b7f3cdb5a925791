// What the user is told when a booking or a delivery could not read or write
// what it had to: once per episode of each kind of trouble and file, naming
// the folder or file, whether it was read or written, and what to do. The
// task itself is kept and tried again, so the notice says that too.
//
// Several jobs meet the same trouble (a held archive in "Sent" stops the
// journal search of a booking taken up again and the delivery's archive
// alike), and a job that succeeds with other files tells nothing about the
// one that failed. So an episode is kept per kind and file, remembers which
// jobs met it, and ends only when each of them succeeded with that file, or
// with all it had to do of that kind: the trouble, come back later, is told
// again.
//
// Troubles are noted where they happen, deep inside a booking, and shown
// later from a point with nothing of the booking below it on the stack (the
// capture timer; at exit, once the cache file is closed):
// a message box runs a message loop, and a close or log-off dispatched there
// must not find a booking half done beneath it.
#pragma once
#include <windows.h>

#include <string>

enum class BookingTrouble {
    kLogWriting,      // a journal could not be written or moved in "Log"
    kLogReading,      // a journal in "Log" could not be read
    kSentWriting,     // the day's archive in "Sent" could not be written
    kSentReading,     // an archive in "Sent" could not be read
    kServerFolder,    // the server folder is missing or refused a journal
    kTaskHistory,     // the task history could not be opened or written
    kCacheFile,       // the list of open tasks could not be saved; it is kept beside it
    kDamagedJournal,  // a file in "Log" was not a whole journal and was set aside
    kCacheNotKept,    // the list of open tasks could not be saved, nor kept beside it
};

// The jobs that meet troubles.
enum class BookingJob {
    kBooking,      // a task's row in the task history and its journal in "Log"
    kOpenHistory,  // the task history opened again after it could not be
    kSearch,       // a booking taken up again looks for the journal an earlier run wrote
    kDelivery,     // journals copied from "Log" into the server folder
    kArchive,      // the day's archive in "Sent" rewritten with the journals sent
    kSaveTasks,    // the list of open tasks saved
};

// `job` met a trouble: `where` is the folder or file (what the episode is
// kept by, and what the notice names), `error` the system's code (0 when
// there is none). The first note of an episode is what is told.
void NoteBookingTrouble(BookingJob job, BookingTrouble kind, const std::string& where, DWORD error);
// `job` read or wrote `where` as it had to. An episode that no other job
// met is over: a notice not shown yet is dropped (nothing is left to do
// about it), and the trouble is told again when it comes back.
void ClearBookingTrouble(BookingJob job, BookingTrouble kind, const std::string& where);
// `job` did all it had to of this kind (or has nothing left to do): the
// same for every file of the kind.
void ClearBookingTrouble(BookingJob job, BookingTrouble kind);
// Shows the notes not shown yet, one message box each.
void ShowBookingNotices();
// Notes waiting to be shown.
bool BookingNoticesWaiting();
// Forgets what was noted and told in this run (tests).
void ResetBookingNotices();
