// Text helpers: zero-terminated single-byte texts, the length-prefixed form
// used by the binary data files and journal records, and byte order.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Copies source into a buffer of `size` bytes, cutting it so the terminator fits.
void CopyText(char* destination, size_t size, const char* source);
template <size_t N>
void CopyText(char (&destination)[N], const char* source) { CopyText(destination, N, source); }

// Appends to a text held in a buffer of `size` bytes, cutting what does not fit.
void AppendText(char* destination, size_t size, const char* source);
template <size_t N>
void AppendText(char (&destination)[N], const char* source) { AppendText(destination, N, source); }

// Appends `count` bytes of source and a terminator (unbounded: the caller sizes the buffer).
void AppendBytes(char* destination, const char* source, uint16_t count);
// Appends a signed value in decimal.
void AppendNumber(char* destination, int32_t value);
void AppendChar(char* destination, char c);

// The text without the blanks, tabs and line breaks before and after it.
std::string TrimBlanks(const std::string& text);

// Same length and the same bytes (case-sensitive).
bool TextEquals(const char* a, const char* b);
// Text begins with prefix, ignoring case; false when either is empty.
bool TextStartsWithNoCase(const char* prefix, const char* text);
// Pattern equals text or occurs in it as a contiguous substring (case-sensitive).
bool ContainsText(const char* text, const char* pattern);

// 1-based position of the first `c` in a length-prefixed string, 0 when absent.
int FindCharInLengthPrefixed(const uint8_t* lp, char c);
// In place: a text of n characters becomes the length byte followed by the
// characters. Texts longer than 255 characters are cut at 255, never wrapped.
// The buffer must hold at least min(n, 255) + 1 bytes.
void TextToLengthPrefixed(char* text);
// In place: a length-prefixed string of n characters becomes a text; the
// buffer must hold n + 1 bytes.
void LengthPrefixedToText(char* lp);
// Writes `text` as a length-prefixed string into a field of `fieldSize` bytes,
// cut to fit (at most fieldSize - 1 characters and 255); the rest is zeroed.
void PutLengthPrefixed(uint8_t* field, size_t fieldSize, const char* text);

// Decimal text to a signed 32-bit value: leading blanks and a sign are
// accepted, the first non-digit stops, no digits give 0. Also stored in *out.
int32_t TextToLong(const char* text, int32_t* out);
// The value as decimal text (destination of at least 12 bytes).
void LongToText(int32_t value, char* destination);

inline uint16_t SwapBytes16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
inline uint32_t SwapBytes32(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}
