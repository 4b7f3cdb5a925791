// Where the reports meet the user and the printer: the save and print
// dialogs and the print job's steps. Tests answer the dialogs
// with a file name or a device context of their own (a metafile records the
// printout) and make single steps fail.
#pragma once
#include <windows.h>
#include <commdlg.h>

struct ReportSeams {
    BOOL(WINAPI* saveFileDialog)(OPENFILENAMEA* dialog);
    BOOL(WINAPI* printDialog)(PRINTDLGA* dialog);
    int(WINAPI* startDoc)(HDC dc, const DOCINFOA* info);
    int(WINAPI* startPage)(HDC dc);
    int(WINAPI* endPage)(HDC dc);
    int(WINAPI* endDoc)(HDC dc);
    // Releases the device context the print dialog returned.
    BOOL(WINAPI* deleteDc)(HDC dc);
};

extern ReportSeams g_reportSeams;

// Restores every report seam on scope exit.
class ReportSeamsGuard {
public:
    ReportSeamsGuard() : saved_(g_reportSeams) {}
    ~ReportSeamsGuard() { g_reportSeams = saved_; }
    ReportSeamsGuard(const ReportSeamsGuard&) = delete;
    ReportSeamsGuard& operator=(const ReportSeamsGuard&) = delete;
private:
    ReportSeams saved_;
};
