/*
 * Converts angles and times between decimal values and their parts, and turns numbers into short
 * text. The angle and time functions peel off the largest unit first and pass the remainder down,
 * some with a small nudge or carry so that rounding does not leave a value just under a whole
 * unit. FormatCompact chooses a printf form by magnitude and leaves the removal of padding to
 * TidyNumberText, whose replacements depend on their order.
 */
#include "core/number_text.h"

#include "core/text.h"

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace {

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that contains the pattern
    // cannot loop for ever.
    for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}

bool FitsInt(double r) {
    // Converting a double outside this range to int is undefined, so callers test first; NaN fails
    // both comparisons.
    return r >= static_cast<double>(INT_MIN) && r <= static_cast<double>(INT_MAX);
}

} // namespace

int DegreesToDms(double degrees, std::int16_t& d, std::int16_t& m, double& s) {
    // floor makes the degrees carry the sign while minutes count upwards: -1.5 gives d = -2, m =
    // 30, s = 0.
    const double whole = std::floor(degrees);
    const double minutes = (degrees - whole) * 60.0;
    const double wholeMinutes = std::floor(minutes + 1e-11);
    d = static_cast<std::int16_t>(whole);
    m = static_cast<std::int16_t>(wholeMinutes);
    s = (minutes - wholeMinutes) * 60.0;
    return m;
}

double DegreesToPackedDms(double degrees) {
    const double a = std::trunc(degrees);
    const double b = (degrees - a) * 60.0;
    // Nudged away from zero: a negative whole minute must not fall to the minute below with 60 seconds.
    const double c = std::trunc(b + std::copysign(1e-7, b));
    // Packs as degrees.minutes-seconds digits: 10.51 degrees is 10 degrees 30 minutes 36 seconds
    // and gives 10.3036.
    return a + c * 0.01 + (b - c) * 60.0 * 0.0001;
}

double ParseDms(const std::string& text) {
    int degrees = 0;
    int minutes = 0;
    float seconds = 0.0f;
    // Fields that sscanf does not reach keep their zeros, so "12/30" gives 12.5.
    std::sscanf(text.c_str(), "%d/%d/%f", &degrees, &minutes, &seconds);
    return degrees + minutes / 60.0 + seconds / 3600.0;
}

void FormatDegreesDms(double degrees, std::string& out, int form) {
    const double a = std::fabs(degrees);
    int d = static_cast<int>(std::floor(a));
    int m = static_cast<int>(std::floor((a - d) * 60.0));
    float s = static_cast<float>(((a - d) * 60.0 - m) * 60.0);
    // Carries seconds that would print as 60 into the minutes, and from there into the degrees:
    // 10:59 with 59.995 seconds becomes 11:00:00.
    if (s > 59.99f) {
        s = 0.0f;
        ++m;
        if (m > 59) {
            m = 0;
            ++d;
        }
    }
    const bool negative = degrees < 0.0;
    const char eastWest = negative ? 'W' : 'E';
    const char northSouth = negative ? 'S' : 'N';
    switch (form) {
    // Forms 11 and 12 leave out trailing parts that are zero: 30.5 in form 12 gives "N30:30".
    // Seconds below 1 count as zero here.
    case 11:
        if (static_cast<int>(s) > 0)
            out = Format("%c%3d:%2d:%2.0f", eastWest, d, m, static_cast<double>(s));
        else if (m > 0)
            out = Format("%c%3d:%2d", eastWest, d, m);
        else
            out = Format("%c%3d", eastWest, d);
        break;
    case 12:
        if (static_cast<int>(s) > 0)
            out = Format("%c%2d:%2d:%2.0f", northSouth, d, m, static_cast<double>(s));
        else if (m > 0)
            out = Format("%c%2d:%2d", northSouth, d, m);
        else
            out = Format("%c%2d", northSouth, d);
        break;
    case 2:
        out = Format("%c%2d:%2d:%7.4f", northSouth, d, m, static_cast<double>(s));
        break;
    case 1:
        out = Format("%c%3d:%2d:%7.4f", eastWest, d, m, static_cast<double>(s));
        break;
    default:
        out = Format("%4d:%2d:%7.4f", negative ? -d : d, m, static_cast<double>(s));
        break;
    }
}

