#include "capture/tracker_stubs.h"

// The session state is not built yet: the day total lives for the run only.
uint32_t g_dayTotalSeconds;
void AddToDayTotal(uint32_t seconds) { g_dayTotalSeconds += seconds; }

// The saved user name file is not read yet.
bool ReadSavedUserName(char*, size_t) { return false; }

// Journal delivery is not built yet: journal files wait in "Log".
void DeliverJournalFiles() {}
