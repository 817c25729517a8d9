/*
 * Checks ASCII case folding and the comparisons built on the same rule, with tables that give the
 * exact result for each input, including bytes outside ASCII.
 */
#include "core/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextCase, FoldsAsciiLettersOnly) {
    struct Case {
        std::string in, lower, upper;
    };
    // '@', '[', '`' and '{' are the direct neighbours of the letter ranges, so a range that is one
    // too wide shows up here.
    const Case cases[] = {
        {"Time(sec)", "time(sec)", "TIME(SEC)"},
        {"", "", ""},
        {"@[`{az AZ09", "@[`{az az09", "@[`{AZ AZ09"},
        // The bytes of UTF-8 "é" and "É" are no ASCII letters: unchanged.
        {"\xc3\xa9\xc3\x89x", "\xc3\xa9\xc3\x89x", "\xc3\xa9\xc3\x89X"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToLowerAscii(c.in), c.lower) << c.in;
        EXPECT_EQ(ToUpperAscii(c.in), c.upper) << c.in;
    }
    EXPECT_EQ(ToLowerAscii('Q'), 'q');
    EXPECT_EQ(ToUpperAscii('q'), 'Q');
    EXPECT_EQ(ToUpperAscii('\xe9'), '\xe9');
}

TEST(TextCase, ComparisonsIgnoreTheCaseOfLetters) {
    struct Case {
        const char *a, *b;
        // The exact result, not just its sign: -1, 0 or 1.
        int order;
        bool ends; // a ends with b
    };
    const Case cases[] = {
        {"Station", "STATION", 0, true},
        {"abc", "ABD", -1, false},
        {"b", "A", 1, false},
        {"ab", "abc", -1, false},
        {"x.SG2", ".sg2", 1, true},
        {"sg2", ".sg2", 1, false},
        {"abc", "", 1, true},
        {"", "", 0, true},
        {"[a]", "[A]", 0, true},
        {"\xc3\xa9", "\xc3\x89", 1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareNoCase(c.a, c.b), c.order) << c.a << " / " << c.b;
        // Swapping the arguments must flip the sign, so each row tests both directions.
        EXPECT_EQ(CompareNoCase(c.b, c.a), -c.order) << c.a << " / " << c.b;
        EXPECT_EQ(EqualsNoCase(c.a, c.b), c.order == 0) << c.a << " / " << c.b;
        EXPECT_EQ(EndsWithNoCase(c.a, c.b), c.ends) << c.a << " / " << c.b;
    }
}

} // namespace
