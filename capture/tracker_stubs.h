// Interfaces of the plug-in host and the user files that the tracker calls,
// for as long as those pieces are not in this tree. Each declaration carries
// the name and shape the owning code will have; the definitions in
// tracker_stubs.cpp go when it arrives. The journal delivery and the day
// total are real and come in through the two headers below.
#pragma once
#include <windows.h>
#include <cstdint>

#include "capture/journal.h"
#include "capture/records.h"
#include "foundation/session_state.h"

// --- Plug-in host (not built yet) ---
// Index of the first enabled plug-in of category 0 with this application
// code (also its AppSlot index); false and 0xFFFF when none.
bool FindAppSlotForId(uint32_t code, uint16_t* index);
// The plug-in's getfrontwindow / finddoc for the application at `appIndex`.
uint8_t CallGetFrontWindow(int32_t appIndex, HWND window, DocumentRecord* record);
uint8_t CallFindDoc(int32_t appIndex, DocumentRecord* record, int16_t* index);
// AppSlot index of the enabled Word and Lotus plug-ins; -1 when none.
extern int32_t g_wordPluginIndex;
extern int32_t g_lotusPluginIndex;

// Until the host is here, plug-ins are entries of this table (tests and the
// benchmark fill it); index i is AppSlot i.
struct StubPlugin {
    uint32_t applicationId;
    bool enabled;
    uint8_t(HL_PLUGIN_CALL* getfrontwindow)(PluginContext* context, HWND front, DocumentRecord* record);
    uint8_t(HL_PLUGIN_CALL* finddoc)(PluginContext* context, DocumentRecord* record, int16_t* index);
};
void SetStubPlugins(const StubPlugin* plugins, int count);
PluginContext* StubPluginContext();


// --- User name file (not built yet) ---
// The saved user name; false when the file cannot be read.
bool ReadSavedUserName(char* buffer, size_t size);
