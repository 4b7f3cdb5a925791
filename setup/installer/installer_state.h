// The installer's state: one run, one window, one install folder.
#pragma once
#include <windows.h>

#include <string>

extern HINSTANCE g_instance;
extern HWND g_mainWindow;            // the backdrop window; 0 once destroyed
extern char g_className[];           // "PW_Installer"
extern char g_windowTitle[101];      // the product name
extern std::string g_installFolder;  // ends in "\"
extern int g_launchFlag;             // start the program after a successful run
extern std::string g_installedProgramPath;
extern std::string g_failureText;    // shown after the "not completed" text
extern int g_exitCode;               // the run's, once the backdrop window is gone
// The exit code of a run that installed nothing because Hourloom runs.
constexpr int kExitRefused = 1;

// The install run and its pieces.
struct InstallResult {
    UINT failure;        // 0 on success, else the string number of the failure
    UINT state;          // 0, or the string number that says what the failure left installed
    std::string detail;  // what the failure text names, shown right after it
};
InstallResult RunInstall();
// Saves a shortcut; the COM result of the save (negative on failure). COM must
// be initialised by the caller.
HRESULT CreateShortcut(const std::string& target, const std::string& shortcut, const std::string& description,
                       const char* arguments);
void LaunchInstalledProgram(const std::string& programPath);

// The dialogs.
INT_PTR CALLBACK InstallDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
