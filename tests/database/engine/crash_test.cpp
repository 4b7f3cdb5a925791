// A writer process killed in the middle of appending: every append that
// returned is in the table, and the index agrees with the table. A second
// program that opens the table while the writer lives reads consistent data.
#include <chrono>
#include <functional>
#include <fstream>
#include <thread>

#include "engine_fixture.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace enginetest;

namespace {

class Child {
public:
    ~Child() {
        if (running_) Kill();
    }
    bool Start(const std::vector<std::string>& args) {
#ifdef _WIN32
        std::string cmd;
        for (const std::string& a : args) cmd += "\"" + a + "\" ";
        STARTUPINFOA si = {};
        si.cb = sizeof(si);
        std::vector<char> line(cmd.begin(), cmd.end());
        line.push_back(0);
        if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_))
            return false;
        CloseHandle(pi_.hThread);
        running_ = true;
        return true;
#else
        pid_ = fork();
        if (pid_ == 0) {
            std::vector<char*> argv;
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        running_ = pid_ > 0;
        return running_;
#endif
    }
    void Kill() {
        running_ = false;
#ifdef _WIN32
        TerminateProcess(pi_.hProcess, 9);
        WaitForSingleObject(pi_.hProcess, 10000);
        CloseHandle(pi_.hProcess);
#else
        kill(pid_, SIGKILL);
        int status;
        waitpid(pid_, &status, 0);
#endif
    }

private:
    bool running_ = false;
#ifdef _WIN32
    PROCESS_INFORMATION pi_ = {};
#else
    pid_t pid_ = -1;
#endif
};

long LastProgress(const std::string& path) {
    std::ifstream f(path);
    long last = 0, v;
    while (f >> v) last = v;
    return last;
}

bool WaitFor(const std::function<bool()>& done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

void ExpectConsistent(DATA4* d, long atLeast, const std::string& when) {
    long count = d4recCountDo(d);
    EXPECT_GE(count, atLeast) << when;
    d4tagSelect(d, nullptr);
    long r = 0;
    for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1)) {
        ++r;
        ASSERT_EQ("Task " + std::to_string(r), EngineTest::Text(d, "DESC")) << when;
    }
    EXPECT_EQ(count, r) << when;
    for (const char* tag : {"DESC_TAG", "CLIENT_TAG", "START_TAG", "END_TAG", "ET_TAG", "COST_TAG"})
        EXPECT_EQ(EngineTest::ExpectedOrder(d, tag), EngineTest::Walk(d, tag)) << tag << " " << when;
}

}  // namespace

TEST_F(EngineTest, KilledWriterLeavesEveryReturnedAppendAndAnAgreeingIndex) {
    std::string child = ThisExecutableFolder() + "engine_writer_child";
#ifdef _WIN32
    child += ".exe";
#endif
    DATA4* d = CreateJobs();
    d4close(d);
    for (int round = 0; round < 2; ++round) {
        std::remove(Path("progress").c_str());
        std::remove(Path("paused").c_str());
        std::remove(Path("go").c_str());
        Child writer;
        ASSERT_TRUE(writer.Start({child, Path("jobhistory.dbf"), folder_.substr(0, folder_.size() - 1),
                                  round == 0 ? "150" : "0"}));
        if (round == 0) {
            // a second program opens the table while the writer waits
            ASSERT_TRUE(WaitFor([&] { return !ReadAll(Path("paused")).empty(); }));
            DATA4* reader = d4open(c4(), Path("jobhistory.dbf").c_str());
            ASSERT_NE(nullptr, reader);
            EXPECT_EQ(150, d4recCountDo(reader));
            ExpectConsistent(reader, 150, "reader beside a live writer");
            d4close(reader);
            WriteAll(Path("go"), {1});
        }
        long target = round == 0 ? 400 : 900 + 37;
        ASSERT_TRUE(WaitFor([&] { return LastProgress(Path("progress")) >= target; }));
        writer.Kill();
        long returned = LastProgress(Path("progress"));
        d = d4open(c4(), Path("jobhistory.dbf").c_str());
        ASSERT_NE(nullptr, d);
        EXPECT_EQ(0, ErrorCode());
        ExpectConsistent(d, returned, "after the kill in round " + std::to_string(round));
        d4close(d);
        // the next writer renumbers from 1: start it on a fresh table
        std::remove(Path("jobhistory.dbf").c_str());
        std::remove(Path("jobhistory.cdx").c_str());
        d = CreateJobs();
        d4close(d);
    }
}
