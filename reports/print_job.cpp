/*
 * Prints the task list view as a paged report. PrintReport asks for a printer, then a
 * ReportPrinter scales the list's column layout to the paper's printable width, draws a header
 * band, striped rows, a totals line and a footer on each page, and starts a new page when the next
 * row and the footer would no longer fit. The totals are summed from the cell texts as they are
 * drawn, so they always match the printed figures. The printer is destroyed, restoring the device
 * context's font, before that context is deleted.
 */
#include "reports/print_job.h"

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/figures.h"
#include "foundation/preferences.h"
#include "foundation/work_slices.h"
#include "reports/export_print.h"
#include "reports/report_seams.h"
#include "reports/task_list_view.h"

// While false, PrintReport returns 0 without asking for a printer.
bool g_taskViewerOpen;

namespace {

constexpr COLORREF kHeaderBandColour = RGB(224, 224, 224);
constexpr COLORREF kOddRowColour = RGB(240, 240, 240);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr float kPointsPerInch = 72.0f;
// Column indexes in the list: "Total" is drawn at kTotalColumn, the work time and billing columns
// are summed and aligned.
constexpr int kTotalColumn = 4;
constexpr int kWorkTimeColumn = 5;
constexpr int kBillingColumn = 6;
constexpr int kDecimalWorkTime = 1;
// Used when the list cannot tell its row height, so rows never collapse.
constexpr int kFallbackRowHeight = 16;
// Buffer size for the footer and billing-rate lines; snprintf cuts longer text.
constexpr int kLineSize = 128;
constexpr WORD kLastPage = 0xFFFF;
// "Brindlecove(TM) - Hourloom(TM) - page ", the sign in code page 1252.
constexpr char kFooterText[] = "Brindlecove\x99 - Hourloom\x99 - page ";

// How many widths of "0" an amount moves right so that amounts of up to four
// integer digits line up on their decimal point.
int AmountShift(int64_t cents) {
    int shift = 0;
    // For example, 5000 cents (50.00) fails the first two tests and passes the last two, a shift
    // of 2; 123456 cents shifts 0.
    if (cents > 0 && cents < 100) ++shift;
    if (cents < 1000) ++shift;
    if (cents < 10000) ++shift;
    if (cents < 100000) ++shift;
    return shift;
}

// The sums of the printed figures, read back from the cells exactly as shown.
struct Totals {
    // Minutes from the work time column, cents from the billing column.
    uint64_t minutes = 0;
    int64_t cents = 0;
};

bool DecimalWorkTime() { return g_preferences.workTimeDisplay == kDecimalWorkTime; }

// Asks for the printer. Null when the user cancelled or no device context
// came back (then *failed says which).
HDC AskForPrinter(HWND listView, bool portrait, bool* failed) {
    PRINTDLGA dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = listView;
    // The orientation block goes to the dialog and is freed below with whatever the dialog
    // returns.
    dialog.hDevMode = SetUpPrinterDevice(portrait ? 1 : 0);
    dialog.Flags = PD_RETURNDC | PD_NOSELECTION;
    dialog.nFromPage = 1;
    dialog.nToPage = 1;
    dialog.nMinPage = 1;
    dialog.nMaxPage = kLastPage;
    dialog.nCopies = 1;
    BOOL chosen = g_reportSeams.printDialog(&dialog);
    // The dialog may replace the blocks it was given; what it hands back is ours.
    if (dialog.hDevMode) GlobalFree(dialog.hDevMode);
    if (dialog.hDevNames) GlobalFree(dialog.hDevNames);
    *failed = chosen && !dialog.hDC;
    return chosen ? dialog.hDC : nullptr;
}

class ReportPrinter {
public:
    ReportPrinter(HDC dc, HWND listView, const ReportLayout& layout);
    ~ReportPrinter();
    ReportPrinter(const ReportPrinter&) = delete;
    ReportPrinter& operator=(const ReportPrinter&) = delete;
    // False when a step of the print job failed; the job is ended either way.
    bool Print();

private:
    void MeasureListAndDevice();
    bool PrintPages();
    bool NextPage();
    void PreparePage();
    void DrawHeader(int bandY, int textOffset);
    void DrawRow(int row, bool striped);
    void DrawTotals();
    void DrawFooter();
    void FillBand(int y, int bottom, COLORREF colour);
    // The replaced font is not kept; only the constructor keeps the original one.
    void Use(HFONT font) { SelectObject(page_.dc, font); }
    int ZeroWidth() const;
    // Truncates toward zero.
    int Scaled(float value) const { return static_cast<int>(value); }

