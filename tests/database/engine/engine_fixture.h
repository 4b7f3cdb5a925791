// Shared fixture of the engine tests: a session, a private folder and the
// shape of the task history table.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "c4dll.h"

namespace enginetest {

std::string MakeTempFolder();
void RemoveFolder(const std::string& folder);
std::vector<unsigned char> ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::vector<unsigned char>& bytes);
std::string ThisExecutableFolder();

// The task history table: 20 fields and 15 tags, six of them descending.
extern const FIELD4INFO* const kJobFields;
extern const TAG4INFO* const kJobTags;

struct JobRow {
    std::string appcat, client, number, desc, user, machine, app, comment;
    long start = 0, end = 0;
    int et = 0, bt = 0, keys = -1;
    double rate = 0;
};

class EngineTest : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;
    std::string Path(const std::string& name) const { return folder_ + name; }
    DATA4* CreateJobs(const std::string& name = "jobhistory.dbf");
    void AppendJob(DATA4* d, const JobRow& row);
    static void AssignText(DATA4* d, const char* field, const std::string& text);
    static std::string Text(DATA4* d, const char* field);
    // Record numbers in the order of the named tag (record order for null).
    static std::vector<long> Walk(DATA4* d, const char* tag);
    // The order a tag must give, worked out from the field values.
    static std::vector<long> ExpectedOrder(DATA4* d, const char* tag);
    int ErrorCode() { return code4errorCode(c4(), r4check); }
    CODE4* c4() { return reinterpret_cast<CODE4*>(block_); }

    alignas(8) unsigned char block_[C4_SESSION_BLOCK_SIZE];
    std::string folder_;
};

}  // namespace enginetest
