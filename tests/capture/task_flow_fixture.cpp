/*
 * Builds the test world for the capture flow: SetUp points the program's folder, cache and
 * database globals at a temporary root, fakes the clock and message boxes, and swaps the Job
 * Jacket dialog for a recorder. The recorder logs what each call was shown into s_calls, runs
 * s_whileUp, then answers from s_answers, and on a capture books the task the way the dialog
 * would. The remaining helpers build and free task tables in memory and read back the cache file,
 * the task history and the delivered journal files. TearDown puts back the dialog, the preferences
 * and the globals that SetUp changed.
 */
#include "task_flow_fixture.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "foundation/app_state.h"
#include "capture/booking_notices.h"
#include "capture/document_list.h"
#include "capture/journal.h"
#include "capture/manual_task.h"
#include "capture/request_queue.h"
#include "capture/task_booking.h"
#include "capture/task_table.h"
#include "database/db_engine.h"
#include "database/table_set.h"
#include "resources/string_ids.h"
#include "capture/tracker.h"
#include "dialogs/job_jacket.h"
#include "foundation/garray.h"
#include "foundation/memory.h"
#include "foundation/session_state.h"
#include "foundation/text.h"
#include "program/request_handler.h"
#include "capture/task_cache.h"
#include "capture/task_restore.h"
#include "database/db_table.h"

// Static so the free recorder function can reach them; SetUp clears all three before each test.
std::vector<JacketCall> TaskFlowTest::s_calls;
std::vector<JacketAnswer> TaskFlowTest::s_answers;
std::function<void(size_t call)> TaskFlowTest::s_whileUp;

namespace {

// What the Job Jacket's Capture does: the task goes into the listed document
// (or a manual record), into the task history and the day total, and is finished.
void Capture() {
    // Any request that is not a document's Job Jacket (a manual start or stop) is booked from a
    // zeroed record that holds only the shown task and its span.
    if (g_shownRequest.kind != kRequestJobJacket) {
        DocumentRecord manual;
        memset(&manual, 0, sizeof manual);
        manual.task = g_shownRequest.task;
        // A stop's task is the clock's span, as its dialog books it.
        manual.start = static_cast<uint32_t>(g_shownRequest.manual.start);
        manual.end = static_cast<uint32_t>(g_shownRequest.manual.stop);
        // The span is in seconds and elapsed time in milliseconds; for example, start 100 and stop
        // 160 give 60000, and a stop at or before the start gives 0 rather than a wrapped value.
        manual.elapsedMs = manual.end > manual.start ? (manual.end - manual.start) * 1000 : 0;
        FinishTask(kNoIndex, kNoIndex, &manual);
        return;
    }
    int32_t app = g_shownRequest.document.app, doc = ShownDocumentIndex();
    DocumentRecord captured;
    // The copy is taken inside the callback, so the record saved below carries the new task and
    // the kDocHasJobData bit.
    ChangeDocument(app, doc, [&](DocumentRecord& listed) {
        listed.task = g_shownRequest.task;
        listed.state |= kDocHasJobData;
        captured = listed;
    });
    // The order is save the history record, add to the day total, then finish, which mirrors the
    // dialog's own capture.
    SaveTaskRecord(captured, app);
    AddToDayTotal(captured.billingSeconds);
    FinishTask(app, doc, nullptr);
}

// Records first, then answers, so a throwing or cancelled call still counts in s_calls.
JobJacketAnswer RecordingJobJacket(HWND) {
    JacketCall call;
    const TaskRecord& shown = g_shownRequest.task;
    call.kind = g_shownRequest.kind;
    call.app = g_shownRequest.document.app;
    call.doc = ShownDocumentIndex();
    // strnlen bounds the copy at the 64-byte field, so a field with no terminator is not read past
    // its end.
    call.description.assign(shown.description, strnlen(shown.description, 64));
    call.client.assign(shown.client, strnlen(shown.client, 64));
    call.category = shown.category;
    call.captureMode = g_shownRequest.captureMode;
    call.batchMode = g_batchMode;
    call.dayTotal = g_dayTotalSeconds;
    // This counts the journal files already in the server folder while the dialog is up, which
    // lets tests see whether delivery waited.
    call.deliveredSoFar = SortedFileNames(g_preferences.serverFolder, "*.bin").size();
    // The call number is taken before the push, so it is both the index of this call in s_calls
    // and of its answer in s_answers.
    size_t n = TaskFlowTest::s_calls.size();
    TaskFlowTest::s_calls.push_back(call);
    if (TaskFlowTest::s_whileUp) TaskFlowTest::s_whileUp(n);
    // When s_answers is shorter than the number of calls, the extra calls are captured.
    JacketAnswer answer = n < TaskFlowTest::s_answers.size() ? TaskFlowTest::s_answers[n] : JacketAnswer::kCapture;
    if (answer == JacketAnswer::kThrow) throw std::runtime_error("dialog failed");
    if (answer == JacketAnswer::kCancel) return JobJacketAnswer::kCancelled;
    Capture();
    return JobJacketAnswer::kCaptured;
}

// Holds the real dialog from SetUp until TearDown puts it back.
JobJacketDialogFn g_savedJacket;

}  // namespace

