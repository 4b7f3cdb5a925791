// The four exports and the library entry of one plug-in. Every deliverable
// compiles this file with HL_PLUGIN_ROW naming its row of the rules table;
// everything else is the shared frame.
#include <windows.h>

#include <type_traits>

#include "foundation/records.h"
#include "plugins/frame/app_rules.h"
#include "plugins/frame/find_doc.h"
#include "plugins/frame/front_window.h"

#ifndef HL_PLUGIN_ROW
#error "HL_PLUGIN_ROW names the application's row of the rules table"
#endif

namespace {
const pluginframe::AppRules& Rules() { return pluginframe::kAppRules[pluginframe::HL_PLUGIN_ROW]; }
// The last context the host handed us; the host owns it for the life of the program.
PluginContext* g_context;
}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

// Exported as both initplugin and quitplugin: either only remembers the context.
uint8_t HL_PLUGIN_CALL initplugin(PluginContext* context) {
    g_context = context;
    return 1;
}

uint8_t HL_PLUGIN_CALL getfrontwindow(PluginContext* context, void* front, DocumentRecord* record) {
    g_context = context;
    return pluginframe::GetFrontDocument(Rules(), static_cast<HWND>(front), record);
}

uint8_t HL_PLUGIN_CALL finddoc(PluginContext* context, DocumentRecord* doc, int16_t* index) {
    g_context = context;
    return pluginframe::FindDocument(Rules(), context, doc, index);
}

}  // extern "C"

// The host calls through these types: the exports must agree with them.
static_assert(std::is_same<decltype(&initplugin), PluginInitFn>::value, "initplugin signature");
static_assert(std::is_same<decltype(&getfrontwindow), PluginGetFrontWindowFn>::value, "getfrontwindow signature");
static_assert(std::is_same<decltype(&finddoc), PluginFindDocFn>::value, "finddoc signature");
