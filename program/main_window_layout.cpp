// The main window's skin: where everything is, and how it is drawn.
#include <windows.h>
#include <commctrl.h>

#include <utility>

#include "foundation/app_state.h"
#include "capture/task_table.h"
#include "dialogs/job_jacket.h"
#include "foundation/seams.h"
#include "foundation/session_state.h"
#include "foundation/skin_drawing.h"
#include "program/main_window.h"
#include "program/main_window_skin.h"

// Filled by ComputeRectangles; the painters and CreateSkinTooltips read it, so it must be laid out
// before either runs.
SkinLayout g_skin;
// Owned here: each CreateSkinTooltips destroys the previous window before creating the next.
HWND g_tooltipWindow;

namespace {

// The narrowest window the skin is laid out for.
constexpr int kNarrowestWidth = 80;

// The left panel: the day's total; the manual task button beside it, as big.
constexpr int kBaseLeft = 1;
constexpr int kBaseTop = 2;
constexpr int kBaseWidth = 72;
constexpr int kBaseHeight = 36;
constexpr int kDayTotalDrop = 6;
constexpr int kDayTotalHeight = 28;
constexpr int kDayTotalIndent = 7;
constexpr int kManualOffset = 76;
// Two rows of four quick task buttons.
constexpr int kQuickLeft = 151;
constexpr int kQuickSize = 18;
constexpr int kQuickPerRow = 4;
// The clock's start, pause and end buttons, its time below them, its panel.
constexpr int kClockLeft = 227;
constexpr int kClockTop = 4;
constexpr int kClockButtonWidth = 16;
constexpr int kClockButtonHeight = 18;
constexpr int kClockButtonPitch = 20;
constexpr int kClockButtonInset = 2;
constexpr int kClockTextHeight = 18;
constexpr int kClockPanelLeft = 223;
constexpr int kClockPanelTop = 1;
constexpr int kPanelEdge = 2;

constexpr UINT kManualBitmap = 212;
constexpr UINT kManualPressedBitmap = 213;
constexpr UINT kPauseDownIcon = 20020;
constexpr UINT kPauseOffIcon = 20021;
constexpr UINT kPauseIcon = 20022;
constexpr UINT kStartDownIcon = 20023;
constexpr UINT kStartIcon = 20024;
constexpr UINT kStartLitIcon = 20025;
constexpr UINT kEndOffIcon = 20027;
constexpr UINT kEndIcon = 20028;
constexpr int kClockIconSize = 16;

constexpr char kTextFont[] = "Arial";
constexpr int kDayTotalFontHeight = -24;
constexpr int kClockFontHeight = -12;
constexpr int kSmallestFontHeight = -8;

// Entry i is laid out at column i % 4, row i / 4, so the first four form the top row; every bitmap
// identifier must lie in SkinBitmap's cached range or nothing is drawn.
constexpr QuickTask kQuickTasks[kQuickTaskCount] = {
    {"Phone Call", "Phone Call Task", 194, 195}, {"Meeting", "Meeting Task", 209, 196},
    {"Email", "Email Task", 208, 197},           {"Web", "Web Task", 207, 198},
    {"Ideas", "Ideas Task", 206, 199},           {"Research", "Research Task", 205, 200},
    {"Dining", "Dining Task", 204, 201},         {"Travel", "Travel Task", 203, 202},
};

RECT MakeRect(int left, int top, int width, int height) { return RECT{left, top, left + width, top + height}; }

RECT Offset(RECT r, int dx, int dy) {
    OffsetRect(&r, dx, dy);
    return r;
}

// Width and height come from the normal (restored) placement, so a minimized or maximized window
// still gives its restored size; the origin is always 0,0, and the rectangle stays empty with no
// window or a failed call.
RECT ClientFromPlacement() {
    RECT client = {};
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof placement;
    if (g_mainWindow && GetWindowPlacement(g_mainWindow, &placement)) {
        client.right = placement.rcNormalPosition.right - placement.rcNormalPosition.left;
        client.bottom = placement.rcNormalPosition.bottom - placement.rcNormalPosition.top;
    }
    return client;
}

void ComputeRectangles() {
    // Worked through: base is {1,2,73,38}, dayTotal {1,8,73,36}, and the manual button, moved 76
    // right, {77,2,149,38}.
    RECT base = MakeRect(kBaseLeft, kBaseTop, kBaseWidth, kBaseHeight);
    g_skin.leftPanel = base;
    g_skin.dayTotal = MakeRect(base.left, base.top + kDayTotalDrop, kBaseWidth, kDayTotalHeight);
    g_skin.buttons[kButtonManual] = Offset(base, kManualOffset, 0);
    for (int i = 0; i < kQuickTaskCount; ++i) {
        // For example i = 5 gives column 1, row 1: {169,20,187,38}.
        g_skin.buttons[kButtonFirstQuick + i] = MakeRect(kQuickLeft + (i % kQuickPerRow) * kQuickSize,
                                                         base.top + (i / kQuickPerRow) * kQuickSize, kQuickSize,
                                                         kQuickSize);
    }
    const int clockButtons[] = {kButtonStart, kButtonPause, kButtonEnd};
    for (int i = 0; i < 3; ++i)
        g_skin.buttons[clockButtons[i]] =
            MakeRect(kClockLeft + i * kClockButtonPitch, kClockTop, kClockButtonWidth, kClockButtonHeight);
    // Start and End move 2 pixels toward Pause: start {229,4,245,22}, pause {247,4,263,22}, end
    // {265,4,281,22}.
    OffsetRect(&g_skin.buttons[kButtonStart], kClockButtonInset, 0);
    OffsetRect(&g_skin.buttons[kButtonEnd], -kClockButtonInset, 0);
    // The strip runs from 227 to End's right edge, 281, so one invalidation covers all three
    // buttons.
    g_skin.buttonStrip = RECT{kClockLeft, kClockTop, g_skin.buttons[kButtonEnd].right, kClockTop + kClockButtonHeight};
    g_skin.clockText = Offset(g_skin.buttonStrip, 0, kClockTextHeight);
    // With the numbers above the clock panel is {223,1,281,37}, ending one pixel above the left
    // panel's bottom.
    g_skin.clockPanel = RECT{kClockPanelLeft, kClockPanelTop, g_skin.buttonStrip.right, base.bottom - 1};
}

// Bitmaps and icons of the skin, loaded once for the run.
HBITMAP SkinBitmap(UINT id) {
    // Twenty slots for identifiers 194 to 213; anything outside returns null without loading, and
    // each bitmap, once loaded, is kept for the rest of the run and never deleted.
    constexpr UINT kFirst = 194, kLast = 213;
    static HBITMAP loaded[kLast - kFirst + 1];
    if (id < kFirst || id > kLast) return nullptr;
    HBITMAP& bitmap = loaded[id - kFirst];
    if (!bitmap) bitmap = LoadBitmapA(g_instance, MAKEINTRESOURCEA(id));
    return bitmap;
}

HICON ClockIcon(UINT id) {
    // LR_SHARED lets the system hand back the same icon on each load, so painting every frame does
    // not create new icons to destroy.
    return static_cast<HICON>(
        LoadImageA(g_instance, MAKEINTRESOURCEA(id), IMAGE_ICON, kClockIconSize, kClockIconSize, LR_SHARED));
}

// A solid brush of a system colour for one frame, deleted after it.
class SystemBrush {
public:
    // The handle can be null if creation fails; the destructor and the drawing calls then get
    // nothing to delete or use.
    explicit SystemBrush(int colour) : brush_(CreateSolidBrush(GetSysColor(colour))) {}
    ~SystemBrush() {
        if (brush_) DeleteObject(brush_);
    }
    // Copying is forbidden so two objects never delete the same brush.
    SystemBrush(const SystemBrush&) = delete;
    SystemBrush& operator=(const SystemBrush&) = delete;
    operator HBRUSH() const { return brush_; }
private:
    HBRUSH brush_;
};

// Two rings of the first colour, then the bottom and right edges of both in
// the second: a sunken or raised panel, filled with the face colour.
void PaintPanel(HDC dc, RECT r, int topLeft, int bottomRight) {
    {
        // Each brush lives in its own block, so the first is deleted before the second is created.
        SystemBrush brush(topLeft);
        for (int ring = 0; ring < kPanelEdge; ++ring) {
            RECT frame = r;
            InflateRect(&frame, -ring, -ring);
            FrameRect(dc, &frame, brush);
        }
    }
    {
        SystemBrush brush(bottomRight);
        for (int ring = 0; ring < kPanelEdge; ++ring) {
            // Ring 0 paints r's last row and last column; ring 1 the row and column one pixel
            // further in, leaving both rings' top and left in the first colour.
            RECT bottom = {r.left + ring, r.bottom - 1 - ring, r.right - ring, r.bottom - ring};
            RECT right = {r.right - 1 - ring, r.top + ring, r.right - ring, r.bottom - ring};
            FillRect(dc, &bottom, brush);
            FillRect(dc, &right, brush);
        }
    }
    SystemBrush face(COLOR_3DFACE);
    // The face fills only the interior inside both rings.
    InflateRect(&r, -kPanelEdge, -kPanelEdge);
    FillRect(dc, &r, face);
}

void PaintBackground(HWND window, HDC dc) {
    RECT client;
    GetClientRect(window, &client);
    {
        SystemBrush face(COLOR_3DFACE);
        FillRect(dc, &client, face);
    }
    // Shadow at the top left makes the left panel look sunken; the clock panel, with the colours
    // swapped, looks raised.
    PaintPanel(dc, g_skin.leftPanel, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
    PaintPanel(dc, g_skin.clockPanel, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW);
}

void PaintTaskButtons(HDC dc) {
    const RECT& manual = g_skin.buttons[kButtonManual];
    UINT manualId = g_buttonPressed[kButtonManual] ? kManualPressedBitmap : kManualBitmap;
    DrawBitmap(dc, manual.left, manual.top, SkinBitmap(manualId), SRCCOPY);
    for (int i = 0; i < kQuickTaskCount; ++i) {
        const RECT& r = g_skin.buttons[kButtonFirstQuick + i];
        const QuickTask& task = kQuickTasks[i];
        UINT id = g_buttonPressed[kButtonFirstQuick + i] ? task.pressedBitmap : task.normalBitmap;
        DrawBitmap(dc, r.left, r.top, SkinBitmap(id), SRCCOPY);
    }
}

// A font of the face, as tall as asked or smaller, so the text fits the width:
// the widest totals would otherwise run over the buttons beside them.
HFONT FittingFont(HDC dc, int height, const char* text, int width) {
    // Negative heights ask for a character height, so each ++height makes the font one pixel
    // smaller: -24, -23, and so on until the text fits; at -8 it is returned without measuring,
    // even if still too wide.
    for (;; ++height) {
        HFONT font = CreateFontA(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                                 CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, kTextFont);
        // A null font is handed back as is; PaintText then draws with the DC's current font.
        if (!font || height >= kSmallestFontHeight) return font;
        HGDIOBJ old = SelectObject(dc, font);
        SIZE extent = {};
        BOOL measured = GetTextExtentPoint32A(dc, text, lstrlenA(text), &extent);
        // The old font is put back before any delete, so the DC never holds a deleted font.
        SelectObject(dc, old);
        if (!measured || extent.cx <= width) return font;
        DeleteObject(font);
    }
}

void PaintText(HDC dc, const char* text, RECT r, int height, UINT format) {
    HFONT font = FittingFont(dc, height, text, r.right - r.left);
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    DrawTextA(dc, text, -1, &r, format | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (old) SelectObject(dc, old);
    // The font is deleted only after the old one is selected back in.
    if (font) DeleteObject(font);
}

void PaintDayTotal(HDC dc) {
    char text[32];
    FormatHoursMinutesSeconds(g_dayTotalSeconds, text);
    RECT r = g_skin.dayTotal;
    // With dayTotal {1,8,73,36} the text gets {8,8,73,36}, 65 pixels wide for fitting.
    r.left += kDayTotalIndent;
    PaintText(dc, text, r, kDayTotalFontHeight, DT_LEFT);
}

void PaintClockButtons(HDC dc) {
    bool running = g_manualClock.running;
    UINT start = kStartIcon;
    UINT pause = g_buttonPressed[kButtonPause] ? kPauseDownIcon : kPauseOffIcon;
    // Stopped: plain Start, Pause pressed or off, End off. Running: Start lit or pressed, Pause
    // plain, End on. Running but paused: plain Start, Pause pressed or off, End on.
    if (running && !g_timerPaused) {
        start = g_buttonPressed[kButtonStart] ? kStartDownIcon : kStartLitIcon;
        pause = kPauseIcon;
    }
    UINT end = running ? kEndIcon : kEndOffIcon;
    const std::pair<int, UINT> icons[] = {{kButtonStart, start}, {kButtonPause, pause}, {kButtonEnd, end}};
    for (const auto& icon : icons) {
        const RECT& r = g_skin.buttons[icon.first];
        // Centred vertically: an 18-pixel button and a 16-pixel icon put the icon at r.top + 1,
        // that is 5.
        int top = r.top + (r.bottom - r.top - kClockIconSize) / 2;
        DrawIconEx(dc, r.left, top, ClockIcon(icon.second), kClockIconSize, kClockIconSize, 0, nullptr, DI_NORMAL);
    }
}

void PaintClockText(HDC dc) {
    char text[32];
    FormatHoursMinutesSeconds(g_manualElapsedMs / 1000, text);
    // The face's lower part reaches below the panel: the time stays on the panel.
    RECT face = g_skin.clockText;
    // With the layout above the face is {227,22,281,40}; the panel's inner bottom is 37 - 2 = 35,
    // so the text gets {227,22,281,35}.
    if (face.bottom > g_skin.clockPanel.bottom - kPanelEdge) face.bottom = g_skin.clockPanel.bottom - kPanelEdge;
    PaintText(dc, text, face, kClockFontHeight, DT_CENTER);
    // Cleared only after the time has been drawn.
    g_manualClock.redraw = false;
}

}  // namespace

// The index must be below kQuickTaskCount; it is used without a check.
const QuickTask& QuickTaskAt(int index) { return kQuickTasks[index]; }

int CurrentMinimumWidth() {
    int width = GetSystemMetrics(SM_CXMIN);
    return width < kNarrowestWidth ? kNarrowestWidth : width;
}

void CreateSkinTooltips(HWND window) {
    // A failure is only reported; the tooltip window is still attempted below.
    INITCOMMONCONTROLSEX controls = {sizeof controls, 0x1FF};
    if (!InitCommonControlsEx(&controls))
        g_seams.messageBox(window, "Hourloom could not initialize Common Controls", "Hourloom", MB_OK);
    // A new layout brings new tools: the old window must not linger beside them.
    if (g_tooltipWindow) DestroyWindow(g_tooltipWindow);
    g_tooltipWindow = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                                      CW_USEDEFAULT, CW_USEDEFAULT, window, nullptr, g_instance, nullptr);
    if (!g_tooltipWindow) return;
    struct Tool {
        const RECT* rect;
        const char* text;
    };
    // Slot 0 is the day total, 1 the manual button, 2 to 9 the quick tasks, 10 to 13 the clock;
    // each slot's index becomes the tool's uId.
    Tool tools[14] = {{&g_skin.dayTotal, "Total Daily Time"}, {&g_skin.buttons[kButtonManual], "Manual Task"}};
    for (int i = 0; i < kQuickTaskCount; ++i)
        tools[2 + i] = {&g_skin.buttons[kButtonFirstQuick + i], kQuickTasks[i].tip};
    tools[10] = {&g_skin.buttons[kButtonStart], "Start Timer"};
    tools[11] = {&g_skin.buttons[kButtonPause], "Pause Timer"};
    tools[12] = {&g_skin.buttons[kButtonEnd], "End Timer"};
    tools[13] = {&g_skin.clockText, "Timer Counter"};
    for (UINT id = 0; id < 14; ++id) {
        TOOLINFOA info = {};
        info.cbSize = TTTOOLINFOA_V1_SIZE;
        info.hwnd = window;
        info.uId = id;
        // The rectangle is copied when the tool is added, so tools do not follow a later layout;
        // only a new CreateSkinTooltips moves them.
        info.rect = *tools[id].rect;
        info.hinst = g_instance;
        info.lpszText = const_cast<char*>(tools[id].text);
        // The first failed add ends the loop; tools after it are not added.
        if (!SendMessageA(g_tooltipWindow, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info))) break;
    }
}

void LayoutMainWindow() {
    g_skin.borderWidth = GetSystemMetrics(SM_CXBORDER);
    g_skin.borderHeight = GetSystemMetrics(SM_CYBORDER);
    g_skin.minimumWidth = CurrentMinimumWidth();
    // Taken before ComputeRectangles; the rectangles themselves are fixed and do not depend on it.
    g_skin.client = ClientFromPlacement();
    ComputeRectangles();
    // A running clock keeps its count: a display change must not cost the
    // user the time of the task under way.
    if (!g_manualClock.running) g_manualElapsedMs = 0;
    g_manualClock.redraw = true;
    // Must come after ComputeRectangles, since the tools copy its rectangles; before the main
    // window exists no tooltips are made.
    if (g_mainWindow) CreateSkinTooltips(g_mainWindow);
}

void PaintMainWindow(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    // Nothing is painted, and EndPaint is not called, when BeginPaint gives no DC.
    if (!dc) return;
    // The background goes first so the buttons, totals and clock are drawn over it.
    PaintBackground(window, dc);
    PaintTaskButtons(dc);
    PaintDayTotal(dc);
    PaintClockButtons(dc);
    PaintClockText(dc);
    EndPaint(window, &paint);
}
