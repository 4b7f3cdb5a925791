#include "foundation/user_files.h"

// The application types and personal information files are read and written
// once their records exist; until then the lists stay empty.
void LoadAppTypes() {}
void SaveAppTypes() {}
void LoadPersonalInfo() {}
// The application types list is not read yet: nothing is listed, and no file was read.
int FindAppType(uint32_t) { return -1; }
bool HasAppTypesList() { return false; }
