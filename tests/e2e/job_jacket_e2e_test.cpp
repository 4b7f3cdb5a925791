// End to end in capture mode "ask when new": the real program puts a new
// document before the user in the Job Jacket, the test fills it in as a person
// would, and closing the document books the typed job data to the server folder.
#include <cstring>
#include <string>

#include "resources/job_jacket_ids.h"
#include "support/job_jacket_window.h"
#include "support/temp_dir.h"
#include "task_road_fixture.h"

namespace {

// Documents open for less than 10 s are never booked.
constexpr DWORD kBookedOpenMs = 11000;

class AskWhenNew : public TaskRoad {
protected:
    AskWhenNew() : TaskRoad(kCaptureAskWhenNew) {}
};

TEST_F(AskWhenNew, TheJobDataTypedForANewDocumentReachesItsJournal) {
    ProcessUnderTest program;
    HWND main = StartProgram(program);
    ASSERT_NE(main, nullptr);
    StandInApplication application;
    ASSERT_TRUE(application.Start());

    HWND jacket = WaitForJobJacket(program.id(), kE2eTrackTimeoutMs);
    ASSERT_NE(jacket, nullptr) << "the new document is put before the user";
    EXPECT_EQ(ControlText(jacket, IDC_JJ_DESCRIPTION), kStandInDocument);
    const JobJacketEntry entry = {"Heron & Vale", "J-1001", "Cover layout, second round"};
    CaptureJobJacket(jacket, entry);
    ASSERT_TRUE(WaitForWindowGone(jacket, kE2eStartTimeoutMs));

    DocumentRecord listed{};
    ASSERT_TRUE(WaitUntil(kE2eTrackTimeoutMs, [&] {
        return ReadCachedDocument(cache_, &listed) && (listed.state & kDocHasJobData);
    })) << "the document carries its job data";
    EXPECT_STREQ(listed.task.client, entry.client.c_str());
    EXPECT_TRUE(SortedFileNames(Folder("ServerFolder"), "*.bin").empty()) << "nothing is booked while it is open";

    Sleep(kBookedOpenMs);
    ASSERT_TRUE(application.Close());
    std::vector<JournalRecord> delivered = DeliveredJournals(kE2eTrackTimeoutMs);
    ASSERT_EQ(delivered.size(), 1u);
    const JournalRecord& record = delivered[0];
    EXPECT_EQ(JournalText(record.description), kStandInDocument);
    EXPECT_EQ(JournalText(record.client), entry.client);
    EXPECT_EQ(JournalText(record.jobNumber), entry.task);
    EXPECT_EQ(JournalText(record.comment), entry.comment);

    DWORD code = 0;
    PostMessageA(main, WM_CLOSE, 0, 0);
    EXPECT_TRUE(program.WaitForExit(kE2eStartTimeoutMs, &code));
}

}  // namespace
