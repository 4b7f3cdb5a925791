// Whole-file reads and writes for the small settings files. A write goes to a
// temporary file beside the target and is swapped in only once it is complete
// and flushed, so a full disk or a crash mid-write never leaves a cut file.
#pragma once
#include <cstddef>
#include <string>

// Replaces the file's contents with `size` bytes; false (old file untouched)
// when it could not be written.
bool ReplaceFileContents(const char* path, const void* data, size_t size);
// Reads the whole file into `out`; false when it cannot be opened or read, or
// is larger than maxSize (a settings file that big is not ours).
bool ReadWholeFile(const char* path, std::string* out, size_t maxSize);
// Moves a damaged file aside as "<path>.bad" (replacing an older one), so the
// program can start afresh without losing what the file held.
bool KeepDamagedFile(const char* path);
