// The Preferences dialog, in which the user edits the preferences and
// chooses which applications are tracked.
#pragma once
#include <windows.h>

#include <cstdint>

// True while the dialog is up; the main window does not open a second one.
extern bool g_preferencesOpen;

// What a confirmed dialog sets off outside itself. Tests replace these to see
// the calls without loading MAPI or opening the Task Viewer.
struct PreferencesCallouts {
    uint32_t (*initializeMapi)();    // 0 when the calendar export could start
    uint32_t (*uninitializeMapi)();
    void (*refreshTaskViewer)();     // the billing rate or work time display changed
};
extern PreferencesCallouts g_preferencesCallouts;
const PreferencesCallouts& DefaultPreferencesCallouts();

// Shows the dialog modal over `owner`, unless it is open already. Save writes
// the preferences and the tracked applications; Cancel changes nothing.
void ShowPreferencesDialog(HWND owner);
