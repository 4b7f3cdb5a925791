// The timesheet: portrait, headed by the user's personal information, without
// the notes column, whose left edge is spread over the paper's width.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "foundation/seams.h"
#include "foundation/user_files.h"
#include "reports/export_print.h"
#include "reports/print_job.h"

namespace {

constexpr int kTimesheetColumns = 7;
constexpr COLORREF kTitleColour = RGB(125, 125, 125);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr int kTitleHeightFactor = 2;
constexpr char kTitle[] = "TIMESHEET";

// The record's fields come from a file: one that fills its field without a
// terminator still ends at the field.
template <size_t N>
std::string Field(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

std::string TodayText() {
    time_t now = g_seams.calendarNow();
    char text[16] = "";
    if (const tm* local = localtime(&now)) strftime(text, sizeof text, "%m/%d/%y", local);
    return text;
}

int DrawTimesheetHead(const ReportPage& page, int y) {
    const PersonalInfo& info = g_personalInfo;
    const int rowHeight = page.rowHeight;
    HDC dc = page.dc;
    {
        ScopedFont title(dc, page.font, FW_BOLD, kTitleHeightFactor);
        SetTextColor(dc, kTitleColour);
        SIZE extent = {};
        GetTextExtentPoint32A(dc, kTitle, static_cast<int>(strlen(kTitle)), &extent);
        DrawTextAt(dc, page.left + page.width - extent.cx, y, kTitle);
        SetTextColor(dc, kBlack);
        y += rowHeight;
    }
    auto line = [&](const std::string& text, int advance) {
        DrawTextAt(dc, page.left, y, text.c_str());
        y += advance;
    };
    {
        ScopedFont bold(dc, page.font, FW_BOLD);
        line(Field(info.name), rowHeight);
        line(Field(info.company), rowHeight);
    }
    {
        ScopedFont normal(dc, page.font, FW_NORMAL);
        line(Field(info.address), rowHeight);
        line(Field(info.city) + ", " + Field(info.state) + ", " + Field(info.zip), rowHeight);
        line("Phone: " + Field(info.phone), rowHeight);
        line("Fax: " + Field(info.fax), rowHeight);
        line(Field(info.email), 2 * rowHeight);
    }
    ScopedFont bold(dc, page.font, FW_BOLD);
    line("Date: " + TodayText(), 6 * rowHeight);
    return y;
}

}  // namespace

int PrintTimesheet(HWND listView) {
    const ReportLayout layout = {"Hourloom Timesheet", true, kTimesheetColumns, true, DrawTimesheetHead};
    return PrintReport(listView, layout);
}
