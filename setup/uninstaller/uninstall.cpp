#include "setup/uninstaller/uninstall.h"

#include "setup/common/setup_paths.h"
#include "setup/common/setup_strings.h"

namespace {

bool IsOneOf(const std::string& name, const std::vector<std::string>& names) {
    for (const std::string& own : names)
        if (lstrcmpiA(own.c_str(), name.c_str()) == 0) return true;
    return false;
}

bool IsFolder(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Deletes the files of one folder, then the folder. Sub-folders are never
// entered: whatever they hold is not ours to delete, and they keep the
// folder in place. ownFolders are the sub-folders removed on their own before;
// one of them still there has already been reported.
void EmptyAndRemoveFolder(const std::string& folder, const std::vector<std::string>& ownFolders,
                          UninstallReport& report) {
    if (!FitsMaxPath(JoinPath(folder, "*.*")) || !IsFolder(folder)) return;
    bool hasFolders = false;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(JoinPath(folder, "*.*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            if (name == "." || name == "..") continue;
            std::string path = JoinPath(folder, name);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                hasFolders |= !IsOneOf(name, ownFolders);
            else if (!FitsMaxPath(path) || !DeleteFileA(path.c_str()))
                report.notRemoved.push_back(path);
        } while (FindNextFileA(find, &found));
        FindClose(find);
    }
    if (!RemoveDirectoryA(folder.c_str()) && IsFolder(folder) && hasFolders) report.keptFolders.push_back(folder);
}

void DeleteShortcut(const std::string& path, UninstallReport& report) {
    if (FitsMaxPath(path) && GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES &&
        !DeleteFileA(path.c_str()))
        report.notRemoved.push_back(path);
}

// Deletes one registry key with whatever it holds; one that is not there is
// already removed. The parent stays: it may hold other programs' keys.
void DeleteKey(HKEY root, const char* parent, const char* name, const std::string& shownName,
               UninstallReport& report) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, parent, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
    LONG result = RegDeleteTreeA(key, name);
    RegFlushKey(key);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND) report.notRemoved.push_back(shownName);
}

bool IsFile(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool HoldsAFile(const std::string& folder) {
    std::string search = JoinPath(folder, "*.*");
    if (!FitsMaxPath(search)) return false;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(search.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return false;
    bool file = false;
    do {
        file = !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    } while (!file && FindNextFileA(find, &found));
    FindClose(find);
    return file;
}

bool SameFolder(const std::string& a, const std::string& b) {
    return lstrcmpiA(WithoutTrailingSlash(a).c_str(), WithoutTrailingSlash(b).c_str()) == 0;
}

}  // namespace

std::string RegisteredInstallFolder() {
    std::string entry = std::string(kUninstallKey) + "\\" + kProductKey;
    char command[1024] = "";
    DWORD size = sizeof command;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, entry.c_str(), "UninstallString", RRF_RT_REG_SZ, nullptr, command, &size) !=
        ERROR_SUCCESS)
        return "";
    // The installer writes: <uninstaller> "<installed folder>"
    std::string text = command;
    size_t open = text.find('"');
    size_t close = open == std::string::npos ? std::string::npos : text.find('"', open + 1);
    if (close == std::string::npos) return "";
    return WithoutTrailingSlash(text.substr(open + 1, close - open - 1));
}

bool IsInstallation(HINSTANCE instance, const std::string& folder) {
    std::string registered = RegisteredInstallFolder();
    if (!registered.empty() && SameFolder(registered, folder)) return true;
    std::string program = JoinPath(folder, LoadSetupString(instance, IDS_PROGRAM_FOLDER));
    return IsFolder(program) && IsFile(JoinPath(program, LoadSetupString(instance, IDS_PRODUCT) + ".exe"));
}

bool ProgramIsRunning() { return FindWindowA(kProgramWindowClass, nullptr) != nullptr; }

std::vector<std::string> UserDataFolders(HINSTANCE instance, const std::string& installedFolder) {
    std::string program = JoinPath(installedFolder, LoadSetupString(instance, IDS_PROGRAM_FOLDER));
    std::vector<std::string> folders;
    for (UINT name : {IDS_DATABASE_FOLDER, IDS_LOG_FOLDER}) {
        std::string folder = JoinPath(program, LoadSetupString(instance, name));
        if (HoldsAFile(folder)) folders.push_back(folder);
    }
    return folders;
}

UninstallReport Uninstall(HINSTANCE instance, const std::string& installedFolder, bool keepUserData) {
    UninstallReport report;
    auto text = [instance](UINT id) { return LoadSetupString(instance, id); };
    std::string programs = ProgramsFolder(nullptr);
    std::string startup = StartupFolder(nullptr, false);
    std::string windows = WindowsFolder();
    std::string product = text(IDS_PRODUCT);

    if (!windows.empty()) EmptyAndRemoveFolder(JoinPath(windows, text(IDS_SETTINGS_FOLDER)), {}, report);
    std::string program = JoinPath(installedFolder, text(IDS_PROGRAM_FOLDER));
    std::vector<std::string> dataFolders;
    for (UINT folder : {IDS_LOG_FOLDER, IDS_SENT_FOLDER, IDS_PLUGINS_FOLDER, IDS_DATABASE_FOLDER}) {
        dataFolders.push_back(text(folder));
        std::string path = JoinPath(program, dataFolders.back());
        bool userData = folder == IDS_LOG_FOLDER || folder == IDS_DATABASE_FOLDER;
        if (!keepUserData || !userData) EmptyAndRemoveFolder(path, {}, report);
    }
    if (keepUserData)
        for (UINT folder : {IDS_DATABASE_FOLDER, IDS_LOG_FOLDER})
            if (IsFolder(JoinPath(program, text(folder)))) report.keptData.push_back(JoinPath(program, text(folder)));
    EmptyAndRemoveFolder(program, dataFolders, report);

    std::string shortcut = product + ".exe.lnk";
    if (!startup.empty()) DeleteShortcut(JoinPath(startup, shortcut), report);
    if (!programs.empty()) {
        std::string startMenu = JoinPath(programs, product);
        DeleteShortcut(JoinPath(JoinPath(programs, kMenuStartupFolderName), shortcut), report);
        DeleteShortcut(JoinPath(startMenu, shortcut), report);
        DeleteShortcut(JoinPath(startMenu, std::string(kUninstallerName) + ".lnk"), report);
        RemoveDirectoryA(startMenu.c_str());
    }

    DeleteKey(HKEY_CURRENT_USER, kCompanyKey, kProductKey,
              std::string("HKEY_CURRENT_USER\\") + kCompanyKey + "\\" + kProductKey, report);
    // The uninstall entry is the user's way back to what is left: it goes
    // only when everything else went.
    if (report.notRemoved.empty())
        DeleteKey(HKEY_LOCAL_MACHINE, kUninstallKey, kProductKey,
                  std::string("HKEY_LOCAL_MACHINE\\") + kUninstallKey + "\\" + kProductKey, report);
    return report;
}
