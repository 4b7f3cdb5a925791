#include "task_road_fixture.h"

#include <cstring>

#include "capture/journal.h"
#include "capture/task_cache.h"
#include "database/db_engine.h"
#include "database/job_history_table.h"
#include "database/table_set.h"
#include "foundation/app_state.h"
#include "foundation/garray.h"
#include "foundation/memory.h"
#include "foundation/preferences.h"
#include "resources/job_jacket_ids.h"
#include "resources/string_ids.h"
#include "support/job_jacket_window.h"
#include "support/temp_dir.h"

namespace {
constexpr char kMainClass[] = "PlenwickC Class";
constexpr char kFrameClass[] = "QuarkXPress";
constexpr char kDocumentClass[] = "XPressMDI";
constexpr uint32_t kSaveEverySecond = 1000;
constexpr char kTitlePrefix[] = "QuarkXPress Passport - ";
constexpr DWORD kPromptAnswerMs = 5000;
constexpr DWORD kAnswerMs = 1000;
constexpr DWORD kSignalWaitMs = 10000;

// The Wine prefix this test runs in, as the Linux processes of its programs
// have it in their environment; empty when it is not known.
std::string WinePrefix() {
    char prefix[MAX_PATH] = "";
    DWORD length = GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof prefix);
    return length && length < sizeof prefix ? prefix : "";
}

// Sends a signal to the Linux process of the program installed at that path:
// the one named Hourloom.exe whose command line is that path (the test's
// installation folder is its own) in this test's Wine prefix.
void SignalProgram(const std::string& programPath, const char* signal) {
    std::string prefix = WinePrefix();
    std::string samePrefix =
        prefix.empty() ? "" : "tr '\\0' '\\n' < $p/environ 2>/dev/null | grep -qxF -- 'WINEPREFIX=" + prefix + "' && ";
    std::string line = "/bin/sh -c \"for p in /proc/[0-9]*; do "
                       "[ $(cat $p/comm 2>/dev/null) = Hourloom.exe ] 2>/dev/null && " +
                       samePrefix + "tr '\\0' ' ' < $p/cmdline 2>/dev/null | grep -qF -- '" + programPath +
                       "' && kill -" + signal + " ${p#/proc/}; done\"";
    STARTUPINFOA startup = {sizeof startup};
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) return;
    // Wine may start a Linux program without a handle; the caller waits for the effect.
    if (info.hProcess) {
        WaitForSingleObject(info.hProcess, kSignalWaitMs);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }
}
}  // namespace

bool SendPromptly(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    DWORD_PTR answer = 0;
    bool taken = SendMessageTimeoutA(window, message, wParam, lParam, SMTO_NORMAL, kPromptAnswerMs, &answer) != 0;
    if (result) *result = static_cast<LRESULT>(answer);
    return taken;
}

bool Answers(HWND window) {
    DWORD_PTR result = 0;
    return SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kAnswerMs, &result) != 0;
}

void AnswerNotices(DWORD processId) {
    for (HWND box : FindTopLevelWindows("#32770", processId))
        if (IsWindowVisible(box) && StaticTexts(box).find("could not be") != std::string::npos) {
            PostMessageA(box, WM_COMMAND, IDOK, 0);
            WaitForWindowGone(box, kE2eStartTimeoutMs);
        }
}

bool CloseAnswering(ProcessUnderTest& program, HWND main, const ExitAnswers& answers) {
    DWORD code = 0;
    bool posted = false;
    DWORD postedAt = 0;
    return WaitUntil(kE2eEndTimeoutMs, [&] {
        if (program.WaitForExit(0, &code)) return true;
        if (main && (!posted || (answers.closeAgainMs && GetTickCount() - postedAt >= answers.closeAgainMs))) {
            PostMessageA(main, WM_CLOSE, 0, 0);
            posted = true;
            postedAt = GetTickCount();
        }
        if (answers.meanwhile) answers.meanwhile();
        if (answers.notices) AnswerNotices(program.id());
        for (HWND jacket : VisibleJobJackets(program.id())) {
            if (answers.jobJacket) {
                answers.jobJacket(jacket);
            } else {
                ADD_FAILURE() << "a Job Jacket for \"" << ControlText(jacket, IDC_JJ_DESCRIPTION) << "\" at the exit";
                CancelJobJacket(jacket);
            }
            WaitForWindowGone(jacket, kE2eStartTimeoutMs);
        }
        return false;
    });
}

