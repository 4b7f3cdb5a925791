#include "capture/plugin_host.h"

#include <cstring>
#include <vector>

#include "foundation/app_state.h"
#include "database/job_history_table.h"
#include "foundation/file_helpers.h"
#include "foundation/garray.h"
#include "foundation/memory.h"
#include "foundation/preferences.h"
#include "foundation/seams.h"
#include "foundation/text.h"
#include "foundation/user_files.h"
#include "foundation/win_helpers.h"
#include "resources/string_ids.h"

PluginContext g_pluginContext;
HGLOBAL g_pluginArrays[kPluginCategories];
int32_t g_wordPluginIndex = kNoIndex;
int32_t g_lotusPluginIndex = kNoIndex;

namespace {

constexpr char kPluginSuffix[] = ".qvl";
// The first eight characters of a plug-in file name take no part in the load order.
constexpr size_t kIgnoredNamePrefix = 8;
constexpr char kPluginBoxCaption[] = "Loading PW AppPlug";
constexpr int kInfoResource = 1;
constexpr char kInfoType[] = "INFO";
constexpr int kPluginIcon = 1;
constexpr UINT kTitlePatternString = 1;
constexpr UINT kClassPatternString = 2;
constexpr UINT kDisplayNameString = 3;

// Written by nobody; the context hands out its address.
uint32_t g_reservedHostField;

void FillPluginContext() {
    PluginContext& c = g_pluginContext;
    memset(&c, 0, sizeof c);
    c.appSlots = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(g_appSlots));
    c.currentApp = &g_currentApp;
    c.currentDoc = &g_currentDoc;
    c.preferences = &g_preferences;
    c.computerName = g_computerName;
    c.endOfToday = &g_endOfToday;
    c.reservedHostField = &g_reservedHostField;
    c.columnNames = g_columnNames;
    c.lastPollTick = &g_lastPollTick;
    c.lastPollTime = &g_lastPollTime;
    c.append = &AppendAryElement;
}

const char* NameForOrder(const char* fileName) {
    size_t length = strlen(fileName);
    return fileName + (length < kIgnoredNamePrefix ? length : kIgnoredNamePrefix);
}

// Case-insensitive in the user's locale, from the ninth character on. Names
// equal there are ordered by their whole name, so every run loads alike.
int16_t ComparePluginNames(const void* a, const void* b) {
    auto* left = static_cast<const char*>(a);
    auto* right = static_cast<const char*>(b);
    int order = CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, NameForOrder(left), -1, NameForOrder(right), -1);
    if (order == CSTR_EQUAL) order = CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, left, -1, right, -1);
    return static_cast<int16_t>(order == 0 ? 0 : order - CSTR_EQUAL);
}

// The string table has one load-failure text, written for the hook library
// ("Cannot load Quorvihook.vhk"): keep its wording and name the plug-in instead.
void ReportLoadFailure(const char* fileName) {
    char text[256];
    CopyText(text, sizeof text, LoadResourceString(kStrHookLoadFailed));
    char* lastBlank = strrchr(text, ' ');
    if (lastBlank)
        lastBlank[1] = '\0';
    else
        AppendText(text, sizeof text, " ");
    AppendText(text, sizeof text, fileName);
    ShowMessage(MB_ICONEXCLAMATION, "%s", text);
}

// "<system text for the error> : <what>-<file name>" in the plug-in loader's box.
void ReportPluginProblem(DWORD error, const char* what, const char* fileName) {
    char text[512] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                   sizeof text - 1, nullptr);
    size_t length = strlen(text);
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' '))
        text[--length] = '\0';
    AppendText(text, sizeof text, " : ");
    AppendText(text, sizeof text, what);
    AppendText(text, sizeof text, "-");
    AppendText(text, sizeof text, fileName);
    g_seams.messageBox(g_mainWindow, text, kPluginBoxCaption, MB_ICONINFORMATION);
}

