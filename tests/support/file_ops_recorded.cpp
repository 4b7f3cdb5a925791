// Compiled into every test program in place of the program's own file
// operations: the same system calls, recorded when asked, and failing where a
// test says.
#include "support/file_ops_recorded.h"

#include <map>
#include <mutex>

#include "foundation/file_ops.h"

namespace {

struct State {
    std::mutex lock;
    bool recording = false;
    std::vector<FileOpEvent> events;
    std::map<HANDLE, std::string> paths;  // open files, for the record of their writes
    bool faultSet = false;
    FileOpEvent::Kind faultKind = FileOpEvent::kWrite;
    int faultCountdown = 0;
    DWORD faultError = ERROR_SUCCESS;
    std::string faultPathEnd;
    bool faultMet = false;
    bool faultLasts = false;
};

State& TheState() {
    static State state;
    return state;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && _stricmp(text.c_str() + text.size() - end.size(), end.c_str()) == 0;
}

std::string PathOf(State& state, HANDLE file) {
    auto found = state.paths.find(file);
    return found == state.paths.end() ? std::string() : found->second;
}

void Watch(FileOpEvent::Kind kind, const std::string& path, const std::string& target);

// Records the operation and says whether it is the one to fail.
bool Happens(FileOpEvent::Kind kind, const std::string& path, const std::string& target = std::string()) {
    Watch(kind, path, target);
    State& state = TheState();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.recording) state.events.push_back({kind, path, target});
    if (!state.faultSet || (state.faultMet && !state.faultLasts) || kind != state.faultKind) return true;
    if (!EndsWith(kind == FileOpEvent::kMove ? target : path, state.faultPathEnd)) return true;
    if (--state.faultCountdown > 0) return true;
    state.faultMet = true;
    return false;
}

DWORD FaultError() { return TheState().faultError; }

FileOpWatcher g_watcher = nullptr;

void Watch(FileOpEvent::Kind kind, const std::string& path, const std::string& target = std::string()) {
    if (g_watcher) g_watcher(kind, (kind == FileOpEvent::kMove ? target : path).c_str());
}

}  // namespace

void SetFileOpWatcher(FileOpWatcher watcher) { g_watcher = watcher; }

void FileOpRecorder::Start() {
    State& state = TheState();
    std::lock_guard<std::mutex> guard(state.lock);
    state.events.clear();
    state.recording = true;
}

std::vector<FileOpEvent> FileOpRecorder::Stop() {
    State& state = TheState();
    std::lock_guard<std::mutex> guard(state.lock);
    state.recording = false;
    std::vector<FileOpEvent> events;
    events.swap(state.events);
    return events;
}

void FileOpFault::Set(FileOpEvent::Kind kind, int nth, DWORD error, const std::string& pathEnd) {
    State& state = TheState();
    std::lock_guard<std::mutex> guard(state.lock);
    state.faultSet = true;
    state.faultKind = kind;
    state.faultCountdown = nth;
    state.faultError = error;
    state.faultPathEnd = pathEnd;
    state.faultMet = false;
    state.faultLasts = false;
}

void FileOpFault::SetLasting(FileOpEvent::Kind kind, DWORD error, const std::string& pathEnd) {
    Set(kind, 1, error, pathEnd);
    State& state = TheState();
    std::lock_guard<std::mutex> guard(state.lock);
    state.faultLasts = true;
}

void FileOpFault::Clear() {
    State& state = TheState();
    std::lock_guard<std::mutex> guard(state.lock);
    state.faultSet = false;
    state.faultMet = false;
}

bool FileOpFault::Met() {
    State& state = TheState();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.faultMet;
}

HANDLE FileOpCreate(const char* path, DWORD access, DWORD share, DWORD disposition) {
    if (!Happens(FileOpEvent::kCreate, path)) {
        SetLastError(FaultError());
        return INVALID_HANDLE_VALUE;
    }
    HANDLE file = CreateFileA(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        State& state = TheState();
        std::lock_guard<std::mutex> guard(state.lock);
        state.paths[file] = path;
    }
    return file;
}

HANDLE FileOpOpenToRead(const char* path) {
    if (!Happens(FileOpEvent::kOpenToRead, path)) {
        SetLastError(FaultError());
        return INVALID_HANDLE_VALUE;
    }
    // Read handles are not followed: nothing is written through them.
    return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool FileOpWrite(HANDLE file, const void* data, DWORD size) {
    std::string path;
    {
        State& state = TheState();
        std::lock_guard<std::mutex> guard(state.lock);
        path = PathOf(state, file);
    }
    DWORD written = 0;
    if (!Happens(FileOpEvent::kWrite, path)) {
        WriteFile(file, data, size / 2, &written, nullptr);
        SetLastError(FaultError());
        return false;
    }
    if (size == 0) return true;
    if (!WriteFile(file, data, size, &written, nullptr)) return false;
    if (written == size) return true;
    SetLastError(ERROR_DISK_FULL);
    return false;
}

bool FileOpFlush(HANDLE file) {
    std::string path;
    {
        State& state = TheState();
        std::lock_guard<std::mutex> guard(state.lock);
        path = PathOf(state, file);
    }
    if (!Happens(FileOpEvent::kFlush, path)) {
        SetLastError(FaultError());
        return false;
    }
    return FlushFileBuffers(file) != 0;
}

void FileOpClose(HANDLE file) {
    if (file == INVALID_HANDLE_VALUE) return;
    std::string path;
    {
        State& state = TheState();
        std::lock_guard<std::mutex> guard(state.lock);
        path = PathOf(state, file);
        state.paths.erase(file);
    }
    Happens(FileOpEvent::kClose, path);
    CloseHandle(file);
}

bool FileOpMove(const char* from, const char* to, DWORD flags) {
    if (!Happens(FileOpEvent::kMove, from, to)) {
        SetLastError(FaultError());
        return false;
    }
    return MoveFileExA(from, to, flags | MOVEFILE_WRITE_THROUGH) != 0;
}

bool FileOpDelete(const char* path) {
    if (!Happens(FileOpEvent::kDelete, path)) {
        SetLastError(FaultError());
        return false;
    }
    return DeleteFileA(path) != 0;
}

void FileOpNoteFlushed(const char* path) { Happens(FileOpEvent::kNotedFlush, path); }
