#include "foundation/preferences.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/temp_dir.h"

namespace {

constexpr char kDefaultFolder[] = "C:\\Hourloom System\\ServerFolder\\";

class PreferencesFile : public ::testing::Test {
protected:
    void SetUp() override { CopyText(g_defaultExportFolder, kDefaultFolder); }
    TempDir dir_;
    std::string path_ = dir_ / "HL_Pref.bin";

    Preferences Load() {
        Preferences p;
        memset(&p, 0xCC, sizeof p);
        ReadPreferencesFile(path_.c_str(), p);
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
    EXPECT_EQ(Bytes(Load()), Bytes(Defaults())) << "missing";
    WriteFileBytes(path_, "");
    EXPECT_EQ(Bytes(Load()), Bytes(Defaults())) << "empty";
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

TEST_F(PreferencesFile, ShortFileKeepsWhatItHoldsAndDefaultsTheRest) {
    Preferences p = Defaults();
    p.allowExit = 0;
    p.captureMode = kCaptureAskWhenNew;
    p.pollIntervalMs = 500;  // at 0x58: the file below ends in its middle
    ASSERT_TRUE(WritePreferencesFile(path_.c_str(), p));
    WriteFileBytes(path_, ReadFileBytes(path_).substr(0, 0x5A));

    Preferences loaded = Load();
    EXPECT_EQ(loaded.allowExit, 0);
    EXPECT_EQ(loaded.captureMode, kCaptureAskWhenNew);
    EXPECT_EQ(loaded.pollIntervalMs, 30u) << "a number cut in half keeps its default";
    EXPECT_EQ(loaded.timeBlockMinutes, 15u);
    EXPECT_EQ(loaded.billingRate, 10);
    EXPECT_STREQ(loaded.serverFolder, kDefaultFolder);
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

    // A plain file of that name is no folder; the test's folder browser
    // cancels, so the folder stays invalid and the stored path is kept.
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
