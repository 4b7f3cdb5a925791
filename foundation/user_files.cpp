#include "foundation/user_files.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/app_state.h"
#include "foundation/file_swap.h"
#include "foundation/garray.h"
#include "foundation/memory.h"
#include "foundation/preferences.h"
#include "foundation/seams.h"
#include "foundation/text.h"
#include "foundation/win_helpers.h"

HGLOBAL g_appTypes;
PersonalInfo g_personalInfo;

namespace {

constexpr size_t kCountSize = 4;
constexpr uint32_t kRecordMarker = 1;
constexpr size_t kMaxTypesFileSize = kCountSize + kMaxAryElements * sizeof(AppTypeRecord);
// Larger than any record we write; only the record's bytes are taken.
constexpr size_t kMaxPersonalInfoFileSize = 64 * 1024;
// Only the beginning of the user name file names the user.
constexpr size_t kUserNameBytes = 64;
constexpr UINT kFileNameStrings = 10000;
constexpr UINT kUserNameFileName = 36;

bool g_appTypesRead = false;
// Set when the personal information file is there and could not be read:
// what the user would see and save is not what it holds.
bool g_personalInfoUnread = false;
// Set at start-up when the file was there but could not be read: it may
// hold the user's choice, so this run never saves over it.
bool g_keepAppTypesFile = false;

// The category name of a record, cut to its slot whatever its length byte says.
void RecordCategoryName(const AppTypeRecord& record, char (&name)[sizeof record.categoryName]) {
    size_t length = std::min<size_t>(record.categoryName[0], sizeof record.categoryName - 1);
    memcpy(name, record.categoryName + 1, length);
    name[length] = '\0';
}

template <size_t N>
void Terminate(char (&text)[N]) {
    if (!memchr(text, '\0', N)) text[N - 1] = '\0';
}

void TerminateFields(PersonalInfo& p) {
    Terminate(p.name), Terminate(p.company), Terminate(p.address), Terminate(p.city), Terminate(p.state);
    Terminate(p.zip), Terminate(p.phone), Terminate(p.fax), Terminate(p.email);
}

void EnsureAppTypesList() {
    if (!g_appTypes) g_appTypes = CreateAry(sizeof(AppTypeEntry), sizeof(GArrayHeader), 1);
}

// The file's bytes: kRead with them, or what kept them from being read.
AppTypesFileResult ReadTypesBytes(const char* path, std::string* bytes) {
    switch (ReadFileBack(path, bytes, kMaxTypesFileSize)) {
    case FileReadResult::kRead:
        return bytes->empty() ? AppTypesFileResult::kMissing : AppTypesFileResult::kRead;
    case FileReadResult::kMissing:
        return AppTypesFileResult::kMissing;
    case FileReadResult::kTooLarge:
        // Larger than any list could be: not a list.
        return AppTypesFileResult::kDamaged;
    case FileReadResult::kUnreadable:
        break;
    }
    return AppTypesFileResult::kUnreadable;
}

// The count and exactly that many records: what the save writes, and nothing else.
bool ListFitsFile(const std::string& bytes) {
    if (bytes.size() < kCountSize || (bytes.size() - kCountSize) % sizeof(AppTypeRecord) != 0) return false;
    uint32_t count;
    memcpy(&count, bytes.data(), sizeof count);
    return SwapBytes32(count) == (bytes.size() - kCountSize) / sizeof(AppTypeRecord);
}

// Drops the entries whose application has no loaded plug-in; how many are left.
uint32_t KeepLoadedApplications(HGLOBAL types, const std::vector<uint32_t>& loaded) {
    for (uint32_t i = AryCount(types); i-- > 0;) {
        uint32_t code;
        {
            GlobalLockGuard lock(types);
            code = static_cast<AppTypeEntry*>(AryElement(lock.get(), i))->code;
        }
        if (std::find(loaded.begin(), loaded.end(), code) == loaded.end()) DeleteAryElement(types, i);
    }
    return AryCount(types);
}

void TellUser(const std::string& text) {
    g_seams.messageBox(g_mainWindow, text.c_str(), ProductName(),
                       MB_OK | MB_ICONWARNING | MB_TASKMODAL);
}

void TellAppTypesUnreadable() {
    TellUser(std::string("Your list of applications to track could not be read from\n") + g_appTypesFilePath +
             "\n\nHourloom tracks every application for now and leaves the file as it is; changes to the list in "
             "Preferences are not saved until the file can be read. Close any program that holds the file and "
             "start Hourloom again.");
}

// Not a list the user chose: kept aside for them, and every application is
// tracked, as on a fresh installation, until they choose again.
void SetAsideDamagedAppTypes() {
    std::string text = std::string("Your list of applications to track in\n") + g_appTypesFilePath +
                       "\nis damaged, so Hourloom tracks every application for now.";
    if (KeepDamagedFile(g_appTypesFilePath)) {
        text += std::string(" The damaged file was kept as\n") + g_appTypesFilePath + ".bad";
    } else {
        // Where it could not be moved it stays, and nothing is saved over it.
        g_keepAppTypesFile = true;
        text += " The file could not be moved aside: it is left as it is, and changes to the list in Preferences "
                "are not saved this run.";
    }
    TellUser(text + "\n\nChoose the applications to track in Preferences.");
}

}  // namespace

