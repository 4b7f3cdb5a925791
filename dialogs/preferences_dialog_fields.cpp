// The Preferences dialog's edit fields and check boxes: showing the record,
// and reading it back with every number checked against what its field can
// hold and what the program can use.
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "dialogs/preferences_dialog_parts.h"
#include "foundation/seams.h"
#include "resources/preferences_ids.h"

namespace {

constexpr long kMaxMinutesSetting = 24 * 60;  // the longest block or rounding the loader keeps
constexpr long kMaxByteMinutes = 127;         // one signed byte in the record
constexpr long kMaxBillingRate = 32767;       // one signed 16-bit number in the record
constexpr int kMaxDigits = 9;                 // more could not fit a long

// A number field of the dialog and the values it accepts.
struct NumberField {
    int control;
    const char* label;
    long minimum;
    long maximum;
};
// Checked in the dialog's order, top to bottom, so the first refusal is the
// first bad field the user sees.
constexpr NumberField kMinimumOpen = {IDC_PREF_MINIMUM_OPEN, "Ignore document opened less than", 0, kMaxByteMinutes};
constexpr NumberField kBillingRate = {IDC_PREF_BILLING_RATE, "Billing Rate", 0, kMaxBillingRate};
// A block of 0 minutes cannot divide time into blocks.
constexpr NumberField kTimeBlock = {IDC_PREF_TIME_BLOCK, "Time block", 1, kMaxMinutesSetting};
constexpr NumberField kRoundTo = {IDC_PREF_ROUND_TO, "Round time to", 0, kMaxMinutesSetting};
// 0 switches idle detection off.
constexpr NumberField kIdle = {IDC_PREF_IDLE, "Idle time interval", 0, kMaxByteMinutes};

void ShowNumber(HWND dialog, int control, long value) {
    char text[16];
    snprintf(text, sizeof text, "%ld", value);
    SetDlgItemTextA(dialog, control, text);
}

void Check(HWND dialog, int control, bool on) { CheckDlgButton(dialog, control, on ? BST_CHECKED : BST_UNCHECKED); }
uint8_t IsChecked(HWND dialog, int control) { return IsDlgButtonChecked(dialog, control) == BST_CHECKED ? 1 : 0; }

// A whole decimal number, spaces around it allowed; false for anything else.
bool ParseWholeNumber(const char* text, long* value) {
    while (*text == ' ') ++text;
    const char* digits = text;
    while (isdigit(static_cast<unsigned char>(*text))) ++text;
    size_t count = static_cast<size_t>(text - digits);
    while (*text == ' ') ++text;
    if (count == 0 || count > kMaxDigits || *text != '\0') return false;
    *value = strtol(digits, nullptr, 10);
    return true;
}

void Refuse(HWND dialog, int control, const char* message) {
    g_seams.messageBox(dialog, message, kPreferencesCaption, MB_OK | MB_ICONEXCLAMATION);
    HWND edit = GetDlgItem(dialog, control);
    SetFocus(edit);
    SendMessageA(edit, EM_SETSEL, 0, -1);
}

bool ReadNumber(HWND dialog, const NumberField& field, long* value) {
    char text[64] = "";
    GetDlgItemTextA(dialog, field.control, text, sizeof text);
    if (ParseWholeNumber(text, value) && *value >= field.minimum && *value <= field.maximum) return true;
    char message[256];
    snprintf(message, sizeof message, "Please enter a whole number from %ld to %ld for \"%s\".", field.minimum,
             field.maximum, field.label);
    Refuse(dialog, field.control, message);
    return false;
}

}  // namespace

void ShowPreferencesControls(HWND dialog, const Preferences& prefs) {
    // The two minute bytes are counts: shown as unsigned numbers.
    ShowNumber(dialog, IDC_PREF_MINIMUM_OPEN, static_cast<uint8_t>(prefs.minimumOpenMinutes));
    ShowNumber(dialog, IDC_PREF_IDLE, static_cast<uint8_t>(prefs.idleMinutes));
    ShowNumber(dialog, IDC_PREF_TIME_BLOCK, static_cast<long>(prefs.timeBlockMinutes));
    ShowNumber(dialog, IDC_PREF_ROUND_TO, static_cast<long>(prefs.roundToMinutes));
    ShowNumber(dialog, IDC_PREF_BILLING_RATE, prefs.billingRate);
    Check(dialog, IDC_PREF_IGNORE_UNTOUCHED, prefs.ignoreUntouchedDocuments != 0);
    Check(dialog, IDC_PREF_IGNORE_SHORT, prefs.ignoreShortDocuments != 0);
    Check(dialog, IDC_PREF_ALLOW_TIME_EDIT, prefs.allowTimeEdit != 0);
    Check(dialog, IDC_PREF_OUTLOOK, prefs.outlookExport != 0);
    CheckRadioButton(dialog, IDC_PREF_HOURS_MINUTES, IDC_PREF_DECIMAL_HOURS,
                     prefs.workTimeDisplay ? IDC_PREF_DECIMAL_HOURS : IDC_PREF_HOURS_MINUTES);
}

bool ReadPreferencesControls(HWND dialog, Preferences* prefs) {
    long minimumOpen, rate, block, roundTo, idle;
    if (!ReadNumber(dialog, kMinimumOpen, &minimumOpen) || !ReadNumber(dialog, kBillingRate, &rate) ||
        !ReadNumber(dialog, kTimeBlock, &block) || !ReadNumber(dialog, kRoundTo, &roundTo) ||
        !ReadNumber(dialog, kIdle, &idle))
        return false;
    if (roundTo > block) {
        // A remainder can never reach it: every partial block would be dropped.
        char message[256];
        snprintf(message, sizeof message, "\"Round time to\" cannot be more than the time block (%ld minutes).", block);
        Refuse(dialog, IDC_PREF_ROUND_TO, message);
        return false;
    }
    prefs->minimumOpenMinutes = static_cast<int8_t>(minimumOpen);
    prefs->billingRate = static_cast<int16_t>(rate);
    prefs->timeBlockMinutes = static_cast<uint32_t>(block);
    prefs->roundToMinutes = static_cast<uint32_t>(roundTo);
    prefs->idleMinutes = static_cast<int8_t>(idle);
    prefs->ignoreUntouchedDocuments = IsChecked(dialog, IDC_PREF_IGNORE_UNTOUCHED);
    prefs->ignoreShortDocuments = IsChecked(dialog, IDC_PREF_IGNORE_SHORT);
    prefs->allowTimeEdit = IsChecked(dialog, IDC_PREF_ALLOW_TIME_EDIT);
    prefs->outlookExport = IsChecked(dialog, IDC_PREF_OUTLOOK);
    prefs->workTimeDisplay = IsChecked(dialog, IDC_PREF_HOURS_MINUTES) ? 0 : 1;
    return true;
}
