// The Preferences dialog driven as a person would: the real dialog is created,
// a timer of the test types into its fields, clicks its application list and
// presses Save or Cancel, and the test checks the record in memory, the two
// settings files, the plug-ins' tracking flags and what the dialog set off.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dialog_script.h"
#include "foundation/app_state.h"
#include "capture/plugin_host.h"
#include "foundation/records.h"
#include "database/table_set.h"
#include "dialogs/preferences_dialog.h"
#include "foundation/garray.h"
#include "foundation/memory.h"
#include "foundation/preferences.h"
#include "foundation/text.h"
#include "foundation/user_files.h"
#include "resources/preferences_ids.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

namespace {

// The caption the script waits for; CountDialogs also matches windows by this title.
constexpr char kCaption[] = "Hourloom Preferences";
// Rows are 32 pixels high, so the middle of row n is at y = n * 32 + 16; for example, row 2 is at
// y 80.
constexpr int kRowHeight = 32;
constexpr int kMarkX = 16;        // inside the tracking mark's column
constexpr int kNameX = 100;       // on the application's name

// Copies the four characters into a uint32_t in memory order, leaving out the terminating zero;
// this gives the codes the plug-ins and the saved file are compared with.
uint32_t Code(const char (&four)[5]) {
    uint32_t code;
    memcpy(&code, four, sizeof code);
    return code;
}

// Used with EnumThreadWindows: it counts the thread's windows titled kCaption in the int that
// count points to, and returns TRUE so enumeration goes on through every window.
BOOL CALLBACK CountDialogs(HWND window, LPARAM count) {
    char caption[64] = "";
    GetWindowTextA(window, caption, sizeof caption);
    if (strcmp(caption, kCaption) == 0) ++*reinterpret_cast<int*>(count);
    return TRUE;
}

bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
// Sends the press and the release straight to the list as client coordinates, without using the
// input queue, so repeated calls stay single clicks and never combine into a double click.
void ClickRow(HWND dialog, int row, int x) {
    HWND list = GetDlgItem(dialog, IDC_PREF_APP_LIST);
    LPARAM at = MAKELPARAM(x, row * kRowHeight + kRowHeight / 2);
    SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(list, WM_LBUTTONUP, 0, at);
}

// A double click as the mouse makes it, at a point of the list's client
// area: two presses and releases in quick succession, which the system turns
// into a button-down, a double-click message and the releases. Each event
// carries its own position: the pointer may still be catching up with an
// earlier move. Returns once the list has handled them.
void DoubleClickAt(HWND list, int x, int y) {
    POINT at = {x, y};
    // SendInput works in screen coordinates, so the client point is converted first.
    ClientToScreen(list, &at);
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    INPUT clicks[4] = {};
    const DWORD buttons[4] = {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP};
    for (int i = 0; i < 4; ++i) {
        clicks[i].type = INPUT_MOUSE;
        // Absolute positions run from 0 to 65535 across the screen.
        clicks[i].mi.dx = MulDiv(at.x, 65535, width - 1);
        clicks[i].mi.dy = MulDiv(at.y, 65535, height - 1);
        // Every event carries MOVE with the same absolute point, so each press and release lands
        // on the target even if the pointer had not yet reached it.
        clicks[i].mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE | buttons[i];
    }
    // All four events are queued in one call, so they come close enough in time for the system to
    // form a double click.
    SendInput(4, clicks, sizeof(INPUT));
    MSG message;
    // PM_QS_INPUT removes only input messages, so the clicks are handled before the function
    // returns.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE | PM_QS_INPUT)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// Replaces the dialog's callouts with counters. initResult is what the MAPI start returns; the
// Outlook test uses 110 to make it fail.
struct CalloutLog {
    static int inits, uninits, refreshes;
    static uint32_t initResult;
    static void Install() {
        inits = uninits = refreshes = 0;
        initResult = 0;
        // The comma expression counts the call, then returns the configured result.
        g_preferencesCallouts.initializeMapi = [] { return ++inits, initResult; };
        g_preferencesCallouts.uninitializeMapi = [] { return ++uninits, 0u; };
        g_preferencesCallouts.refreshTaskViewer = [] { ++refreshes; };
    }
};
int CalloutLog::inits, CalloutLog::uninits, CalloutLog::refreshes;
uint32_t CalloutLog::initResult;

class PreferencesDialogTest : public ::testing::Test {
protected:
    // Sets up three plug-ins in a fixed order, so list rows 0, 1 and 2 are Draft Studio (tracked),
    // Sheet Master (tracked) and Paint Box (not tracked).
    void SetUp() override {
        g_instance = GetModuleHandleA(nullptr);
        MessageBoxRecorder::Install();
        CalloutLog::Install();
        CopyText(g_defaultExportFolder, "C:\\Hourloom\\ServerFolder\\");
        SetDefaultPreferences(g_preferences);
        CopyText(g_prefsFilePath, prefsPath_.c_str());
        CopyText(g_appTypesFilePath, typesPath_.c_str());
        g_pluginArrays[0] = CreateAry(sizeof(PluginDescriptor), sizeof(GArrayHeader), 1);
        AddPlugin("Draft Studio", "DRFT", true);
        AddPlugin("Sheet Master", "SHTM", true);
        AddPlugin("Paint Box", "PNTB", false);
    }
    // Restores the real callouts and frees the arrays. The dialog may have created g_appTypes,
    // which is why it is checked before it is freed.
    void TearDown() override {
        g_preferencesCallouts = DefaultPreferencesCallouts();
        FreeGlobal(g_pluginArrays[0]);
        g_pluginArrays[0] = nullptr;
        if (g_appTypes) FreeGlobal(g_appTypes);
        g_appTypes = nullptr;
        g_prefsFilePath[0] = g_appTypesFilePath[0] = g_defaultExportFolder[0] = '\0';
    }
    // Appends a descriptor to the plug-in array; enabled is the tracking flag the list's mark
    // switches.
    static void AddPlugin(const char* name, const char (&code)[5], bool enabled) {
        PluginDescriptor d = {};
        CopyText(d.applicationName, name);
        d.applicationId = Code(code);
        d.icon = LoadIconA(nullptr, IDI_APPLICATION);
        d.enabled = enabled ? 1 : 0;
        AppendAryElement(g_pluginArrays[0], &d);
    }
    // Opens the dialog and runs the script in it; the dialog is closed after.
    static void Run(std::function<void(HWND)> script) {
        DialogScript driver;
        EXPECT_TRUE(driver.In(kCaption, std::move(script)).Run([] { ShowPreferencesDialog(nullptr); }))
            << "the dialog opened";
    }
    // Reads each descriptor's enabled flag in array order, which is also the list's row order.
    static std::vector<bool> Enabled() {
        std::vector<bool> flags;
        GlobalLockGuard lock(g_pluginArrays[0]);
        for (uint32_t i = 0; i < lock.as<GArrayHeader>()->count; ++i)
            flags.push_back(static_cast<PluginDescriptor*>(AryElement(lock.get(), i))->enabled != 0);
        return flags;
    }
    // Reads the application-types file into a new array and returns the stored codes. A file that
    // cannot be read gives an empty list, and the array is freed on both paths.
    std::vector<uint32_t> SavedCodes() const {
        HGLOBAL types = CreateAry(sizeof(AppTypeEntry), sizeof(GArrayHeader), 1);
        std::vector<uint32_t> codes;
        if (ReadAppTypesFile(typesPath_.c_str(), types, TableCategoryNaming())) {
            GlobalLockGuard lock(types);
            for (uint32_t i = 0; i < lock.as<GArrayHeader>()->count; ++i)
                codes.push_back(static_cast<AppTypeEntry*>(AryElement(lock.get(), i))->code);
        }
        FreeGlobal(types);
        return codes;
    }
    // Returns the record as read back from the preferences file, so tests see what was stored and
    // not what is in memory.
    Preferences Stored() const {
        Preferences p;
        ReadPreferencesFile(prefsPath_.c_str(), p);
        return p;
    }
    // Compares whole records byte for byte, padding included.
    static bool SameRecord(const Preferences& a, const Preferences& b) { return memcmp(&a, &b, sizeof a) == 0; }

    TempDir dir_;
    // dir_ is declared before the paths, so it is constructed first and the path initializers can
    // use it.
    std::string prefsPath_ = dir_ / "HL_Pref.bin";
    std::string typesPath_ = dir_ / "HL_Types.bin";
};

TEST_F(PreferencesDialogTest, ShowsTheStoredValues) {
    struct Case {
        int8_t minimumOpen, idle;
        uint32_t block, roundTo;
        int16_t rate, display;
        uint8_t flags;  // untouched, short, time edit and Outlook all set or all clear
    };
    // The second case holds the zeros and the upper limits: a 1440-minute block, a 32767 rate and
    // display 0.
    const Case cases[] = {{3, 12, 30, 7, 250, 1, 1}, {0, 0, 1440, 0, 32767, 0, 0}};
    for (const Case& c : cases) {
        Preferences& p = g_preferences;
        p.minimumOpenMinutes = c.minimumOpen, p.idleMinutes = c.idle, p.timeBlockMinutes = c.block;
        p.roundToMinutes = c.roundTo, p.billingRate = c.rate, p.workTimeDisplay = c.display;
        // The chained assignment gives all four flags the same value.
        p.ignoreUntouchedDocuments = p.ignoreShortDocuments = p.allowTimeEdit = p.outlookExport = c.flags;
        std::vector<std::string> texts;
        std::vector<bool> checks;
        LRESULT rows = 0;
        bool openFlag = false;
        Run([&](HWND dialog) {
            for (int id : {IDC_PREF_MINIMUM_OPEN, IDC_PREF_IDLE, IDC_PREF_TIME_BLOCK, IDC_PREF_ROUND_TO,
                           IDC_PREF_BILLING_RATE})
                texts.push_back(ItemText(dialog, id));
            for (int id : {IDC_PREF_IGNORE_UNTOUCHED, IDC_PREF_IGNORE_SHORT, IDC_PREF_ALLOW_TIME_EDIT,
                           IDC_PREF_OUTLOOK, IDC_PREF_HOURS_MINUTES, IDC_PREF_DECIMAL_HOURS})
                checks.push_back(Checked(dialog, id));
            rows = SendDlgItemMessageA(dialog, IDC_PREF_APP_LIST, LB_GETCOUNT, 0, 0);
            // The flag is read while the dialog is up; after Run it must be clear again.
            openFlag = g_preferencesOpen;
            Press(dialog, IDCANCEL);
        });
        const std::vector<std::string> expectedTexts = {
            std::to_string(c.minimumOpen), std::to_string(c.idle), std::to_string(c.block),
            std::to_string(c.roundTo), std::to_string(c.rate)};
        const bool on = c.flags != 0;
        // Display 0 checks the hours-and-minutes button, and any other value checks decimal hours.
        const std::vector<bool> expectedChecks = {on, on, on, on, c.display == 0, c.display != 0};
        EXPECT_EQ(texts, expectedTexts) << "rate " << c.rate;
        EXPECT_EQ(checks, expectedChecks) << "rate " << c.rate;
        EXPECT_EQ(rows, 3) << "one row per application plug-in";
        EXPECT_TRUE(openFlag);
        EXPECT_FALSE(g_preferencesOpen);
    }
}

TEST_F(PreferencesDialogTest, SaveStoresTheEditedRecordAndTheTrackedApplications) {
    Run([](HWND dialog) {
        PutText(dialog, IDC_PREF_MINIMUM_OPEN, "4");
        PutText(dialog, IDC_PREF_IDLE, "20");
        PutText(dialog, IDC_PREF_TIME_BLOCK, "6");
        PutText(dialog, IDC_PREF_ROUND_TO, "3");
        PutText(dialog, IDC_PREF_BILLING_RATE, "120");
        // Each press toggles its box. Untouched and short go from off to on, time edit goes from
        // on to off, and decimal hours selects display 1.
        for (int id : {IDC_PREF_IGNORE_UNTOUCHED, IDC_PREF_IGNORE_SHORT, IDC_PREF_ALLOW_TIME_EDIT, IDC_PREF_DECIMAL_HOURS})
            Press(dialog, id);
        ClickRow(dialog, 0, kMarkX);  // Draft Studio: no longer tracked
        ClickRow(dialog, 2, kNameX);  // a click on a name only selects
        ClickRow(dialog, 1, kMarkX);  // Sheet Master, twice: still tracked
        ClickRow(dialog, 1, kMarkX);
        Press(dialog, IDOK);
    });
    const Preferences& p = g_preferences;
    EXPECT_EQ(p.minimumOpenMinutes, 4);
    EXPECT_EQ(p.idleMinutes, 20);
    EXPECT_EQ(p.timeBlockMinutes, 6u);
    EXPECT_EQ(p.roundToMinutes, 3u);
    EXPECT_EQ(p.billingRate, 120);
    EXPECT_EQ(p.workTimeDisplay, 1);
    EXPECT_EQ(p.ignoreUntouchedDocuments, 1);
    EXPECT_EQ(p.ignoreShortDocuments, 1);
    EXPECT_EQ(p.allowTimeEdit, 0) << "it was on by default";
    EXPECT_EQ(p.outlookExport, 0);
    EXPECT_EQ(p.captureMode, kCaptureAskWhenClosed) << "fields without a control keep their values";
    EXPECT_TRUE(SameRecord(Stored(), g_preferences)) << "the file holds the record the program uses";
    EXPECT_EQ(Enabled(), (std::vector<bool>{false, true, false}));
    // Only tracked applications are saved: Draft Studio was switched off and Paint Box was never
    // on, which leaves SHTM.
    EXPECT_EQ(SavedCodes(), std::vector<uint32_t>{Code("SHTM")});
    EXPECT_TRUE(MessageBoxRecorder::boxes.empty());
    EXPECT_FALSE(g_preferencesOpen);
}

// Counts the double-click messages the list gets, to tell a double click from
// two single clicks (which would switch a mark twice).
struct DoubleClickCounter {
    static int count;
    static WNDPROC next;
    static void Install(HWND list) {
        count = 0;
        // Subclasses the list and keeps the old procedure so every message is still handled as
        // before.
        next = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Proc)));
    }
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_LBUTTONDBLCLK) ++count;
        return CallWindowProcA(next, window, message, wParam, lParam);
    }
};
int DoubleClickCounter::count;
WNDPROC DoubleClickCounter::next;

