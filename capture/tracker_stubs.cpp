#include "capture/tracker_stubs.h"

// The saved user name file is not read yet.
bool ReadSavedUserName(char*, size_t) { return false; }
