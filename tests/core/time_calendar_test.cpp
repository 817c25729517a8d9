/*
 * Checks date conversion, parsing, formatting, BCD stamps and some astronomy against reference
 * values. Two tables pair a civil instant with its Julian date and with the fields which that
 * double gives back, so each direction is tested from its own exact input and errors in one cannot
 * hide errors in the other. The tolerances follow from the spacing of doubles near a Julian date
 * and of float seconds. Tests that depend on local time set a fixed zone first, which changes the
 * environment of the whole process until the guard object is destroyed.
 */
#include "core/time_calendar.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// Civil instant (UTC, microseconds), its Julian date as the nearest double, and the civil fields
// of that double rounded to the microsecond: from tests/tools/julian_reference.py (Python's
// datetime with exact rational arithmetic).
struct JulianReference {
    int year, month, day, hour, minute, second, micro;
    double jd;
    // What the rounded double stands for, which is not quite the instant above: in the first
    // random row .629775 s goes in and .629761 s comes back, 14 us less.
    int backYear, backMonth, backDay, backHour, backMinute, backSecond, backMicro;
};

// The seconds of these rows lie between 6 and 57, so an error of some microseconds cannot move a
// value into another minute, and the whole fields can be compared exactly.
const JulianReference kRandomInstants[] = {
    {2044, 12, 26, 20, 20, 13, 629775, 2467976.3473799741, 2044, 12, 26, 20, 20, 13, 629761},
    {1910, 4, 7, 13, 38, 46, 460823, 2418769.0685932967, 1910, 4, 7, 13, 38, 46, 460834},
    {2068, 3, 24, 0, 4, 30, 460554, 2476464.5031303307, 2068, 3, 24, 0, 4, 30, 460573},
    {1918, 11, 21, 16, 55, 12, 924149, 2421919.2050106963, 1918, 11, 21, 16, 55, 12, 924162},
    {1964, 3, 22, 9, 22, 27, 459484, 2438476.8905955958, 1964, 3, 22, 9, 22, 27, 459479},
    {1954, 11, 13, 5, 31, 39, 152071, 2435059.7303142599, 1954, 11, 13, 5, 31, 39, 152054},
    {2045, 12, 22, 19, 8, 48, 631759, 2468337.2977850898, 2045, 12, 22, 19, 8, 48, 631760},
    {2088, 4, 17, 17, 10, 29, 222816, 2483794.215616005, 2088, 4, 17, 17, 10, 29, 222833},
    {1915, 10, 14, 23, 58, 32, 729031, 2420785.4989899192, 1915, 10, 14, 23, 58, 32, 729019},
    {2032, 8, 11, 17, 54, 55, 527805, 2463456.2464760165, 2032, 8, 11, 17, 54, 55, 527823},
    {2046, 10, 25, 23, 55, 40, 519594, 2468644.4969967548, 2046, 10, 25, 23, 55, 40, 519613},
    {2039, 2, 13, 13, 25, 12, 768144, 2465833.059175557, 2039, 2, 13, 13, 25, 12, 768124},
    {2048, 11, 15, 11, 59, 57, 242098, 2469395.9999680799, 2048, 11, 15, 11, 59, 57, 242099},
    {2087, 5, 16, 9, 58, 17, 235429, 2483456.9154772619, 2087, 5, 16, 9, 58, 17, 235426},
    {2027, 7, 31, 10, 40, 44, 862623, 2461617.9449636876, 2027, 7, 31, 10, 40, 44, 862606},
    {1985, 11, 1, 18, 47, 28, 832952, 2446371.2829726036, 1985, 11, 1, 18, 47, 28, 832949},
    {2031, 1, 10, 6, 23, 14, 187667, 2462876.7661364311, 2031, 1, 10, 6, 23, 14, 187650},
    {2009, 10, 30, 1, 54, 35, 329673, 2455134.579575575, 2009, 10, 30, 1, 54, 35, 329676},
    {1981, 11, 4, 6, 15, 25, 259125, 2444912.7607090175, 1981, 11, 4, 6, 15, 25, 259113},
    {1958, 6, 16, 9, 26, 30, 685676, 2436370.8934107139, 1958, 6, 16, 9, 26, 30, 685679},
    {1904, 5, 3, 13, 33, 48, 858, 2416604.0651388988, 1904, 5, 3, 13, 33, 48, 855},
    {2028, 5, 25, 23, 46, 30, 806602, 2461917.4906343357, 2028, 5, 25, 23, 46, 30, 806602},
    {2061, 6, 1, 4, 39, 42, 497694, 2473976.6942418716, 2061, 6, 1, 4, 39, 42, 497706},
    {2079, 12, 1, 21, 40, 30, 61461, 2480734.4031257113, 2079, 12, 1, 21, 40, 30, 61452},
    {1985, 10, 6, 2, 9, 16, 108516, 2446344.5897697746, 1985, 10, 6, 2, 9, 16, 108524},
    {2097, 4, 30, 10, 48, 29, 140548, 2487093.9503372749, 2097, 4, 30, 10, 48, 29, 140554},
    {1921, 12, 16, 13, 0, 25, 743049, 2423040.0419646185, 1921, 12, 16, 13, 0, 25, 743037},
    {1995, 2, 1, 2, 41, 53, 366972, 2449749.612423229, 1995, 2, 1, 2, 41, 53, 366988},
    {2079, 8, 13, 14, 45, 29, 856386, 2480624.1149288933, 2079, 8, 13, 14, 45, 29, 856379},
    {2059, 1, 21, 18, 21, 39, 952803, 2473115.26504575, 2059, 1, 21, 18, 21, 39, 952796},
    {2065, 6, 26, 20, 35, 50, 332757, 2475463.3582214438, 2065, 6, 26, 20, 35, 50, 332747},
    {1930, 4, 3, 11, 42, 38, 212286, 2426069.9879422719, 1930, 4, 3, 11, 42, 38, 212289},
    {2083, 9, 6, 18, 10, 36, 425618, 2482109.2573660375, 2083, 9, 6, 18, 10, 36, 425637},
    {1957, 5, 31, 19, 15, 37, 412809, 2435990.3025163519, 1957, 5, 31, 19, 15, 37, 412806},
    {1947, 8, 18, 23, 37, 53, 168588, 2432416.4846431548, 1947, 8, 18, 23, 37, 53, 168573},
    {1901, 3, 4, 4, 13, 27, 693291, 2415447.6760149687, 1901, 3, 4, 4, 13, 27, 693292},
    {2025, 3, 29, 23, 32, 43, 998434, 2460764.4810647969, 2025, 3, 29, 23, 32, 43, 998453},
    {2068, 2, 14, 4, 2, 23, 54665, 2476425.6683223918, 2068, 2, 14, 4, 2, 23, 54652},
    {1944, 11, 30, 0, 55, 6, 31056, 2431424.5382642485, 1944, 11, 30, 0, 55, 6, 31072},
    {2088, 11, 29, 6, 23, 43, 379920, 2484019.7664743047, 2088, 11, 29, 6, 23, 43, 379928},
};

