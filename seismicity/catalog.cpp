/*
 * Loads earthquake catalogues, a binary format and many text layouts, into a list of events.
 * ReadCatalog picks the layout from the file's extension, its name and its first line, then passes
 * each line through ParseCatalogLine to one parser, which returns 0 to refuse it. Accepted events
 * go to CatalogCollector, which inserts text events by time, keeps binary ones in file order and
 * gathers the extremes. Duplicate removal and time shifts run over the whole list after reading,
 * and the extent is filled last. ReadEventList is separate: it copies a text file with its lines
 * in reverse order.
 */
#include "seismicity/catalog.h"

#include "core/byte_order.h"
#include "core/c_locale.h"
#include "core/math_constants.h"
#include "core/paths.h"
#include "core/save_file.h"
#include "core/text_scan.h"
#include "core/time_calendar.h"
#include "core/url_file.h"
#include "platform/prompt.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

// The binary catalogue (".equ", little-endian): a 192-byte header (six blocks of 32 bytes), then
// 32-byte records until the file ends.
//   offset  type     field
//   0       int16    year
//   2       uint8    month
//   3       uint8    day
//   4       uint8    hour
//   5       uint8    minute
//   6       int16    magnitude x 100
//   8       float32  second
//   12      float32  depth, km
//   16      float64  latitude
//   24      float64  longitude

