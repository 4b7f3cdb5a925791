#include "reports/export_print.h"

// Export and printing are not built yet: the commands do nothing.
int ExportTaskList(HWND) { return 0; }
int PrintTaskList(HWND) { return 0; }
int PrintTimesheet(HWND) { return 0; }
