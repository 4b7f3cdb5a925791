#include "foundation/preferences.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "foundation/app_state.h"
#include "foundation/file_swap.h"
#include "foundation/seams.h"
#include "foundation/user_files.h"
#include "foundation/win_helpers.h"

Preferences g_preferences;
char g_defaultExportFolder[512];
char g_prefsFilePath[512];
char g_appTypesFilePath[512];
char g_managerPrefsFilePath[512];
char g_personalInfoFilePath[512];
ExportFolderPrompt g_askForExportFolder;
bool g_exportFolderChecked;

namespace {

// The big-endian numbers of the file: offset and width.
struct BigEndianField {
    size_t offset;
    size_t width;
};
constexpr BigEndianField kBigEndianFields[] = {
    {offsetof(Preferences, captureMode), 2},      {offsetof(Preferences, unused50), 4},
    {offsetof(Preferences, unused54), 2},         {offsetof(Preferences, workTimeDisplay), 2},
    {offsetof(Preferences, pollIntervalMs), 4},   {offsetof(Preferences, taskTableSaveInterval), 4},
    {offsetof(Preferences, unused60), 4},         {offsetof(Preferences, timeBlockMinutes), 4},
    {offsetof(Preferences, roundToMinutes), 4},
};

constexpr uint32_t kMaxMinutesSetting = 24 * 60;
constexpr UINT kFileNameStrings = 10000;
constexpr UINT kPrefsFileName = 7;
constexpr UINT kAppTypesFileName = 14;
constexpr UINT kManagerPrefsFileName = 34;

// Set at start-up when the file was there but could not be read: saving the
// defaults over it would lose the user's settings.
bool g_keepPrefsFile = false;

bool IsMissingFileError(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }
constexpr uint32_t kMaxPollIntervalMs = 60 * 1000;

bool IsTerminated(const char* text, size_t size) { return memchr(text, '\0', size) != nullptr; }

bool IsFlag(uint8_t value) { return value <= 1; }

// Keeps what a short or damaged file holds only where it is plausible.
void CheckRanges(Preferences& p, const Preferences& defaults) {
    if (!IsFlag(p.allowExit)) p.allowExit = defaults.allowExit;
    if (!IsFlag(p.allowTimeEdit)) p.allowTimeEdit = defaults.allowTimeEdit;
    if (!IsFlag(p.ignoreShortDocuments)) p.ignoreShortDocuments = defaults.ignoreShortDocuments;
    if (p.minimumOpenMinutes < 0) p.minimumOpenMinutes = defaults.minimumOpenMinutes;
    if (p.idleMinutes < 0) p.idleMinutes = defaults.idleMinutes;
    if (p.captureMode > kCaptureAskWhenClosed) p.captureMode = defaults.captureMode;
    if (!IsFlag(p.ignoreUntouchedDocuments)) p.ignoreUntouchedDocuments = defaults.ignoreUntouchedDocuments;
    if (p.workTimeDisplay != 0 && p.workTimeDisplay != 1) p.workTimeDisplay = defaults.workTimeDisplay;
    if (p.pollIntervalMs > kMaxPollIntervalMs) p.pollIntervalMs = defaults.pollIntervalMs;
    if (p.timeBlockMinutes > kMaxMinutesSetting) p.timeBlockMinutes = defaults.timeBlockMinutes;
    if (p.roundToMinutes > kMaxMinutesSetting) p.roundToMinutes = defaults.roundToMinutes;
    if (!IsFlag(p.serverFolderInvalid)) p.serverFolderInvalid = 1;
    if (p.billingRate < 0) p.billingRate = defaults.billingRate;
    if (!IsFlag(p.outlookExport)) p.outlookExport = defaults.outlookExport;
    if (!IsTerminated(p.serverFolderName, sizeof p.serverFolderName)) p.serverFolderName[0] = '\0';
    if (!IsTerminated(p.serverFolder, sizeof p.serverFolder) || p.serverFolder[0] == '\0') {
        // No usable stored folder: fall back to the default one.
        CopyText(p.serverFolder, defaults.serverFolder);
        p.serverFolderInvalid = 1;
    }
    size_t length = strlen(p.serverFolder);
    if (p.serverFolder[length - 1] != '\\' && length + 1 < sizeof p.serverFolder) AppendChar(p.serverFolder, '\\');
}

}  // namespace

void SetDefaultPreferences(Preferences& p) {
    memset(&p, 0, sizeof p);
    p.allowExit = 1;
    p.unused01[0] = 1;
    p.unused01[1] = 1;
    p.unused01[2] = 0;
    p.allowTimeEdit = 1;
    p.ignoreShortDocuments = 0;
    p.minimumOpenMinutes = 0;
    p.captureMode = kCaptureAskWhenClosed;
    p.ignoreUntouchedDocuments = 0;
    p.idleMinutes = 5;
    p.workTimeDisplay = 0;
    p.pollIntervalMs = 30;
    p.taskTableSaveInterval = 10;
    p.unused60 = 60;
    p.savedSelection1 = 0;
    p.savedSelection2 = 0;
    p.savedSelection4 = 1;
    p.timeBlockMinutes = 15;
    p.roundToMinutes = 1;
    p.serverFolderInvalid = 1;
    CopyText(p.serverFolder, g_defaultExportFolder);
    p.billingRate = 10;
    p.outlookExport = 0;
}