// The first 132 bytes of INFO 1 into the descriptor; false when it is missing.
bool ReadInfoResource(HMODULE module, PluginDescriptor& descriptor) {
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(kInfoResource), kInfoType);
    if (!found) return false;
    HGLOBAL loaded = LoadResource(module, found);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) return false;
    DWORD size = SizeofResource(module, found);
    memcpy(&descriptor, bytes, size < sizeof descriptor ? size : sizeof descriptor);
    // Only the low half of the category word is the category; the rest of the
    // copy is the host's own fields.
    descriptor.typeIndex = kNoIndex;
    memset(reinterpret_cast<char*>(&descriptor) + offsetof(PluginDescriptor, icon), 0,
           sizeof descriptor - offsetof(PluginDescriptor, icon));
    return true;
}

void AppendPluginInfo(HMODULE module, uint32_t code) {
    PluginInfo info = {};
    info.applicationId = code;
    LoadStringA(module, kTitlePatternString, info.titlePattern, sizeof info.titlePattern);
    LoadStringA(module, kClassPatternString, info.classPattern, sizeof info.classPattern);
    LoadStringA(module, kDisplayNameString, info.displayName, sizeof info.displayName);
    AppendAryElement(g_pluginInfos, &info);
}

template <typename T>
T BindEntry(HMODULE module, const char* name) {
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Descriptor indexes (category 0) of the plug-ins whose file names mark
// the Word and Lotus Notes plug-ins, in load order.
std::vector<int32_t> s_wordPlugins;
std::vector<int32_t> s_lotusPlugins;

// Enabled: it can be called for the tracker, and the user tracks its
// application (every application while there is no list of them).
bool ShouldEnable(const PluginDescriptor& d) {
    if (!d.getfrontwindow || !d.finddoc) return false;
    return !HasAppTypesList() || FindAppType(d.applicationId) >= 0;
}

// The last enabled one of the candidates.
int32_t LastEnabled(const std::vector<int32_t>& candidates) {
    int32_t found = kNoIndex;
    GlobalLockGuard lock(g_pluginArrays[0]);
    for (int32_t index : candidates)
        if (lock && index < lock.as<GArrayHeader>()->count &&
            static_cast<PluginDescriptor*>(AryElement(lock.get(), index))->enabled)
            found = index;
    return found;
}

// A copy of the descriptor at that index of category 0; false unless it is enabled.
bool CopyEnabledDescriptor(int32_t appIndex, PluginDescriptor* out) {
    HGLOBAL array = g_pluginArrays[0];
    GlobalLockGuard lock(array);
    if (!lock || appIndex < 0 || appIndex >= lock.as<GArrayHeader>()->count) return false;
    *out = *static_cast<PluginDescriptor*>(AryElement(lock.get(), appIndex));
    return out->enabled != 0;
}

}  // namespace

void LoadPlugin(const char* fileName) {
    PluginDescriptor descriptor = {};
    char path[kPathSize];
    CopyText(path, sizeof path, g_pluginFolder);
    AppendText(path, sizeof path, fileName);
    HMODULE module = LoadLibraryA(path);
    if (!module) {
        ReportLoadFailure(fileName);
        return;
    }
    if (!ReadInfoResource(module, descriptor)) ReportPluginProblem(GetLastError(), "initpluginRes", fileName);
    descriptor.icon = LoadIconA(module, MAKEINTRESOURCEA(kPluginIcon));
    // Before initplugin: a refused plug-in still takes part in window recognition.
    AppendPluginInfo(module, descriptor.applicationId);

    PluginInitFn init = BindEntry<PluginInitFn>(module, "initplugin");
    if (!init) {
        ReportPluginProblem(GetLastError(), "initplugin", fileName);
        FreeLibrary(module);
        return;
    }
    if (descriptor.category >= kPluginCategories || !init(&g_pluginContext)) {
        FreeLibrary(module);
        return;
    }
    descriptor.initplugin = init;
    descriptor.quitplugin = BindEntry<PluginQuitFn>(module, "quitplugin");
    descriptor.getfrontwindow = BindEntry<PluginGetFrontWindowFn>(module, "getfrontwindow");
    descriptor.finddoc = BindEntry<PluginFindDocFn>(module, "finddoc");
    descriptor.module = module;

    HGLOBAL array = g_pluginArrays[descriptor.category];
    int32_t index = AppendAryElement(array, &descriptor);
    if (index < 0) {
        if (descriptor.quitplugin) descriptor.quitplugin(&g_pluginContext);
        FreeLibrary(module);
        return;
    }
    if (descriptor.category != 0) return;
    if (ContainsText(fileName, "MSWord")) s_wordPlugins.push_back(index);
    if (ContainsText(fileName, "Lotus")) s_lotusPlugins.push_back(index);
}