namespace {

// The header is read only to move past it; no value is taken from it.
constexpr int kBinaryHeaderBytes = 192;
constexpr int kBinaryRecordBytes = 32;
constexpr int kLineLimit = 511; // longest line taken, characters
// Stands in for "no limit" when the caller passes a maxEvents below 1.
constexpr int kUnlimitedEvents = 99999999;
constexpr double kDegree = kPi / 180.0;
// Degrees per metre and per kilometre of a meridian.
constexpr double kDegreesPerMetre = 8.998e-6;
constexpr double kDegreesPerKm = 0.008998237050038488;
// Events closer than this (days, 5 s) count as one in the duplicate check.
constexpr double kDuplicateInterval = 5.787037037037037e-05;
// Marks an event whose line ended after the depth, so that a missing magnitude differs from a real
// 0.
constexpr float kMissingMagnitude = 0.1234f;
constexpr double kAeReferenceLongitude = 140.134156;
constexpr double kAeReferenceLatitude = 36.063201;

// sscanf returns a negative EOF when the input ends before the first conversion. Turning it into 0
// lets callers compare and add counts directly.
int Count(int scanned) {
    return scanned < 0 ? 0 : scanned;
}

// Past the end this gives '\0', so column tests on short or empty lines simply fail to match.
char At(const std::string& s, std::size_t i) {
    return i < s.size() ? s[i] : '\0';
}

// Past the end this gives an empty string, on which a scan converts nothing and the parser refuses
// the line.
const char* From(const std::string& s, std::size_t i) {
    return i < s.size() ? s.c_str() + i : "";
}

void Put(std::string& s, std::size_t i, char c) {
    if (i < s.size())
        s[i] = c;
}

void PutAll(std::string& s, std::initializer_list<std::size_t> positions, char c) {
    for (std::size_t p : positions)
        Put(s, p, c);
}

// The direct write needs no bounds test of its own: At returns a blank only for a position inside
// the string.
void ZeroIfBlank(std::string& s, std::initializer_list<std::size_t> positions) {
    for (std::size_t p : positions)
        if (At(s, p) == ' ')
            s[p] = '0';
}

bool Has(const std::string& s, const char* key) {
    return s.find(key) != std::string::npos;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Letters as the magnitude markers count them: character codes 'A' to 'z'.
bool IsMarkerLetter(char c) {
    // The range also takes in the six punctuation characters that lie between 'Z' and 'a' in
    // ASCII, such as '[' and '_'.
    return c >= 'A' && c <= 'z';
}

// A file value stored into a narrow integer field: clamped first, so that no conversion overflows.
int ClampToInt(double v, double lo = -32768.0, double hi = 32767.0) {
    // NaN has to be caught first: std::clamp would hand it on unchanged, and converting it to int
    // is undefined.
    if (std::isnan(v))
        return 0;
    // The fraction is cut toward zero, so 2011.9 gives 2011; the default limits are those of a
    // 16-bit signed integer.
    return static_cast<int>(std::clamp(v, lo, hi));
}

// degrees + minutes/60, the sign of the degrees applying to both (0 counts as positive).
double SignedAngle(int degrees, double minutes) {
    // With -33 and 30 the result is -33.5; adding the minutes regardless of sign would give -32.5.
    return degrees < 0 ? degrees - minutes / 60.0 : degrees + minutes / 60.0;
}

// d.mm (degrees and minutes written as a decimal) to degrees.
double DegreesMinutesToDegrees(double v) {
    // trunc cuts toward zero, so the fraction keeps the sign of the value: 35.30 gives 35 + 0.30 *
    // 10 / 6 = 35.5, and -35.30 gives -35.5.
    const double whole = std::trunc(v);
    return whole + (v - whole) * 10.0 / 6.0;
}

// Three numbers after the key, separated by blanks or commas; the ones present replace a, b, c.
void ScanThreeAfterKey(const std::string& line, const char* key, float& a, float& b, float& c) {
    const std::size_t p = line.find(key);
    if (p == std::string::npos)
        return;
    // The scan works on copies, and each argument is replaced only when its own number was
    // converted. A line without the key changes nothing.
    float v[3] = {a, b, c};
    // The suppressed separator sets add nothing to the count, but each must match at least one
    // character, otherwise the scan stops there.
    const int n = Count(
        std::sscanf(line.c_str() + p + std::strlen(key), "%f%*[ ,\t]%f%*[ ,\t]%f", &v[0], &v[1], &v[2]));
    if (n > 0)
        a = v[0];
    if (n > 1)
        b = v[1];
    if (n > 2)
        c = v[2];
}

// The date and time fields as read; the normalisation of the common end follows.
struct ParsedTime {
    // Plain ints because "%d" writes an int; StoreTime does the narrowing into the event's smaller
    // fields.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    float second = 0.0f;
};

// Clamps each field to what the event can hold, so a month of -1 becomes 0 and one of 300 becomes
// 255. It does not check the calendar, and the second is stored as it came.
void StoreTime(CatalogEvent& e, const ParsedTime& t) {
    e.year = static_cast<std::int16_t>(ClampToInt(t.year));
    e.month = static_cast<std::uint8_t>(ClampToInt(t.month, 0, 255));
    e.day = static_cast<std::uint8_t>(ClampToInt(t.day, 0, 255));
    e.hour = static_cast<std::uint8_t>(ClampToInt(t.hour, 0, 255));
    e.minute = static_cast<std::uint8_t>(ClampToInt(t.minute, 0, 255));
    e.second = t.second;
}

// Keys that every general-layout line may carry.
void ScanLineKeys(const std::string& line, CatalogEvent& e) {
    // Runs after a parser has accepted the line, so errors given by key replace those read from
    // columns.
    ScanThreeAfterKey(line, "Err:", e.errorEast, e.errorNorth, e.errorDepth);
    e.omega = ScanFloatAfterKey(line.c_str(), "Omg=", -1.0f);
    e.eventClass = static_cast<std::int16_t>(ClampToInt(ScanIntAfterKey(line.c_str(), "Cls=", 0)));
}

// Seconds of 60 and more carry into the minute (and on into the date).
void NormaliseSecond(CatalogEvent& e) {
    // The round trip through the Julian day rebuilds all the date fields, so 23:59:60 on the last
    // day of a month lands on the first of the next. The limit just below 60 also carries seconds
    // that would round up to it.
    if (e.second > 59.999f)
        SetCatalogEventTime(e, CatalogEventJulianDay(e, 0.0f), 0.0f);
}

// ---- layout 0: recognised from the line's own shape ----

// Fixed-column hypocentre record, first character 'J', 'U' or 'I'.
int ParseFixedHypocentre(std::string& line, CatalogEvent& e) {
    const char* s = line.c_str();
    ParsedTime t;
    // Positions count from 0 and include both ends; position 0 holds the record letter, so the
    // year takes 1 to 4.
    t.year = ReadFixedInt(s, 1, 4, 0);
    t.month = ReadFixedInt(s, 5, 6, 0);
    t.day = ReadFixedInt(s, 7, 8, 0);
    t.hour = ReadFixedInt(s, 9, 10, 0);
    t.minute = ReadFixedInt(s, 11, 12, 0);
    // Whole seconds and hundredths sit side by side without a decimal point: "4623" is 46.23 s.
    t.second = static_cast<float>(ReadFixedInt(s, 13, 14, 0) + ReadFixedInt(s, 15, 16, 0) * 0.01);
    // Blanks inside the digit fields become zeros before the place and depth are read, so that
    // each field keeps its full number of digits and its implied decimal point stays in place.
    ZeroIfBlank(line, {22, 23, 26, 27});
    ZeroIfBlank(line, {33, 34, 38, 39});
    ZeroIfBlank(line, {47, 48});
    s = line.c_str();
    // The minutes are written in hundredths, hence 100 * 60 = 6000: "3530" is 35.30 minutes, or
    // 0.5883 degrees.
    e.latitude = ReadFixedDouble(s, 21, 23, 0.0) + ReadFixedDouble(s, 24, 27, 0.0) / 6000.0;
    e.longitude = ReadFixedDouble(s, 32, 35, 0.0) + ReadFixedDouble(s, 36, 39, 0.0) / 6000.0;
    // Depth is in hundredths of a kilometre: "01050" is 10.5 km.
    e.depth = static_cast<float>(ReadFixedDouble(s, 44, 48, 0.0) * 0.01);
    // The magnitude takes two characters in tenths, so "52" is 5.2 and " 5" is 0.5. A leading
    // capital letter stands for a negative whole part, since two characters leave no room for
    // sign, units and tenths together.
    const char c52 = At(line, 52), c53 = At(line, 53);
    if (c52 >= 'A' && c52 <= 'Z') // "A5" is -1.5, "C2" -3.2
        e.magnitude = static_cast<float>(-(c52 - 64) - (IsDigit(c53) ? (c53 - '0') * 0.1 : 0.0));
    else if (IsDigit(c53) || c52 == ' ')
        e.magnitude = static_cast<float>(ReadFixedDouble(s, 52, 53, 0.0) * 0.1);
    else
        e.magnitude = 0.0f;
    StoreTime(e, t);
    return 1;
}

// Year .. errorDepth separated by tabs or blanks; 9 values leave the magnitude missing.
int ParseSeparatedLine(const std::string& line, CatalogEvent& e) {
    ParsedTime t;
    const int n =
        Count(std::sscanf(line.c_str(), "%d %d %d %d %d %f %lf %lf %f %f %f %f %f", &t.year, &t.month, &t.day,
                          &t.hour, &t.minute, &t.second, &e.latitude, &e.longitude, &e.depth, &e.magnitude,
                          &e.errorEast, &e.errorNorth, &e.errorDepth));
    // Nine values reach as far as the depth, the least an event needs here. The three errors may
    // be absent and then keep what the event already held.
    if (n < 9)
        return 0;
    if (n == 9)
        e.magnitude = kMissingMagnitude;
    StoreTime(e, t);
    return 1;
}

// A line of a ".sacs" listing: the event, five values of the traces, the three errors.
int ParseSacsLine(const std::string& line, CatalogEvent& e) {
    ParsedTime t;
    float skip = 0.0f;
    // "%d" needs an int to write to, so the one integer among the unused columns cannot share the
    // float.
    int skipInt = 0;
    const int n = Count(std::sscanf(line.c_str(), "%d %d %d %d %d %f %lf %lf %f %f %f %f %f %d %f %f %f %f",
                                    &t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second, &e.latitude,
                                    &e.longitude, &e.depth, &e.magnitude, &skip, &skip, &skip, &skipInt,
                                    &skip, &e.errorEast, &e.errorNorth, &e.errorDepth));
    // A line that stops before its magnitude is not an event; the errors may be absent.
    if (n < 10)
        return 0;
    StoreTime(e, t);
    return 1;
}

// "yyyymmddhhmmss" with the place, magnitude and depth in fixed columns.
int ParseCompactLine(const std::string& line, CatalogEvent& e) {
    ParsedTime t;
    int second = 0;
    // The widths split the run of digits: "20110311144623" gives 2011, 3, 11, 14, 46 and 23. A
    // line with a shorter run converts fewer than six values and is refused.
    const int n = Count(std::sscanf(line.c_str(), "%4d%2d%2d%2d%2d%2d", &t.year, &t.month, &t.day, &t.hour,
                                    &t.minute, &second));
    if (n < 6)
        return 0;
    t.second = static_cast<float>(second);
    const char* s = line.c_str();
    e.latitude = ReadFixedDouble(s, 15, 20, 0.0);
    e.longitude = ReadFixedDouble(s, 21, 27, 0.0);
    e.magnitude = ReadFixedFloat(s, 28, 31, 0.0f);
    e.depth = ReadFixedFloat(s, 32, 36, 0.0f);
    StoreTime(e, t);
    return 1;
}

// "yyyymmdd hhmm ss.s dd mm.mm ddd mm.mm depth M mag": the magnitude marker ends the line.
int ParseCompactMinutesLine(std::string& line, CatalogEvent& e) {
    // The marker may be one or two letters. Both are blanked because a letter in front of the
    // number would stop the scan before the magnitude.
    std::size_t pos = line.find('m');
    if (pos == std::string::npos)
        pos = line.find('M');
    if (pos != std::string::npos && pos > 0) {
        if (IsMarkerLetter(line[pos]))
            line[pos] = ' ';
        ++pos;
        if (IsMarkerLetter(At(line, pos)))
            line[pos] = ' ';
        // Keeps the position after the marker and three more characters: "Mj5.4" becomes "  5.4",
        // and whatever follows it is cut off. Without the cut, digits that touch the number would
        // be read as part of it.
        if (pos + 4 < line.size())
            line.resize(pos + 4);
    }
    ParsedTime t;
    int latDeg = 0, lonDeg = 0;
    float latMin = 0.0f, lonMin = 0.0f;
    const int n = Count(std::sscanf(line.c_str(), "%4d%2d%2d %2d%2d%f %2d%f %3d%f %f %f", &t.year, &t.month,
                                    &t.day, &t.hour, &t.minute, &t.second, &latDeg, &latMin, &lonDeg, &lonMin,
                                    &e.depth, &e.magnitude));
    // Twelve values make a full line, and eleven are accepted with the depth absent.
    if (n < 11)
        return 0;
    // For a line ending "... 30.5 M 5.4" the scan puts 5.4 into the depth, as that is the next
    // free place. It is moved to the magnitude, and -10 marks the depth as not given.
    if (n == 11) { // no depth: the last value is the magnitude
        e.magnitude = e.depth;
        e.depth = -10.0f;
    }
    e.latitude = latDeg + latMin / 60.0;
    e.longitude = lonDeg + lonMin / 60.0;
    // Values beyond these limits refuse the whole line; the test comes after the shift above so
    // that it sees the final magnitude.
    if (e.magnitude > 9.0f || e.longitude > 360.0)
        return 0;
    StoreTime(e, t);
    return 1;
}

// ISO date-times "yyyy-mm-ddThh:mm:ss.sss" followed by the place and magnitude.
int ParseIsoLine(std::string& line, CatalogEvent& e) {
    // The separators must go before the scan: "%d" would read "-03" as month -3 and would stop at
    // 'T' or ':'. Position 23 is the character right after "ss.sss", such as a zone letter.
    PutAll(line, {4, 7, 10, 13, 16, 23}, ' ');
    ParsedTime t;
    const int n =
        Count(std::sscanf(line.c_str(), "%d %d %d %d %d %f %lf %lf %f %f", &t.year, &t.month, &t.day, &t.hour,
                          &t.minute, &t.second, &e.latitude, &e.longitude, &e.depth, &e.magnitude));
    if (n < 10)
        return 0;
    StoreTime(e, t);
    return 1;
}

// Dates with '/' or '-', hemisphere letters at columns 27 and 35, the magnitude after 'm' or 'M'.
int ParseSlashLine(std::string& line, CatalogEvent& e, bool ddmm) {
    // North and east hold unless a letter says otherwise. The letters are blanked once noted,
    // because the number scan would stop at them. The cast to unsigned char is needed as isalpha
    // is undefined for negative values.
    char latHemisphere = 'N', lonHemisphere = 'E';
    if (std::isalpha(static_cast<unsigned char>(At(line, 27)))) {
        latHemisphere = line[27];
        line[27] = ' ';
    }
    if (std::isalpha(static_cast<unsigned char>(At(line, 35)))) {
        lonHemisphere = line[35];
        line[35] = ' ';
    }
    const std::size_t small = line.find('m'), large = line.find('M');
    const bool marked = small != std::string::npos || large != std::string::npos;
    // npos is the largest size_t, so std::min picks whichever marker was found, or the earlier of
    // two. Adding 2 steps over the marker and the character after it; without a marker the
    // magnitude is taken from column 44.
    const std::size_t magnitudePos = marked ? std::min(small, large) + 2 : 44;
    ParsedTime t;
    char c = 0;
    // Each "%c" takes one separator of any kind and counts as a value: five date numbers, five
    // separators and five more numbers make 15.
    const int n = Count(std::sscanf(line.c_str(), "%4d%c%2d%c%2d%c%2d%c%2d%c%f %lf %lf %f %f", &t.year, &c,
                                    &t.month, &c, &t.day, &c, &t.hour, &c, &t.minute, &c, &t.second,
                                    &e.latitude, &e.longitude, &e.depth, &e.magnitude));
    if (n < 14)
        return 0;
    // Fourteen means that the scan stopped before the magnitude, as it does when a marker letter
    // precedes it. The number is then read at magnitudePos.
    if (n == 14) {
        if (magnitudePos >= line.size() ||
            Count(std::sscanf(line.c_str() + magnitudePos, "%f", &e.magnitude)) != 1)
            return 0;
        // Without a marker the fourteenth value may not be a depth, so the depth is set to 0.
        if (!marked)
            e.depth = 0.0f;
    }
    // The conversion keeps the sign of its input, so the hemisphere letters can be applied
    // afterwards.
    if (ddmm) {
        e.latitude = DegreesMinutesToDegrees(e.latitude);
        e.longitude = DegreesMinutesToDegrees(e.longitude);
    }
    if (latHemisphere == 'S' || latHemisphere == 's')
        e.latitude = -e.latitude;
    if (lonHemisphere == 'W' || lonHemisphere == 'w')
        e.longitude = -e.longitude;
    // A magnitude outside -5 to 9 refuses the line, whichever way it was read.
    if (e.magnitude > 9.0f || e.magnitude < -5.0f)
        return 0;
    StoreTime(e, t);
    return 1;
}

// Chooses the parser from single characters of the line: the record letter at 0, the character
// after a four-digit year at 4, then positions 8 and 10. The record letter is tested first because
// such a record may hold anything at position 4, and ".sacs" must be looked for before the plain
// blank case, which would also take those lines. An empty line yields '\0' everywhere, reaches
// ParseCompactLine and is refused there.
int ParseGeneralLine(std::string& line, CatalogEvent& e, bool ddmm) {
    const char first = At(line, 0), c4 = At(line, 4);
    int ok = 0;
    // Comment lines are refused here, as is a line that starts with 'C'.
    if (first == '!' || first == 'C')
        return 0;
    if (first == 'J' || first == 'U' || first == 'I')
        ok = ParseFixedHypocentre(line, e);
    else if (c4 == '\t')
        ok = ParseSeparatedLine(line, e);
    else if (c4 == ' ' && Has(line, ".sacs"))
        ok = ParseSacsLine(line, e);
    else if (c4 == ' ')
        ok = ParseSeparatedLine(line, e);
    else if (first != '/' && c4 != '/' && c4 != '-')
        ok = At(line, 8) != ' ' ? ParseCompactLine(line, e) : ParseCompactMinutesLine(line, e);
    else if (At(line, 10) == 'T')
        ok = ParseIsoLine(line, e);
    else
        ok = ParseSlashLine(line, e, ddmm);
    // The keys are scanned last so that they win over column values, and only on lines that gave
    // an event.
    if (ok)
        ScanLineKeys(line, e);
    return ok;
}

// ---- the layouts chosen by name or first line ----

int ParsePdeLine(const std::string& line, CatalogEvent& e) {
    // The first six characters are skipped, and hour and minute are one group of four digits:
    // "%2d%2d" splits "1446" into 14 and 46.
    ParsedTime t;
    const int n =
        Count(std::sscanf(From(line, 6), "%d %d %d %2d%2d %f %lf %lf %f %f", &t.year, &t.month, &t.day,
                          &t.hour, &t.minute, &t.second, &e.latitude, &e.longitude, &e.depth, &e.magnitude));
    if (n < 10)
        return 0;
    StoreTime(e, t);
    return 1;
}

int ParseIsoCommaLine(std::string& line, CatalogEvent& e) {
    // Turning the date separators into commas lets one comma format read the whole line; left in
    // place, "-03" would not match the comma that the format expects.
    PutAll(line, {4, 7, 10, 13, 16}, ',');
    ParsedTime t;
    char zone = 0;
    // "%c" takes the zone letter after the seconds and counts among the eleven values. A line
    // without the letter loses its comma to "%c", then fails at the next literal comma and is
    // refused.
    const int n = Count(std::sscanf(line.c_str(), "%d,%d,%d,%d,%d,%f%c,%lf,%lf,%f,%f", &t.year, &t.month,
                                    &t.day, &t.hour, &t.minute, &t.second, &zone, &e.latitude, &e.longitude,
                                    &e.depth, &e.magnitude));
    if (n < 11)
        return 0;
    StoreTime(e, t);
    return 1;
}

// Each coordinate is followed by its error, so the north error sits beside the latitude and the
// east error beside the longitude. The value after the seconds is passed over, and all fourteen
// must be present.
int ParseHinetLine(std::string& line, CatalogEvent& e) {
    PutAll(line, {4, 7, 10, 13, 16}, ' ');
    ParsedTime t;
    float skip = 0.0f;
    const int n =
        Count(std::sscanf(line.c_str(), "%d %d %d %d %d %f %f %lf %f %lf %f %f %f %f", &t.year, &t.month,
                          &t.day, &t.hour, &t.minute, &t.second, &skip, &e.latitude, &e.errorNorth,
                          &e.longitude, &e.errorEast, &e.depth, &e.errorDepth, &e.magnitude));
    if (n < 14)
        return 0;
    StoreTime(e, t);
    return 1;
}

// "yyyy/mm/dd hh:mm:" in fixed widths: the ten values of the first part.
int ScanSlashDateHead(const std::string& line, ParsedTime& t) {
    char c = 0;
    // The separators are counted too, so a complete head gives 10. Callers add their own count to
    // this and compare the sum.
    return Count(std::sscanf(line.c_str(), "%4d%c%2d%c%2d%c%2d%c%2d%c", &t.year, &c, &t.month, &c, &t.day, &c,
                             &t.hour, &c, &t.minute, &c));
}

int ParseSlashDateLine(const std::string& line, CatalogEvent& e) {
    ParsedTime t;
    const int head = ScanSlashDateHead(line, t);
    char c = 0;
    // Position 17 is where the seconds start, after the 17 characters of "yyyy/mm/dd hh:mm:". "%c"
    // does not skip blanks, so exactly three characters are taken between second and magnitude,
    // and two after the magnitude.
    const int tail = Count(std::sscanf(From(line, 17), "%f%c%c%c%f%c%c%lf%lf%f", &t.second, &c, &c, &c,
                                       &e.magnitude, &c, &c, &e.latitude, &e.longitude, &e.depth));
    // Head and tail can give at most 10 each, so 20 means that both are complete.
    if (head + tail < 20)
        return 0;
    StoreTime(e, t);
    return 1;
}

// Shares the date head with ParseSlashDateLine, but the tail is five plain numbers with the
// magnitude last, so a complete line counts 10 + 5 = 15.
int ParseAnssLine(const std::string& line, CatalogEvent& e) {
    ParsedTime t;
    const int head = ScanSlashDateHead(line, t);
    const int tail = Count(std::sscanf(From(line, 17), "%f %lf %lf %f %f", &t.second, &e.latitude,
                                       &e.longitude, &e.depth, &e.magnitude));
    if (head + tail < 15)
        return 0;
    StoreTime(e, t);
    return 1;
}

int ParseScsnLine(std::string& line, CatalogEvent& e) {
    ParsedTime t;
    int latDeg = 0, lonDeg = 0;
    float lonMin = 0.0f, latMin = 0.0f;
    char c = 0;
    // This first scan ends at the latitude degrees; the minutes are read separately further down.
    if (Count(std::sscanf(line.c_str(), "%d %d %d %d %d %f %d", &t.year, &t.month, &t.day, &t.hour, &t.minute,
                          &t.second, &latDeg)) < 7)
        return 0;
    if (Count(std::sscanf(From(line, 33), "%4d%f %c%f%f", &lonDeg, &lonMin, &c, &e.magnitude, &e.depth)) < 5)
        return 0;
    // Position 33 belongs to the longitude, which has been read by now. It is blanked so that the
    // latitude minutes, read from 27, cannot run on into it; doing this before the longitude scan
    // would lose that character.
    Put(line, 33, ' ');
    std::sscanf(From(line, 27), "%f", &latMin);
    e.latitude = SignedAngle(latDeg, latMin);
    e.longitude = SignedAngle(lonDeg, lonMin);
    StoreTime(e, t);
    return 1;
}

int ParseScecLine(std::string& line, CatalogEvent& e) {
    PutAll(line, {4, 7, 13, 16}, ' ');
    ParsedTime t;
    if (Count(std::sscanf(line.c_str(), "%d %d %d %d %d %f", &t.year, &t.month, &t.day, &t.hour, &t.minute,
                          &t.second)) < 6)
        return 0;
    // The magnitude may be missing: its scan is not checked, and the event then keeps the value it
    // had. The place and depth are required.
    std::sscanf(From(line, 28), "%f", &e.magnitude);
    if (Count(std::sscanf(From(line, 36), "%lf %lf %f", &e.latitude, &e.longitude, &e.depth)) < 3)
        return 0;
    StoreTime(e, t);
    return 1;
}

// Longitude comes first here, and hour and minute stand at the end, after magnitude and depth. The
// date columns are scanned as doubles because they may carry decimals, and ClampToInt cuts them,
// so a year of 2011.19 gives 2011. There is no seconds column, so the second stays 0.
int ParseZmapLine(const std::string& line, CatalogEvent& e) {
    double year = 0, month = 0, day = 0, hour = 0, minute = 0;
    if (Count(std::sscanf(line.c_str(), "%lf %lf %lf %lf %lf %f %f %lf %lf", &e.longitude, &e.latitude, &year,
                          &month, &day, &e.magnitude, &e.depth, &hour, &minute)) < 9)
        return 0;
    ParsedTime t;
    t.year = ClampToInt(year);
    t.month = ClampToInt(month);
    t.day = ClampToInt(day);
    t.hour = ClampToInt(hour);
    t.minute = ClampToInt(minute);
    StoreTime(e, t);
    return 1;
}

int ParseCsiLine(std::string& line, CatalogEvent& e) {
    // Blanked because "%d" would take a '-' before the month or day as a sign.
    PutAll(line, {4, 7}, ' ');
    ParsedTime t;
    // The two variants differ only in their separators, and the character after the date tells
    // which one applies.
    const char* format =
        At(line, 10) == ',' ? "%d %d %d,%d:%d:%f,%lf,%lf,%f,%f" : "%d %d %d %d:%d:%f %lf %lf %f %f";
    if (Count(std::sscanf(line.c_str(), format, &t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second,
                          &e.latitude, &e.longitude, &e.depth, &e.magnitude)) < 10)
        return 0;
    StoreTime(e, t);
    return 1;
}

// Local coordinates in metres from the reference point; 40 carries a height, 41 a depth.
int ParseMseisLine(const std::string& line, int layout, CatalogEvent& e, const double reference[2], double x0,
                   double y0, double z0) {
    ParsedTime t;
    double number = 0, number2 = 0, north = 0, east = 0, z = 0;
    float minutes = 0.0f, skip = 0.0f;
    if (Count(std::sscanf(line.c_str(), "%lf %d/%d/%d %d:%f %lf %lf %lf %lf %f %f", &number, &t.year,
                          &t.month, &t.day, &t.hour, &minutes, &number2, &north, &east, &z, &skip,
                          &e.magnitude)) < 12)
        return 0;
    // The minutes are a decimal number; only the whole part is kept, so 46.5 gives minute 46 and
    // second 0.
    t.minute = ClampToInt(std::floor(minutes));
    t.second = 0.0f;
    // reference holds longitude at [0] and latitude at [1]. A degree of longitude shrinks with the
    // cosine of the latitude: 1000 m north is 0.008998 degrees anywhere, while 1000 m east at
    // latitude 60 is 0.017996.
    e.latitude = reference[1] + (north + y0) * kDegreesPerMetre;
    e.longitude = reference[0] + (east + x0) * kDegreesPerMetre / std::cos(reference[1] * kDegree);
    // Metres become kilometres, positive downward. In the depth layout, z = -2600 with Z=100 gives
    // 2.5 km. In the height layout ReadCatalog has stored H=100 as z0 = -100, so z = 2400 also
    // gives 2.5 km.
    e.depth = static_cast<float>(layout == kLayoutMseisDepth ? -(z + z0) * 0.001 : (z - z0) * 0.001);
    e.eventClass = 0;
    StoreTime(e, t);
    return 1;
}

// AE events: time in units of 0.01 day from the start day, positions in km from the reference point.
int ParseAeLine(const std::string& line, CatalogEvent& e, const double reference[2], double x0, double y0,
                double z0, double startDay, double& angle) {
    double t = 0;
    // more only receives the trailing columns; nothing reads it afterwards.
    float x = 0, y = 0, z = 0, direction = 0, more[4];
    const int n = Count(std::sscanf(line.c_str(), "%lf %f %f %f %f %f %f %f %f %f", &t, &x, &y, &z,
                                    &e.magnitude, &direction, &more[0], &more[1], &more[2], &more[3]));
    if (n < 5)
        return 0;
    // A time of 150 is 1.5 days after the start day.
    SetCatalogEventTime(e, startDay + t * 0.01, 0.0f);
    // x and y are in kilometres but x0 and y0 in metres, hence the factor 1000 before they are
    // added. The depth below is not scaled: z0 and z are both in kilometres.
    e.latitude = reference[1] + (y * 1000.0 + y0) * kDegreesPerMetre;
    e.longitude = reference[0] + (x * 1000.0 + x0) * kDegreesPerMetre / std::cos(reference[1] * kDegree);
    e.depth = static_cast<float>(z0 - z);
    // A line with only five values leaves the caller's angle alone, which then still means "no
    // direction".
    if (n >= 6)
        angle = direction;
    e.eventClass = 0;
    return 1;
}

// The first column is the time in whole or partial days since the start day; unlike in ParseAeLine
// it is not scaled, and the place is already in degrees.
int ParsePs0Line(const std::string& line, CatalogEvent& e, double startDay) {
    double t = 0;
    if (Count(std::sscanf(line.c_str(), "%lf %lf %lf %f %f", &t, &e.latitude, &e.longitude, &e.depth,
                          &e.magnitude)) < 5)
        return 0;
    SetCatalogEventTime(e, startDay + t, 0.0f);
    e.eventClass = 0;
    return 1;
}

int ParseLocLine(const std::string& line, CatalogEvent& e) {
    ParsedTime t;
    double number = 0;
    float skip = 0.0f;
    // Tries the long form of 17 values first. On a short line this pass puts year, month and day
    // into the three errors, which does no lasting damage because the second pass writes every
    // field again.
    int n = Count(std::sscanf(line.c_str(), "%lf %lf %lf %f %f %f %f %f %f %f %d %d %d %d %d %f %f", &number,
                              &e.latitude, &e.longitude, &e.depth, &skip, &skip, &skip, &e.errorEast,
                              &e.errorNorth, &e.errorDepth, &t.year, &t.month, &t.day, &t.hour, &t.minute,
                              &t.second, &e.magnitude));
    if (n < 10)
        return 0;
    // The short form has 14 values: the three columns skipped above are absent, and the errors
    // follow the depth directly.
    if (n < 17) {
        n = Count(std::sscanf(line.c_str(), "%lf %lf %lf %f %f %f %f %d %d %d %d %d %f %f", &number,
                              &e.latitude, &e.longitude, &e.depth, &e.errorEast, &e.errorNorth, &e.errorDepth,
                              &t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second, &e.magnitude));
        if (n < 14)
            return 0;
    }
    StoreTime(e, t);
    return 1;
}

int ParseHypoDdLine(const std::string& line, bool longitudeFirst, CatalogEvent& e) {
    ParsedTime t;
    double number = 0;
    // The pointers let one format serve both column orders: the second number on the line goes to
    // whichever coordinate comes first.
    double* first = longitudeFirst ? &e.longitude : &e.latitude;
    double* second = longitudeFirst ? &e.latitude : &e.longitude;
    if (Count(std::sscanf(line.c_str(), "%lf %lf %lf %f %d %d %d %d %d %f %f", &number, first, second,
                          &e.depth, &t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second, &e.magnitude)) <
        11)
        return 0;
    StoreTime(e, t);
    return 1;
}

int ParseGrowLine(const std::string& line, CatalogEvent& e) {
    ParsedTime t;
    double number = 0;
    int iv[6] = {0, 0, 0, 0, 0, 0};
    float rv[5] = {0, 0, 0, 0, 0};
    // The long form has 22 values, with an extra number between the second and the latitude. On a
    // shorter line this pass may fill the coordinates one column off, so the branch below scans
    // again from the start.
    const int n = Count(std::sscanf(line.c_str(),
                                    "%d %d %d %d %d %f %lf %lf %lf %f %f %d %d %d %d %d %d %f %f %f %f %f",
                                    &t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second, &number,
                                    &e.latitude, &e.longitude, &e.depth, &e.magnitude, &iv[0], &iv[1], &iv[2],
                                    &iv[3], &iv[4], &iv[5], &rv[0], &rv[1], &rv[2], &rv[3], &rv[4]));
    if (n >= 22) {
        e.eventClass = static_cast<std::int16_t>(ClampToInt(iv[3]));
        // A single horizontal error serves for both directions.
        e.errorEast = e.errorNorth = rv[2];
        e.errorDepth = rv[3];
    } else {
        if (Count(std::sscanf(line.c_str(), "%d %d %d %d %d %f %lf %lf %f %f", &t.year, &t.month, &t.day,
                              &t.hour, &t.minute, &t.second, &e.latitude, &e.longitude, &e.depth,
                              &e.magnitude)) < 10)
            return 0;
        // Cleared first, since the keys scanned next may be absent. The third number after "rr:"
        // is read but not kept, so the depth error stays 0.
        e.errorEast = e.errorNorth = e.errorDepth = 0.0f;
        e.eventClass = 0;
        float unused = 0.0f;
        // The keys are written without their first letters, so "rr:" matches within "Err:" and
        // "ls=" within "Cls=".
        ScanThreeAfterKey(line, "rr:", e.errorEast, e.errorNorth, unused);
        e.eventClass = static_cast<std::int16_t>(ClampToInt(ScanIntAfterKey(line.c_str(), "ls=", 0)));
    }
    StoreTime(e, t);
    return 1;
}

} // namespace

double CatalogEventJulianDay(const CatalogEvent& e, float offset) {
    return JulianDay(e.year, e.month, e.day, e.hour, e.minute, e.second, offset);
}

// Replaces all six time fields. Used with CatalogEventJulianDay it shifts a time: taking the day
// with the zone as offset and writing it back with 0 turns local time into UTC.
void SetCatalogEventTime(CatalogEvent& e, double julianDay, float offset) {
    JulianDayToDateCompact(julianDay, e.year, e.month, e.day, e.hour, e.minute, e.second, offset);
}

// Points on the edges are inside. West must not exceed east, and the longitudes given should be in
// the same range as the area's own.
bool CatalogArea::Contains(double longitude, double latitude) const {
    return west <= longitude && longitude <= east && south <= latitude && latitude <= north;
}

// Parses one line with the chosen layout, then applies the steps common to all of them. The line
// may be changed on the way, as several parsers blank separators or cut the end. On a return of 0
// the event may be partly filled, so the caller has to discard it.
int ParseCatalogLine(std::string& line, int layout, CatalogEvent& e, const double reference[2], double x0,
                     double y0, double z0, double startDay, bool ddmm) {
    // sscanf takes its decimal sign from the locale; under one that uses a comma, "5.4" would stop
    // at the point.
    ScopedCLocale cLocale;
    // The line's own prefix overrides the layout of the file, so such lines are recognised
    // wherever they stand.
    if (line.compare(0, 3, "PDE") == 0)
        layout = kLayoutPde;
    // Stays at -999 unless ParseAeLine finds a direction, and is stored in the event either way.
    double angle = -999.0;
    int ok = 0;
    switch (layout) {
    case kLayoutPde:
        ok = ParsePdeLine(line, e);
        break;
    case kLayoutIsoComma:
        ok = ParseIsoCommaLine(line, e);
        break;
    case kLayoutHinet:
        ok = ParseHinetLine(line, e);
        break;
    case kLayoutSlashDate:
        ok = ParseSlashDateLine(line, e);
        break;
    case kLayoutAnss:
        ok = ParseAnssLine(line, e);
        break;
    case kLayoutScsn:
        ok = ParseScsnLine(line, e);
        break;
    case kLayoutScecDc:
        ok = ParseScecLine(line, e);
        break;
    case kLayoutZmap:
        ok = ParseZmapLine(line, e);
        break;
    case kLayoutCsi:
        ok = ParseCsiLine(line, e);
        break;
    case kLayoutMseisDepth:
    case kLayoutMseisHeight:
        ok = ParseMseisLine(line, layout, e, reference, x0, y0, z0);
        break;
    case kLayoutAe:
        ok = ParseAeLine(line, e, reference, x0, y0, z0, startDay, angle);
        break;
    case kLayoutPs0:
        ok = ParsePs0Line(line, e, startDay);
        break;
    case kLayoutLoc:
        ok = ParseLocLine(line, e);
        break;
    case kLayoutHypoDdLonLat:
        ok = ParseHypoDdLine(line, true, e);
        break;
    case kLayoutHypoDd:
        ok = ParseHypoDdLine(line, false, e);
        break;
    case kLayoutGrow:
        ok = ParseGrowLine(line, e);
        break;
    default:
        ok = ParseGeneralLine(line, e, ddmm);
        break;
    }
    if (!ok)
        return 0;
    // Brings 0..360 longitudes into the signed form: 200 becomes -160.
    if (e.longitude > 180.0)
        e.longitude -= 360.0;
    NormaliseSecond(e);
    // Directions above 180 become negative, so 270 is stored as -90.
    if (angle > 180.0)
        angle -= 360.0;
    e.angle = static_cast<std::int16_t>(ClampToInt(angle));
    return 1;
}

int ParseEventListing(std::string& line, CatalogEvent& e) {
    ScopedCLocale cLocale;
    ParsedTime t;
    float angle = 0.0f;
    const int n = Count(std::sscanf(line.c_str(), "%4d %2d %2d %2d %2d %f %lf %lf %f %f %f", &t.year,
                                    &t.month, &t.day, &t.hour, &t.minute, &t.second, &e.latitude,
                                    &e.longitude, &e.depth, &e.magnitude, &angle));
    // The first nine values, up to the depth, are required; the magnitude and the angle may be
    // absent. The keys at the end of the line are scanned last, as for the general layout.
    if (n < 9)
        return 0;
    if (n == 9)
        e.magnitude = kMissingMagnitude;
    if (n >= 11)
        e.angle = static_cast<std::int16_t>(ClampToInt(angle));
    StoreTime(e, t);
    NormaliseSecond(e);
    ScanLineKeys(line, e);
    return 1;
}

namespace {

// What the reader gathers while it reads: the time-ordered insertion and the extent.
class CatalogCollector {
public:
    // The list may already hold events from an earlier read. They count toward maxEvents, which
    // therefore limits the whole list and not just the events added now.
    CatalogCollector(CatalogEventList& events, int maxEvents)
        : events_(events), count_(static_cast<int>(std::min<std::size_t>(events.size(), kUnlimitedEvents))),
          maxEvents_(maxEvents) {
        // The time order is kept against the list's real first and last instants.
        if (!events.empty()) {
            firstDay_ = CatalogEventJulianDay(*events.front());
            lastDay_ = CatalogEventJulianDay(*events.back());
        }
    }

