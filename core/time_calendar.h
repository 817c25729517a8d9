#pragma once
// Instants, civil date-times and their texts. Instants are Julian dates (days; a day number begins
// at noon UTC). The UTC offset is in hours, local time minus UTC: local fields -> Julian date
// subtracts offset/24, and back adds it.

#include <cstdint>
#include <ctime>
#include <string>

// The civil date-time record, seven 4-byte fields.
struct DateTimeFields {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    float second = 0.0f;
    float utcOffset = 0.0f;
};

constexpr double kModifiedJulianDayOrigin = 2400000.5;
// BcdDateTimeToSeconds when the stamp cannot be converted.
constexpr std::int64_t kInvalidSeconds = INT64_MIN;

// ---- Julian dates ----
double JulianDay(int year, int month, int day, int hour, int minute, float second, float offset);
// From the record's first six fields (its utcOffset is not used).
double JulianDay(DateTimeFields fields, float offset);
double ModifiedJulianDay(int year, int month, int day, int hour, int minute, float second, float offset);
// Civil fields of a Julian date; the time of day is rounded to 1 microsecond and carries into the
// date, so the hour is 0-23 and the second below 60.
void JulianDayToDate(double jd, int& year, int& month, int& day, int& hour, int& minute, float& second,
                     float offset);
// Fills year..second; utcOffset stays as it was.
void JulianDayToFields(double jd, DateTimeFields& fields, float offset);
void JulianDayToDateCompact(double jd, std::int16_t& year, std::uint8_t& month, std::uint8_t& day,
                            std::uint8_t& hour, std::uint8_t& minute, float& second, float offset);
void ModifiedJulianDayToDate(double mjd, int& year, int& month, int& day, int& hour, int& minute,
                             float& second, float offset);
// yyyymmdd and hhmmss at offset 0, rounded to the whole second; returns hhmmss.
int ModifiedJulianDayToInts(double mjd, int& yyyymmdd, int& hhmmss);
void ModifiedJulianDayFromInts(int yyyymmdd, int hhmmss, double& mjd);

// ---- Calendar ----
bool IsLeapYear(int year);
int DayOfYear(int year, int month, int day); // 1 = January 1
// Writes nothing when the day of year exceeds the year's length.
void MonthDayOfYear(int dayOfYear, int year, int& month, int& day);
int DaysInYear(int year);

// ---- Parsing ("yyyy/mm/dd hh:mm:ss.s", dashes and 'T' accepted, "(+9.00)" offset) ----
void ParseDateTime(const std::string& text, DateTimeFields& fields);
// Julian date of the parsed fields at offset 0 (a bracketed offset is not applied).
double JulianDayFromText(const std::string& text);
void ParseDateText(const std::string& text, int& first, int& second, int& third);
void ParseClockText(const std::string& text, int& hour, int& minute, int& second);
void ParseClockTextF(const std::string& text, int& hour, int& minute, float& second);

// ---- Formatting ----
// "yyyy/mm/dd[ hh:mm:ss[.sss]]" followed by "(UTC)" or "(+%.2f)" of the offset.
std::string FormatDateTime(DateTimeFields fields, float offset);
std::string FormatJulianDay(double jd, float offset);
// FormatDateTime followed by " [day of year]".
std::string FormatDateTimeWithDayOfYear(DateTimeFields fields, float offset);
// "yyyy/mm/dd" and "hh:mm:ss[.sss]", no offset.
void FormatJulianDayParts(double jd, std::string& date, std::string& time, float offset);
// Local clock text of t plus the seconds: "hh:mm:ss" or "hh:mm:ss micro".
std::string FormatClockTime(std::tm t, double seconds);
std::string FormatYearsSpan(double years);
std::string FormatDaysSpan(double days);

// ---- The machine's local clock ----
std::string GetNowText(int compact);
DateTimeFields CurrentDateTimeFields();
double TodayJulianDay();

// ---- Packed BCD stamps: yy, mm, dd, hh, mi, ss ----
// 1 when every field is in range; fields are stored as they pass, the first failure returns 0.
int DecodeBcdDateTime(std::int16_t fields[6], const std::uint8_t bcd[6]);
std::uint8_t* EncodeBcdDateTime(std::uint8_t bcd[6], const std::int16_t fields[6]);
// Seconds since 1970 of the stamp taken as local time (yy < 70: 20yy); kInvalidSeconds when the
// stamp fails the range checks or the conversion fails.
std::int64_t BcdDateTimeToSeconds(const std::uint8_t bcd[6]);
std::uint8_t* SecondsToBcdDateTime(std::int64_t seconds, std::uint8_t bcd[6]);

// ---- Astronomy (degrees, hours, days) ----
double PrecedingNewMoon(double jd);
double MoonAge(int year, int month, int day, int hour, int minute, float second, float offset);
double MoonAgeOfJulianDay(double jd);
double LocalSiderealTime(int year, int month, int day, int hour, int minute, float second, double longitude,
                         float offset);
double SunLongitude(int year, int month, int day, int hour, int minute, float second);

// Busy wait of more than n units of 1/1024 s on the steady clock; returns the clock ticks elapsed.
std::int64_t BusyWaitMs(int n);
