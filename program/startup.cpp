#include <windows.h>
#include <ole2.h>
#include <sddl.h>

#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>
#include <vector>

#include "foundation/app_state.h"
#include "capture/cache_file.h"
#include "capture/hook_window.h"
#include "capture/journal.h"
#include "capture/plugin_host.h"
#include "capture/task_restore.h"
#include "capture/task_table.h"
#include "database/db_engine.h"
#include "database/table_set.h"
#include "dialogs/folder_picker.h"
#include "foundation/garray.h"
#include "foundation/global_array.h"
#include "foundation/message_log.h"
#include "foundation/preferences.h"
#include "foundation/records.h"
#include "foundation/seams.h"
#include "foundation/session_state.h"
#include "foundation/text.h"
#include "foundation/user_files.h"
#include "foundation/win_helpers.h"
#include "foundation/work_slices.h"
#include "program/main_window.h"
#include "program/program_seams.h"
#include "program/shell.h"
#include "program/tray_icon.h"
#include "reports/outlook.h"

namespace {
constexpr UINT kProductNameString = 2000;
constexpr UINT kMainIcon = 222;
constexpr UINT kSkinBitmap = 210;
constexpr char kAcceleratorTable[] = "Quorvi";
constexpr char kMainMenu[] = "PlenwickC";

constexpr int kSlotPluginsUnreadable = 2;
constexpr int kSlotPluginsMissing = 12;
constexpr int kSlotDatabaseMissing = 13;
constexpr uint32_t kComboScratchGrowBy = 50;
// The single-instance mutex: per session ("Local\"), and per user by the
// name's end.
constexpr char kInstanceMutexPrefix[] = "Local\\Hourloom.Instance.";
// How long a second start looks for the first one's window.
constexpr DWORD kFindRunningInstanceMs = 10000;
constexpr DWORD kInstanceStepMs = 50;

bool IsDirectory(const char* path) {
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A window of our class on this desktop is a running instance of the program.
HWND FindRunningInstance() {
    for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        char className[41];
        if (GetClassNameA(w, className, sizeof className) && lstrcmpiA(className, kMainWindowClass) == 0) return w;
    }
    return nullptr;
}

// The user's security identifier as text, else the user's name: two users
// of one session (a program run as another user) each have their instance.
std::string UserIdentity() {
    std::string identity;
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<BYTE> buffer(size ? size : 1);
        char* text = nullptr;
        if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
            ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
            identity = text;
            LocalFree(text);
        }
        CloseHandle(token);
    }
    if (identity.empty()) {
        char name[256] = "";
        DWORD size = sizeof name;
        if (GetUserNameA(name, &size)) identity = name;
    }
    return identity;
}

// One instance per user and session: whoever holds the mutex runs. The
// window check alone loses the race of two starts in the same instant, since
// the first one's window comes only after its set-up began. The handle stays
// open for the life of the process; the system releases it at the end,
// however the process ends.
bool TakeInstanceMutex() {
    std::string name = std::string(kInstanceMutexPrefix) + UserIdentity();
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
    // Without a mutex (a name the system refuses) the window check is all.
    if (!mutex) return true;
    DWORD taken = WaitForSingleObject(mutex, 0);
    if (taken == WAIT_OBJECT_0 || taken == WAIT_ABANDONED) return true;
    // Another start holds it. Its window may not exist yet: look for it a
    // while, and take over when that instance ends meanwhile.
    for (DWORD waited = 0; waited < kFindRunningInstanceMs; waited += kInstanceStepMs) {
        if (FindRunningInstance()) break;
        taken = WaitForSingleObject(mutex, kInstanceStepMs);
        if (taken == WAIT_OBJECT_0 || taken == WAIT_ABANDONED) return true;
    }
    CloseHandle(mutex);
    return false;
}