    // Inserts the event by time; false once maxEvents is reached.
    bool AddInOrder(std::unique_ptr<CatalogEvent> e) {
        const double jd = CatalogEventJulianDay(*e);
        // Taken before the pointer is moved into the list; the event itself stays where it is on
        // the heap, so the reference remains valid.
        CatalogEvent& stored = *e;
        // A file in time order takes this branch each time and needs no search. An equal time also
        // goes to the end, so simultaneous events keep their file order there.
        if (jd >= lastDay_) {
            events_.push_back(std::move(e));
            lastDay_ = jd;
            // A first day below 1 means that none is set yet, as after starting with an empty
            // list.
            if (firstDay_ < 1.0)
                firstDay_ = jd;
        } else if (jd <= firstDay_) {
            events_.push_front(std::move(e));
            firstDay_ = jd;
        } else {
            // Only an event that falls strictly between the two ends needs this linear search; it
            // goes before the first event that is not earlier.
            auto it = std::find_if(events_.begin(), events_.end(),
                                   [jd](const auto& other) { return CatalogEventJulianDay(*other) >= jd; });
            events_.insert(it, std::move(e));
        }
        return Counted(stored);
    }

    // The binary catalogue keeps its file order.
    bool Append(std::unique_ptr<CatalogEvent> e) {
        CatalogEvent& stored = *e;
        // The first and last days are not updated here, so Append and AddInOrder should not be
        // mixed on one collector.
        events_.push_back(std::move(e));
        return Counted(stored);
    }

