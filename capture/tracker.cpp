#include "capture/cache_file.h"
#include "capture/tracker.h"

#include <cstring>

#include "foundation/app_state.h"
#include "capture/document_list.h"
#include "capture/document_lock.h"
#include "capture/hook_window.h"
#include "capture/plugin_host.h"
#include "capture/request_queue.h"
#include "capture/task_table.h"
#include "capture/tracker_services.h"
#include "foundation/garray.h"
#include "foundation/memory.h"
#include "foundation/preferences.h"
#include "foundation/text.h"
#include "foundation/window_utils.h"
#include "foundation/work_slices.h"

bool g_captureBusy;
HWND g_lastFrontWindow;
char g_lastMatchedDisplayName[32];

namespace {

constexpr int kWindowTextSize = 256;
constexpr uint32_t kRenamedBits = kDocRenamed | kDocRenamedOther;

HWND SystemForegroundWindow() { return GetForegroundWindow(); }
void SendRequestMessage() {
    if (g_mainWindow) SendMessageA(g_mainWindow, WM_CAPTURE_REQUEST, 0, 0);
}
const TrackerSeams kDefaultTrackerSeams = {SystemForegroundWindow, SendRequestMessage};

// A fresh record's windows field is the document window itself.
HWND WindowOf(const DocumentRecord& fresh) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(fresh.windows)); }

HWND OwnerOrSelf(HWND window) {
    HWND owner = window ? GetWindow(window, GW_OWNER) : nullptr;
    return owner ? owner : window;
}

void CopyDisplayNameIntoSlot(int32_t app) {
    GlobalLockGuard slots(g_appSlots);
    if (!slots || app < 0 || app >= slots.as<GArrayHeader>()->count) return;
    auto* slot = static_cast<AppSlot*>(AryElement(slots.get(), static_cast<uint32_t>(app)));
    if (!slot->displayName[0]) CopyText(slot->displayName, g_lastMatchedDisplayName);
}

// Assigns the prepared task to a document at once (capture mode 0) or asks for
// it in a Job Jacket (mode 1). True when a request was queued.
bool AssignOrAskForJobData(int32_t doc, const DocumentRecord& fresh) {
    uint16_t mode = g_preferences.captureMode;
    if (mode == kCaptureAskWhenNew) {
        PrepareJobJacketTask(nullptr, &fresh);
        return QueueJobJacketRequest(DocumentRequest(g_currentApp, doc, g_jobJacketTask));
    }
    if (mode == kCaptureAssignAtOnce) {
        PrepareJobJacketTask(nullptr, &fresh);
        ChangeDocument(g_currentApp, doc, [](DocumentRecord& listed) {
            listed.state = kDocHasJobData;
            listed.task = g_jobJacketTask;
        });
    }
    return false;
}

// The front document is listed: note a rename, then let it accrue time or
// make it current.
bool TrackListedDocument(int32_t doc, const DocumentRecord& fresh) {
    bool queued = false;
    if (fresh.state & kRenamedBits) {
        ChangeDocument(g_currentApp, doc, [&](DocumentRecord& listed) {
            listed.state = kDocNeedsJobData;
            memcpy(listed.name, fresh.name, sizeof listed.name);
        });
        queued = AssignOrAskForJobData(doc, fresh);
    }
    if (doc != g_currentDoc) {
        SetTrackedWindow(WindowOf(fresh));
        SetCurrentDocument(doc);
    } else if (g_accrualTick) {
        // After a stretch in which it did not run, or a full idle interval,
        // the capture step has credited what it saw and moved the accrual
        // tick up to its own start, so this is observed time.
        uint32_t accrued = static_cast<uint32_t>(g_pollTickMs - g_accrualTick);
        ChangeDocument(g_currentApp, doc, [&](DocumentRecord& listed) {
            listed.elapsedMs += accrued;
            listed.end = g_lastPollTime;
        });
    }
    g_accrualTick = g_pollTickMs;
    return queued;
}

