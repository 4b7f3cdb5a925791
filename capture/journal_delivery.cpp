// Delivery of the journal files: copied from "Log" into the server folder,
// appended to the day's archive in "Sent", then deleted from "Log". A file
// leaves "Log" only once its copy is in the server folder.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/app_state.h"
#include "capture/crash_points.h"
#include "capture/journal.h"
#include "dialogs/folder_picker.h"
#include "foundation/file_swap.h"
#include "foundation/garray.h"
#include "foundation/memory.h"
#include "foundation/preferences.h"
#include "foundation/text.h"

namespace {

constexpr char kJournalSuffix[] = ".bin";
// Element size of the folder listing's names.
constexpr size_t kListedNameSize = 512;
// Journal files are read into the archive in pieces of this size, so a file
// of any size fits.
constexpr DWORD kArchivePiece = 10240;
// How many other names are tried when a journal's name is taken in the
// server folder before the file is left for a later delivery.
constexpr uint32_t kNameAttempts = 1000;
constexpr size_t kNameSize = 64;
// Bounds on what is read whole: a journal file holds the tasks of one second,
// an archive those of one day.
constexpr size_t kLargestJournalFile = 16u * 1024 * 1024;
constexpr size_t kLargestArchive = 256u * 1024 * 1024;

std::string Join(const char* folder, const std::string& name) { return std::string(folder) + name; }

// The server folder exists; asks for one the first time in a run.
bool ServerFolderUsable() {
    CheckExportFolderOnce();
    const char* folder = g_preferences.serverFolder;
    DWORD attributes = folder[0] ? GetFileAttributesA(folder) : INVALID_FILE_ATTRIBUTES;
    bool usable = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    g_preferences.serverFolderInvalid = usable ? 0 : 1;
    return usable;
}

// The journal files waiting in "Log", in name order.
std::vector<std::string> ListJournalFiles() {
    std::vector<std::string> names;
    HGLOBAL listed = ListFolderFiles(g_logFolder, kJournalSuffix);
    if (!listed) return names;
    {
        GlobalLockGuard lock(listed);
        if (lock) {
            uint16_t count = lock.as<GArrayHeader>()->count;
            for (uint16_t i = 0; i < count; ++i) {
                const char* name = static_cast<const char*>(AryElement(lock.get(), i));
                names.emplace_back(name, strnlen(name, kListedNameSize));
            }
        }
    }
    GlobalFree(listed);
    std::sort(names.begin(), names.end());
    return names;
}

// Another name of the journal form: the name's own two numbers (or fresh
// ones when it has none) with the second one moved on by `attempt`.
std::string AlternativeName(const std::string& name, uint32_t attempt) {
    char fresh[kNameSize];
    MakeJournalFileName(fresh, true);
    char prefix[kNameSize] = "";
    size_t prefixLength = strcspn(fresh, "0123456789ABCDEF");
    memcpy(prefix, fresh, std::min(prefixLength, kNameSize - 1));
    unsigned x = 0, y = 0;
    std::string format = std::string(prefix) + "%8X %8X";
    if (name.compare(0, prefixLength, prefix) != 0 || sscanf(name.c_str(), format.c_str(), &x, &y) != 2)
        sscanf(fresh, format.c_str(), &x, &y);
    char alternative[kNameSize];
    snprintf(alternative, sizeof alternative, "%s%08X %08X %s", prefix, x, y + attempt, kJournalNameTail);
    return alternative;
}

bool ReadBytes(const std::string& path, std::string* bytes) {
    return ReadWholeFile(path.c_str(), bytes, kLargestJournalFile);
}

uint64_t LastWriteTime(const FILETIME& time) { return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime; }

uint64_t LastWriteTime(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return LastWriteTime(data.ftLastWriteTime);
}

// A file in the server folder is our journal file, copied by a delivery that
// a crash cut short, when it has its bytes and its time (a copy keeps the
// time of what it copied). Two tasks alike to the byte, finished within
// the same second, differ in their files' times.
bool SameFile(const std::string& copy, const std::string& original, const std::string& originalBytes) {
    std::string bytes;
    uint64_t written = LastWriteTime(original);
    return written != 0 && LastWriteTime(copy) == written && ReadBytes(copy, &bytes) && bytes == originalBytes;
}

// Copies one journal file into the server folder without replacing anything
// there; false when it could not be copied. A file of the same name and the
// same bytes is this one, copied by a delivery that a crash cut short.
bool CopyToServer(const std::string& name) {
    std::string source = Join(g_logFolder, name);
    std::string ours;
    bool readable = ReadBytes(source, &ours);
    std::string target = name;
    for (uint32_t attempt = 0; attempt <= kNameAttempts; ++attempt) {
        if (attempt > 0) target = AlternativeName(name, attempt);
        std::string path = Join(g_preferences.serverFolder, target);
        if (CopyFileA(source.c_str(), path.c_str(), TRUE)) return true;
        DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return false;
        if (readable && SameFile(path, source, ours)) return true;
    }
    return false;
}

// True when an archive in "Sent" already holds the journal file's records:
// it was delivered by a run that ended before taking it out of "Log". Only
// archives written since the file was are read (an archive written before
// holds an earlier task alike to the byte, not this one). A journal file is
// whole records, and it is looked for at record boundaries only.
bool AlreadyArchived(const std::string& name) {
    std::string path = Join(g_logFolder, name);
    std::string bytes;
    uint64_t written = LastWriteTime(path);
    if (written == 0 || !ReadBytes(path, &bytes) || bytes.empty() || bytes.size() % sizeof(JournalRecord) != 0)
        return false;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(Join(g_sentFolder, std::string("*") + kJournalSuffix).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    bool archived = false;
    do {
        std::string archive;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || LastWriteTime(found.ftLastWriteTime) < written ||
            !ReadWholeFile(Join(g_sentFolder, found.cFileName).c_str(), &archive, kLargestArchive))
            continue;
        for (size_t at = 0; !archived && at + bytes.size() <= archive.size(); at += sizeof(JournalRecord))
            archived = archive.compare(at, bytes.size(), bytes) == 0;
    } while (!archived && FindNextFileA(search, &found));
    FindClose(search);
    return archived;
}

// Appends the whole file to the open archive; false on a read or write error.
bool AppendFileTo(HANDLE archive, const std::string& path, std::vector<char>& buffer) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    DWORD read = 0;
    while (ok && ReadFile(file, buffer.data(), kArchivePiece, &read, nullptr) && read > 0) {
        DWORD written = 0;
        ok = WriteFile(archive, buffer.data(), read, &written, nullptr) && written == read;
    }
    CloseHandle(file);
    return ok;
}

