/*
 * Runs scripted steps in this thread's modal dialogs from a thread timer. Run publishes the script
 * through a static pointer, because the timer callback carries no data of its own. The modal loop
 * that open() enters dispatches the ticks. Each tick either starts the next step, or counts idle
 * ticks and then cancels whatever dialog is open. A step that opens a dialog itself nests a modal
 * loop, so ticks keep arriving during it; inStep_ keeps those ticks from starting another step.
 */
#include "dialog_script.h"

#include <cstring>

namespace {

// 10 ms per tick times 300 ticks gives the 3 s limit.
constexpr UINT kTickMs = 10;
constexpr int kMaxIdleTicks = 300;  // 3 s without a dialog to act in
constexpr char kDialogClass[] = "#32770";

DialogScript* s_running;

struct Search {
    const char* caption;  // null: any dialog
    HWND found;
};

// Returning FALSE stops the enumeration at the first visible, enabled dialog-class window with the
// wanted caption; a null caption accepts any dialog.
BOOL CALLBACK FindDialog(HWND window, LPARAM lParam) {
    auto* search = reinterpret_cast<Search*>(lParam);
    char className[32] = "", caption[128] = "";
    GetClassNameA(window, className, sizeof className);
    GetWindowTextA(window, caption, sizeof caption);
    if (strcmp(className, kDialogClass) != 0 || !IsWindowVisible(window) || !IsWindowEnabled(window)) return TRUE;
    if (search->caption && strcmp(caption, search->caption) != 0) return TRUE;
    search->found = window;
    return FALSE;
}

HWND FindActiveDialog(const char* caption) {
    Search search = {caption, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace

DialogScript& DialogScript::In(const std::string& caption, Step step) {
    steps_.push_back({caption, std::move(step)});
    return *this;
}

bool DialogScript::Run(const std::function<void()>& open) {
    s_running = this;
    // A null window makes this a thread timer, and its WM_TIMER messages reach Tick through
    // whatever message loop is running.
    UINT_PTR timer = SetTimer(nullptr, 0, kTickMs, Tick);
    open();
    KillTimer(nullptr, timer);
    s_running = nullptr;
    return next_ == steps_.size();
}

void CALLBACK DialogScript::Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (s_running) s_running->OnTick();
}

void DialogScript::OnTick() {
    if (!inStep_ && next_ < steps_.size()) {
        HWND dialog = FindActiveDialog(steps_[next_].caption.c_str());
        if (dialog) {
            idleTicks_ = 0;
            // The step is copied and next_ advanced before it runs, so ticks arriving inside a
            // nested modal loop see this step as taken.
            Step step = steps_[next_++].step;
            inStep_ = true;
            step(dialog);
            inStep_ = false;
            return;
        }
    }
    // Steps done, a step's dialog that never came, or a step stuck in a
    // dialog it opened: cancel what is open.
    bool waiting = inStep_ || next_ < steps_.size();
    // While a step or its dialog is still awaited, cancelling waits out the full idle limit. Once
    // all steps are done, every open dialog is cancelled on the next tick.
    if (waiting && ++idleTicks_ < kMaxIdleTicks) return;
    if (HWND open = FindActiveDialog(nullptr)) {
        // Resetting the count gives the next dialog another full wait before it is cancelled.
        idleTicks_ = 0;
        ++cancelled_;
        // Posting lets the dialog close from its own loop after this tick returns.
        PostMessageA(open, WM_COMMAND, IDCANCEL, 0);
    }
}

// Text longer than the 300-byte buffer comes back cut.
std::string ItemText(HWND dialog, int id) {
    char text[300] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

void PutText(HWND dialog, int id, const std::string& text) { SetDlgItemTextA(dialog, id, text.c_str()); }

void Press(HWND dialog, int id) { SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

void PressLater(HWND dialog, int id) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

std::vector<std::string> ListBoxEntries(HWND dialog, int id) {
    std::vector<std::string> entries;
    LRESULT count = SendDlgItemMessageA(dialog, id, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        char text[300] = "";
        SendDlgItemMessageA(dialog, id, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        entries.push_back(text);
    }
    return entries;
}

std::vector<std::string> ComboEntries(HWND dialog, int id) {
    std::vector<std::string> entries;
    LRESULT count = SendDlgItemMessageA(dialog, id, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        char text[300] = "";
        SendDlgItemMessageA(dialog, id, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        entries.push_back(text);
    }
    return entries;
}
