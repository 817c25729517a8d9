/*
 * Converts between civil date-times, Julian dates, text and packed BCD stamps, and adds a few
 * astronomical quantities and a busy wait. Civil fields become a day number through DayPart, and
 * SplitJulian with CivilFromDayNumber turn an instant back into fields, carrying rounded time into
 * the date. Date-time formatting first passes the fields through ToPrinted, so that the rounding
 * of seconds settles the date and clock before text is built. Julian dates are relative to UTC,
 * while the clock functions and BCD conversions go through the machine's local time zone. No
 * mutable state is shared between calls.
 */
#include "core/time_calendar.h"

#include "core/text.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::int64_t kMicrosPerDay = 86400000000LL;
constexpr double kDegToRad = 0.017453292519943;

const int kMonthLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// An invalid month has length 0, so sums over months are not changed by it.
int MonthLength(int year, int month) {
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kMonthLength[month - 1];
}

// Fliegel and Van Flandern's day number at 0h: a civil midnight, so its fraction is .5.
double DayPart(int year, int month, int day) {
    // k is -1 for January and February and 0 for March to December. This counts those two months
    // with the previous year, so the leap day falls at the end of the counted year.
    double k = std::trunc((month - 14.0) / 12.0);
    // For 2000/01/01, k is -1 and the sum is -32074.5 + 2483334 + 336 - 51 = 2451544.5. The
    // truncations must stay separate, since each one drops its own partial day.
    return (day - 32075.5) + std::trunc((year + 4800.0 + k) * 1461.0 / 4.0) +
           std::trunc((month - 2.0 - 12.0 * k) * 367.0 / 12.0) -
           std::trunc(std::trunc((year + 4900.0 + k) / 100.0) * 3.0 / 4.0);
}

// Meeus's inverse (always Gregorian) of the day number Z (a whole number; civil day from 0h).
void CivilFromDayNumber(double Z, int& year, int& month, int& day) {
    // alpha counts Gregorian centuries; the next line adds back the leap days that three out of
    // four century years omit. For Z = 2451545, alpha is 15, A is 2451558 and B is 2453082.
    double alpha = std::floor((Z - 1867216.25) / 36524.25);
    double A = std::floor(Z + 1 + alpha - std::floor(alpha / 4));
    double B = A + 1524;
    // Continuing the example, C is 6715, D is 2452653 and E is 14, which gives day 1, month 1 and
    // year 2000. The factor 30.6001 instead of 30.6 keeps floating-point error from dropping a
    // product just below a whole number.
    double C = std::floor((B - 122.1) / 365.25);
    double D = std::floor(365.25 * C);
    double E = std::floor((B - D) / 30.6001);
    day = static_cast<int>(std::floor(B - D - std::floor(30.6001 * E)));
    month = static_cast<int>(E < 13.5 ? E - 1 : E - 13);
    year = static_cast<int>(month > 2 ? C - 4716 : C - 4715);
}

// Adding .5 turns the midnight value into the whole number that CivilFromDayNumber expects.
double DayNumberOf(int year, int month, int day) {
    return DayPart(year, month, day) + 0.5;
}

void NextDay(int& year, int& month, int& day) {
    // The day number is computed before the references are written, so the same variables can
    // serve as input and output. Going through the day number handles month and year ends:
    // 2023/12/31 becomes 2024/01/01.
    CivilFromDayNumber(DayNumberOf(year, month, day) + 1, year, month, day);
}

// Splits a local Julian date into its day number and the time of day in whole microseconds
// (rounded, carried into the day). Values outside any sensible range are clamped first so that
// the integer conversions stay defined.
void SplitJulian(double jd, float offset, double& dayNumber, std::int64_t& micros) {
    // Julian days start at noon; adding .5 makes the whole part change at civil midnight instead.
    double x = jd + offset / 24.0 + 0.5;
    // clamp would let a NaN through, and its later conversion to an integer would have no defined
    // result.
    if (std::isnan(x))
        x = 0;
    x = std::clamp(x, -1.0e7, 1.0e7); // about 27000 years: yyyymmdd still fits an int
    dayNumber = std::floor(x);
    // Rounding can produce a full 86400000000 microseconds when the time is just before midnight.
    // The carry below keeps micros under one day, which the hour calculation relies on.
    micros = std::llround((x - dayNumber) * static_cast<double>(kMicrosPerDay));
    if (micros >= kMicrosPerDay) {
        micros -= kMicrosPerDay;
        dayNumber += 1;
    }
}

