// Application types, personal information and the saved user name.
#pragma once
#include <cstdint>

void LoadAppTypes();
void SaveAppTypes();
void LoadPersonalInfo();

// One entry of the application types list: an enabled application's code and
// the index of its task category (-1 = none).
struct AppTypeEntry {
    uint32_t code;
    int32_t categoryIndex;
};
static_assert(sizeof(AppTypeEntry) == 8, "application types list entries are 8 bytes");

// Index of an application code in the application types list; -1 when it is
// not listed, and while the list is empty or absent.
int FindAppType(uint32_t code);
// Whether an application types file was read. A fresh installation has none
// yet: the plug-in host then enables every complete plug-in.
bool HasAppTypesList();
