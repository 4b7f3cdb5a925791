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

constexpr UINT kFileNameStrings = 10000;
constexpr UINT kPrefsFileName = 7;
constexpr UINT kAppTypesFileName = 14;
constexpr UINT kManagerPrefsFileName = 34;

// The ranges a stored setting must lie in. The edited ones are what the
// Preferences dialog accepts, so whatever a person saved loads back as it is.
constexpr int kMaxByteMinutes = 127;              // one signed byte
constexpr uint32_t kMaxMinutesSetting = 24 * 60;  // a time block or rounding of a day
// Polls further apart would miss a document that is in front for a few
// seconds; the capture timer ticks every 500 ms anyway.
constexpr uint32_t kMaxPollIntervalMs = 10 * 1000;
// The cache of open tasks is what a crash leaves to recover from: it is
// never more than a minute old.
constexpr uint32_t kMaxTaskTableSaveIntervalMs = 60 * 1000;
// A file this program wrote has no field out of range; one or two odd values
// are what a hand edit or a looser earlier version leaves, and are mended one
// by one. More than this many is not a set of settings anybody chose (random
// bytes put nearly every checked field out of range): the file as a whole is
// not taken.
constexpr int kMostFieldsOutOfRange = 3;
// Characters no Windows path holds (the separators and ":" are fine in a
// path, not in a folder's own name).
constexpr char kNotInPath[] = "*?\"<>|";
constexpr char kNotInName[] = "*?\"<>|\\/:";

// Set at start-up when the file was there but could not be read, or was
// damaged: saving the defaults over it would lose the user's settings.
bool g_keepPrefsFile = false;
// Far larger than the record: a file this big is not ours.
constexpr size_t kLargestPrefsFile = 64 * 1024;


// A terminated text within its field, without control characters or any of `refused`.
bool IsStoredText(const char* text, size_t size, const char* refused) {
    const char* end = static_cast<const char*>(memchr(text, '\0', size));
    if (!end) return false;
    for (const char* c = text; c < end; ++c)
        if (static_cast<unsigned char>(*c) < ' ' || strchr(refused, *c)) return false;
    return true;
}

// Counts the fields out of range and gives each its default.
class RangeCheck {
public:
    template <typename T>
    void Within(T& field, long long lowest, long long highest, T fallback) {
        if (field >= lowest && field <= highest) return;
        field = fallback;
        ++outOfRange_;
    }
    void Flag(uint8_t& field, uint8_t fallback) { Within<uint8_t>(field, 0, 1, fallback); }
    // Counts a field the caller found out of range and mended.
    void Mended() { ++outOfRange_; }
    int outOfRange() const { return outOfRange_; }

private:
    int outOfRange_ = 0;
};

