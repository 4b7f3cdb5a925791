// Shared set-up of the tracker tests: the two stand-in applications, a fake
// clock, a front window the test chooses, and a recorder in place of the
// main window's request handling.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "foundation/records.h"
#include "capture/request_queue.h"
#include "capture/tracker.h"
#include "stand_in_apps.h"
#include "foundation/preferences.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

class TrackerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // One poll `ms` milliseconds and `seconds` calendar seconds after the last.
    void Poll(uint32_t ms = 500, uint32_t seconds = 1);
    // Brings a window to the front (for the tracker) and polls.
    void PollWith(HWND front, uint32_t ms = 500, uint32_t seconds = 1);

    HWND Open(FakeApp app, const std::string& document);
    void Close(HWND window);

    DocumentRecord Document(FakeApp app, int index);
    int DocumentCount(FakeApp app);
    // The index of the listed document of that name, or -1.
    int IndexOf(FakeApp app, const std::string& name);
    // What the hook window does for a key press or a click.
    void Type(FakeApp app, int index, int keys, int clicks);
    int JournalRecordCount();

public:
    static HWND s_front;
    static std::vector<CaptureRequest> s_requests;
    static int s_handlings;

protected:
    SeamsGuard seams_;
    TrackerSeamsGuard trackerSeams_;
    Preferences savedPreferences_;
    TempDir log_;
    TempDir cacheFolder_;
    std::vector<HWND> windows_;
};