    // Copies the whole last and first events, so their time fields give the ends of the list, then
    // replaces place, depth, magnitude and errors with the extremes gathered. An empty list leaves
    // both arguments untouched.
    void FillExtent(CatalogEvent& minimum, CatalogEvent& maximum) const {
        if (events_.empty())
            return;
        maximum = *events_.back();
        maximum.latitude = maxLat_;
        maximum.longitude = maxLon_;
        maximum.depth = maxDepth_;
        maximum.magnitude = maxMag_;
        maximum.errorEast = maxError_[0];
        maximum.errorNorth = maxError_[1];
        maximum.errorDepth = maxError_[2];
        minimum = *events_.front();
        minimum.latitude = minLat_;
        minimum.longitude = minLon_;
        minimum.depth = minDepth_;
        minimum.magnitude = minMag_;
        minimum.errorEast = minError_[0];
        minimum.errorNorth = minError_[1];
        minimum.errorDepth = minError_[2];
    }

private:
    // Called once for each stored event, after insertion. With maxEvents at 100 the hundredth
    // event is still kept, and the false returned for it tells the reader to stop.
    bool Counted(CatalogEvent& e) {
        minLon_ = std::min(minLon_, e.longitude);
        maxLon_ = std::max(maxLon_, e.longitude);
        minLat_ = std::min(minLat_, e.latitude);
        maxLat_ = std::max(maxLat_, e.latitude);
        minMag_ = std::min(minMag_, e.magnitude);
        maxMag_ = std::max(maxMag_, e.magnitude);
        minDepth_ = std::min(minDepth_, e.depth);
        maxDepth_ = std::max(maxDepth_, e.depth);
        const float errors[3] = {e.errorEast, e.errorNorth, e.errorDepth};
        for (int k = 0; k < 3; ++k) {
            minError_[k] = std::min(minError_[k], errors[k]);
            maxError_[k] = std::max(maxError_[k], errors[k]);
        }
        e.mark = 0;
        return ++count_ < maxEvents_;
    }

