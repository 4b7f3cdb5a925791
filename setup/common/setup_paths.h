// Paths and names shared by the installer and the uninstaller. The two setup
// programs meet the main program only through these folder names, file names
// and registry keys; they share none of its code.
#pragma once
#include <windows.h>

#include <string>

// Product registry keys: the main program's per-user key and the entry that
// Add/Remove Programs lists.
constexpr char kCompanyKey[] = "Software\\Brindlecove";
constexpr char kProductKey[] = "Hourloom";
constexpr char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr char kUninstallerName[] = "uninstallHL.exe";
// Earlier installers put the Startup shortcut into Programs \ "Startup",
// which is the real Startup folder only on an English, unredirected system.
constexpr char kMenuStartupFolderName[] = "Startup";
// The main program's window class: one of its windows means it runs.
constexpr char kProgramWindowClass[] = "PlenwickC Class";

// The longest install folder we accept. Every installed file lies at most
// "Hourloom System\Client DB Folder\" plus a file name below it, and each
// such path must fit the system's MAX_PATH for the ANSI file functions.
constexpr size_t kMaxInstallFolder = 160;

// a + "\" + b, with exactly one backslash between them.
std::string JoinPath(const std::string& folder, const std::string& name);
// The text without its trailing backslashes ("C:\Program Files\" -> "C:\Program Files").
std::string WithoutTrailingSlash(const std::string& folder);
// True when the path fits the ANSI file functions (shorter than MAX_PATH).
bool FitsMaxPath(const std::string& path);

enum class FolderCheck {
    Ok,
    Empty,     // nothing typed, or a cancelled browse
    Relative,  // no drive letter or server share: it would depend on the current folder
    Root,      // a drive's or share's root: the installed tree must have a folder of its own
    TooLong,   // longer than kMaxInstallFolder, final backslashes not counted
};
// Whether a folder given by the user (with or without a final backslash) is
// one the setup programs may install into or remove from.
FolderCheck CheckInstallFolder(const std::string& folder);

// A string of the program's own string table ("" when missing).
std::string LoadSetupString(HINSTANCE instance, UINT id);
// The current user's Start-menu Programs folder, the folder whose shortcuts
// start at log-on (made when create is set and it is missing), and the
// Windows folder; "" when the system does not give one.
std::string ProgramsFolder(HWND owner);
std::string StartupFolder(HWND owner, bool create);
std::string WindowsFolder();
