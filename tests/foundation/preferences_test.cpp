#include "foundation/preferences.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/app_state.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

namespace {

constexpr char kDefaultFolder[] = "C:\\Hourloom System\\ServerFolder\\";

class PreferencesFile : public ::testing::Test {
protected:
    void SetUp() override { CopyText(g_defaultExportFolder, kDefaultFolder); }
    TempDir dir_;
    std::string path_ = dir_ / "HL_Pref.bin";

    Preferences Load(PrefsFileResult* result = nullptr) {
        Preferences p;
        memset(&p, 0xCC, sizeof p);
        PrefsFileResult r = ReadPreferencesFile(path_.c_str(), p);
        if (result) *result = r;
        return p;
    }
    static std::string Bytes(const Preferences& p) {
        return std::string(reinterpret_cast<const char*>(&p), sizeof p);
    }
    static Preferences Defaults() {
        Preferences d;
        SetDefaultPreferences(d);
        return d;
    }
};

// The file a new installation writes, byte for byte.
std::string GoldenDefaultFile() {
    std::string b(1148, '\0');
    const unsigned char head[] = {1, 1, 1, 0, 1};
    memcpy(&b[0x00], head, sizeof head);
    b[0x0C] = 0x00, b[0x0D] = 0x02;  // capture mode 2, big-endian
    b[0x0F] = 5;                     // idle minutes
    const char poll[] = {0, 0, 0, 0x1E, 0, 0, 0, 0x0A, 0, 0, 0, 0x3C};
    memcpy(&b[0x58], poll, sizeof poll);
    b[0x66] = 1;
    const char blocks[] = {0, 0, 0, 0x0F, 0, 0, 0, 0x01};
    memcpy(&b[0x68], blocks, sizeof blocks);
    b[0x74] = 1;
    memcpy(&b[0x75], kDefaultFolder, strlen(kDefaultFolder));
    b[0x276] = 0x0A, b[0x277] = 0x00;  // billing rate, little-endian
    return b;
}

TEST_F(PreferencesFile, DefaultsWriteTheGoldenBytes) {
    ASSERT_TRUE(WritePreferencesFile(path_.c_str(), Defaults()));
    std::string written = ReadFileBytes(path_);
    ASSERT_EQ(written.size(), 1148u);
    EXPECT_EQ(written, GoldenDefaultFile());
    EXPECT_FALSE(FileExists(path_ + ".tmp"));
}

TEST_F(PreferencesFile, MissingOrEmptyFileGivesDefaults) {
    PrefsFileResult result;
    EXPECT_EQ(Bytes(Load(&result)), Bytes(Defaults())) << "missing";
    EXPECT_EQ(result, PrefsFileResult::kNew);
    WriteFileBytes(path_, "");
    EXPECT_EQ(Bytes(Load(&result)), Bytes(Defaults())) << "empty";
    EXPECT_EQ(result, PrefsFileResult::kNew);
}

TEST_F(PreferencesFile, RoundTripKeepsEveryFieldIncludingTheChosenServerFolder) {
    Preferences p = Defaults();
    p.allowExit = 0;
    p.captureMode = kCaptureAssignAtOnce;
    p.idleMinutes = 12;
    p.workTimeDisplay = 1;
    p.pollIntervalMs = 250;
    p.timeBlockMinutes = 6;
    p.roundToMinutes = 3;
    p.billingRate = 85;
    p.outlookExport = 1;
    p.serverFolderInvalid = 0;
    CopyText(p.serverFolder, "Z:\\Shared\\Jobs\\");
    CopyText(p.serverFolderName, "Jobs");
    p.unused279[100] = 0x5A;  // bytes nobody reads are carried through
    ASSERT_TRUE(WritePreferencesFile(path_.c_str(), p));
    EXPECT_EQ(Bytes(Load()), Bytes(p));
}

TEST_F(PreferencesFile, CutRecordGivesDefaultsAndCountsAsUnreadable) {
    Preferences p = Defaults();
    p.allowExit = 0;
    p.captureMode = kCaptureAskWhenNew;
    ASSERT_TRUE(WritePreferencesFile(path_.c_str(), p));
    WriteFileBytes(path_, ReadFileBytes(path_).substr(0, 0x5A));

    PrefsFileResult result;
    EXPECT_EQ(Bytes(Load(&result)), Bytes(Defaults()));
    EXPECT_EQ(result, PrefsFileResult::kUnreadable);
}

TEST_F(PreferencesFile, DamagedValuesAreReplacedByDefaults) {
    std::string bytes = GoldenDefaultFile();
    bytes[0x00] = 9;                        // not a flag
    bytes[0x0C] = 0x01, bytes[0x0D] = 0x07; // capture mode 263
    memset(&bytes[0x10], 'N', 64);          // folder name without terminator
    memset(&bytes[0x75], 'A', 512);         // server folder without terminator
    bytes[0x68] = 0x7F;                     // time block far beyond a day
    bytes[0x276] = 0x00, bytes[0x277] = static_cast<char>(0x80);  // negative rate
    bytes[0x0F] = static_cast<char>(200);   // idle minutes beyond a signed byte
    WriteFileBytes(path_, bytes);

    Preferences loaded = Load();
    Preferences d = Defaults();
    EXPECT_EQ(loaded.allowExit, d.allowExit);
    EXPECT_EQ(loaded.captureMode, d.captureMode);
    EXPECT_STREQ(loaded.serverFolderName, "");
    EXPECT_STREQ(loaded.serverFolder, kDefaultFolder);
    EXPECT_EQ(loaded.serverFolderInvalid, 1);
    EXPECT_EQ(loaded.timeBlockMinutes, d.timeBlockMinutes);
    EXPECT_EQ(loaded.billingRate, d.billingRate);
    EXPECT_EQ(loaded.idleMinutes, d.idleMinutes);
}

TEST_F(PreferencesFile, ServerFolderWithoutBackslashGetsOne) {
    std::string bytes = GoldenDefaultFile();
    memset(&bytes[0x75], 0, 512);
    memcpy(&bytes[0x75], "D:\\Jobs", 7);
    WriteFileBytes(path_, bytes);
    EXPECT_STREQ(Load().serverFolder, "D:\\Jobs\\");
}

// Start-up reads the file, shutdown saves it: a file that was there but could
// not be read must come through the run byte for byte, whatever the run did.
TEST_F(PreferencesFile, AFileThatCouldNotBeReadIsNeverSavedOver) {
    Preferences mine = Defaults();
    mine.captureMode = kCaptureAskWhenNew;
    mine.timeBlockMinutes = 6;
    mine.billingRate = 85;
    CopyText(mine.serverFolder, "Z:\\Shared\\Jobs\\");
    ASSERT_TRUE(WritePreferencesFile(path_.c_str(), mine));
    const std::string myFile = ReadFileBytes(path_);

    struct Case {
        const char* what;
        std::string stored;     // the file before the run; empty: none
        bool holdWithoutSharing;
        bool readable;
    } cases[] = {
        {"held open by another program", myFile, true, false},
        {"cut short", myFile.substr(0, 300), false, false},
        {"missing", "", false, true},
        {"whole", myFile, false, true},
    };
    SeamsGuard seams;
    char savedFolder[sizeof g_settingsFolder];
    CopyText(savedFolder, g_settingsFolder);
    Preferences savedPrefs = g_preferences;
    CopyText(g_settingsFolder, (dir_.path() + "\\").c_str());
    for (const Case& c : cases) {
        DeleteFileA(path_.c_str());
        if (!c.stored.empty()) WriteFileBytes(path_, c.stored);
        HANDLE holder = c.holdWithoutSharing ? CreateFileA(path_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                                           FILE_ATTRIBUTE_NORMAL, nullptr)
                                             : INVALID_HANDLE_VALUE;
        ASSERT_EQ(c.holdWithoutSharing, holder != INVALID_HANDLE_VALUE) << c.what;
        MessageBoxRecorder::Install();
        LoadPreferences();
        if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);  // let go before the save
        ASSERT_EQ(g_prefsFilePath, path_) << c.what;

        g_preferences.idleMinutes = 9;  // the user changes a setting meanwhile
        bool saved = SavePreferences();
        if (c.readable) {
            EXPECT_TRUE(saved) << c.what;
            EXPECT_TRUE(MessageBoxRecorder::boxes.empty()) << c.what;
            EXPECT_EQ(ReadFileBytes(path_).size(), 1148u) << c.what;
        } else {
            EXPECT_FALSE(saved) << c.what;
            EXPECT_TRUE(ReadFileBytes(path_) == c.stored) << c.what << ": the file is kept byte for byte";
            ASSERT_EQ(MessageBoxRecorder::boxes.size(), 1u) << c.what << ": said once";
            EXPECT_NE(MessageBoxRecorder::boxes[0].text.find(path_), std::string::npos) << c.what;
            g_preferences.idleMinutes = 5;
            EXPECT_TRUE(Bytes(g_preferences) == Bytes(Defaults())) << c.what << ": the run goes on with the defaults";
        }
    }
    // A later start that can read the file saves normally again.
    MessageBoxRecorder::Install();
    LoadPreferences();
    EXPECT_TRUE(SavePreferences());
    CopyText(g_settingsFolder, savedFolder);
    g_preferences = savedPrefs;
}

