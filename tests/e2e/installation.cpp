#include "e2e/installation.h"

#include <windows.h>

#include "foundation/preferences.h"
#include "support/process.h"
#include "support/temp_dir.h"

Installation::Installation(bool withPlugins) {
    programFolder_ = root_ / "Hourloom System";
    CreateDirectoryA(programFolder_.c_str(), nullptr);
    std::string package = HostPath(HL_PACKAGE_DIR);
    CopyFileA((package + "\\Modules\\Hourloom.exe").c_str(), programPath().c_str(), FALSE);
    CreateDirectoryA((programFolder_ + "\\Client DB Folder").c_str(), nullptr);
    if (withPlugins) CopyMatchingFiles(package + "\\PlugIns", programFolder_ + "\\PlugIns", "*.qvl");
}

void Installation::ResetSettings() {
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof windows);
    std::string settings = std::string(windows) + "\\Hourloom Settings";
    CreateDirectoryA(settings.c_str(), nullptr);
    Preferences prefs;
    SetDefaultPreferences(prefs);
    WritePreferencesFile((settings + "\\HL_Pref.bin").c_str(), prefs);
}
