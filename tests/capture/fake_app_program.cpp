// A stand-in for a tracked application, in a process of its own: a visible
// frame window with one document child window that takes the keyboard
// focus. Command line: "<frame class>|<frame title>|<document class>|<document title>".
// The document window counts the key presses it gets in its user data, so a
// test can tell keys that never arrived from keys that were not counted.
#include <windows.h>

#include <string>
#include <vector>

namespace {

HWND g_document;
HWND g_frame;

// Counts, in the frame's user data, how often this thread's message hooks see
// a key press removed from the queue: more than the key presses themselves
// means the system calls the hooks more than once per message.
LRESULT CALLBACK CountRemovedKeys(int code, WPARAM removal, LPARAM param) {
    const MSG* message = reinterpret_cast<const MSG*>(param);
    if (code == HC_ACTION && removal == PM_REMOVE && message->message == WM_KEYDOWN && g_frame)
        SetWindowLongPtrA(g_frame, GWLP_USERDATA, GetWindowLongPtrA(g_frame, GWLP_USERDATA) + 1);
    return CallNextHookEx(nullptr, code, removal, param);
}

LRESULT CALLBACK DocumentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KEYDOWN)
        SetWindowLongPtrA(window, GWLP_USERDATA, GetWindowLongPtrA(window, GWLP_USERDATA) + 1);
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SETFOCUS:
    case WM_ACTIVATE:
        if (g_document) SetFocus(g_document);
        break;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

std::vector<std::string> SplitFields(const char* commandLine) {
    std::vector<std::string> fields(1);
    for (const char* c = commandLine; *c; ++c) {
        if (*c == '|')
            fields.emplace_back();
        else
            fields.back() += *c;
    }
    return fields;
}

void Register(const std::string& className, WNDPROC procedure) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = procedure;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = className.c_str();
    RegisterClassA(&wc);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    std::vector<std::string> fields = SplitFields(commandLine);
    if (fields.size() != 4) return 2;
    Register(fields[0], FrameProc);
    Register(fields[2], DocumentProc);
    HWND frame = CreateWindowA(fields[0].c_str(), fields[1].c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400,
                               300, nullptr, nullptr, instance, nullptr);
    if (!frame) return 1;
    g_document = CreateWindowA(fields[2].c_str(), fields[3].c_str(), WS_CHILD | WS_VISIBLE, 0, 0, 380, 260, frame,
                               nullptr, instance, nullptr);
    g_frame = frame;
    SetWindowsHookExA(WH_GETMESSAGE, CountRemovedKeys, nullptr, GetCurrentThreadId());
    SetForegroundWindow(frame);
    SetFocus(g_document);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}
