// A stand-in for a tracked application, in a process of its own: a top-level
// document window with a child, and a second top-level window. The test asks
// it, by sent messages, to take a key press off its queue or to have a window
// activated by a click; the hook library inside this process does the rest.
// Each request returns only when the message has been through the hooks.
#include <windows.h>

#include <initializer_list>

#include "tests/hook/hook_helper.h"

namespace {

// Posts a key press and takes it off the queue: peeked first (which is no key
// press yet), then removed.
void TakeKeyPress(HWND target) {
    PostMessageA(target, WM_KEYDOWN, 'A', 1);
    MSG message;
    PeekMessageA(&message, target, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE);
    while (PeekMessageA(&message, target, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE)) DispatchMessageA(&message);
}

// What a click on an inactive window brings: a new input message taken off the
// queue, then the activation sent to the clicked window first and to its
// parents through the default window procedure.
void ActivateByClick(HWND target) {
    PostMessageA(target, WM_NULL, 0, 0);
    MSG input;
    while (PeekMessageA(&input, target, WM_NULL, WM_NULL, PM_REMOVE)) {
    }
    SendMessageA(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(GetAncestor(target, GA_ROOT)),
                 MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
}

bool g_slowActivation;
constexpr DWORD kSlowActivationMs = 150;

LRESULT CALLBACK HelperWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_MOUSEACTIVATE:
        if (g_slowActivation) Sleep(kSlowActivationMs);
        break;
    case kHelperSlowClick:
        g_slowActivation = true;
        ActivateByClick(reinterpret_cast<HWND>(wParam));
        g_slowActivation = false;
        return 1;
    case kHelperTakeKeyPress:
        TakeKeyPress(reinterpret_cast<HWND>(wParam));
        return 1;
    case kHelperClick:
        ActivateByClick(reinterpret_cast<HWND>(wParam));
        return 1;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void Register(const char* className) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = HelperWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = className;
    RegisterClassA(&wc);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    for (const char* name : {kHelperDocumentClass, kHelperChildClass, kHelperOtherClass}) Register(name);
    HWND document = CreateWindowA(kHelperDocumentClass, "Plan.dwg", WS_OVERLAPPEDWINDOW, 10, 10, 200, 150, nullptr,
                                  nullptr, instance, nullptr);
    CreateWindowA(kHelperChildClass, "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, document, nullptr, instance, nullptr);
    CreateWindowA(kHelperOtherClass, "Other", WS_OVERLAPPEDWINDOW, 240, 10, 200, 150, nullptr, nullptr, instance,
                  nullptr);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
    return 0;
}
