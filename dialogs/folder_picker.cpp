/*
 * Asks the user for a folder through the replaceable g_folderBrowser, which is the shell's folder
 * dialog by default. BrowseForExportFolder always calls through that pointer and hands back the
 * path with a trailing backslash.
 */
#include "dialogs/folder_picker.h"

#include <shlobj.h>

#include <cstring>

#include "foundation/work_slices.h"

namespace {
constexpr char kBrowseTitle[] = "Select iCalendar Folder";
}  // namespace

bool ShowShellFolderBrowser(const char* title, char* path, size_t size) {
    BROWSEINFOA info = {};
    info.lpszTitle = title;  // no owner, rooted at the desktop, no flags
    WorkInProgress modal;
    LPITEMIDLIST item = SHBrowseForFolderA(&info);
    if (!item) return false;
    char chosen[MAX_PATH] = {};
    bool isFolder = SHGetPathFromIDListA(item, chosen) && chosen[0];
    CoTaskMemFree(item);
    // A path that would not fit in `size` with its terminator counts as no choice, and `path` is
    // left untouched.
    if (!isFolder || strlen(chosen) >= size) return false;
    strcpy(path, chosen);
    return true;
}

FolderBrowserFn g_folderBrowser = ShowShellFolderBrowser;

bool BrowseForExportFolder(char* path, size_t size) {
    if (size == 0) return false;
    path[0] = '\0';
    char chosen[MAX_PATH + 1] = {};
    if (!g_folderBrowser(kBrowseTitle, chosen, sizeof chosen) || !chosen[0]) return false;
    size_t length = strlen(chosen);
    // A drive's root already ends in a backslash ("C:\").
    bool needsSlash = chosen[length - 1] != '\\';
    // Room is needed for the path, an added backslash and the terminator: "C:\Work" (7 characters)
    // needs 9 bytes, so a size of 8 fails with `path` left empty.
    if (length + (needsSlash ? 1 : 0) + 1 > size) return false;
    strcpy(path, chosen);
    if (needsSlash) strcat(path, "\\");
    return true;
}
