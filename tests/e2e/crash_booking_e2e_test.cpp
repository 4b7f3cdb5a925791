// End to end: the program is killed at chosen points of a task's road (a
// document open, just closed, its Job Jacket up, right after Capture, inside
// the booking and the delivery, inside the writes of a journal and of its
// copy in the server folder, in the flush at exit with the document still
// open, once the last run's tasks are merged at start-up) and started again, at times first
// under a fault that lasts over that start (the cache file held by another
// program, the session ending under a start-up message) and killed there
// too; in the end every document is booked exactly once, in the journals and in the task history,
// the two agree field by field, and the server folder holds whole journals
// only.
//
// The test build of the program is installed: points inside the program are
// hit through its crash points (the variable HL_CRASH_AT names a booking's
// point or a file operation, tests/support/crash_at.cpp), the others by
// killing it from here. The CI cases are a few fixed roads per capture mode;
// with HL_CRASH_ROUNDS set, the randomized case runs that many roads with
// random kill points (HL_CRASH_SEED) and prints what it found, for
// scripts/crash_booking.sh.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "capture/crash_points.h"
#include "capture/journal.h"
#include "support/process.h"
#include "foundation/app_state.h"
#include "database/db_engine.h"
#include "database/job_history_table.h"
#include "database/table_set.h"
#include "foundation/text.h"
#include "resources/string_ids.h"
#include "support/job_jacket_window.h"
#include "support/temp_dir.h"
#include "task_road_fixture.h"

