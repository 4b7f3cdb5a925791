#include "foundation/session_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/app_state.h"
#include "foundation/garray.h"
#include "foundation/memory.h"
#include "foundation/seams.h"
#include "foundation/text.h"
#include "support/fakes.h"
#include "support/file_ops_recorded.h"
#include "support/temp_dir.h"

namespace {

const std::string kEmptyForm("\xE7\x03\x00\x00", 4);

time_t LocalTime(int year, int month, int day, int hour, int minute) {
    struct tm t = {};
    t.tm_year = year - 1900, t.tm_mon = month - 1, t.tm_mday = day;
    t.tm_hour = hour, t.tm_min = minute, t.tm_isdst = -1;
    return mktime(&t);
}

const time_t kNoon = LocalTime(2026, 3, 10, 12, 0);

std::string U32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

std::string Trailer(time_t stamp, uint32_t total) { return U32(static_cast<uint32_t>(stamp)) + U32(total); }

TaskRecord SampleTask() {
    TaskRecord task = {};
    task.category = 2;
    task.activity = 1;
    CopyText(task.user, "jane");
    CopyText(task.description, "Budget.xls");
    CopyText(task.client, "Acme");
    CopyText(task.comment, "second draft");
    return task;
}

std::string TaskBytes(const TaskRecord& task) { return std::string(reinterpret_cast<const char*>(&task), sizeof task); }

// A saved form with the given numbers of entries ('a', 'b', 'f' bytes) and trailer.
std::string SavedForm(uint32_t texts1, uint32_t texts2, uint32_t finished, const std::string& trailer) {
    std::string b = TaskBytes(SampleTask());
    b += U32(texts1) + std::string(texts1 * 64, 'a');
    b += U32(texts2) + std::string(texts2 * 64, 'b');
    b += U32(finished) + std::string(finished * 840, 'f');
    return b + trailer;
}

class SessionFile : public ::testing::Test {
protected:
    void SetUp() override {
        FakeClock::Install(1000, kNoon);
        CopyText(g_userName, "login.user");
        g_sessionFilePath[0] = '\0';
    }
    void TearDown() override {
        ClearSessionState();
        g_sessionFilePath[0] = '\0';
    }
    SessionFileResult Load() { return LoadSessionFile(path_.c_str()); }
    static void ExpectEmptyState() {
        EXPECT_EQ(TaskBytes(g_currentTask), TaskBytes(TaskRecord{}));
        ASSERT_NE(g_sessionLists[0], nullptr);
        ASSERT_NE(g_sessionLists[1], nullptr);
        EXPECT_EQ(g_sessionLists[0]->GetCount(), 0u);
        EXPECT_EQ(g_sessionLists[1]->GetCount(), 0u);
        ASSERT_NE(g_finishedTasks, nullptr);
        EXPECT_EQ(AryCount(g_finishedTasks), 0u);
        EXPECT_EQ(g_dayTotalSeconds, 0u);
    }

