#include "foundation/user_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "foundation/app_state.h"
#include "foundation/garray.h"
#include "foundation/memory.h"
#include "foundation/preferences.h"
#include "foundation/seams.h"
#include "foundation/text.h"
#include "support/fakes.h"
#include "support/file_ops_recorded.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

// The task categories of the fixture: index i is kCategories[i].
const char* const kCategories[] = {"Design", "Meetings", "Administration and other overheads of the office"};
constexpr int32_t kCategoryCount = 3;

int32_t FakeIndexOfName(const char* name) {
    for (int32_t i = 0; i < kCategoryCount; ++i)
        if (strcmp(name, kCategories[i]) == 0) return i;
    return -1;
}

bool FakeNameOfIndex(int32_t index, char* name, size_t size) {
    if (index < 0 || index >= kCategoryCount) return false;
    CopyText(name, size, kCategories[index]);
    return true;
}

const CategoryNaming kNaming = {FakeIndexOfName, FakeNameOfIndex};

uint32_t Code(const char (&four)[5]) {
    uint32_t code;
    memcpy(&code, four, 4);
    return code;
}

std::string U32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// One stored record: code, category index, 1, and a name slot.
std::string Record(const char (&code)[5], int32_t index, const std::string& lengthPrefixedName) {
    std::string slot = lengthPrefixedName;
    slot.resize(32, '\0');
    return std::string(code, 4) + U32(static_cast<uint32_t>(index)) + U32(1) + slot;
}

std::string Named(const std::string& name) { return std::string(1, static_cast<char>(name.size())) + name; }

std::vector<AppTypeEntry> EntriesOf(HGLOBAL types) {
    std::vector<AppTypeEntry> out;
    GlobalLockGuard lock(types);
    for (uint32_t i = 0; lock && i < lock.as<GArrayHeader>()->count; ++i)
        out.push_back(*static_cast<AppTypeEntry*>(AryElement(lock.get(), i)));
    return out;
}

class AppTypesFile : public ::testing::Test {
protected:
    ~AppTypesFile() override { FreeGlobal(types_); }
    void Add(uint32_t code, int32_t index) {
        AppTypeEntry e = {code, index};
        AppendAryElement(types_, &e);
    }
    std::vector<AppTypeEntry> Entries() { return EntriesOf(types_); }
    TempDir dir_;
    std::string path_ = dir_ / "HL_Types.bin";
    HGLOBAL types_ = CreateAry(sizeof(AppTypeEntry), 12, 1);
};

TEST_F(AppTypesFile, SaveWritesTheGoldenBytesWithEachCategoryName) {
    Add(Code("XCEL"), 0);
    Add(Code("WORD"), -1);
    Add(Code("QXPR"), 2);
    ASSERT_TRUE(WriteAppTypesFile(path_.c_str(), types_, kNaming));
    std::string expected = std::string("\0\0\0\x03", 4) + Record("XCEL", 0, Named("Design")) +
                           Record("WORD", -1, "") +
                           Record("QXPR", 2, Named(std::string(kCategories[2]).substr(0, 31)));
    EXPECT_EQ(ReadFileBytes(path_).size(), 136u);
    EXPECT_EQ(ReadFileBytes(path_), expected);
}

TEST_F(AppTypesFile, RoundTripKeepsEveryCategory) {
    Add(Code("XCEL"), 1);
    Add(Code("WORD"), -1);
    Add(Code("PHSP"), 0);
    ASSERT_TRUE(WriteAppTypesFile(path_.c_str(), types_, kNaming));
    std::vector<AppTypeEntry> written = Entries();
    SetArySize(types_, 0);
    ASSERT_TRUE(ReadAppTypesFile(path_.c_str(), types_, kNaming));
    ASSERT_EQ(Entries().size(), written.size());
    for (size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(Entries()[i].code, written[i].code) << i;
        EXPECT_EQ(Entries()[i].categoryIndex, written[i].categoryIndex) << i;
    }
}

