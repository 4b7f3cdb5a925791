#include "reports/outlook_item.h"

#include <cstdio>
#include <cstring>

#include "foundation/app_state.h"
#include "capture/document_list.h"
#include "capture/document_lock.h"
#include "capture/manual_task.h"
#include "foundation/figures.h"
#include "foundation/preferences.h"
#include "foundation/seams.h"
#include "reports/outlook.h"
#include "reports/outlook_inserter.h"

uint32_t g_calendarFailuresTold;

namespace {
constexpr char kManualJobText[] = "Manual Job";
// The body's lines are separated by a carriage return alone, no line feed.
constexpr char kLineEnd[] = "\r";
constexpr uint32_t kFailureBoxFlags = MB_OK | MB_ICONWARNING | MB_TASKMODAL;
// From 1601-01-01, where FILETIME counts from, to 1970-01-01; 100 ns ticks.
constexpr ULONGLONG kEpochOffsetSeconds = 11644473600ULL;
constexpr ULONGLONG kTicksPerSecond = 10000000ULL;

// A record's text field, which need not hold a terminator.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

// Appointments are stored in UTC, which the task's seconds since 1970 already
// are: going through local time and back would put a task in the hour that
// repeats when summer time ends an hour off. A zeroed time when the value
// cannot be converted.
SYSTEMTIME UtcSystemTime(uint32_t calendarSeconds) {
    ULONGLONG ticks = (static_cast<ULONGLONG>(calendarSeconds) + kEpochOffsetSeconds) * kTicksPerSecond;
    FILETIME utc = {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME time{};
    if (!FileTimeToSystemTime(&utc, &time)) return SYSTEMTIME{};
    return time;
}

std::string ComposeBody(const std::string& jobText, const DocumentRecord& record) {
    uint32_t hours = 0, minutes = 0;
    SecondsToHoursMinutes(record.billingSeconds, &hours, &minutes);
    char spent[64];
    snprintf(spent, sizeof spent, "Total Time Spent: %uh %um", static_cast<unsigned>(hours),
             static_cast<unsigned>(minutes));
    return jobText + kLineEnd + FieldText(record.task.comment) + kLineEnd + spent + kLineEnd +
           "Total Billing: " + FormatAmount(BillingCents(hours, minutes, g_preferences.billingRate));
}

// The job text and a copy of the task's record; false when the document is gone.
bool ReadTask(int32_t appIndex, int32_t docIndex, const DocumentRecord* manual, std::string* jobText,
              DocumentRecord* record) {
    if (manual) {
        *record = *manual;
        // The manual Job Jacket knows when the task ended: the stop, or when
        // the dialog opened.
        if (g_manualTaskRecord.end) record->end = g_manualTaskRecord.end;
        *jobText = kManualJobText;
        return true;
    }
    // Both read under the tracker's lock, so the slot and its document agree.
    DocumentLock lock;
    AppSlot slot;
    if (!ReadAppSlot(appIndex, &slot) || !ReadDocument(appIndex, docIndex, record)) return false;
    *jobText = FieldText(slot.displayName);
    return true;
}

// Every failure is written to the standard output; the user hears of each
// kind once per run. A missing profile or a store that refuses appointments
// fails every finished task the same way, and a flush of many tasks must not
// raise a box for each.
void ReportFailure(const char* message, uint32_t code) {
    printf(" There was an error raised while attempting to add the calendar item.\n\n");
    printf("\tMessage: \"%s\"\n\tCode:    %u\n", message, static_cast<unsigned>(code));
    fflush(stdout);
    const uint32_t kind = code < 32 ? 1u << code : 1u;
    if (g_calendarFailuresTold & kind) return;
    g_calendarFailuresTold |= kind;
    char text[640];
    snprintf(text, sizeof text,
             "There was an error raised while attempting to add the calendar item.\n\nMessage: \"%s\"\nCode: %u\n\n"
             "The task itself is booked. Hourloom does not repeat this message until it is started again.",
             message, static_cast<unsigned>(code));
    g_seams.messageBox(g_mainWindow, text, g_productName, kFailureBoxFlags);
}
}  // namespace

bool ComposeCalendarItem(int32_t appIndex, int32_t docIndex, const DocumentRecord* manual, CalendarItem* item) {
    std::string jobText;
    DocumentRecord record;
    if (!ReadTask(appIndex, docIndex, manual, &jobText, &record)) return false;
    // The appointment covers the billed time, ending when the task ended.
    record.start = record.end - record.billingSeconds;
    item->start = UtcSystemTime(record.start);
    item->end = UtcSystemTime(record.end);
    item->location = FieldText(record.task.client);
    item->subject = FieldText(record.task.jobNumber) + ":" + FieldText(record.task.description);
    item->body = ComposeBody(jobText, record);
    return true;
}

void InsertTaskCalendarItem(int32_t appIndex, int32_t docIndex, const DocumentRecord* manual) {
    // The task is already booked: nothing here may reach the caller.
    try {
        CalendarItem item;
        if (!ComposeCalendarItem(appIndex, docIndex, manual, &item)) return;
        COutlookCalendarItemInserter inserter;
        inserter.InsertCalendarItem(item.subject.c_str(), item.body.c_str(), item.location.c_str(), item.start,
                                    item.end);
        printf(" Calendar item successfully added!\n");
        fflush(stdout);
    } catch (const COutlookCalendarItemInserterException& failure) {
        ReportFailure(failure.GetErrorMessage(), failure.GetErrorCode());
    } catch (...) {
        ReportFailure("The appointment could not be composed", kStepInsertItem);
    }
}
