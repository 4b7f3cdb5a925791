#include "setup/installer/install_swap.h"

#include <cstring>

#include "setup/common/real_location.h"
#include "setup/common/setup_paths.h"
#include "setup/common/setup_strings.h"

namespace {

constexpr char kStagedSuffix[] = ".hlnew";
constexpr char kAsideSuffix[] = ".hlold";

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A copy on its way to the disk before anyone relies on it: a rename that
// reaches the disk before the data would leave an empty file after a power cut.
// The copy is always a new file: over a link of the same name it would write
// into whatever the link leads to.
bool CopyAndFlush(const std::string& from, const std::string& to) {
    if (!FitsMaxPath(from) || !FitsMaxPath(to) || !CopyFileA(from.c_str(), to.c_str(), TRUE)) return false;
    HANDLE file = CreateFileA(to.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    bool flushed = file != INVALID_HANDLE_VALUE && FlushFileBuffers(file);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return flushed;
}

// Deletes a file this run made, never through a link; true when it is gone. A
// copy set aside from a read-only file is read-only too.
bool RemoveOwnFile(const std::string& path) {
    if (path.empty() || !Exists(path)) return true;
    size_t slash = path.find_last_of('\\');
    Place file = Inside(PlaceOf(path.substr(0, slash)), path.substr(slash + 1));
    if (!IsWhereExpected(file)) return false;
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    return RemoveIfInPlace(file) == Removal::Removed;
}

}  // namespace

InstallSwap::~InstallSwap() { RemoveCopies(); }

void InstallSwap::Add(const std::string& from, const std::string& to, Overwrite overwrite, UINT failure) {
    Item item;
    item.from = from;
    item.to = to;
    item.staged = to + kStagedSuffix;
    item.aside = to + kAsideSuffix;
    item.overwrite = overwrite;
    item.failure = failure;
    items_.push_back(item);
}

UINT InstallSwap::Prepare() {
    blocked_.clear();
    for (const Item& item : items_) {
        bool copied = item.overwrite == Overwrite::Replace || !Exists(item.to);
        if (copied) blocked_ = TemporaryNameInTheWay(item.to);
        if (!blocked_.empty()) return IDS_TEMPORARY_IN_THE_WAY;
    }
    for (Item& item : items_) {
        // The user's own copy wins.
        if (item.overwrite == Overwrite::OnlyWhereMissing && Exists(item.to)) continue;
        item.prepared = CopyAndFlush(item.from, item.staged);
        // A package on read-only media gives read-only copies, which the next
        // installation could not replace.
        if (item.prepared) SetFileAttributesA(item.staged.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (!item.prepared && item.failure != 0) {
            RemoveCopies();
            return item.failure;
        }
    }
    return 0;
}

bool InstallSwap::SetAside(Item& item) {
    if (item.overwrite != Overwrite::Replace || !Exists(item.to)) return true;
    item.setAside = CopyAndFlush(item.to, item.aside);
    return item.setAside;
}

bool InstallSwap::SwapIn(Item& item) {
    if (item.overwrite == Overwrite::Replace) {
        item.swapped = MoveFileExA(item.staged.c_str(), item.to.c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        return item.swapped;
    }
    item.swapped = MoveFileExA(item.staged.c_str(), item.to.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
    // One that appeared meanwhile is the user's, and stays.
    return item.swapped || GetLastError() == ERROR_ALREADY_EXISTS || GetLastError() == ERROR_FILE_EXISTS;
}

bool InstallSwap::PutBack(Item& item) {
    if (!item.swapped) return true;
    bool back = item.setAside ? MoveFileExA(item.aside.c_str(), item.to.c_str(),
                                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0
                              : RemoveOwnFile(item.to);
    if (back) item.swapped = false;
    return back;
}

UINT InstallSwap::Commit(bool* restored) {
    *restored = true;
    // Every file about to be replaced is read before any is replaced: one
    // that another program holds stops the run here, with nothing changed.
    for (Item& item : items_) {
        if (!item.prepared || SetAside(item)) continue;
        if (item.failure == 0) {
            item.prepared = false;
            continue;
        }
        RemoveCopies();
        return item.failure;
    }
    for (Item& item : items_) {
        if (!item.prepared || SwapIn(item) || item.failure == 0) continue;
        // Newest first, so the files are put back in the order they went.
        for (auto done = items_.rbegin(); done != items_.rend(); ++done) *restored &= PutBack(*done);
        RemoveCopies();
        return item.failure;
    }
    RemoveCopies();
    return 0;
}

void InstallSwap::RemoveCopies() {
    for (Item& item : items_) {
        RemoveOwnFile(item.staged);
        RemoveOwnFile(item.aside);
        item.prepared = item.setAside = false;
    }
}

std::string TemporaryNameInTheWay(const std::string& target) {
    for (const char* suffix : {kStagedSuffix, kAsideSuffix})
        if (Exists(target + suffix)) return target + suffix;
    return "";
}

void RemoveSwapLeftovers(const std::string& folder, const std::string& name) {
    for (const char* suffix : {kStagedSuffix, kAsideSuffix}) {
        std::string search = JoinPath(folder, name + suffix);
        if (!FitsMaxPath(search)) continue;
        std::vector<std::string> names;
        WIN32_FIND_DATAA found;
        HANDLE find = FindFirstFileA(search.c_str(), &found);
        if (find == INVALID_HANDLE_VALUE) continue;
        do {
            std::string leftover = found.cFileName;
            // The pattern also matches longer endings through short names.
            bool ours = leftover.size() > strlen(suffix) &&
                        SamePath(leftover.substr(leftover.size() - strlen(suffix)), suffix);
            if (ours && !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(leftover);
        } while (FindNextFileA(find, &found));
        FindClose(find);
        for (const std::string& leftover : names) RemoveOwnFile(JoinPath(folder, leftover));
    }
}
