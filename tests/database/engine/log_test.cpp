// The engine's log while a failure lasts: a table that cannot be opened is
// tried again every half minute for as long as it stays so, and the log must
// not grow by a line at each try.
#include <algorithm>

#include "engine_fixture.h"
#ifndef _WIN32
#include "session.h"
#endif

using namespace enginetest;

namespace {

std::string FileText(const std::string& path) {
    std::vector<unsigned char> bytes = ReadAll(path);
    return std::string(bytes.begin(), bytes.end());
}

size_t Lines(const std::string& path) {
    std::string text = FileText(path);
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

}  // namespace

class EngineLog : public EngineTest {
protected:
    // A table that is not there: the open fails with the same line each time.
    void FailToOpen(const std::string& name) {
        code4errorCode(c4(), 0);
        EXPECT_EQ(nullptr, d4open(c4(), Path(name).c_str()));
        EXPECT_NE(0, ErrorCode());
    }
    std::string Log() const { return Path("engine.log"); }
};

TEST_F(EngineLog, AFailureThatLastsIsLoggedOnce) {
    struct Case {
        const char* name;
        std::vector<std::string> tables;  // opened in turn, each failing every time
    };
    const Case cases[] = {
        {"one table", {"jobhistory.dbf"}},
        {"two tables in turn", {"jobhistory.dbf", "client.dbf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        code4initUndo(c4());
        std::remove(Log().c_str());
        ASSERT_EQ(0, code4initLow(c4(), nullptr, C4_INTERFACE_VERSION, C4_SESSION_BLOCK_SIZE, 0));
        code4logFileSet(c4(), Log().c_str());
        for (int attempt = 0; attempt < 500; ++attempt)
            for (const std::string& table : c.tables) FailToOpen(table);
        std::string log = FileText(Log());
        EXPECT_EQ(Lines(Log()), c.tables.size()) << log;
        for (const std::string& table : c.tables) EXPECT_EQ(Occurrences(log, table), 1u) << log;
    }
}

// Failures that differ each time (a new path at each try) cannot be told
// apart from new trouble; the log keeps to its size whatever comes, and the
// lines before the newest part are kept once, beside it.
TEST_F(EngineLog, TheLogKeepsToItsSize) {
    const std::string old = Log() + ".old";
    std::string last;
    for (int i = 0; i < 3000; ++i) {
        last = "missing" + std::to_string(i) + ".dbf";
        FailToOpen(last);
    }
    std::vector<unsigned char> log = ReadAll(Log());
    std::vector<unsigned char> before = ReadAll(old);
    EXPECT_LE(log.size(), static_cast<size_t>(C4_LOG_LIMIT));
    EXPECT_LE(before.size(), static_cast<size_t>(C4_LOG_LIMIT));
    EXPECT_GT(before.size(), static_cast<size_t>(C4_LOG_LIMIT) / 2) << "the log was started afresh when full";
    EXPECT_NE(FileText(Log()).find(last), std::string::npos) << "the newest failure is in the log";
    EXPECT_EQ(FileText(Log()).find("missing0.dbf"), std::string::npos);
}

#ifndef _WIN32
// The log's clock is a seam of the engine's own build; the library the
// program loads does not offer it.
namespace {
std::time_t g_now = 1765540800;
std::time_t FakeNow() { return g_now; }
}  // namespace

// A failure that stops for an hour and comes back is a new episode: logged
// again, after the count of the times it came in the one before. The count
// of the last episode is written when the session ends.
TEST_F(EngineLog, AFailureThatComesBackAfterAQuietHourIsLoggedAgain) {
    c4::SetLogClock(FakeNow);
    for (int poll = 0; poll < 120; ++poll, g_now += 30) FailToOpen("jobhistory.dbf");
    EXPECT_EQ(Lines(Log()), 1u);
    g_now += 2 * 3600;
    for (int poll = 0; poll < 5; ++poll, g_now += 30) FailToOpen("jobhistory.dbf");
    code4initUndo(c4());
    c4::SetLogClock(nullptr);
    std::string log = FileText(Log());
    EXPECT_EQ(Lines(Log()), 4u) << log;
    EXPECT_EQ(Occurrences(log, "jobhistory.dbf: the file cannot be opened"), 4u) << log;
    EXPECT_EQ(Occurrences(log, "(119 more times until "), 1u) << log;
    EXPECT_EQ(Occurrences(log, "(4 more times until "), 1u) << log;
    EXPECT_LT(log.find("(119 more times"), log.find("(4 more times")) << "in the order they came";
}
#endif
