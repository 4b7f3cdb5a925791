// The diagnostic message-log window and its settings in the registry.
//
// The settings (main window placement, log font, message filter, log file
// name, line limit and output flags) are read once while the main window is
// created and written once at shutdown. The log window is a child of the main
// window that shows the text lines sent to it with WM_LOG_LINE.
#pragma once
#include <windows.h>
#include <cstdint>

// wParam points to a zero-terminated text appended to the log window; a line
// feed ends a line. Returns the number of characters taken.
constexpr UINT WM_LOG_LINE = WM_USER + 123;

constexpr size_t kLogFileNameSize = 260;   // with the terminator
constexpr int kLogMaxLinesLimit = 250;

// Output flags ("Flags" value).
constexpr DWORD kLogFlagKept = 1;             // saved as read; no other effect
constexpr DWORD kLogFlagSerialPort = 2;       // window messages go to the serial port
constexpr DWORD kLogFlagFile = 4;             // window messages go to the log file
constexpr DWORD kLogFlagUserMessages = 16;    // log unnamed messages at or above WM_USER
constexpr DWORD kLogFlagOtherMessages = 32;   // log the other unnamed messages
constexpr DWORD kLogDefaultFlags = kLogFlagKept | kLogFlagUserMessages | kLogFlagOtherMessages;

// Where the settings live under HKEY_CURRENT_USER. Tests point it elsewhere so
// that they never touch the user's own settings.
extern const char* g_logSettingsKey;
// The serial port written when kLogFlagSerialPort is set.
extern const char* g_logPortName;

// The settings as loaded; the save writes them back.
extern LOGFONTA g_logFontInfo;
extern HFONT g_logFont;
extern int g_logMaxLines;
extern DWORD g_logFlags;
extern char g_logFileName[kLogFileNameSize];

// Reads the settings from the registry, creates the log font, applies the
// stored message filter and opens the outputs the flags ask for. Missing or
// malformed values get their defaults; `placement` always receives a usable
// main window placement (the default one when none was saved).
bool LoadMessageLogSettings(WINDOWPLACEMENT* placement);
// Writes every setting and the main window's current placement (when the
// window exists), then closes the key. Does nothing when the load could not
// open the key.
void SaveMessageLogSettings(HWND mainWindow);
// Replaces the log window (if any) by a new child window over parent's client
// area. Null when it cannot be made.
HWND CreateMessageLogWindow(HWND parent);

// Turns a window message into a log line and writes it to the outputs the
// flags ask for; messages the filter excludes are not written.
void LogWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The entry points the start-up, the main window and the shutdown call.
// Returns true: the placement is always filled.
bool LoadLogSettings(WINDOWPLACEMENT* placement);
// Keeps only key presses and left clicks in the message filter.
void PrepareLogMessageFilter();
HWND CreateLogWindow(HWND parent);
void CloseLogFiles();
// Saves with the main window's placement (g_mainWindow).
void SaveLogSettings();