TEST_F(PreferencesDialogTest, TheDialogGivesBackItsLogoBitmap) {
    HGDIOBJ logo = nullptr;
    Run([&](HWND dialog) {
        logo = reinterpret_cast<HGDIOBJ>(SendDlgItemMessageA(dialog, IDC_PREF_LOGO, STM_GETIMAGE, IMAGE_BITMAP, 0));
        Press(dialog, IDCANCEL);
    });
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(GetObjectType(logo), 0u);
}

TEST_F(PreferencesDialogTest, ADoubleClickOnAMarkSwitchesItOnce) {
    Run([&](HWND dialog) {
        HWND list = GetDlgItem(dialog, IDC_PREF_APP_LIST);
        DoubleClickCounter::Install(list);
        DoubleClickAt(list, kMarkX, 0 * kRowHeight + kRowHeight / 2);  // Draft Studio: off
        DoubleClickAt(list, kMarkX, 2 * kRowHeight + kRowHeight / 2);  // Paint Box: on
        DoubleClickAt(list, kNameX, 1 * kRowHeight + kRowHeight / 2);  // a name: nothing
        Press(dialog, IDOK);
    });
    // Each of the three double clicks must produce exactly one WM_LBUTTONDBLCLK. Fewer means the
    // system saw separate clicks, and the flag check below would prove nothing.
    EXPECT_EQ(DoubleClickCounter::count, 3) << "the clicks did not arrive as double clicks";
    // Draft Studio is switched off, Sheet Master is untouched because its name was hit, and Paint
    // Box is switched on.
    EXPECT_EQ(Enabled(), (std::vector<bool>{false, true, true}));
}

