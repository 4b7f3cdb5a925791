// The log window: a child of the main window that shows the lines sent to it
// with WM_LOG_LINE, newest at the bottom, scrolled with keys or scroll bars.
#include "foundation/message_log_window.h"

#include <cstdio>
#include <cstring>

#include "foundation/app_state.h"
#include "foundation/message_log.h"
#include "foundation/message_log_lines.h"
#include "foundation/message_log_names.h"

namespace {
constexpr size_t kClassNameSize = 32;
constexpr size_t kSharedTextSize = 1024;
// Byte offset in the window's extra bytes where OnCreate stores the HLOCAL of the line table.
// cbWndExtra in RegisterLogClass reserves that room.
constexpr int kTableWord = 0;
// These strings are measured, and the widest one is taken, because digit widths can differ in a
// proportional font.
const char* const kHexSamples[] = {"00000000", "AAAAAAAA", "BBBBBBBB", "CCCCCCCC",
                                   "DDDDDDDD", "EEEEEEEE", "FFFFFFFF"};

// The one log window CreateMessageLogWindow made; OnDestroy clears it only when that same window
// goes.
HWND g_logWindowHandle;
// Holds a copy of the incoming text, cut to kSharedTextSize - 1 characters.
char g_sharedText[kSharedTextSize];

// Falls back to the running program's module when g_instance is not set.
HINSTANCE ProgramInstance() { return g_instance ? g_instance : GetModuleHandleA(nullptr); }

// Builds the class name from the instance handle's value in hex. The static buffer is rewritten on
// each call with the same text.
const char* LogClassName() {
    static char name[kClassNameSize];
    snprintf(name, sizeof name, "PLENWICK_%4.4X",
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(ProgramInstance())));
    return name;
}

// Null before WM_CREATE stores the handle and after OnDestroy clears it.
HLOCAL TableOf(HWND window) { return reinterpret_cast<HLOCAL>(GetWindowLongPtrA(window, kTableWord)); }

// Locks the window's line table for one scope.
class TableLock {
public:
    // A null handle leaves table_ null, so operator bool is false and callers must check it before
    // using the table.
    explicit TableLock(HWND window) : handle_(TableOf(window)) {
        table_ = handle_ ? static_cast<LogLineTable*>(LocalLock(handle_)) : nullptr;
    }
    // Unlocks only when the lock succeeded, so each LocalLock is balanced.
    ~TableLock() { if (table_) LocalUnlock(handle_); }
    // Copying is deleted because a copy would unlock the table a second time.
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;
    LogLineTable* operator->() const { return table_; }
    LogLineTable* get() const { return table_; }
    explicit operator bool() const { return table_ != nullptr; }
private:
    HLOCAL handle_;
    LogLineTable* table_;
};

int ClientHeight(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    return client.bottom - client.top;
}

int VisibleRows(HWND window, const LogLineTable* table, bool* tallerThanLines) {
    // The one pixel taken off is OnPaint's top margin. Example: height 161 and lineHeight 16 give
    // 160 / 16 = 10 rows. Rows are capped at the table's capacity, and the flag reports that the
    // window has room for more.
    int rows = (ClientHeight(window) - 1) / table->lineHeight;
    if (rows < 0) rows = 0;
    *tallerThanLines = rows > static_cast<int>(table->capacity);
    if (*tallerThanLines) rows = static_cast<int>(table->capacity);
    return rows;
}

int VisibleColumns(HWND window, const LogLineTable* table) {
    RECT client;
    GetClientRect(window, &client);
    // Half a character is the left margin, which matches OnPaint's starting x. Example: width 400
    // and charWidth 8 give (400 - 4) / 8 = 49 columns.
    int columns = (client.right - client.left - table->charWidth / 2) / table->charWidth;
    return columns < 0 ? 0 : columns;
}

int VerticalMax(HWND window, const LogLineTable* table) {
    bool taller;
    // Example: count 30 and 10 rows give 19. From top 19, rows 19 to 28 show the newest finished
    // line last, and the open last line (29) sits just below.
    int max = static_cast<int>(table->count) - 1 - VisibleRows(window, table, &taller);
    return max < 0 ? 0 : max;
}

