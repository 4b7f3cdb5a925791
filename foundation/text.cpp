/*
 * Helpers for bounded and unbounded zero-terminated texts, for converting between them and
 * length-prefixed strings whose first byte is the count, and for converting decimal text to and
 * from numbers.
 */
#include "foundation/text.h"

#include <cctype>
#include <cstdio>
#include <cstring>

// Stops at the terminator or at size - 1 bytes, whichever comes first: "hello" into 4 bytes gives
// "hel". memmove allows the two buffers to overlap, and a null source gives an empty text.
void CopyText(char* destination, size_t size, const char* source) {
    if (size == 0) return;
    size_t n = 0;
    if (source) {
        while (n + 1 < size && source[n]) ++n;
        memmove(destination, source, n);
    }
    destination[n] = '\0';
}

void AppendText(char* destination, size_t size, const char* source) {
    size_t used = strnlen(destination, size);
    if (used >= size) return;  // not terminated: leave it alone
    CopyText(destination + used, size - used, source);
}

void AppendBytes(char* destination, const char* source, uint16_t count) {
    size_t used = strlen(destination);
    memmove(destination + used, source, count);
    destination[used + count] = '\0';
}

// Twelve bytes hold the longest value, "-2147483648", together with its terminator.
void AppendNumber(char* destination, int32_t value) {
    char digits[12];
    LongToText(value, digits);
    strcat(destination, digits);
}

void AppendChar(char* destination, char c) {
    size_t used = strlen(destination);
    destination[used] = c;
    destination[used + 1] = '\0';
}

std::string TrimBlanks(const std::string& text) {
    static const char kBlanks[] = " \t\r\n";
    size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) return std::string();
    // The length runs from the first to the last non-blank character inclusive: "  ab " has first
    // 2 and last 3, which gives "ab".
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool TextEquals(const char* a, const char* b) { return strcmp(a, b) == 0; }

bool TextStartsWithNoCase(const char* prefix, const char* text) {
    if (!prefix || !text || !*prefix || !*text) return false;
    for (; *prefix; ++prefix, ++text) {
        // A text shorter than the prefix ends here, before the whole prefix has matched.
        if (!*text) return false;
        if (tolower(static_cast<unsigned char>(*prefix)) != tolower(static_cast<unsigned char>(*text)))
            return false;
    }
    return true;
}

bool ContainsText(const char* text, const char* pattern) {
    if (!text || !pattern) return false;
    // An empty pattern only matches an empty text: it must not claim every window.
    if (!*pattern) return !*text;
    return strstr(text, pattern) != nullptr;
}

int FindCharInLengthPrefixed(const uint8_t* lp, char c) {
    // Positions run from 1 to the count byte, so 0 can only mean absent.
    for (int i = 1; i <= lp[0]; ++i)
        if (lp[i] == static_cast<uint8_t>(c)) return i;
    return 0;
}

void TextToLengthPrefixed(char* text) {
    size_t n = strnlen(text, 255);
    // Shifts the characters up by one so the count byte fits in front of them.
    memmove(text + 1, text, n);
    text[0] = static_cast<char>(n);
}

void LengthPrefixedToText(char* lp) {
    size_t n = static_cast<uint8_t>(lp[0]);
    memmove(lp, lp + 1, n);
    lp[n] = '\0';
}

void PutLengthPrefixed(uint8_t* field, size_t fieldSize, const char* text) {
    memset(field, 0, fieldSize);
    if (fieldSize == 0) return;
    // A 32-byte field holds at most 31 characters, and no field holds more than 255, the most a
    // count byte can show.
    size_t limit = fieldSize - 1 < 255 ? fieldSize - 1 : 255;
    size_t n = text ? strnlen(text, limit) : 0;
    field[0] = static_cast<uint8_t>(n);
    memcpy(field + 1, text, n);
}

int32_t TextToLong(const char* text, int32_t* out) {
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = (*p++ == '-');
    uint32_t value = 0;
    while (*p >= '0' && *p <= '9') value = value * 10u + static_cast<uint32_t>(*p++ - '0');
    int32_t result = static_cast<int32_t>(negative ? 0u - value : value);
    if (out) *out = result;
    return result;
}

void LongToText(int32_t value, char* destination) { sprintf(destination, "%ld", static_cast<long>(value)); }