// Exact whole minutes: the double cannot hold them, so half of them come back a few microseconds
// before the minute.
const JulianReference kWholeMinutes[] = {
    {2013, 12, 20, 18, 39, 0, 0, 2456647.2770833331, 2013, 12, 20, 18, 38, 59, 999981},
    {1948, 3, 19, 11, 34, 0, 0, 2432629.9819444446, 1948, 3, 19, 11, 34, 0, 13},
    {1975, 5, 7, 22, 26, 0, 0, 2442540.4347222224, 1975, 5, 7, 22, 26, 0, 14},
    {1993, 10, 21, 1, 51, 0, 0, 2449281.5770833334, 1993, 10, 21, 1, 51, 0, 5},
    {2030, 8, 9, 15, 19, 0, 0, 2462723.1381944446, 2030, 8, 9, 15, 19, 0, 13},
    {1956, 4, 18, 17, 0, 0, 0, 2435582.2083333335, 1956, 4, 18, 17, 0, 0, 13},
    {2016, 11, 5, 23, 31, 0, 0, 2457698.4798611109, 2016, 11, 5, 23, 30, 59, 999983},
    {1994, 1, 20, 21, 58, 0, 0, 2449373.4152777777, 1994, 1, 20, 21, 57, 59, 999994},
    {1915, 12, 16, 19, 33, 0, 0, 2420848.3145833332, 1915, 12, 16, 19, 32, 59, 999989},
    {2069, 6, 15, 19, 38, 0, 0, 2476913.3180555557, 2069, 6, 15, 19, 38, 0, 12},
    {2071, 6, 7, 12, 13, 0, 0, 2477635.0090277777, 2071, 6, 7, 12, 12, 59, 999994},
    {2017, 6, 21, 14, 20, 0, 0, 2457926.097222222, 2017, 6, 21, 14, 19, 59, 999982},
    {1920, 4, 13, 20, 58, 0, 0, 2422428.3736111112, 1920, 4, 13, 20, 58, 0, 7},
    {2067, 9, 21, 2, 3, 0, 0, 2476279.5854166667, 2067, 9, 21, 2, 3, 0, 3},
    {1917, 7, 14, 10, 12, 0, 0, 2421423.9249999998, 1917, 7, 14, 10, 11, 59, 999984},
    {2011, 3, 25, 9, 18, 0, 0, 2455645.8875000002, 2011, 3, 25, 9, 18, 0, 16},
    {1985, 10, 20, 13, 29, 0, 0, 2446359.0618055556, 1985, 10, 20, 13, 29, 0, 4},
    {2034, 12, 9, 18, 2, 0, 0, 2464306.2513888888, 2034, 12, 9, 18, 1, 59, 999993},
    {2057, 11, 25, 18, 32, 0, 0, 2472693.2722222223, 2057, 11, 25, 18, 32, 0, 6},
    {2035, 9, 22, 14, 31, 0, 0, 2464593.1048611109, 2035, 9, 22, 14, 30, 59, 999983},
};

