#include "setup/common/real_location.h"

#include <windows.h>

#include <vector>

#include "setup/common/setup_paths.h"

namespace {

// Closes a handle on every path.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }
    bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

// Folders open only with backup semantics; files do not mind it.
HANDLE OpenAny(const std::string& path, DWORD access) {
    if (path.empty() || !FitsMaxPath(path)) return INVALID_HANDLE_VALUE;
    return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The system answers "\\?\C:\..." or "\\?\UNC\server\share\...".
std::string PlainPath(std::string path) {
    if (path.compare(0, 8, "\\\\?\\UNC\\") == 0) return "\\\\" + path.substr(8);
    if (path.compare(0, 4, "\\\\?\\") == 0) return path.substr(4);
    return path;
}

std::string FinalPath(HANDLE handle) {
    std::vector<char> buffer(MAX_PATH + 8);
    for (;;) {
        DWORD length = GetFinalPathNameByHandleA(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                 FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return "";
        // Too small: the answer is the size needed, terminating zero included.
        if (length >= buffer.size()) {
            buffer.resize(length + 1);
            continue;
        }
        return WithoutTrailingSlash(PlainPath(std::string(buffer.data(), length)));
    }
}

bool IsMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

}  // namespace

std::string RealLocation(const std::string& path) {
    Handle file(OpenAny(path, 0));
    return file.ok() ? FinalPath(file.get()) : "";
}

bool SamePath(const std::string& a, const std::string& b) {
    // Ordinal: the file system's own comparison, not a language's sort rules.
    auto wide = [](const std::string& text) {
        std::wstring out(text.size() + 1, L'\0');
        int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &out[0], static_cast<int>(out.size()));
        out.resize(length > 0 ? static_cast<size_t>(length - 1) : 0);
        return out;
    };
    std::wstring wideA = wide(a), wideB = wide(b);
    return CompareStringOrdinal(wideA.c_str(), static_cast<int>(wideA.size()), wideB.c_str(),
                                static_cast<int>(wideB.size()), TRUE) == CSTR_EQUAL;
}

bool SameLocation(const std::string& a, const std::string& b) {
    std::string realA = RealLocation(a), realB = RealLocation(b);
    if (!realA.empty() && !realB.empty()) return SamePath(realA, realB);
    return SamePath(WithoutTrailingSlash(a), WithoutTrailingSlash(b));
}

Place PlaceOf(const std::string& path) { return {path, RealLocation(path)}; }

Place Inside(const Place& folder, const std::string& name) {
    // A folder that is not there holds nothing of ours: nothing below it can match.
    return {JoinPath(folder.path, name), folder.real.empty() ? "" : JoinPath(folder.real, name)};
}

bool IsWhereExpected(const Place& place, std::string* real) {
    std::string location = RealLocation(place.path);
    if (real) *real = location;
    return !location.empty() && !place.real.empty() && SamePath(location, place.real);
}

Removal RemoveIfInPlace(const Place& place, std::string* real) {
    if (real) real->clear();
    Handle entry(OpenAny(place.path, DELETE | FILE_READ_ATTRIBUTES));
    if (!entry.ok()) {
        DWORD error = GetLastError();
        return IsMissing(error) ? Removal::Missing : Removal::Failed;
    }
    std::string location = FinalPath(entry.get());
    if (real) *real = location;
    if (location.empty() || place.real.empty() || !SamePath(location, place.real)) return Removal::Elsewhere;
    // Deleted when this handle closes: the very file or folder that was checked,
    // whatever the path names by then. A folder that is not empty refuses.
    FILE_DISPOSITION_INFO disposition = {TRUE};
    if (!SetFileInformationByHandle(entry.get(), FileDispositionInfo, &disposition, sizeof disposition))
        return Removal::Failed;
    return Removal::Removed;
}
