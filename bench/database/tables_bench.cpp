// Opening the client database: the table set (every table object, its tags,
// and the start-up lists) against the engine opening the same eight files.
//   tables_bench <folder> [rows] [repeats]
// The folder is filled once (the task history with `rows` tasks, a few
// categories, clients and jobs) and reused while it holds that many rows.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/support/task_history_bench.h"
#include "foundation/app_state.h"
#include "database/db_engine.h"
#include "database/table_set.h"
#include "foundation/text.h"
#include "resources/string_ids.h"

namespace {

using Clock = BenchClock;
const int kTables[] = {kStrJobHistoryTable, kStrCatTitleTable, kStrAppCatTable, kStrCostCatTable,
                       kStrClientTable,     kStrJobListTable,  kStrUsersTable,  kStrRateNameTable};

template <size_t N>
void Prefixed(char (&slot)[N], const std::string& text) {
    size_t n = std::min(text.size(), N - 1);
    slot[0] = static_cast<char>(n);
    memcpy(slot + 1, text.data(), n);
}

void FillSmallTables() {
    for (int c = 1; c <= 8; ++c) {
        CatTitleRow category = {c, {}};
        Prefixed(category.name, "Category " + std::to_string(c));
        g_catTitleTable->AddRow(category);
        for (int a = 1; a <= 6; ++a) {
            AppCatRow activity = {};
            Prefixed(activity.cat, "Category " + std::to_string(c));
            activity.idx = a;
            Prefixed(activity.code, "A" + std::to_string(a));
            Prefixed(activity.name, "Activity " + std::to_string(a));
            g_appCatTable->AddRow(activity);
        }
        g_costCatTable->AddRow(c, ("C" + std::to_string(c)).c_str(), "Cost", 0);
    }
    for (int c = 1; c <= 40; ++c) {
        std::string client = "Client " + std::to_string(c);
        char name[65] = {};
        Prefixed(name, client);
        g_clientTable->AddRow(name);
        for (int j = 1; j <= 10; ++j) {
            JobRow job = {};
            Prefixed(job.client, client);
            Prefixed(job.number, std::to_string(c) + "-" + std::to_string(j));
            g_jobListTable->AddRow(job);
        }
    }
}

void CloseEverything() {
    CloseAllTables();
    delete g_jobHistoryTable;
    g_jobHistoryTable = nullptr;
}

double EngineOpen() {
    std::vector<DATA4*> open;
    auto start = Clock::now();
    for (int id : kTables) open.push_back(d4open(DbSession(), (std::string(g_databaseFolder) + MakeTableSettings(id).fileName).c_str()));
    auto end = Clock::now();
    for (DATA4* d : open)
        if (d) d4close(d);
    return Milliseconds(start, end);
}

double TableSetOpen() {
    auto start = Clock::now();
    OpenAllTables(true);
    auto end = Clock::now();
    CloseEverything();
    return Milliseconds(start, end);
}

// The eight table objects alone, without the start-up lists.
double TableObjectsOpen() {
    auto start = Clock::now();
    CJobHistoryTable history(MakeTableSettings(kStrJobHistoryTable));
    CCatTitleTable categories(MakeTableSettings(kStrCatTitleTable));
    CAppCatTable activities(MakeTableSettings(kStrAppCatTable));
    CCostCatTable costs(MakeTableSettings(kStrCostCatTable));
    CClientTable clients(MakeTableSettings(kStrClientTable));
    CJobListTable jobs(MakeTableSettings(kStrJobListTable));
    CUsersTable users(MakeTableSettings(kStrUsersTable));
    CRateNameTable rates(MakeTableSettings(kStrRateNameTable));
    return Milliseconds(start, Clock::now());
}

}  // namespace

int main(int argc, char** argv) {
    BenchArguments args;
    if (!ReadBenchArguments(argc, argv, "tables_bench", 100000, 7, args)) return 2;
    const uint32_t rows = args.rows;
    const int repeats = args.repeats;
    OpenDatabaseEngine();

    OpenAllTables(true);
    if (g_catTitleTable->GetRecordCount() == 0) FillSmallTables();
    FillTaskHistory(rows);
    CloseEverything();

    std::vector<double> engine, objects, tableSet;
    EngineOpen();  // the first open warms the file cache for both
    for (int i = 0; i < repeats; ++i) {
        engine.push_back(EngineOpen());
        objects.push_back(TableObjectsOpen());
        tableSet.push_back(TableSetOpen());
    }
    printf("%d runs each\n", repeats);
    printf("engine open of the 8 tables: %s\n", MedianFigure(engine, 2).c_str());
    printf("table objects (open, bind, select tag): %s\n", MedianFigure(objects, 2).c_str());
    printf("table set (objects and start-up lists): %s\n", MedianFigure(tableSet, 2).c_str());
    return 0;
}
