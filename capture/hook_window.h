// The hook window, its thread, and the binding of the hook library.
//
// The hook library runs inside other programs and reports key presses and
// mouse activations in the watched document window to a hidden window of
// class "QuorviHookClass", which lives on a thread of its own so that a busy
// main thread never holds up the programs being watched. The window counts
// each report into the current document under the document lock.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>

// The hook window, while its thread runs; null otherwise.
extern std::atomic<HWND> g_hookWindow;
// The window the hook library is told to watch, and whether that is none.
extern HWND g_trackedWindow;
extern bool g_trackingNothing;

// Registers the window class and starts the thread; returns once the window
// exists. False when the class, the thread or the window cannot be made.
bool StartHookThread();
// Closes the hook window and waits (bounded) for its thread to end. True when
// the thread has ended or never ran.
bool StopHookThread();

// Installs (on) or removes (off) the two global hooks of "Quorvihook.vhk" in
// the plug-in folder. On: a library that cannot be loaded or bound is
// reported in a message box and the result is false. Off: always true; the
// library stays loaded.
bool InstallHooks(bool on);

// Points the hook library at another window; (HWND)-1 watches nothing. The
// tracker calls it whenever the current document changes.
void SetTrackedWindow(HWND window);
inline const HWND kTrackNothing = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));

// Counts one reported event into the current document and clears the idle
// time, under the document lock. False when it was not counted: no current
// document, or not a key press or click.
bool CountHookEvent(ULONG_PTR event);
// The tick of the last event counted since the capture step last asked, and
// forgets it; false when none was counted since. Call under the document lock.
bool TakeCountedInputTick(uint64_t* tick);
