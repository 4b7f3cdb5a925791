#include "stand_in_apps.h"

#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "capture/app_state.h"
#include "capture/tracker_stubs.h"
#include "foundation/garray.h"
#include "foundation/memory.h"
#include "foundation/text.h"

namespace {

struct AppText {
    std::string className;
    std::string title;  // also the title pattern
    uint32_t id;
};
std::vector<AppText> g_apps;

// Class names carry the process id: windows of another test program never
// make one of these applications look running.
AppText MakeAppText(int app) {
    std::string process = std::to_string(GetCurrentProcessId());
    if (app == kWriter) return {"HlFakeWriterFrame" + process, "Writer", kWriterId};
    if (app == kSketch) return {"HlFakeSketchFrame" + process, "Sketch", kSketchId};
    char number[3] = {static_cast<char>('0' + app / 10), static_cast<char>('0' + app % 10), 0};
    uint32_t id = 0x00005041u | (static_cast<uint32_t>(number[0]) << 16) | (static_cast<uint32_t>(number[1]) << 24);
    return {std::string("HlFakeApp") + number + "Frame" + process, std::string("App") + number, id};
}
constexpr char kForeignClass[] = "HlForeignFrame";
constexpr char kDocumentClass[] = "HlFakeDocument";
constexpr char kUntitledMarker[] = "Document";

HGLOBAL AsHandle(uint32_t value) { return reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(value)); }

struct ChildSearch {
    HWND found;
};

BOOL CALLBACK FindDocumentChild(HWND child, LPARAM data) {
    char className[64] = "";
    GetClassNameA(child, className, sizeof className);
    if (!ContainsText(className, kDocumentClass)) return TRUE;
    reinterpret_cast<ChildSearch*>(data)->found = child;
    return FALSE;
}

// getfrontwindow of a plug-in whose documents are child windows of the
// frame, titled with the document's name.
template <int App>
uint8_t HL_PLUGIN_CALL GetFrontWindow(PluginContext*, HWND front, DocumentRecord* record) {
    char className[256] = "";
    if (!front || !GetClassNameA(front, className, sizeof className)) return 0;
    if (!ContainsText(className, g_apps[App].className.c_str())) return 0;
    ChildSearch search{nullptr};
    EnumChildWindows(front, FindDocumentChild, reinterpret_cast<LPARAM>(&search));
    if (!search.found) return 0;
    GetWindowTextA(search.found, record->name, sizeof record->name);
    if (!record->name[0]) return 0;
    record->state = ContainsText(record->name, kUntitledMarker) ? kDocUntitled : kDocHasJobData;
    CopyText(record->task.description, record->name);
    record->windows = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(search.found));
    return 1;
}

bool HasWindow(uint32_t windows, uint32_t window) {
    GlobalLockGuard list(AsHandle(windows));
    if (!list) return false;
    auto* handles = AryElements<uint32_t>(list.get());
    for (uint16_t i = 0; i < list.as<GArrayHeader>()->count; ++i)
        if (handles[i] == window) return true;
    return false;
}

// finddoc as the plug-in frame does it: by key, then an untitled document
// that now has a name in one of its windows.
uint8_t HL_PLUGIN_CALL FindDoc(PluginContext* context, DocumentRecord* record, int16_t* index) {
    *index = -1;
    HGLOBAL documents;
    {
        GlobalLockGuard slots(AsHandle(context->appSlots));
        documents = AsHandle(static_cast<AppSlot*>(AryElement(slots.get(), *context->currentApp))->documents);
    }
    GlobalLockGuard list(documents);
    uint16_t count = list ? list.as<GArrayHeader>()->count : 0;
    for (uint16_t i = 0; i < count; ++i) {
        auto* entry = static_cast<DocumentRecord*>(AryElement(list.get(), i));
        if (!entry->windows || strcmp(entry->task.description, record->task.description) != 0) continue;
        *index = static_cast<int16_t>(i);
        if (!HasWindow(entry->windows, record->windows)) context->append(AsHandle(entry->windows), record);
        return 1;
    }
    for (uint16_t i = 0; i < count; ++i) {
        auto* entry = static_cast<DocumentRecord*>(AryElement(list.get(), i));
        if (entry->state != kDocUntitled || !entry->windows || !HasWindow(entry->windows, record->windows)) continue;
        memcpy(entry->name, record->name, sizeof entry->name);
        memcpy(entry->task.description, record->task.description, sizeof entry->task.description);
        entry->state = record->state = kDocRenamed;
        *index = static_cast<int16_t>(i);
        return 1;
    }
    if (record->state != kDocUntitled) record->state = kDocNeedsJobData;
    return 0;
}

