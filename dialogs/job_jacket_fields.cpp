// Reading and preparing the Job Jacket's fields: the job data, the billing
// time and the client combo box.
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
#include "foundation/preferences.h"
#include "foundation/text.h"
#include "foundation/win_helpers.h"
#include "resources/job_jacket_ids.h"
#include "resources/string_ids.h"

namespace {

constexpr int kItemTextSize = 255;  // what GetItemText reads, with the terminator

// What the user last typed into the client combo; completion runs only when
// the text grew beyond it, so Backspace and Delete are left alone.
std::string s_typedClient;

bool BillingIsRead() {
    return g_preferences.captureMode == kCaptureAskWhenClosed || g_requestKind != kRequestJobJacket;
}

uint32_t ReadNumber(HWND dialog, int id) {
    char text[kItemTextSize] = "";
    GetItemText(dialog, id, text);
    int32_t value = 0;
    TextToLong(text, &value);
    return value < 0 ? 0 : static_cast<uint32_t>(value);
}

// Reads a text field of at most `max` characters into `field`; false (the
// field pointed out) when it is empty or longer.
bool ReadJobText(HWND dialog, int id, char* field, size_t fieldSize) {
    char text[kItemTextSize] = "";
    GetItemText(dialog, id, text);
    size_t length = strlen(text);
    if (length == 0 || length > fieldSize - 1) {
        RejectDialogField(dialog, id, false);
        // A combo box selects its edit part's text by its own message.
        if (id == IDC_JJ_CLIENT) SendDlgItemMessageA(dialog, id, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
        return false;
    }
    memset(field, 0, fieldSize);
    memcpy(field, text, length);
    return true;
}

}  // namespace

void LimitJobJacketFields(HWND dialog) {
    SendDlgItemMessageA(dialog, IDC_JJ_DESCRIPTION, EM_LIMITTEXT, kJobFieldMax, 0);
    SendDlgItemMessageA(dialog, IDC_JJ_CLIENT, CB_LIMITTEXT, kJobFieldMax, 0);
    SendDlgItemMessageA(dialog, IDC_JJ_TASK, EM_LIMITTEXT, kJobFieldMax, 0);
    SendDlgItemMessageA(dialog, IDC_JJ_COMMENT, EM_LIMITTEXT, kCommentMax, 0);
}

void EnableBillingEdits(HWND dialog, bool manualTask) {
    bool read = manualTask || g_preferences.captureMode == kCaptureAskWhenClosed;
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
    LRESULT found = CB_ERR;
    if (client && client[0]) {
        // CB_FINDSTRINGEXACT ignores case and matches the whole entry.
        found = SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(client));
    }
    SendMessageA(combo, CB_SETCURSEL, found == CB_ERR ? static_cast<WPARAM>(-1) : static_cast<WPARAM>(found), 0);
    g_clientSelection = found == CB_ERR ? 0 : static_cast<int32_t>(found) + 1;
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
    record->state = kDocHasJobData;
    TaskRecord& task = record->task;
    if (g_requestKind != kRequestJobJacket) {
        char text[kItemTextSize] = "";
        GetItemText(dialog, IDC_JJ_DESCRIPTION, text);
        if (strlen(text) > kJobFieldMax) {
            RejectDialogField(dialog, IDC_JJ_DESCRIPTION, false);
            return false;
        }
        if (!text[0]) CopyText(text, LoadResourceString(kStrUndefinedDescription));
        memset(task.description, 0, sizeof task.description);
        CopyText(task.description, text);
    }
    if (!ReadJobText(dialog, IDC_JJ_CLIENT, task.client, sizeof task.client)) return false;
    if (!ReadJobText(dialog, IDC_JJ_TASK, task.jobNumber, sizeof task.jobNumber)) return false;
    char comment[kItemTextSize] = "";
    GetItemText(dialog, IDC_JJ_COMMENT, comment);
    memset(task.comment, 0, sizeof task.comment);
    CopyText(task.comment, comment);
    if (BillingIsRead())
        record->billingSeconds = HoursMinutesToSeconds(ReadNumber(dialog, IDC_JJ_HOURS), ReadNumber(dialog, IDC_JJ_MINUTES));
    // The list's spelling of a known client goes into the record before the
    // current task is taken from it, so both carry the same text.
    // A client list that cannot be stored is reported; the task is still booked.
    if (AddClientIfNew(GetDlgItem(dialog, IDC_JJ_CLIENT), task.client)) SaveClientListOrReport(dialog);
    g_currentTask = task;
    return true;
}
