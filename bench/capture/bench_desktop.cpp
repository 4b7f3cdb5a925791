// The desktop of the tracker benchmark, in a process of its own as the
// applications of a real session are: a few hundred windows of unknown
// programs and 50 document frames of five tracked applications. A window of
// class "HlBenchReady" appears when everything is made; closing it ends the
// program.
#include <windows.h>

#include <string>

#include "bench_desktop.h"
#include "stand_in_apps.h"

namespace {
LRESULT CALLBACK ReadyProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcA(window, message, wParam, lParam);
}
}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    RegisterStandInClasses();
    for (int i = 0; i < kBenchOtherWindows; ++i) {
        HWND window = CreateForeignWindow("Other window " + std::to_string(i));
        for (int c = 0; c < kBenchChildrenPerOtherWindow; ++c)
            CreateWindowExA(0, "STATIC", "child", WS_CHILD, 0, 0, 10, 10, window, nullptr, instance, nullptr);
    }
    for (int app = 0; app < kStandInCount; ++app)
        for (int d = 0; d < kBenchDocumentsPerApplication; ++d)
            CreateFakeDocumentWindow(static_cast<FakeApp>(app), "File " + std::to_string(app * 100 + d) + ".dat");
    WNDCLASSA wc = {};
    wc.lpfnWndProc = ReadyProc;
    wc.hInstance = instance;
    wc.lpszClassName = kBenchReadyClass;
    RegisterClassA(&wc);
    CreateWindowExA(0, kBenchReadyClass, "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, instance, nullptr);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
    return 0;
}
