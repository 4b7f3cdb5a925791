// Interfaces of the user name file that the tracker calls, for as long as
// that piece is not in this tree. The declaration carries the name and shape
// the owning code will have; the definition in tracker_stubs.cpp goes when it
// arrives. The journal delivery and the day total are real and come in
// through the two headers below.
#pragma once
#include <windows.h>
#include <cstdint>

#include "capture/journal.h"
#include "capture/records.h"
#include "foundation/session_state.h"

// --- User name file (not built yet) ---
// The saved user name; false when the file cannot be read.
bool ReadSavedUserName(char* buffer, size_t size);
