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
};

// installedFolder: the folder the user chose in the installer, checked by the
// caller (absolute, not a root, not over-long).
UninstallReport Uninstall(HINSTANCE instance, const std::string& installedFolder);
