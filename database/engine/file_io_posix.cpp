// POSIX side of the file access layer (native builds, tests, fuzzing).
#ifndef _WIN32
#include "file_io.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace c4 {

FileHandle::~FileHandle() { Close(); }

bool FileHandle::Open(const std::string& path, bool readOnly) {
    Close();
    fd_ = ::open(path.c_str(), readOnly ? O_RDONLY : O_RDWR);
    return fd_ >= 0;
}

bool FileHandle::Create(const std::string& path) {
    Close();
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
    return fd_ >= 0;
}

void FileHandle::Close() {
    Unmap();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool FileHandle::IsOpen() const { return fd_ >= 0; }

int64_t FileHandle::ReadAt(uint64_t offset, void* buffer, size_t n) {
    if (fd_ < 0) return -1;
    size_t done = 0;
    while (done < n) {
        ssize_t r = ::pread(fd_, static_cast<char*>(buffer) + done, n - done,
                            static_cast<off_t>(offset + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (r == 0) break;
        done += static_cast<size_t>(r);
    }
    return static_cast<int64_t>(done);
}

bool FileHandle::WriteAt(uint64_t offset, const void* buffer, size_t n) {
    if (fd_ < 0) return false;
    if (WriteFaultHook hook = GetWriteFaultHook()) {
        if (!hook(offset, n)) return false;
    }
    size_t done = 0;
    while (done < n) {
        ssize_t r = ::pwrite(fd_, static_cast<const char*>(buffer) + done, n - done,
                             static_cast<off_t>(offset + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(r);
    }
    return true;
}

int64_t FileHandle::Size() {
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

bool FileHandle::Truncate(uint64_t size) {
    Unmap();
    return fd_ >= 0 && ::ftruncate(fd_, static_cast<off_t>(size)) == 0;
}

uint8_t* FileHandle::Map(uint64_t size) {
    Unmap();
    int64_t current = Size();
    if (fd_ < 0 || current < 0 || size == 0) return nullptr;
    if (static_cast<uint64_t>(current) < size && ::ftruncate(fd_, static_cast<off_t>(size)) != 0) return nullptr;
    void* p = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (p == MAP_FAILED) return nullptr;
    map_ = static_cast<uint8_t*>(p);
    mapSize_ = size;
    return map_;
}

void FileHandle::Unmap() {
    if (map_) ::munmap(map_, static_cast<size_t>(mapSize_));
    map_ = nullptr;
    mapSize_ = 0;
}

bool FileHandle::Sync() {
    if (fd_ < 0) return false;
    if (map_ && ::msync(map_, static_cast<size_t>(mapSize_), MS_SYNC) != 0) return false;
    return ::fsync(fd_) == 0;
}

bool FileHandle::TryLock(uint64_t offset, bool exclusive) {
    if (fd_ < 0) return false;
    struct flock fl = {};
    fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = 1;
    return ::fcntl(fd_, F_SETLK, &fl) == 0;
}

void FileHandle::Unlock(uint64_t offset) {
    if (fd_ < 0) return;
    struct flock fl = {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = 1;
    ::fcntl(fd_, F_SETLK, &fl);
}

bool FileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

void SleepMilliseconds(int ms) {
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    ::nanosleep(&ts, nullptr);
}

std::string TempFolder() {
    const char* t = std::getenv("TMPDIR");
    std::string folder = (t && *t) ? t : "/tmp";
    if (folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace c4
#endif