// One ulp of a Julian date of this era is 2^-31 day (40 us); the Python double and ours may each be
// half an ulp off, and a float second adds a few microseconds.
constexpr double kJulianTolerance = 6e-10; // days, about 52 us
constexpr double kSecondTolerance = 5e-6;  // float seconds near 60 hold about 4 us
// Civil -> Julian -> civil: half an ulp of the Julian date plus the float second.
constexpr double kRoundTripSecondTolerance = 3e-5;

// Runs a test body under a fixed time zone and restores the previous one.
class ScopedTimeZone {
public:
    // Both steps are needed: setenv changes the variable, and tzset makes the C library read it
    // again.
    explicit ScopedTimeZone(const char* tz) {
        // The text is copied into a string before setenv runs, because the pointer from getenv may
        // not outlive a change of the variable.
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        if (had_)
            old_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    // A variable that was not set before is removed again rather than set to an empty text, since
    // an empty TZ is not the same as none.
    ~ScopedTimeZone() {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool had_ = false;
    std::string old_;
};

// Leaves utcOffset at its default; the functions under test take the offset as an argument of
// their own.
DateTimeFields Fields(int y, int mo, int d, int h, int mi, float s) {
    DateTimeFields f;
    f.year = y;
    f.month = mo;
    f.day = d;
    f.hour = h;
    f.minute = mi;
    f.second = s;
    return f;
}

} // namespace

// ---------------------------------------------------------------- Julian dates

TEST(JulianDay, J2000Epoch) {
    // A Julian day starts at noon, so this instant is a whole number. The modified form is smaller
    // by 2400000.5, which gives 51544.5. A double holds both exactly, so no tolerance is needed.
    EXPECT_EQ(JulianDay(2000, 1, 1, 12, 0, 0.0f, 0.0f), 2451545.0);
    EXPECT_EQ(ModifiedJulianDay(2000, 1, 1, 12, 0, 0.0f, 0.0f), 51544.5);
    int y, mo, d, h, mi;
    float s;
    JulianDayToDate(2451545.0, y, mo, d, h, mi, s, 0.0f);
    EXPECT_EQ(y, 2000);
    EXPECT_EQ(mo, 1);
    EXPECT_EQ(d, 1);
    EXPECT_EQ(h, 12);
    EXPECT_EQ(mi, 0);
    EXPECT_EQ(s, 0.0f);
}

TEST(JulianDay, AgreesWithPythonDatetime) {
    for (const auto& r : kRandomInstants) {
        // The sum is formed in double and rounded to float once, at the end.
        float second = static_cast<float>(r.second + r.micro / 1e6);
        EXPECT_NEAR(JulianDay(r.year, r.month, r.day, r.hour, r.minute, second, 0.0f), r.jd, kJulianTolerance)
            << r.year << "/" << r.month << "/" << r.day;
        int y, mo, d, h, mi;
        float s;
        // Starts from the tabled date, not from the result just computed, so the two conversions
        // are judged separately.
        JulianDayToDate(r.jd, y, mo, d, h, mi, s, 0.0f);
        EXPECT_EQ(y, r.backYear);
        EXPECT_EQ(mo, r.backMonth);
        EXPECT_EQ(d, r.backDay);
        EXPECT_EQ(h, r.backHour);
        EXPECT_EQ(mi, r.backMinute);
        EXPECT_NEAR(s, r.backSecond + r.backMicro / 1e6, kSecondTolerance) << r.jd;
    }
}

// 09:04:00 used to print as "09:03:60.000".
TEST(JulianDay, WholeMinutesPrintAsWholeMinutes) {
    // The fields and the text are expected to differ. In the first row the double lies 19 us
    // before 18:39, so the fields say 18:38:59.999981 while the text must say 18:39:00.
    for (const auto& r : kWholeMinutes) {
        int y, mo, d, h, mi;
        float s;
        JulianDayToDate(r.jd, y, mo, d, h, mi, s, 0.0f);
        EXPECT_EQ(h, r.backHour);
        EXPECT_EQ(mi, r.backMinute);
        EXPECT_NEAR(s, r.backSecond + r.backMicro / 1e6, kSecondTolerance);
        char expected[64];
        // Built from the instant that went in, not from the fields that came back.
        std::snprintf(expected, sizeof expected, "%04d/%02d/%02d %02d:%02d:00(UTC)", r.year, r.month, r.day,
                      r.hour, r.minute);
        // Midnight is printed as a date without a clock.
        if (r.hour == 0 && r.minute == 0)
            std::snprintf(expected, sizeof expected, "%04d/%02d/%02d(UTC)", r.year, r.month, r.day);
        EXPECT_EQ(FormatJulianDay(r.jd, 0.0f), expected);
    }
}

// Just before midnight the time of day used to come back as hour 24 of the same date.
TEST(JulianDay, TimeOfDayCarriesIntoNextDate) {
    int y, mo, d, h, mi;
    float s;
    // Two milliseconds before midnight is far more than the rounding error, so this must not carry
    // into the next date.
    JulianDayToDate(JulianDay(2021, 3, 1, 23, 59, 59.998f, 0.0f), y, mo, d, h, mi, s, 0.0f);
    EXPECT_EQ(d, 1);
    EXPECT_EQ(h, 23);
    EXPECT_EQ(mi, 59);
    EXPECT_NEAR(s, 59.998, 1e-4);

    const double midnight = JulianDay(2021, 3, 2, 0, 0, 0.0f, 0.0f);
    double jd = midnight;
    for (int k = 0; k < 3000; ++k) {
        // Each step goes to the next lower double, about 40 us earlier, so 3000 steps cover
        // roughly the last 0.12 s of the day. ASSERT stops at the first bad value instead of
        // reporting thousands.
        jd = std::nextafter(jd, 0.0);
        JulianDayToDate(jd, y, mo, d, h, mi, s, 0.0f);
        ASSERT_LT(h, 24);
        ASSERT_LT(s, 60.0f);
        ASSERT_GE(s, 0.0f);
    }
    // A fraction of a microsecond before midnight is midnight of the next date.
    JulianDayToDate(midnight - 0.3e-6 / 86400.0, y, mo, d, h, mi, s, 0.0f);
    EXPECT_EQ(mo, 3);
    EXPECT_EQ(d, 2);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(mi, 0);
    EXPECT_EQ(s, 0.0f);
    // The last day of the year carries into the next year.
    JulianDayToDate(JulianDay(2022, 1, 1, 0, 0, 0.0f, 0.0f) - 0.2e-6 / 86400.0, y, mo, d, h, mi, s, 0.0f);
    EXPECT_EQ(y, 2022);
    EXPECT_EQ(mo, 1);
    EXPECT_EQ(d, 1);
}

TEST(JulianDay, PartCases) {
    double midnight = JulianDay(2000, 1, 1, 0, 0, 0.0f, 0.0f);
    // Midnight is half a day away from the noon at which a Julian day starts.
    EXPECT_EQ(midnight - std::floor(midnight), 0.5);
    // The offset is taken off to reach UTC: 9 hours are 9 / 24 = 0.375 day.
    EXPECT_DOUBLE_EQ(midnight - JulianDay(2000, 1, 1, 0, 0, 0.0f, 9.0f), 0.375);
    DateTimeFields f;
    // A marker value: the conversion fills the date and clock fields and must leave this one
    // alone.
    f.utcOffset = 3.5f;
    JulianDayToFields(midnight, f, 0.0f);
    EXPECT_EQ(f.year, 2000);
    EXPECT_EQ(f.month, 1);
    EXPECT_EQ(f.day, 1);
    EXPECT_EQ(f.hour, 0);
    EXPECT_EQ(f.minute, 0);
    EXPECT_EQ(f.second, 0.0f);
    EXPECT_EQ(f.utcOffset, 3.5f); // untouched

    double feb28 = JulianDay(2021, 2, 28, 12, 0, 0.0f, 0.0f);
    EXPECT_EQ(feb28, std::floor(feb28));
    // From noon on 28 February to midnight on 1 March is half a day, since 2021 has no 29
    // February.
    EXPECT_EQ(JulianDay(2021, 3, 1, 0, 0, 0.0f, 0.0f) - feb28, 0.5);
    double leap = JulianDay(2024, 2, 29, 0, 0, 0.0f, 0.0f);
    EXPECT_EQ(leap - JulianDay(2024, 2, 28, 0, 0, 0.0f, 0.0f), 1.0);
    EXPECT_EQ(JulianDay(2024, 3, 1, 0, 0, 0.0f, 0.0f) - leap, 1.0);
    EXPECT_EQ(JulianDay(Fields(2024, 3, 1, 6, 0, 0.0f), 0.0f), JulianDay(2024, 3, 1, 6, 0, 0.0f, 0.0f));

    // Local fields: adding the offset back gives the same clock.
    int y, mo, d, h, mi;
    float s;
    // 12:34:56.5 at +9 is stored as 03:34:56.5 UTC; the way back adds the nine hours again.
    JulianDayToDate(JulianDay(2021, 3, 1, 12, 34, 56.5f, 9.0f), y, mo, d, h, mi, s, 9.0f);
    EXPECT_EQ(h, 12);
    EXPECT_EQ(mi, 34);
    EXPECT_NEAR(s, 56.5f, kRoundTripSecondTolerance);
}

TEST(JulianDay, CompactAndModifiedForms) {
    std::int16_t y;
    std::uint8_t mo, d, h, mi;
    float s;
    // This form writes the year to 16 bits and month, day, hour and minute to one byte each, so
    // the types of the variables must match.
    JulianDayToDateCompact(JulianDay(2019, 12, 31, 23, 15, 30.25f, 0.0f), y, mo, d, h, mi, s, 0.0f);
    EXPECT_EQ(y, 2019);
    EXPECT_EQ(mo, 12);
    EXPECT_EQ(d, 31);
    EXPECT_EQ(h, 23);
    EXPECT_EQ(mi, 15);
    EXPECT_NEAR(s, 30.25f, kRoundTripSecondTolerance);

    int iy, imo, id, ih, imi;
    ModifiedJulianDayToDate(51544.5, iy, imo, id, ih, imi, s, 0.0f);
    EXPECT_EQ(iy, 2000);
    EXPECT_EQ(ih, 12);

    int ymd = 0, hms = 0;
    // The clock comes back as one number, hour * 10000 + minute * 100 + second, and the date
    // likewise as year * 10000 + month * 100 + day.
    EXPECT_EQ(ModifiedJulianDayToInts(ModifiedJulianDay(2021, 3, 1, 12, 34, 56.0f, 0.0f), ymd, hms), 123456);
    EXPECT_EQ(ymd, 20210301);
    double mjd = 0;
    ModifiedJulianDayFromInts(20210301, 123456, mjd);
    EXPECT_DOUBLE_EQ(mjd, ModifiedJulianDay(2021, 3, 1, 12, 34, 56.0f, 0.0f));
}

// A second of 59.5 or more used to give second 60 in the integer clock.
TEST(JulianDay, IntegerClockCarries) {
    int ymd = 0, hms = 0;
    // 59.6 s rounds to 60, which must become 12:35:00 and not 123460.
    ModifiedJulianDayToInts(ModifiedJulianDay(2021, 3, 1, 12, 34, 59.6f, 0.0f), ymd, hms);
    EXPECT_EQ(hms, 123500);
    EXPECT_EQ(ymd, 20210301);
    // Here the carry runs through minute, hour, day and month into the year.
    ModifiedJulianDayToInts(ModifiedJulianDay(2021, 12, 31, 23, 59, 59.7f, 0.0f), ymd, hms);
    EXPECT_EQ(hms, 0);
    EXPECT_EQ(ymd, 20220101);
}

TEST(JulianDay, OutlandishInputStaysDefined) {
    int y, mo, d, h, mi;
    float s;
    // In C++, converting a NaN or a double that is too large to an integer is undefined, so such
    // input has to be caught before the cast. No date would be right here, so only the ranges of
    // the fields are checked.
    for (double jd : {double(NAN), double(INFINITY), -double(INFINITY), 1e300, -1e300}) {
        JulianDayToDate(jd, y, mo, d, h, mi, s, 0.0f);
        EXPECT_GE(mo, 1);
        EXPECT_LE(mo, 12);
        EXPECT_LT(h, 24);
    }
}

// ---------------------------------------------------------------- calendar

TEST(Calendar, LeapYearsAndDayOfYear) {
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(2024));
    // A century year is a leap year only if 400 divides it, as it does 2000 but not 1900 or 2100.
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_FALSE(IsLeapYear(2100));
    EXPECT_EQ(DaysInYear(2024), 366);
    EXPECT_EQ(DaysInYear(2100), 365);
    // 31 + 29 + 1 = 61 in a leap year, one less in 2023.
    EXPECT_EQ(DayOfYear(2024, 3, 1), 61);
    EXPECT_EQ(DayOfYear(2023, 3, 1), 60);
    EXPECT_EQ(DayOfYear(2023, 1, 1), 1);
    int month = -1, day = -1;
    MonthDayOfYear(61, 2024, month, day);
    EXPECT_EQ(month, 3);
    EXPECT_EQ(day, 1);
    MonthDayOfYear(365, 2023, month, day);
    EXPECT_EQ(month, 12);
    EXPECT_EQ(day, 31);
    // There is no return value to test, so a caller who wants to notice a bad day number has to
    // preset the outputs, as done here.
    month = day = -1;
    MonthDayOfYear(366, 2023, month, day); // past the year's end: nothing written
    EXPECT_EQ(month, -1);
    EXPECT_EQ(day, -1);
}

