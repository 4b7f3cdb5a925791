#include "capture/manual_task.h"

#include <cstring>

#include "capture/capture_seams.h"
#include "capture/journal.h"
#include "capture/task_booking.h"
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
}  // namespace

bool ManualClockToKeep(PendingBooking* kept) {
    if (!g_captureSeams.manualClockRunning || !g_captureSeams.manualClockRunning()) return false;
    memset(kept, 0, sizeof *kept);
    kept->application.applicationId = kNoApplicationCode;
    kept->application.typeIndex = kNoTypeIndex;
    CopyText(kept->application.displayName, sizeof kept->application.displayName, kManualApplication);
    DocumentRecord& record = kept->record;
    // Its description is typed at the stop, which has not come: the one a
    // manual task without a description is booked under.
    const char* description = LoadResourceString(kStrUndefinedDescription);
    CopyText(record.name, sizeof record.name, description);
    CopyText(record.task.description, sizeof record.task.description, description);
    record.task.category = record.task.activity = record.task.costCategory = kFirstEntry;
    record.start = static_cast<uint32_t>(g_manualStartTime);
    time_t now = g_seams.calendarNow();
    record.end = static_cast<uint32_t>(now > g_manualStartTime ? now : g_manualStartTime);
    record.elapsedMs = g_manualElapsedMs;
    record.keystrokes = -1;
    record.mouseClicks = -1;
    record.state = kDocNeedsJobData;
    return true;
}