// The save writes a count and exactly that many records; a file of any other
// shape was not written by it and is not taken in part.
TEST_F(AppTypesFile, OnlyAWholeListIsRead) {
    std::string two = Record("XCEL", 7, Named("Design")) + Record("WORD", 7, Named("Unknown"));
    std::string longName = Record("QXPR", 0, "\xC8" "Design");
    struct Case {
        const char* name;
        std::string bytes;
        AppTypesFileResult result;
        std::vector<int32_t> categories;  // one per entry read
    } cases[] = {
        {"no bytes", "", AppTypesFileResult::kMissing, {}},
        {"a cut count", std::string("\0\0", 2), AppTypesFileResult::kDamaged, {}},
        {"count 0", std::string(4, '\0'), AppTypesFileResult::kRead, {}},
        {"names found and not found", std::string("\0\0\0\x02", 4) + two, AppTypesFileResult::kRead, {0, -1}},
        {"a length byte beyond the slot", std::string("\0\0\0\x01", 4) + longName, AppTypesFileResult::kRead, {0}},
        {"count beyond the records", std::string("\0\0\0\x03", 4) + two, AppTypesFileResult::kDamaged, {}},
        {"huge count", std::string("\xFF\xFF\xFF\xFF", 4) + two, AppTypesFileResult::kDamaged, {}},
        {"count below the records", std::string("\0\0\0\x01", 4) + two, AppTypesFileResult::kDamaged, {}},
        {"a cut last record", std::string("\0\0\0\x02", 4) + two.substr(0, 60), AppTypesFileResult::kDamaged, {}},
        {"count 0 and more bytes", std::string(4, '\0') + "x", AppTypesFileResult::kDamaged, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetArySize(types_, 0);
        Add(Code("KEEP"), 1);
        WriteFileBytes(path_, c.bytes);
        AppTypesFileResult result;
        EXPECT_EQ(ReadAppTypesFile(path_.c_str(), types_, kNaming, &result), c.result == AppTypesFileResult::kRead);
        EXPECT_EQ(result, c.result);
        if (c.result != AppTypesFileResult::kRead) {
            EXPECT_EQ(Entries().size(), 1u) << "the list is left as it was";
            continue;
        }
        std::vector<AppTypeEntry> entries = Entries();
        ASSERT_EQ(entries.size(), c.categories.size());
        for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].categoryIndex, c.categories[i]);
    }
}