// ---------------------------------------------------------------- parsing

TEST(ParseDateTime, PartCases) {
    DateTimeFields a, b;
    ParseDateTime("2021-03-01T12:34:56.5", a);
    ParseDateTime("  2021/03/01 12:34:56.5", b);
    EXPECT_EQ(a.year, 2021);
    EXPECT_EQ(a.month, 3);
    EXPECT_EQ(a.day, 1);
    EXPECT_EQ(a.hour, 12);
    EXPECT_EQ(a.minute, 34);
    EXPECT_EQ(a.second, 56.5f);
    EXPECT_EQ(a.year, b.year);
    EXPECT_EQ(a.day, b.day);
    EXPECT_EQ(a.second, b.second);

    // Day first when the year stands last: this is 1 March. The object still holds the clock of
    // the first parse, so the zeros below show that a missing clock is reset.
    ParseDateTime("01/03/2021", a);
    EXPECT_EQ(a.year, 2021);
    EXPECT_EQ(a.month, 3);
    EXPECT_EQ(a.day, 1);
    EXPECT_EQ(a.hour, 0);
    EXPECT_EQ(a.second, 0.0f);

    ParseDateTime("2021/03/01 12:00:00(+9.00)", a);
    EXPECT_EQ(a.utcOffset, 9.0f);
    // The 9 left by the parse before must be replaced by 0, not kept.
    ParseDateTime("2021/03/01 12:00:00(UTC)", a);
    EXPECT_EQ(a.utcOffset, 0.0f);

    // Cut at 30 characters: the offset beyond them is not read.
    ParseDateTime("2021/03/01 12:34:56.123456789012(+9.00)", a);
    // The offset starts at character 33: 19 for date and clock, 13 for the fraction, then the
    // bracket.
    EXPECT_EQ(a.utcOffset, 0.0f);
    EXPECT_EQ(a.minute, 34);

    // The clock is taken as written and the offset is not taken off; with it the result would be
    // 2451544.625.
    EXPECT_DOUBLE_EQ(JulianDayFromText("2000/01/01 12:00:00(+9.00)"), 2451545.0);
}

