// The road of a task through the table: flushing every open task, the cache
// file carried over a killed run, and the capture request queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "foundation/app_state.h"
#include "capture/booking_notices.h"
#include "capture/cache_file.h"
#include "capture/capture_seams.h"
#include "capture/document_list.h"
#include "capture/journal.h"
#include "capture/request_queue.h"
#include "capture/task_booking.h"
#include "capture/task_cache.h"
#include "capture/task_flush.h"
#include "capture/task_restore.h"
#include "capture/task_table.h"
#include "capture/tracker.h"
#include "database/db_table.h"
#include "database/table_set.h"
#include "foundation/garray.h"
#include "foundation/memory.h"
#include "foundation/win_helpers.h"
#include "support/file_ops_recorded.h"
#include "foundation/session_state.h"
#include "foundation/text.h"
#include "program/request_handler.h"
#include "resources/string_ids.h"
#include "task_flow_fixture.h"

namespace {

using Names = std::vector<std::string>;

// Two applications: the drafting one with an open named document, an open
// untitled one and a closed named one; the writer with a closed named one.
std::vector<AppSpec> SampleApps() {
    return {
        {kCodeDraft, "Drafter", {{"Plan.dwg", true, kDocNeedsJobData, 900},
                                 {"Untitled", true, kDocUntitled, 0},
                                 {"Site.dwg", false, kDocNeedsJobData, 1800}}},
        {kCodeWriter, "Writer", {{"Brief.doc", false, kDocHasJobData, 300}}},
    };
}

TEST_F(TaskFlowTest, FlushAsksForEveryNamedTaskThenDeliversOnce) {
    g_appSlots = BuildTable(SampleApps());
    s_answers = {JacketAnswer::kCapture, JacketAnswer::kThrow, JacketAnswer::kCapture};
    FlushAllTasks();
    EXPECT_EQ(MessageBoxRecorder::boxes.size(), 1u) << "the failed dialog is reported and the flush goes on";

    ASSERT_EQ(s_calls.size(), 3u) << "untitled documents get no Job Jacket";
    const std::pair<int, int> where[] = {{0, 0}, {0, 2}, {1, 0}};
    const char* names[] = {"Plan.dwg", "Site.dwg", "Brief.doc"};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s_calls[i].kind, kRequestJobJacket);
        EXPECT_EQ(s_calls[i].app, where[i].first);
        EXPECT_EQ(s_calls[i].doc, where[i].second);
        EXPECT_EQ(s_calls[i].description, names[i]);
        EXPECT_EQ(s_calls[i].captureMode, kCaptureAskWhenClosed);
        EXPECT_TRUE(s_calls[i].batchMode);
        EXPECT_EQ(s_calls[i].deliveredSoFar, 0u) << "delivery waits for the end of the flush";
    }
    EXPECT_EQ(g_preferences.captureMode, kCaptureAssignAtOnce);
    EXPECT_FALSE(g_batchMode);
    EXPECT_FALSE(g_captureBusy);
    EXPECT_EQ(DeliveredDescriptions(), (Names{"Brief.doc", "Plan.dwg"}));
    EXPECT_EQ(g_dayTotalSeconds, 900u + 300u);

    // The open documents stay and start a new task at the flush; the closed go.
    ASSERT_EQ(DocumentCount(0), 2);
    EXPECT_EQ(DocumentCount(1), 0);
    DocumentRecord plan;
    ASSERT_TRUE(ReadDocument(0, 0, &plan));
    EXPECT_NE(plan.windows, 0u);
    EXPECT_EQ(plan.start, g_lastPollTime);
    EXPECT_EQ(plan.end, 0u);
    EXPECT_EQ(plan.elapsedMs, 0u);
    EXPECT_EQ(plan.billingSeconds, 0u);
    EXPECT_EQ(plan.keystrokes, -1);
    EXPECT_EQ(plan.mouseClicks, -1);
    EXPECT_TRUE(FileExists(cache_)) << "the table is saved after the flush";
}

