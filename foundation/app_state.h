// Program-wide state of the main program, set up at start and alive to exit.
// Everything here is used on the main thread unless its comment says otherwise.
#pragma once
#include <windows.h>
#include <cstdint>

constexpr size_t kPathSize = 512;

// Messages of the main window.
constexpr UINT WM_SHOW_RUNNING_INSTANCE = WM_USER + 100;  // 1124: a second start asks us to come forward
constexpr UINT WM_CAPTURE_REQUEST = WM_USER + 333;        // 1357: work through the request queue
constexpr UINT WM_TRAY_NOTIFY = WM_USER + 555;            // 1579: tray icon callback
constexpr UINT_PTR kCaptureTimerId = 3333;
constexpr UINT kCaptureTimerMs = 500;
constexpr char kMainWindowClass[] = "PlenwickC Class";
constexpr int kMenuExit = 40006;

// Seconds from 1904-01-01 to 1970-01-01, less 10 hours: the base of journal times.
constexpr uint32_t kTimeBase = 2082758400u + 43200u + 7200u;

extern HINSTANCE g_instance;
extern HWND g_mainWindow;
extern HACCEL g_accelerators;
extern char g_productName[256];

// Folders, each ending in a backslash, except g_dataFolder (the program
// folder), which has none.
extern char g_settingsFolder[kPathSize];
extern char g_managerFolder[kPathSize];
extern char g_dataFolder[kPathSize];
extern char g_logFolder[kPathSize];
extern char g_sentFolder[kPathSize];
extern char g_pluginFolder[kPathSize];
extern char g_databaseFolder[kPathSize];
extern char g_cacheFilePath[kPathSize];

extern char g_userName[256];
extern char g_computerName[256];

// Texts loaded from the string table at start-up; slot 0 of each set is empty.
extern char g_fileNames[38][256];     // 10001-10037
extern char g_columnNames[14][64];    // 20001-20013
extern char g_messageTexts[14][256];  // 50001-50013
extern char g_entryNames[8][64];      // 60001-60007

extern uint32_t g_timeBase;
extern int32_t g_currentApp;
extern int32_t g_currentDoc;
extern uint64_t g_accrualTick;
extern uint64_t g_lastTableSave;
extern uint32_t g_idleMs;
extern uint32_t g_endOfToday;
extern uint32_t g_lastPollTick;
extern uint32_t g_lastPollTime;
// The full 64-bit tick of the last poll (g_lastPollTick holds its low half
// for the plug-ins).
extern uint64_t g_pollTickMs;

extern HGLOBAL g_appSlots;      // AppSlot
extern HGLOBAL g_pluginInfos;   // PluginInfo

extern bool g_shuttingDown;
extern HBITMAP g_skinBitmap;
