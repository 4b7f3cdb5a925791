#include <windows.h>
#include <ole2.h>

#include "foundation/app_state.h"
#include "capture/cache_file.h"
#include "capture/capture_timer.h"
#include "capture/document_list.h"
#include "capture/document_lock.h"
#include "capture/hook_window.h"
#include "capture/manual_task.h"
#include "capture/plugin_host.h"
#include "capture/request_queue.h"
#include "capture/task_flush.h"
#include "capture/task_restore.h"
#include "capture/task_table.h"
#include "capture/tracker.h"
#include "dialogs/task_viewer.h"
#include "foundation/message_log.h"
#include "foundation/preferences.h"
#include "foundation/session_state.h"
#include "foundation/work_slices.h"
#include "program/main_window.h"
#include "program/request_handler.h"
#include "program/shell.h"
#include "program/tray_icon.h"
#include "reports/outlook.h"

void SaveForSessionEnd() {
    SaveTaskTable(true);
    SavePreferences();
    SaveSessionState();
}

BegunSince AskForOpenTasks() {
    BegunSince since;
    // Taken before the question: the tasks restarted there begin no earlier.
    since.pollTime = g_lastPollTime ? g_lastPollTime : 1;
    ClockAtQuestion clock = TakeClockAtQuestion();
    since.clockTime = clock.goesOnFrom;
    AskForRunningManualTask();
    // Documents still open go on as new tasks: the session may go on.
    FlushAllTasks();
    if (!g_sessionEnded) GoOnFromQuestion(clock);
    return since;
}

void ForgetTasksBegunSince(const BegunSince& since) {
    {
        DocumentLock lock;
        for (int32_t app = 0; app < AppSlotCount(); ++app) {
            for (int32_t doc = DocumentCount(app) - 1; doc >= 0; --doc) {
                DocumentRecord listed;
                if (!ReadDocument(app, doc, &listed) || (listed.state & (kDocBooking | kDocBooked))) continue;
                if (listed.start >= since.pollTime) RemoveDocumentAt(app, doc);
            }
        }
    }
    DropClockRunBegunSince(since.clockTime);
    ForgetManualTasksBegunSince(since.clockTime);
}

void FinishTasksAtExit() {
    if (g_sessionEnded) {
        // No Job Jacket opens after the session's end: what is not answered
        // is put before the user at the next start.
        SaveTaskTable(true);
        return;
    }
    // The manual clock's task is put before the user like an open document.
    AskForRunningManualTask();
    // The last run's tasks join the table when their file can be read by
    // now, and the flush asks for them with the rest; otherwise the file
    // stays for the next start.
    RestoreUnreadCache();
    FlushAllTasks();
    CloseCacheFile();
}

void ShutDown() {
    FinishTasksAtExit();
    SavePreferences();
    SaveSessionState();
    UnloadPlugins();
    InstallHooks(false);
    CloseLogFiles();
    StopHookThread();
    SaveLogSettings();
    RemoveTrayIcon();
    if (g_mainWindow) DestroyWindow(g_mainWindow);
    if (g_preferences.outlookExport) UninitializeMapiLibrary();
    OleUninitialize();
}

int RunProgram(HINSTANCE instance, int showCommand) {
    if (!InitInstance(instance, showCommand)) return 0;
    InitializeApplication();

    MSG message = {};
    // A session that ended during the start-up gets no hooks: the program
    // only runs on to its end, which was asked for already.
    bool hooksUp = StartHookThread() && (g_sessionEnded || InstallHooks(true));
    UINT_PTR timer = hooksUp ? SetTimer(g_mainWindow, kCaptureTimerId, kCaptureTimerMs, CaptureTimerProc) : 0;
    if (timer) {
        // Long work in the viewer and the reports runs the step between its slices.
        g_captureStep = RunCaptureStep;
        while (GetMessageA(&message, nullptr, 0, 0) > 0) {
            // The modeless Task Viewer gets its keyboard navigation (Tab, Enter).
            if (g_taskViewer && IsDialogMessageA(g_taskViewer, &message)) continue;
            if (!TranslateAcceleratorA(g_mainWindow, g_accelerators, &message)) {
                TranslateMessage(&message);
                DispatchMessageA(&message);
            }
        }
        g_captureStep = nullptr;
        KillTimer(g_mainWindow, kCaptureTimerId);
    } else {
        // Nothing may stay behind in other programs or the notification area.
        InstallHooks(false);
        StopHookThread();
        RemoveTrayIcon();
    }
    if (g_mainWindow) DestroyWindow(g_mainWindow);
    g_mainWindow = nullptr;
    return static_cast<int>(message.wParam);
}