bool ReadAppTypesFile(const char* path, HGLOBAL types, const CategoryNaming& naming, AppTypesFileResult* result) {
    AppTypesFileResult found;
    if (!result) result = &found;
    std::string bytes;
    *result = ReadTypesBytes(path, &bytes);
    if (*result != AppTypesFileResult::kRead) return false;
    if (!ListFitsFile(bytes)) {
        *result = AppTypesFileResult::kDamaged;
        return false;
    }
    uint32_t count = static_cast<uint32_t>((bytes.size() - kCountSize) / sizeof(AppTypeRecord));
    if (!types || !SetArySize(types, 0)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        AppTypeRecord record;
        memcpy(&record, bytes.data() + kCountSize + i * sizeof record, sizeof record);
        char name[sizeof record.categoryName];
        RecordCategoryName(record, name);
        AppTypeEntry entry = {record.code, naming.indexOfName(name)};
        if (AppendAryElement(types, &entry) < 0) break;
    }
    return true;
}

bool WriteAppTypesFile(const char* path, HGLOBAL types, const CategoryNaming& naming) {
    uint32_t count = AryCount(types);
    uint32_t storedCount = SwapBytes32(count);
    std::string bytes(reinterpret_cast<const char*>(&storedCount), sizeof storedCount);
    for (uint32_t i = 0; i < count; ++i) {
        AppTypeEntry entry;
        {
            GlobalLockGuard lock(types);
            entry = *static_cast<AppTypeEntry*>(AryElement(lock.get(), i));
        }
        AppTypeRecord record = {};
        record.code = entry.code;
        record.categoryIndex = entry.categoryIndex;
        record.one = kRecordMarker;
        // The name is what the next start looks the category up by.
        char name[sizeof record.categoryName] = "";
        if (naming.nameOfIndex(entry.categoryIndex, name, sizeof name))
            PutLengthPrefixed(record.categoryName, sizeof record.categoryName, name);
        bytes.append(reinterpret_cast<const char*>(&record), sizeof record);
    }
    return ReplaceFileContents(path, bytes.data(), bytes.size());
}

void LoadAppTypes(const CategoryNaming& naming, const std::vector<uint32_t>& loaded) {
    EnsureAppTypesList();
    SetArySize(g_appTypes, 0);
    g_appTypesRead = false;
    g_keepAppTypesFile = false;
    AppTypesFileResult result;
    ReadAppTypesFile(g_appTypesFilePath, g_appTypes, naming, &result);
    switch (result) {
    case AppTypesFileResult::kMissing:
        return;
    case AppTypesFileResult::kUnreadable:
        // It may hold the user's choice, which a later start can read.
        g_keepAppTypesFile = true;
        TellAppTypesUnreadable();
        return;
    case AppTypesFileResult::kDamaged:
        SetAsideDamagedAppTypes();
        return;
    case AppTypesFileResult::kRead:
        break;
    }
    const uint32_t stored = AryCount(g_appTypes);
    // A list that names applications, none of them one that is here, is no
    // choice the user made among these plug-ins. Without any plug-in loaded
    // there is nothing to judge it by, and nothing to track either way.
    if (KeepLoadedApplications(g_appTypes, loaded) == 0 && stored > 0 && !loaded.empty()) {
        SetArySize(g_appTypes, 0);
        SetAsideDamagedAppTypes();
        return;
    }
    g_appTypesRead = true;
}