TEST_F(PreferencesFile, SwapTwiceRestores) {
    Preferences p = Defaults();
    Preferences q = p;
    SwapPreferences(q);
    EXPECT_EQ(q.pollIntervalMs, 0x1E000000u);
    EXPECT_EQ(q.billingRate, 10) << "the billing rate is not swapped";
    SwapPreferences(q);
    EXPECT_EQ(Bytes(p), Bytes(q));
}

TEST_F(PreferencesFile, ExportFolderMustBeAnExistingDirectory) {
    Preferences saved = g_preferences;
    SetDefaultPreferences(g_preferences);

    CopyText(g_preferences.serverFolder, (dir_.path() + "\\").c_str());
    EXPECT_TRUE(EnsureExportFolder());
    EXPECT_EQ(g_preferences.serverFolderInvalid, 0);

    // A plain file of that name is no folder; nobody is asked for another
    // here, so the folder stays invalid and the stored path is kept.
    std::string file = dir_ / "not-a-folder";
    WriteFileBytes(file, "x");
    CopyText(g_preferences.serverFolder, file.c_str());
    EXPECT_FALSE(EnsureExportFolder());
    EXPECT_EQ(g_preferences.serverFolderInvalid, 1);
    EXPECT_STREQ(g_preferences.serverFolder, file.c_str());

    CopyText(g_preferences.serverFolder, (dir_ / "missing\\").c_str());
    EXPECT_FALSE(EnsureExportFolder());
    EXPECT_EQ(g_preferences.serverFolderInvalid, 1);
    g_preferences = saved;
}

}  // namespace
