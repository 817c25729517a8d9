/*
 * Runs tables of inputs through the conversions between decimal degrees and degrees, minutes and
 * seconds, between years and time parts, and from numbers to text. The functions depend only on
 * their arguments, so each row stands alone and the loops stream the failing input into the
 * message. Many rows sit at the edge between two output styles or where rounding carries into the
 * next field.
 */
#include "core/number_text.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(NumberTextDms, DegreesToDms) {
    struct Case {
        double degrees;
        int d, m;
        double s;
    };
    // The degrees are rounded down, so minutes and seconds stay positive for negative angles:
    // -35.5 is -36 degrees plus 30 minutes. For 12.2575, 0.2575 * 60 = 15.45 gives 15 minutes, and
    // 0.45 * 60 gives 27 seconds.
    const Case cases[] = {
        {35.5, 35, 30, 0.0},
        {-35.5, -36, 30, 0.0},
        {12.2575, 12, 15, 27.0},
        {0.0, 0, 0, 0.0},
    };
    for (const Case& c : cases) {
        std::int16_t d = 0;
        std::int16_t m = 0;
        // Starts at -1 so that an expected 0 proves the seconds were written.
        double s = -1.0;
        // The minutes come back twice, as the return value and through m.
        EXPECT_EQ(DegreesToDms(c.degrees, d, m, s), c.m) << c.degrees;
        EXPECT_EQ(d, c.d) << c.degrees;
        EXPECT_EQ(m, c.m) << c.degrees;
        EXPECT_NEAR(s, c.s, 1e-9) << c.degrees;
    }
}

TEST(NumberTextDms, PackedForm) {
    EXPECT_NEAR(DegreesToPackedDms(35.5), 35.30, 1e-12);
    EXPECT_NEAR(DegreesToPackedDms(12.25), 12.15, 1e-12);
    // The packed form puts minutes in the first two decimals and seconds in the next two: 12
    // degrees 15 minutes 27 seconds is 12.1527.
    EXPECT_NEAR(DegreesToPackedDms(12.2575), 12.1527, 1e-12);
}

// The rounding nudge goes away from zero: -35.5 once came out as -35.2960 (29 minutes 60 seconds).
TEST(NumberTextDms, PackedFormNegativeWholeMinutesKeepTheirMinute) {
    // Here the sign covers the whole number, unlike in DegreesToDms, so negative angles mirror the
    // positive ones.
    EXPECT_NEAR(DegreesToPackedDms(-35.5), -35.30, 1e-12);
    EXPECT_NEAR(DegreesToPackedDms(-12.25), -12.15, 1e-12);
    EXPECT_NEAR(DegreesToPackedDms(-12.2575), -12.1527, 1e-12);
}

TEST(NumberTextDms, ParseDms) {
    EXPECT_DOUBLE_EQ(ParseDms("35/30/0"), 35.5);
    EXPECT_NEAR(ParseDms("12/15/27"), 12.2575, 1e-9);
    // Missing fields count as 0; a sign stays on the degrees.
    EXPECT_DOUBLE_EQ(ParseDms("35/30"), 35.5);
    EXPECT_DOUBLE_EQ(ParseDms("35"), 35.0);
    EXPECT_DOUBLE_EQ(ParseDms(""), 0.0);
    // Minutes are added to signed degrees: -35 + 0.5 = -34.5. This matches the rounded-down
    // degrees of DegreesToDms, where -35.5 is -36 and 30.
    EXPECT_DOUBLE_EQ(ParseDms("-35/30/0"), -34.5);
}

TEST(NumberTextDms, FormatDegreesDms) {
    struct Case {
        double degrees;
        int form;
        const char* text;
    };
    // Forms 11 and 12 drop zero seconds and then zero minutes; forms 0, 1 and 2 keep all fields
    // with four decimals. Letters replace the sign except in form 0, and degrees are padded to
    // three places for E and W, two for N and S.
    const Case cases[] = {
        {-135.5, 11, "W135:30"},
        {135.0, 11, "E135"},
        {135.5 + 15.0 / 3600.0, 11, "E135:30:15"},
        {35.5, 12, "N35:30"},
        {-35.25, 12, "S35:15"},
        {-5.0, 12, "S 5"},
        {35.5 + 15.5 / 3600.0, 2, "N35:30:15.5000"},
        {-135.5 + 0.0, 1, "W135:30: 0.0000"},
        {-35.5, 0, " -35:30: 0.0000"},
        // seconds of 59.995 carry into the minutes, and 60 minutes into the degrees
        {10.0 + 29.0 / 60.0 + 59.995 / 3600.0, 11, "E 10:30"},
        {10.0 + 59.0 / 60.0 + 59.995 / 3600.0, 12, "N11"},
    };
    for (const Case& c : cases) {
        std::string text;
        FormatDegreesDms(c.degrees, text, c.form);
        EXPECT_EQ(text, c.text) << c.degrees << " form " << c.form;
    }
}