    HWND list_;
    const ReportLayout& layout_;
    ReportPage page_ = {};
    int columnX_[kTaskColumns] = {};
    HFONT normal_ = nullptr, bold_ = nullptr;
    // Restored in the destructor, so the context's own font is back in it before PrintReport
    // deletes it.
    HGDIOBJ originalFont_ = nullptr;
    int y_ = 0;
    int pageNumber_ = 1;
    Totals totals_;
};

ReportPrinter::ReportPrinter(HDC dc, HWND listView, const ReportLayout& layout) : list_(listView), layout_(layout) {
    page_.dc = dc;
    MeasureListAndDevice();
    normal_ = CreateReportFont(page_.font, FW_NORMAL);
    bold_ = CreateReportFont(page_.font, FW_BOLD);
    originalFont_ = SelectObject(dc, normal_);
}

ReportPrinter::~ReportPrinter() {
    SelectObject(page_.dc, originalFont_);
    if (normal_) DeleteObject(normal_);
    if (bold_) DeleteObject(bold_);
}

// The list's screen layout is scaled so that its width basis fills the
// paper's printable width.
void ReportPrinter::MeasureListAndDevice() {
    // start[c] is the sum of the widths of the columns before c; the last column's own width is
    // never added. Widths 100, 50, 80 give starts 0, 100, 150.
    int start[kTaskColumns] = {};
    for (int c = 0; c + 1 < kTaskColumns; ++c)
        start[c + 1] = start[c] + static_cast<int>(SendMessageA(list_, LVM_GETCOLUMNWIDTH, c, 0));
    RECT row = {};
    // LVM_GETITEMRECT reads the wanted rectangle kind from the left field; row 0's height stands
    // for every row.
    row.left = LVIR_BOUNDS;
    int rowHeight = SendMessageA(list_, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row)) ? row.bottom - row.top : 0;
    if (rowHeight <= 0) rowHeight = kFallbackRowHeight;
    RECT window = {};
    GetWindowRect(list_, &window);
    const int basis = layout_.widthFromColumns ? start[kTaskColumns - 1] : window.right - window.left;

    HDC dc = page_.dc;
    const int dpiX = GetDeviceCaps(dc, LOGPIXELSX), dpiY = GetDeviceCaps(dc, LOGPIXELSY);
    // Half an inch in device pixels less the unprintable edge, since device coordinates start at
    // the printable area: 600 dpi with an offset of 100 gives 200.
    page_.left = dpiX / 2 - GetDeviceCaps(dc, PHYSICALOFFSETX);
    page_.top = dpiY / 2 - GetDeviceCaps(dc, PHYSICALOFFSETY);
    page_.width = GetDeviceCaps(dc, HORZRES) - 2 * page_.left;
    page_.height = GetDeviceCaps(dc, VERTRES) - 2 * page_.top;

    // page_.sx ends as page width over basis: a basis of 700 on a 4000-pixel page at 600 dpi gives
    // 8.33, a scaled basis of 5833, a ratio of 0.686 and about 5.71.
    float sx = dpiX / kPointsPerInch, sy = dpiY / kPointsPerInch;
    int scaledBasis = Scaled(basis * sx);
    // A list without width would divide by zero: print it at its own scale.
    if (scaledBasis <= 0) scaledBasis = page_.width > 0 ? page_.width : 1;
    const float ratio = static_cast<float>(page_.width) / scaledBasis;
    page_.sx = sx * ratio;
    page_.sy = sy * ratio;
    page_.rowHeight = Scaled(rowHeight * page_.sy);
    // At least one pixel, so each row moves the pen down.
    if (page_.rowHeight < 1) page_.rowHeight = 1;
    for (int c = 0; c < kTaskColumns; ++c)
        columnX_[c] = Scaled(Scaled(start[c] * page_.sx) + 2 * page_.sx) + page_.left;

