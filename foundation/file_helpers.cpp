#include "foundation/file_helpers.h"

#include <io.h>
#include <stdio.h>

int g_journalFile = -1;

int AppendToFile(const void* data, unsigned count, int handle) {
    if (handle < 0 || _lseek(handle, 0, SEEK_END) < 0) return -1;
    return _write(handle, data, count);
}

int AppendToJournalFile(const void* data, unsigned count) { return AppendToFile(data, count, g_journalFile); }

int ReadFromFile(void* data, unsigned count, int handle) {
    if (handle < 0) return -1;
    return _read(handle, data, count);
}
