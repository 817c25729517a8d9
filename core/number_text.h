#pragma once
// Angles in degree-minute-second forms, times in years split into (year, day, minute, second) with a year
// of 365.25 days, and the short number texts of axis labels, grid cells and table entries.

#include <cstdint>
#include <string>

// Seconds in one year of 365.25 days and in one day.
inline constexpr double kSecondsPerYear = 3.15576e7;
inline constexpr double kSecondsPerDay = 86400.0;

// d = floor(x), m = floor((x - d) x 60 + 1e-11), s = ((x - d) x 60 - m) x 60; returns m.
// Negative angles keep positive minutes: -35.5 gives -36, 30, 0.
int DegreesToDms(double degrees, std::int16_t& d, std::int16_t& m, double& s);
// The packed form degrees + minutes x 0.01 + seconds x 0.0001 (35.5 degrees is 35.30, -35.5 is -35.30).
double DegreesToPackedDms(double degrees);
// "deg/min/sec" to decimal degrees: degrees + minutes / 60 + seconds / 3600. Fields that are missing
// count as 0; a sign stays on the degrees alone ("-35/30/0" is -34.5).
double ParseDms(const std::string& text);

// Hemisphere-lettered angle texts. form 11: longitude "E135:30:15" (fields left out when zero),
// 12: latitude the same, 1: longitude "%c%3d:%2d:%7.4f", 2: latitude "%c%2d:%2d:%7.4f",
// any other form: "%4d:%2d:%7.4f" with the sign on the degrees.
void FormatDegreesDms(double degrees, std::string& out, int form);

// years: year = x truncated, then the day of the year and the minute of the day (truncated), second the rest.
void YearsToParts(double years, int& year, int& day, int& minute, float& second);
double PartsToSeconds(int year, int day, int minute, float second);
double PartsToYears(int year, int day, int minute, float second);
void SecondsToParts(double seconds, int& year, int& day, int& minute, float& second);

// Short label text: whole values as "%d", very large or small ones as "%.g", above 100 "%.1f" without
// trailing zeros, otherwise "%f".
void FormatNumber(double value, std::string& out);
void FormatInt(int value, std::string& out);
// The tidy form of a number text: trailing zeros of the fraction and a trailing point dropped,
// exponents shortened ("2.50" -> "2.5", "1.0e+05" -> "1e5", "1.0e-05" -> "1e-5"); empty gives "0".
std::string TidyNumberText(const std::string& text);
// Compact text of grid cells: at most four decimals, no trailing zeros, exponents without '+' and
// leading zeros ("2e4", "5e-5"); never empty.
std::string FormatCompact(double value);
