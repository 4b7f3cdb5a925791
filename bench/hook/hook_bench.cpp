// What the hook library costs the programs it runs in, per message it does not
// report. The library is called for every message of every program, so its
// own part of that must stay under a microsecond.
//
// Passing a message on (CallNextHookEx) is the system's work, not ours, and
// under Wine it is a round trip to the server. So the library's own cost is
// measured with its import of CallNextHookEx pointed at a stub; the cost with
// the real call, and of the call alone, are shown beside it.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr double kTargetNs = 1000.0;

LRESULT WINAPI PassOnStub(HHOOK, int, WPARAM, LPARAM) { return 0; }

// The library's import address slot of user32's CallNextHookEx.
FARPROC* FindImportSlot(HMODULE module, const char* dll, const char* function) {
    auto* base = reinterpret_cast<BYTE*>(module);
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!imports.VirtualAddress) return nullptr;
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name; ++d) {
        if (lstrcmpiA(reinterpret_cast<char*>(base + d->Name), dll) != 0) continue;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + (d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk));
        auto* slots = reinterpret_cast<FARPROC*>(base + d->FirstThunk);
        for (int i = 0; names[i].u1.AddressOfData; ++i) {
            if (IMAGE_SNAP_BY_ORDINAL(names[i].u1.Ordinal)) continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names[i].u1.AddressOfData);
            if (strcmp(reinterpret_cast<char*>(byName->Name), function) == 0) return &slots[i];
        }
    }
    return nullptr;
}

void SetSlot(FARPROC* slot, FARPROC value) {
    DWORD old;
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old);
    *slot = value;
    VirtualProtect(slot, sizeof *slot, old, &old);
}

double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return double(to.QuadPart - from.QuadPart) / double(frequency.QuadPart);
}

// Best of five rounds, in nanoseconds per call.
template <typename Call>
double NsPerCall(long calls, Call call) {
    double best = 1e30;
    for (int round = 0; round < 5; ++round) {
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        for (long i = 0; i < calls; ++i) call(i);
        QueryPerformanceCounter(&end);
        best = std::min(best, Seconds(start, end) * 1e9 / double(calls));
    }
    return best;
}

void Line(const char* what, double ns, bool judged) {
    printf("%-62s %10.1f ns%s\n", what, ns, judged ? (ns < kTargetNs ? "   (target < 1000 ns: met)" : "   (target < 1000 ns: MISSED)") : "");
}

std::string LibraryPath() {
    std::string path = std::string("Z:") + HL_PACKAGE_DIR + "/PlugIns/Quorvihook.vhk";
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

}  // namespace

int main() {
    std::string path = LibraryPath();
    HMODULE library = LoadLibraryA(path.c_str());
    auto getMsg = reinterpret_cast<HOOKPROC>(GetProcAddress(library, "QuorviGetMsgProc"));
    auto callWnd = reinterpret_cast<HOOKPROC>(GetProcAddress(library, "QuorviCallWndProc"));
    FARPROC* passOn = library ? FindImportSlot(library, "user32.dll", "CallNextHookEx") : nullptr;
    if (!getMsg || !callWnd || !passOn) {
        fprintf(stderr, "cannot load or bind %s\n", path.c_str());
        return 1;
    }
    HWND window = reinterpret_cast<HWND>(0x10010);
    MSG mouseMove = {window, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10), 0, {10, 10}};
    MSG timer = {window, WM_TIMER, 1, 0, 0, {0, 0}};
    MSG keyPeeked = {window, WM_KEYDOWN, 'A', 1, 0, {0, 0}};
    CWPSTRUCT paint = {0, 0, WM_PAINT, window};
    CWPSTRUCT setText = {0, 0, WM_SETTEXT, window};
    const long kFast = 10000000, kSlow = 50000;

    printf("Hook library: %s\n\n", path.c_str());
    printf("Own cost per message not reported (passing on stubbed out):\n");
    FARPROC real = *passOn;
    SetSlot(passOn, reinterpret_cast<FARPROC>(&PassOnStub));
    auto lp = [](const void* p) { return reinterpret_cast<LPARAM>(p); };
    Line("  WH_GETMESSAGE, WM_MOUSEMOVE removed from the queue",
         NsPerCall(kFast, [&](long) { getMsg(HC_ACTION, PM_REMOVE, lp(&mouseMove)); }), true);
    Line("  WH_GETMESSAGE, WM_TIMER removed from the queue",
         NsPerCall(kFast, [&](long) { getMsg(HC_ACTION, PM_REMOVE, lp(&timer)); }), true);
    Line("  WH_GETMESSAGE, WM_KEYDOWN only peeked",
         NsPerCall(kFast, [&](long) { getMsg(HC_ACTION, PM_NOREMOVE, lp(&keyPeeked)); }), true);
    Line("  WH_CALLWNDPROC, WM_PAINT", NsPerCall(kFast, [&](long) { callWnd(HC_ACTION, 1, lp(&paint)); }), true);
    Line("  WH_CALLWNDPROC, WM_SETTEXT", NsPerCall(kFast, [&](long) { callWnd(HC_ACTION, 0, lp(&setText)); }), true);
    SetSlot(passOn, real);

    printf("\nWith the system's own passing on (CallNextHookEx, outside a hook chain):\n");
    // Warm up the server connection first (a fresh prefix is still starting its services).
    for (long i = 0; i < kSlow; ++i) CallNextHookEx(nullptr, HC_ACTION, PM_REMOVE, lp(&mouseMove));
    Line("  CallNextHookEx alone",
         NsPerCall(kSlow, [&](long) { CallNextHookEx(nullptr, HC_ACTION, PM_REMOVE, lp(&mouseMove)); }), false);
    Line("  WH_GETMESSAGE, WM_MOUSEMOVE removed from the queue",
         NsPerCall(kSlow, [&](long) { getMsg(HC_ACTION, PM_REMOVE, lp(&mouseMove)); }), false);

    printf("\nA key press that may be reported (looks up the hook window; none here):\n");
    MSG key = {window, WM_KEYDOWN, 'A', 1, 0, {0, 0}};
    Line("  WH_GETMESSAGE, WM_KEYDOWN removed from the queue",
         NsPerCall(kSlow / 10, [&](long) { getMsg(HC_ACTION, PM_REMOVE, lp(&key)); }), false);
    return 0;
}
