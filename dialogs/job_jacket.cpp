// The two Job Jacket dialogs: one for a tracked document's task, one for a
// manual task whose description the user types.
#include "dialogs/job_jacket.h"

#include <cstring>

#include "foundation/app_state.h"
#include "capture/cache_file.h"
#include "capture/crash_points.h"
#include "capture/document_list.h"
#include "capture/plugin_host.h"
#include "capture/request_queue.h"
#include "capture/task_table.h"
#include "capture/tracker.h"
#include "database/db_table.h"
#include "dialogs/edit_client_list.h"
#include "dialogs/job_jacket_parts.h"
#include "dialogs/list_helpers.h"
#include "foundation/garray.h"
#include "foundation/memory.h"
#include "foundation/preferences.h"
#include "foundation/seams.h"
#include "foundation/session_state.h"
#include "foundation/text.h"
#include "foundation/win_helpers.h"
#include "foundation/window_utils.h"
#include "resources/job_jacket_ids.h"

int32_t g_clientSelection;
JobJacketDialogFn g_jobJacketDialog = RunJobJacketDialog;

namespace {

constexpr int kAppIconPixels = 34;
constexpr char kHomePage[] = "https://www.hourloom.com/";
constexpr char kIncompleteText[] = "Please fill out the dialog.";
constexpr char kIncompleteCaption[] = "Dialog Incomplete";
constexpr INT_PTR kCaptured = IDOK;
constexpr int kTypedTextSize = 255;  // what GetItemText reads, with the terminator

// The dialog with a description puts the caret after the quick task name at
// its first paint, once the edit has shown its text.
bool s_firstPaint;

// The request a Job Jacket shows is kept by the dialog itself: should
// anything name another request in g_shownRequest while it is up, its own
// answer still goes to its own task.
void KeepShownRequest(HWND dialog, LPARAM request) { SetWindowLongPtrA(dialog, DWLP_USER, request); }

// Names the dialog's own request in g_shownRequest again before it acts.
void PutBackShownRequest(HWND dialog) {
    const auto* shown = reinterpret_cast<const CaptureRequest*>(GetWindowLongPtrA(dialog, DWLP_USER));
    if (shown) g_shownRequest = *shown;
}

// A field left empty is pointed out here; the field reader has told the user
// about anything else it refused.
void ReportIncomplete() {
    if (!FieldRefusalExplained()) g_seams.messageBox(nullptr, kIncompleteText, kIncompleteCaption, MB_OK);
}

void ShowAppIcon(HWND dialog) {
    HWND icon = GetDlgItem(dialog, IDC_JJ_APP_ICON);
    SetWindowPos(icon, nullptr, 0, 0, kAppIconPixels, kAppIconPixels,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSENDCHANGING);
    HGLOBAL descriptors = g_pluginArrays[0];
    GlobalLockGuard lock(descriptors);
    int32_t app = g_shownRequest.document.app;
    if (!lock || app < 0 || app >= lock.as<GArrayHeader>()->count) return;
    auto* descriptor = static_cast<PluginDescriptor*>(AryElement(lock.get(), static_cast<uint32_t>(app)));
    if (descriptor->icon) SendMessageA(icon, STM_SETICON, reinterpret_cast<WPARAM>(descriptor->icon), 0);
}

void RefillClients(HWND dialog) {
    FillClientCombo(dialog, IDC_JJ_CLIENT);
    LRESULT selected = SendDlgItemMessageA(dialog, IDC_JJ_CLIENT, CB_GETCURSEL, 0, 0);
    g_clientSelection = selected == CB_ERR ? 0 : static_cast<int32_t>(selected) + 1;
}

void OpenDocumentDialog(HWND dialog) {
    DocumentRecord copy;
    memset(&copy, 0, sizeof copy);
    ReadDocument(g_shownRequest.document.app, ShownDocumentIndex(), &copy);
    const TaskRecord& task = g_shownRequest.task;
    EnableBillingEdits(dialog, false);
    if (g_shownRequest.captureMode == kCaptureAskWhenClosed) ShowBillingTime(dialog, copy.elapsedMs / 1000);
    SetItemText(dialog, IDC_JJ_TASK, MemberText(task.jobNumber).c_str());
    SetItemText(dialog, IDC_JJ_DESCRIPTION, MemberText(copy.name).c_str());
    SetItemText(dialog, IDC_JJ_COMMENT, MemberText(task.comment).c_str());
    ShowAppIcon(dialog);
    FillClientCombo(dialog, IDC_JJ_CLIENT);
    PreselectClient(dialog, MemberText(task.client).c_str());
    ResetClientTyping();
    EnableWindow(GetDlgItem(dialog, IDC_JJ_ADD_CLIENT), TRUE);
    CenterWindowOver(dialog, g_mainWindow);
}

void OpenManualDialog(HWND dialog) {
    s_firstPaint = true;
    EnableBillingEdits(dialog, true);
    memset(&g_manualTaskRecord, 0, sizeof g_manualTaskRecord);
    // A stop books the clock's span as it stood at the stop, even when the
    // clock was started again before this dialog came.
    const ManualSpan& span = g_shownRequest.manual;
    bool stopping = g_shownRequest.kind == kRequestStopManual;
    time_t now = g_seams.calendarNow();
    g_manualTaskRecord.start = static_cast<uint32_t>(stopping ? span.start : now);
    g_manualTaskRecord.end = static_cast<uint32_t>(stopping ? span.stop : now);
    RefillClients(dialog);
    ResetClientTyping();
    SetItemText(dialog, IDC_JJ_COMMENT, MemberText(g_shownRequest.task.comment).c_str());
    SetItemText(dialog, IDC_JJ_DESCRIPTION, "");
    if (stopping) ShowBillingTime(dialog, span.elapsedMs / 1000);
    EnableWindow(GetDlgItem(dialog, IDC_JJ_ADD_CLIENT), TRUE);
    if (span.quickTaskName[0])
        SetItemText(dialog, IDC_JJ_DESCRIPTION, (MemberText(span.quickTaskName) + ": ").c_str());
    CenterWindowOver(dialog, g_mainWindow);
}

// A document that is gone leaves nothing to assign, a booked one is never
// booked twice, and a booking that began books what it began with. True
// when the dialog was ended so.
bool EndWithoutAnswer(HWND dialog, int32_t app, int32_t doc, DocumentRecord* listed) {
    if (!ReadDocument(app, doc, listed) || (listed->state & kDocBooked)) {
        EndDialog(dialog, IDCANCEL);
        return true;
    }
    if (!(listed->state & kDocBooking)) return false;
    CaptureBusyGuard booking;
    FinishTask(app, doc, nullptr);
    EndDialog(dialog, kCaptured);
    return true;
}

// The document's task with what the dialog set; the dialog's request
// decides whether the answer books it. Runs with the capture timer held off,
// so the table stays still from the look-up to the booking.
void BookDocumentAnswer(HWND dialog, const DocumentRecord& answer) {
    CaptureBusyGuard booking;
    int32_t app = g_shownRequest.document.app;
    int32_t doc = ShownDocumentIndex();
    DocumentRecord listed;
    if (EndWithoutAnswer(dialog, app, doc, &listed)) return;
    // Only what the dialog set goes back: the tracker counts into the listed
    // record while the dialog is up.
    ChangeDocument(app, doc, [&](DocumentRecord& record) {
        record.state = answer.state;
        record.task = answer.task;
        record.billingSeconds = answer.billingSeconds;
        listed = record;
    });
    // Asked for when it closed, or closed while its Job Jacket was up: with
    // its job data now, it is booked as any closed document with job data is.
    if (g_shownRequest.captureMode == kCaptureAskWhenClosed || !listed.windows) {
        // Finishing books the task, its history row included. A task that
        // cannot be booked now is kept and booked later; the user hears why
        // once the dialog is closed.
        AddToDayTotal(listed.billingSeconds);
        FinishTask(app, doc, nullptr);
    } else {
        // The table keeps the job data before the history does: a run that
        // ends now puts the task before the user again at the next start,
        // and that capture completes the same row.
        SaveTaskTable(true);
        SaveTaskRecord(listed, app);
    }
    CrashPoint("jacket-captured");
    EndDialog(dialog, kCaptured);
}

void CaptureDocumentTask(HWND dialog) {
    DocumentRecord copy;
    if (EndWithoutAnswer(dialog, g_shownRequest.document.app, ShownDocumentIndex(), &copy)) return;
    // The fields may ask the user (a long billing time, a client list that
    // cannot be stored): the capture goes on under those questions.
    if (!ReadJobJacketFields(dialog, &copy)) {
        ReportIncomplete();
        return;
    }
    BookDocumentAnswer(dialog, copy);
}

void CaptureManualTask(HWND dialog) {
    DocumentRecord copy = g_manualTaskRecord;
    if (!ReadJobJacketFields(dialog, &copy)) {
        ReportIncomplete();
        return;
    }
    // The history and the journal book the clock's span; a stop before the
    // start books none.
    copy.elapsedMs = copy.end > copy.start ? (copy.end - copy.start) * 1000 : 0;
    AddToDayTotal(copy.billingSeconds);
    // The booking writes the task's row and its journal; a task that cannot
    // be booked now is kept and booked later, and the user hears why once
    // the dialog is closed.
    {
        CaptureBusyGuard booking;
        FinishTask(kNoIndex, kNoIndex, &copy);
    }
    EndDialog(dialog, kCaptured);
}

// The client list editor is owned by the Job Jacket, which stays disabled
// while it is open; afterwards the combo shows the edited list, and a client
// name the user had typed there (not a listed one) is kept.
void AddClientPressed(HWND dialog) {
    if (g_editClientListOpen) return;
    char typed[kTypedTextSize] = "";
    GetItemText(dialog, IDC_JJ_CLIENT, typed);
    ShowEditClientListDialog(dialog);
    SetActiveWindow(dialog);
    RefillClients(dialog);
    if (SendDlgItemMessageA(dialog, IDC_JJ_CLIENT, CB_GETCURSEL, 0, 0) == CB_ERR)
        SetItemText(dialog, IDC_JJ_CLIENT, typed);
}

bool OnCommonCommand(HWND dialog, WORD id, WORD code) {
    switch (id) {
    case IDCANCEL: EndDialog(dialog, IDCANCEL); return true;
    case IDC_JJ_CLIENT: OnClientComboNotify(dialog, code); return true;
    case IDC_JJ_ADD_CLIENT: AddClientPressed(dialog); return true;
    case IDC_JJ_LOGO:
        if (code == STN_CLICKED) OpenWebPage(kHomePage);
        return true;
    default: return false;
    }
}

void PutCaretAfterQuickTask(HWND dialog) {
    s_firstPaint = false;
    const char* name = g_shownRequest.manual.quickTaskName;
    if (!name[0]) return;
    WPARAM end = strnlen(name, sizeof g_shownRequest.manual.quickTaskName) + 2;  // the name and ": "
    SendDlgItemMessageA(dialog, IDC_JJ_DESCRIPTION, EM_SETSEL, end, static_cast<LPARAM>(end));
}

}  // namespace