int HorizontalMax(HWND window, const LogLineTable* table) {
    // The +1 lets the view scroll one column past the widest line.
    int max = static_cast<int>(table->widest) + 1 - VisibleColumns(window, table);
    return max < 0 ? 0 : max;
}

// Negative values go to 0 first, so a max of 0 always yields 0.
int Clamp(int value, int max) { return value < 0 ? 0 : (value > max ? max : value); }

// Sets the ranges and brings both positions back into them.
void UpdateScrollBars(HWND window, LogLineTable* table) {
    int vMax = VerticalMax(window, table);
    int hMax = HorizontalMax(window, table);
    // Positions are clamped before the ranges are set, because a resize or a smaller count can
    // shrink a range below the current position.
    table->top = Clamp(table->top, vMax);
    table->left = Clamp(table->left, hMax);
    SetScrollRange(window, SB_VERT, 0, vMax, FALSE);
    SetScrollPos(window, SB_VERT, table->top, TRUE);
    SetScrollRange(window, SB_HORZ, 0, hMax, FALSE);
    SetScrollPos(window, SB_HORZ, table->left, TRUE);
}

// Any int is accepted here: out-of-range requests from keys or the scroll bar are clamped, and
// then the whole client area is repainted because every line moves.
void ScrollTo(HWND window, int bar, int position) {
    TableLock table(window);
    if (!table) return;
    if (bar == SB_VERT) {
        table->top = Clamp(position, VerticalMax(window, table.get()));
    } else {
        table->left = Clamp(position, HorizontalMax(window, table.get()));
    }
    UpdateScrollBars(window, table.get());
    InvalidateRect(window, nullptr, TRUE);
}

void OnCreate(HWND window, HLOCAL handle) {
    // The handle is stored before locking because TableLock reads it back from the window word.
    SetWindowLongPtrA(window, kTableWord, reinterpret_cast<LONG_PTR>(handle));
    TableLock table(window);
    if (!table) return;
    table->font = g_logFont ? g_logFont : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    HDC dc = GetDC(window);
    HGDIOBJ oldFont = SelectObject(dc, table->font);
    TEXTMETRICA metrics = {};
    GetTextMetricsA(dc, &metrics);
    // Guard the divisions below against a font without metrics.
    table->lineHeight = metrics.tmHeight + metrics.tmExternalLeading > 0 ? metrics.tmHeight + metrics.tmExternalLeading : 1;
    table->charWidth = metrics.tmAveCharWidth > 0 ? metrics.tmAveCharWidth : 1;
    int stops[3];
    // The stops are measured with the log font selected, since their widths depend on it.
    ComputeLogTabStops(dc, stops);
    memcpy(table->tabStops, stops, sizeof stops);
    SelectObject(dc, oldFont);
    ReleaseDC(window, dc);
    UpdateScrollBars(window, table.get());
}

int AppendToLog(HWND window, const char* text) {
    if (!text) return 0;
    // snprintf cuts long text to fit g_sharedText, and length counts the kept text; that count is
    // what the sender gets back.
    snprintf(g_sharedText, sizeof g_sharedText, "%s", text);
    int length = static_cast<int>(strlen(g_sharedText));
    TableLock table(window);
    if (!table) return 0;
    AddTextToLines(table.get(), g_sharedText, static_cast<size_t>(length));
    // Keep the newest finished line in view.
    bool taller;
    int rows = VisibleRows(window, table.get(), &taller);
    int excess = static_cast<int>(table->count) - 1 - table->top - rows;
    if (excess > 0) table->top += excess;
    UpdateScrollBars(window, table.get());
    InvalidateRect(window, nullptr, TRUE);
    return length;
}

