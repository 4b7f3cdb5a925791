#include "capture/booking_notices.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/app_state.h"
#include "foundation/seams.h"
#include "foundation/win_helpers.h"

namespace {

constexpr UINT kNoticeFlags = MB_OK | MB_ICONWARNING | MB_TASKMODAL;

// One episode of a kind of trouble with one file or folder.
struct Notice {
    BookingTrouble kind;
    std::string where;
    DWORD error;
    unsigned jobs;  // a bit for each job that met it and has not succeeded since
    bool shown;
};

// In the order noted. A handful at most: each is a file or folder that
// bookings share.
std::vector<Notice> g_notices;
// A notice is up: the timer that fires inside its message loop must not
// stack a second box on it.
bool g_showing;

unsigned Bit(BookingJob job) { return 1u << static_cast<unsigned>(job); }

// A journal file moved aside: the notice tells what was done, not a trouble
// that waits, so nothing that succeeds later makes it untrue.
bool TellsWhatWasDone(const Notice& notice) {
    return notice.kind == BookingTrouble::kDamagedJournal && notice.error == ERROR_SUCCESS;
}

// Ends the job's part in the episodes that `matches` picks; an episode no
// job is left in is over, once it was told when it tells what was done.
template <typename Matches>
void Clear(BookingJob job, Matches matches) {
    for (size_t i = g_notices.size(); i-- > 0;) {
        Notice& notice = g_notices[i];
        if (!matches(notice)) continue;
        notice.jobs &= ~Bit(job);
        if (!notice.jobs && (notice.shown || !TellsWhatWasDone(notice)))
            g_notices.erase(g_notices.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// The system's words in brackets, without their closing full stop.
std::string Reason(DWORD error) {
    if (!error) return std::string();
    std::string words = SystemErrorText(error);
    while (!words.empty() && words.back() == '.') words.pop_back();
    return "\n\n(" + words + ")";
}

std::string Text(const Notice& notice) {
    const std::string where = "\n\n" + notice.where;
    switch (notice.kind) {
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

void NoteBookingTrouble(BookingJob job, BookingTrouble kind, const std::string& where, DWORD error) {
    for (Notice& notice : g_notices) {
        if (notice.kind == kind && notice.where == where) {
            notice.jobs |= Bit(job);  // the episode was told, or will be
            return;
        }
    }
    g_notices.push_back({kind, where, error, Bit(job), false});
}

void ClearBookingTrouble(BookingJob job, BookingTrouble kind, const std::string& where) {
    Clear(job, [&](const Notice& notice) { return notice.kind == kind && notice.where == where; });
}

void ClearBookingTrouble(BookingJob job, BookingTrouble kind) {
    Clear(job, [&](const Notice& notice) { return notice.kind == kind; });
}

bool BookingNoticesWaiting() {
    for (const Notice& notice : g_notices)
        if (!notice.shown) return true;
    return false;
}

void ShowBookingNotices() {
    if (g_showing) return;
    g_showing = true;
    // Looked for afresh after each box: the timer that fires inside its
    // message loop may note and end episodes meanwhile.
    for (;;) {
        Notice* next = nullptr;
        for (Notice& notice : g_notices)
            if (!notice.shown && (!next || notice.kind < next->kind)) next = &notice;
        if (!next) break;
        next->shown = true;
        std::string text = Text(*next);
        BookingTrouble kind = next->kind;
        std::string where = next->where;
        g_seams.messageBox(g_mainWindow, text.c_str(), ProductName(), kNoticeFlags);
        // An episode that ended while it waited to be told is over now.
        for (size_t i = 0; i < g_notices.size(); ++i)
            if (g_notices[i].kind == kind && g_notices[i].where == where && !g_notices[i].jobs) {
                g_notices.erase(g_notices.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
    }
    g_showing = false;
}

void ResetBookingNotices() {
    g_notices.clear();
    g_showing = false;
}
