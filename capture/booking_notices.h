// What the user is told when a booking or a delivery could not read or write
// what it had to: once per episode of each kind of trouble, naming the folder
// or file, whether it was read or written, and what to do. The task itself is
// kept and tried again, so the notice says that too. An episode ends when the
// same work succeeds again: the trouble, come back later, is told again.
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

// Notes a trouble: `where` is the folder or file, `error` the system's code
// (0 when there is none). Only the first of each kind in an episode is kept.
void NoteBookingTrouble(BookingTrouble kind, const std::string& where, DWORD error);
// The work that met the trouble succeeded: its episode is over. A notice not
// shown yet is dropped (nothing is left to do about it), and the trouble is
// told again when it comes back.
void ClearBookingTrouble(BookingTrouble kind);
// Shows the notes not shown yet, one message box each.
void ShowBookingNotices();
// Notes waiting to be shown.
bool BookingNoticesWaiting();
// Forgets what was noted and told in this run (tests).
void ResetBookingNotices();
