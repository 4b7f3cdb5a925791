// Loading MAPI. The library is an optional part of the user's system, so it
// is loaded by name when the export is switched on rather than linked.
#include <mapix.h>

#include "reports/outlook.h"

HMODULE g_mapiLibrary;
const char* g_mapiLibraryName = "mapi32.dll";

namespace {
// Successful MAPIInitialize calls not yet ended: MAPI wants them paired with
// MAPIUninitialize, and a failed one must not be ended.
int s_mapiInitializations;
}  // namespace

uint32_t InitializeMapiLibrary() {
    if (!g_mapiLibrary) g_mapiLibrary = LoadLibraryA(g_mapiLibraryName);
    if (!g_mapiLibrary) return kMapiLibraryMissing;
    auto initialize = reinterpret_cast<LPMAPIINITIALIZE>(GetProcAddress(g_mapiLibrary, "MAPIInitialize"));
    if (!initialize) {
        // Some other library by that name: forget it, so that the export
        // reports MAPI as missing instead of failing on every entry.
        FreeLibrary(g_mapiLibrary);
        g_mapiLibrary = nullptr;
        return kMapiLibraryMissing;
    }
    // Initialised on every call; UninitializeMapiLibrary ends each success.
    HRESULT result = initialize(nullptr);
    if (SUCCEEDED(result)) ++s_mapiInitializations;
    return static_cast<uint32_t>(result);
}

uint32_t UninitializeMapiLibrary() {
    if (!g_mapiLibrary) return kMapiLibraryMissing;
    auto uninitialize = reinterpret_cast<LPMAPIUNINITIALIZE>(GetProcAddress(g_mapiLibrary, "MAPIUninitialize"));
    if (!uninitialize) return kMapiLibraryMissing;
    for (; s_mapiInitializations > 0; --s_mapiInitializations) uninitialize();
    // The library stays mapped: a provider may still have threads in it, and
    // loading it again later only raises its count.
    g_mapiLibrary = nullptr;
    return 0;
}
