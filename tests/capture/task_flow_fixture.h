// A task table built in memory (no windows, no plug-ins), the folders of a
// delivery, an empty task history, and a Job Jacket that records what it was
// shown and answers as the test tells it: capture, cancel or throw.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "database/job_history_table.h"
#include "foundation/records.h"
#include "foundation/preferences.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

constexpr uint32_t kCodeDraft = 0x544C4341;  // "ACLT"
constexpr uint32_t kCodeWriter = 0x50445257;  // "WRDP"
constexpr time_t kFlowNow = 1765540800;      // 2025-12-12 noon UTC

struct DocSpec {
    const char* name;
    bool open;  // still has a window
    uint32_t state;
    uint32_t billingSeconds;
};
struct AppSpec {
    uint32_t code;
    const char* displayName;
    std::vector<DocSpec> documents;
};

// What the recorded Job Jacket was shown.
struct JacketCall {
    uint32_t kind;
    int32_t app;
    int32_t doc;
    std::string description;
    std::string client;
    int8_t category;
    uint16_t captureMode;
    bool batchMode;
    uint32_t dayTotal;
    size_t deliveredSoFar;
};

enum class JacketAnswer { kCapture, kCancel, kThrow };

class TaskFlowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A table of GArrays as the tracker keeps it; freed by FreeTable.
    static HGLOBAL BuildTable(const std::vector<AppSpec>& apps);
    static void FreeTable(HGLOBAL table);
    // Descriptions of every record in the server folder's journal files.
    std::vector<std::string> DeliveredDescriptions() const;
    // The descriptions of every journal record in the folder's files, sorted.
    static std::vector<std::string> JournalDescriptionsIn(const std::string& folder);
    std::vector<std::string> ServerFiles() const;
    // Every record delivered to the server folder, descrambled.
    std::vector<JournalRecord> Journals() const;
    // Every row of the task history, deleted ones aside.
    std::vector<JobHistoryRecord> Rows();
    // Empties the task history and opens it afresh.
    void FreshHistory();
    // As a start does: the restore, then the message loop, which hands the
    // Job Jackets the restore queued to the main window.
    void RestoreAndAnswer();

public:
    // The documents the cache file lists, by name, with their states.
    std::map<std::string, uint32_t> CachedStates() const;

public:
    static std::vector<JacketCall> s_calls;
    // Answers by call number; calls beyond the list are captured.
    static std::vector<JacketAnswer> s_answers;
    // What happens while the Job Jacket of that call number is up, before
    // it is answered (the capture goes on under it); nothing when empty.
    static std::function<void(size_t call)> s_whileUp;

protected:
    SeamsGuard seams_;
    Preferences savedPreferences_;
    TempDir root_;
    std::string server_ = root_ / "Server";
    std::string cache_ = root_ / "HL_Cache.bin";
    std::string tables_ = root_ / "Tables";
    std::unique_ptr<CJobHistoryTable> history_;
};