// Start-up reads the list once the plug-ins are loaded: what it keeps, what it
// sets aside, and what it tells the user, file by file.
TEST_F(AppTypesFile, StartUpTrustsOnlyAListOfTheLoadedApplications) {
    const std::vector<uint32_t> loaded = {Code("WORD"), Code("XCEL"), Code("QXPR")};
    const std::string two = std::string("\0\0\0\x02", 4);
    const std::string wordAndGone = two + Record("WORD", 0, Named("Design")) + Record("GONE", 0, "");
    const std::string strangers = two + Record("GONE", 0, "") + Record("LOST", 0, "");
    std::string random(1016, '\0');
    std::mt19937 generator(1016);
    for (char& b : random) b = static_cast<char>(generator());
    std::string countBeyond = two + Record("WORD", 0, "") + Record("XCEL", 0, "");
    countBeyond[3] = 3;

    // kDamagedStays: damaged, and the move aside is refused.
    enum Verdict { kAllOn, kTrusted, kSetAside, kLeftAlone, kDamagedStays };
    struct Case {
        const char* name;
        bool file;
        std::string bytes;
        std::vector<uint32_t> loaded;
        Verdict verdict;
        std::vector<uint32_t> tracked;  // when trusted
    } cases[] = {
        {"no file", false, "", loaded, kAllOn, {}},
        {"an empty file", true, "", loaded, kAllOn, {}},
        {"a list with an application that is gone", true, wordAndGone, loaded, kTrusted, {Code("WORD")}},
        {"every application turned off", true, std::string(4, '\0'), loaded, kTrusted, {}},
        {"random bytes", true, random, loaded, kSetAside, {}},
        {"a count beyond the file", true, countBeyond, loaded, kSetAside, {}},
        {"none of the loaded applications", true, strangers, loaded, kSetAside, {}},
        {"no plug-in loaded to judge it by", true, strangers, {}, kTrusted, {}},
        {"held open by another program", true, wordAndGone, loaded, kLeftAlone, {}},
        {"random bytes that cannot be moved aside", true, random, loaded, kDamagedStays, {}},
    };
    SeamsGuard seams;
    CopyText(g_appTypesFilePath, path_.c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileA(path_.c_str());
        DeleteFileA((path_ + ".bad").c_str());
        if (c.file) WriteFileBytes(path_, c.bytes);
        HANDLE holder = c.verdict == kLeftAlone ? CreateFileA(path_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                                              FILE_ATTRIBUTE_NORMAL, nullptr)
                                                : INVALID_HANDLE_VALUE;
        MessageBoxRecorder::Install();
        {
            FileOpFaultScope faults;
            if (c.verdict == kDamagedStays) FileOpFault::SetLasting(FileOpEvent::kMove, ERROR_ACCESS_DENIED, ".bad");
            LoadAppTypes(kNaming, c.loaded);
        }

        EXPECT_EQ(HasAppTypesList(), c.verdict == kTrusted) << "otherwise every application is tracked";
        if (c.verdict == kTrusted) {
            std::vector<uint32_t> tracked;
            for (const AppTypeEntry& e : EntriesOf(g_appTypes)) tracked.push_back(e.code);
            EXPECT_EQ(tracked, c.tracked);
        }
        const bool told = c.verdict == kSetAside || c.verdict == kLeftAlone || c.verdict == kDamagedStays;
        ASSERT_EQ(MessageBoxRecorder::boxes.size(), told ? 1u : 0u) << "said once";
        if (told) {
            EXPECT_NE(MessageBoxRecorder::boxes[0].text.find(path_), std::string::npos);
        }
        if (c.verdict == kSetAside) {
            EXPECT_FALSE(FileExists(path_));
            EXPECT_TRUE(ReadFileBytes(path_ + ".bad") == c.bytes) << "kept byte for byte";
            EXPECT_NE(MessageBoxRecorder::boxes[0].text.find(path_ + ".bad"), std::string::npos);
        } else {
            EXPECT_FALSE(FileExists(path_ + ".bad"));
            EXPECT_EQ(FileExists(path_), c.file);
        }
        if (c.verdict == kDamagedStays) {
            EXPECT_EQ(MessageBoxRecorder::boxes[0].text.find("kept"), std::string::npos) << "no copy was kept";
        }
        // A file this run could not read may hold the user's choice: it is
        // never saved over, even once the other program let go.
        if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
        const bool kept = c.verdict == kLeftAlone || c.verdict == kDamagedStays;
        EXPECT_EQ(SaveAppTypes(kNaming), !kept);
        if (kept) {
            EXPECT_TRUE(ReadFileBytes(path_) == c.bytes) << "left as it is";
        }
    }
    SetArySize(g_appTypes, 0);
    g_appTypesFilePath[0] = '\0';
}

