// Where a file or folder really is, and removing one only when it is where
// the setup programs expect it. A folder or file of an installation can be a
// link (a junction, or a symbolic link made by the user or by anyone who may
// write there) that leads out of it; deleting through such a link would
// delete what it leads to, so every deletion goes through a handle whose real
// location was checked first.
#pragma once
#include <string>

// The real location of an existing file or folder, every link on the way
// resolved, as a plain path ("C:\Apps\Hourloom System", "\\server\share\x"),
// without a final backslash; "" when it cannot be opened.
std::string RealLocation(const std::string& path);
// Paths are compared as the file system compares names: without regard to case.
bool SamePath(const std::string& a, const std::string& b);
// True when both name the same place: their real locations, or, when either
// cannot be opened, the texts as given.
bool SameLocation(const std::string& a, const std::string& b);

// A path and the real location it must have: the folder it is in must be
// where we expect, and it itself no link.
struct Place {
    std::string path;
    std::string real;
};
// A system folder (the Windows folder, the Start menu) or the folder the user
// named: taken where it really is, whatever links lead there.
Place PlaceOf(const std::string& path);
// A file or folder of ours in that folder: it must really lie there.
Place Inside(const Place& folder, const std::string& name);
// True when the place exists and really lies where it should; *real gets its
// real location ("" when it is not there).
bool IsWhereExpected(const Place& place, std::string* real = nullptr);

enum class Removal {
    Removed,
    Missing,    // nothing there
    Elsewhere,  // a link: it leads out of where it should be, and was left
    Failed,     // in use, read-only, or (a folder) not empty
};
// Deletes a file or an empty folder through the handle whose real location
// was checked, so that what a link leads to is never deleted. *real gets
// where it really was.
Removal RemoveIfInPlace(const Place& place, std::string* real = nullptr);
