// Fakes for the program's seams: a clock the test moves, and message boxes
// that are recorded and answered instead of shown.
#pragma once
#include <windows.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "dialogs/folder_picker.h"
#include "foundation/seams.h"

struct FakeClock {
    static uint64_t ms;
    static time_t now;
    // Installs the fake clock into the seams (restored by the guard).
    static void Install(uint64_t startMs = 1000, time_t startTime = 1700000000);
};

struct RecordedBox {
    std::string text;
    std::string caption;
    UINT flags;
};

struct MessageBoxRecorder {
    static std::vector<RecordedBox> boxes;
    static int answer;  // the button every box returns
    static void Install(int answerWith = IDOK);
};


// Answers the folder browser instead of a person: the folder to report as
// chosen, or an empty text for a cancelled browser. Every test program starts
// with a cancelling browser (no_folder_browser.cpp), so none can stop on the
// real one.
struct FolderBrowserAnswer {
    static std::string folder;
    static std::vector<std::string> titles;  // the titles the browser was opened with
    static void Install(const std::string& answer);
    // Puts the cancelling browser back.
    static void Cancel();
};
