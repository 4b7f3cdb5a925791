// The host side of the plug-in interface: finds, orders and loads the
// application plug-ins of the "PlugIns" folder, keeps one PluginDescriptor per
// plug-in and one PluginInfo per loaded file, hands every call the one
// PluginContext, and frees the plug-ins at exit.
#pragma once
#include <windows.h>
#include <cstdint>
#include <vector>

#include "foundation/records.h"

constexpr int kPluginCategories = 5;

// The one context every plug-in call receives; filled by LoadPlugins.
extern PluginContext g_pluginContext;
// PluginDescriptor arrays by INFO category; only category 0 is tracked.
extern HGLOBAL g_pluginArrays[kPluginCategories];
// Index in array 0 of the enabled Word and Lotus Notes plug-ins; -1 when none.
extern int32_t g_wordPluginIndex;
extern int32_t g_lotusPluginIndex;

// Fills the context (g_appSlots must exist), lists "*.qvl" in g_pluginFolder,
// loads them in name order (ignoring the first eight characters), enables
// them as EnableTrackedApplications does and clamps the saved plug-in
// selections of the preferences. False when the folder cannot be listed.
bool LoadPlugins();
// Loads one file of the plug-in folder, not enabled yet; failures are
// reported to the user and leave the other plug-ins alone.
void LoadPlugin(const char* fileName);
// quitplugin and FreeLibrary for every descriptor; the arrays are freed.
void UnloadPlugins();
// The application codes of the loaded plug-ins of category 0, in load order.
std::vector<uint32_t> LoadedApplicationCodes();
// Decides which loaded plug-ins are enabled: those the tracker can call
// whose application is in the list of tracked applications, or all of them
// while there is no list (none was read, or it was found unusable). Sets the
// Word and Lotus Notes indexes among the enabled ones.
void EnableTrackedApplications();
// One AppSlot per descriptor of category 0, at the same index, with its
// application types index.
void CreateAppSlots();
// The INFO application name of the loaded plug-in whose slot has that code
// (64 bytes into out); false, out untouched, when no slot has it.
bool FindLoadedApplicationName(uint32_t applicationId, char* out);
// Empties `appTypes` (AppTypeEntry elements) and appends the code of every
// enabled plug-in in descriptor order, keeping the category an application
// already had in the list (-1 for one that was not listed).
void RebuildAppTypeList(HGLOBAL appTypes);
// The first enabled descriptor of category 0 with the code: true and its
// index (also its AppSlot index); false and 0xFFFF otherwise.
bool FindAppSlotForId(uint32_t code, uint16_t* index);
// The plug-in calls for the tracker; 0 when the index names no enabled plug-in.
uint8_t CallGetFrontWindow(int32_t appIndex, HWND window, DocumentRecord* record);
uint8_t CallFindDoc(int32_t appIndex, DocumentRecord* record, int16_t* index);
