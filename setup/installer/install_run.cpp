// The install run: package folder in, installed tree, shortcuts and the
// uninstall entry out. It runs on the user-interface thread in one go.
//
// Program files (the program, plug-ins, hook library, engine library and the
// uninstaller) are always replaced. Over a previous installation the user is
// asked whether the package's preferences, application types and skin should
// replace theirs; answered Yes, the old plug-ins that the package no longer
// has go too, so that they are not loaded for ever. The client tables and the
// journals waiting in "Log" are the user's booked time: whatever the answer,
// a table is only copied where there is none, and nothing is deleted there.
//
// The files go in together (InstallSwap): every one is copied first, and only
// when all copies are there are they swapped in, program files before
// settings. A run that fails before or during the swap leaves the installed
// files as they were.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <vector>

#include "setup/common/program_running.h"
#include "setup/common/real_location.h"
#include "setup/common/setup_paths.h"
#include "setup/common/setup_strings.h"
#include "setup/installer/install_swap.h"
#include "setup/installer/installer_state.h"

namespace {

std::string Text(UINT id) { return LoadSetupString(g_instance, id); }

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Creates the folder and any missing parents; true when it exists afterwards.
bool CreateFolderChain(const std::string& folder) {
    std::string path = WithoutTrailingSlash(folder);
    if (path.empty() || !FitsMaxPath(path)) return false;
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    size_t slash = path.find_last_of('\\');
    if (slash != std::string::npos && slash > 0) CreateFolderChain(path.substr(0, slash));
    return CreateDirectoryA(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// Whether a name ends in a pattern's ending ("*.qvl": ".qvl"), without regard
// to case. The system's own matching also looks at the short names, through
// which "*.qvl" matches "Notes.qvlsave" (short name "NOTES~1.QVL").
bool EndsAsPatternSays(const std::string& name, const std::string& pattern) {
    if (pattern.empty() || pattern[0] != '*') return true;
    std::string ending = pattern.substr(1);
    return name.size() > ending.size() && SamePath(name.substr(name.size() - ending.size()), ending);
}

// The files (not folders) of a folder that match a pattern ("*.qvl"), sorted:
// the file system's listing order is no order, and "the first match" must be stable.
std::vector<std::string> MatchingFiles(const std::string& folder, const std::string& pattern) {
    std::vector<std::string> names;
    std::string search = JoinPath(folder, pattern);
    if (!FitsMaxPath(search)) return names;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(search.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && EndsAsPatternSays(found.cFileName, pattern))
            names.push_back(found.cFileName);
    } while (FindNextFileA(find, &found));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

struct InstallPaths {
    std::string package;       // the unpacked package: the current folder
    std::string windows;
    std::string programs;      // the Start-menu Programs folder
    std::string startup;       // the folder whose shortcuts start at log-on
    std::string startMenu;     // programs \ product
    std::string settings;      // windows \ "Hourloom Settings"
    std::string program;       // install folder + "Hourloom System"
    std::string packageModules;
    std::string packagePlugins;
    bool replaceSettings = false;  // the user's Yes to replacing a previous installation's files
};

// The package must hold the starting preferences; anything else means the
// installer was started outside an unpacked package. Read access is enough:
// the package may be on read-only media.
bool PackageIsThere(const InstallPaths& paths) {
    std::string prefs = JoinPath(JoinPath(paths.package, Text(IDS_PREFERENCES_FOLDER)), Text(IDS_PREFS_FILE));
    HANDLE file = CreateFileA(prefs.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

bool MakePaths(InstallPaths& paths) {
    char current[MAX_PATH] = "";
    DWORD length = GetCurrentDirectoryA(sizeof current, current);
    if (length == 0 || length >= sizeof current) return false;
    paths.package = current;
    paths.windows = WindowsFolder();
    paths.programs = ProgramsFolder(g_mainWindow);
    paths.startup = StartupFolder(g_mainWindow, true);
    // Without a Start menu there are no shortcuts (reported at the end); a
    // path joined to an empty folder would point at the drive's root instead.
    if (!paths.programs.empty()) paths.startMenu = JoinPath(paths.programs, Text(IDS_PRODUCT));
    if (!paths.windows.empty()) paths.settings = JoinPath(paths.windows, Text(IDS_SETTINGS_FOLDER));
    paths.program = JoinPath(g_installFolder, Text(IDS_PROGRAM_FOLDER));
    paths.packageModules = JoinPath(paths.package, Text(IDS_MODULES_FOLDER));
    paths.packagePlugins = JoinPath(paths.package, Text(IDS_PLUGINS_FOLDER));
    return true;
}

// A previous installation left its preferences: the user says whether the
// package's settings files and skin replace the ones there.
bool AskToReplacePrevious(const InstallPaths& paths) {
    if (paths.settings.empty() || !Exists(JoinPath(paths.settings, Text(IDS_PREFS_FILE)))) return false;
    return MessageBoxA(g_mainWindow, Text(IDS_REPLACE_PREVIOUS).c_str(), Text(IDS_PRODUCT).c_str(),
                       MB_YESNO | MB_ICONQUESTION) == IDYES;
}

Overwrite SettingsOverwrite(const InstallPaths& paths) {
    return paths.replaceSettings ? Overwrite::Replace : Overwrite::OnlyWhereMissing;
}

// Every file the package brings, in the order they are swapped in: program
// files first, so that settings are never the package's while the program
// is still the old one. Returns 0, or the failure for a piece the package
// lacks; *plugins gets the names of the plug-ins and the hook library.
UINT AddPackageFiles(const InstallPaths& paths, InstallSwap& files, std::vector<std::string>* plugins) {
    // The program goes by its own name: the package's Modules folder also
    // holds the uninstaller, and the main program finds its folder by that name.
    std::string program = Text(IDS_PRODUCT) + ".exe";
    if (!Exists(JoinPath(paths.packageModules, program))) return IDS_FAIL_PROGRAM;
    files.Add(JoinPath(paths.packageModules, program), JoinPath(paths.program, program), Overwrite::Replace,
              IDS_FAIL_PROGRAM);

    std::string pluginFolder = JoinPath(paths.program, Text(IDS_PLUGINS_FOLDER));
    *plugins = MatchingFiles(paths.packagePlugins, Text(IDS_PLUGIN_PATTERN));
    std::vector<std::string> hook = MatchingFiles(paths.packagePlugins, Text(IDS_HOOK_PATTERN));
    if (plugins->empty() || hook.empty()) return IDS_FAIL_PLUGINS;
    plugins->push_back(hook[0]);
    for (const std::string& name : *plugins)
        files.Add(JoinPath(paths.packagePlugins, name), JoinPath(pluginFolder, name), Overwrite::Replace,
                  IDS_FAIL_PLUGINS);

    std::string engine = Text(IDS_ENGINE_FILE);
    if (!Exists(JoinPath(paths.packageModules, engine))) return IDS_FAIL_ENGINE;
    files.Add(JoinPath(paths.packageModules, engine), JoinPath(paths.program, engine), Overwrite::Replace,
              IDS_FAIL_ENGINE);

    // The program falls back to its built-in skin, so a missing one is no failure.
    files.Add(JoinPath(paths.packageModules, "skin.bmp"), JoinPath(paths.program, "skin.bmp"),
              SettingsOverwrite(paths), 0);
    if (paths.settings.empty()) return IDS_FAIL_PREFS;
    std::string preferences = JoinPath(paths.package, Text(IDS_PREFERENCES_FOLDER));
    for (UINT file : {IDS_PREFS_FILE, IDS_TYPES_FILE})
        files.Add(JoinPath(preferences, Text(file)), JoinPath(paths.settings, Text(file)), SettingsOverwrite(paths),
                  IDS_FAIL_PREFS);

    std::string tablesFrom = JoinPath(paths.package, Text(IDS_DATABASE_FOLDER));
    std::string tablesTo = JoinPath(paths.program, Text(IDS_DATABASE_FOLDER));
    for (UINT pattern : {IDS_INDEX_PATTERN, IDS_TABLE_PATTERN}) {
        std::vector<std::string> tables = MatchingFiles(tablesFrom, Text(pattern));
        if (tables.empty()) return IDS_FAIL_DATABASE;
        for (const std::string& name : tables)
            files.Add(JoinPath(tablesFrom, name), JoinPath(tablesTo, name), Overwrite::OnlyWhereMissing,
                      IDS_FAIL_DATABASE);
    }
    return 0;
}

// A run killed half-way left its temporary copies beside the files it was
// replacing.
void RemoveLeftoversOfKilledRun(const InstallPaths& paths) {
    for (UINT folder : {IDS_PLUGINS_FOLDER, IDS_DATABASE_FOLDER})
        RemoveSwapLeftovers(JoinPath(paths.program, Text(folder)));
    RemoveSwapLeftovers(paths.program);
    if (!paths.settings.empty()) RemoveSwapLeftovers(paths.settings);
    // The Windows folder is not ours: only the uninstaller's own copies.
    if (!paths.windows.empty()) RemoveSwapLeftovers(paths.windows, kUninstallerName);
}

// The old version's plug-ins and hook libraries that the package no longer
// has, once the package's own are in place. Never through a link.
void RemoveRetiredPlugins(const InstallPaths& paths, const std::vector<std::string>& installed) {
    Place folder = Inside(PlaceOf(paths.program), Text(IDS_PLUGINS_FOLDER));
    for (UINT pattern : {IDS_PLUGIN_PATTERN, IDS_HOOK_PATTERN})
        for (const std::string& name : MatchingFiles(folder.path, Text(pattern))) {
            bool current = std::any_of(installed.begin(), installed.end(),
                                       [&name](const std::string& own) { return SamePath(own, name); });
            if (!current) RemoveIfInPlace(Inside(folder, name));
        }
}

HRESULT ShortcutInOwnApartment(const std::string& target, const std::string& shortcut,
                               const std::string& description, const char* arguments) {
    HRESULT init = CoInitialize(nullptr);
    HRESULT result = CreateShortcut(target, shortcut, description, arguments);
    if (SUCCEEDED(init)) CoUninitialize();
    return result;
}

// The program's Start-menu and Startup shortcuts: 0, or the failure to
// report once everything else is done.
UINT MakeProgramShortcuts(const InstallPaths& paths) {
    if (paths.programs.empty()) return IDS_FAIL_STARTUP_LINK;
    std::string name = Text(IDS_PRODUCT) + ".exe";
    std::string target = JoinPath(paths.program, name);
    bool linked = SUCCEEDED(ShortcutInOwnApartment(target, JoinPath(paths.startMenu, name + ".lnk"), target, nullptr));
    // Only the system's Startup folder starts anything at log-on: a folder
    // named "Startup" in the Programs menu is an ordinary menu on a localised
    // or redirected system.
    linked &= !paths.startup.empty() &&
              SUCCEEDED(ShortcutInOwnApartment(target, JoinPath(paths.startup, name + ".lnk"), paths.package, nullptr));
    return linked ? 0 : IDS_FAIL_STARTUP_LINK;
}

// The uninstaller lies in the Windows folder and is called with the install
// folder, quoted and without its final backslash (a backslash before the
// closing quote would escape it). 0, or the failure to report: the
// uninstaller's copy, else the uninstall entry.
UINT InstallUninstaller(const InstallPaths& paths) {
    std::string uninstaller = JoinPath(paths.windows, kUninstallerName);
    bool copied = false;
    if (!paths.windows.empty()) {
        InstallSwap file;
        file.Add(JoinPath(paths.packageModules, kUninstallerName), uninstaller, Overwrite::Replace,
                 IDS_FAIL_UNINSTALLER);
        bool restored = true;
        copied = file.Prepare() == 0 && file.Commit(&restored) == 0;
    }
    std::string arguments = "\"" + WithoutTrailingSlash(g_installFolder) + "\"";
    // The uninstall entry is the way back; its shortcut is a convenience.
    if (!paths.startMenu.empty())
        ShortcutInOwnApartment(uninstaller, JoinPath(paths.startMenu, std::string(kUninstallerName) + ".lnk"),
                               "Uninstall " + Text(IDS_PRODUCT), arguments.c_str());

    std::string command = uninstaller + " " + arguments;
    std::string product = Text(IDS_PRODUCT);
    HKEY uninstallKey = nullptr, entry = nullptr;
    bool written = false;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kUninstallKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &uninstallKey,
                        nullptr) == ERROR_SUCCESS) {
        if (RegCreateKeyExA(uninstallKey, product.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &entry,
                            nullptr) == ERROR_SUCCESS) {
            written = RegSetValueExA(entry, "DisplayName", 0, REG_SZ, reinterpret_cast<const BYTE*>(product.c_str()),
                                     static_cast<DWORD>(product.size() + 1)) == ERROR_SUCCESS;
            written &= RegSetValueExA(entry, "UninstallString", 0, REG_SZ,
                                      reinterpret_cast<const BYTE*>(command.c_str()),
                                      static_cast<DWORD>(command.size() + 1)) == ERROR_SUCCESS;
            RegFlushKey(entry);
            RegCloseKey(entry);
        }
        RegFlushKey(uninstallKey);
        RegCloseKey(uninstallKey);
    }
    if (!copied) return IDS_FAIL_UNINSTALLER;
    return written ? 0 : IDS_FAIL_UNINSTALL_ENTRY;
}

}  // namespace

InstallResult RunInstall() {
    InstallPaths paths;
    if (!MakePaths(paths) || !PackageIsThere(paths)) return {IDS_NO_PACKAGE, 0, ""};
    paths.replaceSettings = AskToReplacePrevious(paths);
    // Hourloom may have been started while the question was up: it would hold
    // the files about to be replaced and write its settings over the new ones.
    if (HourloomIsRunning()) return {IDS_PROGRAM_RUNNING, 0, ""};
    if (!paths.startMenu.empty()) CreateFolderChain(paths.startMenu);
    if (!paths.settings.empty()) CreateFolderChain(paths.settings);
    for (UINT folder : {IDS_LOG_FOLDER, IDS_SENT_FOLDER, IDS_PLUGINS_FOLDER, IDS_DATABASE_FOLDER})
        CreateFolderChain(JoinPath(paths.program, Text(folder)));
    RemoveLeftoversOfKilledRun(paths);

    InstallSwap files;
    std::vector<std::string> plugins;
    UINT failure = AddPackageFiles(paths, files, &plugins);
    // The uninstaller is copied last, but what lies in its way must stop the
    // run before anything is copied.
    std::string inTheWay = paths.windows.empty() ? "" : TemporaryNameInTheWay(JoinPath(paths.windows, kUninstallerName));
    if (failure == 0 && !inTheWay.empty()) failure = IDS_TEMPORARY_IN_THE_WAY;
    if (failure == 0) failure = files.Prepare();
    if (failure != 0) {
        if (inTheWay.empty()) inTheWay = files.blocked();
        return {failure, IDS_NOTHING_REPLACED, inTheWay.empty() ? "" : inTheWay + "."};
    }
    bool restored = true;
    if (UINT failed = files.Commit(&restored))
        return {failed, restored ? IDS_NOTHING_REPLACED : IDS_PARTLY_REPLACED, ""};
    g_installedProgramPath = JoinPath(paths.program, Text(IDS_PRODUCT) + ".exe");
    if (paths.replaceSettings) RemoveRetiredPlugins(paths, plugins);

    // Failures that do not stop the run are reported once everything else is done.
    UINT deferred = MakeProgramShortcuts(paths);
    UINT uninstaller = InstallUninstaller(paths);
    return {deferred != 0 ? deferred : uninstaller, 0, ""};
}

HRESULT CreateShortcut(const std::string& target, const std::string& shortcut, const std::string& description,
                       const char* arguments) {
    IShellLinkA* link = nullptr;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                      reinterpret_cast<void**>(&link));
    if (FAILED(result)) return result;
    link->SetPath(target.c_str());
    link->SetDescription(description.c_str());
    if (arguments) link->SetArguments(arguments);
    IPersistFile* file = nullptr;
    result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (FAILED(result)) {
        link->Release();
        return result;
    }
    WCHAR widePath[MAX_PATH];
    if (!FitsMaxPath(shortcut) || !MultiByteToWideChar(CP_ACP, 0, shortcut.c_str(), -1, widePath, MAX_PATH))
        result = E_INVALIDARG;
    else
        result = file->Save(widePath, TRUE);
    file->Release();
    link->Release();
    return result;
}

void LaunchInstalledProgram(const std::string& programPath) {
    // Started in its own folder, so the unpacked package can be deleted while it runs.
    std::string folder = programPath.substr(0, programPath.find_last_of('\\'));
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (CreateProcessA(programPath.c_str(), nullptr, nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                       folder.c_str(), &startup, &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
}
