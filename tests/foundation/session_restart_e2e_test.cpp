// The session state carried through a run of the real program.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <ctime>
#include <string>

#include "foundation/records.h"
#include "e2e/installation.h"
#include "foundation/text.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

constexpr DWORD kTimeoutMs = 20000;
constexpr char kMainClass[] = "PlenwickC Class";

std::string U32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

uint32_t LastU32(const std::string& bytes, size_t fromEnd) {
    uint32_t v = 0;
    memcpy(&v, bytes.data() + bytes.size() - fromEnd, 4);
    return v;
}

class SessionRestart : public ::testing::Test {
protected:
    void SetUp() override {
        Installation::ResetSettings();
        char windows[MAX_PATH];
        GetWindowsDirectoryA(windows, sizeof windows);
        path_ = std::string(windows) + "\\Hourloom Settings\\HL_Hist.bin";
        RemoveFiles();
    }
    void TearDown() override { RemoveFiles(); }
    void RemoveFiles() {
        DeleteFileA(path_.c_str());
        DeleteFileA((path_ + ".bad").c_str());
    }
    // Starts the program and closes it as the user would.
    void RunOnce() {
        ProcessUnderTest program;
        ASSERT_TRUE(program.Start(install_.programPath(), install_.programFolder()));
        HWND main = WaitForWindow(kMainClass, program.id(), kTimeoutMs);
        ASSERT_NE(main, nullptr);
        PostMessageA(main, WM_CLOSE, 0, 0);
        DWORD code = 99;
        ASSERT_TRUE(program.WaitForExit(kTimeoutMs, &code));
        EXPECT_EQ(code, 0u);
    }
    Installation install_;
    std::string path_;
};

TEST_F(SessionRestart, TheCurrentTaskAndTodaysTotalSurviveARun) {
    TaskRecord task = {};
    task.category = 3;
    CopyText(task.user, "jane");
    CopyText(task.client, "Acme");
    CopyText(task.comment, "carried over");
    std::string taskBytes(reinterpret_cast<const char*>(&task), sizeof task);
    uint32_t before = static_cast<uint32_t>(time(nullptr));
    WriteFileBytes(path_, taskBytes + U32(0) + U32(0) + U32(0) + U32(before) + U32(1234));

    RunOnce();
    std::string saved = ReadFileBytes(path_);
    ASSERT_EQ(saved.size(), sizeof task + 12 + 8);
    EXPECT_EQ(saved.substr(0, sizeof task), taskBytes);
    EXPECT_EQ(LastU32(saved, 4), 1234u) << "today's total";
    EXPECT_EQ(LastU32(saved, 8), before) << "nothing was booked: the stamp is the last booking's";
}

TEST_F(SessionRestart, AFreshStartCreatesTheEmptyFormAndADamagedFileIsKeptAside) {
    RunOnce();
    std::string saved = ReadFileBytes(path_);
    EXPECT_EQ(saved.size(), sizeof(TaskRecord) + 12 + 8) << "the shutdown saves the whole state";

    WriteFileBytes(path_, "damaged");
    RunOnce();
    EXPECT_EQ(ReadFileBytes(path_ + ".bad"), "damaged");
    saved = ReadFileBytes(path_);
    ASSERT_EQ(saved.size(), sizeof(TaskRecord) + 12 + 8);
    EXPECT_EQ(LastU32(saved, 4), 0u);
}

}  // namespace