// Gives every field out of range its default; the number of fields that were.
int CheckRanges(Preferences& p, const Preferences& d) {
    RangeCheck check;
    check.Flag(p.allowExit, d.allowExit);
    check.Flag(p.allowTimeEdit, d.allowTimeEdit);
    check.Flag(p.ignoreShortDocuments, d.ignoreShortDocuments);
    check.Within<int8_t>(p.minimumOpenMinutes, 0, kMaxByteMinutes, d.minimumOpenMinutes);
    check.Within<uint16_t>(p.captureMode, kCaptureAssignAtOnce, kCaptureAskWhenClosed, d.captureMode);
    check.Flag(p.ignoreUntouchedDocuments, d.ignoreUntouchedDocuments);
    check.Within<int8_t>(p.idleMinutes, 0, kMaxByteMinutes, d.idleMinutes);
    check.Within<int16_t>(p.workTimeDisplay, 0, 1, d.workTimeDisplay);
    check.Within<uint32_t>(p.pollIntervalMs, 0, kMaxPollIntervalMs, d.pollIntervalMs);
    check.Within<uint32_t>(p.taskTableSaveInterval, 0, kMaxTaskTableSaveIntervalMs, d.taskTableSaveInterval);
    // A block of 0 minutes cannot divide time into blocks.
    check.Within<uint32_t>(p.timeBlockMinutes, 1, kMaxMinutesSetting, d.timeBlockMinutes);
    // A rounding beyond the block could never be reached.
    check.Within<uint32_t>(p.roundToMinutes, 0, p.timeBlockMinutes, d.roundToMinutes);
    check.Flag(p.serverFolderInvalid, 1);
    check.Within<int16_t>(p.billingRate, 0, INT16_MAX, d.billingRate);
    check.Flag(p.outlookExport, d.outlookExport);
    if (!IsStoredText(p.serverFolderName, sizeof p.serverFolderName, kNotInName)) {
        memset(p.serverFolderName, 0, sizeof p.serverFolderName);
        check.Mended();
    }
    if (!IsStoredText(p.serverFolder, sizeof p.serverFolder, kNotInPath)) {
        memset(p.serverFolder, 0, sizeof p.serverFolder);
        check.Mended();
    }
    if (p.serverFolder[0] == '\0') {
        // No folder of its own (the package's file has none): the default one.
        CopyText(p.serverFolder, d.serverFolder);
        p.serverFolderInvalid = 1;
    }
    size_t length = strlen(p.serverFolder);
    if (length > 0 && p.serverFolder[length - 1] != '\\' && length + 1 < sizeof p.serverFolder)
        AppendChar(p.serverFolder, '\\');
    return check.outOfRange();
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

    std::string bytes;
    switch (ReadFileBack(path, &bytes, kLargestPrefsFile)) {
    case FileReadResult::kMissing:
        return PrefsFileResult::kNew;
    case FileReadResult::kUnreadable:
        return PrefsFileResult::kUnreadable;
    case FileReadResult::kTooLarge:
        return PrefsFileResult::kDamaged;
    case FileReadResult::kRead:
        break;
    }
    if (bytes.empty()) return PrefsFileResult::kNew;
    // A cut record is not one this program wrote (it swaps a whole file in):
    // its values cannot be trusted, and its bytes are kept for the user.
    Preferences stored;
    if (bytes.size() < sizeof stored) return PrefsFileResult::kDamaged;
    memcpy(&stored, bytes.data(), sizeof stored);

    SwapPreferences(stored);
    // Nonsense as a whole is not the user's settings: the defaults, and the
    // file is kept as it is.
    if (CheckRanges(stored, defaults) > kMostFieldsOutOfRange) return PrefsFileResult::kDamaged;
    prefs = stored;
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
    PrefsFileResult result = ReadPreferencesFile(g_prefsFilePath, g_preferences);
    g_keepPrefsFile = result == PrefsFileResult::kUnreadable || result == PrefsFileResult::kDamaged;
    if (!g_keepPrefsFile) return;
    // Either way the file may hold the user's settings: it stays as it is.
    const char* why = result == PrefsFileResult::kDamaged
                          ? "is damaged. Hourloom runs on the default settings and leaves the file as it is; changes "
                            "made in Preferences are not saved until the file is replaced or removed."
                          : "could not be read now (another program may hold it). Hourloom runs on the default "
                            "settings and leaves the file as it is, so your own settings are not lost; changes made "
                            "in Preferences are not saved until the file can be read. Close any program that holds "
                            "the file and start Hourloom again.";
    char text[1024];
    snprintf(text, sizeof text, "Your preferences file\n%s\n%s", g_prefsFilePath, why);
    g_seams.messageBox(g_mainWindow, text, g_productName, MB_OK | MB_ICONWARNING | MB_TASKMODAL);
}

bool SavePreferences() {
    // Before the start-up has read the file (its path is built then), or
    // when it could not, what is in memory is not the user's settings.
    if (g_keepPrefsFile || !g_prefsFilePath[0]) return false;
    return WritePreferencesFile(g_prefsFilePath, g_preferences);
}

namespace {
bool IsFolder(const char* path) {
    DWORD attributes = path[0] ? GetFileAttributesA(path) : INVALID_FILE_ATTRIBUTES;
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}
}  // namespace

bool ServerFolderUsable() {
    Preferences& p = g_preferences;
    bool usable = IsFolder(p.serverFolder);
    // The program's own folder, gone (removed by hand, or never made), is
    // made again: nobody chose it, so nobody needs to be asked. A folder the
    // person chose stays chosen: out of reach now (a share before the
    // network is up), it is tried again later.
    if (!usable && g_defaultExportFolder[0] && lstrcmpiA(p.serverFolder, g_defaultExportFolder) == 0) {
        DWORD why = GetLastError();
        usable = CreateDirectoryA(p.serverFolder, nullptr) && IsFolder(p.serverFolder);
        if (!usable) SetLastError(why);
    }
    p.serverFolderInvalid = usable ? 0 : 1;
    return usable;
}

bool EnsureExportFolder() {
    if (ServerFolderUsable()) return true;
    Preferences& p = g_preferences;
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
