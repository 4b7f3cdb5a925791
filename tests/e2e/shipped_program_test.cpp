// The program the package installs never stops itself for a test: nothing in
// it reads the crash tests' variable, which only the test build of the
// program knows.
#include <gtest/gtest.h>

#include <string>

#include "support/process.h"
#include "support/temp_dir.h"

namespace {

constexpr char kCrashVariable[] = "HL_CRASH_AT";

// The text as the program would hold it: single-byte, or as UTF-16.
bool Holds(const std::string& bytes, const std::string& text) {
    std::string wide;
    for (char c : text) {
        wide += c;
        wide += '\0';
    }
    return bytes.find(text) != std::string::npos || bytes.find(wide) != std::string::npos;
}

TEST(ShippedProgram, HasNoCrashPoints) {
    std::string shipped = ReadFileBytes(HostPath(HL_PACKAGE_DIR) + "\\Modules\\Hourloom.exe");
    std::string testBuild = ReadFileBytes(HostPath(HL_BIN_DIR) + "\\HourloomTestBuild.exe");
    ASSERT_FALSE(shipped.empty());
    ASSERT_FALSE(testBuild.empty());
    EXPECT_FALSE(Holds(shipped, kCrashVariable));
    EXPECT_TRUE(Holds(testBuild, kCrashVariable)) << "the check finds the variable where it is";
}

}  // namespace
