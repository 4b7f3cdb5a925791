// The main window's mouse handling and the manual clock: buttons act when
// the mouse is released over them; the clock counts while it runs and is not
// paused.
#include <windows.h>

#include "foundation/app_state.h"
#include "capture/cache_file.h"
#include "capture/manual_task.h"
#include "capture/request_queue.h"
#include "dialogs/job_jacket.h"
#include "foundation/seams.h"
#include "foundation/text.h"
#include "program/main_window.h"
#include "program/main_window_skin.h"
#include "program/request_handler.h"

bool g_timerPaused;
ManualClockState g_manualClock;
bool g_buttonPressed[kButtonCount];
POINT g_lastMousePosition;

namespace {

// Shown on the clock's face before it was first drawn running: never a real
// count of seconds, so the first count repaints.
constexpr uint32_t kNoSecondShown = 99;
constexpr uint32_t kMsPerSecond = 1000;

bool IsClockButton(int button) {
    return button == kButtonStart || button == kButtonPause || button == kButtonEnd;
}

bool MouseOver(int button) { return PtInRect(&g_skin.buttons[button], g_lastMousePosition) != FALSE; }

int ButtonUnderMouse() {
    for (int button = 0; button < kButtonCount; ++button)
        if (MouseOver(button)) return button;
    return -1;
}

void RepaintButton(HWND window, int button) {
    const RECT& r = IsClockButton(button) ? g_skin.buttonStrip : g_skin.buttons[button];
    InvalidateRect(window, &r, FALSE);
}

// Adds the time since the last count to the clock, however long it was;
// repaints its face when the whole seconds changed. The clock is a stopwatch
// for work away from the keyboard: a sleep, a held-up process or a long poll
// interval between two counts is time it ran.
void CountElapsed(uint64_t now) {
    if (now > g_manualClock.lastTick) {
        uint64_t total = g_manualElapsedMs + (now - g_manualClock.lastTick);
        g_manualElapsedMs = total > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(total);
    }
    g_manualClock.lastTick = now;
    uint32_t seconds = g_manualElapsedMs / kMsPerSecond;
    if (seconds == g_manualClock.lastSecondShown) return;
    g_manualClock.lastSecondShown = seconds;
    g_manualClock.redraw = true;
    if (g_mainWindow) InvalidateRect(g_mainWindow, &g_skin.clockText, FALSE);
}

bool CanPress(int button) {
    switch (button) {
    case kButtonStart: return !g_manualClock.running || g_timerPaused;
    case kButtonPause: return g_manualClock.running && !g_timerPaused;
    case kButtonEnd: return false;  // acts at once on the button going down
    default: return true;
    }
}

// The manual or a quick task: a new task when the clock is stopped, else the
// running one ends (and is booked with this description).
void RequestManualTask(const char* description) {
    CopyText(g_quickTaskName, description);
    if (g_manualClock.running) QueueStopRequest();
    else QueueStartRequest();
}

void StartOrResumeClock(HWND window) {
    uint64_t now = g_seams.monotonicMs();
    if (!g_manualClock.running) {
        g_manualClock.running = true;
        g_manualClock.lastSecondShown = kNoSecondShown;
        g_manualElapsedMs = 0;
        g_manualClock.lastTick = now;
        g_manualStartTime = g_seams.calendarNow();
    } else if (g_timerPaused) {
        g_timerPaused = false;
        g_manualClock.lastTick = now;  // the pause itself does not count
    }
    InvalidateRect(window, &g_skin.buttonStrip, FALSE);
    InvalidateRect(window, &g_skin.clockText, FALSE);
}

void PauseClock(HWND window) {
    if (!g_manualClock.running || g_timerPaused) return;
    CountElapsed(g_seams.monotonicMs());
    g_timerPaused = true;
    InvalidateRect(window, &g_skin.buttonStrip, FALSE);
}

void ActOnRelease(HWND window, int button) {
    switch (button) {
    case kButtonManual: RequestManualTask(""); break;
    case kButtonStart: StartOrResumeClock(window); break;
    case kButtonPause: PauseClock(window); break;
    default:
        if (button >= kButtonFirstQuick) RequestManualTask(QuickTaskAt(button - kButtonFirstQuick).name);
        break;
    }
}

}  // namespace

