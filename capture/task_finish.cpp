// Finishing single tasks: the journal entry and its delivery, the task
// history, and removing the documents whose windows are gone.
#include <cstring>

#include "foundation/app_state.h"
#include "capture/document_list.h"
#include "capture/document_lock.h"
#include "capture/journal.h"
#include "capture/task_table.h"
#include "database/job_history_table.h"
#include "database/table_set.h"
#include "foundation/preferences.h"
#include "reports/outlook.h"

namespace {
// No application: the code the task history keeps for manual tasks.
constexpr uint32_t kNoApplicationCode = 0xFFFFFFFFu;

// The application whose task is being prepared; -1 for the current one.
int32_t g_preparedTaskApp = kNoIndex;

uint32_t ApplicationCodeOf(int32_t appIndex) {
    AppSlot slot;
    if (appIndex < 0 || !ReadAppSlot(appIndex, &slot)) return kNoApplicationCode;
    return slot.applicationId;
}
}  // namespace

PreparedTaskScope::PreparedTaskScope(int32_t appIndex) : saved_(g_preparedTaskApp) { g_preparedTaskApp = appIndex; }
PreparedTaskScope::~PreparedTaskScope() { g_preparedTaskApp = saved_; }

void SaveTaskRecord(const DocumentRecord& record, int32_t appIndex) {
    if (!g_jobHistoryTable) return;
    g_jobHistoryTable->AddTask(&record, ApplicationCodeOf(appIndex));
}

bool FindPreviousTask(int32_t appIndex, const char* description, TaskRecord* task) {
    AppSlot slot;
    if (!g_jobHistoryTable || appIndex < 0 || !ReadAppSlot(appIndex, &slot)) return false;
    JobHistoryRecord row;
    memset(&row, 0, sizeof row);
    if (!g_jobHistoryTable->FindByDocument(slot.applicationId, description, &row)) return false;
    g_jobHistoryTable->RowToTask(&row, task);
    return true;
}

bool FindPreviousTask(const char* description, TaskRecord* task) {
    return FindPreviousTask(g_preparedTaskApp >= 0 ? g_preparedTaskApp : g_currentApp, description, task);
}

bool FinishTask(int32_t appIndex, int32_t docIndex, const DocumentRecord* manual) {
    AppendTaskToJournal(appIndex, docIndex, manual);
    if (!g_batchMode) DeliverJournalFiles();
    if (g_preferences.outlookExport) InsertTaskCalendarItem(appIndex, docIndex, manual);
    return true;
}

void RemoveClosedDocuments() {
    {
        DocumentLock lock;
        for (int32_t app = 0; app < AppSlotCount(); ++app) {
            for (int32_t doc = DocumentCount(app) - 1; doc >= 0; --doc) {
                DocumentRecord listed;
                if (ReadDocument(app, doc, &listed) && !listed.windows) RemoveDocumentAt(app, doc);
            }
        }
    }
    SaveTaskTable(true);
}
