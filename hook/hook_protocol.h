// What the hook library and the program's hook window agree on. The hook
// library runs inside other programs, so this is all it shares with the
// program: no code, only these values.
#pragma once
#include <windows.h>

// The hidden window that receives the reports, found by its class.
constexpr char kHookWindowClass[] = "QuorviHookClass";
constexpr char kHookWindowTitle[] = "QuorviHookWindow";

// Window extra bytes of the hook window.
constexpr int kHookValueWatched = 0;     // the watched document window, or kWatchNothing
constexpr int kHookValueMainWindow = 4;  // the program's main window
constexpr int kHookWindowExtraBytes = 8;
constexpr LONG kWatchNothing = -1;

// COPYDATASTRUCT.dwData of a report; cbData and lpData carry nothing.
constexpr ULONG_PTR kHookEventKey = WM_KEYDOWN;           // 0x100: a key press in the watched window
constexpr ULONG_PTR kHookEventClick = WM_MOUSEACTIVATE;   // 0x21: a click activated the watched window
