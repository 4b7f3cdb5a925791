// Delivery of the journal files from "Log" into the server folder, with the
// day's archive in "Sent". Its order is what lets a delivery that a crash or
// a power cut stopped anywhere be finished, never repeated:
//
//   1. the journal is copied into the server folder under its copy name (not
//      a ".bin" name, so the server's reader leaves it) and flushed;
//   2. the journal in "Log" is renamed "<name>.sending": from here its copy
//      is whole, and may have been renamed;
//   3. the copy is renamed to its journal name (another one of the form when
//      that is taken): the reader may take it from now on;
//   4. the day's archive is rewritten whole, flushed, with the journal added;
//   5. "<name>.sending" leaves "Log".
//
// A "<name>.sending" found later with its copy still there stopped before 3
// (the copy is renamed now); without its copy it stopped after 3 (the reader
// may have taken the copy already: it is not sent again). A copy whose
// journal is still "<name>.bin" stopped before 2 and is written again.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/app_state.h"
#include "capture/booking_notices.h"
#include "capture/crash_points.h"
#include "capture/journal.h"
#include "foundation/file_helpers.h"
#include "foundation/file_ops.h"
#include "foundation/file_swap.h"
#include "foundation/preferences.h"
#include "foundation/text.h"
#include "foundation/win_helpers.h"

namespace {

// A delivery left journals waiting, first at this tick: the poll tries again.
bool s_deliveryWaiting = false;
uint64_t s_lastDeliveryTryMs = 0;

// How many other names are tried when a journal's name is taken in the
// server folder before the file is left for a later delivery.
constexpr uint32_t kNameAttempts = 1000;
constexpr size_t kNameSize = 64;
constexpr char kCopySuffix[] = ".tmp";
constexpr char kDamagedArchiveSuffix[] = ".damaged";

// Stale copies of this computer are removed from a server folder the first
// time a run delivers there.
std::string g_sweptServerFolder;

std::string Join(const char* folder, const std::string& name) { return std::string(folder) + name; }

DWORD LastErrorOr(DWORD fallback) {
    DWORD error = GetLastError();
    return error != ERROR_SUCCESS ? error : fallback;
}

std::string WithoutSuffix(const std::string& name, const char* suffix) {
    return name.substr(0, name.size() - strlen(suffix));
}

// This computer's part of the copy names: its name, kept to what a file name
// takes everywhere.
std::string ComputerTag() {
    std::string tag;
    for (const char* c = g_computerName; *c; ++c)
        tag += (isalnum(static_cast<unsigned char>(*c)) || *c == '-' || *c == '_') ? *c : '_';
    return tag.empty() ? std::string("local") : tag;
}

// The name a journal's copy has in the server folder until it is whole: the
// journal's name, this computer's and ".tmp". Not a ".bin" name, so the
// server's reader leaves it; not another computer's, so two computers
// delivering into one folder never write over each other's copies.
std::string CopyName(const std::string& journal) { return journal + "." + ComputerTag() + kCopySuffix; }

std::string ServerPath(const std::string& name) { return Join(g_preferences.serverFolder, name); }
std::string SendingPath(const std::string& journal) { return Join(g_logFolder, journal + kJournalSendingSuffix); }

// Moves a file of "Log" that is not whole journal records into "Log\Damaged"
// as it is (a rename: not a byte changes), under a free name. The user is
// told the folder: one notice for all the files set aside while it lasts.
void SetAsideDamagedJournal(const std::string& name) {
    std::string folder = Join(g_logFolder, kDamagedJournalFolder);
    CreateDirectoryA(folder.c_str(), nullptr);
    std::string source = Join(g_logFolder, name);
    std::string target = folder + "\\" + name;
    for (int n = 2; PathExists(target) && n < 1000; ++n) target = folder + "\\" + name + "." + std::to_string(n);
    if (FileOpMove(source.c_str(), target.c_str(), 0)) {
        ClearBookingTrouble(BookingJob::kDelivery, BookingTrouble::kDamagedJournal, source);
        NoteBookingTrouble(BookingJob::kDelivery, BookingTrouble::kDamagedJournal, folder, ERROR_SUCCESS);
    } else {
        NoteBookingTrouble(BookingJob::kDelivery, BookingTrouble::kDamagedJournal, source,
                           LastErrorOr(ERROR_ACCESS_DENIED));
    }
}

// The journals of `names` (waiting in "Log"); the files among them that are
// not whole journals are set aside, never delivered.
std::vector<std::string> WholeJournals(const std::vector<std::string>& names) {
    std::vector<std::string> waiting;
    bool damaged = false;
    for (const std::string& name : names) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!GetFileAttributesExA(Join(g_logFolder, name).c_str(), GetFileExInfoStandard, &data)) continue;
        uint64_t size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        if (IsWholeJournal(size)) {
            waiting.push_back(name);
        } else {
            SetAsideDamagedJournal(name);
            damaged = true;
        }
    }
    if (!damaged) ClearBookingTrouble(BookingJob::kDelivery, BookingTrouble::kDamagedJournal);
    return waiting;
}

