#include "capture/manual_task.h"

#include <cstring>
#include <string>

#include "capture/capture_seams.h"
#include "capture/journal.h"
#include "capture/request_queue.h"
#include "foundation/preferences.h"
#include "foundation/seams.h"
#include "foundation/text.h"
#include "foundation/win_helpers.h"
#include "resources/string_ids.h"

DocumentRecord g_manualTaskRecord;
time_t g_manualStartTime;
time_t g_manualStopTime;
uint32_t g_manualElapsedMs;
char g_quickTaskName[64];

namespace {
constexpr int8_t kFirstEntry = 1;
constexpr int32_t kNoTypeIndex = -1;

// Stopped clocks' tasks whose Job Jackets have not answered, oldest first.
std::vector<PendingBooking> s_stopped;

PendingBooking ManualTaskToKeep(time_t start, time_t end, uint32_t elapsedMs, const char* quickTaskName) {
    PendingBooking kept;
    memset(&kept, 0, sizeof kept);
    kept.application.applicationId = kNoApplicationCode;
    kept.application.typeIndex = kNoTypeIndex;
    CopyText(kept.application.displayName, sizeof kept.application.displayName, kManualApplication);
    DocumentRecord& record = kept.record;
    // Its description is typed in its Job Jacket, which has not answered:
    // the one a manual task without a description is booked under.
    const char* undefined = LoadResourceString(kStrUndefinedDescription);
    CopyText(record.task.description, sizeof record.task.description, undefined);
    // The quick task's name opens its Job Jacket, at the next start too.
    CopyText(record.name, sizeof record.name, quickTaskName[0] ? quickTaskName : undefined);
    record.task.category = record.task.activity = record.task.costCategory = kFirstEntry;
    record.start = static_cast<uint32_t>(start);
    record.end = static_cast<uint32_t>(end > start ? end : start);
    record.elapsedMs = elapsedMs;
    record.keystrokes = -1;
    record.mouseClicks = -1;
    record.state = kDocNeedsJobData;
    return kept;
}

bool IsKept(uint32_t start) {
    for (const PendingBooking& kept : s_stopped)
        if (kept.record.start == start) return true;
    return false;
}

}  // namespace

std::vector<PendingBooking> ManualTasksToKeep() {
    std::vector<PendingBooking> kept = s_stopped;
    if (g_captureSeams.manualClockRunning && g_captureSeams.manualClockRunning())
        kept.push_back(ManualTaskToKeep(g_manualStartTime, g_seams.calendarNow(), g_manualElapsedMs, ""));
    return kept;
}

void KeepStoppedManualTask(time_t start, time_t stop, uint32_t elapsedMs, const char* quickTaskName) {
    s_stopped.push_back(ManualTaskToKeep(start, stop, elapsedMs, quickTaskName));
}

bool KeepRestoredManualTask(const DocumentRecord& record) {
    if (IsKept(record.start)) return false;
    // Its name is the quick task it was stopped under, unless it is its
    // description (as in the files of earlier versions): then none.
    std::string quickTask(record.name, strnlen(record.name, sizeof record.name));
    if (strncmp(record.name, record.task.description, sizeof record.task.description) == 0) quickTask.clear();
    PendingBooking kept = ManualTaskToKeep(record.start, record.end, record.elapsedMs, "");
    kept.record.task = record.task;
    memcpy(kept.record.name, record.name, sizeof kept.record.name);
    s_stopped.push_back(kept);
    CaptureRequest request;
    memset(&request, 0, sizeof request);
    request.kind = kRequestStopManual;
    request.document.app = kNoIndex;
    request.task = kept.record.task;
    request.captureMode = g_preferences.captureMode;
    request.manual.start = record.start;
    request.manual.stop = kept.record.end;
    request.manual.elapsedMs = record.elapsedMs;
    CopyText(request.manual.quickTaskName, sizeof request.manual.quickTaskName, quickTask.c_str());
    return QueueJobJacketRequest(request);
}

bool ForgetStoppedManualTask(time_t start, time_t stop) {
    uint32_t end = static_cast<uint32_t>(stop > start ? stop : start);
    for (auto kept = s_stopped.begin(); kept != s_stopped.end(); ++kept) {
        if (kept->record.start != static_cast<uint32_t>(start) || kept->record.end != end) continue;
        s_stopped.erase(kept);
        return true;
    }
    return false;
}

void ForgetManualTasksBegunSince(time_t since) {
    for (auto kept = s_stopped.begin(); kept != s_stopped.end();)
        kept = kept->record.start >= static_cast<uint32_t>(since) ? s_stopped.erase(kept) : kept + 1;
}

void ResetStoppedManualTasks() { s_stopped.clear(); }