void OnJobJacketCommand(HWND dialog, WORD id, WORD code) {
    if (id == IDOK) CaptureDocumentTask(dialog);
    else OnCommonCommand(dialog, id, code);
}

void OnJobJacketWithDescriptionCommand(HWND dialog, WORD id, WORD code) {
    if (id == IDOK) {
        CaptureManualTask(dialog);
        return;
    }
    // The person cancels the stopped clock's task: it is not kept for a
    // later start either. After the session's end no person is there to
    // cancel: it stays for the next start.
    const ManualSpan& span = g_shownRequest.manual;
    if (id == IDCANCEL && g_shownRequest.kind == kRequestStopManual && !g_sessionEnded &&
        ForgetStoppedManualTask(span.start, span.stop))
        SaveTaskTable(true);
    OnCommonCommand(dialog, id, code);
}

INT_PTR CALLBACK JobJacketDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        KeepShownRequest(dialog, lParam);
        OpenDocumentDialog(dialog);
        return TRUE;
    case WM_DESTROY: DeleteStaticBitmap(dialog, IDC_JJ_LOGO); return FALSE;
    case WM_COMMAND:
        PutBackShownRequest(dialog);
        OnJobJacketCommand(dialog, LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_PAINT: PaintJobJacketSkin(dialog); return TRUE;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        return JobJacketControlColor(reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam), IDC_JJ_APP_ICON);
    default: return FALSE;
    }
}