// Removes this computer's copies that a crash left in the server folder,
// except those whose journal is being sent (they are renamed into place).
void SweepStaleCopies() {
    if (g_sweptServerFolder == g_preferences.serverFolder) return;
    g_sweptServerFolder = g_preferences.serverFolder;
    std::string ending = "." + ComputerTag() + kCopySuffix;
    for (const std::string& copy : FilesEndingWith(g_preferences.serverFolder, ending.c_str())) {
        std::string journal = WithoutSuffix(copy, ending.c_str());
        if (!NameEndsWith(journal, kJournalSuffix) || PathExists(SendingPath(journal))) continue;
        FileOpDelete(ServerPath(copy).c_str());
    }
}

// Renames a whole copy to the journal's name in the server folder, or to
// another name of the form when that one is taken: nothing there is ever
// replaced. False, with the system's code, when the folder refused.
bool RenameCopyIntoPlace(const std::string& journal, DWORD* error) {
    std::string copy = ServerPath(CopyName(journal));
    for (uint32_t attempt = 0; attempt <= kNameAttempts; ++attempt) {
        std::string name = attempt == 0 ? journal : AlternativeJournalName(journal, attempt);
        if (FileOpMove(copy.c_str(), ServerPath(name).c_str(), 0)) return true;
        DWORD refused = LastErrorOr(ERROR_WRITE_FAULT);
        if (refused != ERROR_ALREADY_EXISTS && refused != ERROR_FILE_EXISTS) {
            *error = refused;
            return false;
        }
    }
    *error = ERROR_FILE_EXISTS;
    return false;
}

// The copy could not take its name: the journal waits in "Log" again and the
// copy goes. When the journal cannot take its name back, the copy stays, so
// that the next delivery still finds a delivery under way and not one done.
void TakeBackJournal(const std::string& journal) {
    if (FileOpMove(SendingPath(journal).c_str(), Join(g_logFolder, journal).c_str(), 0))
        FileOpDelete(ServerPath(CopyName(journal)).c_str());
}

// Steps 1 to 3 for a journal waiting in "Log"; true once its copy has its
// name in the server folder (the journal is then "<name>.sending").
bool SendJournal(const std::string& journal) {
    std::string bytes;
    std::string path = Join(g_logFolder, journal);
    if (!ReadWholeFile(path.c_str(), &bytes, kLargestJournalFile)) {
        NoteBookingTrouble(BookingJob::kDelivery, BookingTrouble::kLogReading, path, LastErrorOr(ERROR_READ_FAULT));
        return false;
    }
    ClearBookingTrouble(BookingJob::kDelivery, BookingTrouble::kLogReading, path);
    WholeFileWriter copy(ServerPath(journal), ServerPath(CopyName(journal)));
    copy.Write(bytes);
    if (!copy.Seal()) {
        NoteBookingTrouble(BookingJob::kDelivery, BookingTrouble::kServerFolder, g_preferences.serverFolder,
                           copy.error());
        return false;  // the writer removes what it wrote
    }
    if (!FileOpMove(path.c_str(), SendingPath(journal).c_str(), 0)) {
        NoteBookingTrouble(BookingJob::kDelivery, BookingTrouble::kLogWriting, g_logFolder,
                           LastErrorOr(ERROR_ACCESS_DENIED));
        return false;
    }
    copy.ReleaseTemporary();
    DWORD error = ERROR_SUCCESS;
    if (RenameCopyIntoPlace(journal, &error)) return true;
    NoteBookingTrouble(BookingJob::kDelivery, BookingTrouble::kServerFolder, g_preferences.serverFolder, error);
    TakeBackJournal(journal);
    return false;
}

// A delivery under way when the program stopped: its copy is renamed into
// place when it is still there; without it, the rename had been done. A copy
// that cannot be looked at (the folder answers with anything but "not
// there") is neither: the delivery waits.
bool FinishSending(const std::string& journal) {
    if (GetFileAttributesA(ServerPath(CopyName(journal)).c_str()) == INVALID_FILE_ATTRIBUTES) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return true;
        NoteBookingTrouble(BookingJob::kDelivery, BookingTrouble::kServerFolder, g_preferences.serverFolder, error);
        return false;
    }
    DWORD error = ERROR_SUCCESS;
    if (RenameCopyIntoPlace(journal, &error)) return true;
    NoteBookingTrouble(BookingJob::kDelivery, BookingTrouble::kServerFolder, g_preferences.serverFolder, error);
    TakeBackJournal(journal);
    return false;
}