    SeamsGuard seams_;
    TempDir dir_;
    std::string path_ = dir_ / "HL_Hist.bin";
};

TEST_F(SessionFile, FirstRunCreatesTheEmptyFormAndStartsEmpty) {
    EXPECT_EQ(Load(), SessionFileResult::kMissing);
    EXPECT_EQ(ReadFileBytes(path_), kEmptyForm);
    ExpectEmptyState();
    EXPECT_EQ(Load(), SessionFileResult::kEmptyForm);
    ExpectEmptyState();
}

TEST_F(SessionFile, SaveWritesTheGoldenBytes) {
    Load();
    g_currentTask = SampleTask();
    Text64 entry = {};
    CopyText(entry.text, "kept text");
    g_sessionLists[1]->Add(&entry);
    unsigned char finished[840];
    memset(finished, 0x5A, sizeof finished);
    AppendAryElement(g_finishedTasks, finished);
    AddToDayTotal(900);  // no file path yet: memory only

    ASSERT_TRUE(SaveSessionFile(path_.c_str()));
    std::string expected = TaskBytes(SampleTask()) + U32(0) + U32(1) + std::string(entry.text, 64) + U32(1) +
                           std::string(840, 0x5A) + Trailer(kNoon, 900);
    EXPECT_EQ(ReadFileBytes(path_), expected);
    EXPECT_FALSE(FileExists(path_ + ".tmp"));
}

TEST_F(SessionFile, RoundTripRestoresTaskListsAndTodaysTotal) {
    WriteFileBytes(path_, SavedForm(2, 1, 3, Trailer(kNoon - 3600, 4500)));
    EXPECT_EQ(Load(), SessionFileResult::kSavedForm);
    EXPECT_EQ(TaskBytes(g_currentTask), TaskBytes(SampleTask()));
    EXPECT_EQ(g_sessionLists[0]->GetCount(), 2u);
    EXPECT_EQ(g_sessionLists[1]->GetCount(), 1u);
    EXPECT_EQ(AryCount(g_finishedTasks), 3u);
    EXPECT_EQ(g_dayTotalSeconds, 4500u);

    std::string before = ReadFileBytes(path_);
    ASSERT_TRUE(SaveSessionFile(path_.c_str()));
    EXPECT_EQ(ReadFileBytes(path_), before) << "saving what was loaded gives the same file";
}

TEST_F(SessionFile, TheDayTotalIsRestoredOnlyFromAStampOfToday) {
    struct Case {
        const char* name;
        uint32_t stamp;
        uint32_t expected;
    } cases[] = {
        {"this morning", static_cast<uint32_t>(LocalTime(2026, 3, 10, 0, 5)), 600},
        {"yesterday evening", static_cast<uint32_t>(LocalTime(2026, 3, 9, 23, 55)), 0},
        {"zero", 0, 0},
        {"negative", 0x80000000u, 0},
        {"beyond the latest stamp", 0xF0000001u, 0},
    };
    for (const Case& c : cases) {
        WriteFileBytes(path_, SavedForm(0, 0, 0, Trailer(c.stamp, 600)));
        EXPECT_EQ(Load(), SessionFileResult::kSavedForm) << c.name;
        EXPECT_EQ(g_dayTotalSeconds, c.expected) << c.name;
    }
    WriteFileBytes(path_, SavedForm(0, 0, 0, ""));
    EXPECT_EQ(Load(), SessionFileResult::kSavedForm) << "no trailer";
    EXPECT_EQ(g_dayTotalSeconds, 0u);
}

TEST_F(SessionFile, DamagedFilesAreKeptAsideAndReadAsTheEmptyForm) {
    std::string good = SavedForm(1, 1, 1, Trailer(kNoon, 60));
    std::string hugeCount = good;
    memcpy(&hugeCount[580], "\xFF\xFF\xFF\x7F", 4);
    std::string finishedBeyondEnd = SavedForm(0, 0, 0, "") + std::string(100, 'x');
    memcpy(&finishedBeyondEnd[588], "\x02\x00\x00\x00", 4);
    std::string markerWithMore = good;
    memcpy(&markerWithMore[0], kEmptyForm.data(), 4);
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"three bytes", kEmptyForm.substr(0, 3)},
        {"cut inside the task", good.substr(0, 300)},
        {"cut inside a list", good.substr(0, 600)},
        {"count beyond the array limit", hugeCount},
        {"entries beyond the end", finishedBeyondEnd},
        {"half a trailer", good.substr(0, good.size() - 4)},
        {"bytes after the trailer", good + "xyz"},
        {"the empty marker with more behind it", markerWithMore},
    };
    for (const Case& c : cases) {
        WriteFileBytes(path_, c.bytes);
        EXPECT_EQ(Load(), SessionFileResult::kDamaged) << c.name;
        ExpectEmptyState();
        EXPECT_EQ(ReadFileBytes(path_ + ".bad"), c.bytes) << c.name << ": kept for a look";
        EXPECT_EQ(ReadFileBytes(path_), kEmptyForm) << c.name;
    }
}

TEST_F(SessionFile, ADamagedFileThatCannotBeMovedAsideIsNeverSavedOver) {
    std::string damaged = SavedForm(0, 0, 0, "") + "xyz";
    WriteFileBytes(path_, damaged);
    CopyText(g_sessionFilePath, path_.c_str());
    // Another program holds it open: it can be read, not renamed.
    HANDLE held = CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Load(), SessionFileResult::kDamaged);
    CloseHandle(held);
    ExpectEmptyState();
    SaveSessionState();
    EXPECT_EQ(ReadFileBytes(path_), damaged);
}

// Held by another program, or refused, at start-up: the file may be whole.
// It is not moved, not replaced by the empty form, and nothing of this run
// is written over it; the next start reads it.
TEST_F(SessionFile, AFileThatCannotBeReadNowIsLeftForTheNextStart) {
    const std::string mine = SavedForm(1, 0, 0, Trailer(kNoon, 600));
    struct Case {
        const char* name;
        bool holdWithoutSharing;  // else the open is refused (access denied)
    } cases[] = {{"held without sharing", true}, {"refused", false}};
    for (const Case& c : cases) {
        WriteFileBytes(path_, mine);
        CopyText(g_sessionFilePath, path_.c_str());
        HANDLE held = c.holdWithoutSharing ? CreateFileA(path_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                                         FILE_ATTRIBUTE_NORMAL, nullptr)
                                           : INVALID_HANDLE_VALUE;
        {
            FileOpFaultScope faults;
            if (!c.holdWithoutSharing) FileOpFault::SetLasting(FileOpEvent::kOpenToRead, ERROR_ACCESS_DENIED, "HL_Hist.bin");
            EXPECT_EQ(Load(), SessionFileResult::kUnreadable) << c.name;
        }
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        ExpectEmptyState();
        AddToDayTotal(30);
        SaveSessionState();
        EXPECT_EQ(ReadFileBytes(path_), mine) << c.name << ": untouched";
        EXPECT_FALSE(FileExists(path_ + ".bad")) << c.name << ": not set aside";
        EXPECT_EQ(Load(), SessionFileResult::kSavedForm) << c.name << ": read at the next start";
        EXPECT_EQ(g_dayTotalSeconds, 600u) << c.name;
    }
}

