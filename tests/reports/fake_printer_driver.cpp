// A printer driver that only answers for its device mode, so the printer
// set-up can be tried without a printer. The device name picks a behaviour:
// "Refuses" cannot tell its size, "Tiny" claims a block too small for a
// device mode, "Plain" has no orientation; any other is a usual A4 printer
// whose current orientation is portrait.
#include <windows.h>

#include <cstring>

namespace {
constexpr WORD kDriverExtra = 16;
constexpr LONG kTinySize = 8;
}  // namespace

extern "C" LONG WINAPI FakeExtDeviceMode(HWND, HMODULE, DEVMODEA* output, LPSTR device, LPSTR, DEVMODEA* input,
                                         LPSTR, UINT mode) {
    const bool refuses = strcmp(device, "Refuses") == 0;
    if (mode == 0) {
        if (refuses) return -1;
        if (strcmp(device, "Tiny") == 0) return kTinySize;
        return sizeof(DEVMODEA) + kDriverExtra;
    }
    if (!(mode & DM_COPY) || !output) return IDOK;
    DEVMODEA current = {};
    lstrcpynA(reinterpret_cast<char*>(current.dmDeviceName), device, sizeof current.dmDeviceName);
    current.dmSize = sizeof current;
    current.dmDriverExtra = kDriverExtra;
    current.dmFields = DM_PAPERSIZE;
    current.dmPaperSize = DMPAPER_A4;
    if (strcmp(device, "Plain") != 0) {
        current.dmFields |= DM_ORIENTATION;
        current.dmOrientation = DMORIENT_PORTRAIT;
    }
    if ((mode & DM_IN_BUFFER) && input && (input->dmFields & DM_ORIENTATION))
        current.dmOrientation = input->dmOrientation;
    memcpy(output, &current, sizeof current);
    return IDOK;
}

// Present in every build, so a driver without the device-mode entry still loads.
extern "C" LONG WINAPI FakeDeviceCapabilities() { return 0; }