uint64_t LastWriteTime(const FILETIME& time) { return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime; }

// Whether an archive in "Sent" already holds the bytes of a journal whose
// delivery a crash stopped after its archive was written. Only archives
// written since the journal was are read, at record boundaries. One of them
// that cannot be read now (held, refused) leaves it unknown: kUnreadable,
// with the archive in *unread and the system's code in *error.
JournalSearch AlreadyArchived(const std::string& path, const std::string& bytes, std::string* unread,
                              DWORD* error) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (bytes.empty() || !GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return JournalSearch::kAbsent;
    uint64_t written = LastWriteTime(data.ftLastWriteTime);
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(Join(g_sentFolder, std::string("*") + kJournalSuffix).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return JournalSearch::kAbsent;
    JournalSearch result = JournalSearch::kAbsent;
    do {
        std::string archive;
        std::string archivePath = Join(g_sentFolder, found.cFileName);
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || LastWriteTime(found.ftLastWriteTime) < written)
            continue;
        FileReadResult read = ReadFileBack(archivePath.c_str(), &archive, kLargestArchive);
        if (read == FileReadResult::kMissing) continue;  // gone meanwhile
        if (read != FileReadResult::kRead) {
            *unread = archivePath;
            *error = LastErrorOr(ERROR_READ_FAULT);
            result = JournalSearch::kUnreadable;
            continue;
        }
        // Read: the archive's trouble is over, whatever the others answer.
        ClearBookingTrouble(BookingJob::kArchive, BookingTrouble::kSentReading, archivePath);
        for (size_t at = 0; at + bytes.size() <= archive.size(); at += sizeof(JournalRecord))
            if (archive.compare(at, bytes.size(), bytes) == 0) result = JournalSearch::kFound;
    } while (result != JournalSearch::kFound && FindNextFileA(search, &found));
    FindClose(search);
    return result;
}

// An archive that is not whole records (cut by a crash of an older version)
// keeps its whole records; the file as it was is set aside beside it.
void KeepWholeRecords(const std::string& archive, std::string* bytes) {
    if (bytes->empty() || IsWholeJournal(bytes->size())) return;
    std::string aside = archive + kDamagedArchiveSuffix;
    for (int n = 2; PathExists(aside) && n < 1000; ++n) aside = archive + kDamagedArchiveSuffix + std::to_string(n);
    FileOpMove(archive.c_str(), aside.c_str(), 0);
    bytes->resize(bytes->size() - bytes->size() % sizeof(JournalRecord));
}

// Step 4: the day's archive (of the last poll's day) is rewritten whole with
// the sent journals added, in list order, and flushed. False when it could
// not be: the journals then stay "<name>.sending" until it can.
bool ArchiveSentJournals(const std::vector<std::string>& sent, const std::vector<bool>& resumed) {
    if (sent.empty()) return true;
    char name[kNameSize];
    MakeJournalFileName(name, false);
    CopyText(g_sentArchivePath, g_sentFolder);
    AppendText(g_sentArchivePath, name);
    std::string archive = g_sentArchivePath;
    std::string bytes;
    if (PathExists(archive) && !ReadWholeFile(archive.c_str(), &bytes, kLargestArchive)) {
        NoteBookingTrouble(BookingJob::kArchive, BookingTrouble::kSentReading, archive, LastErrorOr(ERROR_READ_FAULT));
        return false;
    }
    // Only this archive's trouble is over: an older one that a journal is
    // looked for in may still be held.
    ClearBookingTrouble(BookingJob::kArchive, BookingTrouble::kSentReading, archive);
    KeepWholeRecords(archive, &bytes);
    for (size_t i = 0; i < sent.size(); ++i) {
        std::string journal;
        std::string path = SendingPath(sent[i]);
        if (!ReadWholeFile(path.c_str(), &journal, kLargestJournalFile)) {
            NoteBookingTrouble(BookingJob::kArchive, BookingTrouble::kLogReading, path, LastErrorOr(ERROR_READ_FAULT));
            return false;
        }
        ClearBookingTrouble(BookingJob::kArchive, BookingTrouble::kLogReading, path);
        // Only a delivery that a crash stopped can have archived it already;
        // while that cannot be told, nothing is archived.
        if (resumed[i]) {
            std::string unread;
            DWORD error = ERROR_SUCCESS;
            JournalSearch archived = AlreadyArchived(path, journal, &unread, &error);
            if (archived == JournalSearch::kFound) continue;
            if (archived == JournalSearch::kUnreadable) {
                NoteBookingTrouble(BookingJob::kArchive, BookingTrouble::kSentReading, unread, error);
                return false;
            }
        }
        bytes += journal;
    }
    WholeFileWriter writer(archive, archive + kJournalWritingSuffix);
    writer.Write(bytes);
    if (writer.Commit(true)) {
        ClearBookingTrouble(BookingJob::kArchive, BookingTrouble::kSentWriting);
        return true;
    }
    NoteBookingTrouble(BookingJob::kArchive, BookingTrouble::kSentWriting, g_sentFolder, writer.error());
    return false;
}