// The restore shows nothing: the restored tasks join the live table and
// their Job Jackets wait in the queue for the message loop.
TEST_F(TaskFlowTest, CacheOfAKilledRunIsAskedForOnceWhenTheRequestsAreHandled) {
    struct Case {
        const char* name;
        time_t saveTime;
        uint32_t dayTotalAtFirstJacket;
    };
    const Case cases[] = {
        {"saved today", kFlowNow - 120, 5000},
        {"saved yesterday", kFlowNow - 86400, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_calls.clear();
        g_dayTotalSeconds = 0;
        for (const std::string& folder : {server_, root_ / "Sent"}) {
            RemoveTree(folder);
            CreateDirectoryA(folder.c_str(), nullptr);
        }
        HGLOBAL previousRun = BuildTable(SampleApps());
        ASSERT_TRUE(WriteTaskCache(cache_.c_str(), c.saveTime, 5000, previousRun));
        FreeTable(previousRun);
        FreeTable(g_appSlots);
        g_appSlots = BuildTable({{kCodeDraft, "Drafter", {}}, {kCodeWriter, "Writer", {}}});
        HGLOBAL live = g_appSlots;

        RestorePendingTasks();
        EXPECT_TRUE(s_calls.empty()) << "nothing is shown at the restore";
        EXPECT_EQ(QueuedRequestCount(), 3u);
        EXPECT_EQ(g_appSlots, live) << "no table takes the live one's place";
        EXPECT_EQ(CachedStates(), (std::map<std::string, uint32_t>{{"Brief.doc", kDocHasJobData},
                                                                   {"Plan.dwg", kDocNeedsJobData},
                                                                   {"Site.dwg", kDocNeedsJobData}}))
            << "the table saved in its place holds them";
        HandleCaptureRequests();
        ASSERT_EQ(s_calls.size(), 3u);
        for (const JacketCall& call : s_calls) EXPECT_EQ(call.captureMode, kCaptureAskWhenClosed);
        EXPECT_EQ(s_calls[0].dayTotal, c.dayTotalAtFirstJacket) << "the stored total comes first";
        EXPECT_EQ(g_dayTotalSeconds, c.dayTotalAtFirstJacket + 900 + 1800 + 300);
        EXPECT_EQ(DeliveredDescriptions(), (Names{"Brief.doc", "Plan.dwg", "Site.dwg"}));
        EXPECT_TRUE(CachedStates().empty()) << "booked, they leave the table and the file";
        EXPECT_EQ(DocumentCount(0), 0);

        RestoreAndAnswer();
        EXPECT_EQ(s_calls.size(), 3u) << "asked once";
    }
}

// The last run's tasks and this run's share one table while they wait: a
// document of the same application, one of the same name and another START,
// and one of an application this run has no plug-in for; a manual task
// waits for the manual task's own Job Jacket. The person works meanwhile;
// each Job Jacket answers its own task.
TEST_F(TaskFlowTest, RestoredTasksWaitInTheLiveTableBesideThisRunsDocuments) {
    constexpr uint32_t kCodeGone = 0x454E4F47;  // "GONE"
    HGLOBAL previousRun = BuildTable({{kCodeDraft, "Drafter", {{"Plan.dwg", true, kDocNeedsJobData, 900},
                                                               {"Site.dwg", false, kDocHasJobData, 600},
                                                               {"Untitled", true, kDocUntitled, 0}}},
                                      {kNoApplicationCode, "None", {{"Phone call", false, kDocNeedsJobData, 120}}},
                                      {kCodeGone, "Gone", {{"Old.gon", false, kDocNeedsJobData, 60}}}});
    ASSERT_TRUE(WriteTaskCache(cache_.c_str(), kFlowNow - 120, 0, previousRun));
    FreeTable(previousRun);
    // This run: Plan.dwg opened again (a later START) and Draft.dwg.
    g_appSlots = BuildTable({{kCodeDraft, "", {{"Plan.dwg", true, kDocNeedsJobData, 0},
                                               {"Draft.dwg", true, kDocNeedsJobData, 0}}},
                             {kCodeWriter, "Writer", {}}});
    ChangeDocument(0, 0, [](DocumentRecord& plan) { plan.start = static_cast<uint32_t>(kFlowNow) - 30; });
    g_currentApp = 0;
    g_currentDoc = 1;

    RestorePendingTasks();
    EXPECT_TRUE(s_calls.empty());
    ASSERT_EQ(AppSlotCount(), 3) << "a slot for the application that is gone";
    ASSERT_EQ(DocumentCount(0), 4) << "this run's two, then the last run's two named ones";
    EXPECT_EQ(g_currentDoc, 1) << "the current document is where it was";
    AppSlot drafter;
    ASSERT_TRUE(ReadAppSlot(0, &drafter));
    EXPECT_STREQ(drafter.displayName, "Drafter") << "the journal names the application";
    DocumentRecord restoredPlan;
    ASSERT_TRUE(ReadDocument(0, 2, &restoredPlan));
    EXPECT_STREQ(restoredPlan.name, "Plan.dwg");
    EXPECT_EQ(restoredPlan.windows, 0u) << "closed: its windows went with its run";
    EXPECT_EQ(restoredPlan.start, static_cast<uint32_t>(kFlowNow) - 3600);
    EXPECT_EQ(QueuedRequestCount(), 4u);
    std::map<std::string, uint32_t> cached = CachedStates();
    EXPECT_EQ(cached.size(), 5u) << "the file holds both runs' tasks (both Plan.dwg under one name)";
    EXPECT_EQ(cached.count("Draft.dwg") + cached.count("Old.gon") + cached.count("Phone call"), 3u);

    // Meanwhile this run's Draft.dwg closes and goes; the restored tasks wait.
    ChangeDocument(0, 1, [](DocumentRecord& draft) { ReleaseWindows(draft); });
    RemoveClosedDocuments();
    EXPECT_EQ(DocumentCount(0), 3);
    EXPECT_EQ(CachedStates().count("Draft.dwg"), 0u);

    s_answers = {JacketAnswer::kCapture, JacketAnswer::kCapture, JacketAnswer::kCapture, JacketAnswer::kCancel};
    HandleCaptureRequests();
    ASSERT_EQ(s_calls.size(), 4u) << "each restored task once";
    EXPECT_EQ(s_calls[0].description, "Phone call");
    EXPECT_EQ(s_calls[0].kind, static_cast<uint32_t>(kRequestStopManual)) << "in the manual task's Job Jacket";
    EXPECT_EQ(s_calls[1].description, "Plan.dwg");
    EXPECT_EQ(s_calls[2].description, "Site.dwg");
    EXPECT_EQ(s_calls[3].description, "Old.gon");
    std::map<std::string, std::pair<uint32_t, std::string>> journaled;
    for (const JournalRecord& record : Journals()) {
        std::string name(reinterpret_cast<const char*>(record.description + 1), record.description[0]);
        std::string application(reinterpret_cast<const char*>(record.application + 1), record.application[0]);
        EXPECT_EQ(journaled.count(name), 0u) << name << " booked twice";
        journaled[name] = {_byteswap_ulong(record.start), application};
    }
    ASSERT_EQ(journaled.size(), 3u) << "the cancelled one is not booked";
    EXPECT_EQ(journaled["Plan.dwg"].second, "Drafter");
    EXPECT_EQ(journaled["Phone call"].second, "None") << "a manual task is booked as one";
    EXPECT_EQ(Rows().size(), 3u);
    // This run's Plan.dwg is untouched: still open, with its own START.
    ASSERT_EQ(DocumentCount(0), 1);
    DocumentRecord live;
    ASSERT_TRUE(ReadDocument(0, 0, &live));
    EXPECT_NE(live.windows, 0u);
    EXPECT_EQ(live.start, static_cast<uint32_t>(kFlowNow) - 30);
    EXPECT_EQ(CachedStates(), (std::map<std::string, uint32_t>{{"Plan.dwg", kDocNeedsJobData}}));
}

// The program is closed before the restored tasks' Job Jackets came: the
// exit flush asks for each of them with this run's open documents, once.
TEST_F(TaskFlowTest, RestoredTasksStillWaitingAreAskedForOnceByTheExitFlush) {
    HGLOBAL previousRun = BuildTable(SampleApps());
    ASSERT_TRUE(WriteTaskCache(cache_.c_str(), kFlowNow - 120, 0, previousRun));
    FreeTable(previousRun);
    g_appSlots = BuildTable({{kCodeDraft, "Drafter", {{"Live.dwg", true, kDocNeedsJobData, 60}}}, {kCodeWriter, "Writer", {}}});
    RestorePendingTasks();
    ASSERT_EQ(QueuedRequestCount(), 3u);
    g_shuttingDown = true;
    FlushAllTasks();
    CloseCacheFile();
    g_shuttingDown = false;
    for (const CaptureRequest& request : TakeQueuedRequests())
        EXPECT_EQ(FindRequestedDocument(request.document), kNoIndex) << "its request can show nothing more";
    Names asked;
    for (const JacketCall& call : s_calls) asked.push_back(call.description);
    EXPECT_EQ(asked, (Names{"Live.dwg", "Plan.dwg", "Site.dwg", "Brief.doc"}));
    EXPECT_EQ(DeliveredDescriptions(), (Names{"Brief.doc", "Live.dwg", "Plan.dwg", "Site.dwg"}));
    EXPECT_FALSE(FileExists(cache_));
}

// A task listed in several copies (the live table, two restored tables) is
// taken once, as far along as any copy has it: one whose booking began in
// some copy is finished without asking, once.
TEST_F(TaskFlowTest, ATaskInSeveralCopiesIsTakenOnceAsFarAlongAsAnyCopy) {
    HGLOBAL first = BuildTable({{kCodeDraft, "Drafter", {{"Plan.dwg", false, kDocHasJobData, 900},
                                                         {"Site.dwg", false, kDocNeedsJobData, 600}}}});
    HGLOBAL second = BuildTable({{kCodeDraft, "Drafter", {{"Plan.dwg", false, kDocHasJobData | kDocBooking, 900},
                                                          {"Site.dwg", false, kDocNeedsJobData, 600},
                                                          {"Memo.dwg", false, kDocBooked, 60}}}});
    g_appSlots = BuildTable({{kCodeDraft, "Drafter", {}}});
    RestoredTaskTable restored[2];
    restored[0].appSlots = first;
    restored[1].appSlots = second;
    EXPECT_EQ(MergeRestoredTasks(restored, 2), 1u) << "Site.dwg alone is asked for";
    EXPECT_EQ(DeliveredDescriptions(), (Names{})) << "delivery is the caller's";
    EXPECT_EQ(Rows().size(), 1u) << "Plan.dwg was booked without asking";
    EXPECT_EQ(MergeRestoredTasks(restored + 1, 1), 0u) << "Site.dwg is listed already";
    HandleCaptureRequests();
    ASSERT_EQ(s_calls.size(), 1u);
    EXPECT_EQ(s_calls[0].description, "Site.dwg");
    EXPECT_EQ(DeliveredDescriptions(), (Names{"Plan.dwg", "Site.dwg"}));
    EXPECT_EQ(Rows().size(), 2u);
    FreeTable(first);
    FreeTable(second);
}

// A program that has no Job Jacket to ask with books, drops and deletes
// nothing at exit: the cache file keeps every open task, and the next start
// that can ask puts each named one before the user.
TEST_F(TaskFlowTest, WithoutAJobJacketTheExitKeepsEveryOpenTaskForTheNextStart) {
    g_appSlots = BuildTable(SampleApps());
    {
        CaptureSeams installed = g_captureSeams;
        g_captureSeams.showJobJacket = nullptr;
        FlushAllTasks();
        CloseCacheFile();
        EXPECT_FALSE(ShowJobJacketFor(DocumentRequest(0, 0, g_jobJacketTask)));
        g_captureSeams = installed;
    }
    EXPECT_TRUE(s_calls.empty());
    EXPECT_TRUE(DeliveredDescriptions().empty());
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(DocumentCount(0), 3);
    EXPECT_EQ(DocumentCount(1), 1);
    ASSERT_TRUE(FileExists(cache_));

    FreeTable(g_appSlots);
    g_appSlots = BuildTable({{kCodeDraft, "Drafter", {}}, {kCodeWriter, "Writer", {}}});
    RestoreAndAnswer();
    EXPECT_EQ(s_calls.size(), 3u);
    EXPECT_EQ(DeliveredDescriptions(), (Names{"Brief.doc", "Plan.dwg", "Site.dwg"}));
}

TEST_F(TaskFlowTest, DamagedCacheIsSetAsideAndReported) {
    g_appSlots = BuildTable({{kCodeDraft, "Drafter", {}}});
    const std::string damaged("\x10\x20\x30\x40\x00\x00\x00\x00\xff\xff\xff\x7f", 12);
    WriteFileBytes(cache_, damaged);
    RestorePendingTasks();
    EXPECT_TRUE(s_calls.empty());
    EXPECT_FALSE(FileExists(cache_));
    EXPECT_EQ(ReadFileBytes(cache_ + ".damaged"), damaged);
    ASSERT_EQ(MessageBoxRecorder::boxes.size(), 1u);
    EXPECT_NE(MessageBoxRecorder::boxes[0].text.find("could not be read back"), std::string::npos);
    EXPECT_NE(MessageBoxRecorder::boxes[0].text.find("kept in the program folder as \"HL_Cache.bin.damaged\""),
              std::string::npos)
        << MessageBoxRecorder::boxes[0].text;
}

// A damaged file that cannot be moved aside is neither called kept nor
// written over: it stays, and the next try moves it.
TEST_F(TaskFlowTest, ADamagedCacheThatCannotBeMovedStaysAndIsNotCalledKept) {
    g_appSlots = BuildTable({{kCodeDraft, "Drafter", {{"Live.dwg", true, kDocNeedsJobData, 60}}}});
    const std::string damaged("\x10\x20\x30\x40\x00\x00\x00\x00\xff\xff\xff\x7f", 12);
    WriteFileBytes(cache_, damaged);
    UseCacheFile(cache_.c_str());
    {
        FileOpFaultScope faults;
        FileOpFault::SetLasting(FileOpEvent::kMove, ERROR_ACCESS_DENIED, "HL_Cache.bin.damaged");
        RestorePendingTasks();
        EXPECT_TRUE(SaveTaskTable(true)) << "the table is kept beside it";
        EXPECT_TRUE(FileExists(cache_ + ".kept"));
        CloseCacheFile();
        RetryCacheRestore(GetMilliseconds() + 60000);
    }
    EXPECT_EQ(ReadFileBytes(cache_), damaged) << "left as it is";
    EXPECT_FALSE(FileExists(cache_ + ".damaged"));
    std::vector<std::string> told;
    for (const auto& box : MessageBoxRecorder::boxes)
        if (box.text.find("could not be read back") != std::string::npos) told.push_back(box.text);
    ASSERT_EQ(told.size(), 1u) << "told once";
    EXPECT_EQ(told[0].find("was kept"), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("could not be moved aside"), std::string::npos) << told[0];

    RetryCacheRestore(GetMilliseconds() + 120000);
    EXPECT_EQ(ReadFileBytes(cache_ + ".damaged"), damaged) << "moved once it can be";
    EXPECT_FALSE(CacheFileUnread());
    EXPECT_TRUE(SaveTaskTable(true));
}

// Held by another program at start-up (a virus scanner at logon holds it
// for a while): the file may be whole. It is not set aside, written over or
// deleted, not even by a save or an exit, and its tasks are put before the
// user once it can be read.
TEST_F(TaskFlowTest, ACacheHeldAtStartIsReadOnceItIsFreeAndNeverWrittenOverMeanwhile) {
    HGLOBAL previousRun = BuildTable(SampleApps());
    ASSERT_TRUE(WriteTaskCache(cache_.c_str(), kFlowNow - 120, 5000, previousRun));
    FreeTable(previousRun);
    const std::string stored = ReadFileBytes(cache_);
    g_appSlots = BuildTable({{kCodeDraft, "Drafter", {{"Live.dwg", true, kDocNeedsJobData, 60}}}, {kCodeWriter, "Writer", {}}});
    UseCacheFile(cache_.c_str());

    HANDLE holder = CreateFileA(cache_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    RestorePendingTasks();
    CloseHandle(holder);
    EXPECT_TRUE(s_calls.empty()) << "nothing to ask yet";
    EXPECT_TRUE(MessageBoxRecorder::boxes.empty()) << "not called damaged";
    EXPECT_TRUE(CacheFileUnread());
    // What would write over it or delete it waits; the table is kept beside it.
    EXPECT_TRUE(SaveTaskTable(true));
    EXPECT_TRUE(FileExists(cache_ + ".kept"));
    DeleteCacheFile();
    CloseCacheFile();
    EXPECT_TRUE(ReadFileBytes(cache_) == stored) << "untouched";
    EXPECT_FALSE(FileExists(cache_ + ".kept")) << "nothing of this run waits at its exit";
    EXPECT_FALSE(FileExists(cache_ + ".damaged"));

    RetryCacheRestore(GetMilliseconds() + 60000);
    EXPECT_FALSE(CacheFileUnread());
    EXPECT_TRUE(s_calls.empty()) << "their Job Jackets are handed to the main window";
    // The file saved in its place holds this run's task and the last run's.
    EXPECT_EQ(CachedStates(), (std::map<std::string, uint32_t>{{"Brief.doc", kDocHasJobData},
                                                               {"Live.dwg", kDocNeedsJobData},
                                                               {"Plan.dwg", kDocNeedsJobData},
                                                               {"Site.dwg", kDocNeedsJobData}}));
    HandleCaptureRequests();
    ASSERT_EQ(s_calls.size(), 3u) << "the last run's named tasks, once each";
    EXPECT_EQ(DeliveredDescriptions(), (Names{"Brief.doc", "Plan.dwg", "Site.dwg"}));
    DocumentRecord live{};
    ASSERT_TRUE(ReadDocument(0, 0, &live));
    EXPECT_STREQ(live.task.description, "Live.dwg");
    EXPECT_EQ(CachedStates(), (std::map<std::string, uint32_t>{{"Live.dwg", kDocNeedsJobData}}));
    RetryCacheRestore(GetMilliseconds() + 120000);
    HandleCaptureRequests();
    EXPECT_EQ(s_calls.size(), 3u) << "asked once";
}

TEST_F(TaskFlowTest, RequestsAreHandledInOrderAndAFailedOneKeepsTheRest) {
    g_appSlots = BuildTable(SampleApps());
    TaskRecord blank = g_currentTask;
    DocumentRecord site;
    ASSERT_TRUE(ReadDocument(0, 2, &site));
    ASSERT_TRUE(QueueJobJacketRequest(DocumentRequest(0, 2, site.task)));
    ASSERT_TRUE(QueueJobJacketRequest(ManualRequest(kRequestStartManual, blank)));
    CopyText(blank.description, "Phone call");
    ASSERT_TRUE(QueueJobJacketRequest(ManualRequest(kRequestStopManual, blank)));
    s_answers = {JacketAnswer::kCapture, JacketAnswer::kThrow, JacketAnswer::kCapture};

    HandleCaptureRequests();

    ASSERT_EQ(s_calls.size(), 3u);
    EXPECT_EQ(s_calls[0].kind, kRequestJobJacket);
    EXPECT_EQ(s_calls[0].description, "Site.dwg");
    EXPECT_EQ(s_calls[1].kind, kRequestStartManual);
    EXPECT_EQ(s_calls[2].kind, kRequestStopManual);
    EXPECT_TRUE(s_calls[2].batchMode);
    EXPECT_EQ(s_calls[2].deliveredSoFar, 0u);
    EXPECT_EQ(MessageBoxRecorder::boxes.size(), 1u) << "the failed dialog is reported";
    EXPECT_EQ(QueuedRequestCount(), 0u);
    EXPECT_FALSE(CaptureRequestsWaiting());
    EXPECT_FALSE(g_batchMode);
    EXPECT_FALSE(g_captureBusy);
    EXPECT_EQ(DeliveredDescriptions(), (Names{"Phone call", "Site.dwg"}));
    EXPECT_EQ(DocumentCount(0), 2) << "closed documents are removed afterwards";
    EXPECT_EQ(DocumentCount(1), 0);

    s_calls.clear();
    HandleCaptureRequests();
    EXPECT_TRUE(s_calls.empty()) << "nothing pending, nothing shown";
}

LRESULT CALLBACK StandInMainWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_CAPTURE_REQUEST) return DefWindowProcA(window, message, wParam, lParam);
    HandleCaptureRequests();
    return 0;
}

