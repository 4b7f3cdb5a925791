// End to end: the real program tracks a stand-in application's document;
// closing it books the task into a journal file in the server folder with a
// copy in "Sent"; and a killed run's open tasks come back at the next start.
// Both need a tracked application's plug-in in the package.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "capture/journal.h"
#include "capture/records.h"
#include "capture/task_cache.h"
#include "e2e/installation.h"
#include "foundation/garray.h"
#include "foundation/memory.h"
#include "foundation/preferences.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

constexpr DWORD kStartTimeoutMs = 20000;
constexpr DWORD kTrackTimeoutMs = 30000;
constexpr DWORD kStepMs = 100;
// Documents open for less than this are never booked.
constexpr DWORD kBookedOpenMs = 11000;
constexpr char kMainClass[] = "PlenwickC Class";
constexpr char kFrameClass[] = "QuarkXPress";
constexpr char kFrameTitle[] = "QuarkXPress Passport - Plan.qxd";
constexpr char kDocumentClass[] = "XPressMDI";
constexpr char kDocumentName[] = "Plan.qxd";
constexpr char kTypedText[] = "hello";
constexpr char kPluginFile[] = "QV_QuarkXPress.qvl";

template <typename Condition>
bool WaitUntil(DWORD timeoutMs, Condition condition) {
    for (DWORD waited = 0; waited < timeoutMs; waited += kStepMs) {
        if (condition()) return true;
        Sleep(kStepMs);
    }
    return condition();
}

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*.bin").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do names.push_back(found.cFileName);
    while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

// The listed document of that name in the program's cache file.
bool ReadCachedDocument(const std::string& cachePath, DocumentRecord* found) {
    RestoredTaskTable table;
    if (ReadTaskCache(cachePath.c_str(), &table) != CacheReadResult::kRestored) return false;
    bool seen = false;
    {
        GlobalLockGuard slots(table.appSlots);
        for (uint16_t i = 0; slots && i < slots.as<GArrayHeader>()->count && !seen; ++i) {
            HGLOBAL list = reinterpret_cast<HGLOBAL>(
                static_cast<uintptr_t>(static_cast<AppSlot*>(AryElement(slots.get(), i))->documents));
            GlobalLockGuard documents(list);
            for (uint16_t d = 0; documents && d < documents.as<GArrayHeader>()->count && !seen; ++d) {
                auto* document = static_cast<DocumentRecord*>(AryElement(documents.get(), d));
                if (strcmp(document->name, kDocumentName) != 0) continue;
                *found = *document;
                seen = true;
            }
        }
    }
    FreeRestoredTaskTable(&table);
    return seen;
}

// Gives the X focus to the window with that title (there is no window
// manager to do it) and runs the further xdotool commands, as a person would.
bool FocusAnd(const char* title, const std::string& commands) {
    std::string commandLine =
        std::string("/usr/bin/xdotool search --name \"") + title + "\" windowfocus --sync " + commands;
    STARTUPINFOA startup = {sizeof startup};
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return false;
    if (info.hProcess) {
        if (WaitForSingleObject(info.hProcess, kStartTimeoutMs) != WAIT_OBJECT_0) TerminateProcess(info.hProcess, 1);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }
    return true;
}

// The program's own scrambling table, from its resources.
bool LoadProgramScrambleTable(const std::string& programPath) {
    HMODULE module = LoadLibraryExA(programPath.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) return false;
    HRSRC resource = FindResourceA(module, "#1", "RNDA");
    HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    bool ok = bytes && SizeofResource(module, resource) >= sizeof g_scrambleTable;
    if (ok) memcpy(g_scrambleTable, bytes, sizeof g_scrambleTable);
    FreeLibrary(module);
    return ok;
}

std::string Text(const uint8_t* field) { return std::string(reinterpret_cast<const char*>(field + 1), field[0]); }