typedef uint8_t(HL_PLUGIN_CALL* GetFrontWindowFn)(PluginContext*, HWND, DocumentRecord*);
template <size_t... Apps>
std::array<GetFrontWindowFn, sizeof...(Apps)> MakeGetFrontWindows(std::index_sequence<Apps...>) {
    return {GetFrontWindow<static_cast<int>(Apps)>...};
}
const auto kGetFrontWindows = MakeGetFrontWindows(std::make_index_sequence<kMaxFakeApps>());

void RegisterClassNamed(const char* name) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = name;
    RegisterClassA(&wc);  // a second registration fails harmlessly
}

HWND CreateTopWindow(const char* className, const std::string& title) {
    return CreateWindowExA(0, className, title.c_str(), WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

}  // namespace

void InstallFakeApplications(int count) {
    RegisterClassNamed(kForeignClass);
    RegisterClassNamed(kDocumentClass);
    g_appSlots = CreateAry(sizeof(AppSlot), 12, 5);
    g_pluginInfos = CreateAry(sizeof(PluginInfo), 12, 5);
    g_requestQueue = CreateAry(sizeof(CaptureRequest), 12, 5);
    g_apps.clear();
    std::vector<StubPlugin> plugins;
    for (int app = 0; app < count && app < kMaxFakeApps; ++app) {
        g_apps.push_back(MakeAppText(app));
        const AppText& text = g_apps.back();
        RegisterClassNamed(text.className.c_str());
        PluginInfo info{};
        info.applicationId = text.id;
        CopyText(info.classPattern, text.className.c_str());
        CopyText(info.titlePattern, text.title.c_str());
        CopyText(info.displayName, text.title.c_str());
        AppendAryElement(g_pluginInfos, &info);
        AppSlot slot{};
        slot.applicationId = text.id;
        AppendAryElement(g_appSlots, &slot);
        plugins.push_back({text.id, true, kGetFrontWindows[app], FindDoc});
    }
    SetStubPlugins(plugins.data(), static_cast<int>(plugins.size()));
}

void RemoveFakeApplications() {
    SetStubPlugins(nullptr, 0);
    if (g_appSlots) {
        GlobalLockGuard slots(g_appSlots);
        for (uint16_t i = 0; i < slots.as<GArrayHeader>()->count; ++i) {
            HGLOBAL documents = AsHandle(static_cast<AppSlot*>(AryElement(slots.get(), i))->documents);
            if (!documents) continue;
            {
                GlobalLockGuard list(documents);
                for (uint16_t d = 0; d < list.as<GArrayHeader>()->count; ++d)
                    FreeGlobal(AsHandle(static_cast<DocumentRecord*>(AryElement(list.get(), d))->windows));
            }
            FreeGlobal(documents);
        }
    }
    FreeGlobal(g_appSlots);
    FreeGlobal(g_pluginInfos);
    FreeGlobal(g_requestQueue);
    g_appSlots = g_pluginInfos = g_requestQueue = nullptr;
}

HWND CreateFakeDocumentWindow(int app, const std::string& document) {
    HWND frame = CreateTopWindow(g_apps[app].className.c_str(), document + " - " + g_apps[app].title);
    if (frame)
        CreateWindowExA(0, kDocumentClass, document.c_str(), WS_CHILD, 0, 0, 100, 50, frame, nullptr,
                        GetModuleHandleA(nullptr), nullptr);
    return frame;
}

HWND DocumentWindowOf(HWND frame) { return GetWindow(frame, GW_CHILD); }

void RenameFakeDocumentWindow(HWND frame, int app, const std::string& document) {
    SetWindowTextA(frame, (document + " - " + g_apps[app].title).c_str());
    SetWindowTextA(DocumentWindowOf(frame), document.c_str());
}

HWND CreateForeignWindow(const std::string& title) { return CreateTopWindow(kForeignClass, title); }
