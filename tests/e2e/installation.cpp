/*
 * Builds a working copy of the package in a temporary folder and manages the settings folder under
 * the Windows folder. The constructor copies the program (or the given build), the table engine,
 * the client database tables and, if asked, the plug-ins. MissingFromPackage checks those same
 * package files beforehand. ResetSettings and WriteSettings empty the settings folder and then
 * write only a preferences file, so each test starts from known settings.
 */
#include "e2e/installation.h"

#include <windows.h>

#include <sstream>
#include <vector>

#include "foundation/preferences.h"
#include "support/process.h"
#include "support/temp_dir.h"

Installation::Installation(bool withPlugins, const std::string& programFile) {
    programFolder_ = root_ / "Hourloom System";
    CreateDirectoryA(programFolder_.c_str(), nullptr);
    std::string package = HostPath(HL_PACKAGE_DIR);
    std::string program = programFile.empty() ? package + "\\Modules\\Hourloom.exe" : programFile;
    // FALSE lets each copy overwrite a file already at the destination.
    CopyFileA(program.c_str(), programPath().c_str(), FALSE);
    // The program is linked against the table engine, which lies beside it.
    CopyFileA((package + "\\Modules\\C4dll.dll").c_str(), (programFolder_ + "\\C4dll.dll").c_str(), FALSE);
    // The installer starts the client database with the package's empty tables.
    std::string tables = programFolder_ + "\\Client DB Folder";
    CreateDirectoryA(tables.c_str(), nullptr);
    CopyMatchingFiles(package + "\\Client DB Folder", tables, "*");
    if (withPlugins) {
        std::string plugins = programFolder_ + "\\PlugIns";
        CreateDirectoryA(plugins.c_str(), nullptr);
        CopyMatchingFiles(package + "\\PlugIns", plugins, "*");
    }
}

std::string Installation::MissingFromPackage() {
    std::vector<std::string> files = {"Modules\\Hourloom.exe", "Modules\\C4dll.dll", "PlugIns\\Quorvihook.vhk"};
    std::stringstream plugins(HL_PACKAGE_PLUGINS);
    // HL_PACKAGE_PLUGINS is split at commas: "A,B" adds PlugIns\QV_A.qvl and PlugIns\QV_B.qvl to
    // the list.
    for (std::string app; std::getline(plugins, app, ',');) files.push_back("PlugIns\\QV_" + app + ".qvl");
    std::string package = HostPath(HL_PACKAGE_DIR), missing;
    // Missing names are joined with ", ", e.g. "Modules\C4dll.dll, PlugIns\Quorvihook.vhk" when
    // both are absent.
    for (const std::string& file : files)
        if (!FileExists(package + "\\" + file)) missing += (missing.empty() ? "" : ", ") + file;
    return missing;
}

void Installation::ResetSettings() {
    Preferences prefs;
    SetDefaultPreferences(prefs);
    WriteSettings(prefs);
}

std::string Installation::SettingsFolder() {
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof windows);
    return std::string(windows) + "\\Hourloom Settings";
}

void Installation::WriteSettings(const Preferences& prefs) {
    std::string settings = SettingsFolder();
    CreateDirectoryA(settings.c_str(), nullptr);
    // Nothing an earlier test's run left there (its current task, its day
    // total) reaches the next one.
    for (const std::string& name : SortedFileNames(settings, "*")) DeleteFileA((settings + "\\" + name).c_str());
    WritePreferencesFile((settings + "\\HL_Pref.bin").c_str(), prefs);
}