void OnPaint(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    TableLock table(window);
    if (table) {
        HGDIOBJ oldFont = SelectObject(dc, table->font);
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        int height = ClientHeight(window);
        // Example: left 3 and charWidth 8 give 4 - 24 = -20, so the text starts partly off the
        // left edge.
        int x = table->charWidth / 2 - table->left * table->charWidth;
        // Room for the longest line plus its terminator.
        char text[kLogMaxLineLength + 1];
        // The loop stops at the last line or at the first row that would start below the client
        // area.
        for (int k = 0; table->top + k < static_cast<int>(table->count); ++k) {
            int y = 1 + k * table->lineHeight;
            if (y >= height) break;
            int length = CopyLineText(LineAt(table.get(), static_cast<uint32_t>(table->top + k)), text, sizeof text);
            // Using x as the tab origin makes the tab stops move with horizontal scrolling. Empty
            // lines are not drawn.
            if (length > 0) TabbedTextOutA(dc, x, y, text, length, 3, table->tabStops, x);
        }
        SelectObject(dc, oldFont);
    }
    EndPaint(window, &paint);
}

// The new position for a scroll-bar request, or the current one.
int ScrollRequestPosition(HWND window, int bar, WPARAM wParam) {
    TableLock table(window);
    if (!table) return 0;
    bool taller;
    // One page is a screen of rows for the vertical bar, or a screen of columns for the horizontal
    // one.
    int page = bar == SB_VERT ? VisibleRows(window, table.get(), &taller) : VisibleColumns(window, table.get());
    int position = bar == SB_VERT ? table->top : table->left;
    switch (LOWORD(wParam)) {
    case SB_LINEUP: return position - 1;
    case SB_LINEDOWN: return position + 1;
    case SB_PAGEUP: return position - page;
    case SB_PAGEDOWN: return position + page;
    case SB_THUMBTRACK:
    // The thumb position is the 16-bit high word of wParam, read as a signed short.
    case SB_THUMBPOSITION: return static_cast<short>(HIWORD(wParam));
    // Other codes, such as SB_ENDSCROLL, keep the current position, so ScrollTo only clamps it
    // again and repaints.
    default: return position;
    }
}

void OnKeyDown(HWND window, WPARAM key) {
    int rows = 0;
    int top = 0;
    int left = 0;
    {
        TableLock table(window);
        if (!table) return;
        bool taller;
        rows = VisibleRows(window, table.get(), &taller);
        top = table->top;
        left = table->left;
    }
    switch (key) {
    case VK_PRIOR: ScrollTo(window, SB_VERT, top - rows); break;
    case VK_NEXT: ScrollTo(window, SB_VERT, top + rows); break;
    case VK_UP: ScrollTo(window, SB_VERT, top - 1); break;
    case VK_DOWN: ScrollTo(window, SB_VERT, top + 1); break;
    case VK_LEFT: ScrollTo(window, SB_HORZ, left - 1); break;
    case VK_RIGHT: ScrollTo(window, SB_HORZ, left + 1); break;
    default: break;
    }
}

void OnDestroy(HWND window) {
    // The table is freed and the word then cleared, so any later message finds no table and
    // TableLock stays empty.
    FreeLineTable(TableOf(window));
    SetWindowLongPtrA(window, kTableWord, 0);
    if (g_logWindowHandle == window) g_logWindowHandle = nullptr;
}

