#include "reports/report_seams.h"

ReportSeams g_reportSeams = {
    GetSaveFileNameA, PrintDlgA, StartDocA, StartPage, EndPage, EndDoc, DeleteDC,
};
