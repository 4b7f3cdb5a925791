// End to end: the real program tracks a stand-in application's document, and
// closing the document books its task into a journal file in the server
// folder, with a copy in "Sent" and nothing left in "Log".
#include <cstring>
#include <string>

#include "capture/journal.h"
#include "support/temp_dir.h"
#include "task_road_fixture.h"

namespace {

// Documents open for less than 10 s are never booked.
constexpr DWORD kBookedOpenMs = 11000;
constexpr char kTypedText[] = "hello";

TEST_F(TaskRoad, ClosedDocumentIsDeliveredToTheServerFolderAndArchived) {
    ProcessUnderTest program;
    HWND main = StartProgram(program);
    ASSERT_NE(main, nullptr);
    StandInApplication application;
    ASSERT_TRUE(application.Start());
    DocumentRecord listed{};
    ASSERT_TRUE(WaitUntil(kE2eTrackTimeoutMs, [&] { return ReadCachedDocument(cache_, &listed); }));
    ASSERT_TRUE(FocusAnd(kStandInTitle, std::string("type --delay 60 ") + kTypedText));
    const int32_t typed = static_cast<int32_t>(strlen(kTypedText));
    ASSERT_TRUE(WaitUntil(kE2eTrackTimeoutMs,
                          [&] { return ReadCachedDocument(cache_, &listed) && listed.keystrokes >= typed; }));
    Sleep(kBookedOpenMs);
    ASSERT_TRUE(application.Close());

    std::vector<JournalRecord> delivered = DeliveredJournals(kE2eTrackTimeoutMs);
    ASSERT_EQ(delivered.size(), 1u) << "one journal arrives";
    const JournalRecord& record = delivered[0];
    EXPECT_EQ(JournalText(record.description), kStandInDocument);
    EXPECT_FALSE(JournalText(record.application).empty());
    EXPECT_NE(JournalText(record.application), "None");
    EXPECT_NE(memcmp(record.applicationCode, "****", 4), 0);
    EXPECT_EQ(_byteswap_ulong(record.keystrokes), static_cast<uint32_t>(typed));

    std::string server = Folder("ServerFolder");
    std::string bytes = ReadFileBytes(server + "\\" + SortedFileNames(server, "*.bin")[0]);
    std::vector<std::string> archived = SortedFileNames(Folder("Sent"), "*.bin");
    ASSERT_EQ(archived.size(), 1u);
    EXPECT_EQ(ReadFileBytes(Folder("Sent") + "\\" + archived[0]), bytes);
    EXPECT_TRUE(SortedFileNames(Folder("Log"), "*.bin").empty());

    DWORD code = 0;
    PostMessageA(main, WM_CLOSE, 0, 0);
    EXPECT_TRUE(program.WaitForExit(kE2eStartTimeoutMs, &code));
}

}  // namespace
