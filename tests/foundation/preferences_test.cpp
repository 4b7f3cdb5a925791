#include "foundation/preferences.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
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

TEST_F(PreferencesFile, CutRecordGivesDefaultsAndCountsAsDamaged) {
    Preferences p = Defaults();
    p.allowExit = 0;
    p.captureMode = kCaptureAskWhenNew;
    ASSERT_TRUE(WritePreferencesFile(path_.c_str(), p));
    WriteFileBytes(path_, ReadFileBytes(path_).substr(0, 0x5A));

    PrefsFileResult result;
    EXPECT_EQ(Bytes(Load(&result)), Bytes(Defaults()));
    EXPECT_EQ(result, PrefsFileResult::kDamaged);
}

// Settings a person chose, none of them a default, so a mended field shows.
Preferences MySettings() {
    Preferences p;
    SetDefaultPreferences(p);
    p.allowExit = 0;
    p.allowTimeEdit = 0;
    p.ignoreShortDocuments = 1;
    p.minimumOpenMinutes = 3;
    p.captureMode = kCaptureAskWhenNew;
    p.ignoreUntouchedDocuments = 1;
    p.idleMinutes = 12;
    CopyText(p.serverFolderName, "Jobs");
    p.workTimeDisplay = 1;
    p.pollIntervalMs = 250;
    p.taskTableSaveInterval = 2000;
    p.timeBlockMinutes = 6;
    p.roundToMinutes = 3;
    p.serverFolderInvalid = 0;
    CopyText(p.serverFolder, "Z:\\Shared\\Jobs\\");
    p.billingRate = 85;
    p.outlookExport = 1;
    return p;
}

std::string BigEndian32(uint32_t value) {
    const char bytes[] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                          static_cast<char>(value >> 8), static_cast<char>(value)};
    return std::string(bytes, 4);
}

// A stored field out of range, as the file holds it.
struct Damage {
    const char* field;
    size_t offset;
    std::string bytes;
    size_t width;  // of the field in the record; its bytes take the default's
};

const Damage kDamages[] = {
    {"allowExit", 0x00, "\x02", 1},
    {"allowTimeEdit", 0x04, "\xFF", 1},
    {"ignoreShortDocuments", 0x05, "\x07", 1},
    {"minimumOpenMinutes", 0x06, "\x80", 1},  // -128 as the signed byte it is read as
    {"captureMode", 0x0C, std::string("\x00\x03", 2), 2},
    {"ignoreUntouchedDocuments", 0x0E, "\x02", 1},
    {"idleMinutes", 0x0F, "\xC8", 1},  // 200, beyond a signed byte
    {"serverFolderName without its end", 0x10, std::string(64, 'N'), 64},
    {"serverFolderName with a control character", 0x10, std::string("Jo\x01" "bs\0", 6), 64},
    {"serverFolderName with a path in it", 0x10, std::string("Jobs\\Old\0", 9), 64},
    {"workTimeDisplay", 0x56, std::string("\x00\x02", 2), 2},
    {"pollIntervalMs", 0x58, BigEndian32(10001), 4},
    {"taskTableSaveInterval", 0x5C, BigEndian32(1463693241), 4},
    {"timeBlockMinutes of 0", 0x68, BigEndian32(0), 4},
    {"timeBlockMinutes beyond a day", 0x68, BigEndian32(24 * 60 + 1), 4},
    {"roundToMinutes beyond the time block", 0x6C, BigEndian32(7), 4},
    {"serverFolderInvalid", 0x74, "\x02", 1},
    {"billingRate", 0x276, std::string("\x00\x80", 2), 2},  // little-endian: negative
    {"outlookExport", 0x278, "\x03", 1},
};

// Each field out of range takes its default; the others stay as stored.
TEST_F(PreferencesFile, AFieldOutOfRangeTakesItsDefault) {
    const Preferences mine = MySettings();
    ASSERT_TRUE(WritePreferencesFile(path_.c_str(), mine));
    const std::string file = ReadFileBytes(path_);
    const Preferences d = Defaults();
    for (const Damage& damage : kDamages) {
        SCOPED_TRACE(damage.field);
        std::string bytes = file;
        bytes.replace(damage.offset, damage.bytes.size(), damage.bytes);
        WriteFileBytes(path_, bytes);
        Preferences expected = mine;
        memcpy(reinterpret_cast<char*>(&expected) + damage.offset, reinterpret_cast<const char*>(&d) + damage.offset,
               damage.width);
        PrefsFileResult result;
        EXPECT_EQ(Bytes(Load(&result)), Bytes(expected));
        EXPECT_EQ(result, PrefsFileResult::kRead);
    }
}