    CatalogEventList& events_;
    int count_;
    int maxEvents_;
    double firstDay_ = 0.0, lastDay_ = 0.0;
    // Starting minima lie high and maxima low, so that the first event replaces them. The largest
    // depth and the errors start at 0 instead: the largest depth is never reported below 0, and
    // the error ranges always include 0.
    double minLon_ = 180.0, maxLon_ = -180.0, minLat_ = 90.0, maxLat_ = -90.0;
    float minMag_ = 900.0f, maxMag_ = -900.0f, minDepth_ = 1000.0f, maxDepth_ = 0.0f;
    float minError_[3] = {0, 0, 0}, maxError_[3] = {0, 0, 0};
};

// Reads one line of at most kLineLimit characters; false at the end (or on a read error).
bool NextLine(QZ_TextFile& file, std::string& line) {
    if (!file.ReadString(line))
        return false;
    // Characters beyond the limit are dropped, not handed over as a further line.
    if (line.size() > static_cast<std::size_t>(kLineLimit))
        line.resize(kLineLimit);
    return true;
}

void ReadBinaryCatalog(QZ_UrlFile& source, CatalogCollector& collector, const CatalogArea* area) {
    unsigned char header[kBinaryHeaderBytes];
    // A file too short for its header gives no events.
    if (source.Read(header, sizeof header) < sizeof header)
        return;
    unsigned char r[kBinaryRecordBytes];
    // A short last record is the file's cut end, not an event.
    while (source.Read(r, sizeof r) == sizeof r) {
        auto e = std::make_unique<CatalogEvent>();
        // The values are assembled from single bytes at fixed offsets, so the layout in memory of
        // CatalogEvent does not matter. Year and magnitude need the signed cast: a stored -150 is
        // magnitude -1.5.
        e->year = static_cast<std::int16_t>(LoadLE16(r + 0));
        e->month = r[2];
        e->day = r[3];
        e->hour = r[4];
        e->minute = r[5];
        e->magnitude = static_cast<std::int16_t>(LoadLE16(r + 6)) / 100.0f;
        e->second = LoadLEFloat(r + 8);
        e->depth = LoadLEFloat(r + 12);
        e->latitude = LoadLEDouble(r + 16);
        e->longitude = LoadLEDouble(r + 24);
        // Done before the area test, which compares longitudes in the signed form.
        if (e->longitude > 180.0)
            e->longitude -= 360.0;
        if (area && !area->Contains(e->longitude, e->latitude))
            continue;
        if (!collector.Append(std::move(e)))
            break;
    }
}

// The header keys of a time zone and a time correction (hours).
void ScanTimeKeys(const std::string& line, float& zone, float& correction) {
    // The missing first letter lets "Time zone" and "time zone" both match. Each scan gets the
    // current value as its fallback, so a line without the key leaves it as it was.
    zone = ScanFloatAfterKey(line.c_str(), "ime zone:", zone);
    zone = ScanFloatAfterKey(line.c_str(), "ime zone=", zone);
    correction = ScanFloatAfterKey(line.c_str(), "ime correction=", correction);
}

// A comment line whose column labels name longitude before latitude.
bool NamesLongitudeFirst(const std::string& line) {
    // Returns the place of the first label in list order that occurs at all, not of the leftmost
    // one.
    auto firstFound = [&line](std::initializer_list<const char*> labels) {
        for (const char* label : labels) {
            const std::size_t p = line.find(label);
            if (p != std::string::npos)
                return p;
        }
        return std::string::npos;
    };
    const std::size_t lat = firstFound({"\tLa", "la", " La", " la", "nn.nn"});
    const std::size_t lon = firstFound({"\tLo", "\tlo", " Lo", " lo", "ee.ee"});
    // Both names must occur: "! Lon Lat" has " Lo" at 1 and " La" at 5, so longitude comes first.
    // A line with only one of them changes nothing.
    return lat != std::string::npos && lon != std::string::npos && lon < lat;
}

// Takes the last three characters whatever they are, with no search for a dot. That is why
// ReadCatalog compares with "ypo": it matches longer endings such as ".hypo".
std::string LowerExtension(const std::string& path) {
    std::string ext = path.size() >= 3 ? path.substr(path.size() - 3) : path;
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

double StartDayOfLine(const std::string& line) {
    DateTimeFields fields;
    // The date text starts at column 12; a shorter line passes an empty text on.
    ParseDateTime(line.size() > 12 ? line.substr(12) : std::string(), fields);
    return JulianDay(fields, 0.0f);
}

} // namespace

// Adds a file's events to the list and returns 0 if it cannot be opened or the list is empty at
// the end, otherwise kCatalogRead with further flags. On a return of 0 the extent and the zone are
// left as they were.
int ReadCatalog(const std::string& path, CatalogEventList& events, CatalogEvent& minimum,
                CatalogEvent& maximum, float* timeZone, const CatalogArea* area, int maxEvents) {
    ScopedCLocale cLocale;
    if (maxEvents < 1)
        maxEvents = kUnlimitedEvents;
    const std::string ext = LowerExtension(path);
    // The name words are looked for in the file's own name, never in its folders.
    const std::string name = GetFileNameOfPath(path);
    const bool binary = ext == "equ";
    QZ_UrlFile source;
    QZ_TextFile* file = source.Open(path, binary ? kOpenBinary : kOpenText);
    if (!file)
        return 0;

    // The caller's zone unless the name or the file's keys give one.
    float zone = timeZone && std::isfinite(*timeZone) ? *timeZone : 0.0f;
    // Both spellings are seven characters long, so the same step of 7 reaches the number. It is in
    // hundredths of an hour: "timezone900" is 9.0 and "timezone-350" is -3.5.
    std::size_t zoneKey = name.find("imezone");
    if (zoneKey == std::string::npos)
        zoneKey = name.find("me_zone");
    if (zoneKey != std::string::npos) {
        int hundredths = 0;
        if (std::sscanf(name.c_str() + zoneKey + 7, "%d", &hundredths) == 1)
            zone = hundredths / 100.0f;
    }
    const bool checkTime = Has(name, "CKTIME");
    bool swapLatLon = Has(name, "LOLA");

    CatalogCollector collector(events, maxEvents);
    float correction = 0.0f;
    bool tidal = false;
    int model = 0;

    if (binary) {
        ReadBinaryCatalog(source, collector, area);
    } else if (ext == "eqt" || ext == "txt" || ext == "loc" || ext == "ypo") {
        int layout = kLayoutGeneral;
        bool ddmm = false;
        double reference[2] = {0.0, 0.0};
        double x0 = 0.0, y0 = 0.0, z0 = 0.0, startDay = 0.0;
        bool more = true;
        std::string line;
        // Words in the file name decide first. Only when none of them applies is the first line
        // taken as a header, and it is then used up and never parsed as an event. A "ypo" file
        // without such a word keeps the general layout and has no header line.
        if (ext == "loc") {
            layout =
                Has(name, "omoDD") ? (Has(name, "la_loD") ? kLayoutHypoDdLonLat : kLayoutHypoDd) : kLayoutLoc;
        } else if (Has(name, "grow") || Has(name, "Grow")) {
            layout = kLayoutGrow;
        } else if (Has(name, "Hi-net")) {
            layout = kLayoutHinet;
        } else if (Has(name, "SCSN")) {
            layout = kLayoutScsn;
        } else if (Has(name, "SCEC_DC")) {
            layout = kLayoutScecDc;
        } else if (Has(name, "_AE_")) {
            layout = kLayoutAe;
        } else if (Has(name, "_PS0_")) {
            layout = kLayoutPs0;
        } else if (ext != "ypo") {
            more = NextLine(*file, line);
            if (more) {
                if (Has(line, "USGS") || Has(line, "U.  S.  G E O") || Has(line, "PDE"))
                    layout = kLayoutPde;
                else if (Has(line, "time,latitude,longitude,depth,mag,mag"))
                    layout = kLayoutIsoComma;
                else if (Has(line, "#YYY/MM/DD HH:mm:SS.ss ET MAG"))
                    layout = kLayoutSlashDate;
                else if (Has(line, "ANSS"))
                    layout = kLayoutAnss;
                else if (Has(line, "ZMAP"))
                    layout = kLayoutZmap;
                else if (Has(line, "M.SEIS"))
                    layout = kLayoutMseisDepth;
                else if (Has(name, "CSI"))
                    layout = kLayoutCsi;
                ScanTimeKeys(line, zone, correction);
                ddmm = Has(line, "DD.MM");
                tidal = Has(line, "tidal data");
                reference[0] = ScanDoubleAfterKey(line.c_str(), "lo=", 0.0);
                reference[1] = ScanDoubleAfterKey(line.c_str(), "la=", 0.0);
                x0 = ScanDoubleAfterKey(line.c_str(), "X=", 0.0);
                y0 = ScanDoubleAfterKey(line.c_str(), "Y=", 0.0);
                if (Has(line, "Z=")) {
                    z0 = ScanDoubleAfterKey(line.c_str(), "Z=", 0.0);
                } else if (Has(line, "H=")) {
                    // A height is the opposite of a depth, so its sign is turned, and an M.SEIS
                    // file with H= switches to the height layout, which subtracts z0.
                    z0 = -ScanDoubleAfterKey(line.c_str(), "H=", 0.0);
                    if (layout == kLayoutMseisDepth)
                        layout = kLayoutMseisHeight;
                }
            }
        }
        if (layout == kLayoutAe) {
            // Line 1 names the run, line 2 holds the origin offsets, line 3 the start time.
            zone = 0.0f;
            tidal = false;
            reference[0] = kAeReferenceLongitude;
            reference[1] = kAeReferenceLatitude;
            more = NextLine(*file, line) && NextLine(*file, line);
            if (more) {
                x0 = ScanDoubleAfterKey(line.c_str(), "X=", 0.0);
                y0 = ScanDoubleAfterKey(line.c_str(), "Y=", 0.0);
                z0 = ScanDoubleAfterKey(line.c_str(), "Z=", 0.0);
                more = NextLine(*file, line);
                if (more)
                    startDay = StartDayOfLine(line);
            }
        } else if (layout == kLayoutPs0) {
            zone = 0.0f;
            tidal = false;
            // Skips everything before the start time; without one, more ends up false and no event
            // is read.
            while ((more = NextLine(*file, line)) && !Has(line, "START_TIME")) {
            }
            if (more)
                startDay = StartDayOfLine(line);
        }

        bool correctionRequired = false;
        const bool listing = ext == "eqt";
        while (more && NextLine(*file, line)) {
            // Comment lines may change settings midway. The swap and the position correction
            // affect only the events that follow, while zone and time correction are applied after
            // reading, so their last values hold for the whole list.
            if (!line.empty() && line[0] == '!') {
                ScanTimeKeys(line, zone, correction);
                if (Has(line, "ETAS"))
                    model = 1;
                if (Has(line, "none parametric"))
                    model = 2;
                if (Has(line, "correction required"))
                    correctionRequired = true;
                if (NamesLongitudeFirst(line))
                    swapLatLon = true;
                continue;
            }
            // A fresh event for each line, so that values from a refused line cannot leak into the
            // next one.
            auto e = std::make_unique<CatalogEvent>();
            const int ok = listing && tidal
                               ? ParseEventListing(line, *e)
                               : ParseCatalogLine(line, layout, *e, reference, x0, y0, z0, startDay, ddmm);
            if (!ok)
                continue;
            // The swap has to precede the area test, which needs each coordinate in its proper
            // place.
            if (swapLatLon)
                std::swap(e->latitude, e->longitude);
            if (area && !area->Contains(e->longitude, e->latitude))
                continue;
            if (correctionRequired) {
                // Moves the event by twice its error, from kilometres to degrees: a north error of
                // 0.5 km shifts the latitude by 0.008998. The longitude goes first because its
                // scale uses the latitude before that is changed. The area test has already been
                // made on the uncorrected place.
                e->longitude -= 2.0 * e->errorEast * kDegreesPerKm / std::cos(e->latitude * kDegree);
                e->latitude -= 2.0 * e->errorNorth * kDegreesPerKm;
            }
            if (!collector.AddInOrder(std::move(e)))
                break;
        }
    }
    source.Close();
    if (events.empty())
        return 0;

    if (checkTime) {
        int removed = 0;
        auto previous = events.begin();
        for (auto it = std::next(previous); it != events.end();) {
            // The zone shifts both times equally and does not affect the gap.
            const double gap = CatalogEventJulianDay(**it, zone) - CatalogEventJulianDay(**previous, zone);
            // The absolute value matters for binary catalogues, whose file order may run backwards
            // in time. An event at least 5 s away becomes the new reference.
            if (std::fabs(gap) >= kDuplicateInterval) {
                previous = it++;
                continue;
            }
            ++removed;
            const float previousError = (*previous)->errorEast;
            if (previousError > (*it)->errorEast || previousError < 0.001f) {
                // previous stays in place, so the next event is compared with the one that was
                // kept.
                it = events.erase(it);
            } else {
                // it is used after previous has been erased, so the list type must leave other
                // iterators valid when an element is removed.
                events.erase(previous);
                previous = it++;
            }
        }
        if (removed > 0) {
            char text[128];
            std::snprintf(text, sizeof text, "Detected %d events of time interval < 5s with previous event",
                          removed);
            platform::ShowMessage(text);
        }
    }
    // The corrected times are written at offset 0: the zone returned with them is UTC.
    if (std::fabs(correction) > 0.00001f) {
        // Each time is first taken to UTC with the zone, then moved by the correction in hours:
        // 1.5 adds 0.0625 day. Setting the zone to 0 afterwards keeps the next block from shifting
        // the times again.
        for (auto& e : events)
            SetCatalogEventTime(*e, CatalogEventJulianDay(*e, zone) + correction / 24.0, 0.0f);
        zone = 0.0f;
    }
    // Zones beyond 12 hours are not handed back: the times are rewritten in UTC and the zone
    // becomes 0. Exactly 12 or -12 is kept as it is.
    if (zone < -12.0f || zone > 12.0f) {
        for (auto& e : events)
            SetCatalogEventTime(*e, CatalogEventJulianDay(*e, zone), 0.0f);
        zone = 0.0f;
    }
    if (timeZone)
        *timeZone = zone;
    // Must come after the duplicate removal and the time shifts, since it copies the times of the
    // first and last events as they now stand.
    collector.FillExtent(minimum, maximum);
    return kCatalogRead | (tidal ? kCatalogTidal : 0) |
           (model == 1   ? kCatalogEtas
            : model == 2 ? kCatalogNonParametric
                         : 0);
}

int ReadEventList(const std::string& inputPath, const std::string& outputPath) {
    QZ_UrlFile source;
    QZ_TextFile* file = source.Open(inputPath, kOpenText);
    if (!file)
        return 0;
    // The whole text is held in memory, because the last line has to be written first. Lines
    // longer than kLineLimit come out shortened.
    std::vector<std::string> lines;
    std::string line;
    while (NextLine(*file, line))
        lines.push_back(line);
    source.Close();
    // The callback returns 0 as soon as a write fails and 1 once all lines are out. An empty input
    // writes no lines and still counts as success in the callback.
    return SaveThroughTemporary(outputPath, [&lines](std::FILE* out) {
        for (auto it = lines.rbegin(); it != lines.rend(); ++it)
            if (std::fprintf(out, "%s\n", it->c_str()) < 0)
                return 0;
        return 1;
    });
}
