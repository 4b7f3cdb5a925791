#include "support/job_jacket_window.h"

#include <cstring>

#include "resources/job_jacket_ids.h"
#include "support/process.h"

namespace {

constexpr char kJobJacketCaption[] = "Hourloom Job Jacket";
constexpr int kComboEditId = 1001;  // the edit part of a drop-down combo box
constexpr DWORD kStepMs = 50;

// Controls of another process take their text only by the message itself.
void PutText(HWND dialog, int id, const std::string& text) {
    HWND control = GetDlgItem(dialog, id);
    HWND edit = FindWindowExA(control, nullptr, "Edit", nullptr);
    if (id == IDC_JJ_CLIENT && edit) control = edit;
    SendMessageA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Posted, not sent: a refused field answers with a message box, which the
// caller may want to see while this returns.
void Press(HWND dialog, int id) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

}  // namespace

std::string ControlText(HWND dialog, int id) {
    char text[300] = "";
    SendMessageA(GetDlgItem(dialog, id), WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return text;
}

std::vector<HWND> VisibleJobJackets(DWORD processId) {
    std::vector<HWND> jackets;
    for (HWND dialog : FindTopLevelWindows("#32770", processId)) {
        char caption[64] = "";
        GetWindowTextA(dialog, caption, sizeof caption);
        // The dialog is shown once its initialisation has filled it.
        if (strcmp(caption, kJobJacketCaption) == 0 && IsWindowVisible(dialog)) jackets.push_back(dialog);
    }
    return jackets;
}

HWND WaitForJobJacket(DWORD processId, DWORD timeoutMs) {
    for (DWORD waited = 0;; waited += kStepMs) {
        std::vector<HWND> jackets = VisibleJobJackets(processId);
        if (!jackets.empty()) return jackets.front();
        if (waited >= timeoutMs) return nullptr;
        Sleep(kStepMs);
    }
}

void CaptureJobJacket(HWND dialog, const JobJacketEntry& entry) {
    PutText(dialog, IDC_JJ_CLIENT, entry.client);
    PutText(dialog, IDC_JJ_TASK, entry.task);
    PutText(dialog, IDC_JJ_COMMENT, entry.comment);
    Press(dialog, IDOK);
}

void CancelJobJacket(HWND dialog) { Press(dialog, IDCANCEL); }

bool WaitForWindowGone(HWND window, DWORD timeoutMs) {
    for (DWORD waited = 0;; waited += kStepMs) {
        if (!IsWindow(window)) return true;
        if (waited >= timeoutMs) return false;
        Sleep(kStepMs);
    }
}