void SwapPreferences(Preferences& prefs) {
    auto* bytes = reinterpret_cast<unsigned char*>(&prefs);
    for (const auto& field : kBigEndianFields) {
        unsigned char* p = bytes + field.offset;
        for (size_t i = 0; i < field.width / 2; ++i) std::swap(p[i], p[field.width - 1 - i]);
    }
}

PrefsFileResult ReadPreferencesFile(const char* path, Preferences& prefs) {
    Preferences defaults;
    SetDefaultPreferences(defaults);
    prefs = defaults;

    // Another program may be writing the file; reading beside it is fine.
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return IsMissingFileError(GetLastError()) ? PrefsFileResult::kNew : PrefsFileResult::kUnreadable;
    Preferences stored;
    DWORD read = 0;
    BOOL ok = ReadFile(file, &stored, sizeof stored, &read, nullptr);
    CloseHandle(file);
    if (!ok) return PrefsFileResult::kUnreadable;
    if (read == 0) return PrefsFileResult::kNew;
    // A cut record is not one this program wrote (it swaps a whole file in):
    // its values cannot be trusted, and its bytes are kept for the user.
    if (read < sizeof stored) return PrefsFileResult::kUnreadable;

    SwapPreferences(stored);
    prefs = stored;
    CheckRanges(prefs, defaults);
    return PrefsFileResult::kRead;
}

bool WritePreferencesFile(const char* path, const Preferences& prefs) {
    Preferences stored = prefs;
    SwapPreferences(stored);
    return ReplaceFileContents(path, &stored, sizeof stored);
}

void BuildDataFilePaths() {
    char name[256];
    CopyText(g_prefsFilePath, g_settingsFolder);
    LoadMessageString(name, kFileNameStrings, kPrefsFileName);
    AppendText(g_prefsFilePath, name);
    CopyText(g_appTypesFilePath, g_settingsFolder);
    LoadMessageString(name, kFileNameStrings, kAppTypesFileName);
    AppendText(g_appTypesFilePath, name);
    CopyText(g_managerPrefsFilePath, g_settingsFolder);
    LoadMessageString(name, kFileNameStrings, kManagerPrefsFileName);
    AppendText(g_managerPrefsFilePath, name);
    CopyText(g_personalInfoFilePath, g_settingsFolder);
    AppendText(g_personalInfoFilePath, "HL_UInfo.bin");
}

void LoadPreferences() {
    BuildDataFilePaths();
    // A folder the user chose is kept; only a missing one falls back to the default.
    g_keepPrefsFile = ReadPreferencesFile(g_prefsFilePath, g_preferences) == PrefsFileResult::kUnreadable;
    if (g_keepPrefsFile) {
        char text[1024];
        snprintf(text, sizeof text,
                 "Your preferences could not be read from\n%s\n\nHourloom runs on the default settings and leaves "
                 "the file as it is, so your own settings are not lost; changes made in Preferences are not saved "
                 "until the file can be read. Close any program that holds the file, or replace a damaged file, "
                 "and start Hourloom again.",
                 g_prefsFilePath);
        g_seams.messageBox(g_mainWindow, text, g_productName, MB_OK | MB_ICONWARNING | MB_TASKMODAL);
    }
}

bool SavePreferences() {
    if (g_keepPrefsFile) return false;
    return WritePreferencesFile(g_prefsFilePath, g_preferences);
}

bool EnsureExportFolder() {
    Preferences& p = g_preferences;
    DWORD attributes = p.serverFolder[0] ? GetFileAttributesA(p.serverFolder) : INVALID_FILE_ATTRIBUTES;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        p.serverFolderInvalid = 0;
        return true;
    }
    p.serverFolderInvalid = 1;
    char chosen[sizeof p.serverFolder];
    if (!g_askForExportFolder || !g_askForExportFolder(chosen, sizeof chosen)) return false;
    CopyText(p.serverFolder, chosen);
    // The folder's own name: the component before the trailing backslash.
    size_t length = strlen(p.serverFolder);
    size_t end = length > 0 && p.serverFolder[length - 1] == '\\' ? length - 1 : length;
    size_t start = end;
    while (start > 0 && p.serverFolder[start - 1] != '\\') --start;
    size_t nameLength = end - start < sizeof p.serverFolderName - 1 ? end - start : sizeof p.serverFolderName - 1;
    memcpy(p.serverFolderName, p.serverFolder + start, nameLength);
    p.serverFolderName[nameLength] = '\0';
    p.serverFolderInvalid = 0;
    return true;
}

void CheckExportFolderOnce() {
    if (g_exportFolderChecked) return;
    g_exportFolderChecked = true;
    EnsureExportFolder();
}
