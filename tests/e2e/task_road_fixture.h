// The real program from an installation, in capture mode "assign at once",
// and a stand-in application in a process of its own whose window has a
// tracked application's class and title. Needs that application's plug-in
// in the package.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/job_history_record.h"
#include "foundation/records.h"
#include "e2e/installation.h"
#include "foundation/preferences.h"
#include "support/process.h"

constexpr DWORD kE2eStartTimeoutMs = 20000;
constexpr DWORD kE2eTrackTimeoutMs = 30000;
// How long a program closed (or asked to end) may take, with its questions.
constexpr DWORD kE2eEndTimeoutMs = 60000;
constexpr char kStandInDocument[] = "Plan.qxd";
constexpr char kStandInTitle[] = "QuarkXPress Passport - Plan.qxd";

template <typename Condition>
bool WaitUntil(DWORD timeoutMs, Condition condition) {
    constexpr DWORD kStepMs = 100;
    for (DWORD waited = 0; waited < timeoutMs; waited += kStepMs) {
        if (condition()) return true;
        Sleep(kStepMs);
    }
    return condition();
}

// The stand-in document as listed in the program's cache file, or in the
// file kept beside it ("HL_Cache.bin.kept", which ends in one word more), and
// how many times it is listed; false while the file or the document is not
// there.
bool ReadCachedDocument(const std::string& cachePath, DocumentRecord* found, int* times = nullptr,
                        const std::string& document = kStandInDocument);
// Gives the X focus to the window with that title (there is no window manager
// to do it) and runs the further xdotool commands, as a person would.
bool FocusAnd(const char* title, const std::string& commands);
// The program's own scrambling table, from its resources, into g_scrambleTable.
bool LoadProgramScrambleTable(const std::string& programPath);
// A length-prefixed text field of a journal record.
std::string JournalText(const uint8_t* field);

// Sends a message the program must take at once; false when it did not (a
// second Job Jacket's loop would hold the answer back until that Job Jacket
// is answered). The answer in *result.
bool SendPromptly(HWND window, UINT message, WPARAM wParam, LPARAM lParam = 0, LRESULT* result = nullptr);
// The window's thread takes messages; false while it is stopped or hung.
bool Answers(HWND window);

// Presses OK on the notices the process shows of what could not be written
// or read ("... could not be ...").
void AnswerNotices(DWORD processId);

// What a person answers while the program ends (CloseAnswering).
struct ExitAnswers {
    // Each Job Jacket that comes up, which is then waited for to go; without
    // one, a Job Jacket at the exit fails the test (and is cancelled).
    std::function<void(HWND jacket)> jobJacket;
    // The notices of what could not be written or read are pressed OK.
    bool notices = false;
    // The close is posted again at this interval while the program runs (a
    // close it is not ready for is ignored); 0: once.
    DWORD closeAgainMs = 0;
    // Looked at on every round of the wait (for what must not come up).
    std::function<void()> meanwhile;
};

// Closes the program as a person does, by a close posted to its main window
// (null: it was asked to end already), and answers whatever comes up until
// it has ended; false when it did not end within kE2eEndTimeoutMs.
bool CloseAnswering(ProcessUnderTest& program, HWND main, const ExitAnswers& answers = ExitAnswers());

// The program installed at that path stopped (SIGSTOP), as through a sleep
// of the machine, and continued whatever way the test leaves. Only the
// program of this test's Wine prefix: the same Windows path may be another
// prefix's, whose tests run beside this one.
class StoppedProgram {
public:
    StoppedProgram(std::string path, HWND main);
    ~StoppedProgram() { Continue(); }
    // The stop took effect: the program stopped answering.
    bool stopped() const { return stopped_; }
    // Continues it; true once it answers again.
    bool Continue();

private:
    std::string path_;
    HWND main_;
    bool stopped_ = false;
};

// The stand-in application: a frame with one document window; killed when the
// test leaves it running.
class StandInApplication {
public:
    explicit StandInApplication(const std::string& document = kStandInDocument) : document_(document) {}
    ~StandInApplication();
    // The title of its frame, by which a person (and xdotool) finds it.
    std::string Title() const;
    bool Start();
    bool Close();
    // Brings its frame to the front, as a person's click would; false when
    // it did not come to the front within a few seconds.
    bool BringToFront();

private:
    std::string document_;
    PROCESS_INFORMATION info_ = {};
    HWND frame_ = nullptr;
};

class TaskRoad : public ::testing::Test {
protected:
    // programFile: the program to install (the package's when empty).
    explicit TaskRoad(uint16_t captureMode = kCaptureAssignAtOnce, const std::string& programFile = std::string())
        : captureMode_(captureMode), programFile_(programFile) {}
    void SetUp() override;
    // The run's preferences beyond the capture mode and the save interval.
    virtual void AdjustPreferences(Preferences&) {}
    std::string Folder(const char* name) const { return install_->programFolder() + "\\" + name; }
    // Starts the program; its main window, or null.
    HWND StartProgram(ProcessUnderTest& program);
    // A run killed with the document open, once its cache file lists it; the
    // application is closed afterwards. What a crash or a power cut leaves.
    void LeaveKilledRunWith(const std::string& document);
    // The working time of a document as the cache file has it (or the file
    // kept beside it, with kept); -1 while it is not listed.
    int64_t Worked(const std::string& document = kStandInDocument, bool kept = false) const;
    // How the journal files in the server folder are held to be.
    enum class JournalFiles {
        kOneRecordEach,  // each delivery is one task's record
        kWholeRecords,   // whole records only, once the program has ended
        kAsFound,        // whole records as far as they go: a file may be caught while it is copied
    };
    // The journal records in the server folder, descrambled, file by file in
    // the order of their names; a file not as `files` says fails the test.
    std::vector<JournalRecord> ServerJournals(JournalFiles files);
    // A delivered task as its journal has it, once the program has ended.
    struct DeliveredTask {
        std::string description;
        std::string application;
        std::string client;
        uint32_t elapsedSeconds;
        uint32_t billingSeconds;
    };
    std::vector<DeliveredTask> DeliveredTasks();
    // The same, one record each, once at least one arrived within the time.
    std::vector<JournalRecord> DeliveredJournals(DWORD timeoutMs);
    // The installation's task history, row by row; read once the program has
    // ended, since this process opens the table itself.
    std::vector<JobHistoryRecord> HistoryRows();

    const uint16_t captureMode_;
    const std::string programFile_;
    std::unique_ptr<Installation> install_;
    std::string cache_;

private:
    bool scrambleTableLoaded_ = false;
};
