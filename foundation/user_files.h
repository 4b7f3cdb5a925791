// Application types, personal information and the saved user name: the small
// user files of the settings folder.
//
// Application types file: a big-endian u32 count, then one 44-byte record per
// enabled application: its four-character code (stored as in memory), the
// category index (little-endian), the value 1, and the category's name as a
// length-prefixed string in a 32-byte slot.
#pragma once
#include <windows.h>
#include <cstddef>
#include <cstdint>

// One entry of the application types list: an enabled application's code and
// the index of its task category (-1 = none).
struct AppTypeEntry {
    uint32_t code;
    int32_t categoryIndex;
};
static_assert(sizeof(AppTypeEntry) == 8, "application types list entries are 8 bytes");

#pragma pack(push, 1)
struct AppTypeRecord {
    uint32_t code;
    int32_t categoryIndex;
    uint32_t one;
    uint8_t categoryName[32];  // length-prefixed
};
#pragma pack(pop)
static_assert(sizeof(AppTypeRecord) == 44, "application types records are 44 bytes");

// The user's details printed on timesheets; every field a terminated text.
struct PersonalInfo {
    char name[64];
    char company[64];
    char address[64];
    char city[64];
    char state[64];
    char zip[10];
    char phone[32];
    char fax[32];
    char email[64];
};
static_assert(sizeof(PersonalInfo) == 458, "the personal information record is 458 bytes");

// GArray of AppTypeEntry (12-byte header, step 1); null until the first load.
extern HGLOBAL g_appTypes;
extern PersonalInfo g_personalInfo;

// How the types file names categories: the category index of a name (-1 when
// there is none), and the name of an index (false when there is none). The
// program names them through the task category table (TableCategoryNaming).
struct CategoryNaming {
    int32_t (*indexOfName)(const char* name);
    bool (*nameOfIndex)(int32_t index, char* name, size_t size);
};

// Fills `types` from the file; false (types untouched) when there is no file
// or it is too short to hold a count. Records beyond the file's end, or
// beyond what a list holds, are not read.
bool ReadAppTypesFile(const char* path, HGLOBAL types, const CategoryNaming& naming);
bool WriteAppTypesFile(const char* path, HGLOBAL types, const CategoryNaming& naming);

void LoadAppTypes(const CategoryNaming& naming);
// Writes the list as it stands (the plug-in host rebuilds it from the
// enabled plug-ins first); false when the file could not be written.
bool SaveAppTypes(const CategoryNaming& naming);

// Missing bytes read as empty fields; false when there is no file.
bool ReadPersonalInfoFile(const char* path, PersonalInfo* info);
bool WritePersonalInfoFile(const char* path, const PersonalInfo& info);
void LoadPersonalInfo();
void SavePersonalInfo();

// The user name of the saved user name file in `path`: its first line, cut
// to fit `size` with its terminator. False, buffer empty, when the file
// cannot be opened.
bool ReadUserNameFile(const char* path, char* buffer, size_t size);
// The same for the settings folder's user name file.
bool ReadSavedUserName(char* buffer, size_t size);

// Index of an application code in the application types list; -1 when it is
// not listed, and while the list is empty or absent.
int FindAppType(uint32_t code);
// Whether an application types file was read (or written). A fresh
// installation has none yet: the plug-in host then enables every complete
// plug-in.
bool HasAppTypesList();
