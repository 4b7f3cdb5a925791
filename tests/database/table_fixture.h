// A client database folder of its own for each test: a temporary folder set
// as the program's table folder, the engine's log kept inside it, and the
// engine's error reports recorded.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/db_table.h"
#include "support/temp_dir.h"

struct EngineReport {
    int code;
    long location;
};

class TableFolderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // folder + name
    std::string PathOf(const std::string& name) const { return folder_ / name; }
    // Error reports since the test began (or since ClearReports).
    static std::vector<EngineReport>& Reports();
    static void ClearReports() { Reports().clear(); }
    bool Reported(int code, long location) const;

    TempDir folder_;
};

// A text as the tables take it: a length byte, then the characters.
template <size_t N>
void PutPrefixed(char (&slot)[N], const std::string& text) {
    static_assert(N >= 2, "slot");
    size_t n = text.size() < N - 1 ? text.size() : N - 1;
    slot[0] = static_cast<char>(n);
    memcpy(slot + 1, text.data(), n);
}
