#include "reports/outlook.h"

// The calendar export is not built yet; MAPI is never loaded.
void InitializeMapi() {}
void UninitializeMapi() {}