TEST(NumberTextTime, PartsAndSeconds) {
    const double seconds = PartsToSeconds(1, 1, 1, 1.0f);
    // A year is 365.25 days of 86400 seconds, and days count from 0: day 1 adds a full 86400. The
    // minute adds 60 and the second 1.
    EXPECT_DOUBLE_EQ(seconds, 3.15576e7 + 86400.0 + 61.0);
    EXPECT_DOUBLE_EQ(PartsToYears(1, 1, 1, 1.0f), seconds / 3.15576e7);
    int year = 0, day = 0, minute = 0;
    float second = 0.0f;
    SecondsToParts(seconds, year, day, minute, second);
    EXPECT_EQ(year, 1);
    EXPECT_EQ(day, 1);
    EXPECT_EQ(minute, 1);
    EXPECT_NEAR(second, 1.0f, 1e-6f);
}

TEST(NumberTextTime, YearsToParts) {
    int year = 0, day = 0, minute = 0;
    float second = 0.0f;
    // 2010 + (100 days + 90 minutes + 30 s) / 365.25 days
    const double years = 2010.0 + (100.0 + (90.0 + 0.5) / 1440.0) / 365.25;
    YearsToParts(years, year, day, minute, second);
    EXPECT_EQ(year, 2010);
    EXPECT_EQ(day, 100);
    // There is no hour field, so minutes run through the whole day.
    EXPECT_EQ(minute, 90);
    EXPECT_NEAR(second, 30.0f, 0.01f);
}

TEST(NumberTextFormat, FormatNumber) {
    struct Case {
        double value;
        const char* text;
    };
    // Nearly whole values print without a point. Otherwise the decimals shrink as the value grows:
    // six for 0.5, none for 250.04, and a one-digit exponent form for 12345.6. Small values get
    // three decimals, so -0.001234 shows as -0.001.
    const Case cases[] = {
        {3.0 + 1e-11, "3"},     {-7.0, "-7"},      {250.5, "250.5"},
        {250.0 + 0.04, "250."}, {0.5, "0.500000"}, {-42.125, "-42.125000"},
        {12345.6, "1e+04"},     {0.005, "0.005"},  {-0.001234, "-0.001"},
        {-3e15, "-3e+15"},
    };
    for (const Case& c : cases) {
        std::string text;
        FormatNumber(c.value, text);
        EXPECT_EQ(text, c.text) << c.value;
    }
}

// Whole values beyond the int range once went through an overflowing "%d"; they take the exponent form.
TEST(NumberTextFormat, FormatNumberWholeValuesBeyondIntRange) {
    std::string text;
    FormatNumber(1e12, text);
    EXPECT_EQ(text, "1e+12");
    FormatNumber(-3e15, text);
    EXPECT_EQ(text, "-3e+15");
    // The largest 32-bit int still prints in full.
    FormatNumber(2147483647.0, text);
    EXPECT_EQ(text, "2147483647");
}

TEST(NumberTextFormat, FormatInt) {
    std::string text;
    FormatInt(-123, text);
    EXPECT_EQ(text, "-123");
}

TEST(NumberTextFormat, FormatCompact) {
    struct Case {
        double value;
        const char* text;
    };
    // Zeros at the end of the fraction are dropped. The plain form keeps four decimals and the
    // exponent form three, so 12346 becomes 1.235e4, while 9999 is still written out.
    const Case cases[] = {
        {0.5, "0.5"},
        {3.0, "3"},
        {20000.0, "2e4"},
        {0.00005, "5e-5"},
        {10.00001, "10"},
        {-2.25, "-2.25"},
        {0.0, "0"},
        {9999.0, "9999"},
        {12346.0, "1.235e4"},
        {25000.25, "2.5e4"},
        {1.5e-7, "1.5e-7"},
        {-3.0e20, "-3e20"},
        {100.1, "100.1"},
        {1234.56789, "1234.5679"},
        // Exponents ending in 0 keep their digits.
        {1.5e10, "1.5e10"},
        {2.5e-10, "2.5e-10"},
        {-1.25e20, "-1.25e20"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatCompact(c.value), c.text) << c.value;
}