float SecondOfMicros(std::int64_t microsOfMinute) {
    // Floats between 32 and 64 are about 3.8e-6 apart, so 59999999 microseconds would otherwise
    // become exactly 60.0f.
    float s = static_cast<float>(static_cast<double>(microsOfMinute) / 1.0e6);
    // Near 60 a float cannot hold every microsecond; stay inside the minute.
    if (s >= 60.0f)
        s = std::nextafter(60.0f, 0.0f);
    return s;
}

// The printed form of a clock: whole seconds, or milliseconds, carried into minute, hour and date
// when rounding reaches 60 (a second already at 60, a leap second, is left alone).
struct PrintedClock {
    int year, month, day, hour, minute;
    bool whole;
    int second;        // whole form
    double fractional; // millisecond form
    bool dateOnly;
};

PrintedClock ToPrinted(const DateTimeFields& f) {
    PrintedClock c{f.year, f.month, f.day, f.hour, f.minute, true, 0, 0.0, false};
    double s = f.second;
    bool carry = false;
    // Infinite, NaN or huge seconds skip the integer conversions below, which could not represent
    // them.
    if (!std::isfinite(s) || std::fabs(s) >= 1.0e9) {
        c.whole = false;
        c.fractional = s;
    } else {
        double nearest = std::round(s);
        // A second this close to a whole number is printed without decimals: 12.00005 gives 12,
        // and 59.99995 gives 60, which is then carried.
        if (std::fabs(s - nearest) <= 0.0001) {
            c.second = static_cast<int>(nearest);
            if (s < 60 && c.second >= 60) {
                c.second -= 60;
                carry = true;
            }
        } else {
            c.whole = false;
            // Rounding to milliseconds here, and not in the printf format, lets the carry be seen:
            // 59.9996 becomes 60000 ms, so the text shows second 00.000 of the next minute and not
            // 60.000.
            std::int64_t ms = std::llround(s * 1000.0);
            if (s < 60 && ms >= 60000) {
                ms -= 60000;
                carry = true;
            }
            c.fractional = static_cast<double>(ms) / 1000.0;
        }
    }
    // Fields out of their ranges (a hand-made record) are printed as they are, without carrying.
    if (carry && (c.minute < 0 || c.minute > 59 || c.hour < 0 || c.hour > 23 || c.year > 1000000 ||
                  c.year < -1000000)) {
        // Undoes the subtraction made above, so that the second is shown as 60 beside the
        // unchanged minute.
        carry = false;
        if (c.whole)
            c.second += 60;
        else
            c.fractional += 60;
    }
    // The increments run only when a carry is pending, and each unit passes on only when it is
    // full, so 23:59 moves the date by one day.
    if (carry && ++c.minute == 60) {
        c.minute = 0;
        if (++c.hour == 24) {
            c.hour = 0;
            NextDay(c.year, c.month, c.day);
        }
    }
    // Midnight reached by a carry in the millisecond form keeps its clock text: 23:59:59.9996
    // prints as the next day with 00:00:00.000, while 23:59:59.99995 rounds to a whole second and
    // prints the next date alone.
    c.dateOnly = c.hour == 0 && c.minute == 0 && ((c.whole && c.second == 0) || (!carry && s < 0.0001));
    return c;
}

std::string DateText(const PrintedClock& c) {
    return Format("%04d/%02d/%02d", c.year, c.month, c.day);
}

std::string ClockText(const PrintedClock& c) {
    if (c.whole)
        return Format("%02d:%02d:%02d", c.hour, c.minute, c.second);
    // The width of 6 includes the point and three decimals, so 5.25 is padded to 05.250.
    return Format("%02d:%02d:%06.3f", c.hour, c.minute, c.fractional);
}

