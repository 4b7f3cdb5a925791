// Numbers of the texts in the program's string tables.
//
// The main program loads four sets of texts into fixed slots at start-up:
// slot n of a set holds string base + n, slot 0 stays empty. The ids below
// that fall inside a set are given as absolute string numbers; subtract the
// set's base for the slot (FileNameSlot does that for the file-name set).
//
// The installer and the uninstaller have a table of their own whose numbers
// overlap the main program's with other meanings; their ids live in
// namespace setup_strings and must not be used by the main program.
//
// Safe to include from a resource script: windres sees only the guard.

#ifndef HOURLOOM_RESOURCES_STRING_IDS_H
#define HOURLOOM_RESOURCES_STRING_IDS_H

#ifndef RC_INVOKED

// --- Main program: single texts ---------------------------------------------

constexpr int kStrProductName = 2000;     // "Hourloom": window title, box caption
constexpr int kStrHookLoadFailed = 2009;  // "Cannot load Quorvihook.vhk"

// --- Main program: file, folder and table names (10000 set) ----------------

constexpr int kFileNameBase = 10000;
constexpr int kFileNameCount = 37;  // slots 1..37

constexpr int kStrJournalPrefix = 10001;        // "HL", start of journal file names
constexpr int kStrLogFolder = 10004;            // "Log"
constexpr int kStrSentFolder = 10005;           // "Sent"
constexpr int kStrPluginFolder = 10006;         // "PlugIns"
constexpr int kStrPrefsFile = 10007;            // "HL_Pref.bin"
constexpr int kStrSessionFile = 10009;          // "HL_Hist.bin"
constexpr int kStrCacheFile = 10010;            // "HL_Cache.bin"
constexpr int kStrUndefinedDescription = 10011; // "<Undefined>"
constexpr int kStrTimeSeparator = 10012;        // ":"
constexpr int kStrAppTypesFile = 10014;         // "HL_Types.bin"
constexpr int kStrSettingsFolder = 10015;       // "Hourloom Settings"
constexpr int kStrJobTable = 10017;             // "job" (never opened)
constexpr int kStrAppTable = 10018;             // "app" (never opened)
constexpr int kStrCatTitleTable = 10019;        // "cattitle"
constexpr int kStrAppCatTable = 10020;          // "appcat"
constexpr int kStrCostCatTable = 10021;         // "costcat"
constexpr int kStrClientTable = 10022;          // "client"
constexpr int kStrJobListTable = 10023;         // "joblist"
constexpr int kStrRateNameTable = 10024;        // "ratename"
constexpr int kStrRatesTable = 10025;           // "rates" (never opened)
constexpr int kStrUsersTable = 10026;           // "users"
constexpr int kStrJobHistoryTable = 10027;      // "jobhistory"
constexpr int kStrTableExtension = 10028;       // ".dbf"
constexpr int kStrIndexExtension = 10029;       // ".cdx"
constexpr int kStrQuoteEscape = 10030;          // '+"'"+' (replaces ' in a query literal)
constexpr int kStrDatabaseFolder = 10032;       // "Client DB Folder"
constexpr int kStrManagerFolder = 10033;        // "Manager DB Folder"
constexpr int kStrManagerPrefsFile = 10034;     // "RM_Pref.bin" (never opened)
constexpr int kStrUserNameFile = 10036;         // "HL_User.txt"
constexpr int kStrServerFolder = 10037;         // "ServerFolder"

// Slot of a file-name id in the 10000 set.
constexpr int FileNameSlot(int id) { return id - kFileNameBase; }

// --- Main program: column names handed to the plug-ins (20000 set) ---------

constexpr int kColumnNameBase = 20000;
constexpr int kColumnNameCount = 13;  // slots 1..13: "Job#" .. "Mouse_Click"

// --- Main program: Task Viewer list headers ---------------------------------

constexpr int kViewerHeaderBase = 41000;   // column n's header is base + n
constexpr int kViewerHeaderCount = 8;      // columns 0..7
constexpr int kStrViewerNumberHeader = 41009;  // "Number", not shown

// --- Main program: user messages (50000 set) --------------------------------

constexpr int kMsgSlotBase = 50000;
constexpr int kMsgSlotCount = 13;  // slots 1..13

// Message slots as ShowMessageSlot takes them (string kMsgSlotBase + slot).
constexpr int kMsgPluginFilesMissing = 2;     // plug-in folder cannot be listed
constexpr int kMsgPluginFolderMissing = 12;   // no "PlugIns" folder
constexpr int kMsgDatabaseFolderMissing = 13; // no "Client DB Folder" folder

// --- Main program: plug-in entry-point names (60000 set) --------------------

constexpr int kEntryNameBase = 60000;
constexpr int kEntryNameCount = 7;  // slots 1..7

// Slots of the entry-point names (string kEntryNameBase + slot).
enum EntryNameSlot : int {
    kEntryGetFrontWindow = 1,  // "getfrontwindow"
    kEntryFindDoc = 2,         // "finddoc"
    kEntryInitPlugin = 3,      // "initplugin"
    kEntryQuitPlugin = 4,      // "quitplugin"
    kEntryResolveName = 5,     // "resolvename"
    kEntrySaveLocal = 6,       // "savelocal"
    kEntryMergeFile = 7,       // "mergefile"
};

// --- Installer and uninstaller ----------------------------------------------

namespace setup_strings {

constexpr int kStrProductName = 500;        // "Hourloom": title, Start-menu folder
constexpr int kStrDisplayChanged = 501;     // "Display Changed"
constexpr int kStrDoneRestart = 505;        // success, program not launched
constexpr int kStrFailedPrefix = 506;       // followed directly by the failure text
constexpr int kStrSettingsFolder = 507;     // "Hourloom Settings"
constexpr int kStrDoneLaunch = 508;         // success, program launched

constexpr int kStrLogFolder = 10004;        // "Log"
constexpr int kStrSentFolder = 10005;       // "Sent"
constexpr int kStrPluginFolder = 10006;     // "PlugIns"
constexpr int kStrPrefsFile = 10007;        // "HL_Pref.bin"
constexpr int kStrAppTypesFile = 10009;     // "HL_Types.bin"
constexpr int kStrProgramFolder = 10010;    // "Hourloom System"
constexpr int kStrModulesFolder = 10011;    // "Modules"
constexpr int kStrPreferencesFolder = 10013; // "Preferences"
constexpr int kStrProgramPattern = 10014;   // "*.exe"
constexpr int kStrPluginPattern = 10015;    // "*.qvl"
constexpr int kStrHookPattern = 10016;      // "*.vhk"
constexpr int kStrEngineLibrary = 10017;    // "C4dll.dll"
constexpr int kStrIndexPattern = 10018;     // "*.CDX"
constexpr int kStrTablePattern = 10019;     // "*.DBF"
constexpr int kStrDatabaseFolder = 10020;   // "Client DB Folder"

// Failures returned by the install run; 0 means success.
constexpr int kErrProgramCopy = 10100;
constexpr int kErrPrefsCopy = 10101;
constexpr int kErrDatabaseCopy = 10102;
constexpr int kErrEngineCopy = 10103;
constexpr int kErrStartupLink = 10104;      // the installation still completes
constexpr int kErrPluginCopy = 10105;
constexpr int kErrCanceled = 10106;
constexpr int kErrPackageMissing = 10107;

}  // namespace setup_strings

#endif  // RC_INVOKED

#endif  // HOURLOOM_RESOURCES_STRING_IDS_H
