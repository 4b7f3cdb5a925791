// What the main window's files share: the button rectangles and states, the
// manual clock and the tooltip window.
#pragma once
#include <windows.h>

#include <cstdint>

enum SkinButton {
    kButtonManual,
    kButtonStart,
    kButtonPause,
    kButtonEnd,
    kButtonFirstQuick,  // the eight quick task buttons follow in QuickTaskAt order
    kQuickTaskCount = 8,
    kButtonCount = kButtonFirstQuick + kQuickTaskCount
};

struct QuickTask {
    const char* name;  // what the task's description starts with
    const char* tip;
    UINT normalBitmap;
    UINT pressedBitmap;
};
// Top row left to right, then the bottom row.
const QuickTask& QuickTaskAt(int index);

struct SkinLayout {
    RECT client;  // from the window's normal placement: what a full repaint covers
    RECT dayTotal;
    RECT buttons[kButtonCount];
    RECT buttonStrip;  // start, pause and end, repainted together
    RECT clockText;
    RECT clockPanel;
    RECT leftPanel;
    int borderWidth;
    int borderHeight;
    int minimumWidth;  // SM_CXMIN as last laid out: its change means a new layout
};
extern SkinLayout g_skin;

struct ManualClockState {
    bool running;
    uint64_t lastTick;          // monotonic ms of the last count
    uint32_t lastSecondShown;   // whole seconds on the face; a change repaints it
    bool redraw;
};
extern ManualClockState g_manualClock;
extern bool g_buttonPressed[kButtonCount];
extern POINT g_lastMousePosition;
extern HWND g_tooltipWindow;

// Creates the tooltip window and its tools over the laid-out rectangles.
void CreateSkinTooltips(HWND window);
// The window's current SM_CXMIN, at least the narrowest width we lay out for.
int CurrentMinimumWidth();