LRESULT CALLBACK LogWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        // lpCreateParams is the table handle passed as the last argument to CreateWindowExA.
        OnCreate(window, static_cast<HLOCAL>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
        return 0;
    case WM_LOG_LINE:
        // Returns the number of characters taken, or 0 for null text or a missing table.
        return AppendToLog(window, reinterpret_cast<const char*>(wParam));
    case WM_PAINT:
        OnPaint(window);
        return 0;
    // A new size changes the visible rows and columns, so both scroll ranges are recomputed.
    case WM_SIZE: {
        TableLock table(window);
        if (table) UpdateScrollBars(window, table.get());
        return 0;
    }
    case WM_VSCROLL:
        ScrollTo(window, SB_VERT, ScrollRequestPosition(window, SB_VERT, wParam));
        return 0;
    case WM_HSCROLL:
        ScrollTo(window, SB_HORZ, ScrollRequestPosition(window, SB_HORZ, wParam));
        return 0;
    case WM_KEYDOWN:
        OnKeyDown(window, wParam);
        return 0;
    case WM_DESTROY:
        OnDestroy(window);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

bool RegisterLogClass() {
    // Stays false after a failed registration, so the next call tries again. A class that already
    // exists counts as registered.
    static bool registered = false;
    if (registered) return true;
    WNDCLASSA wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = LogWindowProc;
    // Room for the table handle at kTableWord.
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.hInstance = ProgramInstance();
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // COLOR_WINDOW + 1 is the Win32 way to name a system-color brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = LogClassName();
    registered = RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    return registered;
}
}  // namespace

void ComputeLogTabStops(HDC dc, int (&stops)[3]) {
    int hexWidth = 0;
    for (const char* sample : kHexSamples) {
        SIZE extent = {};
        if (GetTextExtentPoint32A(dc, sample, static_cast<int>(strlen(sample)), &extent) && extent.cx > hexWidth) {
            hexWidth = extent.cx;
        }
    }
    SIZE blank = {};
    GetTextExtentPoint32A(dc, " ", 1, &blank);
    // Each stop is the previous one plus the widest entry of its column plus one blank. Example:
    // hex 64 px, blank 4 and name 100 give stops 68, 172 and 240.
    stops[0] = hexWidth + blank.cx;
    stops[1] = stops[0] + WidestMessageName(dc) + blank.cx;
    stops[2] = stops[1] + hexWidth + blank.cx;
}

HWND CreateMessageLogWindow(HWND parent) {
    // Only one log window exists at a time. The old one's OnDestroy frees its table.
    if (g_logWindowHandle) DestroyWindow(g_logWindowHandle);
    g_logWindowHandle = nullptr;
    if (!RegisterLogClass()) return nullptr;
    // An out-of-range g_logMaxLines falls back to kLogMaxLinesLimit.
    int lines = g_logMaxLines >= 1 && g_logMaxLines <= kLogMaxLinesLimit ? g_logMaxLines : kLogMaxLinesLimit;
    HLOCAL table = CreateLineTable(static_cast<uint32_t>(lines));
    if (!table) return nullptr;
    RECT client = {};
    GetClientRect(parent, &client);
    // The border lies just outside the parent's client area.
    int borderX = GetSystemMetrics(SM_CXBORDER);
    int borderY = GetSystemMetrics(SM_CYBORDER);
    // The window is placed one border width outside the parent's client area on every side, so its
    // inside exactly fills that area.
    HWND window = CreateWindowExA(0, LogClassName(), "", WS_CHILD | WS_BORDER | WS_VSCROLL | WS_HSCROLL, -borderX,
                                  -borderY, client.right + 2 * borderX, client.bottom + 2 * borderY, parent, nullptr,
                                  ProgramInstance(), table);
    if (!window) {
        // With no window holding the table, it is freed here.
        FreeLineTable(table);
        return nullptr;
    }
    ShowWindow(window, SW_SHOW);
    g_logWindowHandle = window;
    return window;
}

int GetLogLineCount(HWND logWindow) {
    // Log windows are recognised by their class's window procedure, so any other window reports 0
    // lines.
    if (GetClassLongPtrA(logWindow, GCLP_WNDPROC) != reinterpret_cast<ULONG_PTR>(LogWindowProc)) return 0;
    TableLock table(logWindow);
    return table ? static_cast<int>(table->count) : 0;
}

int GetLogLineText(HWND logWindow, int index, char* buffer, int size) {
    // The bounds check goes through GetLogLineCount, which also confirms the class and the table,
    // so the table below is not null.
    if (index < 0 || index >= GetLogLineCount(logWindow)) return -1;
    TableLock table(logWindow);
    return CopyLineText(LineAt(table.get(), static_cast<uint32_t>(index)), buffer, size);
}
