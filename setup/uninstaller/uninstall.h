// Removing an installation: the settings folder, the program folder with its
// four data folders, the shortcuts, the Start-menu folder and the registry keys.
// Nothing is deleted through a link: a folder or file of the installation
// that really lies elsewhere is left as it is, with what it leads to.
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
    // The person's task history, journals and cache files, kept at their word.
    std::vector<std::string> keptData;
    // Links found in the installation, left in place: "<path> (a link to <where>)".
    std::vector<std::string> links;
    // The folder of the registered installation, when the one removed was
    // another; its settings, shortcuts and keys are then kept.
    std::string registeredFolder;
    // What was kept because it belongs to the registered installation.
    std::vector<std::string> keptForRegistered;
};

// The folder that the uninstall entry names (the argument of its
// UninstallString, without a final backslash); "" without an entry.
std::string RegisteredInstallFolder();
// True when the folder is an installation of ours: the registered one, or one
// that really holds the program folder with the program in it. Nothing else
// is ever emptied, whatever the argument says.
bool IsInstallation(HINSTANCE instance, const std::string& folder);

// What of the person's removing the installation would delete: the program
// folder's task history, its journals (waiting in "Log", set aside in
// "Log\Damaged", delivered to the default server folder), each only when it
// holds a file, and the cache file of open tasks with its set-aside copies.
// Only what really lies in the installation: a link's far end is never deleted.
std::vector<std::string> UserData(HINSTANCE instance, const std::string& installedFolder);

// installedFolder: an installation (IsInstallation), checked by the caller.
// keepUserData keeps what UserData lists; everything else of the program's
// own folders goes either way. The settings folder, the shortcuts, the
// user's registry key and the uninstall entry are shared by every copy of the
// program on the machine: they go only with the registered installation, or
// when none is registered.
UninstallReport Uninstall(HINSTANCE instance, const std::string& installedFolder, bool keepUserData);
