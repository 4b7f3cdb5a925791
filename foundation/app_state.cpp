#include "foundation/app_state.h"

HINSTANCE g_instance;
HWND g_mainWindow;
HACCEL g_accelerators;
char g_productName[256];

char g_settingsFolder[kPathSize];
char g_managerFolder[kPathSize];
char g_dataFolder[kPathSize];
char g_logFolder[kPathSize];
char g_sentFolder[kPathSize];
char g_pluginFolder[kPathSize];
char g_databaseFolder[kPathSize];
char g_cacheFilePath[kPathSize];

char g_userName[256];
char g_computerName[256];

char g_fileNames[38][256];
char g_columnNames[14][64];
char g_messageTexts[14][256];
char g_entryNames[8][64];

uint32_t g_timeBase;
int32_t g_currentApp = -1;
int32_t g_currentDoc = -1;
uint64_t g_accrualTick;
uint64_t g_lastTableSave;
uint32_t g_idleMs;
uint32_t g_endOfToday;
uint32_t g_lastPollTick;
uint32_t g_lastPollTime;
uint64_t g_pollTickMs;

HGLOBAL g_appSlots;
HGLOBAL g_pluginInfos;

bool g_shuttingDown;
HBITMAP g_skinBitmap;
