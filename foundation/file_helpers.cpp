#include "foundation/file_helpers.h"

#include <cstdio>
#include <cstring>

#include "foundation/garray.h"

namespace {
constexpr uint16_t kNameElementSize = 512;
constexpr uint16_t kListHeaderSize = 524;
constexpr uint16_t kListGrowBy = 5;

bool EndsWithNoCase(const char* name, const char* suffix) {
    size_t nameLength = strlen(name), suffixLength = strlen(suffix);
    return nameLength >= suffixLength && lstrcmpiA(name + nameLength - suffixLength, suffix) == 0;
}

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
        if (!EndsWithNoCase(entry.cFileName, suffix)) continue;
        char element[kNameElementSize] = {};
        strncpy(element, entry.cFileName, sizeof element - 1);
        AppendAryElement(list, element);
    } while (FindNextFileA(search.get(), &entry));
    return list;
}
