#include "capture/manual_task.h"

DocumentRecord g_manualTaskRecord;
time_t g_manualStartTime;
time_t g_manualStopTime;
uint32_t g_manualElapsedMs;
char g_quickTaskName[64];
