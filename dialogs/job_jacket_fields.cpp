// Reading and preparing the Job Jacket's fields: the job data, the billing
// time and the client combo box.
#include <cstdio>
#include <cstring>
#include <string>

#include "capture/request_queue.h"
#include "capture/task_table.h"
#include "database/client_tables.h"
#include "database/table_set.h"
#include "dialogs/edit_client_list.h"
#include "dialogs/job_jacket.h"
#include "dialogs/job_jacket_parts.h"
#include "dialogs/list_helpers.h"
#include "foundation/figures.h"
#include "foundation/preferences.h"
#include "foundation/seams.h"
#include "foundation/session_state.h"
#include "foundation/text.h"
#include "foundation/win_helpers.h"
#include "resources/job_jacket_ids.h"
#include "resources/string_ids.h"

namespace {

constexpr int kItemTextSize = 255;  // what GetItemText reads, with the terminator
constexpr char kCaption[] = "Hourloom";

static_assert(kClientNameMax == kJobTextMax, "a client name fills a task's client field");

// The task history keeps billing seconds as a signed 32-bit number, so no
// task may bill more: 596523 hours 14 minutes in whole minutes.
constexpr uint64_t kMaxBillingSeconds = INT32_MAX;
constexpr uint64_t kMaxBillingHours = kMaxBillingSeconds / 3600;
// More than a day for one task is more likely a slip of the keyboard than
// work done: it is booked only when the user confirms it.
constexpr uint64_t kWorkingRangeSeconds = 24 * 3600;

constexpr char kHoursNotANumber[] =
    "The billing hours must be a whole number, typed in digits only (for example 2). "
    "Leave the field empty for no hours.";
constexpr char kMinutesNotANumber[] =
    "The billing minutes must be a whole number, typed in digits only (for example 30). "
    "Leave the field empty for no minutes.";

// What the user last typed into the client combo; completion runs only when
// the text grew beyond it, so Backspace and Delete are left alone.
std::string s_typedClient;
// Whether the last refusal has been explained to the user already.
bool s_refusalExplained;

bool BillingIsRead() {
    return g_shownRequest.captureMode == kCaptureAskWhenClosed || g_shownRequest.kind != kRequestJobJacket;
}

// Points the field out and tells the user what to correct in it.
bool Refuse(HWND dialog, int id, const char* text) {
    RejectDialogField(dialog, id, false);
    g_seams.messageBox(dialog, text, kCaption, MB_OK | MB_ICONEXCLAMATION);
    s_refusalExplained = true;
    return false;
}

// Reads a text field without the blanks around it into `out`. False (the
// field pointed out) when a required field is empty, or when the text is
// longer than every store of a task holds: it is refused rather than cut.
bool ReadTaskText(HWND dialog, int id, const char* fieldName, size_t max, bool required, std::string* out) {
    *out = TrimBlanks(WholeItemText(dialog, id));
    if (required && out->empty()) {
        RejectDialogField(dialog, id, false);
        return false;
    }
    if (out->size() > max) {
        RefuseTooLongText(dialog, id, fieldName, max, out->size());
        s_refusalExplained = true;
        return false;
    }
    return true;
}

void PutTaskText(char* field, size_t size, const std::string& text) {
    memset(field, 0, size);
    CopyText(field, size, text.c_str());
}

// A billing field holds digits only (blanks around them aside); an empty one
// counts 0. The value stops growing past any bookable amount, so no number
// of digits can wrap it.
bool ParseBillingNumber(const std::string& typed, uint64_t* value) {
    *value = 0;
    for (char c : TrimBlanks(typed)) {
        if (c < '0' || c > '9') return false;
        if (*value <= kMaxBillingSeconds) *value = *value * 10u + static_cast<uint64_t>(c - '0');
    }
    return true;
}

bool BillingIsTyped(HWND dialog) {
    return IsWindowEnabled(GetDlgItem(dialog, IDC_JJ_HOURS)) || IsWindowEnabled(GetDlgItem(dialog, IDC_JJ_MINUTES));
}

bool ConfirmLongTask(HWND dialog, uint64_t seconds) {
    char text[256];
    snprintf(text, sizeof text,
             "The billing time of %lu hours %lu minutes is more than 24 hours for one task.\n\n"
             "Book it as it stands? Choose No to correct it.",
             static_cast<unsigned long>(seconds / 3600), static_cast<unsigned long>(seconds % 3600 / 60));
    return g_seams.messageBox(dialog, text, kCaption, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

// The billing time of the hours and minutes edits. False, with the field to
// correct pointed out and the reason told, for anything a booking cannot
// hold, and for more than a working day that the user does not confirm.
bool ReadBillingTime(HWND dialog, uint32_t* seconds) {
    uint64_t hours = 0, minutes = 0;
    if (!ParseBillingNumber(WholeItemText(dialog, IDC_JJ_HOURS), &hours))
        return Refuse(dialog, IDC_JJ_HOURS, kHoursNotANumber);
    if (!ParseBillingNumber(WholeItemText(dialog, IDC_JJ_MINUTES), &minutes))
        return Refuse(dialog, IDC_JJ_MINUTES, kMinutesNotANumber);
    char text[256];
    if (hours > kMaxBillingHours) {
        snprintf(text, sizeof text, "The billing hours can be at most %lu for one task.",
                 static_cast<unsigned long>(kMaxBillingHours));
        return Refuse(dialog, IDC_JJ_HOURS, text);
    }
    // Minutes above 59 are taken as they are.
    const uint64_t total = hours * 3600u + minutes * 60u;
    if (total > kMaxBillingSeconds) {
        snprintf(text, sizeof text,
                 "The billing time can be at most %lu hours %lu minutes for one task. "
                 "Please correct the billing minutes.",
                 static_cast<unsigned long>(kMaxBillingHours),
                 static_cast<unsigned long>(kMaxBillingSeconds % 3600 / 60));
        return Refuse(dialog, IDC_JJ_MINUTES, text);
    }
    // A time the program measured and the user could not change is not asked about.
    if (total > kWorkingRangeSeconds && BillingIsTyped(dialog) && !ConfirmLongTask(dialog, total)) {
        RejectDialogField(dialog, hours * 3600u > kWorkingRangeSeconds ? IDC_JJ_HOURS : IDC_JJ_MINUTES, false);
        s_refusalExplained = true;
        return false;
    }
    *seconds = static_cast<uint32_t>(total);
    return true;
}

}  // namespace

bool FieldRefusalExplained() { return s_refusalExplained; }

void EnableBillingEdits(HWND dialog, bool manualTask) {
    bool read = manualTask || g_shownRequest.captureMode == kCaptureAskWhenClosed;
    BOOL enable = (g_preferences.allowTimeEdit && read) ? TRUE : FALSE;
    EnableWindow(GetDlgItem(dialog, IDC_JJ_HOURS), enable);
    EnableWindow(GetDlgItem(dialog, IDC_JJ_MINUTES), enable);
}

void ShowBillingTime(HWND dialog, uint32_t elapsedSeconds) {
    uint32_t hours = 0, minutes = 0;
    RoundBillingTime(elapsedSeconds, &hours, &minutes);
    // A task shorter than the round-to minutes still bills them; a longer one
    // keeps its rounding (a whole hour stays a whole hour).
    if (hours == 0 && minutes < g_preferences.roundToMinutes) minutes = g_preferences.roundToMinutes;
    SetDlgItemInt(dialog, IDC_JJ_HOURS, hours, FALSE);
    SetDlgItemInt(dialog, IDC_JJ_MINUTES, minutes, FALSE);
}

void PreselectClient(HWND dialog, const char* client) {
    HWND combo = GetDlgItem(dialog, IDC_JJ_CLIENT);
    int32_t found = FindComboItemExact(combo, client);
    SendMessageA(combo, CB_SETCURSEL, found < 0 ? static_cast<WPARAM>(-1) : static_cast<WPARAM>(found), 0);
    g_clientSelection = found < 0 ? 0 : found + 1;
}

void ResetClientTyping() { s_typedClient.clear(); }

void OnClientComboNotify(HWND dialog, WORD code) {
    HWND combo = GetDlgItem(dialog, IDC_JJ_CLIENT);
    if (code == CBN_SELCHANGE) {
        LRESULT selected = SendMessageA(combo, CB_GETCURSEL, 0, 0);
        int32_t selection = selected == CB_ERR ? 0 : static_cast<int32_t>(selected) + 1;
        if (selection == g_clientSelection) return;
        g_clientSelection = selection;
        char entry[kItemTextSize] = "";
        if (selected != CB_ERR && SendMessageA(combo, CB_GETLBTEXTLEN, selected, 0) < kItemTextSize)
            SendMessageA(combo, CB_GETLBTEXT, selected, reinterpret_cast<LPARAM>(entry));
        s_typedClient = entry;
        return;
    }
    if (code != CBN_EDITCHANGE) return;
    char text[kItemTextSize] = "";
    GetItemText(dialog, IDC_JJ_CLIENT, text);
    bool grew = strlen(text) > s_typedClient.size();
    s_typedClient = text;
    if (grew) TypeAheadClient(dialog, IDC_JJ_CLIENT, g_clientList, text);
}

bool ReadJobJacketFields(HWND dialog, DocumentRecord* record) {
    s_refusalExplained = false;
    // Every field is checked before any is taken, so a refusal leaves the
    // record, the current task and the client list as they were. The texts
    // lose their surrounding blanks here, once, so the task history and the
    // journal get the same text.
    const bool manual = g_shownRequest.kind != kRequestJobJacket;
    std::string description, client, jobNumber, comment;
    if (manual && !ReadTaskText(dialog, IDC_JJ_DESCRIPTION, "Description field", kJobTextMax, false, &description))
        return false;
    if (!ReadTaskText(dialog, IDC_JJ_CLIENT, "Client field", kJobTextMax, true, &client)) return false;
    if (!ReadTaskText(dialog, IDC_JJ_TASK, "Task field", kJobTextMax, true, &jobNumber)) return false;
    if (!ReadTaskText(dialog, IDC_JJ_COMMENT, "Comment field", kCommentTextMax, false, &comment)) return false;
    uint32_t billingSeconds = record->billingSeconds;
    if (BillingIsRead() && !ReadBillingTime(dialog, &billingSeconds)) return false;

    record->state = kDocHasJobData;
    record->billingSeconds = billingSeconds;
    TaskRecord& task = record->task;
    if (manual) {
        if (description.empty()) description = LoadResourceString(kStrUndefinedDescription);
        PutTaskText(task.description, sizeof task.description, description);
    }
    PutTaskText(task.client, sizeof task.client, client);
    PutTaskText(task.jobNumber, sizeof task.jobNumber, jobNumber);
    PutTaskText(task.comment, sizeof task.comment, comment);
    // The list's spelling of a known client goes into the record before the
    // current task is taken from it, so both carry the same text.
    // A client list that cannot be stored is reported; the task is still booked.
    if (AddClientIfNew(GetDlgItem(dialog, IDC_JJ_CLIENT), task.client)) SaveClientListOrReport(dialog);
    g_currentTask = task;
    return true;
}
