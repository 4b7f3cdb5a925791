// Closing documents whose windows are gone: the drop rules that keep short,
// untitled and untouched documents out of the books, and the finishing pass
// that books the rest or asks for their job data.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "foundation/app_state.h"
#include "capture/document_list.h"
#include "capture/document_lock.h"
#include "capture/hook_window.h"
#include "capture/plugin_host.h"
#include "capture/request_queue.h"
#include "capture/task_table.h"
#include "capture/tracker.h"
#include "capture/tracker_services.h"
#include "foundation/figures.h"
#include "foundation/garray.h"
#include "foundation/memory.h"
#include "foundation/preferences.h"
#include "foundation/text.h"

namespace {

constexpr int kWindowTextSize = 256;
constexpr uint32_t kSecondsPerMinute = 60;
constexpr uint32_t kMsPerSecond = 1000;
constexpr char kLotusSubprogramClass[] = "NotesSubprog";

// Closed documents that are booked nowhere: never saved, open only a moment,
// open less than the user's minimum, or never typed or clicked in.
bool IsDropped(const DocumentRecord& document) {
    if (document.state & kDocUntitled) return true;
    uint32_t openSeconds = document.end - document.start;
    if (openSeconds < kMinimumBookedSeconds) return true;
    int32_t minimumMinutes = g_preferences.minimumOpenMinutes;
    if (g_preferences.ignoreShortDocuments && minimumMinutes > 0 &&
        openSeconds < static_cast<uint32_t>(minimumMinutes) * kSecondsPerMinute)
        return true;
    if (g_preferences.ignoreUntouchedDocuments && document.keystrokes < 1 && document.mouseClicks < 1) return true;
    return false;
}

// The document's last window is gone at this poll: its open time ends now and
// its billing time follows from its working time. Then the drop rules, when
// they apply. Returns true when it was dropped.
bool CloseDocument(int32_t app, int32_t doc, bool applyDropRules) {
    DocumentLock lock;
    bool dropped = false;
    ChangeDocument(app, doc, [&](DocumentRecord& listed) {
        listed.end = g_lastPollTime;
        listed.billingSeconds = RoundBillingTime(listed.elapsedMs / kMsPerSecond);
        dropped = applyDropRules && IsDropped(listed);
    });
    if (dropped) RemoveDocumentAt(app, doc);
    return dropped;
}

// Second pass: every closed document still holding its (empty) window list,
// last to first, is booked or put before the user.
void FinishClosedDocuments(int32_t app, bool onlyEmptyWindowLists) {
    std::vector<int32_t> closed;
    for (int32_t doc = DocumentCount(app) - 1; doc >= 0; --doc) {
        bool isClosed = false;
        ChangeDocument(app, doc, [&](DocumentRecord& listed) {
            if (!listed.windows) return;
            if (onlyEmptyWindowLists && AryCount(AsHandle(listed.windows)) != 0) return;
            ReleaseWindows(listed);
            isClosed = true;
        });
        if (isClosed) closed.push_back(doc);
    }
    if (closed.empty()) return;

    bool finished = false, queued = false;
    for (int32_t doc : closed) {
        DocumentRecord listed;
        if (!ReadDocument(app, doc, &listed)) continue;
        if (g_preferences.captureMode == kCaptureAskWhenClosed) {
            // The closed document's own application, which need not be in front.
            PreparedTaskScope scope(app);
            PrepareJobJacketTask(&listed, nullptr);
            queued |= QueueJobJacketRequest(DocumentRequest(app, doc, g_jobJacketTask));
        } else if (listed.state & kDocHasJobData) {
            // A poll inside the handling of requests finds batch mode set,
            // and leaves it so.
            bool batch = g_batchMode;
            g_batchMode = true;
            AddToDayTotal(listed.billingSeconds);
            FinishTask(app, doc, nullptr);
            g_batchMode = batch;
            finished = true;
        }
    }
    if (finished) {
        RemoveClosedDocuments();
        DeliverJournalFiles();
    }
    if (queued) SendCaptureRequests(true);
}

std::vector<uint32_t> WindowsOf(HGLOBAL windows) {
    std::vector<uint32_t> copy;
    GlobalLockGuard lock(windows);
    if (!lock) return copy;
    auto* handles = AryElements<uint32_t>(lock.get());
    copy.assign(handles, handles + lock.as<GArrayHeader>()->count);
    return copy;
}

HWND AsWindow(uint32_t value) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(value)); }

