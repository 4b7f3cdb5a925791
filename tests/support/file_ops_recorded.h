// The test builds' file operations (file_ops_recorded.cpp, compiled into every
// test program in place of the system ones): each operation can be recorded
// in order, and a chosen one can be made to fail as a full disk or a refused
// rename would.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

struct FileOpEvent {
    enum Kind { kCreate, kWrite, kFlush, kClose, kMove, kDelete, kNotedFlush, kOpenToRead };
    Kind kind;
    std::string path;    // the file, or a move's source
    std::string target;  // a move's target
};

struct FileOpRecorder {
    // Starts a fresh record of every operation.
    static void Start();
    // Stops recording and hands back what was recorded.
    static std::vector<FileOpEvent> Stop();
};

// Makes the `nth` (1 = the next) operation of `kind` whose path (a move's:
// its target) ends with `pathEnd`, ignoring case, fail with `error`. A failed
// write writes half its bytes first, as a disk that fills up would.
struct FileOpFault {
    static void Set(FileOpEvent::Kind kind, int nth, DWORD error, const std::string& pathEnd = std::string());
    // Makes every such operation fail, from the next on, until Clear: a
    // cause that lasts.
    static void SetLasting(FileOpEvent::Kind kind, DWORD error, const std::string& pathEnd = std::string());
    static void Clear();
    // The fault has been met.
    static bool Met();
};

// Called before every operation with its kind and its file (a move's: its
// target). The test build of the program watches for the operation at which
// it is to stop (crash_at.cpp).
typedef void (*FileOpWatcher)(FileOpEvent::Kind kind, const char* path);
void SetFileOpWatcher(FileOpWatcher watcher);

// Clears the fault and stops any recording when the test ends.
class FileOpFaultScope {
public:
    FileOpFaultScope() = default;
    ~FileOpFaultScope() {
        FileOpFault::Clear();
        FileOpRecorder::Stop();
    }
    FileOpFaultScope(const FileOpFaultScope&) = delete;
    FileOpFaultScope& operator=(const FileOpFaultScope&) = delete;
};
