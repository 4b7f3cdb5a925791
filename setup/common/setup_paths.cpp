/*
 * Path helpers for the setup programs: joining and trimming backslashes, judging a folder the user
 * typed as absolute, below a root and short enough, and reading system folders and string-table
 * text into MAX_PATH buffers, giving "" when the system returns nothing.
 */
#include "setup/common/setup_paths.h"

#include <shlobj.h>

std::string JoinPath(const std::string& folder, const std::string& name) {
    // With an empty name this just gives the folder one final backslash: "C:\X\\" becomes "C:\X\".
    return WithoutTrailingSlash(folder) + "\\" + name;
}

std::string WithoutTrailingSlash(const std::string& folder) {
    size_t end = folder.size();
    while (end > 0 && folder[end - 1] == '\\') --end;
    return folder.substr(0, end);
}

bool FitsMaxPath(const std::string& path) { return path.size() < MAX_PATH; }

namespace {
bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
}  // namespace

FolderCheck CheckInstallFolder(const std::string& folder) {
    std::string trimmed = WithoutTrailingSlash(folder);
    if (folder.empty()) return FolderCheck::Empty;
    if (trimmed.size() > kMaxInstallFolder) return FolderCheck::TooLong;
    if (trimmed.size() >= 2 && IsDriveLetter(trimmed[0]) && trimmed[1] == ':') {
        // "C:" alone is the drive's root once the backslashes are gone;
        // "C:folder" is relative to that drive's current folder.
        if (trimmed.size() == 2) return folder.size() > 2 ? FolderCheck::Root : FolderCheck::Relative;
        return trimmed[2] == '\\' ? FolderCheck::Ok : FolderCheck::Relative;
    }
    if (folder.compare(0, 2, "\\\\") == 0) {
        // A share needs "\\server\share\folder": server and share alone are its root.
        size_t server = trimmed.find('\\', 2);
        // server == 2 means the server name is empty, as in "\\\x".
        if (server == std::string::npos || server == 2) return FolderCheck::Relative;
        size_t share = trimmed.find('\\', server + 1);
        // "\\srv\share" is Root; "\\srv\share\x" is Ok.
        return share == std::string::npos ? FolderCheck::Root : FolderCheck::Ok;
    }
    return trimmed.empty() ? FolderCheck::Root : FolderCheck::Relative;
}

std::string LoadSetupString(HINSTANCE instance, UINT id) {
    char text[MAX_PATH] = "";
    // A missing id leaves the buffer "", and longer texts are cut to fit it.
    LoadStringA(instance, id, text, sizeof text);
    return text;
}

std::string ProgramsFolder(HWND owner) {
    char path[MAX_PATH] = "";
    if (!SHGetSpecialFolderPathA(owner, path, CSIDL_PROGRAMS, FALSE)) return "";
    return path;
}

std::string StartupFolder(HWND owner, bool create) {
    char path[MAX_PATH] = "";
    if (!SHGetSpecialFolderPathA(owner, path, CSIDL_STARTUP, create ? TRUE : FALSE)) return "";
    return path;
}

std::string WindowsFolder() {
    char path[MAX_PATH] = "";
    UINT length = GetWindowsDirectoryA(path, sizeof path);
    // A length of at least the buffer size is the size needed, not a path.
    if (length == 0 || length >= sizeof path) return "";
    return path;
}
