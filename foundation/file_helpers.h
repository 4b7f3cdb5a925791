// Listing a folder's files.
#pragma once
#include <windows.h>

// A GArray (element 512, header 524, growth step 5) of the names of the
// entries in `folder` (which ends in "\") whose names end in `suffix`, in the
// file system's order. The caller frees it. 0 only when the array cannot be
// made; a missing folder gives an empty array.
HGLOBAL ListFolderFiles(const char* folder, const char* suffix);
