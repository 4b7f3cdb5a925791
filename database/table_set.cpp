#include "database/table_set.h"

// No tables are opened yet, so no list holds data.
void OpenAllTables() {}
void CloseAllTables() {}
bool HasMinimumListData() { return false; }