TEST(ParseDateTime, DateAndClockTexts) {
    int a, b, c;
    // The outputs are year, month, day in that order, whichever way round the text has them.
    ParseDateText("1/3/2021", a, b, c);
    EXPECT_EQ(a, 2021);
    EXPECT_EQ(c, 1);
    ParseDateText("2021/3/1", a, b, c);
    EXPECT_EQ(a, 2021);
    int h, m, s;
    ParseClockText("12:34:56", h, m, s);
    EXPECT_EQ(s, 56);
    float fs;
    ParseClockTextF("12:34:56.25", h, m, fs);
    EXPECT_EQ(fs, 56.25f);
    // The minute still holds 34 from the call before, so the 0 shows that missing parts are
    // written.
    ParseClockText("12", h, m, s);
    EXPECT_EQ(h, 12);
    EXPECT_EQ(m, 0);
}

// ---------------------------------------------------------------- formatting

TEST(FormatDateTime, PartCases) {
    EXPECT_EQ(FormatDateTime(Fields(2021, 3, 1, 0, 0, 0.0f), 0.0f), "2021/03/01(UTC)");
    // A fraction is printed with three decimals; a whole second, as in the next check, has none.
    EXPECT_EQ(FormatDateTime(Fields(2021, 3, 1, 12, 34, 56.5f), 9.0f), "2021/03/01 12:34:56.500(+9.00)");
    EXPECT_EQ(FormatDateTime(Fields(2021, 3, 1, 12, 34, 56.0f), 0.0f), "2021/03/01 12:34:56(UTC)");
    // The plus belongs to the fixed text and the number brings its own minus. The parser has to
    // accept this form, which the round trip test below covers.
    EXPECT_EQ(FormatDateTime(Fields(2021, 3, 1, 12, 34, 56.0f), -5.0f), "2021/03/01 12:34:56(+-5.00)");
    EXPECT_EQ(FormatDateTimeWithDayOfYear(Fields(2024, 3, 1, 1, 2, 3.0f), 0.0f),
              "2024/03/01 01:02:03(UTC) [61]");
    std::string date, time;
    FormatJulianDayParts(JulianDay(2021, 3, 1, 12, 34, 56.5f, 0.0f), date, time, 0.0f);
    EXPECT_EQ(date, "2021/03/01");
    EXPECT_EQ(time, "12:34:56.500");
}