StoppedProgram::StoppedProgram(std::string path, HWND main) : path_(std::move(path)), main_(main) {
    SignalProgram(path_, "STOP");
    stopped_ = WaitUntil(kSignalWaitMs, [&] { return !Answers(main_); });
}

bool StoppedProgram::Continue() {
    SignalProgram(path_, "CONT");
    return WaitUntil(kSignalWaitMs, [&] { return Answers(main_); });
}

bool ReadCachedDocument(const std::string& cachePath, DocumentRecord* found, int* times, const std::string& name) {
    static const std::string kKept = ".kept";
    const bool kept = cachePath.size() > kKept.size() && cachePath.compare(cachePath.size() - kKept.size(),
                                                                            kKept.size(), kKept) == 0;
    RestoredTaskTable table;
    uint32_t trailer = 0;
    if (ReadTaskCache(cachePath.c_str(), &table, kept ? &trailer : nullptr) != CacheReadResult::kRestored)
        return false;
    int seen = 0;
    {
        GlobalLockGuard slots(table.appSlots);
        for (uint16_t i = 0; slots && i < slots.as<GArrayHeader>()->count; ++i) {
            HGLOBAL list = reinterpret_cast<HGLOBAL>(
                static_cast<uintptr_t>(static_cast<AppSlot*>(AryElement(slots.get(), i))->documents));
            GlobalLockGuard documents(list);
            for (uint16_t d = 0; documents && d < documents.as<GArrayHeader>()->count; ++d) {
                auto* document = static_cast<DocumentRecord*>(AryElement(documents.get(), d));
                if (name != std::string(document->name, strnlen(document->name, sizeof document->name))) continue;
                if (seen++ == 0) *found = *document;
            }
        }
    }
    FreeRestoredTaskTable(&table);
    if (times) *times = seen;
    return seen > 0;
}

bool FocusAnd(const char* title, const std::string& commands) {
    std::string commandLine =
        std::string("/usr/bin/xdotool search --name \"") + title + "\" windowfocus --sync " + commands;
    STARTUPINFOA startup = {sizeof startup};
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return false;
    // Wine may start a Linux program without a handle to wait on; callers
    // then wait for the effect.
    if (info.hProcess) {
        if (WaitForSingleObject(info.hProcess, kE2eStartTimeoutMs) != WAIT_OBJECT_0)
            TerminateProcess(info.hProcess, 1);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }
    return true;
}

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

std::string JournalText(const uint8_t* field) {
    return std::string(reinterpret_cast<const char*>(field + 1), field[0]);
}

