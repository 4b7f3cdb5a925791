// Following the front document: listing, switching, renaming and the capture
// modes, with real windows of two stand-in applications.
#include <algorithm>
#include <cstring>

#include "foundation/app_state.h"
#include "capture/cache_file.h"
#include "capture/request_queue.h"
#include "capture/task_table.h"
#include "foundation/garray.h"
#include "foundation/memory.h"
#include "foundation/session_state.h"
#include "foundation/text.h"
#include "capture/document_lock.h"
#include "capture/hook_window.h"
#include "capture/plugin_host.h"
#include "capture/tracker_services.h"
#include "hook/hook_protocol.h"
#include "support/file_ops_recorded.h"
#include "support/temp_dir.h"
#include "tracker_fixture.h"

namespace {

TEST_F(TrackerTest, NewDocumentIsListedAndAccruesTimeFromItsFirstPoll) {
    HWND plan = Open(kWriter, "Plan.txt");
    PollWith(plan);
    time_t firstSeen = FakeClock::now;
    ASSERT_EQ(DocumentCount(kWriter), 1);
    EXPECT_EQ(g_currentApp, Slot(kWriter));
    EXPECT_EQ(g_currentDoc, 0);
    EXPECT_EQ(g_trackedWindow, DocumentWindowOf(plan));

    Poll(500);
    Poll(700);
    DocumentRecord doc = Document(kWriter, 0);
    EXPECT_STREQ(doc.name, "Plan.txt");
    EXPECT_EQ(doc.elapsedMs, 1200u);
    EXPECT_EQ(doc.start, static_cast<uint32_t>(firstSeen));
    EXPECT_EQ(doc.end, static_cast<uint32_t>(FakeClock::now));
    EXPECT_EQ(doc.state, kDocNeedsJobData);
    EXPECT_EQ(doc.keystrokes, -1);
    EXPECT_EQ(doc.mouseClicks, -1);
    char slotName[33] = "";
    AppSlot slot;
    GlobalLockGuard slots(g_appSlots);
    memcpy(&slot, AryElement(slots.get(), Slot(kWriter)), sizeof slot);
    memcpy(slotName, slot.displayName, 32);
    EXPECT_STREQ(slotName, "QuarkXPress");
}

TEST_F(TrackerTest, SwitchingDocumentsMovesTheTimeToTheOneInFront) {
    HWND plan = Open(kWriter, "Plan.txt");
    HWND notes = Open(kWriter, "Notes.txt");
    HWND drawing = Open(kSketch, "Gear.skc");

    PollWith(plan);
    Poll(400);  // Plan 400
    PollWith(notes, 300);  // Notes becomes current: nothing yet
    Poll(600);  // Notes 600
    PollWith(drawing, 200);
    Poll(900);  // Gear 900
    PollWith(plan, 100);
    Poll(250);  // Plan 650

    EXPECT_EQ(Document(kWriter, IndexOf(kWriter, "Plan.txt")).elapsedMs, 650u);
    EXPECT_EQ(Document(kWriter, IndexOf(kWriter, "Notes.txt")).elapsedMs, 600u);
    EXPECT_EQ(Document(kSketch, IndexOf(kSketch, "Gear.skc")).elapsedMs, 900u);
    EXPECT_EQ(g_currentApp, Slot(kWriter));
    EXPECT_EQ(g_currentDoc, IndexOf(kWriter, "Plan.txt"));
    EXPECT_EQ(g_trackedWindow, DocumentWindowOf(plan));
}

TEST_F(TrackerTest, DocumentSavedUnderNewNameInSameWindowStartsFromThatPoll) {
    HWND window = Open(kWriter, "Draft.txt");
    PollWith(window);
    Poll(500);  // Draft 500
    RenameFakeDocumentWindow(window, kWriter, "Final.txt");
    Poll(500);  // Final is new here
    Poll(500);  // Final 500

    int final = IndexOf(kWriter, "Final.txt");
    ASSERT_GE(final, 0);
    EXPECT_EQ(Document(kWriter, final).elapsedMs, 500u);
    EXPECT_EQ(g_currentDoc, final);
    EXPECT_EQ(Document(kWriter, IndexOf(kWriter, "Draft.txt")).elapsedMs, 500u);
}

struct RenameCase {
    uint16_t mode;
    uint32_t expectedState;
    size_t expectedRequests;
};

class RenameInMode : public TrackerTest, public ::testing::WithParamInterface<RenameCase> {};

TEST_P(RenameInMode, UntitledDocumentSavedUnderANameIsRenamedAndGetsItsJobData) {
    g_preferences.captureMode = GetParam().mode;
    HWND window = Open(kWriter, "Document1");
    PollWith(window);
    EXPECT_TRUE(s_requests.empty()) << "an untitled document is never asked for";
    Poll(500);
    RenameFakeDocumentWindow(window, kWriter, "Budget.txt");
    Poll(500);

    ASSERT_EQ(DocumentCount(kWriter), 1);
    DocumentRecord doc = Document(kWriter, 0);
    EXPECT_STREQ(doc.name, "Budget.txt");
    EXPECT_EQ(doc.state, GetParam().expectedState);
    EXPECT_EQ(doc.elapsedMs, 1000u) << "the renamed document keeps its time";
    ASSERT_EQ(s_requests.size(), GetParam().expectedRequests);
    if (!s_requests.empty()) {
        EXPECT_EQ(s_requests[0].kind, kRequestJobJacket);
        EXPECT_EQ(s_requests[0].document.app, Slot(kWriter));
        EXPECT_EQ(FindRequestedDocument(s_requests[0].document), 0);
        EXPECT_STREQ(s_requests[0].task.description, "Budget.txt");
    }
    if (GetParam().mode == kCaptureAssignAtOnce) {
        EXPECT_STREQ(doc.task.description, "Budget.txt");
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, RenameInMode,
                         ::testing::Values(RenameCase{kCaptureAssignAtOnce, kDocHasJobData, 0},
                                           RenameCase{kCaptureAskWhenNew, kDocNeedsJobData, 1},
                                           RenameCase{kCaptureAskWhenClosed, kDocNeedsJobData, 0}));

TEST_F(TrackerTest, RenamedDocumentInBackgroundGetsItsOwnRequest) {
    g_preferences.captureMode = kCaptureAskWhenNew;
    HWND untitled = Open(kWriter, "Document2");
    HWND other = Open(kWriter, "Other.txt");
    PollWith(untitled);
    PollWith(other);
    s_requests.clear();
    // Saved from another window of the same application, then brought forward.
    RenameFakeDocumentWindow(untitled, kWriter, "Saved.txt");
    PollWith(untitled);
    ASSERT_EQ(s_requests.size(), 1u);
    EXPECT_EQ(FindRequestedDocument(s_requests[0].document), IndexOf(kWriter, "Saved.txt"));
}

TEST_F(TrackerTest, CaptureModeAssignAtOnceGivesNewDocumentItsPreparedTask) {
    g_preferences.captureMode = kCaptureAssignAtOnce;
    g_currentTask.category = 3;
    CopyText(g_currentTask.client, "left over");
    PollWith(Open(kWriter, "Site.txt"));
    EXPECT_EQ(s_handlings, 0);
    DocumentRecord doc = Document(kWriter, 0);
    EXPECT_EQ(doc.state, kDocHasJobData);
    EXPECT_STREQ(doc.task.description, "Site.txt");
    EXPECT_STREQ(doc.task.user, "mhale");
    EXPECT_STREQ(doc.task.client, "") << "mode 0 starts from an empty task";
    EXPECT_EQ(doc.task.category, -1);
    EXPECT_EQ(doc.task.activity, -1);
    EXPECT_EQ(doc.task.costCategory, -1);
}

TEST_F(TrackerTest, CaptureModeAskWhenNewQueuesOneRequestPerNewNamedDocument) {
    g_preferences.captureMode = kCaptureAskWhenNew;
    HWND a = Open(kWriter, "A.txt");
    PollWith(a);
    Poll();
    PollWith(Open(kSketch, "B.skc"));
    PollWith(Open(kWriter, "Document4"));
    ASSERT_EQ(s_requests.size(), 2u);
    EXPECT_EQ(s_requests[0].document.app, Slot(kWriter));
    EXPECT_STREQ(s_requests[0].task.description, "A.txt");
    EXPECT_EQ(s_requests[1].document.app, Slot(kSketch));
    EXPECT_EQ(FindRequestedDocument(s_requests[1].document), 0);
    EXPECT_EQ(Document(kWriter, 0).state, kDocNeedsJobData) << "the Job Jacket assigns the job data";
}

TEST_F(TrackerTest, CaptureModeAskWhenClosedQueuesARequestWhenTheWindowsAreGone) {
    HWND a = Open(kWriter, "A.txt");
    HWND b = Open(kWriter, "B.txt");
    PollWith(a);
    PollWith(b, 500, 30);
    EXPECT_TRUE(s_requests.empty());
    Close(a);
    Poll(500, 30);
    ASSERT_EQ(s_requests.size(), 1u);
    EXPECT_EQ(s_requests[0].kind, kRequestJobJacket);
    EXPECT_EQ(FindRequestedDocument(s_requests[0].document), IndexOf(kWriter, "A.txt"));
    EXPECT_STREQ(s_requests[0].task.description, "A.txt");
    EXPECT_EQ(s_requests[0].task.category, 1) << "no earlier task: the first entries";
    EXPECT_EQ(Document(kWriter, IndexOf(kWriter, "A.txt")).windows, 0u);
    EXPECT_EQ(JournalRecordCount(), 0) << "nothing is booked before the Job Jacket";
}

TEST_F(TrackerTest, DocumentWithJobDataIsBookedWhenClosedInAssignMode) {
    g_preferences.captureMode = kCaptureAssignAtOnce;
    HWND a = Open(kWriter, "A.txt");
    HWND b = Open(kWriter, "B.txt");
    PollWith(a);
    Poll(60000, 60);
    PollWith(b, 500, 30);
    Close(a);
    Poll(500, 30);
    EXPECT_EQ(JournalRecordCount(), 1);
    EXPECT_TRUE(s_requests.empty());
}

TEST_F(TrackerTest, UnknownWindowLeavesNoCurrentDocumentAndKeepsTimes) {
    HWND plan = Open(kWriter, "Plan.txt");
    PollWith(plan);
    Poll(800);
    HWND foreign = CreateForeignWindow("Calculator");
    windows_.push_back(foreign);
    PollWith(foreign, 500);
    EXPECT_EQ(g_currentApp, kNoIndex);
    EXPECT_EQ(g_currentDoc, kNoIndex);
    Poll(5000);
    PollWith(plan, 500);
    Poll(100);
    EXPECT_EQ(Document(kWriter, 0).elapsedMs, 900u) << "time in the other window is not booked";
}

// A window that matched no application is not asked again while it stays in
// front: a title that comes to match counts once another window has been in front.
TEST_F(TrackerTest, WindowThatCameToMatchCountsOnceAnotherWindowWasInFront) {
    HWND plan = Open(kWriter, "Plan.txt");
    HWND calculator = CreateForeignWindow("Calculator");
    windows_.push_back(calculator);
    char title[256] = "";
    GetWindowTextA(plan, title, sizeof title);
    SetWindowTextA(plan, "Viewer");
    PollWith(plan);
    SetWindowTextA(plan, title);
    Poll(500);
    EXPECT_EQ(g_currentApp, kNoIndex);
    EXPECT_EQ(DocumentCount(kWriter), 0);
    PollWith(calculator);
    PollWith(plan);
    EXPECT_EQ(g_currentApp, Slot(kWriter));
    EXPECT_EQ(DocumentCount(kWriter), 1);
}

TEST_F(TrackerTest, DroppingAnEarlierDocumentKeepsTheCurrentOne) {
    HWND untitled = Open(kWriter, "Document9");
    HWND plan = Open(kWriter, "Plan.txt");
    PollWith(untitled);
    PollWith(plan);
    ASSERT_EQ(g_currentDoc, 1);
    Close(untitled);
    Poll(500);  // the untitled document is dropped: Plan moves to index 0
    Poll(300);
    ASSERT_EQ(DocumentCount(kWriter), 1);
    EXPECT_EQ(g_currentDoc, 0);
    EXPECT_EQ(Document(kWriter, 0).elapsedMs, 800u);
}

// The time spent in the program's own windows (the main window, a Job Jacket
// or another dialog it owns) is no document's, as for a window of no tracked
// application; documents still close meanwhile.
TEST_F(TrackerTest, TheProgramsOwnWindowsInFrontAreNoDocumentsTime) {
    HWND main = CreateForeignWindow("Hourloom");
    windows_.push_back(main);
    g_mainWindow = main;
    HWND dialog = CreateWindowA("STATIC", "Hourloom Job Jacket", WS_POPUP, 0, 0, 10, 10, main, nullptr, nullptr, nullptr);
    windows_.push_back(dialog);
    for (HWND own : {main, dialog}) {
        s_requests.clear();
        HWND plan = Open(kWriter, "Plan.txt");
        PollWith(plan);
        PollWith(plan, 500);
        ASSERT_EQ(Document(kWriter, 0).elapsedMs, 500u);
        PollWith(own, 4000);
        EXPECT_EQ(g_currentApp, kNoIndex);
        EXPECT_EQ(g_currentDoc, kNoIndex);
        PollWith(plan, 500);
        PollWith(plan, 500);
        EXPECT_EQ(Document(kWriter, 0).elapsedMs, 1000u) << "the 4 s in the program's window are not Plan's";
        Close(plan);
        PollWith(own, 500, 30);
        EXPECT_EQ(s_requests.size(), 1u) << "closing goes on: Plan's Job Jacket is asked for";
        RemoveFakeApplications();
        InstallFakeApplications();
    }
    g_mainWindow = nullptr;
}

// Cache files made whole since the recording started.
int CacheWrites() {
    int writes = 0;
    for (const FileOpEvent& event : FileOpRecorder::Stop())
        if (event.kind == FileOpEvent::kMove && event.target.size() >= 12 &&
            event.target.compare(event.target.size() - 12, 12, "HL_Cache.bin") == 0)
            ++writes;
    FileOpRecorder::Start();
    return writes;
}

// With nothing tracked in front the table does not change, and the cache
// file is not written again at every poll, only once a minute to keep its
// save time; a change, a failed write and a forced save are written.
TEST_F(TrackerTest, APollThatChangesNothingWritesNothing) {
    FileOpFaultScope faults;
    HWND plan = Open(kWriter, "Plan.txt");
    HWND calculator = CreateForeignWindow("Calculator");
    windows_.push_back(calculator);
    PollWith(plan);
    FileOpRecorder::Start();
    PollWith(plan);
    EXPECT_EQ(CacheWrites(), 1) << "Plan's time changed";
    PollWith(calculator);
    for (int i = 0; i < 5; ++i) Poll(500, 1);
    EXPECT_EQ(CacheWrites(), 0) << "only the save time would differ";
    Poll(500, 60);
    EXPECT_EQ(CacheWrites(), 1) << "the save time is kept within a minute";

    PollWith(plan);
    FileOpFault::Set(FileOpEvent::kFlush, 1, ERROR_DISK_FULL, "HL_Cache.bin.tmp");
    Poll(500, 1);  // Plan's time changes, and the disk is full
    ASSERT_TRUE(FileOpFault::Met());
    const std::string kept = std::string(g_cacheFilePath) + ".kept";
    EXPECT_TRUE(FileExists(kept)) << "the table is kept beside the cache file meanwhile";
    CacheWrites();
    PollWith(calculator);
    EXPECT_EQ(CacheWrites(), 1) << "the failed write is done again";
    EXPECT_TRUE(TaskTableSaved());
    EXPECT_FALSE(FileExists(kept));
    Poll(500, 1);
    EXPECT_EQ(CacheWrites(), 0);
    EXPECT_TRUE(SaveTaskTable(true));
    EXPECT_EQ(CacheWrites(), 1) << "a forced save writes";
}

}  // namespace

namespace {

TEST_F(TrackerTest, DocumentShownInTwoWindowsClosesWithItsLastWindow) {
    HWND first = Open(kWriter, "Plan.txt");
    HWND second = Open(kWriter, "Plan.txt");
    HWND other = Open(kWriter, "Other.txt");
    PollWith(first, 500, 30);
    PollWith(second, 500, 30);
    ASSERT_EQ(DocumentCount(kWriter), 1) << "one document in two windows";
    PollWith(other, 500, 30);
    Close(first);
    Poll(500, 30);
    EXPECT_NE(Document(kWriter, IndexOf(kWriter, "Plan.txt")).windows, 0u) << "a window is left";
    EXPECT_TRUE(s_requests.empty());
    Close(second);
    Poll(500, 30);
    EXPECT_EQ(Document(kWriter, IndexOf(kWriter, "Plan.txt")).windows, 0u);
    ASSERT_EQ(s_requests.size(), 1u);
}

TEST_F(TrackerTest, LotusDocumentIsClosedOnceItsWindowIsNotUnderTheFrontWindow) {
    g_lotusPluginIndex = Slot(kWriter);
    HWND memo = Open(kWriter, "New Memo");
    HWND inbox = Open(kWriter, "Inbox");
    PollWith(memo, 500, 30);
    Poll(500, 30);
    EXPECT_NE(Document(kWriter, 0).windows, 0u) << "kept while its window is under the front window";
    PollWith(inbox, 500, 30);
    EXPECT_EQ(Document(kWriter, IndexOf(kWriter, "New Memo")).windows, 0u);
}

volatile LONG g_hookCounted, g_hookStop;

// The hook window's side: key presses as fast as they come.
DWORD WINAPI SendKeyPresses(void*) {
    while (!g_hookStop)
        if (CountHookEvent(kHookEventKey)) InterlockedIncrement(&g_hookCounted);
    return 0;
}

TEST_F(TrackerTest, EventsFromTheHookThreadAreNeverLostWhileDocumentsChange) {
    constexpr int kDocuments = 6;
    HWND frames[kDocuments];
    for (int i = 0; i < kDocuments; ++i) frames[i] = Open(i % 2 ? kSketch : kWriter, "Doc" + std::to_string(i));
    g_hookCounted = g_hookStop = 0;
    HANDLE thread = CreateThread(nullptr, 0, SendKeyPresses, nullptr, 0, nullptr);
    ASSERT_TRUE(thread);
    // Keep the polls going until the hook thread has really run beside them:
    // on a loaded machine it may not get the processor for a while.
    constexpr LONG kEnoughEvents = 1000;
    constexpr int kMinimumPolls = 300, kMaximumPolls = 20000;
    for (int poll = 0; poll < kMinimumPolls || (g_hookCounted < kEnoughEvents && poll < kMaximumPolls); ++poll)
        PollWith(frames[poll % kDocuments], 500, 1);
    InterlockedExchange(&g_hookStop, 1);
    ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    CloseHandle(thread);

    LONG listed = 0;
    for (FakeApp app : {kWriter, kSketch})
        for (int i = 0; i < DocumentCount(app); ++i) listed += std::max(Document(app, i).keystrokes, 0);
    EXPECT_GT(g_hookCounted, 0);
    EXPECT_EQ(listed, g_hookCounted) << "every counted key press is in a document";
}

}  // namespace
