// End to end: the real program started with one start-up file at a time
// damaged, as a disk fault or a wrong copy leaves it, or held open by another
// program. The user is told once, a damaged file is kept for them, and a
// document opened afterwards is booked once, in the task history and in the
// journals.
#include <cctype>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "capture/journal.h"
#include "database/db_engine.h"
#include "database/db_table.h"
#include "database/job_history_table.h"
#include "database/table_set.h"
#include "foundation/app_state.h"
#include "foundation/garray.h"
#include "foundation/memory.h"
#include "foundation/text.h"
#include "foundation/user_files.h"
#include "resources/string_ids.h"
#include "support/job_jacket_window.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "task_road_fixture.h"

namespace {

constexpr char kMainClass[] = "PlenwickC Class";
constexpr char kDialogClass[] = "#32770";
// Documents open for less than 10 s are never booked.
constexpr DWORD kBookedOpenMs = 11000;
constexpr size_t kShippedTypesFileSize = 1016;

std::string RandomBytes(size_t size) {
    std::mt19937 random(21);
    std::string bytes(size, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    return bytes;
}

std::string RandomPreferences() { return RandomBytes(sizeof(Preferences)); }
// As large as the file the package ships.
std::string RandomTypes() { return RandomBytes(kShippedTypesFileSize); }
std::string NoBytes() { return std::string(); }

// The package's application types file with a count one beyond its records.
std::string TypesCountBeyondTheFile() {
    std::string bytes = ReadFileBytes(HostPath(HL_PACKAGE_DIR) + "\\Preferences\\HL_Types.bin");
    if (bytes.size() >= 4) bytes[3] = static_cast<char>(bytes[3] + 1);
    return bytes;
}

struct DamagedFile {
    const char* name;
    const char* file;          // damaged in the settings folder, or null
    std::string (*bytes)();    // what it holds at start-up
    const char* keptAs;        // where its bytes are afterwards
    const char* heldFile;      // in the program folder, held open by another program at start-up, or null
    const char* named;         // in the message
};

void PrintTo(const DamagedFile& damaged, std::ostream* out) { *out << damaged.name; }

// The program's settings come from the damaged file's case: its own defaults
// when the preferences are damaged (a Job Jacket asks when the document
// closes), else "assign at once" (no Job Jacket).
class DamagedStartUpFile : public TaskRoad, public ::testing::WithParamInterface<DamagedFile> {
protected:
    DamagedStartUpFile() : TaskRoad(kCaptureAssignAtOnce) {}

    void SetUp() override {
        TaskRoad::SetUp();
        if (HasFatalFailure()) return;
        if (GetParam().file) WriteFileBytes(SettingsPath(GetParam().file), GetParam().bytes());
    }
    static std::string SettingsPath(const std::string& name) { return Installation::SettingsFolder() + "\\" + name; }

    // The task history rows of a description, read once the program ended.
    int HistoryRowsOf(const std::string& description) {
        int rows = 0;
        for (const JobHistoryRecord& row : HistoryRows()) rows += MemberText(row.description) == description;
        return rows;
    }
};

TEST_P(DamagedStartUpFile, TheUserIsToldOnceAndADocumentIsBookedOnce) {
    const DamagedFile& damaged = GetParam();
    const std::string bytes = damaged.bytes();
    // The other program lets go once the user has been told.
    HANDLE holder = damaged.heldFile ? CreateFileA(Folder(damaged.heldFile).c_str(), GENERIC_READ, 0, nullptr,
                                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                                     : INVALID_HANDLE_VALUE;
    ASSERT_TRUE(!damaged.heldFile || holder != INVALID_HANDLE_VALUE) << damaged.heldFile;
    ProcessUnderTest program;
    ASSERT_TRUE(program.Start(install_->programPath(), install_->programFolder()));
    HWND box = WaitForMessageBox(program.id(), kE2eStartTimeoutMs);
    if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
    ASSERT_NE(box, nullptr) << "the program says what it found";
    const std::string text = StaticTexts(box);
    EXPECT_NE(text.find(damaged.named), std::string::npos) << text;
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    HWND main = WaitForProgramWindow(kMainClass, program.id(), kE2eStartTimeoutMs);
    ASSERT_NE(main, nullptr);

    StandInApplication application;
    ASSERT_TRUE(application.Start());
    DocumentRecord listed{};
    ASSERT_TRUE(WaitUntil(kE2eTrackTimeoutMs, [&] { return ReadCachedDocument(cache_, &listed); }))
        << "the document is tracked";
    EXPECT_TRUE(FindTopLevelWindows(kDialogClass, program.id()).empty()) << "told once: nothing more is asked";
    Sleep(kBookedOpenMs);
    ASSERT_TRUE(application.Close());
    // Asked about at its close when the program runs on its default settings.
    ASSERT_TRUE(WaitUntil(kE2eTrackTimeoutMs, [&] {
        if (HWND jacket = WaitForJobJacket(program.id(), 0)) {
            CaptureJobJacket(jacket, {"Heron & Vale", "J-1001", "After a damaged start-up file"});
            WaitForWindowGone(jacket, kE2eStartTimeoutMs);
        }
        return !SortedFileNames(Folder("ServerFolder"), "*.bin").empty();
    })) << "the task reaches the server folder";
    std::vector<JournalRecord> delivered = DeliveredJournals(kE2eTrackTimeoutMs);
    ASSERT_EQ(delivered.size(), 1u) << "one journal";
    EXPECT_EQ(JournalText(delivered[0].description), kStandInDocument);
    EXPECT_TRUE(FindTopLevelWindows(kDialogClass, program.id()).empty()) << "told once";

    PostMessageA(main, WM_CLOSE, 0, 0);
    DWORD code = 99;
    ASSERT_TRUE(program.WaitForExit(kE2eStartTimeoutMs, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(HistoryRowsOf(kStandInDocument), 1) << "one task history row";
    if (damaged.file) {
        EXPECT_TRUE(ReadFileBytes(SettingsPath(damaged.keptAs)) == bytes) << "kept byte for byte";
        if (strcmp(damaged.keptAs, damaged.file) != 0) {
            EXPECT_FALSE(FileExists(SettingsPath(damaged.file))) << "set aside";
        }
    }
    Installation::ResetSettings();
}

// "a types count beyond the file" -> "ATypesCountBeyondTheFile"
std::string CaseName(const ::testing::TestParamInfo<DamagedFile>& info) {
    std::string name;
    bool wordStart = true;
    for (const char* c = info.param.name; *c; ++c) {
        if (!isalnum(static_cast<unsigned char>(*c))) {
            wordStart = true;
            continue;
        }
        name += wordStart ? static_cast<char>(toupper(static_cast<unsigned char>(*c))) : *c;
        wordStart = false;
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(
    StartUp, DamagedStartUpFile,
    ::testing::Values(
        DamagedFile{"random preferences of the right length", "HL_Pref.bin", RandomPreferences, "HL_Pref.bin",
                    nullptr, "HL_Pref.bin"},
        DamagedFile{"random application types", "HL_Types.bin", RandomTypes, "HL_Types.bin.bad", nullptr,
                    "HL_Types.bin"},
        DamagedFile{"a types count beyond the file", "HL_Types.bin", TypesCountBeyondTheFile, "HL_Types.bin.bad",
                    nullptr, "HL_Types.bin"},
        // The task history is opened again at a later poll, once the other
        // program let go, and the run's booking reaches it then.
        DamagedFile{"task history held open by another program", nullptr, NoBytes, nullptr,
                    "Client DB Folder\\jobhistory.dbf", "jobhistory"}),
    CaseName);

// The damaged files above are damaged as the program sees them: the cases
// test what they claim.
TEST(DamagedStartUpFiles, AreRefusedByTheirReaders) {
    TempDir dir;
    WriteFileBytes(dir / "HL_Pref.bin", RandomPreferences());
    Preferences prefs;
    EXPECT_EQ(ReadPreferencesFile((dir / "HL_Pref.bin").c_str(), prefs), PrefsFileResult::kDamaged);

    int32_t (*noIndex)(const char*) = [](const char*) { return -1; };
    bool (*noName)(int32_t, char*, size_t) = [](int32_t, char*, size_t) { return false; };
    const CategoryNaming naming = {noIndex, noName};
    HGLOBAL types = CreateAry(sizeof(AppTypeEntry), 12, 1);
    for (const std::string& bytes : {RandomTypes(), TypesCountBeyondTheFile()}) {
        WriteFileBytes(dir / "HL_Types.bin", bytes);
        AppTypesFileResult result;
        EXPECT_FALSE(ReadAppTypesFile((dir / "HL_Types.bin").c_str(), types, naming, &result));
        EXPECT_EQ(result, AppTypesFileResult::kDamaged);
    }
    EXPECT_EQ(TypesCountBeyondTheFile().size(), kShippedTypesFileSize) << "the shipped file's size";
    FreeGlobal(types);
}

}  // namespace
