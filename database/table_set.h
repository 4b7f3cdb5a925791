// The engine session and the set of tables in the client database folder.
#pragma once

void OpenAllTables();
void CloseAllTables();
// True when the category, activity, cost category, client and job lists hold data.
bool HasMinimumListData();
