// The window classes and requests of hook_helper.exe.
#pragma once
#include <windows.h>

constexpr char kHelperDocumentClass[] = "HookHelperDocument";
constexpr char kHelperChildClass[] = "HookHelperChild";
constexpr char kHelperOtherClass[] = "HookHelperOther";
// Sent to any helper window with the target window in wParam.
constexpr UINT kHelperTakeKeyPress = WM_APP + 1;
constexpr UINT kHelperClick = WM_APP + 2;
// A click whose activation is slow to reach the parents, as on a busy machine.
constexpr UINT kHelperSlowClick = WM_APP + 3;
