// The Outlook calendar export: each finished task becomes an appointment in
// the default calendar, through MAPI loaded at run time.
#pragma once
#include <windows.h>

#include <cstdint>

#include "foundation/records.h"

extern HMODULE g_mapiLibrary;
// The file name the library is loaded from; tests point it elsewhere.
extern const char* g_mapiLibraryName;

// Result of InitializeMapiLibrary and UninitializeMapiLibrary when there is
// no usable MAPI library.
constexpr uint32_t kMapiLibraryMissing = 110;

// Loads "mapi32.dll" once and initialises MAPI; 0 on success, 110 when the
// library or its entry is missing, else MAPI's own result. A library without
// the entry is not kept.
uint32_t InitializeMapiLibrary();
// 110 when MAPI was never loaded; 0 once it is uninitialised.
uint32_t UninitializeMapiLibrary();
// The appointment of one finished task: the manual task's record, or the
// document at those indexes. The record is not changed. Never throws; a
// failure is reported to the user in one message box, and the task stays
// finished.
void InsertTaskCalendarItem(int32_t appIndex, int32_t docIndex, const DocumentRecord* manual);
