// A fresh folder under the temporary folder, removed with its contents at the
// end of the test.
#pragma once
#include <string>
#include <vector>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // The folder's path, without a trailing backslash.
    const std::string& path() const { return path_; }
    // path() + "\" + name
    std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

private:
    std::string path_;
};

void RemoveTree(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
std::string ReadFileBytes(const std::string& path);
bool FileExists(const std::string& path);
bool IsDirectoryPath(const std::string& path);
// Copies the files of `from` whose names match `pattern` ("*.qvl") into `to`,
// which is made when missing. The number of files copied.
int CopyMatchingFiles(const std::string& from, const std::string& to, const std::string& pattern);
// The names of the files (not folders) of `folder` matching `pattern`, sorted:
// the file system's listing order is not one.
std::vector<std::string> SortedFileNames(const std::string& folder, const std::string& pattern = "*");
