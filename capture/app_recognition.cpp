// Recognising an application from a top-level window's class name and title
// by the patterns of the loaded plug-ins.
#include <cstring>
#include <vector>

#include "foundation/app_state.h"
#include "capture/tracker.h"
#include "foundation/garray.h"
#include "foundation/memory.h"
#include "foundation/text.h"

namespace {

constexpr int kWindowTextSize = 256;

struct Patterns {
    char classPattern[sizeof PluginInfo::classPattern + 1];
    char titlePattern[sizeof PluginInfo::titlePattern + 1];
};

// The info fields are filled from string tables and may use their whole width.
void CopyField(char* destination, const char* field, size_t fieldSize) {
    size_t length = strnlen(field, fieldSize);
    memcpy(destination, field, length);
    destination[length] = '\0';
}

Patterns PatternsOf(const PluginInfo& info) {
    Patterns patterns;
    CopyField(patterns.classPattern, info.classPattern, sizeof info.classPattern);
    CopyField(patterns.titlePattern, info.titlePattern, sizeof info.titlePattern);
    return patterns;
}

// The class name and the class pattern may name each other either way round:
// a pattern lists several classes, or a class carries a version suffix.
bool ClassMatches(const char* className, const char* classPattern) {
    return ContainsText(classPattern, className) || ContainsText(className, classPattern);
}

bool WindowMatches(HWND window, const Patterns& patterns) {
    char className[kWindowTextSize];
    if (!GetClassNameA(window, className, sizeof className)) return false;
    if (!ClassMatches(className, patterns.classPattern)) return false;
    char title[kWindowTextSize] = "";
    GetWindowTextA(window, title, sizeof title);
    return ContainsText(title, patterns.titlePattern);
}

struct RunningSearch {
    const Patterns* patterns;
    HWND found;
};

BOOL CALLBACK FindMatchingTopWindow(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<RunningSearch*>(data);
    if (!WindowMatches(window, *search->patterns)) return TRUE;
    search->found = window;
    return FALSE;
}

// The top-level window that showed each application running at the last
// check. Asked at every poll for every application with open documents, the
// answer is nearly always that same window, and checking it alone spares a
// walk over every window of the desktop. A window's class is fixed for its
// life, so once the window matched, only its place and title are read again.
struct RunningWindow {
    uint32_t code;
    HWND window;
    // The class pattern the window's class matched.
    char classPattern[sizeof Patterns::classPattern];
};
std::vector<RunningWindow> g_runningWindows;

RunningWindow& RunningWindowOf(uint32_t code) {
    for (RunningWindow& known : g_runningWindows)
        if (known.code == code) return known;
    g_runningWindows.push_back({code, nullptr, ""});
    return g_runningWindows.back();
}

bool IsTopLevel(HWND window) {
    static const HWND desktop = GetDesktopWindow();
    return GetAncestor(window, GA_PARENT) == desktop;  // null once the window is gone
}

// The remembered window still shows the application: it is still a top-level
// window (gone windows are not) and its title still carries the pattern.
bool StillRunningIn(const RunningWindow& known, const Patterns& patterns) {
    if (!known.window || strcmp(known.classPattern, patterns.classPattern) != 0) return false;
    if (!IsTopLevel(known.window)) return false;
    char title[kWindowTextSize] = "";
    GetWindowTextA(known.window, title, sizeof title);
    return ContainsText(title, patterns.titlePattern);
}

}  // namespace

uint32_t FindApplicationIdForWindow(const char* className, const char* title) {
    GlobalLockGuard infos(g_pluginInfos);
    if (!infos) return kUnknownAppId;
    uint16_t count = infos.as<GArrayHeader>()->count;
    for (uint16_t i = 0; i < count; ++i) {
        const auto& info = *static_cast<const PluginInfo*>(AryElement(infos.get(), i));
        Patterns patterns = PatternsOf(info);
        if (!ContainsText(title, patterns.titlePattern) || !ClassMatches(className, patterns.classPattern)) continue;
        char name[sizeof info.displayName + 1];
        CopyField(name, info.displayName, sizeof info.displayName);
        CopyText(g_lastMatchedDisplayName, name);
        return info.applicationId;
    }
    return kUnknownAppId;
}

bool IsApplicationRunning(uint32_t code) {
    Patterns patterns;
    bool known = false;
    {
        GlobalLockGuard infos(g_pluginInfos);
        if (!infos) return false;
        uint16_t count = infos.as<GArrayHeader>()->count;
        for (uint16_t i = 0; i < count && !known; ++i) {
            const auto& info = *static_cast<const PluginInfo*>(AryElement(infos.get(), i));
            if (info.applicationId != code) continue;
            patterns = PatternsOf(info);
            known = true;
        }
    }
    if (!known) return false;
    RunningWindow& last = RunningWindowOf(code);
    if (StillRunningIn(last, patterns)) return true;
    RunningSearch search{&patterns, nullptr};
    EnumWindows(FindMatchingTopWindow, reinterpret_cast<LPARAM>(&search));
    last.window = search.found;
    CopyText(last.classPattern, patterns.classPattern);
    return search.found != nullptr;
}
