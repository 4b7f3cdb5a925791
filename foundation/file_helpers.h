// Low-level file helpers over the standard library's file handles.
#pragma once
#include <cstdint>

// Handle of the open journal file, -1 when none is open.
extern int g_journalFile;

// Moves to the end of the file and writes count bytes; the count written, -1 on failure.
int AppendToFile(const void* data, unsigned count, int handle);
// Appends to the open journal file.
int AppendToJournalFile(const void* data, unsigned count);
// Reads count bytes from the current position; the count read, -1 on failure.
int ReadFromFile(void* data, unsigned count, int handle);
