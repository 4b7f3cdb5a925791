#include "database/table_set.h"

#include <cstring>
#include <new>

#include "foundation/app_state.h"
#include "foundation/text.h"
#include "foundation/win_helpers.h"
#include "resources/string_ids.h"

CJobHistoryTable* g_jobHistoryTable = nullptr;
CCatTitleTable* g_catTitleTable = nullptr;
CAppCatTable* g_appCatTable = nullptr;
CCostCatTable* g_costCatTable = nullptr;
CClientTable* g_clientTable = nullptr;
CJobListTable* g_jobListTable = nullptr;
CUsersTable* g_usersTable = nullptr;
CRateNameTable* g_rateNameTable = nullptr;

CCatTitleList* g_categoryList = nullptr;
CCostCatList* g_costCategoryList = nullptr;
CClientList* g_clientList = nullptr;
CUserList* g_userList = nullptr;
CRateNameList* g_rateNameList = nullptr;

TableSettings MakeTableSettings(int tableNameId) {
    TableSettings settings = {};
    char text[256];
    LoadMessageString(text, 0, static_cast<UINT>(tableNameId));
    CopyText(settings.fileName, text);
    LoadMessageString(text, 0, kStrTableExtension);
    AppendText(settings.fileName, text);
    return settings;
}

namespace {

template <typename Table>
Table* NewTable(int tableNameId) {
    return new (std::nothrow) Table(MakeTableSettings(tableNameId));
}

// The nested list of entry 1 holds more than its blank entry.
template <typename List, typename Entry, typename Nested>
bool FirstEntryHasData(List* list, Nested* Entry::*nested) {
    if (!list || list->GetCount() < 2) return false;
    ArrayLock lock(*list);
    Nested* inner = list->TypedGetAt(1)->*nested;
    return inner && inner->GetCount() >= 2;
}

void OpenTables() {
    g_catTitleTable = NewTable<CCatTitleTable>(kStrCatTitleTable);
    if (g_jobHistoryTable) g_jobHistoryTable->SetCatTitleTable(g_catTitleTable);
    g_appCatTable = NewTable<CAppCatTable>(kStrAppCatTable);
    if (g_catTitleTable) g_catTitleTable->SetAppCatTable(g_appCatTable);
    if (g_jobHistoryTable) g_jobHistoryTable->SetAppCatTable(g_appCatTable);
    g_costCatTable = NewTable<CCostCatTable>(kStrCostCatTable);
    if (g_jobHistoryTable) g_jobHistoryTable->SetCostCatTable(g_costCatTable);
    g_clientTable = NewTable<CClientTable>(kStrClientTable);
    g_jobListTable = NewTable<CJobListTable>(kStrJobListTable);
    if (g_jobListTable) g_jobListTable->SetCostCatTable(g_costCatTable);
    if (g_clientTable) g_clientTable->SetJobListTable(g_jobListTable);
    g_usersTable = NewTable<CUsersTable>(kStrUsersTable);
    g_rateNameTable = NewTable<CRateNameTable>(kStrRateNameTable);
}

void BuildLists() {
    if (g_catTitleTable && g_appCatTable) g_categoryList = g_catTitleTable->BuildCategoryList();
    if (g_costCatTable) g_costCategoryList = g_costCatTable->ListAll();
    if (g_clientTable && g_jobListTable) g_clientList = g_clientTable->BuildClientList();
    if (g_usersTable) g_userList = g_usersTable->ListAll();
    if (g_rateNameTable) g_rateNameList = g_rateNameTable->ListAll();
}

}  // namespace

void OpenAllTables(bool withJobHistory) {
    g_catTitleTable = nullptr;
    g_appCatTable = nullptr;
    g_costCatTable = nullptr;
    g_clientTable = nullptr;
    g_jobListTable = nullptr;
    g_usersTable = nullptr;
    g_rateNameTable = nullptr;
    g_categoryList = nullptr;
    g_costCategoryList = nullptr;
    g_clientList = nullptr;
    g_userList = nullptr;
    g_rateNameList = nullptr;
    if (withJobHistory) {
        // Reopening must not leave the earlier object's file open.
        delete g_jobHistoryTable;
        g_jobHistoryTable = NewTable<CJobHistoryTable>(kStrJobHistoryTable);
    }
    OpenTables();
    BuildLists();
}

bool OpenJobHistoryAgain() {
    // Before the table set knows its folder there is nothing to open.
    if (!g_databaseFolder[0]) return false;
    if (g_jobHistoryTable) return g_jobHistoryTable->Reopen();
    g_jobHistoryTable = NewTable<CJobHistoryTable>(kStrJobHistoryTable);
    if (!g_jobHistoryTable) return false;
    g_jobHistoryTable->SetCatTitleTable(g_catTitleTable);
    g_jobHistoryTable->SetAppCatTable(g_appCatTable);
    g_jobHistoryTable->SetCostCatTable(g_costCatTable);
    return g_jobHistoryTable->IsOpen();
}

std::string JobHistoryPath() {
    if (g_jobHistoryTable) return g_jobHistoryTable->Path();
    return std::string(g_databaseFolder) + MakeTableSettings(kStrJobHistoryTable).fileName;
}

void CloseAllTables() {
    FreeCategoryList(g_categoryList);
    g_categoryList = nullptr;
    delete g_costCategoryList;
    g_costCategoryList = nullptr;
    FreeClientList(g_clientList);
    g_clientList = nullptr;
    delete g_userList;
    g_userList = nullptr;
    delete g_rateNameList;
    g_rateNameList = nullptr;
    delete g_catTitleTable;
    g_catTitleTable = nullptr;
    delete g_appCatTable;
    g_appCatTable = nullptr;
    delete g_costCatTable;
    g_costCatTable = nullptr;
    delete g_clientTable;
    g_clientTable = nullptr;
    delete g_jobListTable;
    g_jobListTable = nullptr;
    delete g_usersTable;
    g_usersTable = nullptr;
    delete g_rateNameTable;
    g_rateNameTable = nullptr;
    // The task history stays open, without links to the closed tables.
    if (g_jobHistoryTable) {
        g_jobHistoryTable->SetCatTitleTable(nullptr);
        g_jobHistoryTable->SetAppCatTable(nullptr);
        g_jobHistoryTable->SetCostCatTable(nullptr);
    }
}

bool HasMinimumListData() {
    if (!FirstEntryHasData(g_categoryList, &CatTitleEntry::activities)) return false;
    if (!g_costCategoryList || g_costCategoryList->GetCount() < 2) return false;
    return FirstEntryHasData(g_clientList, &ClientEntry::jobs);
}

namespace {

int32_t TableIndexOfName(const char* name) {
    if (!g_catTitleTable || name[0] == '\0') return -1;
    // The table's IDX counts from 1; 0 means no such category.
    return g_catTitleTable->FindByName(name) - 1;
}

bool TableNameOfIndex(int32_t index, char* name, size_t size) {
    if (!g_catTitleTable || index < 0) return false;
    std::string found = g_catTitleTable->FindByIdx(index + 1);
    if (found.empty()) return false;
    CopyText(name, size, found.c_str());
    return true;
}

}  // namespace

const CategoryNaming& TableCategoryNaming() {
    static const CategoryNaming naming = {TableIndexOfName, TableNameOfIndex};
    return naming;
}
