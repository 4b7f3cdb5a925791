// A hook library that lacks one of its two procedures (which one depends on
// the .def file it is linked with).
#include <windows.h>

extern "C" {
LRESULT CALLBACK QuorviGetMsgProc(int code, WPARAM wParam, LPARAM lParam) {
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
LRESULT CALLBACK QuorviCallWndProc(int code, WPARAM wParam, LPARAM lParam) {
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
}
