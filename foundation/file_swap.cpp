#include "foundation/file_swap.h"

#include <string>
#include <vector>

#include "foundation/file_ops.h"

namespace {

class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() { if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

// Copies are read in pieces of this size, so a file of any size fits.
constexpr DWORD kCopyPiece = 64 * 1024;
// A target that another program has open without sharing it (a virus
// scanner, a backup) refuses to be replaced until it is done: the rename is
// tried a few times before the commit fails. A target refused outright
// (access denied: a read-only folder or file, a file still open for reading
// on some systems) is not waited for: the commit fails at once, and the
// caller tries again later rather than holding up the window thread.
constexpr int kRenameAttempts = 5;
constexpr DWORD kRenameWaitMs = 40;

bool HeldByAnother(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

DWORD LastErrorOr(DWORD fallback) {
    DWORD error = GetLastError();
    return error != ERROR_SUCCESS ? error : fallback;
}

}  // namespace

WholeFileWriter::WholeFileWriter(const std::string& target, const std::string& temporary)
    : target_(target), temporary_(temporary.empty() ? target + ".tmp" : temporary) {
    file_ = FileOpCreate(temporary_.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS);
    if (file_ == INVALID_HANDLE_VALUE) error_ = LastErrorOr(ERROR_OPEN_FAILED);
    created_ = file_ != INVALID_HANDLE_VALUE;
}

WholeFileWriter::~WholeFileWriter() {
    if (!committed_) Discard();
}

bool WholeFileWriter::Fail() {
    if (error_ == ERROR_SUCCESS) error_ = LastErrorOr(ERROR_WRITE_FAULT);
    Discard();
    return false;
}

void WholeFileWriter::Discard() {
    FileOpClose(file_);
    file_ = INVALID_HANDLE_VALUE;
    // Only a file this writer created is removed: a failed create may have
    // met someone else's file of that name.
    if (created_ && !committed_) FileOpDelete(temporary_.c_str());
    created_ = false;
}

bool WholeFileWriter::Write(const void* data, size_t size) {
    if (!ok() || sealed_) return false;
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        DWORD piece = size > kCopyPiece ? kCopyPiece : static_cast<DWORD>(size);
        if (!FileOpWrite(file_, bytes, piece)) return Fail();
        bytes += piece;
        size -= piece;
    }
    return true;
}

void WholeFileWriter::KeepWriteTime(const FILETIME& time) {
    keepTime_ = true;
    writeTime_ = time;
}

bool WholeFileWriter::Seal() {
    if (!ok() || sealed_) return ok();
    if (keepTime_ && !SetFileTime(file_, nullptr, nullptr, &writeTime_)) return Fail();
    if (!FileOpFlush(file_)) return Fail();
    FileOpClose(file_);
    file_ = INVALID_HANDLE_VALUE;
    sealed_ = true;
    return true;
}

bool WholeFileWriter::Commit(bool replaceExisting) { return CommitAs(target_, replaceExisting); }

bool WholeFileWriter::CommitAs(const std::string& target, bool replaceExisting) {
    if (committed_) return target == target_;
    if (!Seal()) return false;
    DWORD flags = replaceExisting ? MOVEFILE_REPLACE_EXISTING : 0;
    bool moved = FileOpMove(temporary_.c_str(), target.c_str(), flags);
    for (int attempt = 1; !moved && attempt < kRenameAttempts && HeldByAnother(GetLastError()); ++attempt) {
        Sleep(kRenameWaitMs);
        moved = FileOpMove(temporary_.c_str(), target.c_str(), flags);
    }
    if (!moved) {
        renameError_ = LastErrorOr(ERROR_WRITE_FAULT);
        // A rename refused because the target exists reports it the same way
        // on every system.
        if (renameError_ == ERROR_FILE_EXISTS) renameError_ = ERROR_ALREADY_EXISTS;
        return false;
    }
    target_ = target;
    renameError_ = ERROR_SUCCESS;
    committed_ = true;
    return true;
}

bool ReplaceFileContents(const char* path, const void* data, size_t size) {
    WholeFileWriter writer(path);
    return writer.Write(data, size) && writer.Commit();
}

bool CopyFileWhole(const char* source, const char* target, const char* temporary, bool replaceExisting,
                   DWORD* error) {
    auto failed = [error](DWORD code) {
        if (error) *error = code;
        return false;
    };
    FileHandle input(CreateFileA(source, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!input.valid()) return failed(LastErrorOr(ERROR_OPEN_FAILED));
    FILETIME written;
    if (!GetFileTime(input.get(), nullptr, nullptr, &written)) return failed(LastErrorOr(ERROR_READ_FAULT));
    // Nothing is created in the target's folder for a copy that could not
    // take the target's name anyway.
    if (!replaceExisting && GetFileAttributesA(target) != INVALID_FILE_ATTRIBUTES)
        return failed(ERROR_ALREADY_EXISTS);

    WholeFileWriter writer(target, temporary ? temporary : std::string());
    std::vector<char> buffer(kCopyPiece);
    DWORD read = 0;
    while (writer.ok()) {
        if (!ReadFile(input.get(), buffer.data(), kCopyPiece, &read, nullptr)) return failed(LastErrorOr(ERROR_READ_FAULT));
        if (read == 0) break;
        writer.Write(buffer.data(), read);
    }
    writer.KeepWriteTime(written);
    if (!writer.Commit(replaceExisting)) return failed(writer.error());
    if (error) *error = ERROR_SUCCESS;
    return true;
}

bool IsMissingFileError(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

FileReadResult ReadFileBack(const char* path, std::string* out, size_t maxSize) {
    out->clear();
    // Reading never stands in the way of a writer putting a new file in
    // place of this one.
    FileHandle file(FileOpOpenToRead(path));
    if (!file.valid())
        return IsMissingFileError(GetLastError()) ? FileReadResult::kMissing : FileReadResult::kUnreadable;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart < 0) return FileReadResult::kUnreadable;
    if (static_cast<uint64_t>(size.QuadPart) > maxSize) return FileReadResult::kTooLarge;
    out->resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    // A read that fails, or stops short of the size just asked (a file cut
    // by its writer meanwhile), is no verdict on the bytes: read it again later.
    if (!out->empty() && (!ReadFile(file.get(), &(*out)[0], static_cast<DWORD>(out->size()), &read, nullptr) ||
                          read != out->size())) {
        out->clear();
        return FileReadResult::kUnreadable;
    }
    return FileReadResult::kRead;
}

bool ReadWholeFile(const char* path, std::string* out, size_t maxSize) {
    return ReadFileBack(path, out, maxSize) == FileReadResult::kRead;
}

bool KeepDamagedFile(const char* path) {
    std::string kept = std::string(path) + ".bad";
    return FileOpMove(path, kept.c_str(), MOVEFILE_REPLACE_EXISTING);
}