TEST_F(PreferencesDialogTest, AStoredIdleIntervalBeyondASignedByteIsNeverShownNegative) {
    // The file's byte 200 loads as the default interval; a record that holds
    // it anyway shows it as the count it is.
    Preferences stored = g_preferences;
    // Neither 200 nor 130 fits in int8_t, so the byte holds them as negative signed values; the
    // dialog must read them as unsigned counts.
    stored.idleMinutes = static_cast<int8_t>(200);
    stored.minimumOpenMinutes = static_cast<int8_t>(130);
    ASSERT_TRUE(WritePreferencesFile(prefsPath_.c_str(), stored));
    const struct {
        const char* name;
        bool load;
        const char* idle;
        const char* minimumOpen;
    } cases[] = {{"loaded from the file", true, "5", "0"}, {"set in memory", false, "200", "130"}};
    for (const auto& c : cases) {
        g_preferences = stored;
        if (c.load) ReadPreferencesFile(prefsPath_.c_str(), g_preferences);
        std::string idle, minimumOpen;
        Run([&](HWND dialog) {
            idle = ItemText(dialog, IDC_PREF_IDLE);
            minimumOpen = ItemText(dialog, IDC_PREF_MINIMUM_OPEN);
            Press(dialog, IDCANCEL);
        });
        EXPECT_EQ(idle, c.idle) << c.name;
        EXPECT_EQ(minimumOpen, c.minimumOpen) << c.name;
    }
}