std::vector<uint32_t> LoadedApplicationCodes() {
    std::vector<uint32_t> codes;
    GlobalLockGuard lock(g_pluginArrays[0]);
    for (uint32_t i = 0, count = lock ? lock.as<GArrayHeader>()->count : 0; i < count; ++i)
        codes.push_back(static_cast<PluginDescriptor*>(AryElement(lock.get(), i))->applicationId);
    return codes;
}

void EnableTrackedApplications() {
    HGLOBAL array = g_pluginArrays[0];
    for (uint32_t i = 0, count = AryCount(array); i < count; ++i) {
        PluginDescriptor d;
        {
            GlobalLockGuard lock(array);
            d = *static_cast<PluginDescriptor*>(AryElement(lock.get(), i));
        }
        uint8_t enabled = ShouldEnable(d) ? 1 : 0;
        GlobalLockGuard lock(array);
        static_cast<PluginDescriptor*>(AryElement(lock.get(), i))->enabled = enabled;
    }
    g_wordPluginIndex = LastEnabled(s_wordPlugins);
    g_lotusPluginIndex = LastEnabled(s_lotusPlugins);
}

bool LoadPlugins() {
    FillPluginContext();
    g_wordPluginIndex = kNoIndex;
    g_lotusPluginIndex = kNoIndex;
    s_wordPlugins.clear();
    s_lotusPlugins.clear();
    for (HGLOBAL& array : g_pluginArrays) array = CreateAry(sizeof(PluginDescriptor), 12, 1);

    HGLOBAL names = ListFolderFiles(g_pluginFolder, kPluginSuffix);
    if (!names) return false;
    SortAry(names, ComparePluginNames);
    for (uint32_t i = 0, count = AryCount(names); i < count; ++i) {
        char fileName[512];
        {
            GlobalLockGuard lock(names);
            CopyText(fileName, sizeof fileName, static_cast<const char*>(AryElement(lock.get(), i)));
        }
        LoadPlugin(fileName);
    }
    FreeGlobal(names);
    EnableTrackedApplications();

    uint8_t* selections[] = {&g_preferences.savedSelection1, &g_preferences.savedSelection2,
                             &g_preferences.savedSelection4};
    HGLOBAL arrays[] = {g_pluginArrays[1], g_pluginArrays[2], g_pluginArrays[4]};
    for (int i = 0; i < 3; ++i)
        if (*selections[i] >= AryCount(arrays[i])) *selections[i] = 0;
    return true;
}

void UnloadPlugins() {
    for (HGLOBAL& array : g_pluginArrays) {
        for (uint32_t i = 0, count = AryCount(array); i < count; ++i) {
            PluginDescriptor d;
            {
                GlobalLockGuard lock(array);
                d = *static_cast<PluginDescriptor*>(AryElement(lock.get(), i));
            }
            if (d.quitplugin) d.quitplugin(&g_pluginContext);
            if (d.module) FreeLibrary(static_cast<HMODULE>(d.module));
        }
        FreeGlobal(array);
        array = nullptr;
    }
    g_wordPluginIndex = kNoIndex;
    g_lotusPluginIndex = kNoIndex;
    s_wordPlugins.clear();
    s_lotusPlugins.clear();
}

