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
#include <vector>

#include "foundation/file_swap.h"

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

// What reading the application types file found.
enum class AppTypesFileResult {
    kMissing,     // no file, or an empty one: every application is tracked
    kRead,        // a whole list; an empty one is a user who tracks nothing
    kDamaged,     // its count does not fit its size: not a list this program wrote
    kUnreadable,  // there, but it could not be opened or read
};
// Fills `types` from the file when it holds a whole list: true. False, with
// `types` untouched, otherwise; `result` (when given) says what was found.
bool ReadAppTypesFile(const char* path, HGLOBAL types, const CategoryNaming& naming,
                      AppTypesFileResult* result = nullptr);
bool WriteAppTypesFile(const char* path, HGLOBAL types, const CategoryNaming& naming);

// Start-up, once the plug-ins are loaded (`loaded`: their application
// codes): reads the stored list of tracked applications and drops the
// entries of applications without a loaded plug-in. A file that holds no
// whole list, or a list naming none of the loaded applications, is set aside
// as "<file>.bad"; a file that cannot be read is left as it is and not saved
// over this run. Either is named to the user once, and the run tracks every
// application, as without a file.
void LoadAppTypes(const CategoryNaming& naming, const std::vector<uint32_t>& loaded);
// The stored list as it stands, for a caller outside start-up: a whole list,
// or none; nothing is checked against the plug-ins, set aside or told.
void LoadAppTypes(const CategoryNaming& naming);
// Writes the list as it stands (the plug-in host rebuilds it from the
// enabled plug-ins first); false when the file could not be written, or is
// one this run could not read.
bool SaveAppTypes(const CategoryNaming& naming);

// Missing bytes read as empty fields; false, `info` untouched, when the file
// was not read (`result`, when given, says why).
bool ReadPersonalInfoFile(const char* path, PersonalInfo* info, FileReadResult* result = nullptr);
bool WritePersonalInfoFile(const char* path, const PersonalInfo& info);
// Reads g_personalInfo from the settings folder's file. False when the file
// is there and could not be read now (or is far too large and could not be
// moved aside): it is left as it is, and not saved over until a later load
// reads it.
bool LoadPersonalInfo();
bool PersonalInfoWasRead();
// False when it could not be written, or the file was not read.
bool SavePersonalInfo();

// The user name of the saved user name file in `path`: its first line, cut
// to fit `size` with its terminator. False, buffer empty, when the file
// cannot be opened.
bool ReadUserNameFile(const char* path, char* buffer, size_t size);
// The same for the settings folder's user name file.
bool ReadSavedUserName(char* buffer, size_t size);

// Index of an application code in the application types list; -1 when it is
// not listed, and while the list is empty or absent.
int FindAppType(uint32_t code);
// Whether a list of tracked applications was read (or written). Without one
// (a fresh installation, a damaged file) the plug-in host enables every
// complete plug-in.
bool HasAppTypesList();
