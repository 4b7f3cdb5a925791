// End to end: the task a killed run left is answered while another program
// (a backup or a sync tool) holds the cache file until after the program has
// ended. The next start does not ask for it again, and it is delivered once.
#include "database/db_table.h"
#include "support/job_jacket_window.h"
#include "support/temp_dir.h"
#include "task_road_fixture.h"

namespace {

class HeldCacheAtExit : public TaskRoad {
protected:
    void TearDown() override {
        if (holder_ != INVALID_HANDLE_VALUE) CloseHandle(holder_);
    }

    // Opens the cache file as such a program does: nobody else may open it.
    bool Hold() {
        return WaitUntil(kE2eStartTimeoutMs, [&] {
            holder_ = CreateFileA(cache_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
            return holder_ != INVALID_HANDLE_VALUE;
        });
    }
    void Release() {
        CloseHandle(holder_);
        holder_ = INVALID_HANDLE_VALUE;
    }

    // Closes the program as a person does, pressing OK on what it tells
    // meanwhile (the list it could not write); true once it has ended.
    static bool Close(ProcessUnderTest& program, HWND main) {
        ExitAnswers answers;
        answers.notices = true;
        return CloseAnswering(program, main, answers);
    }

    HANDLE holder_ = INVALID_HANDLE_VALUE;
};

TEST_F(HeldCacheAtExit, ARestoredTaskAnsweredWhileTheCacheFileIsHeldIsNotAskedForAgain) {
    ASSERT_NO_FATAL_FAILURE(LeaveKilledRunWith(kStandInDocument));
    {
        ProcessUnderTest program;
        HWND main = StartProgram(program);
        ASSERT_NE(main, nullptr);
        HWND jacket = WaitForJobJacket(program.id(), kE2eTrackTimeoutMs);
        ASSERT_NE(jacket, nullptr) << "the last run's task is put before the person";
        // The start has read the file; from now on another program holds it.
        ASSERT_TRUE(Hold()) << "the cache file could not be taken";
        CaptureJobJacket(jacket, {"Corvid Press", "J-3901", "Answered while the list was held"});
        ASSERT_TRUE(WaitForWindowGone(jacket, kE2eStartTimeoutMs));
        ASSERT_EQ(DeliveredJournals(kE2eTrackTimeoutMs).size(), 1u) << "booked";
        EXPECT_TRUE(Close(program, main)) << "the program ended";
    }
    Release();

    ProcessUnderTest program;
    HWND main = StartProgram(program);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(WaitForJobJacket(program.id(), 8000), nullptr) << "the task booked is not asked for again";
    EXPECT_TRUE(Close(program, main));
    EXPECT_EQ(SortedFileNames(Folder("ServerFolder"), "*.bin").size(), 1u) << "delivered once";
    int rows = 0;
    for (const JobHistoryRecord& row : HistoryRows()) rows += MemberText(row.description) == kStandInDocument;
    EXPECT_EQ(rows, 1) << "one row in the history";
}

}  // namespace
