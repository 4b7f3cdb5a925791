// Listing a folder's files.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

// A GArray (element 512, header 524, growth step 5) of the names of the
// entries in `folder` (which ends in "\") whose names end in `suffix`, in the
// file system's order. The caller frees it. 0 only when the array cannot be
// made; a missing folder gives an empty array.
HGLOBAL ListFolderFiles(const char* folder, const char* suffix);

// The files (not folders) of `folder` (ending in a backslash) whose names end
// with `suffix`, in name order: the system lists them in no order. `listed`,
// when given, is false when the folder could not be listed now (refused, or
// the listing broke off): that is not a folder without such files.
std::vector<std::string> FilesEndingWith(const char* folder, const char* suffix, bool* listed = nullptr);
// The name ends with `suffix`, ignoring case.
bool NameEndsWith(const std::string& name, const char* suffix);
// Something (a file or a folder) answers to that path.
bool PathExists(const std::string& path);
