// The file operations of the program's own build: straight to the system.
#include "foundation/file_ops.h"

HANDLE FileOpCreate(const char* path, DWORD access, DWORD share, DWORD disposition) {
    return CreateFileA(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE FileOpOpenToRead(const char* path) {
    return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool FileOpWrite(HANDLE file, const void* data, DWORD size) {
    DWORD written = 0;
    if (size == 0) return true;
    if (!WriteFile(file, data, size, &written, nullptr)) return false;
    if (written == size) return true;
    SetLastError(ERROR_DISK_FULL);
    return false;
}

bool FileOpFlush(HANDLE file) { return FlushFileBuffers(file) != 0; }

void FileOpClose(HANDLE file) {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

bool FileOpMove(const char* from, const char* to, DWORD flags) {
    return MoveFileExA(from, to, flags | MOVEFILE_WRITE_THROUGH) != 0;
}

bool FileOpDelete(const char* path) { return DeleteFileA(path) != 0; }

void FileOpNoteFlushed(const char*) {}
