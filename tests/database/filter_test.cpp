// Quoting texts for filter literals, and the filters built from them.
#include "database/db_filter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>


namespace {

TEST(FilterTest, QuotesSingleQuotesAndPadsToTheFieldWidth) {
    struct Case {
        const char* text;
        size_t width;
        std::string expected;
    } cases[] = {
        {"O'Hara", 0, "O'+\"'\"+'Hara"},
        {"O'Hara", 10, "O'+\"'\"+'Hara    "},  // the quote counts as one character
        {"ABC", 5, "ABC  "},
        {"ABCDE", 5, "ABCDE"},
        {"ABCDEFG", 5, "ABCDE"},                  // the field keeps no more
        {"say \"hi\"", 0, "say \"hi\""},          // double quotes need nothing
        {"''", 3, "'+\"'\"+''+\"'\"+' "},
        {"", 3, "   "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.expected, QuoteForFilter(c.text, c.width));
    }
}

TEST(FilterTest, LongQuotedTextsAreNeverCutInsideAnEscape) {
    std::string quotes(200, '\'');
    std::string quoted = QuoteForFilter(quotes.c_str(), 0);
    EXPECT_EQ(200u * 7, quoted.size());
    EXPECT_EQ("NAME = '" + quoted + "'", FieldEqualsText("NAME", quotes.c_str(), 0));
}

TEST(FilterTest, BuildsComparisonsOfUnsignedTimes) {
    EXPECT_EQ("END >= 0 .AND. END <= 4294967295", FieldBetween("END", 0, 0xFFFFFFFFu));
    EXPECT_EQ("START = 4102444800", FieldEqualsNumber("START", 4102444800u));
    EXPECT_EQ("IDX = -3 .AND. cattitle->IDX", And(FieldEqualsNumber("IDX", -3), SortByField("cattitle", "IDX")));
}

}  // namespace