void LoadAppTypes(const CategoryNaming& naming) {
    EnsureAppTypesList();
    g_appTypesRead = ReadAppTypesFile(g_appTypesFilePath, g_appTypes, naming);
    if (!g_appTypesRead) SetArySize(g_appTypes, 0);
}

bool SaveAppTypes(const CategoryNaming& naming) {
    EnsureAppTypesList();
    if (g_keepAppTypesFile || !g_appTypes || !WriteAppTypesFile(g_appTypesFilePath, g_appTypes, naming)) return false;
    g_appTypesRead = true;
    return true;
}

int FindAppType(uint32_t code) {
    GlobalLockGuard lock(g_appTypes);
    if (!lock) return -1;
    for (uint32_t i = 0, count = lock.as<GArrayHeader>()->count; i < count; ++i)
        if (static_cast<AppTypeEntry*>(AryElement(lock.get(), i))->code == code) return static_cast<int>(i);
    return -1;
}

bool HasAppTypesList() { return g_appTypesRead; }

bool ReadPersonalInfoFile(const char* path, PersonalInfo* info, FileReadResult* result) {
    FileReadResult found;
    if (!result) result = &found;
    std::string bytes;
    *result = ReadFileBack(path, &bytes, kMaxPersonalInfoFileSize);
    if (*result != FileReadResult::kRead) return false;
    memset(info, 0, sizeof *info);
    memcpy(info, bytes.data(), std::min(bytes.size(), sizeof *info));
    TerminateFields(*info);
    return true;
}

bool WritePersonalInfoFile(const char* path, const PersonalInfo& info) {
    PersonalInfo stored = info;
    TerminateFields(stored);
    return ReplaceFileContents(path, &stored, sizeof stored);
}

bool LoadPersonalInfo() {
    FileReadResult result;
    ReadPersonalInfoFile(g_personalInfoFilePath, &g_personalInfo, &result);
    // Far larger than the record: not ours, and kept for a look. Where it
    // cannot be moved it stays, and is not saved over.
    if (result == FileReadResult::kTooLarge && KeepDamagedFile(g_personalInfoFilePath))
        result = FileReadResult::kMissing;
    g_personalInfoUnread = result == FileReadResult::kUnreadable || result == FileReadResult::kTooLarge;
    return !g_personalInfoUnread;
}

bool PersonalInfoWasRead() { return !g_personalInfoUnread; }

bool SavePersonalInfo() {
    return !g_personalInfoUnread && WritePersonalInfoFile(g_personalInfoFilePath, g_personalInfo);
}

bool ReadUserNameFile(const char* path, char* buffer, size_t size) {
    if (size == 0) return false;
    buffer[0] = '\0';
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD read = 0;
    DWORD wanted = static_cast<DWORD>(std::min(kUserNameBytes, size - 1));
    if (!ReadFile(file, buffer, wanted, &read, nullptr)) read = 0;
    CloseHandle(file);
    buffer[read] = '\0';
    // A name typed into a text editor ends with a line break: the name is the first line.
    buffer[strcspn(buffer, "\r\n")] = '\0';
    return true;
}

bool ReadSavedUserName(char* buffer, size_t size) {
    char name[256];
    LoadMessageString(name, kFileNameStrings, kUserNameFileName);
    char path[kPathSize];
    CopyText(path, g_settingsFolder);
    AppendText(path, name);
    return ReadUserNameFile(path, buffer, size);
}
