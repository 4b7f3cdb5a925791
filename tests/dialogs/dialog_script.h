// Drives this thread's modal dialogs as a person would: a timer waits for the
// dialog a step names (visible and enabled, so a dialog disabled under
// another is not touched), runs the step in it, and moves on. Dialogs still
// open when the steps are done, or when a step's dialog never comes, are
// cancelled, so a test never hangs.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

class DialogScript {
public:
    using Step = std::function<void(HWND dialog)>;

    // Runs `step` in the next dialog captioned `caption`.
    DialogScript& In(const std::string& caption, Step step);
    // Runs `open` (which shows a modal dialog and returns when it closes)
    // while the steps run. True when every step ran.
    bool Run(const std::function<void()>& open);
    // Dialogs the script had to cancel because no step closed them.
    int cancelled() const { return cancelled_; }

private:
    struct Entry {
        std::string caption;
        Step step;
    };
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
    void OnTick();

    std::vector<Entry> steps_;
    size_t next_ = 0;
    int idleTicks_ = 0;
    bool inStep_ = false;
    int cancelled_ = 0;
};

// Control helpers for the steps.
std::string ItemText(HWND dialog, int id);
void PutText(HWND dialog, int id, const std::string& text);
void Press(HWND dialog, int id);
// Presses a button through the message queue: for a button that opens a
// modal dialog, whose loop must not run inside the step.
void PressLater(HWND dialog, int id);
std::vector<std::string> ListBoxEntries(HWND dialog, int id);
std::vector<std::string> ComboEntries(HWND dialog, int id);
