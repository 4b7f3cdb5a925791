// Delivery of the journals in "Log": whole copies in the server folder, under
// names its reader takes only once they are whole, the day's archive in
// "Sent" kept whole records, damaged files set aside, and a delivery that a
// crash stopped anywhere finished, never repeated.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "foundation/app_state.h"
#include "capture/booking_notices.h"
#include "capture/journal.h"
#include "capture/task_booking.h"
#include "foundation/preferences.h"
#include "foundation/text.h"
#include "support/fakes.h"
#include "support/file_ops_recorded.h"
#include "support/temp_dir.h"

namespace {

constexpr time_t kNow = 1765540800;
constexpr char kComputer[] = "DRAFTING-7";

class JournalDelivery : public ::testing::Test {
protected:
    void SetUp() override {
        FakeClock::Install(5000, kNow);
        MessageBoxRecorder::Install();
        g_lastPollTime = static_cast<uint32_t>(kNow);
        for (const std::string& folder : {log_, sent_, server_}) CreateDirectoryA(folder.c_str(), nullptr);
        CopyText(g_logFolder, (log_ + "\\").c_str());
        CopyText(g_sentFolder, (sent_ + "\\").c_str());
        CopyText(g_preferences.serverFolder, (server_ + "\\").c_str());
        CopyText(g_userName, "mhale");
        CopyText(g_computerName, kComputer);
        ResetBookingNotices();
        ResetBookings();
    }
    void TearDown() override {
        ResetBookingNotices();
        ResetBookings();
    }
    void PutInLog(const std::string& name, const std::string& bytes) { WriteFileBytes(log_ + "\\" + name, bytes); }
    std::string Archive() const { return ReadFileBytes(sent_ + "\\HL2025-12-12 456789AB.bin"); }
    void Empty() {
        for (const std::string& folder : {log_, sent_, server_}) {
            RemoveTree(folder);
            CreateDirectoryA(folder.c_str(), nullptr);
        }
    }

