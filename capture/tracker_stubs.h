// Interfaces of the session state, the user name file and the journal
// delivery that the tracker calls, for as long as those pieces are not in
// this tree. Each declaration carries the name and shape the owning code will
// have; the definitions in tracker_stubs.cpp go when it arrives.
#pragma once
#include <windows.h>
#include <cstdint>

#include "capture/records.h"

// --- Session state (not built yet) ---
// Seconds booked today.
extern uint32_t g_dayTotalSeconds;
void AddToDayTotal(uint32_t seconds);

// --- User name file (not built yet) ---
// The saved user name; false when the file cannot be read.
bool ReadSavedUserName(char* buffer, size_t size);

// --- Journal delivery (not built yet) ---
void DeliverJournalFiles();