void YearsToParts(double years, int& year, int& day, int& minute, float& second) {
    year = static_cast<int>(years);
    // A year is 365.25 days and the day counts from 0: 2.5 years give year 2, day 182, minute 900.
    const double days = (years - year) * 365.25;
    day = static_cast<int>(days + 1e-30);
    const double minutes = (days - day) * 1440.0;
    minute = static_cast<int>(minutes + 1e-30);
    second = static_cast<float>((minutes - minute) * 60.0);
}

double PartsToSeconds(int year, int day, int minute, float second) {
    return year * kSecondsPerYear + day * kSecondsPerDay + minute * 60.0 + second;
}

double PartsToYears(int year, int day, int minute, float second) {
    return PartsToSeconds(year, day, minute, second) / kSecondsPerYear;
}

void SecondsToParts(double seconds, int& year, int& day, int& minute, float& second) {
    // floor, not truncation, keeps day, minute and second from going negative: a time shortly
    // before zero falls into year -1.
    const double y = std::floor(seconds / kSecondsPerYear);
    double rest = seconds - y * kSecondsPerYear;
    const double d = std::floor(rest / kSecondsPerDay);
    rest -= d * kSecondsPerDay;
    const double mi = std::floor(rest / 60.0);
    year = static_cast<int>(y);
    day = static_cast<int>(d);
    minute = static_cast<int>(mi);
    second = static_cast<float>(rest - mi * 60.0);
}

void FormatNumber(double value, std::string& out) {
    const double a = std::fabs(value);
    const double rounded = std::floor(value + 0.5);
    // A whole number beyond the int range would not survive "%d": it takes the exponent form below.
    if (std::fabs(value - rounded) < 1e-10 && FitsInt(rounded)) {
        out = Format("%d", static_cast<int>(rounded));
    } else if (a >= 10000.0 || a < 0.01) {
        // An empty precision means one significant digit, so 12345.6 gives "1e+04".
        out = Format("%.g", value);
    } else if (a > 100.0) {
        out = Format("%.1f", value);
        if (out.find('e') == std::string::npos)
            while (!out.empty() && out.back() == '0')
                out.pop_back();
    } else {
        out = Format("%f", value);
    }
}

void FormatInt(int value, std::string& out) {
    out = Format("%d", value);
}

std::string TidyNumberText(const std::string& text) {
    const char* ws = " \t\r\n\v\f";
    const std::size_t first = text.find_first_not_of(ws);
    std::string s = first == std::string::npos ? std::string()
                                               : text.substr(first, text.find_last_not_of(ws) - first + 1);
    if (s.find('.') != std::string::npos) {
        // Only the fraction loses its trailing zeros: "1.5e+10" keeps the exponent's.
        if (s.find('e') == std::string::npos)
            while (!s.empty() && s.back() == '0')
                s.pop_back();
        while (!s.empty() && s.back() == '.')
            s.pop_back();
        // The longest run of zeros comes first, so that up to four padding zeros go in one step:
        // "1.5000e+10" becomes "1.5e+10".
        for (const char* p : {"0000e+", "000e+", "00e+", "0e+"})
            ReplaceAll(s, p, "e+");
        for (const char* p : {"0000e-", "000e-", "00e-", "0e-"})
            ReplaceAll(s, p, "e-");
    }
    // The two-zero pattern must precede the one-zero pattern, or "e+00" would leave a 0 behind.
    // "2.e-05" ends up as "2e-5" after these steps.
    ReplaceAll(s, "e+00", "e+");
    ReplaceAll(s, "e+0", "e+");
    ReplaceAll(s, "e+", "e");
    ReplaceAll(s, "e-00", "e-");
    ReplaceAll(s, "e-0", "e-");
    ReplaceAll(s, ".e", "e");
    // A zero exponent has shrunk to a bare "e" by now: "1.5e+00" becomes "1.5e" and then "1.5".
    while (!s.empty() && s.back() == 'e')
        s.pop_back();
    return s.empty() ? std::string("0") : s;
}

std::string FormatCompact(double value) {
    const double a = std::fabs(value);
    std::string text;
    if (value != std::trunc(value)) // NaN takes this branch too
        text = (a > 10000.0 || a < 0.0001) ? Format("%.4e", value) : Format("%.4f", value);
    else
        text = a > 9999.0 ? Format("%.4g", value) : Format("%d", static_cast<int>(value));
    return TidyNumberText(text);
}