    HFONT listFont = reinterpret_cast<HFONT>(SendMessageA(list_, WM_GETFONT, 0, 0));
    if (!listFont) listFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    GetObjectA(listFont, sizeof page_.font, &page_.font);
    // The list font is scaled like the layout; a negative height stays negative.
    page_.font.lfHeight = Scaled(page_.font.lfHeight * page_.sy);
    page_.font.lfWidth = Scaled(page_.font.lfWidth * page_.sx);
}

bool ReportPrinter::Print() {
    DOCINFOA info = {};
    info.cbSize = sizeof info;
    info.lpszDocName = layout_.documentName;
    // No job was started, so there is nothing to end; the destructor still frees the fonts.
    if (g_reportSeams.startDoc(page_.dc, &info) <= 0) return false;
    // A failed page ends the job here; the pages already sent stay sent.
    bool printed = PrintPages();
    // The document is ended even after a failed page.
    if (g_reportSeams.endDoc(page_.dc) <= 0) printed = false;
    return printed;
}

bool ReportPrinter::PrintPages() {
    if (g_reportSeams.startPage(page_.dc) <= 0) return false;
    PreparePage();
    const int rowHeight = page_.rowHeight;
    y_ = page_.top + rowHeight;
    int bandY = y_;
    if (layout_.head) {
        SetBkMode(page_.dc, TRANSPARENT);
        // The head callback draws at y_ and returns the y of its bottom; the header band goes one
        // row below that.
        bandY = layout_.head(page_, y_) + rowHeight;
    }
    // Only the task list's first header sits on its band's own top.
    DrawHeader(bandY, layout_.head ? Scaled(2 * page_.sy) : 0);
    y_ = bandY + rowHeight;

    Use(normal_);
    const std::vector<int> rows = TaskRows(list_);
    WorkSlices slices;
    for (size_t printed = 0; printed < rows.size(); ++printed) {
        // The second, fourth and later even-numbered printed rows are striped.
        DrawRow(rows[printed], printed % 2 == 1);
        y_ += rowHeight;
        // Breaks when the next row plus the footer row would reach the bottom: with top 200,
        // height 6000 and rows of 100, once y_ reaches 6000.
        if (y_ + 2 * rowHeight >= page_.height + page_.top && !NextPage()) return false;
        slices.Between();
    }
    // Totals and footer go on the page holding the last row.
    DrawTotals();
    DrawFooter();
    return g_reportSeams.endPage(page_.dc) > 0;
}

bool ReportPrinter::NextPage() {
    // The footer goes on the finished page before it ends; the number then counts up for the next
    // one.
    DrawFooter();
    ++pageNumber_;
    if (g_reportSeams.endPage(page_.dc) <= 0) return false;
    y_ = page_.top + page_.rowHeight;
    if (g_reportSeams.startPage(page_.dc) <= 0) return false;
    PreparePage();
    DrawHeader(y_, Scaled(2 * page_.sy));
    y_ += page_.rowHeight;
    Use(normal_);
    return true;
}

// Some printer drivers reset the device context with every page.
void ReportPrinter::PreparePage() {
    // Keeps drawing inside the half-inch margins.
    IntersectClipRect(page_.dc, page_.left, page_.top, page_.left + page_.width, page_.top + page_.height);
    SetTextColor(page_.dc, kBlack);
    Use(normal_);
}

void ReportPrinter::FillBand(int y, int bottom, COLORREF colour) {
    RECT band = {page_.left, y, page_.left + page_.width, bottom};
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(page_.dc, &band, brush);
    DeleteObject(brush);
}

int ReportPrinter::ZeroWidth() const {
    INT width = 0;
    // Width of "0" in the selected font; 0 when it cannot be read.
    GetCharWidth32A(page_.dc, '0', '0', &width);
    return width;
}

void ReportPrinter::DrawHeader(int bandY, int textOffset) {
    FillBand(bandY, bandY + page_.rowHeight, kHeaderBandColour);
    Use(bold_);
    SetBkMode(page_.dc, TRANSPARENT);
    for (int c = 0; c < layout_.columns; ++c) {
        char header[kHeaderTextSize];
        ReadHeaderText(list_, c, header);
        // Header text comes from the list control itself, one per printed column.
        DrawTextAt(page_.dc, columnX_[c], bandY + textOffset, header);
    }
}

