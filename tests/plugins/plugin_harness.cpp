#include "plugins/plugin_harness.h"

#include <cstring>

#include "foundation/garray.h"
#include "foundation/memory.h"
#include "support/process.h"

std::string PackagedPluginPath(const std::string& application) {
    return HostPath(HL_PACKAGE_DIR) + "\\PlugIns\\QV_" + application + ".qvl";
}

LoadedPlugin::LoadedPlugin(const std::string& application)
    : module_(LoadLibraryA(PackagedPluginPath(application).c_str())) {
    if (!module_) return;
    auto bind = [this](const char* name) { return reinterpret_cast<void*>(GetProcAddress(module_, name)); };
    initplugin = reinterpret_cast<PluginInitFn>(bind("initplugin"));
    quitplugin = reinterpret_cast<PluginQuitFn>(bind("quitplugin"));
    getfrontwindow = reinterpret_cast<PluginGetFrontWindowFn>(bind("getfrontwindow"));
    finddoc = reinterpret_cast<PluginFindDocFn>(bind("finddoc"));
}

LoadedPlugin::~LoadedPlugin() {
    if (module_) FreeLibrary(module_);
}

namespace {
uint32_t Handle32(HGLOBAL handle) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle)); }
HGLOBAL FromHandle32(uint32_t handle) { return reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(handle)); }
}  // namespace

DocumentLists::DocumentLists()
    : slots_(CreateAry(sizeof(AppSlot), 12, 5)), documents_(CreateAry(sizeof(DocumentRecord), 12, 5)) {
    AppSlot slot = {};
    slot.applicationId = 0x54534554;  // "TEST"
    slot.documents = Handle32(documents_);
    AppendAryElement(slots_, &slot);
    context_.appSlots = Handle32(slots_);
    context_.currentApp = &currentApp;
    context_.append = &AppendAryElement;
}

DocumentLists::~DocumentLists() {
    for (HGLOBAL list : windowLists_) FreeGlobal(list);
    FreeGlobal(documents_);
    FreeGlobal(slots_);
}

int DocumentLists::AddDocument(const std::string& key, uint32_t state, const std::vector<uint32_t>& windows) {
    DocumentRecord entry = BlankRecord();
    strncpy(entry.name, key.c_str(), sizeof entry.name - 1);
    strncpy(entry.task.description, key.c_str(), sizeof entry.task.description - 1);
    entry.state = state;
    if (!windows.empty()) {
        HGLOBAL list = CreateAry(sizeof(uint32_t), 12, 1);
        for (uint32_t window : windows) AppendAryElement(list, &window);
        windowLists_.push_back(list);
        entry.windows = Handle32(list);
    }
    return AppendAryElement(documents_, &entry);
}

int DocumentLists::AddFromFront(const DocumentRecord& front) {
    int index = AddDocument("", front.state, {front.windows});
    GlobalLockGuard lock(documents_);
    auto* entry = static_cast<DocumentRecord*>(AryElement(lock.get(), index));
    memcpy(entry->name, front.name, sizeof entry->name);
    memcpy(entry->task.description, front.task.description, sizeof entry->task.description);
    return index;
}

DocumentRecord DocumentLists::Entry(int index) const {
    GlobalLockGuard lock(documents_);
    return *static_cast<DocumentRecord*>(AryElement(lock.get(), index));
}

std::vector<uint32_t> DocumentLists::WindowsOf(int index) const {
    HGLOBAL list = FromHandle32(Entry(index).windows);
    std::vector<uint32_t> windows;
    GlobalLockGuard lock(list);
    if (!lock) return windows;
    for (uint32_t i = 0; i < lock.as<GArrayHeader>()->count; ++i)
        windows.push_back(*static_cast<uint32_t*>(AryElement(lock.get(), i)));
    return windows;
}

DocumentRecord BlankRecord() {
    DocumentRecord record;
    memset(&record, 0, sizeof record);
    return record;
}
