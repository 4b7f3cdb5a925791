#include "capture/plugin_host.h"

// The plug-in host is not built yet: no application is tracked.
bool LoadPlugins() { return true; }
void UnloadPlugins() {}
void CreateAppSlots() {}
