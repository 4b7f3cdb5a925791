// Keeps the Wine virtual desktop alive for a whole test run. Wine starts the
// desktop process when the first program asks for it and ends it when the
// last window is gone; starting it takes seconds, so the test script starts
// this program once, waits for the ready file, and kills it at the end.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
    GetDesktopWindow();
    HWND window = CreateWindowA("STATIC", "hourloom test desktop", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    if (argc > 1) {
        if (FILE* ready = fopen(argv[1], "w")) fclose(ready);
    }
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
    DestroyWindow(window);
    return 0;
}
