#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "foundation/app_state.h"
#include "capture/journal.h"
#include "foundation/preferences.h"
#include "foundation/text.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

namespace {

constexpr time_t kNow = 1765540800;

class JournalDelivery : public ::testing::Test {
protected:
    void SetUp() override {
        FakeClock::Install(5000, kNow);
        g_lastPollTime = static_cast<uint32_t>(kNow);
        CreateDirectoryA(log_.c_str(), nullptr);
        CreateDirectoryA(sent_.c_str(), nullptr);
        CreateDirectoryA(server_.c_str(), nullptr);
        CopyText(g_logFolder, (log_ + "\\").c_str());
        CopyText(g_sentFolder, (sent_ + "\\").c_str());
        CopyText(g_preferences.serverFolder, (server_ + "\\").c_str());
        CopyText(g_userName, "mhale");
        CopyText(g_computerName, "DRAFTING-7");
    }
    void PutInLog(const std::string& name, const std::string& bytes) { WriteFileBytes(log_ + "\\" + name, bytes); }
    std::string Archive() const { return ReadFileBytes(g_sentArchivePath); }

    SeamsGuard seams_;
    TempDir root_;
    std::string log_ = root_ / "Log";
    std::string sent_ = root_ / "Sent";
    std::string server_ = root_ / "Server";
};

const char kFirst[] = "HL00000001 0000000A 456789AB.bin";
const char kSecond[] = "HL00000002 0000000B 456789AB.bin";
const char kThird[] = "HL00000003 0000000C 456789AB.bin";

TEST_F(JournalDelivery, CopiesArchivesInOrderAndEmptiesLog) {
    PutInLog(kFirst, "one");
    PutInLog(kSecond, "two");
    PutInLog(kThird, "three");
    DeliverJournalFiles();
    EXPECT_EQ(SortedFileNames(server_), (std::vector<std::string>{kFirst, kSecond, kThird}));
    EXPECT_EQ(ReadFileBytes(server_ + "\\" + kSecond), "two");
    EXPECT_TRUE(SortedFileNames(log_).empty());
    EXPECT_EQ(Archive(), "onetwothree");
    EXPECT_EQ(std::string(g_sentArchivePath), sent_ + "\\HL2025-12-12 456789AB.bin");

    // A later delivery the same day appends to the same archive.
    PutInLog(kFirst, "four");
    DeliverJournalFiles();
    EXPECT_EQ(Archive(), "onetwothreefour");
}

TEST_F(JournalDelivery, TakenNameInServerFolderIsNeverOverwritten) {
    WriteFileBytes(server_ + "\\" + kFirst, "someone else's");
    PutInLog(kFirst, "ours");
    DeliverJournalFiles();
    EXPECT_EQ(ReadFileBytes(server_ + "\\" + kFirst), "someone else's");
    std::vector<std::string> names = SortedFileNames(server_);
    ASSERT_EQ(names.size(), 2u);
    std::string other = names[0] == kFirst ? names[1] : names[0];
    EXPECT_TRUE(std::regex_match(other, std::regex("HL[0-9A-F]{8} [0-9A-F]{8} 456789AB\\.bin"))) << other;
    EXPECT_EQ(ReadFileBytes(server_ + "\\" + other), "ours");
    EXPECT_TRUE(SortedFileNames(log_).empty());
}

TEST_F(JournalDelivery, MissingServerFolderKeepsFilesUntilItExists) {
    RemoveTree(server_);
    DocumentRecord manual;
    memset(&manual, 0, sizeof manual);
    for (int i = 0; i < 3; ++i) {
        FakeClock::now = kNow + i;  // a new second: a file of its own
        AppendTaskToJournal(0, 0, &manual);
    }
    DeliverJournalFiles();
    EXPECT_EQ(SortedFileNames(log_).size(), 3u);
    EXPECT_EQ(g_preferences.serverFolderInvalid, 1);

    CreateDirectoryA(server_.c_str(), nullptr);
    DeliverJournalFiles();
    EXPECT_EQ(SortedFileNames(server_).size(), 3u);
    EXPECT_TRUE(SortedFileNames(log_).empty());
    EXPECT_EQ(Archive().size(), 3u * sizeof(JournalRecord));
    EXPECT_EQ(g_preferences.serverFolderInvalid, 0);
}

TEST_F(JournalDelivery, FileThatCannotBeCopiedWaitsInLog) {
    PutInLog(kFirst, "one");
    PutInLog(kSecond, "two");
    HANDLE held = CreateFileA((log_ + "\\" + kSecond).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    DeliverJournalFiles();
    CloseHandle(held);
    EXPECT_EQ(SortedFileNames(server_), std::vector<std::string>{kFirst});
    EXPECT_EQ(SortedFileNames(log_), std::vector<std::string>{kSecond});
    EXPECT_EQ(Archive(), "one");

    DeliverJournalFiles();
    EXPECT_EQ(SortedFileNames(server_), (std::vector<std::string>{kFirst, kSecond}));
    EXPECT_TRUE(SortedFileNames(log_).empty());
    EXPECT_EQ(Archive(), "onetwo");
}

TEST_F(JournalDelivery, LargeJournalFileIsArchivedWhole) {
    std::string big;
    for (int i = 0; i < 40 * static_cast<int>(sizeof(JournalRecord)); ++i) big += static_cast<char>(i * 7);
    PutInLog(kFirst, big);
    DeliverJournalFiles();
    EXPECT_EQ(ReadFileBytes(server_ + "\\" + kFirst), big);
    EXPECT_EQ(Archive(), big);
}

// Whole journal records of made-up bytes, told apart by the seed.
std::string Records(int seed, int count = 1) {
    std::string bytes;
    for (size_t i = 0; i < count * sizeof(JournalRecord); ++i) bytes += static_cast<char>(i * 13 + seed);
    return bytes;
}

void MoveWriteTime(const std::string& path, int seconds) {
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FILETIME time;
    GetFileTime(file, nullptr, nullptr, &time);
    ULARGE_INTEGER value = {{time.dwLowDateTime, time.dwHighDateTime}};
    value.QuadPart += static_cast<int64_t>(seconds) * 10000000;
    time = {value.LowPart, value.HighPart};
    SetFileTime(file, nullptr, nullptr, &time);
    CloseHandle(file);
}

TEST_F(JournalDelivery, DeliveryCutShortByACrashIsNotRepeated) {
    struct Case {
        const char* name;
        bool inServer;    // copied before the crash (and not yet taken by the server's reader)
        bool inArchive;   // appended to the archive before the crash
    };
    const Case cases[] = {
        {"copied, not archived", true, false},
        {"archived, not taken out of Log", true, true},
        {"archived, and taken from the server folder", false, true},
    };
    const std::string record = Records(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& folder : {log_, sent_, server_}) {
            RemoveTree(folder);
            CreateDirectoryA(folder.c_str(), nullptr);
        }
        PutInLog(kFirst, record);
        std::string journal = log_ + "\\" + kFirst;
        if (c.inServer) ASSERT_TRUE(CopyFileA(journal.c_str(), (server_ + "\\" + kFirst).c_str(), TRUE));
        if (c.inArchive) WriteFileBytes(sent_ + "\\HL2025-12-12 456789AB.bin", Records(2) + record);

        DeliverJournalFiles();
        EXPECT_EQ(SortedFileNames(server_).size(), c.inServer ? 1u : 0u) << "nothing is sent twice";
        EXPECT_EQ(Archive(), c.inArchive ? Records(2) + record : record);
        EXPECT_TRUE(SortedFileNames(log_).empty());
    }
}

TEST_F(JournalDelivery, LaterTaskAlikeToTheByteIsStillDelivered) {
    const std::string record = Records(3);
    PutInLog(kFirst, record);
    DeliverJournalFiles();
    // The same bytes under the same name, written after that delivery.
    PutInLog(kFirst, record);
    MoveWriteTime(log_ + "\\" + kFirst, 2);
    DeliverJournalFiles();
    EXPECT_EQ(SortedFileNames(server_).size(), 2u);
    EXPECT_EQ(Archive(), record + record);
    EXPECT_TRUE(SortedFileNames(log_).empty());
}

}  // namespace