// Appends the copied journal files, in list order, to the archive of the
// last poll's day in "Sent".
void ArchiveSentJournals(const std::vector<std::string>& copied) {
    char name[kNameSize];
    MakeJournalFileName(name, false);
    CopyText(g_sentArchivePath, g_sentFolder);
    AppendText(g_sentArchivePath, name);
    HANDLE archive = CreateFileA(g_sentArchivePath, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (archive == INVALID_HANDLE_VALUE) return;
    SetFilePointer(archive, 0, nullptr, FILE_END);
    std::vector<char> buffer(kArchivePiece);
    for (const std::string& journal : copied) AppendFileTo(archive, Join(g_logFolder, journal), buffer);
    CloseHandle(archive);
}

}  // namespace

void DeliverJournalFiles() {
    if (!ServerFolderUsable()) return;
    std::vector<std::string> waiting = ListJournalFiles();
    std::vector<std::string> copied, sentBefore;
    for (const std::string& name : waiting) {
        if (AlreadyArchived(name))
            sentBefore.push_back(name);
        else if (CopyToServer(name))
            copied.push_back(name);
    }
    if (copied.empty() && sentBefore.empty()) return;
    CrashPoint("delivery-copied");
    // The server folder holds every copied file now; the archive is the
    // local record of what was sent, and what it holds is never sent again.
    if (!copied.empty()) ArchiveSentJournals(copied);
    CrashPoint("delivery-archived");
    for (const std::string& name : copied) DeleteFileA(Join(g_logFolder, name).c_str());
    for (const std::string& name : sentBefore) DeleteFileA(Join(g_logFolder, name).c_str());
}
