#include "foundation/message_log_lines.h"

#include <cstring>

#include "foundation/message_log.h"

namespace {
void FreeLine(LogLine& line) {
    if (line.text) LocalFree(line.text);
    line.text = nullptr;
    line.length = 0;
}

// Appends characters to the last line; what does not fit the line limit or
// cannot be allocated is dropped.
void ExtendLastLine(LogLineTable* table, const char* text, size_t length) {
    LogLine& line = LineAt(table, table->count - 1);
    size_t room = kLogMaxLineLength - line.length;
    if (length > room) length = room;
    if (length == 0) return;
    uint32_t newLength = line.length + static_cast<uint32_t>(length);
    HLOCAL block = line.text ? LocalReAlloc(line.text, newLength, LMEM_MOVEABLE) : LocalAlloc(LMEM_MOVEABLE, newLength);
    if (!block) return;
    line.text = block;
    if (char* characters = static_cast<char*>(LocalLock(block))) {
        memcpy(characters + line.length, text, length);
        LocalUnlock(block);
        line.length = newLength;
        if (newLength > table->widest) table->widest = newLength;
    }
}

// Closes the last line and opens an empty one; returns 1 when the oldest
// line had to make room.
uint32_t OpenNewLine(LogLineTable* table) {
    if (table->count < table->capacity) {
        ++table->count;
        return 0;
    }
    FreeLine(table->lines[table->first]);
    table->first = (table->first + 1) % table->capacity;
    if (table->top > 0) --table->top;
    return 1;
}
}  // namespace

HLOCAL CreateLineTable(uint32_t capacity) {
    if (capacity < 1 || capacity > static_cast<uint32_t>(kLogMaxLinesLimit)) return nullptr;
    size_t size = offsetof(LogLineTable, lines) + capacity * sizeof(LogLine);
    HLOCAL handle = LocalAlloc(LMEM_MOVEABLE | LMEM_ZEROINIT, size);
    if (!handle) return nullptr;
    auto* table = static_cast<LogLineTable*>(LocalLock(handle));
    if (!table) {
        LocalFree(handle);
        return nullptr;
    }
    table->count = 1;
    table->capacity = capacity;
    LocalUnlock(handle);
    return handle;
}

void FreeLineTable(HLOCAL handle) {
    if (!handle) return;
    if (auto* table = static_cast<LogLineTable*>(LocalLock(handle))) {
        for (uint32_t i = 0; i < table->capacity; ++i) FreeLine(table->lines[i]);
        LocalUnlock(handle);
    }
    LocalFree(handle);
}

LogLine& LineAt(LogLineTable* table, uint32_t k) { return table->lines[(table->first + k) % table->capacity]; }

uint32_t AddTextToLines(LogLineTable* table, const char* text, size_t length) {
    uint32_t dropped = 0;
    size_t start = 0;
    for (size_t i = 0; i <= length; ++i) {
        if (i == length || text[i] == '\n') {
            size_t segment = i - start;
            // Lines ending in CR LF show without the carriage return.
            if (i < length && segment > 0 && text[i - 1] == '\r') --segment;
            ExtendLastLine(table, text + start, segment);
            if (i < length) dropped += OpenNewLine(table);
            start = i + 1;
        }
    }
    return dropped;
}

int CopyLineText(const LogLine& line, char* buffer, int size) {
    if (size <= 0) return 0;
    int length = 0;
    if (line.text && line.length > 0) {
        if (const char* characters = static_cast<const char*>(LocalLock(line.text))) {
            length = static_cast<int>(line.length) < size - 1 ? static_cast<int>(line.length) : size - 1;
            memcpy(buffer, characters, static_cast<size_t>(length));
            LocalUnlock(line.text);
        }
    }
    buffer[length] = '\0';
    return length;
}