// Asks a running instance to come to the front. Bounded: a hung first
// instance must not hang the second start.
void ShowRunningInstance(HWND running) {
    DWORD_PTR ignored;
    SendMessageTimeoutA(running, WM_SHOW_RUNNING_INSTANCE, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
}

void LoadStringSet(char* slots, size_t slotSize, UINT base, UINT count) {
    for (UINT n = 1; n <= count; ++n) {
        char text[256];
        LoadMessageString(text, base, n);
        CopyText(slots + n * slotSize, slotSize, text);
    }
}

// program folder + "\" + name + "\"
void BuildProgramSubfolder(char* path, const char* name) {
    CopyText(path, kPathSize, g_dataFolder);
    AppendText(path, kPathSize, "\\");
    AppendText(path, kPathSize, name);
    AppendText(path, kPathSize, "\\");
}

void BuildFolders() {
    char windows[kPathSize];
    UINT length = g_seams.windowsFolder(windows, sizeof windows);
    if (length == 0 || length >= sizeof windows) windows[0] = '\0';
    CopyText(g_settingsFolder, windows);
    AppendText(g_settingsFolder, "\\");
    AppendText(g_settingsFolder, g_fileNames[15]);
    CreateDirectoryA(g_settingsFolder, nullptr);
    AppendText(g_settingsFolder, "\\");
    CopyText(g_managerFolder, g_settingsFolder);
    AppendText(g_managerFolder, g_fileNames[33]);
    CreateDirectoryA(g_managerFolder, nullptr);
    AppendText(g_managerFolder, "\\");

    // The program folder is where the program file is, whatever the file is called.
    char module[kPathSize];
    DWORD moduleLength = g_seams.modulePath(module, sizeof module);
    if (moduleLength == 0 || moduleLength >= sizeof module) module[0] = '\0';
    char* slash = strrchr(module, '\\');
    if (slash) *slash = '\0';
    CopyText(g_dataFolder, module);
}

void ReadUserAndComputerNames() {
    DWORD size = sizeof g_userName - 1;
    if (!GetUserNameA(g_userName, &size)) g_userName[0] = '\0';
    size = sizeof g_computerName - 1;
    if (!GetComputerNameA(g_computerName, &size)) g_computerName[0] = '\0';
}

// A start-up failure: show the message, take down what was set up, and end.
[[noreturn]] void FailStartup(int slot, UINT exitCode) {
    ShowMessageSlot(MB_ICONHAND, slot);
    RemoveTrayIcon();
    if (g_mainWindow) DestroyWindow(g_mainWindow);
    g_seams.exitProcess(exitCode);
    // Only a test's exit seam returns; make sure nothing runs on.
    ExitProcess(exitCode);
}

void CheckInstallationFolders() {
    BuildProgramSubfolder(g_pluginFolder, g_fileNames[6]);
    if (!IsDirectory(g_pluginFolder)) FailStartup(kSlotPluginsMissing, 0);
    BuildProgramSubfolder(g_databaseFolder, g_fileNames[32]);
    if (!IsDirectory(g_databaseFolder)) FailStartup(kSlotDatabaseMissing, 0);
}

void CreateDataFolders() {
    BuildProgramSubfolder(g_logFolder, g_fileNames[4]);
    BuildProgramSubfolder(g_sentFolder, g_fileNames[5]);
    BuildProgramSubfolder(g_defaultExportFolder, g_fileNames[37]);
    const char* folders[] = {g_logFolder, g_sentFolder, g_defaultExportFolder, g_pluginFolder};
    for (const char* folder : folders)
        if (GetFileAttributesA(folder) == INVALID_FILE_ATTRIBUTES) CreateDirectoryA(folder, nullptr);
    char cache[kPathSize];
    CopyText(cache, g_dataFolder);
    AppendText(cache, "\\");
    AppendText(cache, g_fileNames[10]);
    // Nothing writes over the last run's tasks before the restore has read them.
    UseCacheFile(cache);
}

void LoadSkin() {
    char path[kPathSize];
    CopyText(path, g_dataFolder);
    AppendText(path, "\\skin.bmp");
    g_skinBitmap = LoadBitmapFile(path);
    if (!g_skinBitmap) g_skinBitmap = LoadBitmapA(g_instance, MAKEINTRESOURCEA(kSkinBitmap));
}

void GrayExitWhenClosingIsNotAllowed() {
    if (g_preferences.allowExit) return;
    HMENU menu = GetMenu(g_mainWindow);
    if (menu) EnableMenuItem(GetSubMenu(menu, 0), kMenuExit, MF_BYCOMMAND | MF_GRAYED);
}
}  // namespace

