// The Outlook calendar export: each finished task becomes an appointment in
// the default calendar, through MAPI loaded at run time.
#pragma once
#include <windows.h>

#include <cstdint>

#include "capture/records.h"

extern HMODULE g_mapiLibrary;

// Loads "mapi32.dll" once and initialises MAPI; 0 on success, 110 when the
// library or its entry is missing, else MAPI's own result.
uint32_t InitializeMapiLibrary();
// 110 when MAPI was never loaded; 0 once it is uninitialised.
uint32_t UninitializeMapiLibrary();
// The appointment of one finished task: the manual task's record, or the
// document at those indexes. Never throws; failures are reported to the user.
void InsertTaskCalendarItem(int32_t appIndex, int32_t docIndex, const DocumentRecord* manual);
