// End to end: the server folder the person chose cannot be reached when the
// program starts (a share before the network is up) while a journal waits in
// "Log". The start holds nothing: the document the person works in from the
// first second is credited its time, no folder browser comes, the person is
// told once, the chosen folder stays chosen, and the journal is delivered
// once the folder is back.
#include <string>
#include <vector>

#include "foundation/records.h"
#include "foundation/text.h"
#include "support/job_jacket_window.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "task_road_fixture.h"

namespace {

constexpr uint32_t kSaveEverySecond = 1000;
// How long the person works after the start, and how near the credited time
// must come: the cache file follows the table every second, and bringing the
// document back after the notice takes a moment.
constexpr DWORD kWorkMs = 45000;
constexpr uint32_t kToleranceMs = 4000;
constexpr char kWaitingJournal[] = "HL0000ABCD 00001234 456789AB.bin";

BOOL CALLBACK FindTreeView(HWND child, LPARAM found) {
    char name[32] = "";
    GetClassNameA(child, name, sizeof name);
    if (strcmp(name, "SysTreeView32") == 0) *reinterpret_cast<bool*>(found) = true;
    return TRUE;
}

// A folder browser of the process is up: a dialog holding a folder tree.
bool FolderBrowserUp(DWORD processId) {
    for (HWND dialog : FindTopLevelWindows("#32770", processId)) {
        bool tree = false;
        EnumChildWindows(dialog, FindTreeView, reinterpret_cast<LPARAM>(&tree));
        if (tree) return true;
    }
    return false;
}

class ServerFolderOutOfReach : public TaskRoad {
protected:
    ServerFolderOutOfReach() : TaskRoad(kCaptureAskWhenClosed) {}
    void SetUp() override {
        TaskRoad::SetUp();
        if (HasFatalFailure()) return;
        share_ = Folder("Share");
        Preferences prefs;
        SetDefaultPreferences(prefs);
        prefs.captureMode = kCaptureAskWhenClosed;
        prefs.ignoreShortDocuments = 0;
        prefs.taskTableSaveInterval = kSaveEverySecond;
        CopyText(prefs.serverFolder, (share_ + "\\").c_str());
        Installation::WriteSettings(prefs);
        CreateDirectoryA(Folder("Log").c_str(), nullptr);
        journal_ = std::string(sizeof(JournalRecord), 'j');
        WriteFileBytes(Folder("Log") + "\\" + kWaitingJournal, journal_);
    }

    std::string share_;
    std::string journal_;
};

TEST_F(ServerFolderOutOfReach, TheStartTracksFromItsFirstSecondAndTheJournalWaitsForTheFolder) {
    // The person is at work when the program starts (at logon).
    StandInApplication application;
    ASSERT_TRUE(application.Start());
    ASSERT_TRUE(application.BringToFront());

    ProcessUnderTest program;
    HWND main = StartProgram(program);
    ASSERT_NE(main, nullptr);
    const DWORD started = GetTickCount();
    std::vector<std::string> notices;
    bool browser = false;
    while (GetTickCount() - started < kWorkMs) {
        browser |= FolderBrowserUp(program.id());
        for (HWND box : FindTopLevelWindows("#32770", program.id())) {
            std::string text = StaticTexts(box);
            if (text.empty() || !IsWindowVisible(box)) continue;
            // The person reads it, answers it and goes back to work.
            notices.push_back(text);
            PostMessageA(box, WM_COMMAND, IDOK, 0);
            WaitForWindowGone(box, kE2eStartTimeoutMs);
            application.BringToFront();
        }
        Sleep(100);
    }
    const int64_t worked = Worked(kStandInDocument);
    const DWORD spent = GetTickCount() - started;
    EXPECT_FALSE(browser) << "no folder browser";
    ASSERT_EQ(notices.size(), 1u) << "told once";
    EXPECT_NE(notices[0].find("server folder"), std::string::npos) << notices[0];
    EXPECT_NEAR(static_cast<double>(worked), spent, kToleranceMs) << "tracked from the start";
    EXPECT_TRUE(FileExists(Folder("Log") + "\\" + kWaitingJournal)) << "the journal waits in Log";

    // The folder is back; the exit books the document and delivers both.
    ASSERT_TRUE(CreateDirectoryA(share_.c_str(), nullptr));
    ExitAnswers answers;
    answers.jobJacket = [](HWND up) { CaptureJobJacket(up, {"Heron & Vale", "J-1", "Worked at logon"}); };
    answers.meanwhile = [&] { browser |= FolderBrowserUp(program.id()); };
    EXPECT_TRUE(CloseAnswering(program, main, answers));
    EXPECT_FALSE(browser);
    EXPECT_EQ(ReadFileBytes(share_ + "\\" + kWaitingJournal), journal_) << "delivered into the chosen folder";
    EXPECT_EQ(SortedFileNames(share_, "*.bin").size(), 2u) << "the waiting journal and the document's";
    EXPECT_TRUE(SortedFileNames(Folder("Log"), "*.bin").empty());
}

}  // namespace
