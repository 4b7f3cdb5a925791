#include "foundation/session_state.h"

// Session state is not kept yet: every start begins with an empty session.
void LoadSessionState() {}
void SaveSessionState() {}

// The day total lives in memory until the session state file stores it.
uint32_t g_dayTotalSeconds;
void AddToDayTotal(uint32_t seconds) { g_dayTotalSeconds += seconds; }
