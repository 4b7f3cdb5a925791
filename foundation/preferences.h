// The Preferences record: the user's capture, rounding, idle, display, billing
// and delivery settings. It is written to "HL_Pref.bin" byte for byte, so its
// layout is a file format. Nine header numbers are stored big-endian (kept
// native in memory); the billing rate is stored little-endian.
#pragma once
#include <cstddef>
#include <cstdint>
#include "foundation/text.h"

#pragma pack(push, 1)
struct Preferences {
    uint8_t allowExit;                 // 0x00: WM_CLOSE and Exit only work when set
    uint8_t unused01[3];               // 0x01: written by the defaults only
    uint8_t allowTimeEdit;             // 0x04
    uint8_t ignoreShortDocuments;      // 0x05
    int8_t minimumOpenMinutes;         // 0x06
    uint8_t unused07[5];               // 0x07
    uint16_t captureMode;              // 0x0C BE: 0 assign at once, 1 ask when new, 2 ask when closed
    uint8_t ignoreUntouchedDocuments;  // 0x0E
    int8_t idleMinutes;                // 0x0F
    char serverFolderName[64];         // 0x10: last component of serverFolder
    uint32_t unused50;                 // 0x50 BE
    uint16_t unused54;                 // 0x54 BE
    int16_t workTimeDisplay;           // 0x56 BE: 0 hours and minutes, 1 decimal hours
    uint32_t pollIntervalMs;           // 0x58 BE
    uint32_t taskTableSaveInterval;    // 0x5C BE: milliseconds between periodic task checks
    uint32_t unused60;                 // 0x60 BE
    uint8_t savedSelection1;           // 0x64
    uint8_t savedSelection2;           // 0x65
    uint8_t savedSelection4;           // 0x66
    uint8_t unused67;                  // 0x67
    uint32_t timeBlockMinutes;         // 0x68 BE
    uint32_t roundToMinutes;           // 0x6C BE
    uint8_t unused70[4];               // 0x70
    uint8_t serverFolderInvalid;       // 0x74: 1 while no usable folder is set
    char serverFolder[512];            // 0x75: ends in a backslash
    uint8_t unused275;                 // 0x275
    int16_t billingRate;               // 0x276 little-endian
    uint8_t outlookExport;             // 0x278
    uint8_t unused279[515];            // 0x279: kept as read
};
#pragma pack(pop)
static_assert(sizeof(Preferences) == 1148, "HL_Pref.bin holds one 1148-byte record");
static_assert(offsetof(Preferences, captureMode) == 0x0C && offsetof(Preferences, serverFolderName) == 0x10 &&
              offsetof(Preferences, workTimeDisplay) == 0x56 && offsetof(Preferences, pollIntervalMs) == 0x58 &&
              offsetof(Preferences, savedSelection1) == 0x64 && offsetof(Preferences, timeBlockMinutes) == 0x68 &&
              offsetof(Preferences, serverFolderInvalid) == 0x74 && offsetof(Preferences, serverFolder) == 0x75 &&
              offsetof(Preferences, billingRate) == 0x276 && offsetof(Preferences, outlookExport) == 0x278,
              "Preferences offsets");

enum CaptureMode : uint16_t {
    kCaptureAssignAtOnce = 0,
    kCaptureAskWhenNew = 1,
    kCaptureAskWhenClosed = 2,
};

extern Preferences g_preferences;
// Program folder + "\ServerFolder\", built at start-up.
extern char g_defaultExportFolder[512];

// Data-file paths in the settings folder, built by BuildDataFilePaths.
extern char g_prefsFilePath[512];
extern char g_appTypesFilePath[512];
extern char g_managerPrefsFilePath[512];
extern char g_personalInfoFilePath[512];

void SetDefaultPreferences(Preferences& prefs);
// Reverses the nine big-endian fields in place (a second call restores them).
void SwapPreferences(Preferences& prefs);

// What reading a preferences file found.
enum class PrefsFileResult {
    kNew,         // missing or empty: the defaults, and a first save is welcome
    kRead,        // a whole record; a few values out of range took their defaults
    kUnreadable,  // there, but it could not be opened or read now: the defaults
    kDamaged,     // read, but cut short, far too long, or with more values out
                  // of range than settings anybody chose: the defaults
};
// Reads a preferences file into prefs; every result but kRead leaves the
// defaults there.
PrefsFileResult ReadPreferencesFile(const char* path, Preferences& prefs);
// Writes the record through a temporary file swapped in, so a failed write never
// leaves a cut file behind. False when it could not be written.
bool WritePreferencesFile(const char* path, const Preferences& prefs);

void BuildDataFilePaths();
// Reads g_preferences at start-up. A file that is there but cannot be read
// now, or is damaged, is named to the user once, and this run never saves
// over it: it may hold the user's settings, which a later start can read.
void LoadPreferences();
// Writes g_preferences to the settings file; false when it could not be
// written, or when it is a file this run has not read (before the start-up
// reads it, or all run when it could not).
bool SavePreferences();
// Whether serverFolder names an existing folder, never asking anyone: the
// program's own default folder, when missing, is made again; a folder the
// user chose is left as it is. Sets serverFolderInvalid. When false, the
// system's code of the failed look-up is GetLastError().
bool ServerFolderUsable();
// Makes sure serverFolder names an existing folder, asking the user for one
// when it does not (a missing default folder is made again instead). True
// when the folder is usable. Only the user's own command asks this.
bool EnsureExportFolder();

// How a missing server folder is asked for: true with the chosen folder,
// ending in a backslash, in `path`; false when none was chosen. The program
// points it at the folder browser at start-up; while it is unset nobody is
// asked and the folder stays unusable.
typedef bool (*ExportFolderPrompt)(char* path, size_t size);
extern ExportFolderPrompt g_askForExportFolder;

// The first call of a run does EnsureExportFolder; later calls do nothing.
// Only the user's own opening of the Preferences calls it: the start-up, the
// capture and the delivery never ask (a question there would hold the
// capture, and an answer would replace a folder that is only out of reach).
void CheckExportFolderOnce();
// Set by that first call.
extern bool g_exportFolderChecked;
