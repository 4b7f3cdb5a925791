// The default printer's device mode with the page orientation a report wants,
// asked from the printer's driver through its device-mode entry.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "reports/export_print.h"

namespace {

constexpr int kDeviceEntrySize = 81;  // at most 80 characters
constexpr int kLibraryNameSize = kDeviceEntrySize + 8;
constexpr UINT kAskSize = 0;
// The block must at least reach the orientation the driver is asked to set.
constexpr LONG kSmallestDeviceMode = offsetof(DEVMODEA, dmOrientation) + sizeof(short);

using ExtDeviceModeEntry = LONG(WINAPI*)(HWND, HMODULE, DEVMODEA* output, LPSTR device, LPSTR port,
                                         DEVMODEA* input, LPSTR profile, UINT mode);

class LibraryGuard {
public:
    explicit LibraryGuard(HMODULE module) : module_(module) {}
    ~LibraryGuard() { if (module_) FreeLibrary(module_); }
    LibraryGuard(const LibraryGuard&) = delete;
    LibraryGuard& operator=(const LibraryGuard&) = delete;
private:
    HMODULE module_;
};

// Cuts the text at the next "," and returns what follows it, blanks skipped;
// null when there is no ",".
char* SplitAtComma(char* text) {
    char* comma = strchr(text, ',');
    if (!comma) return nullptr;
    *comma++ = '\0';
    while (*comma == ' ') ++comma;
    return comma;
}

// The driver's current device mode with the orientation set, or 0.
HGLOBAL AskDriver(HMODULE driver, ExtDeviceModeEntry entry, char* device, char* port, int portrait) {
    LONG size = entry(nullptr, driver, nullptr, device, port, nullptr, nullptr, kAskSize);
    if (size < kSmallestDeviceMode) return 0;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(size));
    if (!block) return 0;
    auto* mode = static_cast<DEVMODEA*>(GlobalLock(block));
    bool ready = mode && entry(nullptr, driver, mode, device, port, nullptr, nullptr, DM_COPY) >= 0 &&
                 (mode->dmFields & DM_ORIENTATION);
    if (ready) {
        mode->dmFields = DM_ORIENTATION;
        mode->dmOrientation = static_cast<short>(portrait ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE);
        ready = entry(nullptr, driver, mode, device, port, mode, nullptr, DM_IN_BUFFER | DM_COPY) >= 0;
    }
    if (mode) GlobalUnlock(block);
    if (!ready) {
        GlobalFree(block);
        return 0;
    }
    return block;
}

}  // namespace

HGLOBAL SetUpPrinterDevice(int portrait) {
    // "device name,driver,port", e.g. "Office Laser,winspool,LPT1:"
    char entry[kDeviceEntrySize] = "";
    GetProfileStringA("windows", "Device", "", entry, sizeof entry);
    if (!entry[0]) return 0;
    char* device = entry;
    char* driverName = SplitAtComma(device);
    char* port = driverName ? SplitAtComma(driverName) : nullptr;
    if (!port) return 0;

    char libraryName[kLibraryNameSize];
    snprintf(libraryName, sizeof libraryName, "%s.drv", driverName);
    HMODULE driver = LoadLibraryA(libraryName);
    if (!driver) return 0;
    LibraryGuard release(driver);
    // Old drivers name the entry in capitals; the system's spooler driver in
    // mixed case.
    auto entryPoint = reinterpret_cast<ExtDeviceModeEntry>(GetProcAddress(driver, "EXTDEVICEMODE"));
    if (!entryPoint) entryPoint = reinterpret_cast<ExtDeviceModeEntry>(GetProcAddress(driver, "ExtDeviceMode"));
    if (!entryPoint) return 0;
    return AskDriver(driver, entryPoint, device, port, portrait);
}