// A request names its document by what does not move: the closed document
// it asks for stays listed until the request has been answered, and is found
// again when documents before it go.
TEST_F(TaskFlowTest, AClosedDocumentStaysListedWhileItsRequestWaits) {
    g_appSlots = BuildTable(SampleApps());
    DocumentRecord site;
    ASSERT_TRUE(ReadDocument(0, 2, &site));
    const CaptureRequest request = DocumentRequest(0, 2, site.task);
    ASSERT_TRUE(QueueJobJacketRequest(request));
    ChangeDocument(0, 0, [](DocumentRecord& plan) { ReleaseWindows(plan); });  // Plan closes meanwhile

    RemoveClosedDocuments();
    EXPECT_EQ(DocumentCount(0), 2) << "Plan goes, Site waits for its answer";
    EXPECT_EQ(DocumentCount(1), 0) << "Brief, asked for nothing, goes";
    ASSERT_EQ(FindRequestedDocument(request.document), 1) << "Site is found at its new place";
    DocumentRecord listed;
    ASSERT_TRUE(ReadDocument(0, 1, &listed));
    EXPECT_STREQ(listed.name, "Site.dwg");

    TakeQueuedRequests();  // answered
    RemoveClosedDocuments();
    EXPECT_EQ(DocumentCount(0), 1);
    EXPECT_EQ(FindRequestedDocument(request.document), kNoIndex);
}

