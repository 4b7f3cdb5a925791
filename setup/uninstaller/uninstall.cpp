#include "setup/uninstaller/uninstall.h"

#include <algorithm>

#include "setup/common/real_location.h"
#include "setup/common/setup_paths.h"
#include "setup/common/setup_strings.h"

namespace {

bool IsOneOf(const std::string& name, const std::vector<std::string>& names) {
    for (const std::string& own : names)
        if (SamePath(own, name)) return true;
    return false;
}

bool IsFolder(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string LinkLine(const std::string& path, const std::string& real) {
    return path + " (a link to " + real + ")";
}

// A place that exists but lies elsewhere is a link: it is reported and left.
// True when the place is really where it belongs.
bool CheckPlace(const Place& place, UninstallReport& report) {
    std::string real;
    if (IsWhereExpected(place, &real)) return true;
    if (!real.empty()) report.links.push_back(LinkLine(place.path, real));
    return false;
}

// Deletes one file of ours; what it is not ours to delete stays.
void RemoveFile(const Place& file, UninstallReport& report) {
    std::string real;
    switch (RemoveIfInPlace(file, &real)) {
    case Removal::Removed:
    case Removal::Missing: break;
    case Removal::Elsewhere: report.links.push_back(LinkLine(file.path, real)); break;
    case Removal::Failed: report.notRemoved.push_back(file.path); break;
    }
}

// Deletes the files of one folder, except those in kept, then the folder.
// Sub-folders are never entered: whatever they hold is not ours to delete,
// and they keep the folder in place. ownFolders are the sub-folders removed
// (or kept, or reported) on their own before. A folder that really lies
// elsewhere is not entered at all.
void EmptyAndRemoveFolder(const Place& folder, const std::vector<std::string>& ownFolders,
                          UninstallReport& report, const std::vector<std::string>& kept = {}) {
    if (!FitsMaxPath(JoinPath(folder.path, "*.*")) || !IsFolder(folder.path) || !CheckPlace(folder, report)) return;
    bool hasFolders = false;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(JoinPath(folder.path, "*.*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            if (name == "." || name == "..") continue;
            Place entry = Inside(folder, name);
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
                if (!IsOneOf(entry.path, kept)) RemoveFile(entry, report);
            } else if (!IsOneOf(name, ownFolders) && CheckPlace(entry, report)) {
                hasFolders = true;
            }
        } while (FindNextFileA(find, &found));
        FindClose(find);
    }
    if (RemoveIfInPlace(folder) != Removal::Removed && IsFolder(folder.path) && hasFolders)
        report.keptFolders.push_back(folder.path);
}

// A folder of ours with the folders that the program makes inside it: those
// go first, with the files they hold.
void RemoveFolderWith(const Place& folder, const std::vector<std::string>& inner, UninstallReport& report) {
    if (IsFolder(folder.path) && IsWhereExpected(folder))
        for (const std::string& name : inner) EmptyAndRemoveFolder(Inside(folder, name), {}, report);
    EmptyAndRemoveFolder(folder, inner, report);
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

bool KeyExists(HKEY root, const std::string& key) {
    HKEY opened = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    RegCloseKey(opened);
    return true;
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

Place ProgramFolder(HINSTANCE instance, const std::string& installedFolder) {
    return Inside(PlaceOf(installedFolder), LoadSetupString(instance, IDS_PROGRAM_FOLDER));
}

// The program folder's folders, in the order they are removed, with the
// folder the program makes inside one of them.
constexpr UINT kProgramSubfolders[] = {IDS_LOG_FOLDER, IDS_SENT_FOLDER, IDS_PLUGINS_FOLDER, IDS_DATABASE_FOLDER,
                                       IDS_SERVER_FOLDER};
// Those that hold the person's data, in the order they are named to the
// person: the task history first.
constexpr UINT kPersonsFolders[] = {IDS_DATABASE_FOLDER, IDS_LOG_FOLDER, IDS_SERVER_FOLDER};

// The folders that the program makes inside one of its folders: the damaged
// journals it sets aside in "Log".
std::vector<std::string> InnerFolders(HINSTANCE instance, UINT folder) {
    if (folder == IDS_LOG_FOLDER) return {LoadSetupString(instance, IDS_DAMAGED_FOLDER)};
    return {};
}

// The cache file and the copies of it that the program set aside
// ("HL_Cache.bin.damaged", "HL_Cache.bin.damaged2", ...): every file whose
// name begins with the cache file's name and that really lies there.
std::vector<std::string> CacheFiles(HINSTANCE instance, const Place& program) {
    std::vector<std::string> files;
    std::string cache = LoadSetupString(instance, IDS_CACHE_FILE);
    std::string search = JoinPath(program.path, cache + "*");
    if (!FitsMaxPath(search)) return files;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(search.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return files;
    do {
        std::string name = found.cFileName;
        // The pattern also matches through short names.
        bool named = name.size() >= cache.size() && SamePath(name.substr(0, cache.size()), cache);
        Place file = Inside(program, name);
        if (named && !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsWhereExpected(file))
            files.push_back(file.path);
    } while (FindNextFileA(find, &found));
    FindClose(find);
    std::sort(files.begin(), files.end());
    return files;
}

std::string CurrentUserKey() { return std::string(kCompanyKey) + "\\" + kProductKey; }
std::string UninstallEntry() { return std::string(kUninstallKey) + "\\" + kProductKey; }

// The parts every copy of the program on this machine shares.
struct SharedParts {
    std::string settings;         // "" without a Windows folder
    std::string startup;          // the Startup shortcut; "" without a Startup folder
    std::string menuStartup;      // where earlier installers put it
    std::string startMenu;        // "" without a Start menu
    std::string shortcut;         // the program's shortcut's name there and in the Startup folder
};

SharedParts SharedPartsOf(HINSTANCE instance) {
    SharedParts parts;
    auto text = [instance](UINT id) { return LoadSetupString(instance, id); };
    parts.shortcut = text(IDS_PRODUCT) + ".exe.lnk";
    std::string windows = WindowsFolder(), programs = ProgramsFolder(nullptr), startup = StartupFolder(nullptr, false);
    if (!windows.empty()) parts.settings = JoinPath(windows, text(IDS_SETTINGS_FOLDER));
    if (!startup.empty()) parts.startup = JoinPath(startup, parts.shortcut);
    if (!programs.empty()) {
        parts.menuStartup = JoinPath(JoinPath(programs, kMenuStartupFolderName), parts.shortcut);
        parts.startMenu = JoinPath(programs, text(IDS_PRODUCT));
    }
    return parts;
}

// Each path is checked against where its own folder really is: the system's
// folders may lie anywhere, but what we put in them must be in them.
Place InSystemFolder(const std::string& path) {
    size_t slash = path.find_last_of('\\');
    return Inside(PlaceOf(path.substr(0, slash)), path.substr(slash + 1));
}

// The shortcuts, the Start-menu folder and the keys; the settings folder goes first, on its own.
void RemoveSharedParts(const SharedParts& parts, UninstallReport& report) {
    for (const std::string* shortcut : {&parts.startup, &parts.menuStartup})
        if (!shortcut->empty()) RemoveFile(InSystemFolder(*shortcut), report);
    if (!parts.startMenu.empty()) {
        Place startMenu = InSystemFolder(parts.startMenu);
        if (CheckPlace(startMenu, report)) {
            RemoveFile(Inside(startMenu, parts.shortcut), report);
            RemoveFile(Inside(startMenu, std::string(kUninstallerName) + ".lnk"), report);
            // Left when it holds anything else.
            RemoveIfInPlace(startMenu);
        }
    }
    DeleteKey(HKEY_CURRENT_USER, kCompanyKey, kProductKey, "HKEY_CURRENT_USER\\" + CurrentUserKey(), report);
    // The uninstall entry is the user's way back to what is left: it goes
    // only when everything else went.
    if (report.notRemoved.empty())
        DeleteKey(HKEY_LOCAL_MACHINE, kUninstallKey, kProductKey, "HKEY_LOCAL_MACHINE\\" + UninstallEntry(), report);
}

std::vector<std::string> SharedPartsThere(const SharedParts& parts) {
    std::vector<std::string> there;
    for (const std::string* path : {&parts.settings, &parts.startup, &parts.menuStartup, &parts.startMenu})
        if (!path->empty() && Exists(*path)) there.push_back(*path);
    if (KeyExists(HKEY_CURRENT_USER, CurrentUserKey())) there.push_back("HKEY_CURRENT_USER\\" + CurrentUserKey());
    if (KeyExists(HKEY_LOCAL_MACHINE, UninstallEntry())) there.push_back("HKEY_LOCAL_MACHINE\\" + UninstallEntry());
    return there;
}

}  // namespace

std::string RegisteredInstallFolder() {
    char command[1024] = "";
    DWORD size = sizeof command;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, UninstallEntry().c_str(), "UninstallString", RRF_RT_REG_SZ, nullptr, command,
                     &size) != ERROR_SUCCESS)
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
    if (!registered.empty() && SameLocation(registered, folder)) return true;
    // A program folder that is a link to another installation's does not make
    // this folder one.
    Place program = ProgramFolder(instance, folder);
    return IsWhereExpected(program) &&
           IsWhereExpected(Inside(program, LoadSetupString(instance, IDS_PRODUCT) + ".exe"));
}

std::vector<std::string> UserData(HINSTANCE instance, const std::string& installedFolder) {
    Place program = ProgramFolder(instance, installedFolder);
    std::vector<std::string> data;
    if (!IsWhereExpected(program)) return data;
    for (UINT name : kPersonsFolders) {
        Place folder = Inside(program, LoadSetupString(instance, name));
        if (!IsWhereExpected(folder)) continue;
        bool holds = HoldsAFile(folder.path);
        for (const std::string& inner : InnerFolders(instance, name)) {
            Place below = Inside(folder, inner);
            holds = holds || (IsWhereExpected(below) && HoldsAFile(below.path));
        }
        if (holds) data.push_back(folder.path);
    }
    for (const std::string& file : CacheFiles(instance, program)) data.push_back(file);
    return data;
}

UninstallReport Uninstall(HINSTANCE instance, const std::string& installedFolder, bool keepUserData) {
    UninstallReport report;
    auto text = [instance](UINT id) { return LoadSetupString(instance, id); };
    std::string registered = RegisteredInstallFolder();
    bool shared = registered.empty() || SameLocation(registered, installedFolder);
    SharedParts parts = SharedPartsOf(instance);
    // The settings folder holds only what the program writes for itself.
    if (shared && !parts.settings.empty())
        RemoveFolderWith(InSystemFolder(parts.settings), {text(IDS_MANAGER_FOLDER)}, report);

    Place program = ProgramFolder(instance, installedFolder);
    if (CheckPlace(program, report)) {
        std::vector<std::string> kept = keepUserData ? UserData(instance, installedFolder) : std::vector<std::string>{};
        std::vector<std::string> ownFolders;
        for (UINT name : kProgramSubfolders) {
            ownFolders.push_back(text(name));
            Place folder = Inside(program, ownFolders.back());
            if (!IsOneOf(folder.path, kept)) RemoveFolderWith(folder, InnerFolders(instance, name), report);
        }
        EmptyAndRemoveFolder(program, ownFolders, report, kept);
        report.keptData = kept;
    }

    if (shared) {
        RemoveSharedParts(parts, report);
    } else {
        report.registeredFolder = registered;
        report.keptForRegistered = SharedPartsThere(parts);
    }
    return report;
}
