#include "table_fixture.h"

#include "foundation/app_state.h"
#include "database/db_engine.h"
#include "foundation/text.h"

namespace {
std::vector<EngineReport> g_reportList;
void C4API Record(int code, long location, const char*) { g_reportList.push_back({code, location}); }
}  // namespace

std::vector<EngineReport>& TableFolderTest::Reports() { return g_reportList; }

void TableFolderTest::SetUp() {
    CopyText(g_databaseFolder, (folder_.path() + "\\").c_str());
    code4logFileSet(DbSession(), PathOf("engine.log").c_str());
    OpenDatabaseEngine();
    error4hookSet(Record);
    ClearReports();
}

void TableFolderTest::TearDown() {
    error4hookSet(nullptr);
    g_dbEngine.ClearError();
}

bool TableFolderTest::Reported(int code, long location) const {
    for (const EngineReport& r : g_reportList)
        if (r.code == code && r.location == location) return true;
    return false;
}
