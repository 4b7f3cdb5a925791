// The log window's lines: a ring of at most `capacity` lines in a moveable
// local block, each line's characters in a local block of its own. The last
// line of the ring is the one being filled.
#pragma once
#include <windows.h>
#include <cstddef>
#include <cstdint>

// Longest line kept; text beyond it is dropped until the next line feed.
constexpr uint32_t kLogMaxLineLength = 1024;

struct LogLine {
    uint32_t length;
    HLOCAL text;  // the characters without terminator; 0 for an empty line
};

struct LogLineTable {
    uint32_t first;     // ring index of the oldest line
    uint32_t count;     // lines in use, at least 1
    int32_t top;        // first visible line
    int32_t left;       // horizontal position, in characters
    uint32_t widest;    // longest line, in characters
    uint32_t capacity;  // the line limit
    HFONT font;
    int32_t charWidth;
    int32_t lineHeight;
    int32_t tabStops[3];
    LogLine lines[1];   // `capacity` entries
};

// A zero-filled table for `capacity` lines (1 to 250) with one empty line;
// null when it cannot be allocated.
HLOCAL CreateLineTable(uint32_t capacity);
// Frees every line and the table.
void FreeLineTable(HLOCAL table);
// Line k of the display, 0 = oldest.
LogLine& LineAt(LogLineTable* table, uint32_t k);
// Adds `length` characters: a line feed closes the last line and opens a new
// one, dropping the oldest when the ring is full. Returns the lines dropped.
uint32_t AddTextToLines(LogLineTable* table, const char* text, size_t length);
// The line's characters into buffer, zero-terminated and cut to fit; the
// number of characters copied.
int CopyLineText(const LogLine& line, char* buffer, int size);
