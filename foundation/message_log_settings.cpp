// The log settings in the registry: read while the main window is created,
// written back at shutdown. Every value is checked for its type and size, so
// a damaged or foreign value only costs that one setting its default.
#include <cstring>

#include "foundation/message_log.h"
#include "foundation/message_log_names.h"
#include "foundation/message_log_output.h"
#include "foundation/seams.h"
#include "foundation/text.h"

const char* g_logSettingsKey = "Software\\Brindlecove\\Hourloom";
LOGFONTA g_logFontInfo;
HFONT g_logFont;
int g_logMaxLines = kLogMaxLinesLimit;
DWORD g_logFlags = kLogDefaultFlags;
char g_logFileName[kLogFileNameSize] = "Hourloom.log";

namespace {
constexpr char kPositionValue[] = "Position";
constexpr char kFontValue[] = "Font";
constexpr char kMessagesValue[] = "Messages";
constexpr char kFileNameValue[] = "FileName";
constexpr char kLinesValue[] = "Lines";
constexpr char kFlagsValue[] = "Flags";
constexpr char kAppPathValue[] = "AppPath";
constexpr char kDefaultFileName[] = "Hourloom.log";

constexpr LONG kDefaultLeft = 30;
constexpr LONG kDefaultTop = 30;
constexpr LONG kMainWindowWidth = 290;
// The client area holds the skin: 23 pixels above the caption button's
// height and 24 below the menu bar's.
constexpr LONG kMainWindowTopSpace = 23;
constexpr LONG kMainWindowBottomSpace = 24;
// Far beyond any desktop, yet far from overflowing when the size is added.
constexpr LONG kMaxCoordinate = 32000;
// A font taller or wider than this is not a log font but damage.
constexpr LONG kMaxFontSize = 1000;
constexpr size_t kAppPathSize = 512;

HKEY g_logKey;

// The value's bytes when it exists with exactly this type and size.
bool ReadFixedValue(const char* name, DWORD type, void* data, DWORD size) {
    DWORD foundType = 0;
    DWORD foundSize = 0;
    if (RegQueryValueExA(g_logKey, name, nullptr, &foundType, nullptr, &foundSize) != ERROR_SUCCESS) return false;
    if (foundType != type || foundSize != size) return false;
    return RegQueryValueExA(g_logKey, name, nullptr, nullptr, static_cast<BYTE*>(data), &foundSize) == ERROR_SUCCESS &&
           foundSize == size;
}

// A non-empty REG_SZ text that fits `size` with its terminator.
bool ReadTextValue(const char* name, char* text, DWORD size) {
    DWORD foundType = 0;
    DWORD foundSize = 0;
    if (RegQueryValueExA(g_logKey, name, nullptr, &foundType, nullptr, &foundSize) != ERROR_SUCCESS) return false;
    if (foundType != REG_SZ || foundSize == 0 || foundSize > size) return false;
    char buffer[kAppPathSize + 1] = {};
    if (RegQueryValueExA(g_logKey, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &foundSize) !=
        ERROR_SUCCESS) {
        return false;
    }
    buffer[foundSize < sizeof buffer ? foundSize : sizeof buffer - 1] = '\0';
    if (buffer[0] == '\0' || strlen(buffer) >= size) return false;
    CopyText(text, size, buffer);
    return true;
}

LONG ClampCoordinate(LONG value) {
    if (value > kMaxCoordinate) return kMaxCoordinate;
    if (value < -kMaxCoordinate) return -kMaxCoordinate;
    return value;
}

bool IsRestorableShowCommand(UINT command) {
    return command == SW_SHOWNORMAL || command == SW_SHOWMINIMIZED || command == SW_SHOWMAXIMIZED ||
           command == SW_MINIMIZE || command == SW_SHOWMINNOACTIVE || command == SW_RESTORE;
}

void LoadPosition(WINDOWPLACEMENT* placement) {
    WINDOWPLACEMENT stored;
    if (g_logKey && ReadFixedValue(kPositionValue, REG_BINARY, &stored, sizeof stored)) {
        *placement = stored;
        // A hidden or unknown show command would leave the window out of reach.
        if (!IsRestorableShowCommand(placement->showCmd)) placement->showCmd = SW_SHOWNORMAL;
    } else {
        ZeroMemory(placement, sizeof *placement);
        placement->showCmd = SW_SHOWNORMAL;
        placement->rcNormalPosition.left = kDefaultLeft;
        placement->rcNormalPosition.top = kDefaultTop;
    }
    placement->length = sizeof *placement;
    // The window's size is fixed by its skin; only its corner is remembered.
    RECT& r = placement->rcNormalPosition;
    r.left = ClampCoordinate(r.left);
    r.top = ClampCoordinate(r.top);
    r.right = r.left + kMainWindowWidth;
    r.bottom = r.top + kMainWindowTopSpace + GetSystemMetrics(SM_CYSIZE) + GetSystemMetrics(SM_CYMENU) +
               kMainWindowBottomSpace;
}

bool IsUsableFont(const LOGFONTA& font) {
    return font.lfHeight > -kMaxFontSize && font.lfHeight < kMaxFontSize && font.lfWidth >= 0 &&
           font.lfWidth < kMaxFontSize;
}

void LoadFont() {
    LOGFONTA stored;
    bool haveStored = g_logKey && ReadFixedValue(kFontValue, REG_BINARY, &stored, sizeof stored) &&
                      IsUsableFont(stored);
    if (g_logFont) DeleteObject(g_logFont);
    g_logFont = nullptr;
    if (haveStored) {
        stored.lfFaceName[LF_FACESIZE - 1] = '\0';
        g_logFontInfo = stored;
        g_logFont = CreateFontIndirectA(&g_logFontInfo);
    }
    if (!g_logFont) {
        GetObjectA(GetStockObject(SYSTEM_FONT), sizeof g_logFontInfo, &g_logFontInfo);
        g_logFont = CreateFontIndirectA(&g_logFontInfo);
    }
}

void LoadMessageFilter() {
    uint8_t filter[kMessageFilterSize];
    if (g_logKey && ReadFixedValue(kMessagesValue, REG_BINARY, filter, sizeof filter)) {
        ApplyMessageFilter(filter);
    } else {
        SetAllMessagesLogged(true);
    }
}

void LoadNumbers() {
    DWORD lines = 0;
    bool haveLines = g_logKey && ReadFixedValue(kLinesValue, REG_DWORD, &lines, sizeof lines);
    // No lines at all would leave no room for the line being filled.
    g_logMaxLines = (haveLines && lines >= 1 && lines <= kLogMaxLinesLimit) ? static_cast<int>(lines)
                                                                             : kLogMaxLinesLimit;
    DWORD flags = 0;
    g_logFlags = (g_logKey && ReadFixedValue(kFlagsValue, REG_DWORD, &flags, sizeof flags)) ? flags
                                                                                             : kLogDefaultFlags;
    if (!g_logKey || !ReadTextValue(kFileNameValue, g_logFileName, sizeof g_logFileName)) {
        CopyText(g_logFileName, kDefaultFileName);
    }
}

// The folder of the program file, without a trailing backslash.
void ProgramFolder(char (&folder)[kAppPathSize]) {
    folder[0] = '\0';
    DWORD length = g_seams.modulePath(folder, sizeof folder);
    if (length == 0 || length >= sizeof folder) {
        folder[0] = '\0';
        return;
    }
    char* slash = strrchr(folder, '\\');
    if (slash) *slash = '\0';
}

void WriteBinary(const char* name, const void* data, DWORD size) {
    RegSetValueExA(g_logKey, name, 0, REG_BINARY, static_cast<const BYTE*>(data), size);
}

void WriteText(const char* name, const char* text) {
    RegSetValueExA(g_logKey, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(strlen(text) + 1));
}

void WriteNumber(const char* name, DWORD value) {
    RegSetValueExA(g_logKey, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}
}  // namespace

bool LoadMessageLogSettings(WINDOWPLACEMENT* placement) {
    if (g_logKey) RegCloseKey(g_logKey);
    g_logKey = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, g_logSettingsKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &g_logKey,
                        nullptr) != ERROR_SUCCESS) {
        g_logKey = nullptr;
    }
    LoadPosition(placement);
    LoadFont();
    LoadMessageFilter();
    LoadNumbers();

    char folder[kAppPathSize];
    ProgramFolder(folder);
    OpenLogOutputs(g_logFlags, g_logFileName, folder);
    return true;
}

void SaveMessageLogSettings(HWND mainWindow) {
    if (!g_logKey) return;
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof placement;
    // Without a window there is no placement to keep: the stored one stays.
    if (mainWindow && GetWindowPlacement(mainWindow, &placement)) {
        WriteBinary(kPositionValue, &placement, sizeof placement);
    }
    LOGFONTA font = g_logFontInfo;
    if (g_logFont) GetObjectA(g_logFont, sizeof font, &font);
    WriteBinary(kFontValue, &font, sizeof font);
    uint8_t filter[kMessageFilterSize];
    BuildMessageFilter(filter);
    WriteBinary(kMessagesValue, filter, sizeof filter);
    WriteText(kFileNameValue, g_logFileName);
    char folder[kAppPathSize];
    ProgramFolder(folder);
    WriteText(kAppPathValue, folder);
    WriteNumber(kLinesValue, static_cast<DWORD>(g_logMaxLines));
    WriteNumber(kFlagsValue, g_logFlags);
    RegCloseKey(g_logKey);
    g_logKey = nullptr;
}