// A killed run left three drawings open. While the first one's Job Jacket is
// up, a document of this run closes: in capture modes 0 and 1 it is booked at
// once and the closed documents go, but the restored tasks still waiting for
// their Job Jackets are not among them. Each is asked for and booked once.
TEST_F(TaskFlowTest, EveryRestoredTaskIsAskedForOnceWhateverClosesUnderTheFirstJobJacket) {
    struct Case {
        uint16_t mode;
        Names asked;
    };
    const Case cases[] = {
        {kCaptureAssignAtOnce, {"Plan.dwg", "Site.dwg", "Detail.dwg"}},
        {kCaptureAskWhenNew, {"Plan.dwg", "Site.dwg", "Detail.dwg"}},
        // Here the closed document asks too, after the restored ones.
        {kCaptureAskWhenClosed, {"Plan.dwg", "Site.dwg", "Detail.dwg", "Live.dwg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        s_calls.clear();
        FreshHistory();
        for (const std::string& folder : {server_, root_ / "Sent"}) {
            RemoveTree(folder);
            CreateDirectoryA(folder.c_str(), nullptr);
        }
        g_preferences.captureMode = c.mode;
        HGLOBAL previousRun = BuildTable({{kCodeDraft, "Drafter", {{"Plan.dwg", true, kDocNeedsJobData, 900},
                                                                   {"Site.dwg", true, kDocNeedsJobData, 600},
                                                                   {"Detail.dwg", true, kDocNeedsJobData, 300}}}});
        ASSERT_TRUE(WriteTaskCache(cache_.c_str(), kFlowNow - 120, 0, previousRun));
        FreeTable(previousRun);
        FreeTable(g_appSlots);
        // This run's Live.dwg is in front, with its job data.
        g_appSlots = BuildTable({{kCodeDraft, "Drafter", {{"Live.dwg", true, kDocHasJobData, 120}}}});
        g_currentApp = 0;
        g_currentDoc = 0;
        // Its window is gone by the poll under the first Job Jacket.
        s_whileUp = [](size_t call) {
            if (call == 0) PruneCurrentAppDocuments(nullptr);
        };

        RestoreAndAnswer();

        Names asked;
        for (const JacketCall& call : s_calls) asked.push_back(call.description);
        EXPECT_EQ(asked, c.asked);
        const Names all{"Detail.dwg", "Live.dwg", "Plan.dwg", "Site.dwg"};
        EXPECT_EQ(DeliveredDescriptions(), all) << "each booked once";
        EXPECT_EQ(Rows().size(), all.size());
        EXPECT_EQ(DocumentCount(0), 0);
        EXPECT_TRUE(CachedStates().empty());
        g_currentApp = g_currentDoc = kNoIndex;
    }
}

TEST_F(TaskFlowTest, ManualTaskRequestsGoStraightToTheMainWindow) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = StandInMainWindow;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "TaskFlowMain";
    RegisterClassA(&windowClass);
    g_mainWindow = CreateWindowA("TaskFlowMain", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                 windowClass.hInstance, nullptr);
    ASSERT_TRUE(g_mainWindow);
    g_appSlots = BuildTable({{kCodeDraft, "Drafter", {}}});
    g_currentTask.category = 4;
    CopyText(g_currentTask.description, "Phone call");
    CopyText(g_currentTask.client, "Acme");
    CopyText(g_currentTask.jobNumber, "J-7");
    CopyText(g_currentTask.comment, "last time's note");

    QueueStartRequest();
    QueueStopRequest();
    DestroyWindow(g_mainWindow);
    g_mainWindow = nullptr;

    ASSERT_EQ(s_calls.size(), 2u) << "each request is handled before the sender goes on";
    EXPECT_EQ(s_calls[0].kind, kRequestStartManual);
    EXPECT_EQ(s_calls[1].kind, kRequestStopManual);
    for (const JacketCall& call : s_calls) {
        EXPECT_EQ(call.description, "Phone call");
        EXPECT_EQ(call.client, "") << "a manual task starts without job data";
        EXPECT_EQ(call.category, 1);
    }
    EXPECT_EQ(QueuedRequestCount(), 0u);
    // The stop request's capture books a task with the current task's blank job data.
    EXPECT_EQ(DeliveredDescriptions(), (Names{"Phone call", "Phone call"}));
}

}  // namespace

