#include "database/result_lists.h"

void FreeCategoryList(CCatTitleList* list) {
    if (!list) return;
    uint32_t count = list->GetCount();
    for (uint32_t i = 0; i < count; ++i) delete list->CopyAt(i).activities;
    delete list;
}

void FreeClientList(CClientList* list) {
    if (!list) return;
    uint32_t count = list->GetCount();
    for (uint32_t i = 0; i < count; ++i) delete list->CopyAt(i).jobs;
    delete list;
}