TEST_F(PreferencesDialogTest, TheSpaceBarSwitchesTheSelectedApplication) {
    Run([](HWND dialog) {
        HWND list = GetDlgItem(dialog, IDC_PREF_APP_LIST);
        // Selects Paint Box, the untracked row, so the space bar turns it on.
        SendMessageA(list, LB_SETCURSEL, 2, 0);
        SendMessageA(list, WM_KEYDOWN, VK_SPACE, 0);
        Press(dialog, IDOK);
    });
    EXPECT_EQ(Enabled(), (std::vector<bool>{true, true, true}));
    // Codes are saved in row order, one for each tracked application.
    EXPECT_EQ(SavedCodes(), (std::vector<uint32_t>{Code("DRFT"), Code("SHTM"), Code("PNTB")}));
}

TEST_F(PreferencesDialogTest, WithoutLoadedPlugInsSaveKeepsTheStoredApplications) {
    // A prepared file image that must survive the save byte for byte.
    const std::string stored = std::string("\0\0\0\x01", 4) + "DRFT" + std::string(40, '\0');
    WriteFileBytes(typesPath_, stored);
    // With the plug-in array emptied, the list has no rows.
    SetArySize(g_pluginArrays[0], 0);
    LRESULT rows = -1;
    Run([&](HWND dialog) {
        rows = SendDlgItemMessageA(dialog, IDC_PREF_APP_LIST, LB_GETCOUNT, 0, 0);
        PutText(dialog, IDC_PREF_IDLE, "7");
        Press(dialog, IDOK);
    });
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(Stored().idleMinutes, 7);
    // Without plug-ins, the save leaves the types file as it was instead of writing an empty list.
    EXPECT_EQ(ReadFileBytes(typesPath_), stored);
    EXPECT_TRUE(MessageBoxRecorder::boxes.empty());
}

