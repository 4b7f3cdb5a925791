// The file operations through which user data is put on the disk: every
// whole-file write, flush and rename of the program goes through these. The
// program's own build calls the system directly (file_ops_system.cpp); test
// builds link a version that records each operation in order and can make a
// chosen one fail, so a test can see what reached the disk before what, and
// what the program does when a write fails.
#pragma once
#include <windows.h>

// CreateFileA with the attributes every caller here wants.
HANDLE FileOpCreate(const char* path, DWORD access, DWORD share, DWORD disposition);
// Opens an existing file to read it back, beside any other reader or writer
// (and never in the way of one that replaces or deletes it).
HANDLE FileOpOpenToRead(const char* path);
// Writes all `size` bytes; false (with the system's error set) otherwise.
bool FileOpWrite(HANDLE file, const void* data, DWORD size);
// Asks the system to put the file's bytes on the disk.
bool FileOpFlush(HANDLE file);
void FileOpClose(HANDLE file);
// MoveFileExA, always with MOVEFILE_WRITE_THROUGH added.
bool FileOpMove(const char* from, const char* to, DWORD flags);
bool FileOpDelete(const char* path);
// A file written by other code than ours (the table engine) was flushed; only
// the recording build takes note.
void FileOpNoteFlushed(const char* path);