// A folder that no path can be falls back to the default folder, which is
// then checked again before journals are delivered.
TEST_F(PreferencesFile, AServerFolderThatIsNoPathGivesTheDefaultFolder) {
    const Preferences mine = MySettings();
    ASSERT_TRUE(WritePreferencesFile(path_.c_str(), mine));
    const std::string file = ReadFileBytes(path_);
    // No end within the field, a control character, a character no path holds.
    for (const std::string& folder : {std::string(512, 'A'), std::string("Z:\\Jo\x02" "bs\\"),
                                      std::string("Z:\\\"Jobs\"\\")}) {
        std::string bytes = file;
        bytes.replace(0x75, folder.size() + 1, folder + '\0');
        WriteFileBytes(path_, bytes);
        Preferences loaded = Load();
        EXPECT_STREQ(loaded.serverFolder, kDefaultFolder);
        EXPECT_EQ(loaded.serverFolderInvalid, 1);
        EXPECT_STREQ(loaded.serverFolderName, "Jobs") << "the other fields are kept";
    }
}

// What the Preferences dialog lets a person set comes back as it was saved.
TEST_F(PreferencesFile, EverySettingThePreferencesDialogTakesLoadsBackUnchanged) {
    struct Edge {
        int8_t minimumOpen, idle;
        uint32_t block, roundTo;
        int16_t rate;
    } edges[] = {{0, 0, 1, 0, 0}, {127, 127, 24 * 60, 24 * 60, 32767}, {10, 1, 15, 15, 1}, {1, 5, 1, 1, 150}};
    for (const Edge& e : edges) {
        for (uint8_t flag : {0, 1}) {
            Preferences p = MySettings();
            p.minimumOpenMinutes = e.minimumOpen, p.idleMinutes = e.idle;
            p.timeBlockMinutes = e.block, p.roundToMinutes = e.roundTo, p.billingRate = e.rate;
            p.ignoreUntouchedDocuments = p.ignoreShortDocuments = p.allowTimeEdit = p.outlookExport = flag;
            p.workTimeDisplay = flag;
            ASSERT_TRUE(WritePreferencesFile(path_.c_str(), p));
            PrefsFileResult result;
            EXPECT_EQ(Bytes(Load(&result)), Bytes(p)) << "block " << e.block << ", flags " << int(flag);
            EXPECT_EQ(result, PrefsFileResult::kRead);
        }
    }
}

// A file with values out of range in more than three fields is no set of
// settings: the whole file is refused, like one cut short.
TEST_F(PreferencesFile, AFileWithManyFieldsOutOfRangeIsNotTaken) {
    ASSERT_TRUE(WritePreferencesFile(path_.c_str(), MySettings()));
    const std::string file = ReadFileBytes(path_);
    for (size_t damaged : {3u, 4u, sizeof kDamages / sizeof kDamages[0]}) {
        std::string bytes = file;
        for (size_t i = 0; i < damaged; ++i) bytes.replace(kDamages[i].offset, kDamages[i].bytes.size(), kDamages[i].bytes);
        WriteFileBytes(path_, bytes);
        PrefsFileResult result;
        Preferences loaded = Load(&result);
        EXPECT_EQ(result, damaged <= 3 ? PrefsFileResult::kRead : PrefsFileResult::kDamaged) << damaged;
        if (damaged > 3) {
            EXPECT_EQ(Bytes(loaded), Bytes(Defaults())) << damaged;
        }
    }
    // Random bytes of the right length, as a damaged disk or a wrong file leaves them.
    std::mt19937 random(21);
    for (int round = 0; round < 20; ++round) {
        std::string bytes(sizeof(Preferences), '\0');
        for (char& b : bytes) b = static_cast<char>(random());
        WriteFileBytes(path_, bytes);
        PrefsFileResult result;
        EXPECT_EQ(Bytes(Load(&result)), Bytes(Defaults())) << round;
        EXPECT_EQ(result, PrefsFileResult::kDamaged) << round;
    }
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

    std::string nonsense = myFile;
    for (size_t i = 0; i < nonsense.size(); ++i) nonsense[i] = static_cast<char>(i * 97 + 13);
    struct Case {
        const char* what;
        std::string stored;     // the file before the run; empty: none
        bool holdWithoutSharing;
        bool readable;
        const char* said;       // how the user is told what was found
    } cases[] = {
        {"held open by another program", myFile, true, false, "could not be read now"},
        {"cut short", myFile.substr(0, 300), false, false, "is damaged"},
        {"nonsense of the right length", nonsense, false, false, "is damaged"},
        {"missing", "", false, true, ""},
        {"whole", myFile, false, true, ""},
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
            EXPECT_NE(MessageBoxRecorder::boxes[0].text.find(c.said), std::string::npos) << c.what;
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

    // The program's own default folder, gone, is made again without asking.
    char savedDefault[sizeof g_defaultExportFolder];
    CopyText(savedDefault, g_defaultExportFolder);
    CopyText(g_defaultExportFolder, (dir_ / "ServerFolder\\").c_str());
    CopyText(g_preferences.serverFolder, g_defaultExportFolder);
    EXPECT_TRUE(ServerFolderUsable());
    EXPECT_EQ(g_preferences.serverFolderInvalid, 0);
    EXPECT_NE(GetFileAttributesA((dir_ / "ServerFolder").c_str()), INVALID_FILE_ATTRIBUTES);
    CopyText(g_defaultExportFolder, savedDefault);
    g_preferences = saved;
}

}  // namespace
