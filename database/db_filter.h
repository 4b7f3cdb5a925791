// Building query filters. Filters grow as long as they need: a text literal
// is never cut in the middle of its quoting.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Makes text safe between single quotes: each ' ends the literal, a "'"
// literal holds the quote, and a new literal begins ('+"'"+'). With a width,
// the text is cut to the width (the field keeps no more) and blank-filled to
// it, each quote counting as one character, so that "=" compares the whole
// field rather than a prefix of it.
std::string QuoteForFilter(const char* text, size_t width);
// The same for the first `length` bytes of text (texts that may not be terminated).
std::string QuoteForFilter(const char* text, size_t length, size_t width);

// FIELD = 'text' with the text quoted and padded to the field's width.
std::string FieldEqualsText(const char* field, const char* text, size_t width);
// FIELD = 'text' where text may be a cut prefix of the stored value.
std::string FieldStartsWithText(const char* field, const char* text);
// FIELD = number
std::string FieldEqualsNumber(const char* field, int64_t value);
// FIELD >= from .AND. FIELD <= to, unsigned.
std::string FieldBetween(const char* field, uint32_t from, uint32_t to);
// a .AND. b
std::string And(const std::string& a, const std::string& b);
// alias->FIELD
std::string SortByField(const char* alias, const char* field);
