// Composing a finished task's appointment: subject, location, body and the
// start and end times in UTC, from the task's record.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "foundation/records.h"

struct CalendarItem {
    std::string subject;   // job number ":" document name
    std::string body;      // job, comment, time spent and billing, one per line
    std::string location;  // the client
    SYSTEMTIME start;      // UTC: the end less the billed time
    SYSTEMTIME end;        // UTC
};

// The appointment of the manual task's record, or of the document at those
// indexes; false when there is no such document. The record is not changed.
bool ComposeCalendarItem(int32_t appIndex, int32_t docIndex, const DocumentRecord* manual, CalendarItem* item);

