#include "foundation/file_swap.h"

#include <windows.h>

#include <string>

namespace {

class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() { if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

bool WriteAll(const char* path, const void* data, size_t size) {
    FileHandle file(CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return false;
    DWORD written = 0;
    bool ok = size == 0 || (WriteFile(file.get(), data, static_cast<DWORD>(size), &written, nullptr) && written == size);
    return ok && FlushFileBuffers(file.get());
}

}  // namespace

bool ReplaceFileContents(const char* path, const void* data, size_t size) {
    std::string temporary = std::string(path) + ".tmp";
    bool ok = WriteAll(temporary.c_str(), data, size) &&
              MoveFileExA(temporary.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!ok) DeleteFileA(temporary.c_str());
    return ok;
}

bool ReadWholeFile(const char* path, std::string* out, size_t maxSize) {
    out->clear();
    FileHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return false;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart < 0 || static_cast<uint64_t>(size.QuadPart) > maxSize)
        return false;
    out->resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    if (!out->empty() && (!ReadFile(file.get(), &(*out)[0], static_cast<DWORD>(out->size()), &read, nullptr) ||
                          read != out->size())) {
        out->clear();
        return false;
    }
    return true;
}

bool KeepDamagedFile(const char* path) {
    std::string kept = std::string(path) + ".bad";
    return MoveFileExA(path, kept.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