TEST_F(SessionFile, LoadedTaskTextsAreTerminatedAndAnEmptyUserIsTheLoginName) {
    TaskRecord task = SampleTask();
    task.user[0] = '\0';
    memset(task.client, 'C', sizeof task.client);
    memset(task.comment, 'K', sizeof task.comment);
    WriteFileBytes(path_, TaskBytes(task) + U32(0) + U32(0) + U32(0) + Trailer(kNoon, 0));
    ASSERT_EQ(Load(), SessionFileResult::kSavedForm);
    EXPECT_STREQ(g_currentTask.user, "login.user");
    EXPECT_EQ(std::string(g_currentTask.client), std::string(63, 'C'));
    EXPECT_EQ(std::string(g_currentTask.comment), std::string(255, 'K'));
}

TEST_F(SessionFile, AddingToTheDayTotalRewritesOnlyTheTrailer) {
    std::string saved = SavedForm(1, 0, 1, Trailer(kNoon - 60, 100));
    WriteFileBytes(path_, saved);
    Load();
    CopyText(g_sessionFilePath, path_.c_str());
    AddToDayTotal(30);
    FakeClock::now += 10;
    AddToDayTotal(45);
    EXPECT_EQ(g_dayTotalSeconds, 175u);
    std::string after = ReadFileBytes(path_);
    EXPECT_EQ(after, saved.substr(0, saved.size() - 8) + Trailer(FakeClock::now, 175));
}

// A total near the largest number stops there, on the window and on disk,
// rather than starting again from a few seconds.
TEST_F(SessionFile, TheDayTotalStopsAtItsLargestValue) {
    WriteFileBytes(path_, SavedForm(0, 0, 0, Trailer(kNoon - 60, 0xFFFFFF00u)));
    Load();
    CopyText(g_sessionFilePath, path_.c_str());
    AddToDayTotal(0xFF);
    EXPECT_EQ(g_dayTotalSeconds, 0xFFFFFFFFu);
    AddToDayTotal(3600);
    EXPECT_EQ(g_dayTotalSeconds, 0xFFFFFFFFu);
    std::string after = ReadFileBytes(path_);
    EXPECT_EQ(after.substr(after.size() - 8), Trailer(FakeClock::now, 0xFFFFFFFFu));
}

TEST_F(SessionFile, AddingLeavesTheEmptyFormAndDamagedFilesAlone) {
    Load();
    CopyText(g_sessionFilePath, path_.c_str());
    AddToDayTotal(30);
    EXPECT_EQ(ReadFileBytes(path_), kEmptyForm);
    std::string damaged = SavedForm(0, 0, 0, "") + "xyz";
    WriteFileBytes(path_, damaged);
    AddToDayTotal(30);
    EXPECT_EQ(ReadFileBytes(path_), damaged);
    EXPECT_EQ(g_dayTotalSeconds, 60u);
}

TEST_F(SessionFile, TheFirstAdditionOfANewDayStartsTheTotalAgain) {
    FakeClock::now = LocalTime(2026, 3, 10, 23, 50);
    WriteFileBytes(path_, SavedForm(0, 0, 0, Trailer(FakeClock::now - 600, 3000)));
    Load();
    CopyText(g_sessionFilePath, path_.c_str());
    AddToDayTotal(300);
    EXPECT_EQ(g_dayTotalSeconds, 3300u);
    FakeClock::now = LocalTime(2026, 3, 11, 0, 10);
    AddToDayTotal(120);
    EXPECT_EQ(g_dayTotalSeconds, 120u);
    std::string after = ReadFileBytes(path_);
    EXPECT_EQ(after.substr(after.size() - 8), Trailer(FakeClock::now, 120));
}

TEST_F(SessionFile, SavingYesterdaysUntouchedTotalDoesNotCarryItIntoToday) {
    FakeClock::now = LocalTime(2026, 3, 10, 23, 50);
    WriteFileBytes(path_, SavedForm(0, 0, 0, Trailer(FakeClock::now - 600, 3000)));
    Load();
    FakeClock::now = LocalTime(2026, 3, 11, 8, 0);  // the run went on past midnight
    ASSERT_TRUE(SaveSessionFile(path_.c_str()));
    Load();
    EXPECT_EQ(g_dayTotalSeconds, 0u);
}

}  // namespace