// The thread that made each top-level window the pruning has looked at: a
// window's thread is fixed for its life, so it is asked for once. Forgotten
// wholesale when it grows long; it is learnt again at the next look.
struct WindowThread {
    HWND window;
    DWORD thread;
};
std::vector<WindowThread> g_windowThreads;
constexpr size_t kRememberedWindowThreads = 256;

DWORD ThreadOf(HWND window, bool askAgain) {
    for (WindowThread& known : g_windowThreads)
        if (known.window == window) {
            if (askAgain) known.thread = GetWindowThreadProcessId(window, nullptr);
            return known.thread;
        }
    if (g_windowThreads.size() >= kRememberedWindowThreads) g_windowThreads.clear();
    DWORD thread = GetWindowThreadProcessId(window, nullptr);  // 0 once the window is gone
    if (thread) g_windowThreads.push_back({window, thread});
    return thread;
}

BOOL CALLBACK CollectWindow(HWND window, LPARAM data) {
    reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
    return TRUE;
}

// Answers, for one pruning pass, whether windows still exist somewhere on the
// desktop (not as message-only windows). This runs for every listed window at
// every poll, and every question is a round trip to the window server, so
// each window is asked only for its top-level window; whether that one is on
// the desktop comes from the list of its thread's top-level windows, fetched
// once per pass for all the documents of an application.
class DesktopCheck {
public:
    bool Has(HWND window) {
        HWND root = GetAncestor(window, GA_ROOT);  // null once the window is gone
        if (!root) return false;
        if (IsTopLevelOf(ThreadOf(root, false), root)) return true;
        // Not among the top-level windows of the thread remembered for it:
        // off the desktop, or the remembered thread is stale. Ask directly.
        static const HWND desktop = GetDesktopWindow();
        if (GetAncestor(root, GA_PARENT) != desktop) return false;
        ThreadOf(root, true);
        return true;
    }

private:
    struct ThreadWindows {
        DWORD thread;
        std::vector<HWND> windows;  // sorted
    };

    bool IsTopLevelOf(DWORD thread, HWND root) {
        if (!thread) return false;
        for (const ThreadWindows& known : threads_)
            if (known.thread == thread) return std::binary_search(known.windows.begin(), known.windows.end(), root);
        ThreadWindows fetched{thread, {}};
        EnumThreadWindows(thread, CollectWindow, reinterpret_cast<LPARAM>(&fetched.windows));
        std::sort(fetched.windows.begin(), fetched.windows.end());
        threads_.push_back(std::move(fetched));
        return std::binary_search(threads_.back().windows.begin(), threads_.back().windows.end(), root);
    }

    std::vector<ThreadWindows> threads_;
};

bool TitleContains(HWND window, const char* name) {
    char title[kWindowTextSize] = "";
    GetWindowTextA(window, title, sizeof title);
    return ContainsText(title, name);
}

struct LotusSearch {
    const char* name;
    const std::vector<uint32_t>* windows;
    bool found;
};

BOOL CALLBACK FindLotusDocumentWindow(HWND child, LPARAM data) {
    auto* search = reinterpret_cast<LotusSearch*>(data);
    char title[kWindowTextSize] = "";
    GetWindowTextA(child, title, sizeof title);
    if (!title[0] || !ContainsText(search->name, title)) return TRUE;
    bool listed = false;
    for (uint32_t window : *search->windows) listed |= AsWindow(window) == child;
    char className[kWindowTextSize] = "";
    GetClassNameA(child, className, sizeof className);
    if (!listed && !ContainsText(className, kLotusSubprogramClass)) return TRUE;
    search->found = true;
    return FALSE;
}

