#include "plugins/frame/front_window.h"

#include <commdlg.h>

#include <cstring>
#include <string>
#include <utility>

#include "plugins/frame/name_text.h"

namespace pluginframe {

namespace {

// Titles and class names are read whole, so the path and name steps see the
// end of a long title (where the file name is), not a cut-off folder name.
constexpr int kTextSize = 256;
// The Dreamweaver frame title carries the site path as well.
constexpr int kFrameTitleSize = 512;
constexpr char kDreamweaverMx[] = "MX 200";

// The scratch values of one getfrontwindow call.
struct Scratch {
    const AppRules& rules;
    std::string name;
    HWND found = nullptr;
};

std::string WindowText(HWND window, int size) {
    std::string text(size, '\0');
    int length = GetWindowTextA(window, &text[0], size);
    text.resize(length > 0 ? length : 0);
    return text;
}

// A window that has gone since it was enumerated leaves name and window as
// they were. A title read shows that the window is there; only an empty one
// needs asking.
void ReadTitle(Scratch& search, HWND window) {
    std::string title = WindowText(window, kTextSize);
    if (title.empty() && !IsWindow(window)) return;
    search.name = std::move(title);
    if (search.rules.stripPathOnRead) StripPath(search.name);
    search.found = window;
}

struct ChildSearch {
    Scratch* search;
    const char* classText;
    bool needsChild;
    bool readTitle;  // else only the window is recorded
};

// Takes the first child whose class contains the text, then stops.
BOOL CALLBACK FindChildProc(HWND child, LPARAM parameter) {
    auto& c = *reinterpret_cast<ChildSearch*>(parameter);
    char className[kTextSize];
    if (!GetClassNameA(child, className, sizeof className)) return TRUE;
    if (!MatchText(className, c.classText)) return TRUE;
    if (c.needsChild && !GetWindow(child, GW_CHILD)) return TRUE;
    if (c.readTitle)
        ReadTitle(*c.search, child);
    else
        c.search->found = child;
    return FALSE;
}

void SearchChildren(Scratch& search, HWND parent, const char* classText, bool needsChild, bool readTitle) {
    ChildSearch c{&search, classText, needsChild, readTitle};
    EnumChildWindows(parent, FindChildProc, reinterpret_cast<LPARAM>(&c));
}

// The search of the row's kind; false when no document window was found.
bool FindDocumentWindow(Scratch& s, HWND front) {
    const AppRules& r = s.rules;
    switch (r.search) {
        case Search::kHandleThenTitle: {
            SearchChildren(s, front, r.level1, r.level1NeedsChild, false);
            if (!s.found) return false;
            HWND client = s.found;
            s.found = nullptr;
            SearchChildren(s, client, r.level2, false, true);
            return s.found != nullptr;
        }
        case Search::kTitleFirst: {
            SearchChildren(s, front, r.level1, r.level1NeedsChild, true);
            if (!s.found) return false;
            if (s.name.empty()) {
                HWND client = s.found;
                s.found = nullptr;
                SearchChildren(s, client, r.level2, false, true);
            }
            return s.found != nullptr;
        }
        case Search::kFrame: {
            char className[kTextSize];
            if (!GetClassNameA(front, className, sizeof className) || !MatchText(className, r.level1)) return false;
            ReadTitle(s, front);
            return s.found != nullptr;
        }
        case Search::kOneLevel:
            SearchChildren(s, front, r.level1, r.level1NeedsChild, true);
            return s.found != nullptr;
        case Search::kDreamweaver:
            break;
    }
    return false;
}

// State 8 for a document never saved, 1 for a named one.
uint32_t StateOf(const AppRules& rules, const std::string& name) {
    return HasUntitledMarker(rules, name) ? kDocUntitled : kDocHasJobData;
}

void TakeFileTitle(std::string& name) {
    char title[kTextSize];
    if (GetFileTitleA(name.c_str(), title, sizeof title) == 0) name = title;
}

// The name steps in the row's order, with the state decided where the row says.
uint32_t ProcessName(const AppRules& rules, std::string& name) {
    bool stateKnown = false;
    uint32_t state = 0;
    for (NameStep step : rules.steps) {
        if (step == NameStep::kEnd) break;
        if (step == NameStep::kStateTest) {
            state = StateOf(rules, name);
            stateKnown = true;
        } else if (step == NameStep::kFileTitleWhenNamed) {
            if (stateKnown && state == kDocHasJobData) TakeFileTitle(name);
        } else {
            ApplyNameStep(step, name);
        }
    }
    return stateKnown ? state : StateOf(rules, name);
}

bool EndsAsFileName(const std::string& name) {
    size_t tail = name.size() < 4 ? name.size() : 4;
    return name.find('.', name.size() - tail) != std::string::npos;
}

// The row's texts that decide whether a name is a document at all.
bool IsDocumentName(const AppRules& rules, const std::string& name) {
    if (name.empty()) return false;
    if (rules.rejectWhenContains && MatchText(name, rules.rejectWhenContains)) return false;
    if (rules.requireContains && !MatchText(name, rules.requireContains)) return false;
    if (rules.requireExtension && !EndsAsFileName(name)) return false;
    return true;
}

void FillRecord(DocumentRecord* record, HWND window, const std::string& name, std::string_view key, uint32_t state) {
    std::string_view kept = std::string_view(name).substr(0, kMaxNameLength);
    memset(record->name, 0, sizeof record->name);
    memcpy(record->name, kept.data(), kept.size());
    record->state = state;
    memset(record->task.description, 0, sizeof record->task.description);
    memcpy(record->task.description, key.data(), key.size());
    record->windows = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
}

uint8_t GetDreamweaverDocument(const AppRules& rules, HWND front, DocumentRecord* record) {
    Scratch s{rules};
    s.name = WindowText(front, kFrameTitleSize);
    s.found = front;
    if (MatchText(s.name, "(") && !MatchText(s.name, kDreamweaverMx)) {
        CutDreamweaverFrameTitle(s.name);
    } else {
        Scratch mdi{rules};
        SearchChildren(mdi, front, rules.level1, false, true);
        if (mdi.found) {
            if (mdi.name.empty()) {
                HWND client = mdi.found;
                mdi.found = nullptr;
                SearchChildren(mdi, client, rules.level2, false, true);
            }
            if (!mdi.found || mdi.name.empty()) return 0;
            s.name = mdi.name;
            s.found = mdi.found;
        }
    }
    bool untitled = false;
    for (const char* marker : rules.markers)
        if (marker && MatchText(s.name, marker)) untitled = true;
    std::string key = DreamweaverKey(s.name);
    if (key.empty()) return 0;
    // Name and key are the same text.
    FillRecord(record, s.found, key, KeyOf(key), untitled ? kDocUntitled : kDocHasJobData);
    return 1;
}

}  // namespace

uint8_t GetFrontDocument(const AppRules& rules, HWND front, DocumentRecord* record) {
    if (!front || !record) return 0;
    if (rules.search == Search::kDreamweaver) return GetDreamweaverDocument(rules, front, record);
    Scratch s{rules};
    if (!FindDocumentWindow(s, front)) return 0;
    uint32_t state = ProcessName(rules, s.name);
    if (!IsDocumentName(rules, s.name)) return 0;
    FillRecord(record, s.found, s.name, KeyOf(s.name), state);
    return 1;
}

}  // namespace pluginframe
