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
#include "capture/journal.h"
#include "dialogs/folder_picker.h"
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

// Copies one journal file into the server folder without replacing anything
// there; false when it could not be copied.
bool CopyToServer(const std::string& name) {
    std::string source = Join(g_logFolder, name);
    std::string target = name;
    for (uint32_t attempt = 0; attempt <= kNameAttempts; ++attempt) {
        if (attempt > 0) target = AlternativeName(name, attempt);
        if (CopyFileA(source.c_str(), Join(g_preferences.serverFolder, target).c_str(), TRUE)) return true;
        DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return false;
    }
    return false;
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
    std::vector<std::string> copied;
    for (const std::string& name : waiting)
        if (CopyToServer(name)) copied.push_back(name);
    if (copied.empty()) return;
    // The server folder holds every copied file now; the archive is only the
    // local record of what was sent.
    ArchiveSentJournals(copied);
    for (const std::string& name : copied) DeleteFileA(Join(g_logFolder, name).c_str());
}
