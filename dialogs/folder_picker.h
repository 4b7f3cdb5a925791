// Folder listing and the folder picker.
#pragma once
#include <cstddef>

// Asks the user for the server folder. On success the path, ending in a
// backslash, is in `path` and the result is true; false when cancelled.
bool BrowseForExportFolder(char* path, size_t size);