TEST_F(PreferencesDialogTest, OpeningItAgainWhileItIsUpShowsNoSecondDialog) {
    int dialogs = 0;
    Run([&](HWND dialog) {
        ShowPreferencesDialog(nullptr);  // returns at once: no second modal loop
        // Counts this thread's windows with the caption; a second dialog would make the count 2.
        EnumThreadWindows(GetCurrentThreadId(), CountDialogs, reinterpret_cast<LPARAM>(&dialogs));
        Press(dialog, IDCANCEL);
    });
    EXPECT_EQ(dialogs, 1);
    EXPECT_FALSE(g_preferencesOpen);
}

TEST_F(PreferencesDialogTest, RefusesEntriesThatDoNotFitTheirField) {
    struct Case {
        int control;
        const char* text;
        const char* message;  // part of the message the user gets
    };
    // Each bad value is paired with part of its message. Idle and minimum open run from 0 to 127,
    // the rate from 0 to 32767 and the block from 1 to 1440, and round-to may not pass the block,
    // which is 15 by default. 4294967311 is 2^32 + 15, so cut to 32 bits it would wrap to a valid
    // 15; it must be refused instead.
    const Case cases[] = {
        {IDC_PREF_IDLE, "300", "from 0 to 127 for \"Idle time interval\""},
        {IDC_PREF_IDLE, "five", "from 0 to 127 for \"Idle time interval\""},
        {IDC_PREF_MINIMUM_OPEN, "", "from 0 to 127 for \"Ignore document opened less than\""},
        {IDC_PREF_BILLING_RATE, "40000", "from 0 to 32767 for \"Billing Rate\""},
        {IDC_PREF_BILLING_RATE, "-5", "from 0 to 32767 for \"Billing Rate\""},
        {IDC_PREF_TIME_BLOCK, "0", "from 1 to 1440 for \"Time block\""},
        {IDC_PREF_TIME_BLOCK, "4294967311", "from 1 to 1440 for \"Time block\""},
        {IDC_PREF_ROUND_TO, "16", "cannot be more than the time block (15 minutes)"},
    };
    const Preferences before = g_preferences;
    for (const Case& c : cases) {
        MessageBoxRecorder::boxes.clear();
        bool stayedOpen = false, focused = false;
        Run([&](HWND dialog) {
            // A valid edit comes first, so a refusal must drop every edit and not only the bad
            // one.
            PutText(dialog, IDC_PREF_BILLING_RATE, "55");  // a valid change that must not be kept either
            PutText(dialog, c.control, c.text);
            Press(dialog, IDOK);
            // The dialog still exists and still counts as open after the refused OK.
            stayedOpen = IsWindow(dialog) && g_preferencesOpen;
            focused = GetFocus() == GetDlgItem(dialog, c.control);
            Press(dialog, IDCANCEL);
        });
        ASSERT_EQ(MessageBoxRecorder::boxes.size(), 1u) << c.text;
        EXPECT_NE(MessageBoxRecorder::boxes[0].text.find(c.message), std::string::npos)
            << MessageBoxRecorder::boxes[0].text;
        EXPECT_TRUE(stayedOpen) << c.text;
        EXPECT_TRUE(focused) << c.text << ": the field to mend has the focus";
        EXPECT_TRUE(SameRecord(g_preferences, before)) << c.text;
        // A refused OK writes no file at all.
        EXPECT_FALSE(FileExists(prefsPath_)) << c.text;
        EXPECT_EQ(CalloutLog::refreshes, 0);
    }
}

