#include "reports/report_seams.h"

#include <io.h>

namespace {
int WriteLowLevel(int file, const void* data, unsigned count) { return _write(file, data, count); }
}  // namespace

ReportSeams g_reportSeams = {
    GetSaveFileNameA, PrintDlgA, WriteLowLevel, StartDocA, StartPage, EndPage, EndDoc, DeleteDC,
};
