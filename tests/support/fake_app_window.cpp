#include "support/fake_app_window.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace {
// Window class names are compared without case, so "MDIClass" and "mdiClass"
// are one class: count the windows' users and unregister a class once no fake
// window uses it, so the next test can register the name its own way.
std::map<std::string, int>& ClassUsers() {
    static std::map<std::string, int> users;
    return users;
}

std::string Folded(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name;
}

void ReleaseFakeClass(const std::string& className) {
    auto found = ClassUsers().find(Folded(className));
    if (found == ClassUsers().end() || --found->second > 0) return;
    ClassUsers().erase(found);
    UnregisterClassA(className.c_str(), GetModuleHandleA(nullptr));
}
}  // namespace

void RegisterFakeClass(const std::string& className) {
    if (ClassUsers()[Folded(className)]++ > 0) return;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = className.c_str();
    // A class of ours named like a system class ("MDIClient") takes its place
    // within this program, which is what the tests want.
    RegisterClassA(&wc);
}

HWND FakeAppWindow::MakeWindow(const std::string& className, const std::string& title, HWND parent) {
    RegisterFakeClass(className);
    classes_.push_back(className);
    DWORD style = parent ? WS_CHILD : WS_OVERLAPPEDWINDOW;
    // Harmless for our own classes, and what a real MDI client would need.
    CLIENTCREATESTRUCT client = {};
    return CreateWindowExA(0, className.c_str(), title.c_str(), style, 0, 0, 200, 100, parent, nullptr,
                           GetModuleHandleA(nullptr), &client);
}

FakeAppWindow::FakeAppWindow(const std::string& className, const std::string& title)
    : frame_(MakeWindow(className, title, nullptr)) {}

FakeAppWindow::~FakeAppWindow() {
    if (frame_) DestroyWindow(frame_);
    for (const std::string& className : classes_) ReleaseFakeClass(className);
}

HWND FakeAppWindow::AddChild(HWND parent, const std::string& className, const std::string& title) {
    HWND child = MakeWindow(className, title, parent);
    if (child) SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return child;
}

std::vector<HWND> FakeAppWindow::AddTree(const std::vector<Line>& lines) {
    std::vector<HWND> made;
    std::vector<HWND> lastAtDepth{frame_};  // lastAtDepth[d]: the window lines of depth d + 1 go under
    for (const Line& line : lines) {
        bool placeable = line.depth >= 1 && line.depth <= static_cast<int>(lastAtDepth.size());
        HWND window = placeable ? AddChild(lastAtDepth[line.depth - 1], line.className, line.title) : nullptr;
        made.push_back(window);
        if (!placeable) continue;
        lastAtDepth.resize(line.depth);
        lastAtDepth.push_back(window);
    }
    return made;
}
