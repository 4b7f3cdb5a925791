// The front-window tracker: at every poll it recognises the application in
// front, asks its plug-in for the front document, keeps one DocumentRecord
// per document in the application's AppSlot, lets the current document
// accrue working time, and closes the documents whose windows are gone.
// Everything here runs on the main thread.
#pragma once
#include <windows.h>
#include <cstdint>

#include "foundation/records.h"

// Set while the capture timer runs a step, while a Job Jacket's answer is
// booked and while the exit flush walks the table: keeps the timer from
// re-entering them through a message loop they run. Job Jackets waiting for
// their answers do not set it: the capture goes on under them.
extern bool g_captureBusy;
// The foreground window at the last match.
extern HWND g_lastFrontWindow;
// Display name of the application that window recognition matched last.
extern char g_lastMatchedDisplayName[32];

// Open time under which a closed document is never booked.
constexpr uint32_t kMinimumBookedSeconds = 10;

// Points where tests take the place of the desktop and of the main window.
struct TrackerSeams {
    HWND (*foregroundWindow)();
    // Hands the queued requests to the main window (a SendMessage, so they
    // are handled before the poll goes on).
    void (*handleRequests)();
};
extern TrackerSeams g_trackerSeams;
const TrackerSeams& DefaultTrackerSeams();

class TrackerSeamsGuard {
public:
    TrackerSeamsGuard() : saved_(g_trackerSeams) {}
    ~TrackerSeamsGuard() { g_trackerSeams = saved_; }
    TrackerSeamsGuard(const TrackerSeamsGuard&) = delete;
    TrackerSeamsGuard& operator=(const TrackerSeamsGuard&) = delete;
private:
    TrackerSeams saved_;
};

// Sets g_captureBusy for one scope and puts back what it found, so a handler
// nested inside the timer (through SendMessage) leaves the timer's guard set.
class CaptureBusyGuard {
public:
    CaptureBusyGuard() : saved_(g_captureBusy) { g_captureBusy = true; }
    ~CaptureBusyGuard() { g_captureBusy = saved_; }
    CaptureBusyGuard(const CaptureBusyGuard&) = delete;
    CaptureBusyGuard& operator=(const CaptureBusyGuard&) = delete;
private:
    bool saved_;
};

// One poll. The poll's tick and time (g_pollTickMs, g_lastPollTime) are set
// by the caller.
void TrackFrontWindow();

// Application code of the first plug-in whose patterns match the window's
// class name and title; kUnknownAppId when none does.
uint32_t FindApplicationIdForWindow(const char* className, const char* title);
// Some top-level window matches the application's patterns.
bool IsApplicationRunning(uint32_t code);
// Closes every document of applications that have no window left; true when
// any document was closed.
bool CloseGoneApplications();

bool GetFrontDocument(DocumentRecord* record);
bool FindFrontDocument(DocumentRecord* record, int16_t* index);
// Lists the fresh record in the current application; its index, or -1.
int32_t AddDocument(const DocumentRecord& fresh);
void SetCurrentDocument(int32_t index);
void ClearCurrentDocument();

// Drops or finishes the documents of the current application whose windows
// are gone; `window` is the window in front (or its owner).
void PruneCurrentAppDocuments(HWND window);
// The same for the Word application, whatever application is in front. A
// Word window counts as open anywhere on the desktop, so `window` may be null.
void PruneWordDocuments(HWND window);

// Fills g_jobJacketTask for a listed document or a fresh record.
bool PrepareJobJacketTask(const DocumentRecord* listed, const DocumentRecord* fresh);

// Brings the main window forward and hands it the queued requests. The
// simple form is the one the pruning uses; the full one hides the window in
// front when the main window cannot be brought before it, and shows it again
// afterwards whatever happened.
// Inside the capture step the requests are handed over after it
// (SendCaptureRequestsAfterStep), and under work in progress once that has
// ended.
void SendCaptureRequests(bool simpleRaise);
// Hands over what the capture step found; nothing when it found nothing.
void SendCaptureRequestsAfterStep();