void ReportPrinter::DrawRow(int row, bool striped) {
    // Opaque text paints the row's colour behind each cell, matching the stripe.
    SetBkMode(page_.dc, OPAQUE);
    if (striped) {
        FillBand(y_, y_ + page_.rowHeight, kOddRowColour);
        SetBkColor(page_.dc, kOddRowColour);
    } else {
        SetBkColor(page_.dc, kWhite);
    }
    for (int c = 0; c < layout_.columns; ++c) {
        char cell[kCellTextSize];
        ReadCellText(list_, row, c, cell);
        int x = columnX_[c];
        if (c == kBillingColumn) {
            // Summed from the shown text, not from the records.
            const int64_t cents = ParseAmount(cell);
            totals_.cents += cents;
            x += AmountShift(cents) * ZeroWidth();
        } else if (c == kWorkTimeColumn) {
            totals_.minutes += ParseWorkTime(cell, DecimalWorkTime());
        }
        DrawTextAt(page_.dc, x, y_, cell);
    }
}

void ReportPrinter::DrawTotals() {
    // A black rule two points below the last row, two points thick, then the totals four points
    // lower.
    y_ = Scaled(y_ + 2 * page_.sy);
    FillBand(y_, Scaled(y_ + 2 * page_.sy), kBlack);
    SetBkMode(page_.dc, OPAQUE);
    SetBkColor(page_.dc, kWhite);
    Use(bold_);
    y_ = Scaled(y_ + 4 * page_.sy);

    char text[kLineSize];
    // The rate is an integer printed with ".00".
    snprintf(text, sizeof text, "Billing Rate: %d.00 per hour", g_preferences.billingRate);
    DrawTextAt(page_.dc, page_.left, y_, text);
    DrawTextAt(page_.dc, columnX_[kTotalColumn], y_, "Total");

    const int zero = ZeroWidth();
    int x = columnX_[kWorkTimeColumn];
    // Hours of two or three digits move left by one or two zero widths, so 125 hours starts two
    // widths left of the column.
    if (!DecimalWorkTime()) {
        const uint64_t hours = totals_.minutes / 60;
        if (hours >= 10) x -= zero;
        if (hours >= 100) x -= zero;
    }
    DrawTextAt(page_.dc, x, y_, FormatWorkTime(totals_.minutes, DecimalWorkTime()).c_str());
    // Same alignment rule as the rows' amounts.
    DrawTextAt(page_.dc, columnX_[kBillingColumn] + AmountShift(totals_.cents) * zero, y_,
               FormatAmount(totals_.cents).c_str());
    y_ += page_.rowHeight;
}

void ReportPrinter::DrawFooter() {
    Use(normal_);
    SetBkMode(page_.dc, TRANSPARENT);
    char text[kLineSize];
    snprintf(text, sizeof text, "%s%d", kFooterText, pageNumber_);
    // One row above the bottom margin.
    DrawTextAt(page_.dc, page_.left, page_.height - page_.rowHeight + page_.top, text);
}

}  // namespace

HFONT CreateReportFont(const LOGFONTA& scaled, int weight, int heightFactor) {
    LOGFONTA font = scaled;
    // heightFactor multiplies the scaled height, keeping its sign.
    font.lfHeight *= heightFactor;
    font.lfWeight = weight;
    return CreateFontIndirectA(&font);
}

ScopedFont::ScopedFont(HDC dc, const LOGFONTA& scaled, int weight, int heightFactor)
    : dc_(dc), font_(CreateReportFont(scaled, weight, heightFactor)), previous_(SelectObject(dc, font_)) {}

ScopedFont::~ScopedFont() {
    SelectObject(dc_, previous_);
    if (font_) DeleteObject(font_);
}

void DrawTextAt(HDC dc, int x, int y, const char* text) {
    // The text must be zero-terminated.
    TextOutA(dc, x, y, text, static_cast<int>(strlen(text)));
}

int PrintReport(HWND listView, const ReportLayout& layout) {
    if (!g_taskViewerOpen) return 0;
    bool failed = false;
    HDC dc = AskForPrinter(listView, layout.portrait, &failed);
    // A cancel returns 0; a missing device context returns 1.
    if (!dc) return failed ? 1 : 0;
    bool printed;
    {
        // Scoped so the printer restores the font and frees its own before the context is deleted.
        ReportPrinter printer(dc, listView, layout);
        printed = printer.Print();
    }
    g_reportSeams.deleteDc(dc);
    return printed ? 0 : 1;
}
