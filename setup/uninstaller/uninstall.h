// Removing an installation: the settings folder, the program folder with its
// four data folders, the shortcuts, the Start-menu folder and the registry keys.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

struct UninstallReport {
    // Files of ours that could not be deleted (a running program holds them):
    // the removal is not complete.
    std::vector<std::string> notRemoved;
    // Folders kept because they hold folders that we did not put there.
    std::vector<std::string> keptFolders;
    // The user's task history and journal folders, kept at the user's word.
    std::vector<std::string> keptData;
};

// The folder that the uninstall entry names (the argument of its
// UninstallString, without a final backslash); "" without an entry.
std::string RegisteredInstallFolder();
// True when the folder is an installation of ours: the registered one, or one
// that holds the program folder with the program in it. Nothing else is ever
// emptied, whatever the argument says.
bool IsInstallation(HINSTANCE instance, const std::string& folder);
// True while the main program runs (its main window is there): it writes its
// settings back when it ends, and holds its files.
bool ProgramIsRunning();

// The program folder's task history and undelivered journals that removing
// the installation would delete: the folders that hold at least one file.
std::vector<std::string> UserDataFolders(HINSTANCE instance, const std::string& installedFolder);

// installedFolder: an installation (IsInstallation), checked by the caller.
// keepUserData keeps the task history and the undelivered journals.
UninstallReport Uninstall(HINSTANCE instance, const std::string& installedFolder, bool keepUserData);