// 59.9996 s used to print as "60.000" in the same minute.
TEST(FormatDateTime, RoundingCarriesIntoMinuteHourAndDate) {
    // At three decimals 59.9996 becomes 60.000, so the minute goes up and the decimals stay. In
    // the next check 59.99998 is near enough to count as a whole second, and the decimals go.
    EXPECT_EQ(FormatDateTime(Fields(2021, 3, 1, 12, 34, 59.9996f), 0.0f), "2021/03/01 12:35:00.000(UTC)");
    EXPECT_EQ(FormatDateTime(Fields(2021, 3, 1, 12, 34, 59.99998f), 0.0f), "2021/03/01 12:35:00(UTC)");
    EXPECT_EQ(FormatDateTime(Fields(2021, 12, 31, 23, 59, 59.9996f), 0.0f), "2022/01/01 00:00:00.000(UTC)");
    // The carry ends at exact midnight, so the clock is left out, and in a leap year the next date
    // is 29 February.
    EXPECT_EQ(FormatDateTime(Fields(2024, 2, 28, 23, 59, 59.99999f), 0.0f), "2024/02/29(UTC)");
    // The day number must belong to the date after the carry: 1, not 365.
    EXPECT_EQ(FormatDateTimeWithDayOfYear(Fields(2021, 12, 31, 23, 59, 59.99999f), 0.0f),
              "2022/01/01(UTC) [1]");
    EXPECT_EQ(FormatDateTime(Fields(2021, 3, 1, 12, 34, 12.0004f), 0.0f), "2021/03/01 12:34:12.000(UTC)");
    // Fields out of range are printed as they are, never carried.
    EXPECT_EQ(FormatDateTime(Fields(2021, 3, 1, 12, INT32_MAX, 59.9996f), 0.0f),
              "2021/03/01 12:2147483647:60.000(UTC)");
    // The 59 days of January and February would overflow an int on top of this day, so the sum
    // stops at the largest value.
    EXPECT_EQ(DayOfYear(2021, 3, INT32_MAX), INT32_MAX);
    // A leap second is kept.
    EXPECT_EQ(FormatDateTime(Fields(2016, 12, 31, 23, 59, 60.0f), 0.0f), "2016/12/31 23:59:60(UTC)");
    std::string date, time;
    FormatJulianDayParts(JulianDay(2021, 3, 1, 9, 4, 0.0f, 0.0f), date, time, 0.0f);
    EXPECT_EQ(time, "09:04:00");
}