// A document seen for the first time: list it and make it current. Its time
// accrues from this poll on.
bool TrackNewDocument(const DocumentRecord& fresh) {
    int32_t doc = AddDocument(fresh);
    if (doc < 0) return false;
    SetTrackedWindow(WindowOf(fresh));
    SetCurrentDocument(doc);
    g_accrualTick = g_pollTickMs;
    if (fresh.state == kDocUntitled) return false;
    return AssignOrAskForJobData(doc, fresh);
}

// The front window's owner (or the window itself) is what the plug-ins and the
// pruning look under.
bool GetDocumentInFront(HWND front, DocumentRecord* record) {
    HWND window = OwnerOrSelf(front);
    PruneCurrentAppDocuments(window);
    if (g_currentApp < 0) return false;
    return CallGetFrontWindow(g_currentApp, window, record) != 0;
}

// A window in front that is no tracked application's: no document is worked
// in, and none accrues time until one is in front again.
void TrackNoApplication(HWND front) {
    {
        DocumentLock lock;
        g_currentApp = kNoIndex;
        ClearCurrentDocument();
    }
    g_lastFrontWindow = front;
    SaveTaskTable(false);
}

// The main window, or a window it owns (a dialog, a Job Jacket), is
// in front. Asked again only when another window comes to the front.
bool IsProgramWindow(HWND front) {
    static HWND s_asked, s_askedMain;
    static bool s_program;
    if (!front || !g_mainWindow) return false;
    if (front == g_mainWindow) return true;
    if (front != s_asked || g_mainWindow != s_askedMain) {
        s_asked = front;
        s_askedMain = g_mainWindow;
        s_program = GetAncestor(front, GA_ROOTOWNER) == g_mainWindow;
    }
    return s_program;
}

// Steps for a front window that is not the program's own. Returns without
// saving the task table when the window has no class name or title.
void TrackApplicationWindow(HWND front) {
    // The same window that matched no application at the last poll: even if
    // its title matched one now, that application would become current only
    // once another window has been in front. Reading its class name and title
    // again (a round trip to the system for each) would change nothing.
    if (front && front == g_lastFrontWindow && g_currentApp < 0) {
        TrackNoApplication(front);
        return;
    }
    HWND top = front ? GetParent(front) : nullptr;
    if (!top) top = front;
    char className[kWindowTextSize] = "", title[kWindowTextSize] = "";
    if (top) {
        GetClassNameA(top, className, sizeof className);
        GetWindowTextA(top, title, sizeof title);
    }
    if (!className[0] || !title[0]) return;

    uint16_t slot;
    if (!FindAppSlotForId(FindApplicationIdForWindow(className, title), &slot)) {
        TrackNoApplication(front);
        return;
    }
    if (front != g_lastFrontWindow) {
        {
            DocumentLock lock;
            g_currentApp = slot;
            ClearCurrentDocument();
        }
        g_lastFrontWindow = front;
        CopyDisplayNameIntoSlot(slot);
    }

    DocumentRecord fresh{};
    bool queued = false;
    if (!GetDocumentInFront(front, &fresh)) {
        DocumentLock lock;
        ClearCurrentDocument();
        g_idleMs = 0;
    } else {
        int16_t doc = kNoIndex;
        bool found = FindFrontDocument(&fresh, &doc) && doc >= 0;
        queued = found ? TrackListedDocument(doc, fresh) : TrackNewDocument(fresh);
    }
    if (queued) SendCaptureRequests(false);
    SaveTaskTable(false);
}

// Hides a window for the time the main window needs the front, and shows it
// again on every way out.
class HiddenWindowRestorer {
public:
    void Hide(HWND window) {
        if (!window || !IsWindowVisible(window)) return;
        ShowWindow(window, SW_HIDE);
        hidden_ = window;
    }
    ~HiddenWindowRestorer() {
        if (hidden_ && IsWindow(hidden_) && !IsWindowVisible(hidden_)) ShowWindow(hidden_, SW_SHOW);
    }
private:
    HWND hidden_ = nullptr;
};

void BringMainWindowForward() {
    ShowWindow(g_mainWindow, SW_SHOWNORMAL);
    BringWindowToTop(g_mainWindow);
    SetForegroundWindow(g_mainWindow);
    SetWindowPos(g_mainWindow, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE);
    SetActiveWindow(g_mainWindow);
}