std::string OffsetText(float offset) {
    // The plus sign is fixed text, so -5 prints as (+-5.00), a form that ParseDateTime reads back.
    return offset == 0 ? std::string("(UTC)") : Format("(+%.2f)", offset);
}

bool LocalTime(std::time_t t, std::tm& out) {
    return localtime_r(&t, &out) != nullptr;
}

} // namespace

// ---------------------------------------------------------------- Julian dates

double JulianDay(int year, int month, int day, int hour, int minute, float second, float offset) {
    // Fields are not range-checked; they add linearly, so hour 24 gives 0h of the following day.
    return DayPart(year, month, day) + (hour / 24.0 + minute / 1440.0 + second / 86400.0) - offset / 24.0;
}

double JulianDay(DateTimeFields f, float offset) {
    return JulianDay(f.year, f.month, f.day, f.hour, f.minute, f.second, offset);
}

double ModifiedJulianDay(int year, int month, int day, int hour, int minute, float second, float offset) {
    // The origin is subtracted before the time of day is added. Near 2.45 million a double
    // resolves only about 40 microseconds, but near 50000 it resolves below one, so adding the
    // time first would lose precision.
    return (DayPart(year, month, day) - kModifiedJulianDayOrigin) +
           (hour / 24.0 + minute / 1440.0 + second / 86400.0) - offset / 24.0;
}

void JulianDayToDate(double jd, int& year, int& month, int& day, int& hour, int& minute, float& second,
                     float offset) {
    double dayNumber;
    std::int64_t micros;
    SplitJulian(jd, offset, dayNumber, micros);
    CivilFromDayNumber(dayNumber, year, month, day);
    hour = static_cast<int>(micros / 3600000000LL);
    minute = static_cast<int>(micros / 60000000LL % 60);
    second = SecondOfMicros(micros % 60000000LL);
}

void JulianDayToFields(double jd, DateTimeFields& f, float offset) {
    JulianDayToDate(jd, f.year, f.month, f.day, f.hour, f.minute, f.second, offset);
}

void JulianDayToDateCompact(double jd, std::int16_t& year, std::uint8_t& month, std::uint8_t& day,
                            std::uint8_t& hour, std::uint8_t& minute, float& second, float offset) {
    int y, mo, d, h, mi;
    JulianDayToDate(jd, y, mo, d, h, mi, second, offset);
    // The clamp in SplitJulian keeps years between about -32100 and 22700, so they fit in 16 bits.
    year = static_cast<std::int16_t>(y);
    month = static_cast<std::uint8_t>(mo);
    day = static_cast<std::uint8_t>(d);
    hour = static_cast<std::uint8_t>(h);
    minute = static_cast<std::uint8_t>(mi);
    if (second < 0)
        second = 0;
}

void ModifiedJulianDayToDate(double mjd, int& year, int& month, int& day, int& hour, int& minute,
                             float& second, float offset) {
    // Adding the origin brings the value back to the coarser resolution of a full Julian date,
    // about 40 microseconds for present-day dates.
    JulianDayToDate(mjd + kModifiedJulianDayOrigin, year, month, day, hour, minute, second, offset);
}

int ModifiedJulianDayToInts(double mjd, int& yyyymmdd, int& hhmmss) {
    double dayNumber;
    std::int64_t micros;
    SplitJulian(mjd + kModifiedJulianDayOrigin, 0.0f, dayNumber, micros);
    // Whole seconds, carried: 59.5 s and more is the next minute, not second 60.
    std::int64_t seconds = (micros + 500000) / 1000000;
    // The second carry is needed because rounding to seconds can fill the day again: 23:59:59.6
    // becomes 000000 on the next date.
    if (seconds >= 86400) {
        seconds -= 86400;
        dayNumber += 1;
    }
    int y, mo, d;
    CivilFromDayNumber(dayNumber, y, mo, d);
    yyyymmdd = y * 10000 + mo * 100 + d;
    int h = static_cast<int>(seconds / 3600), mi = static_cast<int>(seconds / 60 % 60),
        s = static_cast<int>(seconds % 60);
    hhmmss = h * 10000 + mi * 100 + s;
    return hhmmss;
}

