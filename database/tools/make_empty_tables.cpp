// Writes the empty tables (every .dbf with its .cdx) that the installer
// copies into a new installation's client database folder.
//
//   make_empty_tables <folder>
//
// Tables already in the folder are replaced. Exit code 0 when all of them
// were created.
#include <windows.h>

#include <cstdio>
#include <string>

#include "foundation/app_state.h"
#include "database/db_engine.h"
#include "database/table_set.h"
#include "foundation/text.h"
#include "resources/string_ids.h"

namespace {

const int kTables[] = {kStrJobHistoryTable, kStrCatTitleTable, kStrAppCatTable, kStrCostCatTable,
                       kStrClientTable,     kStrJobListTable,  kStrUsersTable,  kStrRateNameTable};

void RemoveTable(const std::string& folder, int nameId) {
    std::string table = folder + MakeTableSettings(nameId).fileName;
    std::string index = table.substr(0, table.size() - 4) + ".cdx";
    DeleteFileA(table.c_str());
    DeleteFileA(index.c_str());
}

bool AllOpen() {
    CDbTable* tables[] = {g_jobHistoryTable, g_catTitleTable, g_appCatTable, g_costCatTable,
                          g_clientTable,     g_jobListTable,  g_usersTable,  g_rateNameTable};
    for (CDbTable* table : tables)
        if (!table || !table->IsOpen()) return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: make_empty_tables <folder>\n");
        return 2;
    }
    std::string folder = argv[1];
    for (char& c : folder)
        if (c == '/') c = '\\';
    if (folder.empty() || folder.back() != '\\') folder += '\\';
    CreateDirectoryA(folder.c_str(), nullptr);
    CopyText(g_databaseFolder, folder.c_str());

    for (int id : kTables) RemoveTable(folder, id);
    OpenDatabaseEngine();
    OpenAllTables(true);
    bool ok = AllOpen();
    CloseAllTables();
    delete g_jobHistoryTable;
    g_jobHistoryTable = nullptr;
    if (!ok) fprintf(stderr, "make_empty_tables: not every table could be created in %s\n", folder.c_str());
    return ok ? 0 : 1;
}
