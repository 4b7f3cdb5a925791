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

std::string Text(const uint8_t* field) { return std::string(reinterpret_cast<const char*>(field + 1), field[0]); }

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

    std::string server = Folder("ServerFolder");
    ASSERT_TRUE(WaitUntil(kE2eTrackTimeoutMs, [&] { return !SortedFileNames(server, "*.bin").empty(); })) << "a journal arrives";
    std::vector<std::string> delivered = SortedFileNames(server, "*.bin");
    ASSERT_EQ(delivered.size(), 1u);
    std::string bytes = ReadFileBytes(server + "\\" + delivered[0]);
    ASSERT_EQ(bytes.size(), sizeof(JournalRecord));
    ASSERT_TRUE(LoadProgramScrambleTable(install_->programPath()));
    JournalRecord record;
    memcpy(&record, bytes.data(), sizeof record);
    DescrambleJournalRecord(record);
    EXPECT_EQ(Text(record.description), kStandInDocument);
    EXPECT_FALSE(Text(record.application).empty());
    EXPECT_NE(Text(record.application), "None");
    EXPECT_NE(memcmp(record.applicationCode, "****", 4), 0);
    EXPECT_EQ(_byteswap_ulong(record.keystrokes), static_cast<uint32_t>(typed));

    std::vector<std::string> archived = SortedFileNames(Folder("Sent"), "*.bin");
    ASSERT_EQ(archived.size(), 1u);
    EXPECT_EQ(ReadFileBytes(Folder("Sent") + "\\" + archived[0]), bytes);
    EXPECT_TRUE(SortedFileNames(Folder("Log"), "*.bin").empty());

    DWORD code = 0;
    PostMessageA(main, WM_CLOSE, 0, 0);
    EXPECT_TRUE(program.WaitForExit(kE2eStartTimeoutMs, &code));
}

}  // namespace