bool ManualClockRunning() { return g_manualClock.running; }

void ResetManualClock() {
    g_manualClock.running = false;
    g_timerPaused = false;
}

void StopManualClock() {
    bool ran = g_manualClock.running;
    if (ran && !g_timerPaused) CountElapsed(g_seams.monotonicMs());
    ResetManualClock();
    g_manualStopTime = g_seams.calendarNow();
    // Its task stays on the disk until its Job Jacket has answered: the
    // clock's last seconds and its stop are there before that Job Jacket.
    if (ran) {
        KeepStoppedManualTask(g_manualStartTime, g_manualStopTime, g_manualElapsedMs, g_quickTaskName);
        SaveTaskTable(true);
    }
    if (g_mainWindow) InvalidateRect(g_mainWindow, &g_skin.client, TRUE);
}

ClockAtQuestion TakeClockAtQuestion() {
    ClockAtQuestion clock;
    clock.ran = g_manualClock.running;
    clock.paused = g_timerPaused;
    clock.tick = g_seams.monotonicMs();
    // A task is its start: the run that goes on never starts in the same
    // second as the one stopped at the question.
    time_t now = g_seams.calendarNow();
    clock.goesOnFrom = clock.ran && now <= g_manualStartTime ? g_manualStartTime + 1 : now;
    return clock;
}

void GoOnFromQuestion(const ClockAtQuestion& clock) {
    if (!clock.ran || g_manualClock.running) return;
    g_manualClock.running = true;
    g_timerPaused = clock.paused;
    g_manualClock.lastSecondShown = kNoSecondShown;
    g_manualElapsedMs = 0;
    g_manualStartTime = clock.goesOnFrom;
    // The Job Jackets were up since the question: their time is the new run's.
    g_manualClock.lastTick = clock.paused ? g_seams.monotonicMs() : clock.tick;
    UpdateElapsedTime();
    if (g_mainWindow) InvalidateRect(g_mainWindow, &g_skin.client, TRUE);
}

void DropClockRunBegunSince(time_t since) {
    if (!g_manualClock.running || g_manualStartTime < since) return;
    ResetManualClock();
    g_manualElapsedMs = 0;
    if (g_mainWindow) InvalidateRect(g_mainWindow, &g_skin.client, TRUE);
}

void UpdateElapsedTime() {
    if (!g_manualClock.running) return;
    uint64_t now = g_seams.monotonicMs();
    if (g_timerPaused) g_manualClock.lastTick = now;
    else CountElapsed(now);
}

void OnMainLButtonDown(HWND window) {
    int button = ButtonUnderMouse();
    if (button < 0) return;
    if (button == kButtonEnd) {
        if (!g_manualClock.running) return;
        g_quickTaskName[0] = '\0';
        QueueStopRequest();
        return;
    }
    if (!CanPress(button)) return;
    g_buttonPressed[button] = true;
    // Keeps the mouse, so leaving the window still releases the button.
    SetCapture(window);
    RepaintButton(window, button);
}

void OnMainMouseMove(HWND window) {
    for (int button = 0; button < kButtonCount; ++button) {
        if (!g_buttonPressed[button] || MouseOver(button)) continue;
        g_buttonPressed[button] = false;
        RepaintButton(window, button);
    }
}

void OnMainLButtonUp(HWND window) {
    if (GetCapture() == window) ReleaseCapture();
    for (int button = 0; button < kButtonCount; ++button) {
        if (!g_buttonPressed[button]) continue;
        g_buttonPressed[button] = false;
        RepaintButton(window, button);
        // The action may show a modal dialog: the button is drawn up first.
        if (MouseOver(button)) {
            UpdateWindow(window);
            ActOnRelease(window, button);
        }
    }
}
