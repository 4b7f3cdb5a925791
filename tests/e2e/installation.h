// A working installation of the built program in a temporary folder, laid
// out as the installer leaves it.
#pragma once
#include <string>

#include "support/temp_dir.h"

struct Preferences;

class Installation {
public:
    // withPlugins: whether the "PlugIns" folder exists, with every file of
    // the package's PlugIns folder (the plug-ins and the hook library).
    // programFile: the program installed as Hourloom.exe; the package's when
    // empty (the crash tests install the test build of the program).
    explicit Installation(bool withPlugins = true, const std::string& programFile = std::string());
    const std::string& programFolder() const { return programFolder_; }
    std::string programPath() const { return programFolder_ + "\\Hourloom.exe"; }
    // What the built package lacks of the files an installation copies from
    // it (the program, the table engine, every plug-in and the hook
    // library), by their names in the package; empty when it is whole.
    static std::string MissingFromPackage();
    // The settings folder under the Windows folder.
    static std::string SettingsFolder();
    // Writes default preferences into the settings folder.
    static void ResetSettings();
    // Writes these preferences into the settings folder instead. Either
    // empties the settings folder first.
    static void WriteSettings(const Preferences& prefs);

private:
    TempDir root_;
    std::string programFolder_;
};
