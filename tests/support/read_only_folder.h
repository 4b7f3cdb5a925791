// A folder that the program may not write to, for the scope of a test: a
// read-only bind mount of the folder over itself (running as root, changing
// a folder's permissions stops no write under Wine). Mounting needs the
// right to mount; where it is refused, ok() is false and the test fails.
// The mount is undone (lazily: files the program still holds open in it do
// not keep it) when the object goes, on every path out of the test.
#pragma once
#include <string>

class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const std::string& folder);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
    // The folder refuses writes now.
    bool ok() const { return mounted_; }
    // Makes the folder writable again before the object goes.
    void Release();

private:
    std::string folder_;
    std::string unixPath_;
    bool mounted_ = false;
};