// The second try, after the window in front was stepped aside.
void PushMainWindowForward() {
    SetWindowPos(g_mainWindow, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE);
    ShowWindow(g_mainWindow, SW_SHOWNORMAL);
    BringWindowToTop(g_mainWindow);
    SetForegroundWindow(g_mainWindow);
    SetActiveWindow(g_mainWindow);
}

// Requests the capture step found, to be handed over once it has returned,
// and whether the simple raise will do for all of them.
bool s_handOver;
bool s_handOverRaise;

}  // namespace

TrackerSeams g_trackerSeams = kDefaultTrackerSeams;
const TrackerSeams& DefaultTrackerSeams() { return kDefaultTrackerSeams; }

// The foreground window is read once per poll: asking the system for it is
// one of the dearest calls a poll makes.
void TrackFrontWindow() {
    HWND front = g_trackerSeams.foregroundWindow();
    // The program's own windows count as a window of no tracked application:
    // the time the user spends in them is no document's.
    if (!CloseGoneApplications()) {
        if (IsProgramWindow(front))
            TrackNoApplication(front);
        else
            TrackApplicationWindow(front);
    }
    // A Word window counts as open wherever it is on the desktop, so the
    // window in front (which the requests above may have changed) is not
    // needed here.
    PruneWordDocuments(nullptr);
}

bool GetFrontDocument(DocumentRecord* record) {
    return GetDocumentInFront(g_trackerSeams.foregroundWindow(), record);
}

bool FindFrontDocument(DocumentRecord* record, int16_t* index) {
    return CallFindDoc(g_currentApp, record, index) != 0;
}

int32_t AddDocument(const DocumentRecord& fresh) {
    DocumentRecord listed = fresh;
    HGLOBAL windows = CreateAry(sizeof(uint32_t), 12, 1);
    if (!windows) return kNoIndex;
    AppendAryElement(windows, &fresh.windows);
    listed.windows = AsWord(windows);
    listed.start = g_lastPollTime;
    listed.end = 0;
    listed.elapsedMs = 0;
    listed.billingSeconds = 0;
    listed.keystrokes = -1;
    listed.mouseClicks = -1;
    int32_t index;
    {
        DocumentLock lock;
        HGLOBAL documents = EnsureDocumentsOf(g_currentApp);
        index = documents ? AppendAryElement(documents, &listed) : kNoIndex;
    }
    if (index < 0) FreeGlobal(windows);
    return index;
}

void SetCurrentDocument(int32_t index) {
    DocumentLock lock;
    g_currentDoc = index;
    g_idleMs = 0;
}

void ClearCurrentDocument() {
    DocumentLock lock;
    g_currentDoc = kNoIndex;
    g_accrualTick = 0;
}

void SendCaptureRequests(bool simpleRaise) {
    // Long work below keeps the requests waiting: the main window comes
    // forward for them when it has ended.
    if (IsWorkInProgress()) return;
    // Inside the capture step the poll is not over yet: the Job Jackets come
    // once it has returned, so that the timer polls again under them.
    if (g_captureBusy) {
        s_handOverRaise = s_handOver ? (s_handOverRaise && simpleRaise) : simpleRaise;
        s_handOver = true;
        return;
    }
    HiddenWindowRestorer restorer;
    if (g_mainWindow) {
        g_previousForeground = g_trackerSeams.foregroundWindow();
        g_mainWasIconic = IsIconic(g_mainWindow) != 0;
        if (simpleRaise) {
            ShowWindow(g_mainWindow, SW_SHOWNORMAL);
            BringWindowToTop(g_mainWindow);
            SetForegroundForced(g_mainWindow);
        } else {
            BringMainWindowForward();
            if (g_trackerSeams.foregroundWindow() != g_mainWindow) {
                // The application keeps the front: step it aside so the Job
                // Jacket is seen.
                restorer.Hide(g_previousForeground == g_mainWindow ? nullptr : g_previousForeground);
                PushMainWindowForward();
            }
        }
    }
    g_trackerSeams.handleRequests();
}

void SendCaptureRequestsAfterStep() {
    if (!s_handOver || g_captureBusy) return;
    s_handOver = false;
    SendCaptureRequests(s_handOverRaise);
}