StandInApplication::~StandInApplication() {
    if (!info_.hProcess) return;
    if (WaitForSingleObject(info_.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(info_.hProcess, 1);
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
}

std::string StandInApplication::Title() const { return kTitlePrefix + document_; }

bool StandInApplication::Start() {
    std::string exe = HostPath(HL_BIN_DIR) + "\\fake_app_program.exe";
    std::string commandLine = "\"" + exe + "\" " + kFrameClass + "|" + Title() + "|" + kDocumentClass + "|" + document_;
    STARTUPINFOA startup = {sizeof startup};
    if (!CreateProcessA(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info_))
        return false;
    frame_ = WaitForWindow(kFrameClass, info_.dwProcessId, kE2eStartTimeoutMs);
    return frame_ != nullptr;
}

bool StandInApplication::Close() {
    PostMessageA(frame_, WM_CLOSE, 0, 0);
    return WaitForSingleObject(info_.hProcess, kE2eStartTimeoutMs) == WAIT_OBJECT_0;
}

void TaskRoad::SetUp() {
    // Without them the program tracks nothing here, and every check below
    // would wait for what cannot come.
    ASSERT_EQ(Installation::MissingFromPackage(), "") << "missing from the package " << HostPath(HL_PACKAGE_DIR);
    Preferences prefs;
    SetDefaultPreferences(prefs);
    prefs.captureMode = captureMode_;
    prefs.ignoreShortDocuments = 0;
    prefs.taskTableSaveInterval = kSaveEverySecond;
    AdjustPreferences(prefs);
    Installation::WriteSettings(prefs);
    install_.reset(new Installation(true, programFile_));
    cache_ = install_->programFolder() + "\\HL_Cache.bin";
}

HWND TaskRoad::StartProgram(ProcessUnderTest& program) {
    if (!program.Start(install_->programPath(), install_->programFolder())) return nullptr;
    return WaitForProgramWindow(kMainClass, program.id(), kE2eStartTimeoutMs);
}

void TaskRoad::LeaveKilledRunWith(const std::string& document) {
    StandInApplication application(document);
    ProcessUnderTest killed;
    ASSERT_NE(StartProgram(killed), nullptr);
    ASSERT_TRUE(application.Start());
    DocumentRecord listed{};
    ASSERT_TRUE(WaitUntil(kE2eTrackTimeoutMs, [&] { return ReadCachedDocument(cache_, &listed, nullptr, document); }));
}

int64_t TaskRoad::Worked(const std::string& document, bool kept) const {
    DocumentRecord listed{};
    if (!ReadCachedDocument(kept ? cache_ + ".kept" : cache_, &listed, nullptr, document)) return -1;
    return listed.elapsedMs;
}

std::vector<JournalRecord> TaskRoad::ServerJournals(JournalFiles files) {
    std::vector<JournalRecord> records;
    if (!scrambleTableLoaded_ && !(scrambleTableLoaded_ = LoadProgramScrambleTable(install_->programPath()))) {
        ADD_FAILURE() << "the program's scrambling table could not be read";
        return records;
    }
    const std::string server = Folder("ServerFolder");
    for (const std::string& name : SortedFileNames(server, "*.bin")) {
        const std::string bytes = ReadFileBytes(server + "\\" + name);
        if (files == JournalFiles::kOneRecordEach && bytes.size() != sizeof(JournalRecord)) {
            ADD_FAILURE() << name << " holds " << bytes.size() << " bytes";
            continue;
        }
        if (files == JournalFiles::kWholeRecords) {
            EXPECT_EQ(bytes.size() % sizeof(JournalRecord), 0u) << name << " is cut short";
        }
        for (size_t at = 0; at + sizeof(JournalRecord) <= bytes.size(); at += sizeof(JournalRecord)) {
            JournalRecord record;
            memcpy(&record, bytes.data() + at, sizeof record);
            DescrambleJournalRecord(record);
            records.push_back(record);
        }
    }
    return records;
}

std::vector<TaskRoad::DeliveredTask> TaskRoad::DeliveredTasks() {
    std::vector<DeliveredTask> tasks;
    for (const JournalRecord& record : ServerJournals(JournalFiles::kWholeRecords))
        tasks.push_back({JournalText(record.description), JournalText(record.application), JournalText(record.client),
                         _byteswap_ulong(record.elapsed) / 60, _byteswap_ulong(record.billing)});
    return tasks;
}

std::vector<JournalRecord> TaskRoad::DeliveredJournals(DWORD timeoutMs) {
    const std::string server = Folder("ServerFolder");
    if (!WaitUntil(timeoutMs, [&] { return !SortedFileNames(server, "*.bin").empty(); })) return {};
    return ServerJournals(JournalFiles::kOneRecordEach);
}

std::vector<JobHistoryRecord> TaskRoad::HistoryRows() {
    std::vector<JobHistoryRecord> rows;
    CopyText(g_databaseFolder, (Folder("Client DB Folder") + "\\").c_str());
    OpenDatabaseEngine();
    CJobHistoryTable table(MakeTableSettings(kStrJobHistoryTable));
    EXPECT_TRUE(table.IsOpen());
    for (int r = table.GoTop(); r == 0; r = table.GoNext()) {
        rows.emplace_back();
        table.ReadCurrentRow(&rows.back());
    }
    return rows;
}

bool StandInApplication::BringToFront() {
    constexpr DWORD kFrontTimeoutMs = 5000;
    return WaitUntil(kFrontTimeoutMs, [&] {
        if (GetForegroundWindow() == frame_) return true;
        SetForegroundWindow(frame_);
        return false;
    });
}
