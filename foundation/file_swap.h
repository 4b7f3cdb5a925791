// Putting a file in place whole. Its bytes go to a temporary file beside the
// target, are flushed to the disk, and only then is the temporary file renamed
// to the target's name. Whatever stops the program or the machine, a reader of
// the target finds the old file or the new one, never a part of one; a failed
// write leaves the old file as it was. Every file the program replaces or
// delivers is written this way, and read back whole with ReadFileBack, whose
// answer tells a file that could not be read now from one that is not there
// or not one of ours.
#pragma once
#include <windows.h>

#include <cstddef>
#include <string>

class WholeFileWriter {
public:
    // Creates the temporary file at once (replacing a stale one of that
    // name); by default it is the target's name with ".tmp" added.
    explicit WholeFileWriter(const std::string& target, const std::string& temporary = std::string());
    // A temporary file that was not committed is removed.
    ~WholeFileWriter();
    WholeFileWriter(const WholeFileWriter&) = delete;
    WholeFileWriter& operator=(const WholeFileWriter&) = delete;

    // Every step before the rename succeeded.
    bool ok() const { return error_ == ERROR_SUCCESS; }
    // The system's code for the first step that failed, else for a refused rename.
    DWORD error() const { return error_ != ERROR_SUCCESS ? error_ : renameError_; }
    const std::string& target() const { return target_; }
    const std::string& temporary() const { return temporary_; }

    bool Write(const void* data, size_t size);
    bool Write(const std::string& bytes) { return Write(bytes.data(), bytes.size()); }
    // The last-write time the file will carry (a copy keeps its source's).
    void KeepWriteTime(const FILETIME& time);
    // Flushes the temporary file to the disk and closes it: it is whole
    // under its temporary name from now on. Commit does this first when it
    // has not been done.
    bool Seal();
    // Seals the temporary file and renames it to the target. With
    // `replaceExisting` false an existing target is left alone and the commit
    // fails with ERROR_ALREADY_EXISTS; the sealed temporary file then stays,
    // so it can be committed under another name (CommitAs), and is removed
    // with the writer otherwise.
    bool Commit(bool replaceExisting = true);
    bool CommitAs(const std::string& target, bool replaceExisting);
    // Hands the sealed temporary file to the caller, who renames or removes
    // it: the writer leaves it where it is.
    void ReleaseTemporary() { created_ = false; }

private:
    bool Fail();
    void Discard();

    std::string target_;
    std::string temporary_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
    DWORD error_ = ERROR_SUCCESS;   // the first failure before the rename
    DWORD renameError_ = ERROR_SUCCESS;
    bool created_ = false;
    bool sealed_ = false;
    bool committed_ = false;
    bool keepTime_ = false;
    FILETIME writeTime_ = {};
};

// Replaces the file's contents with `size` bytes; false (old file untouched)
// when it could not be written.
bool ReplaceFileContents(const char* path, const void* data, size_t size);
// Copies `source` whole to `target` through `temporary`, keeping the source's
// last-write time. With `replaceExisting` false an existing target is left
// alone and the copy fails with ERROR_ALREADY_EXISTS. On failure `*error`
// (when given) holds the system's code.
bool CopyFileWhole(const char* source, const char* target, const char* temporary, bool replaceExisting,
                   DWORD* error = nullptr);
// What reading a file back found. Only a file whose bytes were read can be
// judged damaged; one that could not be read now (held by another program,
// refused, a read that failed) may be whole, and is tried again later, never
// set aside or written over meanwhile.
enum class FileReadResult {
    kRead,        // every byte of it is in `out`
    kMissing,     // nothing of that name (or its folder) is there
    kUnreadable,  // there, but it could not be opened or read now
    kTooLarge,    // larger than any file of its kind: not one of ours
};
// Reads the whole file into `out` (empty unless kRead).
FileReadResult ReadFileBack(const char* path, std::string* out, size_t maxSize);
// The same, true for kRead alone.
bool ReadWholeFile(const char* path, std::string* out, size_t maxSize);
// The system's "there is no such file or folder".
bool IsMissingFileError(DWORD error);
// Moves a damaged file aside as "<path>.bad" (replacing an older one), so the
// program can start afresh without losing what the file held. False when the
// move failed: the file is where it was.
bool KeepDamagedFile(const char* path);