    SeamsGuard seams_;
    TempDir root_;
    std::string log_ = root_ / "Log";
    std::string sent_ = root_ / "Sent";
    std::string server_ = root_ / "Server";
};

const char kFirst[] = "HL00000001 0000000A 456789AB.bin";
const char kSecond[] = "HL00000002 0000000B 456789AB.bin";
const char kThird[] = "HL00000003 0000000C 456789AB.bin";

// Whole journal records of made-up bytes, told apart by the seed.
std::string Records(int seed, int count = 1) {
    std::string bytes;
    for (size_t i = 0; i < count * sizeof(JournalRecord); ++i) bytes += static_cast<char>(i * 13 + seed);
    return bytes;
}

std::string CopyName(const std::string& journal) { return journal + "." + kComputer + ".tmp"; }

TEST_F(JournalDelivery, CopiesArchivesInOrderAndEmptiesLog) {
    PutInLog(kFirst, Records(1));
    PutInLog(kSecond, Records(2));
    PutInLog(kThird, Records(3, 2));
    EXPECT_TRUE(DeliverJournalFiles());
    EXPECT_EQ(SortedFileNames(server_), (std::vector<std::string>{kFirst, kSecond, kThird}));
    EXPECT_EQ(ReadFileBytes(server_ + "\\" + kThird), Records(3, 2));
    EXPECT_TRUE(SortedFileNames(log_).empty());
    EXPECT_EQ(Archive(), Records(1) + Records(2) + Records(3, 2));
    EXPECT_EQ(std::string(g_sentArchivePath), sent_ + "\\HL2025-12-12 456789AB.bin");
    EXPECT_EQ(SortedFileNames(sent_).size(), 1u) << "no temporary file is left";

    // A later delivery the same day adds to the same archive.
    PutInLog(kFirst, Records(4));
    EXPECT_TRUE(DeliverJournalFiles());
    EXPECT_EQ(Archive(), Records(1) + Records(2) + Records(3, 2) + Records(4));
    EXPECT_TRUE(MessageBoxRecorder::boxes.empty());
}

TEST_F(JournalDelivery, TakenNameInServerFolderIsNeverOverwritten) {
    WriteFileBytes(server_ + "\\" + kFirst, "someone else's");
    PutInLog(kFirst, Records(1));
    DeliverJournalFiles();
    EXPECT_EQ(ReadFileBytes(server_ + "\\" + kFirst), "someone else's");
    std::vector<std::string> names = SortedFileNames(server_);
    ASSERT_EQ(names.size(), 2u);
    std::string other = names[0] == kFirst ? names[1] : names[0];
    EXPECT_TRUE(std::regex_match(other, std::regex("HL[0-9A-F]{8} [0-9A-F]{8} 456789AB\\.bin"))) << other;
    EXPECT_EQ(ReadFileBytes(server_ + "\\" + other), Records(1));
    EXPECT_TRUE(SortedFileNames(log_).empty());
}

TEST_F(JournalDelivery, MissingServerFolderKeepsFilesUntilItExistsAndIsToldOnce) {
    RemoveTree(server_);
    DocumentRecord manual;
    memset(&manual, 0, sizeof manual);
    DWORD error = 0;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(AppendTaskToJournal(manual, kManualApplication, kManualJournalCode, &error));
    EXPECT_FALSE(DeliverJournalFiles());
    EXPECT_FALSE(DeliverJournalFiles());
    EXPECT_EQ(SortedFileNames(log_).size(), 3u);
    EXPECT_EQ(g_preferences.serverFolderInvalid, 1);
    ShowBookingNotices();
    ASSERT_EQ(MessageBoxRecorder::boxes.size(), 1u);
    EXPECT_NE(MessageBoxRecorder::boxes[0].text.find(server_), std::string::npos) << "names the folder";

    CreateDirectoryA(server_.c_str(), nullptr);
    EXPECT_TRUE(DeliverJournalFiles());
    EXPECT_EQ(SortedFileNames(server_).size(), 3u);
    EXPECT_TRUE(SortedFileNames(log_).empty());
    EXPECT_EQ(Archive().size(), 3u * sizeof(JournalRecord));
    EXPECT_EQ(g_preferences.serverFolderInvalid, 0);
    ShowBookingNotices();
    EXPECT_EQ(MessageBoxRecorder::boxes.size(), 1u);
}

TEST_F(JournalDelivery, FileThatCannotBeCopiedWaitsInLog) {
    PutInLog(kFirst, Records(1));
    PutInLog(kSecond, Records(2));
    HANDLE held = CreateFileA((log_ + "\\" + kSecond).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(DeliverJournalFiles());
    CloseHandle(held);
    EXPECT_EQ(SortedFileNames(server_), std::vector<std::string>{kFirst});
    EXPECT_EQ(SortedFileNames(log_), std::vector<std::string>{kSecond});
    EXPECT_EQ(Archive(), Records(1));

    EXPECT_TRUE(DeliverJournalFiles());
    EXPECT_EQ(SortedFileNames(server_), (std::vector<std::string>{kFirst, kSecond}));
    EXPECT_TRUE(SortedFileNames(log_).empty());
    EXPECT_EQ(Archive(), Records(1) + Records(2));
}

TEST_F(JournalDelivery, AServerFolderThatRefusesTheCopyOrItsNameKeepsTheJournalInLog) {
    struct Case {
        const char* name;
        FileOpEvent::Kind kind;
        std::string pathEnd;
    };
    const Case cases[] = {
        {"the copy cannot be written", FileOpEvent::kWrite, std::string(kComputer) + ".tmp"},
        {"the copy cannot take its name", FileOpEvent::kMove, "Server\\" + std::string(kFirst)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Empty();
        ResetBookingNotices();
        MessageBoxRecorder::boxes.clear();
        PutInLog(kFirst, Records(1));
        {
            FileOpFaultScope faults;
            FileOpFault::SetLasting(c.kind, ERROR_ACCESS_DENIED, c.pathEnd);
            EXPECT_FALSE(DeliverJournalFiles());
            EXPECT_FALSE(DeliverJournalFiles());
        }
        EXPECT_EQ(SortedFileNames(log_), std::vector<std::string>{kFirst}) << "waiting, as it was";
        EXPECT_TRUE(SortedFileNames(server_).empty()) << "no copy is left behind";
        EXPECT_TRUE(SortedFileNames(sent_).empty());
        ShowBookingNotices();
        ASSERT_EQ(MessageBoxRecorder::boxes.size(), 1u) << "told once";
        EXPECT_NE(MessageBoxRecorder::boxes[0].text.find(server_), std::string::npos);

        EXPECT_TRUE(DeliverJournalFiles());
        EXPECT_EQ(SortedFileNames(server_), std::vector<std::string>{kFirst});
        EXPECT_EQ(Archive(), Records(1));
    }
}

TEST_F(JournalDelivery, FilesThatAreNotWholeJournalsAreSetAsideNotSent) {
    std::string garbage;
    for (int i = 0; i < 1000; ++i) garbage += static_cast<char>(i * 7 + 3);
    PutInLog(kFirst, garbage);
    PutInLog(kSecond, "");
    PutInLog(kThird, Records(3));
    WriteFileBytes(sent_ + "\\HL2025-12-12 456789AB.bin", Records(9));

    EXPECT_TRUE(DeliverJournalFiles());
    EXPECT_EQ(SortedFileNames(server_), std::vector<std::string>{kThird});
    EXPECT_EQ(Archive(), Records(9) + Records(3)) << "the archive stays whole records";
    EXPECT_TRUE(SortedFileNames(log_).empty());
    std::string damaged = log_ + "\\" + kDamagedJournalFolder;
    EXPECT_EQ(ReadFileBytes(damaged + "\\" + kFirst), garbage) << "unchanged";
    EXPECT_TRUE(FileExists(damaged + "\\" + kSecond));
    EXPECT_EQ(ReadFileBytes(damaged + "\\" + kSecond), "");

    // Another one later in the run is set aside too, and not told again.
    PutInLog(kFirst, "xyz");
    DeliverJournalFiles();
    EXPECT_EQ(ReadFileBytes(damaged + "\\" + kFirst + ".2"), "xyz");
    ShowBookingNotices();
    ASSERT_EQ(MessageBoxRecorder::boxes.size(), 1u);
    EXPECT_NE(MessageBoxRecorder::boxes[0].text.find(damaged), std::string::npos) << "says where it is";
}

// Set aside at start, before any notice can be shown: a delivery of whole
// journals meanwhile does not make the notice untrue, and it is shown.
TEST_F(JournalDelivery, AJournalSetAsideIsToldEvenWhenWholeOnesAreDeliveredBeforeTheNotice) {
    PutInLog(kFirst, "not a journal");
    DeliverJournalFiles();
    PutInLog(kSecond, Records(1));
    EXPECT_TRUE(DeliverJournalFiles());
    ShowBookingNotices();
    ASSERT_EQ(MessageBoxRecorder::boxes.size(), 1u);
    EXPECT_NE(MessageBoxRecorder::boxes[0].text.find(log_ + "\\" + kDamagedJournalFolder), std::string::npos)
        << MessageBoxRecorder::boxes[0].text;
    // Told, the episode is over: a file set aside later is told again.
    PutInLog(kThird, "not one either");
    DeliverJournalFiles();
    ShowBookingNotices();
    EXPECT_EQ(MessageBoxRecorder::boxes.size(), 2u);
}

TEST_F(JournalDelivery, LargeJournalFileIsArchivedWhole) {
    PutInLog(kFirst, Records(5, 40));
    DeliverJournalFiles();
    EXPECT_EQ(ReadFileBytes(server_ + "\\" + kFirst), Records(5, 40));
    EXPECT_EQ(Archive(), Records(5, 40));
}

// The states a crash can leave a delivery in, by its steps: the copy written
// (whole or not) while the journal waits; the journal marked as being sent
// with its copy whole; the copy in place (and perhaps already taken by the
// server's reader), before or after the archive was written. Each is
// finished with the journal once in the server folder (unless its reader
// took it) and once in the archive.
TEST_F(JournalDelivery, DeliveryCutShortByACrashIsFinishedNeverRepeated) {
    struct Case {
        const char* name;
        bool sending;     // the journal was marked as being sent
        int copy;         // 0 none, 1 whole copy under its copy name, 2 a copy cut short
        bool inPlace;     // the copy took its journal name (and the reader left it)
        bool inArchive;   // the archive was written
        size_t inServer;  // what the server folder holds afterwards
    };
    const Case cases[] = {
        {"copy cut short", false, 2, false, false, 1},
        {"copy written", false, 1, false, false, 1},
        {"marked as being sent", true, 1, false, false, 1},
        {"copy in place", true, 0, true, false, 1},
        {"copy in place and taken by the reader", true, 0, false, false, 0},
        {"archived", true, 0, true, true, 1},
        {"archived and taken by the reader", true, 0, false, true, 0},
    };
    const std::string record = Records(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Empty();
        PutInLog(std::string(kFirst) + (c.sending ? kJournalSendingSuffix : ""), record);
        if (c.copy) WriteFileBytes(server_ + "\\" + CopyName(kFirst), c.copy == 1 ? record : record.substr(0, 100));
        if (c.inPlace) WriteFileBytes(server_ + "\\" + kFirst, record);
        if (c.inArchive) WriteFileBytes(sent_ + "\\HL2025-12-12 456789AB.bin", Records(2) + record);

        EXPECT_TRUE(DeliverJournalFiles());
        std::vector<std::string> inServer = SortedFileNames(server_);
        EXPECT_EQ(inServer.size(), c.inServer) << "nothing is sent twice";
        for (const std::string& name : inServer) EXPECT_EQ(ReadFileBytes(server_ + "\\" + name), record) << name;
        EXPECT_EQ(Archive(), c.inArchive ? Records(2) + record : record);
        EXPECT_TRUE(SortedFileNames(log_).empty());
    }
}

// A delivery cut short after its archive was written looks for the journal
// in the archives written since. One of them that cannot be read now is not
// taken for one without it: the journal waits, archived once in the end.
TEST_F(JournalDelivery, ADeliveryCutShortWaitsWhileAnArchiveThatMayHoldItCannotBeRead) {
    const std::string record = Records(1);
    const std::string earlier = sent_ + "\\HL2025-12-11 456789AB.bin";
    PutInLog(std::string(kFirst) + kJournalSendingSuffix, record);
    WriteFileBytes(earlier, Records(2) + record);
    HANDLE held = CreateFileA(earlier.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(DeliverJournalFiles());
    EXPECT_EQ(SortedFileNames(log_), std::vector<std::string>{std::string(kFirst) + kJournalSendingSuffix});
    ShowBookingNotices();
    ASSERT_EQ(MessageBoxRecorder::boxes.size(), 1u);
    EXPECT_NE(MessageBoxRecorder::boxes[0].text.find("\"Sent\" folder could not be read"), std::string::npos);
    EXPECT_NE(MessageBoxRecorder::boxes[0].text.find(earlier), std::string::npos);

    CloseHandle(held);
    EXPECT_TRUE(DeliverJournalFiles());
    EXPECT_TRUE(SortedFileNames(log_).empty());
    EXPECT_EQ(ReadFileBytes(earlier), Records(2) + record);
    EXPECT_EQ(Archive().find(record), std::string::npos) << "archived twice";
}

TEST_F(JournalDelivery, StaleCopiesOfThisComputerGoOthersStay) {
    WriteFileBytes(server_ + "\\" + CopyName(kSecond), "half");
    WriteFileBytes(server_ + "\\" + std::string(kThird) + ".OTHER-PC.tmp", "theirs");
    PutInLog(kFirst, Records(1));
    DeliverJournalFiles();
    EXPECT_EQ(SortedFileNames(server_), (std::vector<std::string>{kFirst, std::string(kThird) + ".OTHER-PC.tmp"}));
}

TEST_F(JournalDelivery, LaterTaskAlikeToTheByteIsStillDelivered) {
    const std::string record = Records(3);
    PutInLog(kFirst, record);
    DeliverJournalFiles();
    // The same bytes under the same name, written after that delivery.
    PutInLog(kFirst, record);
    DeliverJournalFiles();
    EXPECT_EQ(SortedFileNames(server_).size(), 2u);
    EXPECT_EQ(Archive(), record + record);
    EXPECT_TRUE(SortedFileNames(log_).empty());
}

}  // namespace