// "(+-5.00)" used to read back as offset 0.
TEST(FormatDateTime, RoundTripsThroughParse) {
    // These offsets are exact both in binary and with two decimals, so the value read back can be
    // compared with ==. Zero takes the "(UTC)" path, the others the number path.
    for (float offset : {0.0f, 9.0f, 5.5f, -5.0f, -3.5f}) {
        DateTimeFields in = Fields(2021, 3, 1, 12, 34, 56.0f);
        DateTimeFields out;
        std::string text = FormatDateTime(in, offset);
        ParseDateTime(text, out);
        EXPECT_EQ(out.year, in.year) << text;
        EXPECT_EQ(out.month, in.month) << text;
        EXPECT_EQ(out.day, in.day) << text;
        EXPECT_EQ(out.hour, in.hour) << text;
        EXPECT_EQ(out.minute, in.minute) << text;
        EXPECT_EQ(out.second, in.second) << text;
        EXPECT_EQ(out.utcOffset, offset) << text;
    }
}

TEST(FormatSpans, Texts) {
    // 0.05 * 86400 = 4320. The unit depends on the size of the span.
    EXPECT_EQ(FormatDaysSpan(0.05), "4320.00 sec");
    EXPECT_EQ(FormatDaysSpan(0.5), "12.00 hour");
    EXPECT_EQ(FormatDaysSpan(10), "10.00 day");
    // The number follows six blanks, whatever its length.
    EXPECT_EQ(FormatYearsSpan(2), "      2.00 year");
    EXPECT_EQ(FormatYearsSpan(0.01), "      3.65 day");
    // A year counts as 365.25 days here: 0.001 * 365.25 * 24 = 8.766, while 365 days would print
    // 8.76.
    EXPECT_EQ(FormatYearsSpan(0.001), "      8.77 hour");
    EXPECT_EQ(FormatYearsSpan(1e-5), "      315.58 sec");
}

TEST(LocalClock, TextsUnderFixedZone) {
    ScopedTimeZone utc("UTC");
    std::tm t{};
    // In std::tm the year counts from 1900 and the month from 0, so this is 1 March 2021.
    t.tm_year = 121;
    t.tm_mon = 2;
    t.tm_mday = 1;
    t.tm_hour = 12;
    t.tm_isdst = 0;
    // The seconds are added to the given clock: 12:00:00 plus 61.25 s is 12:01:01, followed by the
    // rest as microseconds.
    EXPECT_EQ(FormatClockTime(t, 61.25), "12:01:01 250000");
    EXPECT_EQ(FormatClockTime(t, 3600.0), "13:00:00");
    // The text changes from run to run, so only its length can be checked.
    EXPECT_EQ(GetNowText(1).size(), 14u);
    EXPECT_EQ(GetNowText(0).size(), 19u);
    DateTimeFields now = CurrentDateTimeFields();
    EXPECT_GE(now.year, 2024);
    double today = TodayJulianDay();
    // A fraction of one half means that the date stands for midnight, not for the current time of
    // day.
    EXPECT_EQ(today - std::floor(today), 0.5);
}

// ---------------------------------------------------------------- BCD stamps