TEST_F(PreferencesDialogTest, CancelChangesNothing) {
    const Preferences before = g_preferences;
    Run([](HWND dialog) {
        PutText(dialog, IDC_PREF_IDLE, "9");
        PutText(dialog, IDC_PREF_BILLING_RATE, "99");
        Press(dialog, IDC_PREF_OUTLOOK);
        Press(dialog, IDC_PREF_DECIMAL_HOURS);
        ClickRow(dialog, 0, kMarkX);
        ClickRow(dialog, 2, kMarkX);
        Press(dialog, IDCANCEL);
    });
    EXPECT_TRUE(SameRecord(g_preferences, before));
    // The two row toggles are discarded, so the flags stay as SetUp made them.
    EXPECT_EQ(Enabled(), (std::vector<bool>{true, true, false}));
    EXPECT_FALSE(FileExists(prefsPath_));
    EXPECT_FALSE(FileExists(typesPath_));
    // No callout runs on Cancel.
    EXPECT_EQ(CalloutLog::inits + CalloutLog::uninits + CalloutLog::refreshes, 0);
    EXPECT_FALSE(g_preferencesOpen);
}

TEST_F(PreferencesDialogTest, TheOutlookOptionStartsAndStopsTheCalendarExport) {
    struct Case {
        const char* name;
        bool wasOn, press;
        uint32_t initResult;
        bool saved;
        int inits, uninits;
        size_t boxes;
    };
    // A MAPI start that returns 110 keeps the option off and unsaved, and the report mentions the
    // code. Switching off calls the stop once, and leaving the option as it was calls neither.
    const Case cases[] = {
        {"switched on", false, true, 0, true, 1, 0, 0},
        {"switched on, MAPI missing", false, true, 110, false, 1, 0, 1},
        {"switched off", true, true, 0, false, 0, 1, 0},
        {"left on", true, false, 0, true, 0, 0, 0},
        {"left off", false, false, 0, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        CalloutLog::Install();
        CalloutLog::initResult = c.initResult;
        MessageBoxRecorder::boxes.clear();
        // The starting state is set in memory before the dialog reads it.
        g_preferences.outlookExport = c.wasOn ? 1 : 0;
        Run([&](HWND dialog) {
            if (c.press) Press(dialog, IDC_PREF_OUTLOOK);
            Press(dialog, IDOK);
        });
        EXPECT_EQ(g_preferences.outlookExport, c.saved ? 1 : 0) << c.name;
        EXPECT_EQ(Stored().outlookExport, c.saved ? 1 : 0) << c.name;
        EXPECT_EQ(CalloutLog::inits, c.inits) << c.name;
        EXPECT_EQ(CalloutLog::uninits, c.uninits) << c.name;
        ASSERT_EQ(MessageBoxRecorder::boxes.size(), c.boxes) << c.name;
        if (c.boxes) {
            EXPECT_NE(MessageBoxRecorder::boxes[0].text.find("error 110"), std::string::npos);
        }
    }
}

TEST_F(PreferencesDialogTest, TheTaskViewerIsRefreshedWhenRateOrDisplayChanged) {
    struct Case {
        const char* name;
        std::function<void(HWND)> edit;
        int refreshes;
        bool unchanged;
    };
    // Only a change to the billing rate or the display mode refreshes the task viewer; an idle
    // change is stored without a refresh.
    const Case cases[] = {
        {"nothing changed", [](HWND) {}, 0, true},
        {"billing rate", [](HWND d) { PutText(d, IDC_PREF_BILLING_RATE, "11"); }, 1, false},
        {"decimal hours", [](HWND d) { Press(d, IDC_PREF_DECIMAL_HOURS); }, 1, false},
        {"idle time only", [](HWND d) { PutText(d, IDC_PREF_IDLE, "6"); }, 0, false},
    };
    for (const Case& c : cases) {
        // Defaults are reset in each case so before is the same starting point and earlier edits
        // do not carry over.
        SetDefaultPreferences(g_preferences);
        const Preferences before = g_preferences;
        CalloutLog::Install();
        Run([&](HWND dialog) {
            c.edit(dialog);
            Press(dialog, IDOK);
        });
        EXPECT_EQ(CalloutLog::refreshes, c.refreshes) << c.name;
        // Compares the file as read back with the starting record; they match only when nothing
        // was edited.
        EXPECT_EQ(SameRecord(Stored(), before), c.unchanged) << c.name;
    }
}

TEST_F(PreferencesDialogTest, AFileThatCannotBeWrittenIsReported) {
    // Each pass makes one of the two paths unwritable while the other stays valid.
    for (char* path : {g_prefsFilePath, g_appTypesFilePath}) {
        const std::string saved = path;
        const std::string unwritable = dir_ / "missing\\folder.bin";
        // The size is passed explicitly because path is a plain pointer here, not an array.
        CopyText(path, 512, unwritable.c_str());
        MessageBoxRecorder::boxes.clear();
        Run([](HWND dialog) {
            PutText(dialog, IDC_PREF_IDLE, "8");
            Press(dialog, IDOK);
        });
        ASSERT_EQ(MessageBoxRecorder::boxes.size(), 1u) << unwritable;
        // The report must name the path that failed.
        EXPECT_NE(MessageBoxRecorder::boxes[0].text.find(unwritable), std::string::npos)
            << MessageBoxRecorder::boxes[0].text;
        EXPECT_EQ(g_preferences.idleMinutes, 8) << "the change holds for this run";
        EXPECT_FALSE(g_preferencesOpen);
        // Restores the path so the next pass writes to a valid location.
        CopyText(path, 512, saved.c_str());
    }
}

}  // namespace
