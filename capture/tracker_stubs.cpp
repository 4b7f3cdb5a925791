#include "capture/tracker_stubs.h"

#include <vector>

#include "capture/app_state.h"
#include "foundation/garray.h"

int32_t g_wordPluginIndex = -1;
int32_t g_lotusPluginIndex = -1;

namespace {
// The plug-in host is not built yet: the table below stands in for its
// descriptors, and this context for the one it hands to the plug-ins.
std::vector<StubPlugin> g_stubPlugins;
PluginContext g_stubContext;
}  // namespace

void SetStubPlugins(const StubPlugin* plugins, int count) { g_stubPlugins.assign(plugins, plugins + count); }

PluginContext* StubPluginContext() {
    g_stubContext.appSlots = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(g_appSlots));
    g_stubContext.currentApp = &g_currentApp;
    g_stubContext.currentDoc = &g_currentDoc;
    g_stubContext.lastPollTick = &g_lastPollTick;
    g_stubContext.lastPollTime = &g_lastPollTime;
    g_stubContext.append = reinterpret_cast<int32_t(HL_PLUGIN_CALL*)(void*, const void*)>(&AppendAryElement);
    return &g_stubContext;
}

bool FindAppSlotForId(uint32_t code, uint16_t* index) {
    for (size_t i = 0; i < g_stubPlugins.size(); ++i) {
        if (g_stubPlugins[i].applicationId == code && g_stubPlugins[i].enabled) {
            *index = static_cast<uint16_t>(i);
            return true;
        }
    }
    *index = 0xFFFF;
    return false;
}

uint8_t CallGetFrontWindow(int32_t appIndex, HWND window, DocumentRecord* record) {
    if (appIndex < 0 || static_cast<size_t>(appIndex) >= g_stubPlugins.size()) return 0;
    auto call = g_stubPlugins[appIndex].getfrontwindow;
    return call ? call(StubPluginContext(), window, record) : 0;
}

uint8_t CallFindDoc(int32_t appIndex, DocumentRecord* record, int16_t* index) {
    *index = -1;
    if (appIndex < 0 || static_cast<size_t>(appIndex) >= g_stubPlugins.size()) return 0;
    auto call = g_stubPlugins[appIndex].finddoc;
    return call ? call(StubPluginContext(), record, index) : 0;
}


// The saved user name file is not read yet.
bool ReadSavedUserName(char*, size_t) { return false; }
