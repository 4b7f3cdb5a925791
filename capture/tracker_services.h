// Interfaces of other subsystems that the tracker calls: the journal
// delivery, the day total and the saved user name file.
#pragma once
#include <windows.h>
#include <cstdint>

#include "capture/journal.h"
#include "foundation/records.h"
#include "foundation/session_state.h"
#include "foundation/user_files.h"
