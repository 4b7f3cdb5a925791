// What the printed task list and the timesheet share: the print dialog, the
// scaling of the list's screen layout onto the paper's width, the header band,
// the striped rows with their page breaks, the totals line and the footer.
#pragma once
#include <windows.h>

// The page as the first page's head block sees it, in device units.
struct ReportPage {
    HDC dc;
    int left, top;       // half an inch from the paper's edges
    int width, height;   // printable size inside the margins
    int rowHeight;       // one printed row of the list
    float sx, sy;        // screen pixels to device units
    LOGFONTA font;       // the list's font, scaled; weight not set
};

// Draws what a report prints before its header band, from y on; returns the
// y below it.
using ReportHead = int (*)(const ReportPage& page, int y);

struct ReportLayout {
    const char* documentName;
    bool portrait;
    int columns;             // columns 0 to columns - 1 are printed
    bool widthFromColumns;   // the printed columns fill the paper's width, else the list's window does
    ReportHead head;         // null: the header band comes first
};

// Print dialog and printout of the list's task rows; 1 when a printing step
// failed, else 0. Does nothing while the Task Viewer is closed.
int PrintReport(HWND listView, const ReportLayout& layout);

// A font made from the scaled list font, selected for one scope.
class ScopedFont {
public:
    ScopedFont(HDC dc, const LOGFONTA& scaled, int weight, int heightFactor = 1);
    ~ScopedFont();
    ScopedFont(const ScopedFont&) = delete;
    ScopedFont& operator=(const ScopedFont&) = delete;
private:
    HDC dc_;
    HFONT font_;
    HGDIOBJ previous_;
};

HFONT CreateReportFont(const LOGFONTA& scaled, int weight, int heightFactor = 1);
void DrawTextAt(HDC dc, int x, int y, const char* text);