INT_PTR CALLBACK JobJacketWithDescriptionDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        KeepShownRequest(dialog, lParam);
        OpenManualDialog(dialog);
        return TRUE;
    case WM_DESTROY: DeleteStaticBitmap(dialog, IDC_JJ_LOGO); return FALSE;
    case WM_COMMAND:
        PutBackShownRequest(dialog);
        OnJobJacketWithDescriptionCommand(dialog, LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_PAINT:
        PaintJobJacketSkin(dialog);
        if (s_firstPaint) PutCaretAfterQuickTask(dialog);
        return TRUE;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        return JobJacketControlColor(reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam), 0);
    default: return FALSE;
    }
}

JobJacketAnswer RunJobJacketDialog(HWND owner) {
    CaptureRequest shown = g_shownRequest;
    LPARAM request = reinterpret_cast<LPARAM>(&shown);
    if (shown.kind == kRequestJobJacket) {
        INT_PTR result =
            DialogBoxParamA(g_instance, MAKEINTRESOURCEA(IDD_JOB_JACKET), owner, JobJacketDialogProc, request);
        return result == kCaptured ? JobJacketAnswer::kCaptured : JobJacketAnswer::kCancelled;
    }
    INT_PTR result = DialogBoxParamA(g_instance, MAKEINTRESOURCEA(IDD_JOB_JACKET_WITH_DESCRIPTION), owner,
                                     JobJacketWithDescriptionDialogProc, request);
    // The manual clock starts again from nothing after its task was shown;
    // a run of the clock begun since the request keeps its count.
    if (g_manualStartTime == shown.manual.start) g_manualElapsedMs = 0;
    if (g_mainWindow) InvalidateRect(g_mainWindow, nullptr, TRUE);
    return result == kCaptured ? JobJacketAnswer::kCaptured : JobJacketAnswer::kCancelled;
}

JobJacketAnswer ShowJobJacketDialog(HWND owner) { return g_jobJacketDialog(owner); }
