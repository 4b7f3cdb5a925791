// The set of tables in the client database folder, opened on the program's
// engine session, and the lists built from them at start-up.
#pragma once

#include "database/category_tables.h"
#include "database/client_tables.h"
#include "database/cost_category_table.h"
#include "database/job_history_table.h"
#include "database/rate_user_tables.h"
#include "database/result_lists.h"
#include "foundation/user_files.h"

extern CJobHistoryTable* g_jobHistoryTable;
extern CCatTitleTable* g_catTitleTable;
extern CAppCatTable* g_appCatTable;
extern CCostCatTable* g_costCatTable;
extern CClientTable* g_clientTable;
extern CJobListTable* g_jobListTable;
extern CUsersTable* g_usersTable;
extern CRateNameTable* g_rateNameTable;

// Categories, each with its activities; clients, each with its jobs.
extern CCatTitleList* g_categoryList;
extern CCostCatList* g_costCategoryList;
extern CClientList* g_clientList;
extern CUserList* g_userList;
extern CRateNameList* g_rateNameList;

// Opens (creating what does not exist) every table and builds the lists.
// withJobHistory: also open the task history; a later call without it
// relinks the task history that is already open to the new tables.
void OpenAllTables(bool withJobHistory);
// Frees the lists and closes every table but the task history.
void CloseAllTables();
// Opens the task history again: one that could not be opened (held by
// another program, a folder that could not be read) or that refused a write
// (opened for reading only) may be usable now. Makes its object when there
// is none. True when it is open; false, and nothing made, while the client
// database folder is not known.
bool OpenJobHistoryAgain();
// The task history's file: the open table's, or where the table set keeps it.
std::string JobHistoryPath();
// True when the category, activity, cost category, client and job lists
// hold enough for the Job Jacket.
bool HasMinimumListData();

// How the application types file names categories: through the task
// category table, whose IDX counts from 1.
const CategoryNaming& TableCategoryNaming();

// The settings of the table named by string id (e.g. "cattitle.dbf").
TableSettings MakeTableSettings(int tableNameId);