bool FindLoadedApplicationName(uint32_t applicationId, char* out) {
    GlobalLockGuard slots(g_appSlots);
    GlobalLockGuard descriptors(g_pluginArrays[0]);
    if (!slots || !descriptors) return false;
    uint32_t count = slots.as<GArrayHeader>()->count;
    uint32_t described = descriptors.as<GArrayHeader>()->count;
    for (uint32_t i = 0; i < count && i < described; ++i) {
        if (static_cast<AppSlot*>(AryElement(slots.get(), i))->applicationId != applicationId) continue;
        CopyText(out, 64, static_cast<PluginDescriptor*>(AryElement(descriptors.get(), i))->applicationName);
        return true;
    }
    return false;
}

void CreateAppSlots() {
    // The task history names each task's application after its plug-in.
    g_applicationNameLookup = FindLoadedApplicationName;
    HGLOBAL array = g_pluginArrays[0];
    for (uint32_t i = 0, count = AryCount(array); i < count; ++i) {
        AppSlot slot = {};
        {
            GlobalLockGuard lock(array);
            auto* d = static_cast<PluginDescriptor*>(AryElement(lock.get(), i));
            d->typeIndex = static_cast<int16_t>(FindAppType(d->applicationId));
            slot.applicationId = d->applicationId;
            slot.typeIndex = d->typeIndex;
        }
        slot.documents = static_cast<uint32_t>(
            reinterpret_cast<uintptr_t>(CreateAry(sizeof(DocumentRecord), 12, 5)));
        AppendAryElement(g_appSlots, &slot);
    }
}

void RebuildAppTypeList(HGLOBAL appTypes) {
    if (!appTypes) return;
    // The categories the user chose so far, by code.
    HGLOBAL previous = CreateAry(sizeof(AppTypeEntry), 12, 1);
    for (uint32_t i = 0, count = AryCount(appTypes); i < count; ++i) {
        GlobalLockGuard lock(appTypes);
        AppendAryElement(previous, AryElement(lock.get(), i));
    }
    SetArySize(appTypes, 0);
    HGLOBAL array = g_pluginArrays[0];
    for (uint32_t i = 0, count = AryCount(array); i < count; ++i) {
        PluginDescriptor d;
        {
            GlobalLockGuard lock(array);
            d = *static_cast<PluginDescriptor*>(AryElement(lock.get(), i));
        }
        if (!d.enabled) continue;
        AppTypeEntry entry = {d.applicationId, kNoIndex};
        GlobalLockGuard lock(previous);
        for (uint32_t j = 0, known = lock ? lock.as<GArrayHeader>()->count : 0; j < known; ++j) {
            auto* old = static_cast<AppTypeEntry*>(AryElement(lock.get(), j));
            if (old->code == entry.code) {
                entry.categoryIndex = old->categoryIndex;
                break;
            }
        }
        AppendAryElement(appTypes, &entry);
    }
    FreeGlobal(previous);
}

bool FindAppSlotForId(uint32_t code, uint16_t* index) {
    *index = 0xFFFF;
    HGLOBAL array = g_pluginArrays[0];
    GlobalLockGuard lock(array);
    if (!lock) return false;
    for (uint32_t i = 0, count = lock.as<GArrayHeader>()->count; i < count; ++i) {
        auto* d = static_cast<PluginDescriptor*>(AryElement(lock.get(), i));
        if (d->applicationId == code && d->enabled) {
            *index = static_cast<uint16_t>(i);
            return true;
        }
    }
    return false;
}

uint8_t CallGetFrontWindow(int32_t appIndex, HWND window, DocumentRecord* record) {
    PluginDescriptor d;
    if (!CopyEnabledDescriptor(appIndex, &d)) return 0;
    return d.getfrontwindow(&g_pluginContext, window, record);
}

uint8_t CallFindDoc(int32_t appIndex, DocumentRecord* record, int16_t* index) {
    PluginDescriptor d;
    if (!CopyEnabledDescriptor(appIndex, &d)) {
        if (index) *index = kNoIndex;
        return 0;
    }
    return d.finddoc(&g_pluginContext, record, index);
}
