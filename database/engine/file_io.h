// File access layer: the only place that knows about the operating system.
//
// Every table and index file goes through FileHandle. Reads and writes are
// positioned and unbuffered in user space, so that once a write returns its
// bytes belong to the operating system and survive the death of our process.
// Locks are advisory byte-range locks placed far beyond the end of the data,
// so that on Windows (where locks are mandatory) they never block a reader.
#pragma once

#include <cstdint>
#include <string>

namespace c4 {

class FileHandle {
public:
    FileHandle() = default;
    ~FileHandle();
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    // Opens an existing file for reading and writing (readOnly: reading only).
    bool Open(const std::string& path, bool readOnly);
    // Creates a new file; fails when it exists already.
    bool Create(const std::string& path);
    void Close();
    bool IsOpen() const;

    // Reads up to n bytes at offset; returns the count read (short at the end
    // of the file) or -1 on an error.
    int64_t ReadAt(uint64_t offset, void* buffer, size_t n);
    // Writes all n bytes at offset; false when the system refused any of them.
    bool WriteAt(uint64_t offset, const void* buffer, size_t n);
    int64_t Size();
    bool Truncate(uint64_t size);
    // Puts the file's bytes on the disk, a mapped view's stores included.
    bool Sync();

    // Maps the file's first size bytes for reading and writing, growing the
    // file when it is shorter. Stores into the mapping reach the operating
    // system's cache at once, like a write that returned. nullptr when the
    // system refuses (the caller then writes normally).
    uint8_t* Map(uint64_t size);
    void Unmap();
    uint8_t* MapAddress() const { return map_; }
    uint64_t MapSize() const { return mapSize_; }

    // Byte-range lock of one byte at offset; exclusive or shared; never waits.
    bool TryLock(uint64_t offset, bool exclusive);
    void Unlock(uint64_t offset);

private:
    uint8_t* map_ = nullptr;
    uint64_t mapSize_ = 0;
#ifdef _WIN32
    void* handle_ = nullptr;
    void* mapping_ = nullptr;
#else
    int fd_ = -1;
#endif
};

bool FileExists(const std::string& path);
bool RemoveFile(const std::string& path);
void SleepMilliseconds(int ms);
// Folder for the engine's log when the caller chose none.
std::string TempFolder();

// Test seam: when set, called before every write; returning false makes the
// write fail as if the disk had refused it.
using WriteFaultHook = bool (*)(uint64_t offset, size_t n);
void SetWriteFaultHook(WriteFaultHook hook);
WriteFaultHook GetWriteFaultHook();

}  // namespace c4
