#include "capture/task_table.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "foundation/app_state.h"
#include "capture/journal.h"
#include "capture/task_cache.h"
#include "capture/tracker.h"
#include "capture/tracker_services.h"
#include "foundation/preferences.h"
#include "foundation/seams.h"
#include "foundation/win_helpers.h"

uint32_t EndOfToday() {
    time_t now = g_seams.calendarNow();
    struct tm local = *localtime(&now);
    local.tm_hour = 23;
    local.tm_min = 59;
    local.tm_sec = 59;
    g_endOfToday = static_cast<uint32_t>(mktime(&local));
    return g_endOfToday;
}

char* FormatHoursMinutesSeconds(uint32_t seconds, char* out) {
    char separator[256];
    LoadMessageString(separator, 10000, 12);
    if (!separator[0] || strlen(separator) > 4) strcpy(separator, ":");
    snprintf(out, 32, "%02lu%s%02lu%s%02lu", static_cast<unsigned long>(seconds / 3600u), separator,
             static_cast<unsigned long>(seconds % 3600u / 60u), separator, static_cast<unsigned long>(seconds % 60u));
    return out;
}

bool g_batchMode;
