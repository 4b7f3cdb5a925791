#include "foundation/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextHelpers, Comparisons) {
    struct Case {
        const char* name;
        bool result;
        bool expected;
    } cases[] = {
        {"equal texts", TextEquals("Job", "Job"), true},
        {"differ only in first character", TextEquals("Aob", "Job"), false},
        {"two empty texts", TextEquals("", ""), true},
        {"different lengths", TextEquals("Job", "Jobs"), false},
        {"case matters for equality", TextEquals("job", "Job"), false},
        {"prefix ignoring case", TextStartsWithNoCase("Job", "JOB-12"), true},
        {"empty prefix", TextStartsWithNoCase("", "JOB-12"), false},
        {"empty text", TextStartsWithNoCase("Job", ""), false},
        {"prefix longer than text", TextStartsWithNoCase("Jobs", "Job"), false},
        {"application name at the end of a title",
         ContainsText("Floor Plan.dwg - AutoCAD LT", "AutoCAD LT"), true},
        {"pattern longer than text", ContainsText("Word", "Microsoft Word"), false},
        {"pattern equals text", ContainsText("Excel", "Excel"), true},
        {"case matters for contains", ContainsText("Floor Plan - autocad", "AutoCAD"), false},
        {"empty pattern does not match every title", ContainsText("Document1 - Word", ""), false},
        {"empty pattern matches an empty text", ContainsText("", ""), true},
    };
    for (const auto& c : cases) EXPECT_EQ(c.result, c.expected) << c.name;
}

TEST(TextHelpers, LongTextsAreComparedWhole) {
    // No fixed-size copies: a 600-character prefix test neither overflows nor cuts.
    std::string longText(600, 'a');
    std::string longPrefix(599, 'A');
    EXPECT_TRUE(TextStartsWithNoCase(longPrefix.c_str(), longText.c_str()));
    longPrefix += "AB";
    EXPECT_FALSE(TextStartsWithNoCase(longPrefix.c_str(), longText.c_str()));
}

TEST(TextHelpers, LengthPrefixedRoundTrip) {
    char buffer[300] = "Job";
    TextToLengthPrefixed(buffer);
    EXPECT_EQ(std::string(buffer, 4), std::string("\x03Job", 4));
    LengthPrefixedToText(buffer);
    EXPECT_STREQ(buffer, "Job");

    // Longer than a length byte can say: cut at 255, never wrapped to a small length.
    std::string text(300, 'x');
    char big[302];
    memcpy(big, text.c_str(), 301);
    TextToLengthPrefixed(big);
    EXPECT_EQ(static_cast<uint8_t>(big[0]), 255);
    LengthPrefixedToText(big);
    EXPECT_EQ(std::string(big), std::string(255, 'x'));

    uint8_t field[8];
    PutLengthPrefixed(field, sizeof field, "ABCDEFGHIJ");
    EXPECT_EQ(field[0], 7) << "cut to fit the field with its length byte";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(field + 1), 7), "ABCDEFG");
    PutLengthPrefixed(field, sizeof field, "AB");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(field), 8), std::string("\x02" "AB\0\0\0\0\0", 8))
        << "unused bytes are zero";

    const uint8_t path[] = {4, 'C', '\\', 'x', '\\'};
    EXPECT_EQ(FindCharInLengthPrefixed(path, '\\'), 2);
    EXPECT_EQ(FindCharInLengthPrefixed(path, 'q'), 0);
}

TEST(TextHelpers, NumbersAndBoundedCopies) {
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {{"42", 42}, {"  -17xyz", -17}, {"+8", 8}, {"abc", 0}, {"", 0}, {"2147483647", 2147483647}};
    for (const auto& c : cases) {
        int32_t out = -99;
        EXPECT_EQ(TextToLong(c.text, &out), c.value) << c.text;
        EXPECT_EQ(out, c.value);
    }
    char digits[12];
    LongToText(-2147483647 - 1, digits);
    EXPECT_STREQ(digits, "-2147483648");

    char field[8];
    CopyText(field, "a much longer text");
    EXPECT_STREQ(field, "a much ");
    CopyText(field, "ab");
    AppendText(field, "cdefghijk");
    EXPECT_STREQ(field, "abcdefg");
    char joined[32] = "Job";
    AppendNumber(joined, -12);
    AppendChar(joined, '!');
    AppendBytes(joined, "xyz", 2);
    EXPECT_STREQ(joined, "Job-12!xy");

    EXPECT_EQ(SwapBytes16(0x0002), 0x0200);
    EXPECT_EQ(SwapBytes32(0x0000001E), 0x1E000000u);
}

}  // namespace
