#include "foundation/file_helpers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "foundation/garray.h"

namespace {
constexpr uint16_t kNameElementSize = 512;
constexpr uint16_t kListHeaderSize = 524;
constexpr uint16_t kListGrowBy = 5;

class FindHandle {
public:
    explicit FindHandle(HANDLE handle) : handle_(handle) {}
    ~FindHandle() {
        if (valid()) FindClose(handle_);
    }
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};
}  // namespace

HGLOBAL ListFolderFiles(const char* folder, const char* suffix) {
    HGLOBAL list = CreateAry(kNameElementSize, kListHeaderSize, kListGrowBy);
    if (!list) return nullptr;
    char pattern[2 * MAX_PATH];
    if (snprintf(pattern, sizeof pattern, "%s*%s", folder, suffix) >= static_cast<int>(sizeof pattern)) return list;
    WIN32_FIND_DATAA entry;
    FindHandle search(FindFirstFileA(pattern, &entry));
    if (!search.valid()) return list;
    do {
        // Windows also matches a pattern against the short 8.3 names, so
        // "*.qvl" can find "old.qvlx"; keep only names that really end so.
        if (!NameEndsWith(entry.cFileName, suffix)) continue;
        char element[kNameElementSize] = {};
        strncpy(element, entry.cFileName, sizeof element - 1);
        AppendAryElement(list, element);
    } while (FindNextFileA(search.get(), &entry));
    return list;
}

std::vector<std::string> FilesEndingWith(const char* folder, const char* suffix, bool* listed) {
    std::vector<std::string> names;
    if (listed) *listed = true;
    // A folder without such files, or no folder at all, answers with one of these.
    auto nothingThere = [](DWORD error) {
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_NO_MORE_FILES;
    };
    WIN32_FIND_DATAA entry;
    FindHandle search(FindFirstFileA((std::string(folder) + "*" + suffix).c_str(), &entry));
    if (!search.valid()) {
        if (listed) *listed = nothingThere(GetLastError());
        return names;
    }
    do {
        // The pattern may also match longer endings (through short names): check.
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && NameEndsWith(entry.cFileName, suffix))
            names.emplace_back(entry.cFileName);
    } while (FindNextFileA(search.get(), &entry));
    if (listed) *listed = nothingThere(GetLastError());
    std::sort(names.begin(), names.end());
    return names;
}

bool NameEndsWith(const std::string& name, const char* suffix) {
    size_t length = strlen(suffix);
    return name.size() >= length && _stricmp(name.c_str() + name.size() - length, suffix) == 0;
}

bool PathExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