void TaskFlowTest::SetUp() {
    FakeClock::Install(10000, kFlowNow);
    MessageBoxRecorder::Install();
    // The preferences are saved before the defaults overwrite them, because TearDown restores this
    // copy.
    savedPreferences_ = g_preferences;
    SetDefaultPreferences(g_preferences);
    g_preferences.captureMode = kCaptureAssignAtOnce;
    CreateDirectoryA((root_ / "Log").c_str(), nullptr);
    CreateDirectoryA((root_ / "Sent").c_str(), nullptr);
    CreateDirectoryA(server_.c_str(), nullptr);
    // The folder globals end in a backslash, so the program can append file names to them
    // directly.
    CopyText(g_logFolder, (root_ / "Log\\").c_str());
    CopyText(g_sentFolder, (root_ / "Sent\\").c_str());
    CopyText(g_preferences.serverFolder, (server_ + "\\").c_str());
    CopyText(g_cacheFilePath, cache_.c_str());
    CopyText(g_userName, "mhale");
    CopyText(g_computerName, "DRAFTING-7");
    g_lastPollTime = static_cast<uint32_t>(kFlowNow);
    g_pollTickMs = 10000;
    g_currentApp = g_currentDoc = kNoIndex;
    g_dayTotalSeconds = 0;
    g_batchMode = false;
    g_captureBusy = false;
    g_mainWindow = nullptr;
    g_previousForeground = nullptr;
    memset(&g_currentTask, 0, sizeof g_currentTask);
    // Discards any requests a previous test left queued.
    TakeQueuedRequests();
    s_calls.clear();
    s_answers.clear();
    s_whileUp = nullptr;
    // The real dialog must be saved before it is replaced, or TearDown would restore the recorder.
    g_savedJacket = g_jobJacketDialog;
    g_jobJacketDialog = RecordingJobJacket;
    ResetBookings();
    ResetStoppedManualTasks();
    ResetBookingNotices();
    // The database folder must be set before the engine opens and FreshHistory creates the table
    // inside it.
    CopyText(g_databaseFolder, (tables_ + "\\").c_str());
    OpenDatabaseEngine();
    FreshHistory();
}

void TaskFlowTest::FreshHistory() {
    // The global is cleared before the table is destroyed, so it never points at a freed table.
    g_jobHistoryTable = nullptr;
    history_.reset();
    // Removing the folder's files makes the reopened history start with no rows.
    RemoveTree(tables_);
    CreateDirectoryA(tables_.c_str(), nullptr);
    history_.reset(new CJobHistoryTable(MakeTableSettings(kStrJobHistoryTable)));
    ASSERT_TRUE(history_->IsOpen());
    g_jobHistoryTable = history_.get();
}

void TaskFlowTest::RestoreAndAnswer() {
    RestorePendingTasks();
    HandleCaptureRequests();
}

std::map<std::string, uint32_t> TaskFlowTest::CachedStates() const {
    std::map<std::string, uint32_t> states;
    RestoredTaskTable table;
    // Any result other than kRestored, such as a missing or damaged file, yields an empty map.
    if (ReadTaskCache(cache_.c_str(), &table) != CacheReadResult::kRestored) return states;
    // The document-list functions read g_appSlots, so the restored table is swapped in for the
    // loop and the live one is put back before the restored one is freed. When two documents share
    // a name, the later one's state wins.
    HGLOBAL saved = g_appSlots;
    g_appSlots = table.appSlots;
    for (int32_t app = 0; app < AppSlotCount(); ++app)
        for (int32_t doc = 0; doc < DocumentCount(app); ++doc) {
            DocumentRecord listed;
            if (ReadDocument(app, doc, &listed)) states[MemberText(listed.name)] = listed.state;
        }
    g_appSlots = saved;
    FreeRestoredTaskTable(&table);
    return states;
}

std::vector<JobHistoryRecord> TaskFlowTest::Rows() {
    std::vector<JobHistoryRecord> rows;
    CJobHistoryTable* table = g_jobHistoryTable;
    if (!table) return rows;
    // GoTop and GoNext return 0 while they stand on a row; any other value ends the walk.
    for (int r = table->GoTop(); r == 0; r = table->GoNext()) {
        JobHistoryRecord row;
        table->ReadCurrentRow(&row);
        rows.push_back(row);
    }
    return rows;
}

