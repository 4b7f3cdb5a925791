// The task put before the user (or assigned at once) for a document.
#include <cstring>

#include "foundation/app_state.h"
#include "capture/request_queue.h"
#include "capture/task_table.h"
#include "capture/tracker.h"
#include "capture/tracker_services.h"
#include "foundation/preferences.h"
#include "foundation/session_state.h"
#include "foundation/text.h"

namespace {

constexpr int8_t kNotChosen = -1;
constexpr int8_t kFirstEntry = 1;

// Texts of a record may fill their whole field without a terminator.
template <size_t N>
void CopyField(char (&destination)[N], const char (&source)[N]) {
    size_t length = strnlen(source, N - 1);
    memcpy(destination, source, length);
    memset(destination + length, 0, N - length);
}

// The document's name, job type and category carry into the task.
void TakeDocumentFields(TaskRecord& task, const TaskRecord& document) {
    CopyField(task.description, document.description);
    if (document.jobType[0]) CopyField(task.jobType, document.jobType);
    if (document.category != 0) task.category = document.category;
}

void FillUserName(TaskRecord& task) {
    char saved[sizeof task.user] = "";
    if (ReadSavedUserName(saved, sizeof saved) && saved[0])
        CopyText(task.user, saved);
    else
        CopyText(task.user, g_userName);
}

}  // namespace

bool PrepareJobJacketTask(const DocumentRecord* listed, const DocumentRecord* fresh) {
    bool assignAtOnce = g_preferences.captureMode == kCaptureAssignAtOnce;
    TaskRecord task = g_currentTask;
    if (listed) {
        TakeDocumentFields(task, listed->task);
    } else if (fresh) {
        if (assignAtOnce) memset(&task, 0, sizeof task);
        TakeDocumentFields(task, fresh->task);
        if (assignAtOnce) {
            FillUserName(task);
            if (task.category < 1) task.category = kNotChosen;
            if (task.activity < 1) task.activity = kNotChosen;
            if (task.costCategory < 1) task.costCategory = kNotChosen;
        }
    }
    if (!FindPreviousTask(task.description, &task) && g_preferences.captureMode == kCaptureAskWhenClosed) {
        memset(task.jobType, 0, sizeof task.jobType);
        memset(task.comment, 0, sizeof task.comment);
        memset(task.client, 0, sizeof task.client);
        memset(task.jobNumber, 0, sizeof task.jobNumber);
        task.category = task.activity = task.costCategory = kFirstEntry;
    }
    g_jobJacketTask = task;
    return true;
}
