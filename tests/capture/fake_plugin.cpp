// Plug-ins that misbehave, for the host's tests: one that refuses to start
// (HL_FAKE_REFUSE) and one without finddoc and without an INFO resource.
#include <windows.h>

#include "foundation/records.h"

extern "C" {

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

uint8_t HL_PLUGIN_CALL initplugin(PluginContext*) {
#ifdef HL_FAKE_REFUSE
    return 0;
#else
    return 1;
#endif
}

uint8_t HL_PLUGIN_CALL getfrontwindow(PluginContext*, void*, DocumentRecord*) { return 0; }
uint8_t HL_PLUGIN_CALL finddoc(PluginContext*, DocumentRecord*, int16_t* index) {
    *index = -1;
    return 0;
}

}  // extern "C"