enum class WindowRule { Ordinary, Lotus, Word };

// Removes from a document's window list the windows that are gone; true when
// the list is empty afterwards.
bool PruneWindowList(HGLOBAL windows, const char* name, HWND front, WindowRule rule, DesktopCheck& desktop) {
    std::vector<uint32_t> handles = WindowsOf(windows);
    if (rule == WindowRule::Lotus) {
        LotusSearch search{name, &handles, false};
        if (front) EnumChildWindows(front, FindLotusDocumentWindow, reinterpret_cast<LPARAM>(&search));
        if (!search.found) SetArySize(windows, 0);
        return AryCount(windows) == 0;
    }
    for (int32_t i = static_cast<int32_t>(handles.size()) - 1; i >= 0; --i) {
        HWND window = AsWindow(handles[i]);
        // A Word window under the front window is under the desktop as well.
        // For the others the title test comes first: a document's name is
        // taken from its window's title, so it nearly always settles the
        // question, and a window that is gone has no title.
        bool present = rule == WindowRule::Word
                           ? desktop.Has(window)
                           : (TitleContains(window, name) && desktop.Has(window)) || (front && IsChild(front, window));
        if (!present) DeleteAryElement(windows, static_cast<uint32_t>(i));
    }
    return AryCount(windows) == 0;
}

void PruneApplication(int32_t app, HWND front, WindowRule rule, bool applyDropRules) {
    DesktopCheck desktop;
    for (int32_t doc = DocumentCount(app) - 1; doc >= 0; --doc) {
        DocumentRecord listed;
        if (!ReadDocument(app, doc, &listed) || !listed.windows) continue;
        char name[sizeof listed.name + 1];
        memcpy(name, listed.name, sizeof listed.name);
        name[sizeof listed.name] = '\0';
        if (PruneWindowList(AsHandle(listed.windows), name, front, rule, desktop)) CloseDocument(app, doc, applyDropRules);
    }
    FinishClosedDocuments(app, true);
}

bool HasOpenDocuments(int32_t app) {
    HGLOBAL documents = DocumentsOf(app);
    GlobalLockGuard lock(documents);
    if (!lock) return false;
    uint16_t count = lock.as<GArrayHeader>()->count;
    for (uint16_t i = 0; i < count; ++i)
        if (static_cast<DocumentRecord*>(AryElement(lock.get(), i))->windows) return true;
    return false;
}

}  // namespace

void PruneCurrentAppDocuments(HWND window) {
    int32_t app = g_currentApp;
    if (app < 0 || app == g_wordPluginIndex) return;
    PruneApplication(app, window, app == g_lotusPluginIndex ? WindowRule::Lotus : WindowRule::Ordinary, true);
}

void PruneWordDocuments(HWND window) {
    if (g_wordPluginIndex < 0) return;
    PruneApplication(g_wordPluginIndex, window, WindowRule::Word,
                     g_preferences.captureMode == kCaptureAskWhenClosed);
}

bool CloseGoneApplications() {
    bool closedAny = false;
    int32_t slots = AppSlotCount();
    for (int32_t app = 0; app < slots; ++app) {
        AppSlot slot;
        if (!ReadAppSlot(app, &slot) || !HasOpenDocuments(app) || IsApplicationRunning(slot.applicationId)) continue;
        for (int32_t doc = DocumentCount(app) - 1; doc >= 0; --doc) {
            DocumentRecord listed;
            if (!ReadDocument(app, doc, &listed) || !listed.windows) continue;
            closedAny = true;
            CloseDocument(app, doc, true);
        }
        FinishClosedDocuments(app, false);
    }
    return closedAny;
}