// The stand-in application: a frame of the tracked class with one document.
class StandInApplication {
public:
    ~StandInApplication() {
        if (!info_.hProcess) return;
        if (WaitForSingleObject(info_.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(info_.hProcess, 1);
        CloseHandle(info_.hThread);
        CloseHandle(info_.hProcess);
    }
    bool Start() {
        std::string exe = HostPath(HL_BIN_DIR) + "\\fake_app_program.exe";
        std::string commandLine = "\"" + exe + "\" " + kFrameClass + "|" + kFrameTitle + "|" + kDocumentClass + "|" +
                                  kDocumentName;
        STARTUPINFOA startup = {sizeof startup};
        if (!CreateProcessA(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &info_))
            return false;
        frame_ = WaitForWindow(kFrameClass, info_.dwProcessId, kStartTimeoutMs);
        return frame_ != nullptr;
    }
    bool Close() {
        PostMessageA(frame_, WM_CLOSE, 0, 0);
        return WaitForSingleObject(info_.hProcess, kStartTimeoutMs) == WAIT_OBJECT_0;
    }

private:
    PROCESS_INFORMATION info_ = {};
    HWND frame_ = nullptr;
};

class TaskRoad : public ::testing::Test {
protected:
    void SetUp() override {
        if (!FileExists(HostPath(HL_PACKAGE_DIR) + "\\PlugIns\\" + kPluginFile))
            GTEST_SKIP() << kPluginFile << " is not in the package yet";
        Preferences prefs;
        SetDefaultPreferences(prefs);
        prefs.captureMode = kCaptureAssignAtOnce;
        prefs.ignoreShortDocuments = 0;
        prefs.taskTableSaveInterval = 1000;
        Installation::WriteSettings(prefs);
        install_.reset(new Installation());
        cache_ = install_->programFolder() + "\\HL_Cache.bin";
    }
    std::string Folder(const char* name) const { return install_->programFolder() + "\\" + name; }
    HWND StartProgram(ProcessUnderTest& program) {
        if (!program.Start(install_->programPath(), install_->programFolder())) return nullptr;
        return WaitForWindow(kMainClass, program.id(), kStartTimeoutMs);
    }
    // The document is listed and has counted the typed keys.
    void TrackTypedDocument(DocumentRecord* listed) {
        ASSERT_TRUE(WaitUntil(kTrackTimeoutMs, [&] { return ReadCachedDocument(cache_, listed); }));
        ASSERT_TRUE(FocusAnd(kFrameTitle, std::string("type --delay 60 ") + kTypedText));
        ASSERT_TRUE(WaitUntil(kTrackTimeoutMs, [&] {
            return ReadCachedDocument(cache_, listed) && listed->keystrokes == static_cast<int32_t>(strlen(kTypedText));
        })) << "keystrokes in the cache: " << listed->keystrokes;
    }

    std::unique_ptr<Installation> install_;
    std::string cache_;
};

TEST_F(TaskRoad, ClosedDocumentIsDeliveredToTheServerFolderAndArchived) {
    ProcessUnderTest program;
    HWND main = StartProgram(program);
    ASSERT_NE(main, nullptr);
    StandInApplication application;
    ASSERT_TRUE(application.Start());
    DocumentRecord listed{};
    TrackTypedDocument(&listed);
    Sleep(kBookedOpenMs);
    ASSERT_TRUE(application.Close());

    std::string server = Folder("ServerFolder");
    ASSERT_TRUE(WaitUntil(kTrackTimeoutMs, [&] { return !FilesIn(server).empty(); })) << "a journal file arrives";
    std::vector<std::string> delivered = FilesIn(server);
    ASSERT_EQ(delivered.size(), 1u);
    std::string bytes = ReadFileBytes(server + "\\" + delivered[0]);
    ASSERT_EQ(bytes.size(), sizeof(JournalRecord));
    ASSERT_TRUE(LoadProgramScrambleTable(install_->programPath()));
    JournalRecord record;
    memcpy(&record, bytes.data(), sizeof record);
    DescrambleJournalRecord(record);
    EXPECT_EQ(Text(record.description), kDocumentName);
    EXPECT_FALSE(Text(record.application).empty());
    EXPECT_NE(Text(record.application), "None");
    EXPECT_NE(memcmp(record.applicationCode, "****", 4), 0);
    EXPECT_EQ(_byteswap_ulong(record.keystrokes), strlen(kTypedText));

    std::vector<std::string> archived = FilesIn(Folder("Sent"));
    ASSERT_EQ(archived.size(), 1u);
    EXPECT_EQ(ReadFileBytes(Folder("Sent") + "\\" + archived[0]), bytes);
    EXPECT_TRUE(FilesIn(Folder("Log")).empty());

    DWORD code = 0;
    PostMessageA(main, WM_CLOSE, 0, 0);
    EXPECT_TRUE(program.WaitForExit(kStartTimeoutMs, &code));
}

TEST_F(TaskRoad, OpenTasksOfAKilledRunComeBackOnceAtTheNextStart) {
    StandInApplication application;
    DocumentRecord before{};
    {
        ProcessUnderTest killed;
        ASSERT_NE(StartProgram(killed), nullptr);
        ASSERT_TRUE(application.Start());
        TrackTypedDocument(&before);
    }  // killed here, without its shutdown
    ASSERT_TRUE(ReadCachedDocument(cache_, &before)) << "the killed run left its tasks in the cache";

    ProcessUnderTest program;
    HWND main = StartProgram(program);
    ASSERT_NE(main, nullptr);
    // The restored task was put before the user and flushed; the document,
    // still open, is tracked again as a new task rather than brought back.
    ASSERT_TRUE(FocusAnd(kFrameTitle, ""));
    DocumentRecord after{};
    ASSERT_TRUE(WaitUntil(kTrackTimeoutMs,
                          [&] { return ReadCachedDocument(cache_, &after) && after.start > before.start; }));
    EXPECT_EQ(after.keystrokes, -1);
    EXPECT_FALSE(FileExists(cache_ + ".damaged"));

    ASSERT_TRUE(application.Close());
    DWORD code = 0;
    PostMessageA(main, WM_CLOSE, 0, 0);
    EXPECT_TRUE(program.WaitForExit(kStartTimeoutMs, &code));
}

}  // namespace
