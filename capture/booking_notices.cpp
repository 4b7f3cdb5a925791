#include "capture/booking_notices.h"

#include <cstdio>
#include <string>

#include "foundation/app_state.h"
#include "foundation/seams.h"
#include "foundation/win_helpers.h"

namespace {

constexpr int kKinds = 9;
constexpr UINT kNoticeFlags = MB_OK | MB_ICONWARNING | MB_TASKMODAL;

struct Notice {
    bool noted = false;
    bool shown = false;
    std::string where;
    DWORD error = 0;
};

Notice g_notices[kKinds];
// A notice is up: the timer that fires inside its message loop must not
// stack a second box on it.
bool g_showing;

// The system's words in brackets, without their closing full stop.
std::string Reason(DWORD error) {
    if (!error) return std::string();
    std::string words = SystemErrorText(error);
    while (!words.empty() && words.back() == '.') words.pop_back();
    return "\n\n(" + words + ")";
}

std::string Text(BookingTrouble kind, const Notice& notice) {
    const std::string where = "\n\n" + notice.where;
    switch (kind) {
    case BookingTrouble::kLogWriting:
        return "A task journal could not be written in the \"Log\" folder" + where + Reason(notice.error) +
               "\n\nThe task is kept, and its journal is written as soon as the folder takes it. Check that the "
               "folder exists (as a folder, not a file), that you may write to it and that its disk has room.";
    case BookingTrouble::kLogReading:
        return "A task journal in the \"Log\" folder could not be read:" + where + Reason(notice.error) +
               "\n\nIt is kept, and so is every task that may be in it: they are booked and delivered once the "
               "journal can be read, and never journaled twice. Close any other program that holds the file; a "
               "virus scanner or a backup may hold it for a while.";
    case BookingTrouble::kSentWriting:
        return "The record of delivered task journals could not be written in the \"Sent\" folder" + where +
               Reason(notice.error) +
               "\n\nThe journals delivered meanwhile wait in the \"Log\" folder until it is written. Check that "
               "you may write to the folder and that its disk has room.";
    case BookingTrouble::kSentReading:
        return "A record of delivered task journals in the \"Sent\" folder could not be read:" + where +
               Reason(notice.error) +
               "\n\nThe tasks that wait for it are kept, and are booked and delivered once it can be read, never "
               "twice. Close any other program that holds the file; a virus scanner or a backup may hold it for "
               "a while.";
    case BookingTrouble::kServerFolder:
        return "The task journals could not be delivered to the server folder" + where + Reason(notice.error) +
               "\n\nThey wait in the \"Log\" folder and are delivered as soon as the server folder takes them. "
               "Check that the folder exists and that you may write to it, or choose another server folder in "
               "the Preferences.";
    case BookingTrouble::kTaskHistory:
        return "The task history could not be opened or written:" + where + Reason(notice.error) +
               "\n\nThe task is kept and saved into the task history as soon as it can be written. Close any "
               "other program that holds the task history, and check that you may write to its folder.";
    case BookingTrouble::kCacheFile:
        return "The list of open tasks could not be written:" + where + Reason(notice.error) +
               "\n\nUntil it can be, the open tasks and the tasks answered meanwhile are kept beside it, in "
               "\"HL_Cache.bin.kept\", where the next start finds them. Close any other program that holds the "
               "file, and check that you may write to the program folder and that its disk has room.";
    case BookingTrouble::kCacheNotKept:
        return "The list of open tasks could not be written, nor kept beside it:" + where + Reason(notice.error) +
               "\n\nA task answered meanwhile waits in memory only: it is booked once either file can be "
               "written, and it is lost if the program ends before. Close any other program that holds the "
               "files, and check that you may write to the program folder and that its disk has room.";
    case BookingTrouble::kDamagedJournal:
        if (notice.error)
            return "A file in the \"Log\" folder is not a whole task journal, so it is not delivered. It "
                   "could not be moved aside and stays where it is:" +
                   where + Reason(notice.error);
        return "A file in the \"Log\" folder was not a whole task journal, so it was not delivered. It "
               "was moved, unchanged, to" +
               where + "\n\nKeep it for whoever looks after " + ProductName() + " at your office.";
    }
    return std::string();
}

}  // namespace

void NoteBookingTrouble(BookingTrouble kind, const std::string& where, DWORD error) {
    Notice& notice = g_notices[static_cast<int>(kind)];
    if (notice.noted) return;  // the episode was told, or will be
    notice.noted = true;
    notice.where = where;
    notice.error = error;
}

void ClearBookingTrouble(BookingTrouble kind) {
    Notice& notice = g_notices[static_cast<int>(kind)];
    if (notice.noted) notice = Notice();
}

bool BookingNoticesWaiting() {
    for (const Notice& notice : g_notices)
        if (notice.noted && !notice.shown) return true;
    return false;
}

void ShowBookingNotices() {
    if (g_showing) return;
    g_showing = true;
    for (int kind = 0; kind < kKinds; ++kind) {
        Notice& notice = g_notices[kind];
        if (!notice.noted || notice.shown) continue;
        notice.shown = true;
        g_seams.messageBox(g_mainWindow, Text(static_cast<BookingTrouble>(kind), notice).c_str(), ProductName(),
                           kNoticeFlags);
    }
    g_showing = false;
}

void ResetBookingNotices() {
    for (Notice& notice : g_notices) notice = Notice();
    g_showing = false;
}