TEST_F(AppTypesFile, ThePackageStartsWithEveryTrackedApplicationAndTheDefaultPreferences) {
    std::string package = HostPath(HL_PACKAGE_DIR);
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((package + "\\PlugIns\\*.qvl").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    uint32_t plugins = 0;
    do ++plugins;
    while (FindNextFileA(search, &found));
    FindClose(search);

    ASSERT_TRUE(ReadAppTypesFile((package + "\\Preferences\\HL_Types.bin").c_str(), types_, kNaming));
    std::vector<AppTypeEntry> entries = Entries();
    EXPECT_EQ(entries.size(), plugins);
    for (const AppTypeEntry& e : entries) EXPECT_EQ(e.categoryIndex, -1);

    CopyText(g_defaultExportFolder, "C:\\Installed\\ServerFolder\\");
    Preferences stored, defaults;
    ReadPreferencesFile((package + "\\Preferences\\HL_Pref.bin").c_str(), stored);
    SetDefaultPreferences(defaults);
    EXPECT_EQ(ReadFileBytes(package + "\\Preferences\\HL_Pref.bin").size(), sizeof(Preferences));
    EXPECT_EQ(memcmp(&stored, &defaults, sizeof stored), 0) << "the installed program's own folder";
    g_defaultExportFolder[0] = '\0';
}

class PersonalInfoFile : public ::testing::Test {
protected:
    TempDir dir_;
    std::string path_ = dir_ / "HL_UInfo.bin";
};

TEST_F(PersonalInfoFile, RoundTripKeepsEveryFieldAtItsOffset) {
    PersonalInfo info = {};
    CopyText(info.name, "Jane Smith");
    CopyText(info.zip, "12345-678");
    CopyText(info.email, "jane@example.com");
    ASSERT_TRUE(WritePersonalInfoFile(path_.c_str(), info));
    std::string bytes = ReadFileBytes(path_);
    ASSERT_EQ(bytes.size(), 458u);
    EXPECT_EQ(bytes.substr(0, 11), std::string("Jane Smith\0", 11));
    EXPECT_EQ(bytes.substr(320, 10), std::string("12345-678\0", 10));
    EXPECT_EQ(bytes.substr(394, 17), std::string("jane@example.com\0", 17));

    PersonalInfo loaded;
    memset(&loaded, 0xCC, sizeof loaded);
    ASSERT_TRUE(ReadPersonalInfoFile(path_.c_str(), &loaded));
    EXPECT_EQ(memcmp(&loaded, &info, sizeof info), 0);
}

TEST_F(PersonalInfoFile, ShortAndUnterminatedFilesGiveTerminatedFields) {
    PersonalInfo loaded;
    memset(&loaded, 0xCC, sizeof loaded);
    EXPECT_FALSE(ReadPersonalInfoFile(path_.c_str(), &loaded)) << "no file";
    EXPECT_EQ(static_cast<unsigned char>(loaded.name[0]), 0xCC) << "left as it was";

    WriteFileBytes(path_, "Jane");
    ASSERT_TRUE(ReadPersonalInfoFile(path_.c_str(), &loaded));
    EXPECT_STREQ(loaded.name, "Jane");
    EXPECT_STREQ(loaded.company, "");
    EXPECT_STREQ(loaded.email, "");

    WriteFileBytes(path_, std::string(458, 'A'));
    ASSERT_TRUE(ReadPersonalInfoFile(path_.c_str(), &loaded));
    EXPECT_EQ(std::string(loaded.name), std::string(63, 'A'));
    EXPECT_EQ(std::string(loaded.zip), std::string(9, 'A'));
    EXPECT_EQ(std::string(loaded.phone), std::string(31, 'A'));
    EXPECT_EQ(std::string(loaded.email), std::string(63, 'A'));
}

// Held by another program at start-up: the run shows and saves nothing in
// its place; a later load that can read it takes it.
TEST_F(PersonalInfoFile, AFileThatCannotBeReadNowIsNotSavedOver) {
    PersonalInfo mine = {};
    CopyText(mine.name, "Jane Smith");
    ASSERT_TRUE(WritePersonalInfoFile(path_.c_str(), mine));
    const std::string stored = ReadFileBytes(path_);
    CopyText(g_personalInfoFilePath, path_.c_str());
    memset(&g_personalInfo, 0, sizeof g_personalInfo);
    HANDLE holder = CreateFileA(path_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(LoadPersonalInfo());
    CloseHandle(holder);
    EXPECT_FALSE(PersonalInfoWasRead());
    EXPECT_FALSE(SavePersonalInfo()) << "what is in memory is not what the file holds";
    EXPECT_TRUE(ReadFileBytes(path_) == stored);

    EXPECT_TRUE(LoadPersonalInfo());
    EXPECT_STREQ(g_personalInfo.name, "Jane Smith");
    EXPECT_TRUE(SavePersonalInfo());
    g_personalInfoFilePath[0] = '\0';
    memset(&g_personalInfo, 0, sizeof g_personalInfo);
}

TEST(SavedUserName, TheNameIsTheFirstLineCutToTheBuffer) {
    TempDir dir;
    std::string path = dir / "HL_User.txt";
    struct Case {
        const char* name;
        std::string bytes;
        std::string expected;
    } cases[] = {
        {"no line end", "Jane Smith", "Jane Smith"},
        {"Windows line end", "Jane Smith\r\nsecond line", "Jane Smith"},
        {"Unix line end", "Jane\nx", "Jane"},
        {"empty", "", ""},
        {"longer than the field", std::string(100, 'n'), std::string(63, 'n')},
    };
    for (const Case& c : cases) {
        WriteFileBytes(path, c.bytes);
        char buffer[64];
        memset(buffer, 'X', sizeof buffer);
        EXPECT_TRUE(ReadUserNameFile(path.c_str(), buffer, sizeof buffer)) << c.name;
        EXPECT_EQ(std::string(buffer), c.expected) << c.name;
    }
    char buffer[64] = "old";
    EXPECT_FALSE(ReadUserNameFile((dir / "missing.txt").c_str(), buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "");
}

}  // namespace
