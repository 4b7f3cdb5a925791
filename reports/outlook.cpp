#include "reports/outlook.h"

// The calendar export is not built yet; MAPI is never loaded.
HMODULE g_mapiLibrary;
uint32_t InitializeMapiLibrary() { return 0; }
uint32_t UninitializeMapiLibrary() { return 0; }
void InsertTaskCalendarItem(int32_t, int32_t, const DocumentRecord*) {}
