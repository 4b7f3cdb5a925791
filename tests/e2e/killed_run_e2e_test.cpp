// End to end: a run of the real program killed while a document is open
// leaves its open tasks in the cache file; the next start puts them before
// the user, books what the user captures once and deletes the file, and the
// document still open is tracked again as a new task, never as the restored one.
// When another program holds the file at that start, the tasks wait in it
// and come once it is let go. The capture runs while their Job Jackets wait.
#include <map>

#include "database/db_table.h"
#include "support/job_jacket_window.h"
#include "support/temp_dir.h"
#include "task_road_fixture.h"

namespace {

// How long the person works in another document while the last run's Job
// Jacket waits, and how near its credit must come: the cache file follows
// the table every second, and focus changes take a moment.
constexpr DWORD kWorkMs = 40000;
constexpr uint32_t kToleranceMs = 4000;
// Documents open for less than 10 s are never booked.
constexpr DWORD kBookedOpenMs = 11000;

// The size and last write time of a file from its folder's listing, which
// needs no open of the file: it can be taken while another program holds it.
std::string ListedStamp(const std::string& path) {
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(path.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return "not there";
    FindClose(find);
    return std::to_string(found.nFileSizeLow) + " bytes, written at " +
           std::to_string(found.ftLastWriteTime.dwHighDateTime) + ":" +
           std::to_string(found.ftLastWriteTime.dwLowDateTime);
}

// The whole file through a handle already open on it.
std::string ReadThrough(HANDLE file) {
    std::string bytes(GetFileSize(file, nullptr), '\0');
    DWORD read = 0;
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    if (!ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr)) return std::string();
    bytes.resize(read);
    return bytes;
}

// The one journal delivered is the document's, with the answer it was given.
void ExpectBookedOnceWith(const std::vector<JournalRecord>& delivered, const std::string& document,
                          const JobJacketEntry& entry) {
    ASSERT_EQ(delivered.size(), 1u) << document << " is booked once";
    EXPECT_EQ(JournalText(delivered[0].description), document);
    EXPECT_EQ(JournalText(delivered[0].client), entry.client);
    EXPECT_EQ(JournalText(delivered[0].jobNumber), entry.task);
    EXPECT_EQ(JournalText(delivered[0].comment), entry.comment);
}

// Hourloom starts at logon after a killed run, and the person works before
// answering the last run's Job Jacket: that work is tracked from the start,
// and the last run's task is booked once, with its answer, when it comes.
TEST_F(TaskRoad, TheLastRunsJobJacketWaitsWhileThePersonWorksInAnotherDocument) {
    const std::string lastRuns = "Plan1.qxd", worked = "Plan2.qxd";
    ASSERT_NO_FATAL_FAILURE(LeaveKilledRunWith(lastRuns));

    ProcessUnderTest program;
    HWND main = StartProgram(program);
    ASSERT_NE(main, nullptr);
    HWND jacket = WaitForJobJacket(program.id(), kE2eTrackTimeoutMs);
    ASSERT_NE(jacket, nullptr) << "the last run's task is put before the person";
    // The person leaves it up and works in another document.
    StandInApplication application(worked);
    ASSERT_TRUE(application.Start());
    ASSERT_TRUE(application.BringToFront());
    ASSERT_TRUE(WaitUntil(kE2eTrackTimeoutMs, [&] { return Worked(worked) >= 0; }))
        << "tracked while the Job Jacket waits";
    const int64_t before = Worked(worked);
    Sleep(kWorkMs);
    const int64_t after = Worked(worked);
    EXPECT_NEAR(static_cast<double>(after - before), kWorkMs, kToleranceMs)
        << "the time worked while the Job Jacket waited is the document's";
    EXPECT_GE(before, 0);

    ASSERT_EQ(VisibleJobJackets(program.id()).size(), 1u) << "still up, and only the one";
    const JobJacketEntry entry = {"Corvid Press", "J-2043", "Answered after a while"};
    CaptureJobJacket(jacket, entry);
    ASSERT_TRUE(WaitForWindowGone(jacket, kE2eStartTimeoutMs));
    ASSERT_NO_FATAL_FAILURE(ExpectBookedOnceWith(DeliveredJournals(kE2eTrackTimeoutMs), lastRuns, entry));
    EXPECT_GE(Worked(worked), after) << "the document worked in stays listed with its time";

    // At exit the document still open is asked for; the person cancels it.
    PostMessageA(main, WM_CLOSE, 0, 0);
    jacket = WaitForJobJacket(program.id(), kE2eTrackTimeoutMs);
    ASSERT_NE(jacket, nullptr);
    CancelJobJacket(jacket);
    DWORD code = 0;
    EXPECT_TRUE(program.WaitForExit(kE2eStartTimeoutMs, &code));
    EXPECT_TRUE(application.Close());
    EXPECT_EQ(SortedFileNames(Folder("ServerFolder"), "*.bin").size(), 1u) << "nothing was booked twice";
    std::vector<JobHistoryRecord> rows = HistoryRows();
    int booked = 0;
    for (const JobHistoryRecord& row : rows) {
        if (MemberText(row.description) != lastRuns) continue;
        ++booked;
        EXPECT_EQ(MemberText(row.client), entry.client);
        EXPECT_EQ(MemberText(row.jobNumber), entry.task);
        EXPECT_EQ(MemberText(row.comment), entry.comment);
    }
    EXPECT_EQ(booked, 1) << "one row in the history";
}

TEST_F(TaskRoad, OpenTasksOfAKilledRunComeBackOnceAtTheNextStart) {
    DocumentRecord before{};
    {
        StandInApplication application;
        ProcessUnderTest killed;
        ASSERT_NE(StartProgram(killed), nullptr);
        ASSERT_TRUE(application.Start());
        ASSERT_TRUE(WaitUntil(kE2eTrackTimeoutMs, [&] { return ReadCachedDocument(cache_, &before); }));
    }  // the program is killed here, without its shutdown, and the application closed
    ASSERT_TRUE(ReadCachedDocument(cache_, &before)) << "the killed run left its tasks in the cache";
    Sleep(1000);  // a later second: a task started now is told apart by its start

    ProcessUnderTest program;
    HWND main = StartProgram(program);
    ASSERT_NE(main, nullptr);
    HWND jacket = WaitForJobJacket(program.id(), kE2eTrackTimeoutMs);
    ASSERT_NE(jacket, nullptr) << "the restored task is put before the user";
    const JobJacketEntry entry = {"Corvid Press", "J-2041", "Proofs after the crash"};
    CaptureJobJacket(jacket, entry);
    ASSERT_TRUE(WaitForWindowGone(jacket, kE2eStartTimeoutMs));

    ASSERT_NO_FATAL_FAILURE(ExpectBookedOnceWith(DeliveredJournals(kE2eTrackTimeoutMs), kStandInDocument, entry));

    StandInApplication application;
    ASSERT_TRUE(application.Start());
    DocumentRecord after{};
    int times = 0;
    ASSERT_TRUE(WaitUntil(kE2eTrackTimeoutMs, [&] {
        return ReadCachedDocument(cache_, &after, &times) && after.start > before.start;
    })) << "listed " << times << " times, start " << after.start << " (before " << before.start << ")";
    EXPECT_EQ(times, 1) << "the restored task was flushed, not listed again";
    EXPECT_FALSE(FileExists(cache_ + ".damaged"));
    EXPECT_EQ(SortedFileNames(Folder("ServerFolder"), "*.bin").size(), 1u) << "nothing was booked twice";

    // At exit the open document is put before the user once more.
    PostMessageA(main, WM_CLOSE, 0, 0);
    jacket = WaitForJobJacket(program.id(), kE2eTrackTimeoutMs);
    ASSERT_NE(jacket, nullptr);
    CancelJobJacket(jacket);
    DWORD code = 0;
    EXPECT_TRUE(program.WaitForExit(kE2eStartTimeoutMs, &code));
    EXPECT_EQ(SortedFileNames(Folder("ServerFolder"), "*.bin").size(), 1u) << "a cancelled task is not booked";
    EXPECT_TRUE(application.Close());
}

// A virus scanner at logon holds the cache file for a while as the program
// starts: the file is not taken for damaged, the tasks in it wait, and they
// are put before the user as soon as it is let go, in the same run.
TEST_F(TaskRoad, OpenTasksOfAKilledRunWaitForACacheFileHeldAtStart) {
    {
        StandInApplication application;
        ProcessUnderTest killed;
        ASSERT_NE(StartProgram(killed), nullptr);
        ASSERT_TRUE(application.Start());
        DocumentRecord listed{};
        ASSERT_TRUE(WaitUntil(kE2eTrackTimeoutMs, [&] { return ReadCachedDocument(cache_, &listed); }));
    }  // killed, and the application closed
    const std::string left = ReadFileBytes(cache_);
    ASSERT_FALSE(left.empty());

    // Nobody reads it meanwhile, though it could be renamed.
    HANDLE scanner = CreateFileA(cache_.c_str(), GENERIC_READ, FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(scanner, INVALID_HANDLE_VALUE);
    const std::string stamp = ListedStamp(cache_);
    ProcessUnderTest program;
    HWND main = StartProgram(program);
    ASSERT_NE(main, nullptr);
    Sleep(3000);  // polls, and tries of the file, meanwhile
    EXPECT_EQ(WaitForMessageBox(program.id(), 0), nullptr) << "nothing to tell yet";
    EXPECT_EQ(WaitForJobJacket(program.id(), 0), nullptr);
    // Looked at before it is let go: from then on the program may rightly
    // write it. Neither written in place nor replaced by a rename.
    EXPECT_TRUE(ReadThrough(scanner) == left) << "not written over while it was held";
    EXPECT_EQ(ListedStamp(cache_), stamp) << "not replaced while it was held";
    EXPECT_FALSE(FileExists(cache_ + ".damaged"));
    CloseHandle(scanner);

    HWND jacket = WaitForJobJacket(program.id(), kE2eTrackTimeoutMs);
    ASSERT_NE(jacket, nullptr) << "the restored task is put before the user once the file is free";
    CaptureJobJacket(jacket, {"Corvid Press", "J-2042", "After the scanner"});
    ASSERT_TRUE(WaitForWindowGone(jacket, kE2eStartTimeoutMs));
    std::vector<JournalRecord> delivered = DeliveredJournals(kE2eTrackTimeoutMs);
    ASSERT_EQ(delivered.size(), 1u) << "booked once";
    EXPECT_EQ(JournalText(delivered[0].description), kStandInDocument);

    PostMessageA(main, WM_CLOSE, 0, 0);
    DWORD code = 0;
    EXPECT_TRUE(program.WaitForExit(kE2eStartTimeoutMs, &code));
    EXPECT_FALSE(FileExists(cache_)) << "nothing was left open";
    EXPECT_EQ(SortedFileNames(Folder("ServerFolder"), "*.bin").size(), 1u) << "nothing was booked twice";
}

}  // namespace

namespace {

// Capture mode "ask when closed": a closed document's Job Jacket is answered.
class HeldCacheRun : public TaskRoad {
protected:
    HeldCacheRun() : TaskRoad(kCaptureAskWhenClosed) {}
};

// Another program holds the cache file a killed run left for the whole next
// run, in which a document is closed and its Job Jacket answered. Nothing of
// it waits in memory only: once the file is let go, the start after has
// both tasks booked, each once, with its own answer.
TEST_F(HeldCacheRun, WhatARunAnswersWhileItsCacheFileIsHeldIsBookedOnce) {
    const std::string lastRuns = "Plan1.qxd", thisRuns = "Plan2.qxd";
    ASSERT_NO_FATAL_FAILURE(LeaveKilledRunWith(lastRuns));
    const std::string left = ReadFileBytes(cache_);

    HANDLE holder = CreateFileA(cache_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    const JobJacketEntry thisEntry = {"Heron & Vale", "J-3501", "Answered while the list was held"};
    {
        ProcessUnderTest program;
        HWND main = StartProgram(program);
        ASSERT_NE(main, nullptr);
        StandInApplication application(thisRuns);
        ASSERT_TRUE(application.Start());
        ASSERT_TRUE(application.BringToFront());
        FocusAnd(application.Title().c_str(), "");
        // Open long enough to be booked, counted from the program's first
        // poll of it: it lists the document in the file kept beside the
        // held cache file from then on.
        ASSERT_TRUE(WaitUntil(kE2eTrackTimeoutMs, [&] { return Worked(thisRuns, true) >= 0; }))
            << "tracked while the cache file is held";
        Sleep(kBookedOpenMs);
        ASSERT_TRUE(application.Close());
        HWND jacket = nullptr;
        ASSERT_TRUE(WaitUntil(kE2eTrackTimeoutMs, [&] {
            // What the program tells meanwhile (the list it could not write).
            AnswerNotices(program.id());
            return (jacket = WaitForJobJacket(program.id(), 0)) != nullptr;
        })) << "the closed document is put before the person";
        CaptureJobJacket(jacket, thisEntry);
        ASSERT_TRUE(WaitForWindowGone(jacket, kE2eStartTimeoutMs));
        EXPECT_TRUE(WaitUntil(kE2eTrackTimeoutMs, [&] { return FileExists(cache_ + ".kept"); }))
            << "kept beside the held cache file";

        ExitAnswers answers;
        answers.jobJacket = CancelJobJacket;
        answers.notices = true;
        EXPECT_TRUE(CloseAnswering(program, main, answers)) << "the program ended";
    }
    CloseHandle(holder);
    EXPECT_TRUE(ReadFileBytes(cache_) == left) << "the held file was not written over";

    // The next start, with the file let go.
    const JobJacketEntry lastEntry = {"Corvid Press", "J-3502", "The killed run's"};
    ProcessUnderTest program;
    HWND main = StartProgram(program);
    ASSERT_NE(main, nullptr);
    HWND jacket = WaitForJobJacket(program.id(), kE2eTrackTimeoutMs);
    ASSERT_NE(jacket, nullptr) << "the last run's task is put before the person";
    CaptureJobJacket(jacket, lastEntry);
    ASSERT_TRUE(WaitForWindowGone(jacket, kE2eStartTimeoutMs));
    EXPECT_EQ(WaitForJobJacket(program.id(), 3000), nullptr) << "nothing is asked twice";
    PostMessageA(main, WM_CLOSE, 0, 0);
    DWORD code = 0;
    EXPECT_TRUE(program.WaitForExit(kE2eTrackTimeoutMs, &code));
    EXPECT_FALSE(FileExists(cache_ + ".kept")) << "gone once its tasks are safe";

    std::map<std::string, JobJacketEntry> expected = {{lastRuns, lastEntry}, {thisRuns, thisEntry}};
    std::map<std::string, int> journaled, rows;
    for (const JournalRecord& record : DeliveredJournals(kE2eTrackTimeoutMs)) {
        const std::string name = JournalText(record.description);
        ++journaled[name];
        EXPECT_EQ(JournalText(record.client), expected[name].client) << name;
        EXPECT_EQ(JournalText(record.jobNumber), expected[name].task) << name;
    }
    for (const JobHistoryRecord& row : HistoryRows()) {
        const std::string name = MemberText(row.description);
        ++rows[name];
        EXPECT_EQ(MemberText(row.client), expected[name].client) << name;
        EXPECT_EQ(MemberText(row.comment), expected[name].comment) << name;
    }
    const std::map<std::string, int> once = {{lastRuns, 1}, {thisRuns, 1}};
    EXPECT_EQ(journaled, once) << "in the server folder";
    EXPECT_EQ(rows, once) << "in the history";
}

}  // namespace
