// End to end in capture mode "ask when closed": a document closes while one
// of the program's dialogs is up (the About box, or the closed document's own
// Job Jacket, left unanswered), and the person goes on working in another
// document. The time goes to the document worked in, and the closed document
// is booked once, with its own answer, when its Job Jacket is answered.
#include <cstring>
#include <string>
#include <vector>

#include "resources/job_jacket_ids.h"
#include "support/job_jacket_window.h"
#include "support/temp_dir.h"
#include "task_road_fixture.h"

namespace {

// Documents open for less than 10 s are never booked.
constexpr DWORD kBookedOpenMs = 11000;
// How long the person works in the other document while the dialog is up.
constexpr DWORD kWorkMs = 40000;
// Within a few seconds of the time spent: the cache file follows the table
// every second, and focus changes take a moment.
constexpr uint32_t kToleranceMs = 4000;
constexpr WPARAM kMenuAbout = 40005;
constexpr char kClosed[] = "Plan1.qxd";
constexpr char kWorkedIn[] = "Plan2.qxd";

HWND FindAboutBox(DWORD processId) {
    for (HWND dialog : FindTopLevelWindows("#32770", processId)) {
        char title[64] = "";
        GetWindowTextA(dialog, title, sizeof title);
        if (IsWindowVisible(dialog) && std::string(title) == "About Hourloom") return dialog;
    }
    return nullptr;
}

enum class DialogUp { kAboutBox, kItsJobJacket };

class CaptureUnderADialog : public TaskRoad, public ::testing::WithParamInterface<DialogUp> {
protected:
    CaptureUnderADialog() : TaskRoad(kCaptureAskWhenClosed) {}

    bool Tracked(const std::string& document) {
        return WaitUntil(kE2eTrackTimeoutMs, [&] { return Worked(document) >= 0; });
    }
};

TEST_P(CaptureUnderADialog, TheTimeGoesToTheDocumentWorkedInAndTheClosedOneIsBookedOnce) {
    ProcessUnderTest program;
    HWND main = StartProgram(program);
    ASSERT_NE(main, nullptr);
    StandInApplication closed(kClosed), workedIn(kWorkedIn);
    ASSERT_TRUE(closed.Start());
    ASSERT_TRUE(workedIn.Start());
    ASSERT_TRUE(workedIn.BringToFront());
    ASSERT_TRUE(Tracked(kWorkedIn));
    ASSERT_TRUE(closed.BringToFront());
    ASSERT_TRUE(Tracked(kClosed));
    Sleep(kBookedOpenMs);

    HWND about = nullptr;
    if (GetParam() == DialogUp::kAboutBox) {
        PostMessageA(main, WM_COMMAND, kMenuAbout, 0);
        ASSERT_TRUE(WaitUntil(kE2eStartTimeoutMs, [&] { return (about = FindAboutBox(program.id())) != nullptr; }));
    }
    ASSERT_TRUE(closed.Close());
    ASSERT_TRUE(workedIn.BringToFront());
    HWND jacket = nullptr;
    if (GetParam() == DialogUp::kItsJobJacket) {
        jacket = WaitForJobJacket(program.id(), kE2eTrackTimeoutMs);
        ASSERT_NE(jacket, nullptr) << "the closed document is put before the user";
        // The person leaves it up and goes back to work.
        ASSERT_TRUE(workedIn.BringToFront());
    }

    // A minute's work, give or take, in the other document while the dialog is up.
    const int64_t before = Worked(kWorkedIn);
    ASSERT_GE(before, 0);
    Sleep(kWorkMs);
    const int64_t after = Worked(kWorkedIn);
    EXPECT_NEAR(static_cast<double>(after - before), kWorkMs, kToleranceMs)
        << "the time worked under the dialog is the document's";

    if (about) {
        EXPECT_TRUE(VisibleJobJackets(program.id()).empty()) << "no Job Jacket over the About box";
        PostMessageA(about, WM_COMMAND, IDOK, 0);
        jacket = WaitForJobJacket(program.id(), kE2eTrackTimeoutMs);
        ASSERT_NE(jacket, nullptr) << "the closed document is put before the user once the box is gone";
    }
    EXPECT_EQ(VisibleJobJackets(program.id()).size(), 1u);
    EXPECT_EQ(ControlText(jacket, IDC_JJ_DESCRIPTION), kClosed);
    const JobJacketEntry entry = {"Heron & Vale", "J-1002", "Closed under a dialog"};
    CaptureJobJacket(jacket, entry);
    ASSERT_TRUE(WaitForWindowGone(jacket, kE2eStartTimeoutMs));

    std::vector<JournalRecord> delivered = DeliveredJournals(kE2eTrackTimeoutMs);
    ASSERT_EQ(delivered.size(), 1u) << "the closed document is booked once";
    EXPECT_EQ(JournalText(delivered[0].description), kClosed);
    EXPECT_EQ(JournalText(delivered[0].client), entry.client);
    EXPECT_EQ(JournalText(delivered[0].jobNumber), entry.task);
    EXPECT_TRUE(WaitUntil(kE2eTrackTimeoutMs, [&] { return Worked(kClosed) < 0; })) << "and then leaves the table";
    EXPECT_GE(Worked(kWorkedIn), after) << "the document worked in stays listed with its time";

    // The exit asks for the document still open.
    EXPECT_TRUE(CloseAnswering(program, main, {[](HWND up) { CaptureJobJacket(up, {"Heron & Vale", "J-1003", ""}); }}));
}

INSTANTIATE_TEST_SUITE_P(Dialogs, CaptureUnderADialog,
                         ::testing::Values(DialogUp::kAboutBox, DialogUp::kItsJobJacket),
                         [](const ::testing::TestParamInfo<DialogUp>& info) {
                             return std::string(info.param == DialogUp::kAboutBox ? "AboutBox" : "ItsJobJacket");
                         });

}  // namespace
