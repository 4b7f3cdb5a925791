// The folder picker.
#pragma once
#include <windows.h>
#include <cstddef>

// The shell's folder browser. Fills `path` with the chosen folder's
// file-system path and returns true; false when the user cancelled or chose
// something that is no file-system folder. Replaceable so that tests answer
// it instead of a person.
typedef bool (*FolderBrowserFn)(const char* title, char* path, size_t size);
extern FolderBrowserFn g_folderBrowser;
bool ShowShellFolderBrowser(const char* title, char* path, size_t size);

// Asks the user for the server folder. On success the path, ending in a
// backslash, is in `path` and the result is true; false and an empty path when
// cancelled or when no file-system folder was chosen.
bool BrowseForExportFolder(char* path, size_t size);