void ModifiedJulianDayFromInts(int yyyymmdd, int hhmmss, double& mjd) {
    // floor, unlike integer division, also splits negative years as ModifiedJulianDayToInts packs
    // them: -1/12/31 is stored as -8769, which floors to year -1 and leaves 1231.
    int year = static_cast<int>(std::floor(yyyymmdd / 10000.0));
    int month = static_cast<int>(std::floor((yyyymmdd - year * 10000.0) / 100.0));
    int day = static_cast<int>(yyyymmdd - year * 10000.0 - month * 100.0);
    int hour = static_cast<int>(std::floor(hhmmss / 10000.0));
    int minute = static_cast<int>(std::floor((hhmmss - hour * 10000.0) / 100.0));
    int second = static_cast<int>(hhmmss - hour * 10000.0 - minute * 100.0);
    mjd = ModifiedJulianDay(year, month, day, hour, minute, static_cast<float>(second), 0.0f);
}

// ---------------------------------------------------------------- calendar

bool IsLeapYear(int year) {
    // Century years count only when divisible by 400: 2000 is a leap year and 1900 is not.
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DayOfYear(int year, int month, int day) {
    // The day is added unchecked, so the sum is kept in 64 bits and capped to fit the int result.
    // For 2024/03/01 it is 1 + 31 + 29 = 61.
    long long total = day;
    for (int m = 1; m < month && m <= 12; ++m)
        total += MonthLength(year, m);
    return static_cast<int>(std::min<long long>(total, INT32_MAX));
}

void MonthDayOfYear(int dayOfYear, int year, int& month, int& day) {
    // Full months are taken off until the rest fits: day 60 of 2023 leaves 29 after January and 1
    // after February, so March 1; in 2024 the 29 fits February. A value of zero or below comes
    // back as that day of January.
    int remaining = dayOfYear;
    for (int m = 1; m <= 12; ++m) {
        int len = MonthLength(year, m);
        if (remaining > len) {
            remaining -= len;
            continue;
        }
        month = m;
        day = remaining;
        return;
    }
}

int DaysInYear(int year) {
    return IsLeapYear(year) ? 366 : 365;
}

// ---------------------------------------------------------------- parsing

void ParseDateTime(const std::string& text, DateTimeFields& f) {
    char copy[31];
    // The limit of 30 counts leading spaces too. A text with milliseconds and (+-5.00) has 31
    // characters and loses only the closing bracket, which the offset scan does not need.
    std::size_t n = std::min<std::size_t>(text.size(), 30);
    std::memcpy(copy, text.data(), n);
    copy[n] = '\0';
    char* p = copy;
    while (*p == ' ')
        ++p;
    std::size_t len = std::strlen(p);
    // Separators are replaced by position, so a dashed date needs a four-digit year and a
    // two-digit month.
    if (len > 4 && p[4] == '-') {
        p[4] = '/';
        if (len > 7)
            p[7] = '/';
    }
    if (len > 10 && p[10] == 'T')
        p[10] = ' ';
    // The reset comes before the scan because sscanf leaves unmatched fields alone; a date without
    // a clock thus gets time 0 and offset 0.
    f = DateTimeFields{};
    std::sscanf(p, "%d/%d/%d %d:%d:%f", &f.year, &f.month, &f.day, &f.hour, &f.minute, &f.second);
    // A third number of 32 or more cannot be a day, so the text was in day/month/year order:
    // 05/03/2024 becomes year 2024, month 3, day 5.
    if (f.day >= 32)
        std::swap(f.year, f.day);
    if (const char* bracket = std::strchr(p, '(')) {
        const char* q = bracket + 1;
        // "(+-5.00)" is how a negative offset has always been written.
        if (q[0] == '+' && q[1] == '-')
            ++q;
        float offset;
        if (std::sscanf(q, "%f", &offset) == 1)
            f.utcOffset = offset;
    }
}

double JulianDayFromText(const std::string& text) {
    DateTimeFields f;
    ParseDateTime(text, f);
    return JulianDay(f, 0.0f);
}

void ParseDateText(const std::string& text, int& first, int& second, int& third) {
    first = second = third = 0;
    // Only slashes are accepted here: 2024-01-02 yields 2024, 0, 0. Numbers that are not matched
    // stay 0.
    std::sscanf(text.c_str(), "%d/%d/%d", &first, &second, &third);
    if (third >= 32)
        std::swap(first, third);
}

void ParseClockText(const std::string& text, int& hour, int& minute, int& second) {
    hour = minute = second = 0;
    // Reading stops at a decimal point, so 12.7 seconds give 12; ParseClockTextF keeps the
    // fraction.
    std::sscanf(text.c_str(), "%d:%d:%d", &hour, &minute, &second);
}

void ParseClockTextF(const std::string& text, int& hour, int& minute, float& second) {
    hour = minute = 0;
    second = 0;
    std::sscanf(text.c_str(), "%d:%d:%f", &hour, &minute, &second);
}

// ---------------------------------------------------------------- formatting

std::string FormatDateTime(DateTimeFields fields, float offset) {
    PrintedClock c = ToPrinted(fields);
    std::string s = DateText(c);
    if (!c.dateOnly) {
        s += ' ';
        s += ClockText(c);
    }
    // The offset is only a label here; the fields are expected to be in that local time already.
    s += OffsetText(offset);
    return s;
}

std::string FormatJulianDay(double jd, float offset) {
    DateTimeFields f;
    JulianDayToFields(jd, f, offset);
    return FormatDateTime(f, offset);
}

std::string FormatDateTimeWithDayOfYear(DateTimeFields fields, float offset) {
    // The day of year is taken from the carried date, so it agrees with the printed one when
    // rounding crosses midnight into a new year.
    PrintedClock c = ToPrinted(fields);
    return Format("%s [%d]", FormatDateTime(fields, offset).c_str(), DayOfYear(c.year, c.month, c.day));
}

void FormatJulianDayParts(double jd, std::string& date, std::string& time, float offset) {
    DateTimeFields f;
    JulianDayToFields(jd, f, offset);
    // dateOnly is ignored, so midnight still yields a clock text of 00:00:00.
    PrintedClock c = ToPrinted(f);
    date = DateText(c);
    time = ClockText(c);
}

std::string FormatClockTime(std::tm t, double seconds) {
    // mktime may normalize the fields it is given; t is a copy, so the caller's record stays
    // unchanged.
    std::time_t base = std::mktime(&t);
    if (!std::isfinite(seconds))
        seconds = 0;
    // The limit keeps the conversion to time_t and the sum with base within a 64-bit range.
    seconds = std::clamp(seconds, -1.0e12, 1.0e12);
    std::time_t when = base + static_cast<std::time_t>(std::trunc(seconds));
    std::tm b{};
    if (!LocalTime(when, b))
        return std::string();
    // trunc cuts toward zero, so the fraction has the sign of seconds; a negative one fails the
    // test below and prints no microseconds.
    int micro = static_cast<int>(std::trunc((seconds - std::trunc(seconds)) * 1000000.0));
    if (micro > 0)
        return Format("%02d:%02d:%02d %05d", b.tm_hour, b.tm_min, b.tm_sec, micro);
    return Format("%02d:%02d:%02d", b.tm_hour, b.tm_min, b.tm_sec);
}

std::string FormatYearsSpan(double x) {
    // The unit changes near one day (0.0027 year) and one hour (0.000114 year), with a year of
    // 365.25 days: 0.01 prints as 3.65 day. Zero and negative spans print in seconds.
    if (x > 0.49)
        return Format("      %.2f year", x);
    if (x > 0.0027)
        return Format("      %.2f day", x * 365.25);
    if (x > 0.000114)
        return Format("      %.2f hour", x * 8766);
    return Format("      %.2f sec", x * 3.15576e7);
}

std::string FormatDaysSpan(double x) {
    // Hours are used from about 2 hours up to 4.99 days, so a span of 1 prints as 24.00 hour.
    if (x > 4.99)
        return Format("%.2f day", x);
    if (x > 0.083)
        return Format("%.2f hour", x * 24);
    return Format("%.2f sec", x * 86400);
}

// ---------------------------------------------------------------- local clock

std::string GetNowText(int compact) {
    // Zeroed first so that a failed conversion still prints defined values.
    std::tm t{};
    LocalTime(std::time(nullptr), t);
    const char* format = compact ? "%04d%02d%02d%02d%02d%02d" : "%04d/%02d/%02d %02d:%02d:%02d";
    return Format(format, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

DateTimeFields CurrentDateTimeFields() {
    std::tm t{};
    LocalTime(std::time(nullptr), t);
    DateTimeFields f;
    f.year = t.tm_year + 1900;
    f.month = t.tm_mon + 1;
    f.day = t.tm_mday;
    f.hour = t.tm_hour;
    f.minute = t.tm_min;
    f.second = static_cast<float>(t.tm_sec);
    // The fields hold local time, yet the offset is left at 0; a caller needing UTC must supply
    // the zone's offset itself.
    f.utcOffset = 0;
    return f;
}

double TodayJulianDay() {
    DateTimeFields f = CurrentDateTimeFields();
    // The local calendar date is taken at 0h with offset 0, so the result ends in .5 and is not
    // the UTC instant of local midnight.
    return JulianDay(f.year, f.month, f.day, 0, 0, 0.0f, 0.0f);
}

// ---------------------------------------------------------------- BCD stamps

int DecodeBcdDateTime(std::int16_t fields[6], const std::uint8_t bcd[6]) {
    static const int kLow[6] = {0, 1, 1, 0, 0, 0};
    static const int kHigh[6] = {99, 12, 31, 23, 59, 60};
    for (int i = 0; i < 6; ++i) {
        // Each byte holds two decimal digits: 0x24 reads as 24, while 0x2A is rejected because its
        // low digit exceeds 9.
        int tens = bcd[i] >> 4, units = bcd[i] & 0x0f;
        if (tens > 9 || units > 9)
            return 0;
        int v = tens * 10 + units;
        // The day is checked against 31 whatever the month, and second 60 is allowed.
        if (v < kLow[i] || v > kHigh[i])
            return 0;
        fields[i] = static_cast<std::int16_t>(v);
    }
    return 1;
}

std::uint8_t* EncodeBcdDateTime(std::uint8_t bcd[6], const std::int16_t fields[6]) {
    for (int i = 0; i < 6; ++i) {
        int v = fields[i];
        // Values must be 0 to 99, as nothing is checked here; 100 would put ten in the high digit,
        // which DecodeBcdDateTime refuses.
        bcd[i] = static_cast<std::uint8_t>(((v / 10) << 4) | (v % 10));
    }
    return bcd;
}

std::int64_t BcdDateTimeToSeconds(const std::uint8_t bcd[6]) {
    std::int16_t v[6];
    if (!DecodeBcdDateTime(v, bcd))
        return kInvalidSeconds;
    std::tm t{};
    // tm_year counts from 1900, so 24 becomes 124 for 2024 and 99 stays 1999.
    t.tm_year = v[0] < 70 ? v[0] + 100 : v[0];
    t.tm_mon = v[1] - 1;
    t.tm_mday = v[2];
    t.tm_hour = v[3];
    t.tm_min = v[4];
    t.tm_sec = v[5];
    // Tells mktime to take the stamp as standard time, not summer time.
    t.tm_isdst = 0;
    t.tm_wday = -1; // mktime sets it on success; (time_t)-1 alone is a valid instant
    std::time_t s = std::mktime(&t);
    if (s == static_cast<std::time_t>(-1) && t.tm_wday == -1) {
        std::fputs("mktime error.\n", stderr);
        return kInvalidSeconds;
    }
    return static_cast<std::int64_t>(s);
}

std::uint8_t* SecondsToBcdDateTime(std::int64_t seconds, std::uint8_t bcd[6]) {
    std::tm t{};
    if (!LocalTime(static_cast<std::time_t>(seconds), t)) {
        // Six zero bytes mark the failure: DecodeBcdDateTime rejects them because month 0 is out
        // of range.
        std::memset(bcd, 0, 6);
        return bcd;
    }
    // The century is dropped, so only years 1970 to 2069 are read back as the same year by
    // BcdDateTimeToSeconds.
    std::int16_t v[6] = {static_cast<std::int16_t>(t.tm_year >= 100 ? t.tm_year - 100 : t.tm_year),
                         static_cast<std::int16_t>(t.tm_mon + 1),
                         static_cast<std::int16_t>(t.tm_mday),
                         static_cast<std::int16_t>(t.tm_hour),
                         static_cast<std::int16_t>(t.tm_min),
                         static_cast<std::int16_t>(t.tm_sec)};
    return EncodeBcdDateTime(bcd, v);
}

// ---------------------------------------------------------------- astronomy

double PrecedingNewMoon(double jd) {
    // k numbers the mean lunations from the new moon of January 2000 and is negative before it. It
    // is chosen from the mean period alone; the sine term below then moves the result by at most
    // 0.4072 day.
    double k = std::floor((jd - 2451550.09765) / 29.530589);
    // 1236.85 lunations make a century, so T is in Julian centuries.
    double T = k / 1236.85;
    double M = 201.5643 + 385.8169 * k;
    return 2451550.09765 + 29.530589 * k + 0.0001337 * T * T - 0.4072 * std::sin(M * kDegToRad);
}

double MoonAge(int year, int month, int day, int hour, int minute, float second, float offset) {
    double jd = JulianDay(year, month, day, hour, minute, second, offset);
    return jd - PrecedingNewMoon(jd);
}

double MoonAgeOfJulianDay(double jd) {
    return jd - PrecedingNewMoon(jd);
}

double LocalSiderealTime(int year, int month, int day, int hour, int minute, float second, double longitude,
                         float offset) {
    double D = JulianDay(year, month, day, hour, minute, second, offset) - 2415020.0;
    // Longitude is in degrees, positive to the east; 15 degrees advance the sidereal time by one
    // hour.
    double s = 18.6461 + 24.0 * 1.0027379092558308 * D + 3.24e-14 * D * D + longitude / 15.0;
    // floor also wraps negative values into the 24 hours: 25.5 becomes 1.5 and -1 becomes 23.
    return 24.0 * (s / 24.0 - std::floor(s / 24.0));
}

double SunLongitude(int year, int month, int day, int hour, int minute, float second) {
    // The time is taken as UTC, since no offset is passed in.
    double jd = JulianDay(year, month, day, hour, minute, second, 0.0f);
    double T = (jd - 2415021.0) / 36525.0;
    double L = 280.6824 + 36000.769325 * T + 0.00072222 * T * T;
    double w = 281.2206 + 1.717697 * T + 0.0004833333 * T * T + 0.00000277777 * T * T * T;
    // The anomaly is converted to radians for the sines, while L and the result stay in degrees.
    // The result is not reduced to 0-360, so callers needing that range must wrap it.
    double M = (L - w) * kDegToRad;
    return L + 1.91946 * std::sin(M) + 0.0200939 * std::sin(2 * M) - 0.00478889 * T * std::sin(M) -
           0.0000144444 * T * T * std::sin(M);
}

// ---------------------------------------------------------------- busy wait

std::int64_t BusyWaitMs(int n) {
    using Clock = std::chrono::steady_clock;
    // One unit is the clock's frequency shifted right by 10 bits (about 1/1024 s), as the
    // instruments' settling times were always counted.
    constexpr std::int64_t kTicksPerSecond = Clock::period::den / Clock::period::num;
    // With a nanosecond clock one unit is 976562 ticks, so n = 5 waits about 4.88 ms. Negative n
    // counts as 0.
    const Clock::duration target(static_cast<Clock::rep>(std::max(n, 0)) * (kTicksPerSecond >> 10));
    const Clock::time_point start = Clock::now();
    Clock::duration elapsed{};
    // The loop holds the processor without sleeping. It ends only once the elapsed time exceeds
    // the target, so even n = 0 waits for the clock to advance.
    do {
        elapsed = Clock::now() - start;
    } while (elapsed <= target);
    return static_cast<std::int64_t>(elapsed.count());
}
