// Entry, start-up, message loop and shutdown of the main program.
#pragma once
#include <windows.h>

#include <cstdint>
#include <ctime>

// The whole run: set-up, hooks, timer, message loop, clean-up. Returns the
// exit code (the quit message's wParam, or 0 when set-up failed or another
// instance runs).
int RunProgram(HINSTANCE instance, int showCommand);
// Single-instance check and the main window. 1 on success, 0 otherwise (0
// also when another instance of this user's session runs: it was asked to
// come to the front).
int InitInstance(HINSTANCE instance, int showCommand);
// Tray icon, folders, names, strings, installation checks, skin, tables, data
// files, plug-ins and pending tasks, in that order. Ends the process on fatal errors.
void InitializeApplication();
// The orderly exit; the caller sets g_shuttingDown first and calls it once.
void ShutDown();
// The open tasks at exit, the first step of ShutDown: each is put before the
// user and the cache file deleted; after the session's end they are saved
// into the cache file instead.
void FinishTasksAtExit();
// What began at the session's question or since: the documents first seen
// (or restarted) at this poll time or later, and the manual clock's runs
// started at this calendar time or later.
struct BegunSince {
    uint32_t pollTime;
    time_t clockTime;
};
// Puts every open task before the user, as the exit does, while the program
// runs on: when the session is asked whether it may end, and may yet go on.
// The documents still open go on as new tasks, and so does a manual clock
// that ran, once the question's Job Jackets are answered (unless the session
// ended meanwhile). Returns what begins there.
BegunSince AskForOpenTasks();
// At the end of a session whose open tasks were asked for at its question:
// every task begun there or since, not being booked, is the log-off's, not
// work (saving documents, the applications' own questions, waiting on other
// programs), whatever keys, clicks or time it holds; it is removed, so the
// next start asks for none of it.
void ForgetTasksBegunSince(const BegunSince& since);
// The end of the session: the task table (into the cache file), the
// preferences and the session state are saved, for the process may be ended
// at any moment.
void SaveForSessionEnd();
