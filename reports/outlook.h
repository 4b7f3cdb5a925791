// The Outlook calendar export: each finished task becomes an appointment in
// the default calendar, through MAPI loaded at run time.
#pragma once
#include <windows.h>

#include <cstdint>

#include "foundation/records.h"

extern HMODULE g_mapiLibrary;
// The file name the library is loaded from; tests point it elsewhere.
extern const char* g_mapiLibraryName;

// The failure codes the user was told about this run, one bit per code.
extern uint32_t g_calendarFailuresTold;

// Result of InitializeMapiLibrary and UninitializeMapiLibrary when there is
// no usable MAPI library.
constexpr uint32_t kMapiLibraryMissing = 110;

// Loads "mapi32.dll" once and initialises MAPI; 0 on success, 110 when the
// library or its entry is missing, else MAPI's own result. A library without
// the entry is not kept.
uint32_t InitializeMapiLibrary();
// 110 when MAPI was never loaded; 0 once every successful initialisation is
// ended (a failed one is not).
uint32_t UninitializeMapiLibrary();
// The appointment of one finished task: the manual task's record, or the
// document at those indexes. The record is not changed. Never throws; the
// task stays finished, and a failure is reported to the user in a message
// box the first time its kind (its code) occurs in the run.
void InsertTaskCalendarItem(int32_t appIndex, int32_t docIndex, const DocumentRecord* manual);
