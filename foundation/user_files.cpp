#include "foundation/user_files.h"

// The application types and personal information files are read and written
// once their records exist; until then the lists stay empty.
void LoadAppTypes() {}
void SaveAppTypes() {}
void LoadPersonalInfo() {}