namespace {

using Names = std::vector<std::string>;

// The descriptions of the journals delivered and of the history's rows,
// sorted: a task booked twice shows twice.
Names Sorted(Names names) {
    std::sort(names.begin(), names.end());
    return names;
}

class KeptBesideTheCache : public TaskFlowTest {
protected:
    std::string kept_ = cache_ + ".kept";

    Names JournaledNames() const {
        Names names;
        for (const JournalRecord& record : Journals())
            names.emplace_back(reinterpret_cast<const char*>(record.description + 1), record.description[0]);
        return Sorted(names);
    }
    Names RowNames() {
        Names names;
        for (const JobHistoryRecord& row : Rows()) names.push_back(MemberText(row.description));
        return Sorted(names);
    }
    // A run killed with Plan.dwg open left the cache file.
    void LastRunKilledWithPlanOpen() {
        HGLOBAL last = BuildTable({{kCodeDraft, "Drafter", {{"Plan.dwg", true, kDocNeedsJobData, 600}}}});
        ASSERT_TRUE(WriteTaskCache(cache_.c_str(), kFlowNow - 600, 0, last));
        FreeTable(last);
    }
    // A start: an empty table, the files named, the restore and its Job Jackets.
    void Start() {
        FreeTable(g_appSlots);
        g_appSlots = BuildTable({{kCodeDraft, "Drafter", {}}, {kCodeWriter, "Writer", {}}});
        TakeQueuedRequests();
        ResetBookings();
        UseCacheFile(cache_.c_str());
        RestoreAndAnswer();
    }
    // Brief.doc of this run closes and its Job Jacket is answered.
    void BriefClosesAndIsAnswered() {
        HGLOBAL documents = EnsureDocumentsOf(1);
        DocumentRecord brief;
        memset(&brief, 0, sizeof brief);
        CopyText(brief.name, "Brief.doc");
        CopyText(brief.task.description, "Brief.doc");
        brief.start = static_cast<uint32_t>(kFlowNow) - 300;
        brief.end = static_cast<uint32_t>(kFlowNow) - 10;
        brief.elapsedMs = 240000;
        brief.state = kDocNeedsJobData;
        int32_t doc = AppendAryElement(documents, &brief);
        ASSERT_GE(doc, 0);
        ASSERT_TRUE(QueueJobJacketRequest(DocumentRequest(1, doc, brief.task)));
        HandleCaptureRequests();
    }
    // Another program holds the task history: it cannot be opened.
    HANDLE HoldHistory() {
        g_jobHistoryTable = nullptr;
        history_.reset();
        HANDLE held = CreateFileA((tables_ + "\\jobhistory.dbf").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(held, INVALID_HANDLE_VALUE);
        history_.reset(new CJobHistoryTable(MakeTableSettings(kStrJobHistoryTable)));
        g_jobHistoryTable = history_.get();
        return held;
    }
    // The poll's next tries of what waits.
    void PollLater() {
        FakeClock::ms += kDeliveryRetryMs;
        RetryBookingsAtPoll(FakeClock::ms);
    }
    void Exit() {
        g_shuttingDown = true;
        FlushAllTasks();
        CloseCacheFile();
        g_shuttingDown = false;
    }
};

// A run in which the cache file cannot be written (or must not be: the last
// run's, held by another program all run) keeps what it must not lose beside
// it. The next start books every task once, whichever file holds it, and the
// kept file goes once the cache file holds the table.
TEST_F(KeptBesideTheCache, EveryTaskIsBookedOnceWhicheverFileHoldsIt) {
    struct Case {
        const char* name;
        bool held;          // held at start and all run, else unwritable all run
        bool historyHeld;   // the booking waits for the task history too
        bool killed;        // else the run exits
        size_t askedAtNextStart;
    };
    const Case cases[] = {
        // Its copy in the cache file still has Plan.dwg open: the kept file replaces it.
        {"unwritable, killed", false, false, true, 0},
        {"unwritable, history held, exit", false, true, false, 0},
        {"held all run, exit", true, false, false, 1},
        {"held all run, history held, killed", true, true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshHistory();
        RemoveTree(server_);
        CreateDirectoryA(server_.c_str(), nullptr);
        RemoveTree(root_ / "Sent");
        CreateDirectoryA((root_ / "Sent").c_str(), nullptr);
        DeleteFileA(kept_.c_str());
        s_calls.clear();
        ResetBookingNotices();
        MessageBoxRecorder::boxes.clear();
        LastRunKilledWithPlanOpen();
        {
            HANDLE holder = INVALID_HANDLE_VALUE;
            FileOpFaultScope faults;
            if (c.held)
                holder = CreateFileA(cache_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                     nullptr);
            else
                FileOpFault::SetLasting(FileOpEvent::kCreate, ERROR_ACCESS_DENIED, "HL_Cache.bin.tmp");
            Start();
            EXPECT_EQ(s_calls.size(), c.held ? 0u : 1u) << "the last run's task, when its file can be read";
            HANDLE history = INVALID_HANDLE_VALUE;
            if (c.historyHeld) history = HoldHistory();
            BriefClosesAndIsAnswered();
            EXPECT_TRUE(FileExists(kept_)) << "kept beside the cache file";
            if (!c.killed) Exit();
            if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
            if (history != INVALID_HANDLE_VALUE) CloseHandle(history);
        }
        // Nothing answered waits in memory only: told so, if at all, without a loss.
        for (const auto& box : MessageBoxRecorder::boxes)
            EXPECT_EQ(box.text.find("lost"), std::string::npos) << box.text;

        // The next start, with the causes gone.
        s_calls.clear();
        Start();
        EXPECT_EQ(s_calls.size(), c.askedAtNextStart);
        PollLater();
        EXPECT_EQ(JournaledNames(), (Names{"Brief.doc", "Plan.dwg"})) << "each task once";
        EXPECT_EQ(RowNames(), (Names{"Brief.doc", "Plan.dwg"}));
        EXPECT_FALSE(FileExists(kept_)) << "gone once the cache file holds the table";
        EXPECT_TRUE(CachedStates().empty());
    }
}

// Neither file can be written: what is answered waits in memory, the user
// is told so while it lasts, and plainly at exit what is lost.
TEST_F(KeptBesideTheCache, WhatNoFileCouldKeepIsToldPlainlyAtExit) {
    LastRunKilledWithPlanOpen();
    HANDLE holder = CreateFileA(cache_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    FileOpFaultScope faults;
    FileOpFault::SetLasting(FileOpEvent::kCreate, ERROR_DISK_FULL, "HL_Cache.bin.kept.tmp");
    Start();
    BriefClosesAndIsAnswered();
    EXPECT_TRUE(JournaledNames().empty()) << "nothing is journaled before the booking's begin is kept";
    EXPECT_EQ(PendingBookings().size(), 1u) << "it waits";
    ShowBookingNotices();
    ASSERT_EQ(MessageBoxRecorder::boxes.size(), 1u);
    EXPECT_NE(MessageBoxRecorder::boxes[0].text.find("waits in memory only"), std::string::npos)
        << MessageBoxRecorder::boxes[0].text;
    Exit();
    CloseHandle(holder);
    ASSERT_EQ(MessageBoxRecorder::boxes.size(), 2u);
    const std::string& told = MessageBoxRecorder::boxes[1].text;
    EXPECT_NE(told.find("could not be kept"), std::string::npos) << told;
    EXPECT_NE(told.find("lost"), std::string::npos) << told;
    EXPECT_NE(told.find("Brief.doc"), std::string::npos) << told;
}

// A cache file as the release before the kept file wrote it, byte by byte:
// its task is asked for and booked once.
TEST_F(KeptBesideTheCache, ACacheFileOfTheEarlierReleaseIsReadAndBookedOnce) {
    std::string bytes;
    auto word = [&](uint32_t value) { bytes.append(reinterpret_cast<const char*>(&value), 4); };
    auto half = [&](uint16_t value) { bytes.append(reinterpret_cast<const char*>(&value), 2); };
    auto text = [&](const char* value, size_t field) {
        std::string padded(value);
        padded.resize(field, '\0');
        bytes += padded;
    };
    word(static_cast<uint32_t>(kFlowNow) - 120);  // save time
    word(4000);                                    // day total
    word(12 + 44);                                 // the slots' block
    half(1), half(0), half(44), half(0), half(5), half(0);
    text("ACLT", 4);
    word(0);  // type index
    text("Drafter", 32);
    word(0x00ABCDEF);  // a handle of its run
    word(12 + 868);    // its documents' block
    half(1), half(0), half(868), half(0), half(5), half(0);
    word(0x00ABCDF0);  // windows: it was open
    text("Plan.dwg", 256);
    word(static_cast<uint32_t>(kFlowNow) - 3600), word(static_cast<uint32_t>(kFlowNow) - 200);
    word(1800000), word(1800), word(120), word(8);
    word(kDocHasJobData);
    bytes += std::string("\x01\x01\x01\x00", 4);
    text("", 64), text("mhale", 64), text("Plan.dwg", 64), text("Acme", 64), text("J-1", 64), text("", 256);
    WriteFileBytes(cache_, bytes);

    Start();
    ASSERT_EQ(s_calls.size(), 1u);
    EXPECT_EQ(s_calls[0].description, "Plan.dwg");
    EXPECT_EQ(JournaledNames(), (Names{"Plan.dwg"}));
    EXPECT_EQ(RowNames(), (Names{"Plan.dwg"}));
    EXPECT_EQ(g_dayTotalSeconds, 4000u + 1800u);
    Start();
    EXPECT_EQ(s_calls.size(), 1u) << "booked once";
}

}  // namespace