std::vector<JournalRecord> TaskFlowTest::Journals() const {
    std::vector<JournalRecord> records;
    for (const std::string& name : ServerFiles()) {
        std::string bytes = ReadFileBytes(server_ + "\\" + name);
        // Only whole records are read; trailing bytes shorter than one record are ignored.
        for (size_t at = 0; at + sizeof(JournalRecord) <= bytes.size(); at += sizeof(JournalRecord)) {
            JournalRecord record;
            memcpy(&record, bytes.data() + at, sizeof record);
            DescrambleJournalRecord(record);
            records.push_back(record);
        }
    }
    return records;
}

void TaskFlowTest::TearDown() {
    g_jobHistoryTable = nullptr;
    history_.reset();
    g_databaseFolder[0] = '\0';
    ResetBookings();
    ResetStoppedManualTasks();
    ResetBookingNotices();
    g_jobJacketDialog = g_savedJacket;
    s_whileUp = nullptr;
    // FreeTable expects the BuildTable layout, and every test's live table is built that way.
    FreeTable(g_appSlots);
    g_appSlots = nullptr;
    TakeQueuedRequests();
    g_cacheFilePath[0] = '\0';
    g_preferences = savedPreferences_;
}

HGLOBAL TaskFlowTest::BuildTable(const std::vector<AppSpec>& apps) {
    HGLOBAL table = CreateAry(sizeof(AppSlot), 12, 5);
    for (const AppSpec& app : apps) {
        AppSlot slot = {};
        slot.applicationId = app.code;
        CopyText(slot.displayName, app.displayName);
        if (!app.documents.empty()) {
            HGLOBAL documents = CreateAry(sizeof(DocumentRecord), 12, 5);
            for (const DocSpec& spec : app.documents) {
                DocumentRecord d;
                memset(&d, 0, sizeof d);
                CopyText(d.name, spec.name);
                CopyText(d.task.description, spec.name);
                // Each document's task ran from an hour before kFlowNow to a minute before it,
                // with 1800000 ms (30 minutes) of elapsed time.
                d.start = static_cast<uint32_t>(kFlowNow) - 3600;
                d.end = static_cast<uint32_t>(kFlowNow) - 60;
                d.elapsedMs = 1800000;
                d.billingSeconds = spec.billingSeconds;
                d.keystrokes = 120;
                d.mouseClicks = 8;
                d.state = spec.state;
                if (spec.open) {
                    // An open document gets an array holding one 4-byte window value; a nonzero
                    // windows field is what marks it open.
                    HGLOBAL windows = CreateAry(4, 12, 1);
                    uint32_t window = 0x10042;
                    AppendAryElement(windows, &window);
                    d.windows = AsWord(windows);
                }
                AppendAryElement(documents, &d);
            }
            slot.documents = AsWord(documents);
        }
        AppendAryElement(table, &slot);
    }
    return table;
}

// Frees from the inside out: each document's windows array, then each application's documents
// array, then the table itself.
void TaskFlowTest::FreeTable(HGLOBAL table) {
    if (!table) return;
    {
        // The lock guards end with their scopes, before the arrays they lock are freed.
        GlobalLockGuard slots(table);
        for (uint16_t i = 0; i < slots.as<GArrayHeader>()->count; ++i) {
            HGLOBAL documents = AsHandle(static_cast<AppSlot*>(AryElement(slots.get(), i))->documents);
            if (!documents) continue;
            {
                GlobalLockGuard docs(documents);
                for (uint16_t j = 0; j < docs.as<GArrayHeader>()->count; ++j) {
                    uint32_t windows = static_cast<DocumentRecord*>(AryElement(docs.get(), j))->windows;
                    if (windows) GlobalFree(AsHandle(windows));
                }
            }
            GlobalFree(documents);
        }
    }
    GlobalFree(table);
}

std::vector<std::string> TaskFlowTest::ServerFiles() const { return SortedFileNames(server_, "*.bin"); }

std::vector<std::string> TaskFlowTest::DeliveredDescriptions() const { return JournalDescriptionsIn(server_); }

std::vector<std::string> TaskFlowTest::JournalDescriptionsIn(const std::string& folder) {
    std::vector<std::string> descriptions;
    for (const std::string& name : SortedFileNames(folder, "*.bin")) {
        std::string bytes = ReadFileBytes(folder + "\\" + name);
        for (size_t at = 0; at + sizeof(JournalRecord) <= bytes.size(); at += sizeof(JournalRecord)) {
            JournalRecord record;
            memcpy(&record, bytes.data() + at, sizeof record);
            DescrambleJournalRecord(record);
            // The description is length-prefixed: its first byte is the count of characters that
            // follow.
            descriptions.emplace_back(reinterpret_cast<const char*>(record.description + 1), record.description[0]);
        }
    }
    // Sorting makes the result independent of file order and of record order within files.
    std::sort(descriptions.begin(), descriptions.end());
    return descriptions;
}
