#include "stand_in_apps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/app_state.h"
#include "capture/plugin_host.h"
#include "capture/request_queue.h"
#include "foundation/garray.h"
#include "foundation/memory.h"
#include "foundation/text.h"
#include "support/fake_app_window.h"
#include "support/process.h"

namespace {

struct StandIn {
    char code[5];
    const char* frameClass;
    const char* titlePrefix;  // the frame title is prefix + document
    std::vector<const char*> tree;  // classes from the frame's child down to the document window
};

const StandIn kStandIns[kStandInCount] = {
    {"XPR3", "QuarkXPress", "QuarkXPress - ", {"XPressMDI"}},
    {"XCEL", "XLMAIN", "Microsoft Excel - ", {"XLDESK", "EXCEL7"}},
    {"MSWD", "OpusApp", "Microsoft Word - ", {"_WwF", "_WwB"}},
    {"PPT3", "PP9FrameClass", "Microsoft PowerPoint - ", {"MDIClient", "mdiClass"}},
    {"VISO", "VISIOA", "Visio - ", {"MDIClient", "VISIOS"}},
};
constexpr char kForeignClass[] = "HlForeignFrame";

HGLOBAL AsHandle(uint32_t value) { return reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(value)); }

int32_t g_slots[kStandInCount];

void LoadPackagePlugins() {
    static bool loaded;
    if (loaded) return;
    loaded = true;
    CopyText(g_pluginFolder, (HostPath(HL_PACKAGE_DIR) + "\\PlugIns\\").c_str());
    g_appSlots = CreateAry(sizeof(AppSlot), 12, 5);
    g_pluginInfos = CreateAry(sizeof(PluginInfo), 12, 5);
    ASSERT_TRUE(LoadPlugins());
    CreateAppSlots();
    for (int app = 0; app < kStandInCount; ++app) {
        uint32_t code;
        memcpy(&code, kStandIns[app].code, sizeof code);
        uint16_t slot;
        ASSERT_TRUE(FindAppSlotForId(code, &slot)) << kStandIns[app].code << " is loaded and enabled";
        g_slots[app] = slot;
    }
    RegisterStandInClasses();
}

void EmptyDocumentLists() {
    GlobalLockGuard slots(g_appSlots);
    for (uint16_t i = 0; slots && i < slots.as<GArrayHeader>()->count; ++i) {
        HGLOBAL documents = AsHandle(static_cast<AppSlot*>(AryElement(slots.get(), i))->documents);
        if (!documents) continue;
        {
            GlobalLockGuard list(documents);
            for (uint16_t d = 0; d < list.as<GArrayHeader>()->count; ++d)
                FreeGlobal(AsHandle(static_cast<DocumentRecord*>(AryElement(list.get(), d))->windows));
        }
        SetArySize(documents, 0);
    }
}

HWND CreateWindowOf(const char* className, const std::string& title, HWND parent) {
    return CreateWindowExA(0, className, title.c_str(), parent ? WS_CHILD : WS_OVERLAPPEDWINDOW, 10, 10, 200, 100,
                           parent, nullptr, GetModuleHandleA(nullptr), nullptr);
}

}  // namespace

void RegisterStandInClasses() {
    static bool registered;
    if (registered) return;
    registered = true;
    RegisterFakeClass(kForeignClass);
    for (const StandIn& standIn : kStandIns) {
        RegisterFakeClass(standIn.frameClass);
        for (const char* className : standIn.tree) RegisterFakeClass(className);
    }
}

const char* FrameClassOf(FakeApp app) { return kStandIns[app].frameClass; }

void InstallFakeApplications() {
    LoadPackagePlugins();
    EmptyDocumentLists();
    TakeQueuedRequests();
}

void RemoveFakeApplications() {
    EmptyDocumentLists();
    TakeQueuedRequests();
}

int32_t Slot(FakeApp app) { return g_slots[app]; }

HWND CreateFakeDocumentWindow(FakeApp app, const std::string& document) {
    const StandIn& standIn = kStandIns[app];
    HWND frame = CreateWindowOf(standIn.frameClass, standIn.titlePrefix + document, nullptr);
    HWND parent = frame;
    for (size_t level = 0; parent && level < standIn.tree.size(); ++level) {
        bool innermost = level + 1 == standIn.tree.size();
        parent = CreateWindowOf(standIn.tree[level], innermost ? document : "", parent);
    }
    return frame;
}

HWND DocumentWindowOf(HWND frame) {
    HWND window = frame;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(window, GW_CHILD)) window = child;
    return window;
}

void RenameFakeDocumentWindow(HWND frame, FakeApp app, const std::string& document) {
    SetWindowTextA(frame, (kStandIns[app].titlePrefix + document).c_str());
    SetWindowTextA(DocumentWindowOf(frame), document.c_str());
}

HWND CreateForeignWindow(const std::string& title) { return CreateWindowOf(kForeignClass, title, nullptr); }
