// Windows side of the file access layer (C4dll.dll and its tests).
//
// Positioned reads and writes move the file pointer and then read or write
// synchronously: under Wine this is far cheaper than OVERLAPPED offsets.
#ifdef _WIN32
#include "file_io.h"

#include <windows.h>

namespace c4 {

namespace {
HANDLE H(void* h) { return static_cast<HANDLE>(h); }
bool Seek(void* h, uint64_t offset) {
    LARGE_INTEGER li;
    li.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(H(h), li, nullptr, FILE_BEGIN) != 0;
}
}  // namespace

FileHandle::~FileHandle() { Close(); }

bool FileHandle::Open(const std::string& path, bool readOnly) {
    Close();
    DWORD access = readOnly ? GENERIC_READ : (GENERIC_READ | GENERIC_WRITE);
    HANDLE h = CreateFileA(path.c_str(), access,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    handle_ = h;
    return true;
}

bool FileHandle::Create(const std::string& path) {
    Close();
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    handle_ = h;
    return true;
}

void FileHandle::Close() {
    Unmap();
    if (handle_) CloseHandle(H(handle_));
    handle_ = nullptr;
}

bool FileHandle::IsOpen() const { return handle_ != nullptr; }

int64_t FileHandle::ReadAt(uint64_t offset, void* buffer, size_t n) {
    if (!handle_ || !Seek(handle_, offset)) return -1;
    size_t done = 0;
    while (done < n) {
        DWORD chunk = static_cast<DWORD>((n - done) > 0x40000000 ? 0x40000000 : (n - done));
        DWORD got = 0;
        if (!ReadFile(H(handle_), static_cast<char*>(buffer) + done, chunk, &got, nullptr))
            return -1;
        if (got == 0) break;
        done += got;
    }
    return static_cast<int64_t>(done);
}

bool FileHandle::WriteAt(uint64_t offset, const void* buffer, size_t n) {
    if (!handle_) return false;
    if (WriteFaultHook hook = GetWriteFaultHook()) {
        if (!hook(offset, n)) return false;
    }
    if (!Seek(handle_, offset)) return false;
    size_t done = 0;
    while (done < n) {
        DWORD chunk = static_cast<DWORD>((n - done) > 0x40000000 ? 0x40000000 : (n - done));
        DWORD put = 0;
        if (!WriteFile(H(handle_), static_cast<const char*>(buffer) + done, chunk, &put, nullptr) ||
            put == 0)
            return false;
        done += put;
    }
    return true;
}

int64_t FileHandle::Size() {
    LARGE_INTEGER li;
    if (!handle_ || !GetFileSizeEx(H(handle_), &li)) return -1;
    return static_cast<int64_t>(li.QuadPart);
}

bool FileHandle::Truncate(uint64_t size) {
    Unmap();  // a mapped file cannot change its length
    return handle_ && Seek(handle_, size) && SetEndOfFile(H(handle_)) != 0;
}

uint8_t* FileHandle::Map(uint64_t size) {
    Unmap();
    if (!handle_ || size == 0 || size > 0x7FFFFFFFull) return nullptr;
    HANDLE m = CreateFileMappingA(H(handle_), nullptr, PAGE_READWRITE, static_cast<DWORD>(size >> 32),
                                  static_cast<DWORD>(size & 0xFFFFFFFFu), nullptr);
    if (!m) return nullptr;
    void* p = MapViewOfFile(m, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, static_cast<SIZE_T>(size));
    if (!p) {
        CloseHandle(m);
        return nullptr;
    }
    mapping_ = m;
    map_ = static_cast<uint8_t*>(p);
    mapSize_ = size;
    return map_;
}

void FileHandle::Unmap() {
    if (map_) UnmapViewOfFile(map_);
    if (mapping_) CloseHandle(H(mapping_));
    map_ = nullptr;
    mapping_ = nullptr;
    mapSize_ = 0;
}

bool FileHandle::Sync() {
    if (!handle_) return false;
    if (map_ && !FlushViewOfFile(map_, 0)) return false;
    return FlushFileBuffers(H(handle_)) != 0;
}

bool FileHandle::TryLock(uint64_t offset, bool exclusive) {
    if (!handle_) return false;
    OVERLAPPED o = {};
    o.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    o.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    return LockFileEx(H(handle_), flags, 0, 1, 0, &o) != 0;
}

void FileHandle::Unlock(uint64_t offset) {
    if (!handle_) return;
    OVERLAPPED o = {};
    o.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    o.OffsetHigh = static_cast<DWORD>(offset >> 32);
    UnlockFileEx(H(handle_), 0, 1, 0, &o);
}

bool FileExists(const std::string& path) {
    DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool RemoveFile(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

void SleepMilliseconds(int ms) { Sleep(static_cast<DWORD>(ms)); }

std::string TempFolder() {
    char buf[MAX_PATH + 1];
    DWORD n = GetTempPathA(sizeof(buf), buf);
    if (n == 0 || n > MAX_PATH) return std::string();
    return std::string(buf, n);
}

}  // namespace c4
#endif