int InitInstance(HINSTANCE instance, int showCommand) {
    g_instance = instance;
    if (!TakeInstanceMutex()) {
        if (HWND running = FindRunningInstance()) ShowRunningInstance(running);
        return 0;
    }
    if (HWND running = FindRunningInstance()) {
        ShowRunningInstance(running);
        return 0;
    }
    g_accelerators = LoadAcceleratorsA(instance, kAcceleratorTable);
    if (!g_accelerators) return 0;

    WINDOWPLACEMENT placement;
    bool hasPlacement = LoadLogSettings(&placement);
    PrepareLogMessageFilter();
    LoadMessageString(g_productName, kProductNameString, 0);

    WNDCLASSA wc = {};
    wc.style = CS_BYTEALIGNWINDOW;
    wc.lpfnWndProc = MainWindowProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(kMainIcon));
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszMenuName = kMainMenu;
    wc.lpszClassName = kMainWindowClass;
    if (!RegisterClassA(&wc)) return 0;
    g_mainWindow = CreateWindowA(kMainWindowClass, g_productName, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 0,
                                 0, nullptr, nullptr, instance, nullptr);
    if (!g_mainWindow) return 0;
    if (hasPlacement) {
        if (showCommand != SW_SHOWNORMAL) placement.showCmd = static_cast<UINT>(showCommand);
        SetWindowPlacement(g_mainWindow, &placement);
    }
    LayoutMainWindow();
    ResetManualClock();

    g_timeBase = kTimeBase;
    _tzset();
    LoadScrambleTable();
    // A missing server folder is asked for with the folder browser.
    g_askForExportFolder = BrowseForExportFolder;
    // What waited for a Job Jacket or the Task Viewer's work follows it.
    g_afterWorkInProgress = ResumeAfterWorkLater;
    // The Job Jacket, the calendar item and the main window's parts, which
    // the capture machinery asks for.
    InstallCaptureSeams();
    return 1;
}

void InitializeApplication() {
    // The start-up's message boxes run message loops: a close or the end of
    // the session dispatched there finds the start-up in progress and does
    // not end the program under it; what it saves leaves alone every file
    // the start-up has not read yet (the cache file above all).
    WorkInProgress starting;
    AddTrayIcon();
    g_comboScratch = new CArray64(kComboScratchGrowBy);
    LoadStringSet(&g_fileNames[0][0], sizeof g_fileNames[0], 10000, 37);
    LoadStringSet(&g_columnNames[0][0], sizeof g_columnNames[0], 20000, 13);
    LoadStringSet(&g_messageTexts[0][0], sizeof g_messageTexts[0], 50000, 13);
    LoadStringSet(&g_entryNames[0][0], sizeof g_entryNames[0], 60000, 7);
    BuildFolders();
    ReadUserAndComputerNames();

    g_currentApp = kNoIndex;
    g_currentDoc = kNoIndex;
    g_accrualTick = 0;
    g_lastTableSave = GetMilliseconds();
    g_idleMs = 0;
    EndOfToday();

    CheckInstallationFolders();
    CreateDataFolders();
    LoadSkin();
    OpenDatabaseEngine();
    OpenAllTables(true);

    LoadPreferences();
    LoadSessionState();
    LoadPersonalInfo();
    HasMinimumListData();
    GrayExitWhenClosingIsNotAllowed();

    g_appSlots = CreateAry(sizeof(AppSlot), 12, 5);
    g_pluginInfos = CreateAry(sizeof(PluginInfo), 12, 5);
    if (!LoadPlugins()) FailStartup(kSlotPluginsUnreadable, 1);
    // The stored choice of applications is judged by the plug-ins that are here.
    LoadAppTypes(TableCategoryNaming(), LoadedApplicationCodes());
    EnableTrackedApplications();
    CreateAppSlots();
    // The last run's tasks join the task table; their Job Jackets come once
    // the message loop runs, with the hooks and the capture timer started,
    // so the person's work is tracked while they wait.
    RestorePendingTasks();

    InvalidateRect(g_mainWindow, nullptr, TRUE);
    OleInitialize(nullptr);
    if (g_preferences.outlookExport) InitializeMapiLibrary();
}
