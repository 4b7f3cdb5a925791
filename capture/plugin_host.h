// Loading the application plug-ins of the "PlugIns" folder.
#pragma once

// False when the plug-in folder cannot be listed.
bool LoadPlugins();
void UnloadPlugins();
// One AppSlot per loaded plug-in of category 0, in descriptor order.
void CreateAppSlots();
