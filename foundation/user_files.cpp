#include "foundation/user_files.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/app_state.h"
#include "foundation/file_swap.h"
#include "foundation/garray.h"
#include "foundation/memory.h"
#include "foundation/preferences.h"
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

}  // namespace

bool ReadAppTypesFile(const char* path, HGLOBAL types, const CategoryNaming& naming) {
    std::string bytes;
    if (!types || !ReadWholeFile(path, &bytes, kMaxTypesFileSize) || bytes.size() < kCountSize) return false;
    uint32_t count;
    memcpy(&count, bytes.data(), sizeof count);
    count = SwapBytes32(count);
    // A count beyond the records the file holds is damage: take the whole ones.
    count = std::min<uint32_t>(count, static_cast<uint32_t>((bytes.size() - kCountSize) / sizeof(AppTypeRecord)));
    if (!SetArySize(types, 0)) return false;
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

void LoadAppTypes(const CategoryNaming& naming) {
    EnsureAppTypesList();
    if (ReadAppTypesFile(g_appTypesFilePath, g_appTypes, naming)) g_appTypesRead = true;
}

bool SaveAppTypes(const CategoryNaming& naming) {
    EnsureAppTypesList();
    if (!g_appTypes || !WriteAppTypesFile(g_appTypesFilePath, g_appTypes, naming)) return false;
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

bool ReadPersonalInfoFile(const char* path, PersonalInfo* info) {
    std::string bytes;
    if (!ReadWholeFile(path, &bytes, kMaxPersonalInfoFileSize)) return false;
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

void LoadPersonalInfo() { ReadPersonalInfoFile(g_personalInfoFilePath, &g_personalInfo); }

void SavePersonalInfo() { WritePersonalInfoFile(g_personalInfoFilePath, g_personalInfo); }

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
