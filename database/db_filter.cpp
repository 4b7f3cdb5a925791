#include "database/db_filter.h"

#include <cstring>

namespace {
constexpr char kQuote = '\'';
// Ends the literal, adds a literal holding the quote, starts a new literal.
constexpr char kQuoteEscape[] = "'+\"'\"+'";
}  // namespace

std::string QuoteForFilter(const char* text, size_t length, size_t width) {
    std::string quoted;
    if (width && length > width) length = width;
    size_t characters = 0;
    for (size_t i = 0; i < length && text[i]; ++i, ++characters) {
        if (text[i] == kQuote) quoted += kQuoteEscape;
        else quoted += text[i];
    }
    if (width > characters) quoted.append(width - characters, ' ');
    return quoted;
}

std::string QuoteForFilter(const char* text, size_t width) {
    return QuoteForFilter(text ? text : "", text ? strlen(text) : 0, width);
}

std::string FieldEqualsText(const char* field, const char* text, size_t width) {
    return std::string(field) + " = '" + QuoteForFilter(text, width) + "'";
}

std::string FieldStartsWithText(const char* field, const char* text) {
    return std::string(field) + " = '" + QuoteForFilter(text, 0) + "'";
}

std::string FieldEqualsNumber(const char* field, int64_t value) {
    return std::string(field) + " = " + std::to_string(value);
}

std::string FieldBetween(const char* field, uint32_t from, uint32_t to) {
    return std::string(field) + " >= " + std::to_string(from) + " .AND. " + field + " <= " + std::to_string(to);
}

std::string And(const std::string& a, const std::string& b) { return a + " .AND. " + b; }

std::string SortByField(const char* alias, const char* field) { return std::string(alias) + "->" + field; }