// Every journal reached the server folder, and was read to get there.
void SentEveryJournal() {
    ClearBookingTrouble(BookingJob::kDelivery, BookingTrouble::kServerFolder);
    ClearBookingTrouble(BookingJob::kDelivery, BookingTrouble::kLogReading);
    ClearBookingTrouble(BookingJob::kDelivery, BookingTrouble::kLogWriting);
}

// Nothing waits in "Log": the delivery and the archive have nothing left to
// read or write, and their troubles with files they need no more are over.
void NothingWaits() {
    SentEveryJournal();
    ClearBookingTrouble(BookingJob::kArchive, BookingTrouble::kLogReading);
    ClearBookingTrouble(BookingJob::kArchive, BookingTrouble::kSentReading);
    ClearBookingTrouble(BookingJob::kArchive, BookingTrouble::kSentWriting);
}

// Steps 1 to 5 for everything waiting; true when nothing is left waiting.
bool DeliverWaitingJournals() {
    std::vector<std::string> names = FilesEndingWith(g_logFolder, kJournalSuffix);
    std::vector<std::string> underWay;
    for (const std::string& name : FilesEndingWith(g_logFolder, kJournalSendingSuffix))
        underWay.push_back(WithoutSuffix(name, kJournalSendingSuffix));
    if (names.empty() && underWay.empty()) {
        NothingWaits();
        return true;
    }
    // Without a server folder nothing of "Log" is looked at: a day of
    // journals waits at the cost of one look. Nobody is asked for another
    // folder here: a chosen folder out of reach (a share before the network
    // is up) is tried again later, and the user is told once meanwhile.
    if (!ServerFolderUsable()) {
        NoteBookingTrouble(BookingJob::kDelivery, BookingTrouble::kServerFolder,
                           g_preferences.serverFolder[0] ? g_preferences.serverFolder : "(none chosen)",
                           LastErrorOr(ERROR_PATH_NOT_FOUND));
        return false;
    }
    std::vector<std::string> waiting = WholeJournals(names);
    SweepStaleCopies();

    std::vector<std::string> sent;
    std::vector<bool> resumed;
    for (const std::string& journal : underWay) {
        if (!FinishSending(journal)) continue;
        sent.push_back(journal);
        resumed.push_back(true);
    }
    for (const std::string& journal : waiting) {
        if (!SendJournal(journal)) continue;
        sent.push_back(journal);
        resumed.push_back(false);
    }
    CrashPoint("delivery-copied");
    // The archive is the local record of what was sent; a journal leaves
    // "Log" only once the archive holding it is on the disk.
    bool archived = ArchiveSentJournals(sent, resumed);
    CrashPoint("delivery-archived");
    if (archived)
        for (const std::string& journal : sent) FileOpDelete(SendingPath(journal).c_str());
    if (sent.size() == waiting.size() + underWay.size()) SentEveryJournal();
    if (JournalsWaiting()) return false;
    NothingWaits();
    return true;
}

}  // namespace

bool DeliverJournalFiles() {
    if (DeliverWaitingJournals()) {
        s_deliveryWaiting = false;
        return true;
    }
    // Tried again a whole interval after the first try that left them.
    if (!s_deliveryWaiting) s_lastDeliveryTryMs = GetMilliseconds();
    s_deliveryWaiting = true;
    return false;
}

void RetryDeliveryAtPoll(uint64_t tickMs) {
    if (!s_deliveryWaiting || tickMs - s_lastDeliveryTryMs < kDeliveryRetryMs) return;
    s_lastDeliveryTryMs = tickMs;
    DeliverJournalFiles();
}

void ForgetDeliveryRetry() {
    s_deliveryWaiting = false;
    s_lastDeliveryTryMs = 0;
}