namespace {

// Documents open for less than 10 s are never booked.
constexpr DWORD kBookedOpenMs = 11000;
constexpr DWORD kRecoverTimeoutMs = 60000;
constexpr char kCrashVariable[] = "HL_CRASH_AT";
// A run is started again at most this often in one road (a crash point at
// start-up may stop it once more).
constexpr int kMostStarts = 4;
// What the journal adds to calendar times besides the zone offset.
constexpr uint32_t kTimeBase = 2082808800u;

// Where a road is cut. Test-side moments kill the program from here; any
// other text names the program's own crash point ("booked:1").
struct Road {
    std::string killAt;      // "" to go through
    std::string killAtStart;  // crash point for the first start after the kill
    std::string lasting;      // a fault over the first start after the kill, gone by the next ("" none)
};
const char kWhileOpen[] = "open";
const char kJustClosed[] = "closed";
const char kJacketUp[] = "jacket";
// "exit:<point>": the program is closed with the document still open, the
// exit flush's Job Jacket answered, and the program stops at <point>.
const char kAtExit[] = "exit:";
// File operations inside the writes: the rename that puts a written journal
// in place in "Log", and the one that gives its whole copy its name in the
// server folder.
const char kJournalRename[] = "move@*\\Log\\HL*.bin";
const char kServerRename[] = "move@*\\ServerFolder\\HL*.bin";

// Faults that last over a whole start after a crash: that run is killed
// too, and the cause is gone by the start after it. The last run's open
// tasks must come through untouched.
// - Another program (a virus scanner at logon) holds the cache file.
const char kCacheHeld[] = "cache held";
// - The application types file is damaged, and the session ends while the
//   start-up's message about it is up.
const char kSessionEndsUnderBox[] = "session ends under a start-up box";
// How long the run under a held cache goes on: several polls and retries.
constexpr DWORD kHeldRunMs = 5000;

std::string RandomTypesFile() {
    std::mt19937 random(29);
    std::string bytes(1016, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    return bytes;
}

// Faults that last, then a kill, then a start once the cause is gone:
// "lasting:<fault>" cuts the road so (RunLastingRoad).
const char kLasting[] = "lasting:";
// The cache file cannot be written when the document closes and is answered.
const char kCacheUnwritable[] = "lasting:cache-unwritable";
// The booking's journal is written and the run stops; the next run cannot
// read it while it resumes the booking.
const char kJournalHeld[] = "lasting:journal-held";
// The task history is held, so the booking waits with its journal delivered
// and archived; the next run cannot read the archive while it resumes it.
const char kArchiveHeld[] = "lasting:archive-held";

// Files another program holds open without sharing them, until released.
class HeldFiles {
public:
    ~HeldFiles() { Release(); }
    bool Hold(const std::string& path) {
        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        held_.push_back(file);
        return true;
    }
    // Every file of the folder with that ending; how many.
    size_t HoldAll(const std::string& folder, const char* pattern) {
        size_t n = 0;
        for (const std::string& name : SortedFileNames(folder, pattern)) n += Hold(folder + "\\" + name) ? 1 : 0;
        return n;
    }
    void Release() {
        for (HANDLE file : held_) CloseHandle(file);
        held_.clear();
    }

private:
    std::vector<HANDLE> held_;
};

// What a road found, summed over a run.
struct Findings {
    int roads = 0;
    int crashes = 0;
};

void SetCrashPoint(const std::string& point) {
    SetEnvironmentVariableA(kCrashVariable, point.empty() ? nullptr : point.c_str());
}

bool Exited(ProcessUnderTest& program) {
    DWORD code = 0;
    return program.WaitForExit(0, &code);
}

class CrashBooking : public TaskRoad, public ::testing::WithParamInterface<uint16_t> {
protected:
    // The crash point the running program was started with ("" for none).
    std::string armedWith_;

    CrashBooking() : TaskRoad(GetParam(), HostPath(HL_BIN_DIR) + "\\HourloomTestBuild.exe") {}
    void TearDown() override { SetCrashPoint(""); }

    std::string DocumentName(int n) const { return "Plan" + std::to_string(n) + ".qxd"; }
    JobJacketEntry EntryFor(int n) const {
        return {"Client " + std::to_string(n), "J-" + std::to_string(1000 + n), "Road " + std::to_string(n)};
    }

    // Descrambled journal records in the server folder, by description. A
    // file may be caught while it is being copied; only the final check,
    // made once the program has ended, holds that against it.
    std::multimap<std::string, JournalRecord> Journals(bool final = false) {
        std::multimap<std::string, JournalRecord> records;
        for (const JournalRecord& record : ServerJournals(final ? JournalFiles::kWholeRecords : JournalFiles::kAsFound))
            records.emplace(JournalText(record.description), record);
        return records;
    }
    bool Delivered(const std::string& document) { return Journals().count(document) > 0; }

    // Starts the program, crashing at `point` when given; true once it is
    // up, or has already stopped at that point during its start-up.
    bool Start(ProcessUnderTest& program, const std::string& point) {
        armedWith_ = point;
        SetCrashPoint(point);
        HWND main = StartProgram(program);
        SetCrashPoint("");
        // A program that stops during its start-up is gone within moments.
        DWORD code = 0;
        return main != nullptr || program.WaitForExit(kE2eStartTimeoutMs, &code);
    }

    // Answers every Job Jacket as a person would until the document's task
    // is delivered; false when the program ended meanwhile (a crash point).
    bool AnswerUntilDelivered(ProcessUnderTest& program, const std::string& document, int n) {
        bool delivered = WaitUntil(kRecoverTimeoutMs, [&] {
            if (HWND jacket = WaitForJobJacket(program.id(), 0)) {
                CaptureJobJacket(jacket, EntryFor(n));
                WaitForWindowGone(jacket, kE2eStartTimeoutMs);
            }
            return Delivered(document) || Exited(program);
        });
        if (Exited(program)) return false;
        EXPECT_TRUE(delivered) << document << " is lost; " << Shown(program) << Folders();
        return true;
    }

    // Answers every Job Jacket as a person would, coming back to the
    // document after each, until the document is listed with its job data;
    // false when the program ended meanwhile or it never was.
    bool AnswerUntilAssigned(ProcessUnderTest& program, StandInApplication& application,
                             const std::string& document, int n) {
        DocumentRecord listed{};
        bool assigned = WaitUntil(kRecoverTimeoutMs, [&] {
            if (HWND jacket = WaitForJobJacket(program.id(), 0)) {
                CaptureJobJacket(jacket, EntryFor(n));
                WaitForWindowGone(jacket, kE2eStartTimeoutMs);
                application.BringToFront();
            }
            return (ReadCachedDocument(cache_, &listed, nullptr, document) && (listed.state & kDocHasJobData)) ||
                   Exited(program);
        });
        return assigned && !Exited(program);
    }

    // A message box the program shows, for a failure's message.
    static std::string Shown(ProcessUnderTest& program) {
        std::string shown;
        for (HWND jacket : VisibleJobJackets(program.id())) shown += "Job Jacket: " + StaticTexts(jacket) + "; ";
        HWND box = WaitForMessageBox(program.id(), 0);
        return shown + (box ? "message box: " + StaticTexts(box) + "; " : std::string());
    }

    // What lies in the folders of the booking, for a failure's message.
    std::string Folders() const {
        std::string text;
        for (const char* folder : {"Log", "Sent", "ServerFolder"}) {
            text += std::string(folder) + ":";
            for (const std::string& name : SortedFileNames(Folder(folder), "*"))
                text += " [" + name + " " + std::to_string(ReadFileBytes(Folder(folder) + "\\" + name).size()) + "]";
            text += "; ";
        }
        DocumentRecord cached{};
        int times = 0;
        for (int n = 1; n < 64; ++n)
            if (ReadCachedDocument(cache_, &cached, &times, DocumentName(n)))
                text += "cached " + DocumentName(n) + " state " + std::to_string(cached.state) + "; ";
        return text;
    }

    // One start under a lasting fault, killed in the end: what the killed
    // run left in the cache file is neither set aside nor written over
    // meanwhile. The cause is gone afterwards.
    void StartUnderLastingFault(const std::string& lasting, Findings& found) {
        const std::string left = ReadFileBytes(cache_);
        // Without the killed run's tasks there is nothing for the fault to
        // last over, and the road would pass without it.
        ASSERT_FALSE(left.empty()) << lasting << ": the killed run left no cache file to start under the fault; "
                                   << Folders();
        const std::string typesPath = Installation::SettingsFolder() + "\\HL_Types.bin";
        const std::string types = ReadFileBytes(typesPath);
        HANDLE holder = INVALID_HANDLE_VALUE;
        if (lasting == kCacheHeld) {
            // As a scanner may: nobody reads it meanwhile, though it could be renamed.
            holder = CreateFileA(cache_.c_str(), GENERIC_READ, FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        } else {
            WriteFileBytes(typesPath, RandomTypesFile());
        }
        ProcessUnderTest program;
        ASSERT_TRUE(program.Start(install_->programPath(), install_->programFolder()));
        if (lasting == kCacheHeld) {
            EXPECT_NE(WaitForProgramWindow("PlenwickC Class", program.id(), kE2eStartTimeoutMs), nullptr);
            Sleep(kHeldRunMs);
        } else {
            HWND box = WaitForMessageBox(program.id(), kE2eStartTimeoutMs);
            EXPECT_NE(box, nullptr) << "the start-up tells of the damaged file";
            std::vector<HWND> mains = FindTopLevelWindows("PlenwickC Class", program.id());
            EXPECT_FALSE(mains.empty());
            DWORD_PTR answer = 0;
            for (HWND main : mains) {
                SendMessageTimeoutA(main, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000, &answer);
                SendMessageTimeoutA(main, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000, &answer);
            }
        }
        // The system ends what is left of a session; a scanner lets go.
        program.Kill();
        ++found.crashes;
        if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
        WriteFileBytes(typesPath, types);
        DeleteFileA((typesPath + ".bad").c_str());
        EXPECT_TRUE(ReadFileBytes(cache_) == left) << lasting << ": the last run's open tasks were written over";
        EXPECT_FALSE(FileExists(cache_ + ".damaged")) << lasting << ": set aside as damaged";
    }

    // After a crash: starts again (perhaps crashing once more at start-up,
    // or under a lasting fault) until the document's task is delivered. The
    // running program stays.
    void Recover(std::unique_ptr<ProcessUnderTest>& program, const std::string& document, int n,
                 const std::string& killAtStart, Findings& found, const std::string& lasting = std::string()) {
        ++found.crashes;
        if (!lasting.empty()) {
            StartUnderLastingFault(lasting, found);
            if (HasFatalFailure()) return;
        }
        for (int start = 0; start < kMostStarts; ++start) {
            program.reset(new ProcessUnderTest());
            ASSERT_TRUE(Start(*program, start == 0 ? killAtStart : ""));
            if (AnswerUntilDelivered(*program, document, n)) return;
            ++found.crashes;
        }
        ADD_FAILURE() << "the program did not come up after a crash";
    }

    // One document's road; afterwards no program runs that may still stop
    // at a crash point (it may have passed this document's booking and stop
    // in the middle of the next road's): such a program is ended as a
    // person would end it, and the next road starts a plain one.
    void RunRoad(std::unique_ptr<ProcessUnderTest>& program, int n, const Road& road, Findings& found) {
        ++found.roads;
        RunRoadOnce(program, n, road, found);
        if (program && !armedWith_.empty() && !Exited(*program)) {
            EndProgram(*program);
            DWORD code = 0;
            if (program->WaitForExit(0, &code) && code == kCrashPointExitCode) ++found.crashes;
        }
    }

    // The document is still open when the program is closed: the flush at
    // exit asks for its Job Jacket and books it, and the program stops at
    // `point` (or ends, when it never passes there). No minimum open time
    // applies at that flush.
    void RunExitRoad(std::unique_ptr<ProcessUnderTest>& program, int n, const std::string& point, Findings& found) {
        const std::string document = DocumentName(n);
        if (program && !Exited(*program)) EndProgram(*program);
        program.reset(new ProcessUnderTest());
        ASSERT_TRUE(Start(*program, point));
        StandInApplication application(document);
        ASSERT_TRUE(application.Start());
        DocumentRecord listed{};
        bool seen = false;
        ASSERT_TRUE(WaitUntil(kE2eTrackTimeoutMs, [&] {
            if (captureMode_ == kCaptureAskWhenNew)
                if (HWND jacket = WaitForJobJacket(program->id(), 0)) {
                    CaptureJobJacket(jacket, EntryFor(n));
                    WaitForWindowGone(jacket, kE2eStartTimeoutMs);
                }
            return (seen = ReadCachedDocument(cache_, &listed, nullptr, document)) || Exited(*program);
        })) << document << " is not tracked; " << Shown(*program) << Folders();
        if (!seen) {
            // Stopped at its point before it ever saw the document (finishing
            // something of an earlier road): the person opens it again in a
            // new run.
            application.Close();
            ++found.crashes;
            program.reset();
            armedWith_.clear();
            return RunRoadOnce(program, n, Road{}, found);
        }
        if (!Exited(*program)) {
            std::vector<HWND> mains = FindTopLevelWindows("PlenwickC Class", program->id());
            if (!mains.empty()) PostMessageA(mains.front(), WM_CLOSE, 0, 0);
            EXPECT_TRUE(WaitUntil(kRecoverTimeoutMs, [&] {
                if (HWND jacket = WaitForJobJacket(program->id(), 0)) CaptureJobJacket(jacket, EntryFor(n));
                return Exited(*program);
            })) << "the program did not end";
        }
        application.Close();
        DWORD code = 0;
        program->WaitForExit(0, &code);
        if (code == kCrashPointExitCode) {
            Recover(program, document, n, "", found);
            return;
        }
        // Ended as it should: the document was booked and delivered at exit.
        program.reset();
        armedWith_.clear();
        EXPECT_TRUE(Delivered(document)) << document << " is lost; " << Folders();
    }

    // A notice of the program that says these words; null when none is up.
    static HWND Notice(ProcessUnderTest& program, const char* words) {
        for (HWND box : FindTopLevelWindows("#32770", program.id()))
            if (IsWindowVisible(box) && StaticTexts(box).find(words) != std::string::npos) return box;
        return nullptr;
    }
    // A notice saying what the program could not do, within the time.
    bool WaitForNotice(ProcessUnderTest& program, const char* words) {
        return WaitUntil(kRecoverTimeoutMs, [&] { return Notice(program, words) || Exited(program); });
    }

    // Answers the document's Job Jacket as a person would, after pressing OK
    // on what the program tells meanwhile (a task history it could not open).
    void AnswerJacket(ProcessUnderTest& program, int n) {
        HWND jacket = nullptr;
        ASSERT_TRUE(WaitUntil(kE2eTrackTimeoutMs, [&] {
            if (HWND box = Notice(program, "could not be")) PostMessageA(box, WM_COMMAND, IDOK, 0);
            return (jacket = WaitForJobJacket(program.id(), 0)) != nullptr || Exited(program);
        })) << Shown(program) << Folders();
        if (!jacket) return;
        CaptureJobJacket(jacket, EntryFor(n));
        WaitForWindowGone(jacket, kE2eStartTimeoutMs);
    }

    // The fault lasts while the program that met it is killed; for a journal
    // or an archive, in a second run that resumes the booking, after the
    // first one stopped (at its crash point, or killed once its journal was
    // delivered while the task history was held).
    void KillWhileTheFaultLasts(std::unique_ptr<ProcessUnderTest>& program, const std::string& document,
                                const std::string& fault, HeldFiles& held, Findings& found) {
        if (fault == kCacheUnwritable) {
            EXPECT_TRUE(WaitForNotice(*program, "open tasks could not be written")) << Folders();
            // Its booking's begin is kept beside the cache file: it goes ahead.
            EXPECT_TRUE(WaitUntil(kRecoverTimeoutMs, [&] { return Delivered(document); })) << Folders();
        } else {
            const bool journal = fault == kJournalHeld;
            DWORD code = 0;
            if (journal) {
                EXPECT_TRUE(program->WaitForExit(kRecoverTimeoutMs, &code)) << "stopped once its journal was written";
            } else {
                EXPECT_TRUE(WaitUntil(kRecoverTimeoutMs, [&] { return Delivered(document); })) << Folders();
                program->Kill();
            }
            ++found.crashes;
            held.Release();
            const std::string folder = Folder(journal ? "Log" : "Sent");
            ASSERT_GE(held.HoldAll(folder, "*.bin"), 1u) << Folders();
            program.reset(new ProcessUnderTest());
            ASSERT_TRUE(Start(*program, ""));
            EXPECT_TRUE(WaitForNotice(*program, journal ? "\"Log\" folder could not be read"
                                                        : "\"Sent\" folder could not be read"))
                << Folders();
            EXPECT_EQ(Journals().count(document), journal ? 0u : 1u) << "journaled twice; " << Folders();
            if (journal) {
                EXPECT_EQ(SortedFileNames(folder, "*.bin").size(), 1u) << "journaled twice; " << Folders();
            }
        }
        program->Kill();
        held.Release();
    }

    // A road with a fault that lasts (one of the "lasting:" cuts): the
    // document is opened, worked on, closed and answered while the fault is
    // there; the program is killed while the fault still lasts, and started
    // again once the cause is gone (stopping then at the road's point for
    // the start, when it has one).
    void RunLastingRoad(std::unique_ptr<ProcessUnderTest>& program, int n, const Road& road, Findings& found,
                        int attempt = 0) {
        const std::string& fault = road.killAt;
        const std::string document = DocumentName(n);
        if (program && !Exited(*program)) EndProgram(*program);
        HeldFiles held;
        if (fault == kArchiveHeld) {
            ASSERT_TRUE(held.Hold(Folder("Client DB Folder") + "\\" + MakeTableSettings(kStrJobHistoryTable).fileName));
        }
        program.reset(new ProcessUnderTest());
        ASSERT_TRUE(Start(*program, fault == kJournalHeld ? "journal-written" : ""));
        std::unique_ptr<StandInApplication> application(new StandInApplication(document));
        ASSERT_TRUE(application->Start());
        if (captureMode_ == kCaptureAskWhenNew) AnswerJacket(*program, n);
        DocumentRecord listed{};
        ASSERT_TRUE(WaitUntil(kE2eTrackTimeoutMs, [&] {
            // A notice of the held task history may come up over the
            // document: a person presses OK and clicks back into it.
            if (HWND box = Notice(*program, "could not be")) {
                PostMessageA(box, WM_COMMAND, IDOK, 0);
                WaitForWindowGone(box, kE2eStartTimeoutMs);
                application->BringToFront();
            }
            return ReadCachedDocument(cache_, &listed, nullptr, document) || Exited(*program);
        })) << document << " is not tracked; " << Shown(*program) << Folders();
        if (Exited(*program)) {
            // Stopped at its crash point by a booking of an earlier road
            // before it saw the document: a plain run finishes that one,
            // then the person opens the document again.
            ASSERT_LT(attempt, kMostStarts) << "the program did not come up";
            application.reset();
            ++found.crashes;
            program.reset(new ProcessUnderTest());
            ASSERT_TRUE(Start(*program, ""));
            EndProgram(*program);
            return RunLastingRoad(program, n, road, found, attempt + 1);
        }
        FocusAnd(application->Title().c_str(), "");
        Sleep(kBookedOpenMs);
        const std::string blocked = cache_ + ".tmp";
        if (fault == kCacheUnwritable) {
            // A folder where the cache file's new copy is written: the file
            // cannot be written from here on.
            ASSERT_TRUE(CreateDirectoryA(blocked.c_str(), nullptr));
        }
        ASSERT_TRUE(application->Close());
        if (captureMode_ == kCaptureAskWhenClosed) AnswerJacket(*program, n);
        KillWhileTheFaultLasts(program, document, fault, held, found);
        RemoveDirectoryA(blocked.c_str());
        Recover(program, document, n, road.killAtStart, found);
        // Its journal may have gone out before its row: booked once it
        // leaves the cache file (a run stopped at its point for the start
        // meanwhile is started again).
        for (int start = 0; start < kMostStarts; ++start) {
            bool booked = WaitUntil(kRecoverTimeoutMs, [&] {
                return !ReadCachedDocument(cache_, &listed, nullptr, document) || Exited(*program);
            });
            if (!Exited(*program)) {
                EXPECT_TRUE(booked) << document << " is not booked; " << Shown(*program) << Folders();
                return;
            }
            ++found.crashes;
            program.reset(new ProcessUnderTest());
            ASSERT_TRUE(Start(*program, ""));
        }
    }

    // One document's road, cut where `road` says.
    void RunRoadOnce(std::unique_ptr<ProcessUnderTest>& program, int n, const Road& road, Findings& found) {
        const std::string document = DocumentName(n);
        if (road.killAt.compare(0, strlen(kAtExit), kAtExit) == 0)
            return RunExitRoad(program, n, road.killAt.substr(strlen(kAtExit)), found);
        if (road.killAt.compare(0, strlen(kLasting), kLasting) == 0) return RunLastingRoad(program, n, road, found);
        const bool testSide = road.killAt == kWhileOpen || road.killAt == kJustClosed || road.killAt == kJacketUp;
        // A crash point is set when the program starts.
        if (program && !testSide && !road.killAt.empty()) EndProgram(*program);
        if (!program || Exited(*program)) {
            program.reset(new ProcessUnderTest());
            ASSERT_TRUE(Start(*program, testSide ? "" : road.killAt));
        }
        std::unique_ptr<StandInApplication> application(new StandInApplication(document));
        ASSERT_TRUE(application->Start());
        // The crash takes the document with it: it is closed before the
        // program starts again, so its task is the restored one alone.
        auto crash = [&] {
            program->Kill();
            application->Close();
            Recover(program, document, n, road.killAtStart, found, road.lasting);
        };
        // A run that stopped before it ever saw the document (at a crash
        // point left from the road before) knows nothing of it: the person
        // opens it again in a new run.
        auto stoppedBeforeItWasSeen = [&] {
            application->Close();
            ++found.crashes;
            program.reset();
            armedWith_.clear();
            RunRoadOnce(program, n, Road{}, found);
        };
        auto crashedItself = [&] {
            if (!Exited(*program)) return false;
            application->Close();
            Recover(program, document, n, road.killAtStart, found, road.lasting);
            return true;
        };
        if (captureMode_ == kCaptureAskWhenNew) {
            // The Job Jacket comes as the document opens, before the table
            // is saved with it.
            HWND jacket = nullptr;
            auto waitForJacket = [&] {
                return WaitUntil(kE2eTrackTimeoutMs, [&] {
                    return (jacket = WaitForJobJacket(program->id(), 0)) != nullptr || Exited(*program);
                });
            };
            ASSERT_TRUE(waitForJacket()) << Shown(*program) << Folders();
            if (!jacket) return stoppedBeforeItWasSeen();
            if (road.killAt == kJacketUp) {
                // Killed with the question up. The next run asks again when
                // the person opens the document again; when the killed run
                // had saved the table with it, the next run first asks for
                // that task, the document opened meanwhile being a new one,
                // asked for once the person is back in it.
                program->Kill();
                ++found.crashes;
                application->Close();
                program.reset(new ProcessUnderTest());
                ASSERT_TRUE(Start(*program, ""));
                application.reset(new StandInApplication(document));
                ASSERT_TRUE(application->Start());
                ASSERT_TRUE(AnswerUntilAssigned(*program, *application, document, n))
                    << document << " has no job data; " << Shown(*program) << Folders();
                jacket = nullptr;
            }
            if (jacket) {
                CaptureJobJacket(jacket, EntryFor(n));
                WaitForWindowGone(jacket, kE2eStartTimeoutMs);
            }
            if (crashedItself()) return;
        }
        DocumentRecord listed{};
        bool seen = false;
        ASSERT_TRUE(WaitUntil(kE2eTrackTimeoutMs, [&] {
            return (seen = ReadCachedDocument(cache_, &listed, nullptr, document)) || Exited(*program);
        })) << document << " is not tracked; " << Shown(*program) << Folders();
        if (!seen && captureMode_ != kCaptureAskWhenNew) return stoppedBeforeItWasSeen();
        if (crashedItself()) return;
        if (road.killAt == kWhileOpen) return crash();
        // A person works in it long enough for it to count.
        FocusAnd(application->Title().c_str(), "");
        Sleep(kBookedOpenMs);
        ASSERT_TRUE(application->Close());
        if (road.killAt == kJustClosed || (road.killAt == kJacketUp && captureMode_ == kCaptureAssignAtOnce))
            return crash();
        if (captureMode_ == kCaptureAskWhenClosed) {
            HWND jacket = nullptr;
            ASSERT_TRUE(WaitUntil(kE2eTrackTimeoutMs, [&] {
                return (jacket = WaitForJobJacket(program->id(), 0)) != nullptr || Exited(*program);
            }));
            if (jacket && road.killAt == kJacketUp) return crash();
            if (jacket) CaptureJobJacket(jacket, EntryFor(n));
        }
        bool done = WaitUntil(kRecoverTimeoutMs, [&] { return Delivered(document) || Exited(*program); });
        if (crashedItself()) return;
        EXPECT_TRUE(done) << document << " was not delivered";
    }

    // The cut is followed by a start under the road's lasting fault
    // (Recover): not at the exit or under a lasting fault of its own, whose
    // roads start again as they say, nor with the Job Jacket up at the
    // opening, after which the person opens the document in a new run.
    bool StartsUnderALastingFaultAfter(const std::string& killAt) const {
        return killAt.compare(0, strlen(kAtExit), kAtExit) != 0 && killAt.compare(0, strlen(kLasting), kLasting) != 0 &&
               !(killAt == kJacketUp && captureMode_ == kCaptureAskWhenNew);
    }

    // Closes the program as a person would, answering whatever it still asks.
    void EndProgram(ProcessUnderTest& program) {
        std::vector<HWND> mains = FindTopLevelWindows("PlenwickC Class", program.id());
        if (!mains.empty()) PostMessageA(mains.front(), WM_CLOSE, 0, 0);
        bool ended = WaitUntil(kRecoverTimeoutMs, [&] {
            if (HWND jacket = WaitForJobJacket(program.id(), 0)) CaptureJobJacket(jacket, EntryFor(0));
            return Exited(program);
        });
        EXPECT_TRUE(ended) << "the program did not end";
    }

    // Every road's document booked, every task (a document and its start)
    // exactly once in the journals and in the task history, and its history
    // row equal to its journal record. Returns how many tasks or documents
    // were not.
    int CheckBookedOnce(int roads) {
        _tzset();
        const uint32_t shift = kTimeBase + static_cast<uint32_t>(_timezone);
        std::map<std::pair<std::string, uint32_t>, std::vector<JournalRecord>> journals;
        for (const auto& entry : Journals(true))
            journals[{entry.first, _byteswap_ulong(entry.second.start) - shift}].push_back(entry.second);
        std::map<std::pair<std::string, uint32_t>, std::vector<JobHistoryRecord>> rows;
        for (const JobHistoryRecord& row : HistoryRows()) rows[{MemberText(row.description), row.start}].push_back(row);

        int wrong = 0;
        for (int n = 1; n <= roads; ++n) {
            const std::string document = DocumentName(n);
            bool booked = false;
            for (const auto& task : journals) booked |= task.first.first == document;
            EXPECT_TRUE(booked) << document << " is lost";
            wrong += booked ? 0 : 1;
        }
        for (const auto& task : journals) {
            SCOPED_TRACE(task.first.first + " started " + std::to_string(task.first.second));
            const std::vector<JobHistoryRecord>& saved = rows[task.first];
            EXPECT_EQ(task.second.size(), 1u) << "journal records";
            EXPECT_EQ(saved.size(), 1u) << "task history rows";
            if (task.second.size() != 1 || saved.size() != 1) {
                ++wrong;
                continue;
            }
            int before = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
            ExpectSameTask(saved[0], task.second[0], shift);
            if (::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() != before)
                ++wrong;
        }
        for (const auto& task : rows) {
            EXPECT_FALSE(task.second.empty() || journals.count(task.first) == 0)
                << task.first.first << " started " << task.first.second << " is in the history, not in a journal";
        }
        return wrong;
    }

    static void ExpectSameTask(const JobHistoryRecord& row, const JournalRecord& journal, uint32_t shift) {
        EXPECT_EQ(MemberText(row.client), JournalText(journal.client));
        EXPECT_EQ(MemberText(row.jobNumber), JournalText(journal.jobNumber));
        EXPECT_EQ(MemberText(row.comment), JournalText(journal.comment));
        EXPECT_EQ(memcmp(row.applicationCode, journal.applicationCode, 4), 0);
        EXPECT_EQ(row.end, _byteswap_ulong(journal.end) - shift);
        EXPECT_GE(row.end, row.start) << "a task ends after it starts";
        EXPECT_EQ(row.elapsed / 1000 * 60, _byteswap_ulong(journal.elapsed));
        EXPECT_EQ(row.billing, _byteswap_ulong(journal.billing));
        EXPECT_EQ(row.keys, _byteswap_ulong(journal.keystrokes));
        EXPECT_EQ(row.clicks, _byteswap_ulong(journal.mouseClicks));
    }

    // Runs the roads one after another, ends the program and checks the
    // books; the count of wrong documents, -1 when the run broke off.
    int RunRoads(const std::vector<Road>& roads, Findings& found) {
        if (!LoadProgramScrambleTable(install_->programPath())) {
            ADD_FAILURE() << "the program's scrambling table could not be read";
            return -1;
        }
        std::unique_ptr<ProcessUnderTest> program;
        for (size_t i = 0; i < roads.size() && !HasFatalFailure(); ++i) {
            SCOPED_TRACE("road " + std::to_string(i + 1) + " cut at \"" + roads[i].killAt + "\", then \"" +
                         roads[i].killAtStart + "\"" + (roads[i].lasting.empty() ? "" : ", " + roads[i].lasting));
            RunRoad(program, static_cast<int>(i + 1), roads[i], found);
        }
        if (program) EndProgram(*program);
        return HasFatalFailure() ? -1 : CheckBookedOnce(found.roads);
    }
};

// A few cuts per capture mode: the moments a person would crash into, and
// the narrow windows of the booking and the delivery.
TEST_P(CrashBooking, EveryDocumentIsBookedOnceAcrossCrashes) {
    std::vector<Road> roads;
    switch (captureMode_) {
    case kCaptureAssignAtOnce:
        roads = {{kWhileOpen, "restore-merged"}, {"journal-written", ""}, {"delivery-copied", ""},
                 {kJournalRename, ""}};
        break;
    case kCaptureAskWhenNew:
        roads = {{"jacket-captured", ""}, {"booking-saved", ""}, {"booked", ""}, {kServerRename, ""}};
        break;
    default:
        roads = {{kJacketUp, "booking-saved"}, {"history-written", ""}, {"jacket-captured", ""},
                 {std::string(kAtExit) + "journal-written", ""}};
        break;
    }
    Findings found;
    RunRoads(roads, found);
    EXPECT_GE(found.crashes, static_cast<int>(roads.size())) << "every road was cut where it says";
}

// Faults that last, each then a kill and a start once the cause is gone:
// a cache file that cannot be written when a task is answered, a journal or
// an archive that cannot be read while a booking cut short is resumed, the
// cache file held by another program at start, and the session ending under
// a start-up message.
TEST_P(CrashBooking, EveryDocumentIsBookedOnceAcrossFaultsThatLast) {
    std::vector<Road> roads;
    switch (captureMode_) {
    case kCaptureAssignAtOnce:
        roads = {{kCacheUnwritable, ""}, {kJournalHeld, ""}, {kWhileOpen, "", kCacheHeld},
                 {kJustClosed, "", kSessionEndsUnderBox}};
        break;
    case kCaptureAskWhenNew:
        roads = {{kCacheUnwritable, ""}, {kArchiveHeld, ""}};
        break;
    default:
        roads = {{kJournalHeld, ""}, {kArchiveHeld, ""}, {kJacketUp, "", kSessionEndsUnderBox},
                 {kJustClosed, "", kCacheHeld}};
        break;
    }
    Findings found;
    RunRoads(roads, found);
    EXPECT_GE(found.crashes, static_cast<int>(roads.size())) << "every road was cut where it says";
}

// Many roads cut at random points, for scripts/crash_booking.sh: a run of
// its own, not one of the suite's. The cases exist only when HL_CRASH_ROUNDS
// asks for them.
class RandomCrashBooking : public CrashBooking {
protected:
    static int Rounds() {
        const char* rounds = getenv("HL_CRASH_ROUNDS");
        return rounds ? atoi(rounds) : 0;
    }

public:
    static std::vector<uint16_t> Modes() {
        if (Rounds() <= 0) return {};
        return {kCaptureAssignAtOnce, kCaptureAskWhenNew, kCaptureAskWhenClosed};
    }
};

TEST_P(RandomCrashBooking, RandomizedCrashes) {
    const int rounds = Rounds();
    const char* seedText = getenv("HL_CRASH_SEED");
    unsigned seed = seedText ? static_cast<unsigned>(strtoul(seedText, nullptr, 10)) : 1;
    std::mt19937 random(seed + captureMode_);
    const std::vector<std::string> inBooking = {"booking-saved", "history-written", "journal-written", "booked",
                                                "delivery-copied", "delivery-archived", kJournalRename, kServerRename};
    std::vector<std::string> moments = {kWhileOpen, kJustClosed, kJacketUp, "jacket-captured"};
    for (const std::string& point : inBooking) {
        moments.push_back(point);
        moments.push_back(kAtExit + point);
    }
    for (const char* fault : {kCacheUnwritable, kJournalHeld, kArchiveHeld}) moments.push_back(fault);
    std::vector<std::string> atStart = {"", "", "restore-merged"};
    atStart.insert(atStart.end(), inBooking.begin(), inBooking.end());
    // Now and then a fault that lasts over the start after the kill, where
    // such a start follows the cut; a road never names one it cannot apply.
    const std::vector<std::string> lasting = {"", "", "", "", "", "", kCacheHeld, kSessionEndsUnderBox};
    std::vector<Road> roads;
    for (int i = 0; i < rounds; ++i) {
        roads.push_back({moments[random() % moments.size()], atStart[random() % atStart.size()],
                         lasting[random() % lasting.size()]});
        if (!StartsUnderALastingFaultAfter(roads.back().killAt)) roads.back().lasting.clear();
        printf("road %d: cut at \"%s\", then \"%s\"%s%s\n", i + 1, roads.back().killAt.c_str(),
               roads.back().killAtStart.c_str(), roads.back().lasting.empty() ? "" : ", ",
               roads.back().lasting.c_str());
    }
    fflush(stdout);

    Findings found;
    int wrong = RunRoads(roads, found);
    printf("crash-run: mode %u seed %u roads %d crashes %d wrong %d\n", captureMode_, seed, found.roads,
           found.crashes, wrong);
}

std::string ModeName(const ::testing::TestParamInfo<uint16_t>& info) { return "Mode" + std::to_string(info.param); }

INSTANTIATE_TEST_SUITE_P(CaptureModes, CrashBooking,
                         ::testing::Values(kCaptureAssignAtOnce, kCaptureAskWhenNew, kCaptureAskWhenClosed), ModeName);
INSTANTIATE_TEST_SUITE_P(CaptureModes, RandomCrashBooking, ::testing::ValuesIn(RandomCrashBooking::Modes()), ModeName);
// Without HL_CRASH_ROUNDS it has no cases, as meant.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RandomCrashBooking);

}  // namespace
