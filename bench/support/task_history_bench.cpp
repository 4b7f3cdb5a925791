/*
 * Supports the benchmarks that run over a task history: ReadBenchArguments takes the folder, the
 * number of rows and the number of repeats and makes that folder the database folder,
 * FillTaskHistory tops the open job history table up with generated rows, and MedianFigure formats
 * the timings.
 */
#include "bench/support/task_history_bench.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "database/job_history_table.h"
#include "database/table_set.h"
#include "foundation/app_state.h"
#include "foundation/text.h"

namespace {

constexpr uint32_t kFirstStart = 1700000000;
// Rows start 240 seconds apart, and each ends 120 seconds after it starts.
constexpr uint32_t kSpacing = 240;

}  // namespace

bool ReadBenchArguments(int argc, char** argv, const char* name, uint32_t defaultRows, int defaultRepeats,
                        BenchArguments& out) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s <folder> [rows] [repeats]\n", name);
        return false;
    }
    out.folder = argv[1];
    if (out.folder.back() != '\\') out.folder += '\\';
    // A count that is not a number reads as 0 rows.
    out.rows = argc > 2 ? static_cast<uint32_t>(atol(argv[2])) : defaultRows;
    out.repeats = argc > 3 ? std::max(1, atoi(argv[3])) : defaultRepeats;
    // An error such as the folder already existing is ignored.
    CreateDirectoryA(out.folder.c_str(), nullptr);
    CopyText(g_databaseFolder, out.folder.c_str());
    return true;
}

void FillTaskHistory(uint32_t rows) {
    auto start = BenchClock::now();
    uint32_t had = g_jobHistoryTable->GetRecordCount();
    JobHistoryRecord row = {};
    // Starts at the rows already there, so if they reach `rows` nothing is added. Fields cycle
    // with i: row 12345 gets "Drawing 2345.dwg", "Client 26", job "26-6" and billing 1620.
    for (uint32_t i = had; i < rows; ++i) {
        snprintf(row.description, sizeof row.description, "Drawing %u.dwg", i % 5000);
        snprintf(row.client, sizeof row.client, "Client %u", i % 40 + 1);
        snprintf(row.jobNumber, sizeof row.jobNumber, "%u-%u", i % 40 + 1, i % 10 + 1);
        snprintf(row.comment, sizeof row.comment, "revision %u", i % 7);
        strcpy(row.category, "Category 1");
        strcpy(row.activity, "A1:Activity 1");
        strcpy(row.application, "Sketcher");
        memcpy(row.applicationCode, "SKCH", 4);
        row.start = kFirstStart + i * kSpacing;
        row.end = row.start + kSpacing / 2;
        row.elapsed = 60000;
        row.billing = (i % 97 + 1) * 60;
        g_jobHistoryTable->AddRow(&row);
    }
    if (had < rows) printf("filled: %u task rows in %.0f ms\n", rows - had, Milliseconds(start, BenchClock::now()));
    printf("task rows: %u\n", g_jobHistoryTable->GetRecordCount());
}

std::string MedianFigure(std::vector<double> v, int decimals) {
    if (v.empty()) return "no runs";
    std::sort(v.begin(), v.end());
    char text[80];
    // For an even count this takes the upper middle: with 4 runs it is index 2.
    snprintf(text, sizeof text, "%.*f ms median (%.*f ms fastest)", decimals, v[v.size() / 2], decimals, v.front());
    return text;
}
