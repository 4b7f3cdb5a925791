// How the tracker tells that a listed document's window, or a running
// application's window, is gone: each check looks at the windows it knows
// first, so these cases change those windows in every way that matters and
// compare with what a look over the whole desktop would decide.
#include <cctype>
#include <string>
#include <tuple>

#include "capture/plugin_host.h"
#include "tracker_fixture.h"

namespace {

enum class Change {
    None,
    WindowDestroyed,
    FrameDestroyed,
    WindowMadeMessageOnly,
    FrameMadeMessageOnly,
    WindowShowsAnotherDocument,
    WindowMovedIntoAnotherFrame,
};

struct ListedWindowCase {
    const char* label;
    Change change;
    bool closedWhenCurrent;  // the application in front is pruned
    bool closedAsWord;       // pruned as Word is, whatever is in front
    bool neighbourClosed;    // the other document of the same frame
};

const ListedWindowCase kListedWindowCases[] = {
    {"nothing changes", Change::None, false, false, false},
    {"its window is destroyed, the frame stays", Change::WindowDestroyed, true, true, false},
    {"its frame is destroyed", Change::FrameDestroyed, true, true, true},
    {"its window leaves the desktop", Change::WindowMadeMessageOnly, true, true, false},
    {"its frame leaves the desktop", Change::FrameMadeMessageOnly, true, true, true},
    // The document's name is taken from the title; Word's windows count by place only.
    {"its window shows another document", Change::WindowShowsAnotherDocument, true, false, false},
    {"its window moves into another frame", Change::WindowMovedIntoAnotherFrame, false, false, false},
};

class ListedWindow : public TrackerTest,
                     public ::testing::WithParamInterface<std::tuple<bool, ListedWindowCase>> {
protected:
    // Two documents in one frame, each listed with its own window, and a
    // second frame of the same application in front.
    void SetUp() override {
        TrackerTest::SetUp();
        frame_ = Open(kWriter, "A.qxd");
        first_ = DocumentWindowOf(frame_);
        second_ = CreateWindowExA(0, "XPressMDI", "B.qxd", WS_CHILD, 0, 0, 10, 10, frame_, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
        // The plug-in takes the frame's first document window: put each on top in turn.
        SetWindowPos(second_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        PollWith(frame_, 500, 30);
        SetWindowPos(first_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        PollWith(frame_, 500, 30);
        other_ = Open(kWriter, "Other.qxd");
        PollWith(other_, 500, 30);
        ASSERT_EQ(IndexOf(kWriter, "A.qxd"), 0);
        ASSERT_EQ(IndexOf(kWriter, "B.qxd"), 1);
    }

    void Apply(Change change) {
        switch (change) {
            case Change::None: break;
            case Change::WindowDestroyed: DestroyWindow(first_); break;
            case Change::FrameDestroyed: DestroyWindow(frame_); break;
            case Change::WindowMadeMessageOnly: SetParent(first_, HWND_MESSAGE); break;
            case Change::FrameMadeMessageOnly: SetParent(frame_, HWND_MESSAGE); break;
            case Change::WindowShowsAnotherDocument: SetWindowTextA(first_, "C.qxd"); break;
            case Change::WindowMovedIntoAnotherFrame: SetParent(first_, other_); break;
        }
    }

    bool Closed(int index) { return Document(kWriter, index).windows == 0; }

    HWND frame_ = nullptr, first_ = nullptr, second_ = nullptr, other_ = nullptr;
};

TEST_P(ListedWindow, DocumentClosesExactlyWhenItsWindowIsNoLongerItsOwnOnTheDesktop) {
    auto [asWord, c] = GetParam();
    if (asWord) g_wordPluginIndex = Slot(kWriter);
    Apply(c.change);
    PollWith(other_, 500, 30);
    PollWith(other_, 500, 30);  // a second look decides the same
    EXPECT_EQ(Closed(0), asWord ? c.closedAsWord : c.closedWhenCurrent);
    EXPECT_EQ(Closed(1), c.neighbourClosed);
    if (first_ && IsWindow(first_) && GetParent(first_) != frame_) DestroyWindow(first_);
}

INSTANTIATE_TEST_SUITE_P(Changes, ListedWindow,
                         ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(kListedWindowCases)),
                         [](const auto& info) {
                             std::string name = std::string(std::get<0>(info.param) ? "Word_" : "Current_") +
                                                std::get<1>(info.param).label;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// The application's running window is remembered; when it changes, another
// window of the application still keeps it running, and none closes it.
enum class FrameChange { Destroyed, TitleLosesThePattern, MadeAChild };

struct RunningCase {
    const char* label;
    FrameChange change;
    bool anotherFrame;
    bool closed;
};

const RunningCase kRunningCases[] = {
    {"destroyed, another frame left", FrameChange::Destroyed, true, false},
    {"destroyed, none left", FrameChange::Destroyed, false, true},
    {"title loses the pattern, another frame left", FrameChange::TitleLosesThePattern, true, false},
    {"title loses the pattern, none left", FrameChange::TitleLosesThePattern, false, true},
    {"made a child, none left", FrameChange::MadeAChild, false, true},
};

TEST_F(TrackerTest, ApplicationStaysRunningWhileAnyOfItsWindowsIsLeft) {
    for (const RunningCase& c : kRunningCases) {
        HWND frame = Open(kWriter, "Plan.qxd");
        HWND foreign = CreateForeignWindow("Calculator");
        windows_.push_back(foreign);
        PollWith(frame, 500, 30);
        PollWith(foreign, 500, 30);  // the running window is remembered here
        HWND another = c.anotherFrame ? Open(kWriter, "Spare.qxd") : nullptr;
        switch (c.change) {
            case FrameChange::Destroyed: DestroyWindow(frame); break;
            case FrameChange::TitleLosesThePattern: SetWindowTextA(frame, "Plan.qxd - Layout"); break;
            case FrameChange::MadeAChild: SetParent(frame, foreign); break;
        }
        PollWith(foreign, 500, 30);
        int plan = IndexOf(kWriter, "Plan.qxd");
        ASSERT_GE(plan, 0) << c.label;
        EXPECT_EQ(Document(kWriter, plan).windows == 0, c.closed) << c.label;
        DestroyWindow(frame);
        if (another) DestroyWindow(another);
        PollWith(foreign, 500, 30);  // the application goes: nothing left for the next case
        RemoveFakeApplications();
    }
}

}  // namespace