TEST(BcdStamp, DecodeEncode) {
    // Each byte holds two decimal digits, so 0x59 means 59. Second 60 is accepted, as for a leap
    // second.
    const std::uint8_t stamp[6] = {0x21, 0x03, 0x31, 0x23, 0x59, 0x60};
    std::int16_t v[6] = {};
    EXPECT_EQ(DecodeBcdDateTime(v, stamp), 1);
    EXPECT_EQ(v[0], 21);
    EXPECT_EQ(v[2], 31);
    EXPECT_EQ(v[5], 60);
    std::uint8_t again[6];
    EncodeBcdDateTime(again, v);
    EXPECT_EQ(0, std::memcmp(again, stamp, 6));
    const std::uint8_t feb31[6] = {0x21, 0x02, 0x31, 0, 0, 0};
    EXPECT_EQ(DecodeBcdDateTime(v, feb31), 1); // day 31 in any month
    // The low half of 0x0A is ten, which is no decimal digit.
    const std::uint8_t badNibble[6] = {0x21, 0x0A, 0x01, 0, 0, 0};
    EXPECT_EQ(DecodeBcdDateTime(v, badNibble), 0);
    const std::uint8_t badMinute[6] = {0x21, 0x01, 0x01, 0x00, 0x60, 0};
    // The marker values show how far the decoder got. It stores as it goes, so after a result of 0
    // the array is partly overwritten.
    std::int16_t w[6] = {-1, -1, -1, -1, -1, -1};
    EXPECT_EQ(DecodeBcdDateTime(w, badMinute), 0);
    EXPECT_EQ(w[3], 0);  // stored before the failure
    EXPECT_EQ(w[4], -1); // not stored
}

TEST(BcdStamp, SecondsUnderFixedZone) {
    // A stamp names no zone and is read as local time; the fixed zone makes the expected seconds
    // the same on every machine.
    ScopedTimeZone utc("UTC");
    const std::uint8_t stamp[6] = {0x21, 0x03, 0x01, 0x12, 0x34, 0x56};
    EXPECT_EQ(BcdDateTimeToSeconds(stamp), INT64_C(1614602096)); // Python's datetime
    // Two-digit years split at 70: 69 is 2069 and 70, below, is 1970. The result is beyond a
    // signed 32-bit integer.
    const std::uint8_t last[6] = {0x69, 0x12, 0x31, 0x23, 0x59, 0x59};
    EXPECT_EQ(BcdDateTimeToSeconds(last), INT64_C(3155759999));
    const std::uint8_t epoch[6] = {0x70, 0x01, 0x01, 0, 0, 0};
    EXPECT_EQ(BcdDateTimeToSeconds(epoch), 0);
    std::uint8_t back[6];
    SecondsToBcdDateTime(1614602096, back);
    EXPECT_EQ(0, std::memcmp(back, stamp, 6));
}

// A stamp that cannot be converted used to end the process.
TEST(BcdStamp, BadStampReportsFailure) {
    const std::uint8_t bad[6] = {0x21, 0x13, 0x01, 0, 0, 0};
    // Month 13 is made of proper digits but out of range, unlike the bytes below. Failure needs a
    // value of its own because 0 is the valid result for the start of 1970.
    EXPECT_EQ(BcdDateTimeToSeconds(bad), kInvalidSeconds);
    const std::uint8_t garbage[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(BcdDateTimeToSeconds(garbage), kInvalidSeconds);
}

// ---------------------------------------------------------------- astronomy

TEST(Astronomy, KnownValues) {
    // Mean sidereal time at Greenwich, 2000-01-01 12:00 UT: 18.697374558 h (IAU 1982 expression).
    EXPECT_NEAR(LocalSiderealTime(2000, 1, 1, 12, 0, 0.0f, 0.0, 0.0f), 18.6974, 0.01);
    // 135 degrees east are 135 / 15 = 9 hours; the sum 27.6974 passes 24 and wraps to 3.6974.
    EXPECT_NEAR(LocalSiderealTime(2000, 1, 1, 12, 0, 0.0f, 135.0, 0.0f), 18.6974 + 9.0 - 24.0, 0.01);
    // March equinox 2021: 2021-03-20 09:37 UT, solar longitude 0 (mod 360).
    double lambda = SunLongitude(2021, 3, 20, 9, 37, 0.0f);
    // The remainder lies between -180 and 180, so 359.99 and 0.01 both count as close to 0.
    EXPECT_NEAR(std::remainder(lambda, 360.0), 0.0, 0.05);
    // New moon 2000-01-06 18:14 UT (JD 2451550.26).
    EXPECT_NEAR(PrecedingNewMoon(JulianDay(2000, 1, 20, 0, 0, 0.0f, 0.0f)), 2451550.26, 0.05);
    // The age is the time since the last new moon in days: 2451563.5 is midnight on 20 January,
    // 13.24 days later.
    EXPECT_NEAR(MoonAge(2000, 1, 20, 0, 0, 0.0f, 0.0f), 2451563.5 - 2451550.26, 0.05);
    EXPECT_NEAR(MoonAgeOfJulianDay(2451563.5), 2451563.5 - 2451550.26, 0.05);
}

TEST(BusyWait, WaitsAtLeastTheUnits) {
    // Even a wait of zero units must report a positive time.
    EXPECT_GT(BusyWaitMs(0), 0);
    using Clock = std::chrono::steady_clock;
    // Clock ticks per second divided by 1024. With a nanosecond clock that is 976562 ticks, a
    // little less than a millisecond.
    const std::int64_t unit = (Clock::period::den / Clock::period::num) >> 10;
    EXPECT_GT(BusyWaitMs(2), 2 * unit);
}
