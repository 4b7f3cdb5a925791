// End to end: a run of the real program killed while a document is open
// leaves its open tasks in the cache file; the next start puts them before
// the user, books what the user captures once and deletes the file, and the
// document still open is tracked again as a new task, never as the restored one.
// When another program holds the file at that start, the tasks wait in it
// and come once it is let go.
#include "support/job_jacket_window.h"
#include "support/temp_dir.h"
#include "task_road_fixture.h"

namespace {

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

    std::vector<JournalRecord> delivered = DeliveredJournals(kE2eTrackTimeoutMs);
    ASSERT_EQ(delivered.size(), 1u) << "the restored task is booked once";
    EXPECT_EQ(JournalText(delivered[0].description), kStandInDocument);
    EXPECT_EQ(JournalText(delivered[0].client), entry.client);
    EXPECT_EQ(JournalText(delivered[0].jobNumber), entry.task);
    EXPECT_EQ(JournalText(delivered[0].comment), entry.comment);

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
    ProcessUnderTest program;
    HWND main = StartProgram(program);
    ASSERT_NE(main, nullptr);
    Sleep(3000);  // polls, and tries of the file, meanwhile
    EXPECT_EQ(WaitForMessageBox(program.id(), 0), nullptr) << "nothing to tell yet";
    EXPECT_EQ(WaitForJobJacket(program.id(), 0), nullptr);
    CloseHandle(scanner);
    EXPECT_TRUE(ReadFileBytes(cache_) == left) << "not written over while it was held";
    EXPECT_FALSE(FileExists(cache_ + ".damaged"));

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
