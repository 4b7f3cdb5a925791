// Stand-ins for a tracked application's windows, made in the test process:
// any class name ("OpusApp", "MDIClient", "Afx:00400000:b:...") and any title,
// nested as the application nests its frame, MDI client and document windows.
// The windows are hidden; searches by class, title and Z order see them as
// they see the real application's.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

class FakeAppWindow {
public:
    // A top-level frame window.
    FakeAppWindow(const std::string& className, const std::string& title);
    // Destroys the frame and everything under it.
    ~FakeAppWindow();
    FakeAppWindow(const FakeAppWindow&) = delete;
    FakeAppWindow& operator=(const FakeAppWindow&) = delete;

    HWND hwnd() const { return frame_; }
    // A child of `parent` (the frame or a window under it), put in front of
    // its siblings: the window created last is the one a search meets first,
    // as the active document window of an MDI application is.
    HWND AddChild(HWND parent, const std::string& className, const std::string& title);
    HWND AddChild(const std::string& className, const std::string& title) { return AddChild(frame_, className, title); }

    // Builds a tree from lines of "depth, class, title": depth 1 is a child
    // of the frame, depth n+1 a child of the last window of depth n. Returns
    // the handles in the order of the lines.
    struct Line {
        int depth;
        std::string className;
        std::string title;
    };
    std::vector<HWND> AddTree(const std::vector<Line>& lines);

private:
    HWND MakeWindow(const std::string& className, const std::string& title, HWND parent);
    std::vector<std::string> classes_;  // registered for this window tree, released with it
    HWND frame_;
};

// Registers a window class of that name with a plain window procedure, so a
// window of any application's class can be made; the fake windows count its
// users and unregister it when the last one goes.
void RegisterFakeClass(const std::string& className);
