// The location set-up file (".pad"): a head of numbered lines, the sensor lines, the velocity model,
// a scale line and three date lines, then blocks in any order. Keys are found anywhere in a line and
// the number right after them is read; an absent key leaves the default. Lines are read in pieces of
// at most 255 characters, the rest of a longer line counting as the next line.
#include "ae/ae_hypo.h"

#include "core/file_io.h"
#include "core/text_scan.h"
#include "platform/prompt.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <sys/stat.h>

namespace {

// Degrees to radians, rounded, so the cosine of 90 degrees comes out tiny rather than exactly
// zero.
constexpr double kDegree = 0.0174533;

// Borrows the stream without closing it; ReadPad owns it. One object is passed through all the
// readers, so each starts at the line where the one before it stopped, and reading a line too many
// or too few shifts everything that follows.
class PadLines {
public:
    explicit PadLines(std::FILE* f) : f_(f) {}
    // The next piece of at most capacity - 1 characters; false at the end of the file.
    bool Next(char* buffer, int capacity = 256) {
        // fgets leaves the buffer alone at the end of the file. Emptying it first means that a
        // caller ignoring the result, as ReadHead does for its first two lines, sees an empty text
        // and not the line before.
        buffer[0] = '\0';
        if (std::fgets(buffer, capacity, f_) == nullptr)
            return false;
        // Counts pieces, so a line of 300 characters read with the default capacity advances the
        // number by two.
        ++line_;
        // strspn steps over the leading blanks; what stands there is the terminator only when the
        // piece holds nothing else.
        anyText_ = anyText_ || buffer[std::strspn(buffer, " \t\r\n")] != '\0';
        return true;
    }
    int Line() const { return line_; }
    // Whether a piece read so far held more than blanks.
    bool AnyText() const { return anyText_; }

private:
    std::FILE* f_;
    int line_ = 0;
    bool anyText_ = false;
};

// The set-up as it is being read; committed to the engine only when the whole file was accepted.
struct PadReading {
    SensorSet sensors;
    LocationOptions options;
    AEPickOptions pick;
    // Set by Fail and FailNumber without the path, which ReadPad puts in front when it shows the
    // message.
    std::string error;
};

// Returns false in every case, so a reader can record the reason and give up in one statement. The
// line named is the last one read.
bool Fail(PadReading& r, const PadLines& lines, const char* what, int capacity) {
    char text[160];
    std::snprintf(text, sizeof text, "line %d: more %s than the %d the set-up can hold", lines.Line(), what,
                  capacity);
    r.error = text;
    return false;
}

// A number of the set-up that no field can hold.
bool FailNumber(PadReading& r, int line, const char* what) {
    char text[160];
    std::snprintf(text, sizeof text, "line %d: %s past what the set-up can hold", line, what);
    r.error = text;
    return false;
}

// Whole seconds as an int32; false for a value outside it (not-a-number included).
bool WholeSeconds(double seconds, std::int32_t& out) {
    // The bounds are open and one beyond the int32 range because the cast cuts toward zero:
    // 2147483647.9 still becomes 2147483647. Written as a negated "inside" test, it also turns
    // away not-a-number, for which every comparison is false.
    if (!(seconds > -2147483649.0 && seconds < 2147483648.0))
        return false;
    out = static_cast<std::int32_t>(seconds);
    return true;
}

void TrimTrailing(std::string& s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.pop_back();
}

// A case-sensitive match at any position, inside longer words too. In the if-chains below the
// first key found wins, so a key that is part of another must be tested after it.
bool Contains(const char* line, const char* key) {
    return std::strstr(line, key) != nullptr;
}

// The number after the first '=' of the line, or the current value.
int IntAfterEquals(const char* line, int current) {
    return ScanIntAfterKey(line, "=", current);
}
float FloatAfterEquals(const char* line, float current) {
    return ScanFloatAfterKey(line, "=", current);
}
// A whole number read into a float field drops its fraction; an absent number leaves the field.
float WholeAfterEquals(const char* line, float current) {
    // "= 12.7" gives 12, while "= .5" has no digit for %d to read and keeps the current value.
    const char* p = std::strchr(line, '=');
    int value = 0;
    return p != nullptr && std::sscanf(p + 1, "%d", &value) == 1 ? static_cast<float>(value) : current;
}

// Expects the lines right after the head. An early end of the file is accepted and leaves the
// remaining sensors as they were copied from the engine; only a slot number that is too high
// fails.
bool ReadSensors(PadReading& r, PadLines& lines, float azimuth, float x0, float y0, float z0) {
    SensorSet& s = r.sensors;
    // ReadHead has already held this sum to kAeMaxSensors and refused negative counts, which keeps
    // the index i in range.
    const int total = s.channelCount + s.extraSensors + s.extraPoints;
    char line[256];
    for (int i = 0; i < total; ++i) {
        if (!lines.Next(line))
            break;
        int number = 0;
        float a = 0, b = 0, c = 0, factor = 0;
        char word[256] = "";
        // Numbers missing from the end of the line keep the zeros set above, and a missing word
        // stays empty.
        std::sscanf(line, "%d %f %f %f %f %255s", &number, &a, &b, &c, &factor, word);
        Point3D& p = s.positions[i];
        if (s.shape != 0) {
            p = {a, b, c};
            // ReadHead passes -900 when the set-up has no "Az=", and then the coordinates stay as
            // written. With Az=0 the point (10, 5, 2) becomes (10 + X0, Y0 - 5, 2 + Z0): b runs
            // against y even without a rotation.
            if (azimuth > -360.0f) {
                const double az = azimuth * kDegree;
                p = {a * std::cos(az) + b * std::sin(az) + x0, a * std::sin(az) - b * std::cos(az) + y0,
                     static_cast<double>(c) + z0};
            }
        } else {
            // For shape 0 the three numbers are angle in degrees, height and radius, in that
            // order: "90 50 25" lands at about x = 0, y = 25, z = 50.
            p = {std::cos(a * kDegree) * c, std::sin(a * kDegree) * c, b};
        }
        s.adChannels[i] = ScanIntAfterKey(line, "A/D#=", i);
        s.conversion[i] = ScanFloatAfterKey(line, "esc=", 1.83e-6f);
        // A word starting with '-' makes the factor negative whatever sign the number had; any
        // other word leaves the number's own sign.
        s.factors[i] = word[0] == '-' ? -std::fabs(factor) : factor;
        // A leading '+' is dropped from the name, a leading '-' stays in it.
        s.names[i] = word[0] == '+' ? word + 1 : word;
        // The digits after the first 'p' of the name are a slot number counted from 1: "S3p2" puts
        // this sensor in slots[1]. A 'p' without digits leaves slot at 0 and assigns nothing.
        if (const char* pp = std::strchr(s.names[i].c_str(), 'p')) {
            int slot = 0;
            std::sscanf(pp + 1, "%d", &slot);
            // Must come before the store, since the number is taken from the file and indexes a
            // fixed table.
            if (slot > kAeMaxSlots)
                return Fail(r, lines, "sensor slots", kAeMaxSlots);
            if (slot >= 1)
                s.slots[slot - 1] = i;
        }
    }
    // Counted from the table and not while reading, so two sensors that name the same slot, where
    // the later one wins, count once.
    s.slotCount = 0;
    for (int k = 0; k < kAeMaxSlots; ++k)
        if (s.slots[k] >= 0)
            ++s.slotCount;
    // Extra sensors and points don't raise the minimum: 10 channels ask for 8, 9 channels for 6.
    r.pick.minimumChannels = s.channelCount > 9 ? 8 : 6;
    return true;
}

// Velocity entries, the scale line and the reference dates.
bool ReadVelocityModel(PadReading& r, PadLines& lines) {
    SensorSet& s = r.sensors;
    char line[256];
    if (!lines.Next(line))
        return true;
    std::sscanf(line, "%d", &s.velocityCount);
    // Checked before the loop because the count sizes the walk over the fixed tables here and in
    // SensorSet.
    if (s.velocityCount > kAeMaxVelocities)
        return Fail(r, lines, "velocity entries", kAeMaxVelocities);
    if (s.velocityCount < 0)
        s.velocityCount = 0;
    // The parts of each entry's time wait here, since the date they are measured from stands
    // further down in the file.
    int days[kAeMaxVelocities] = {}, hours[kAeMaxVelocities] = {}, minutes[kAeMaxVelocities] = {};
    int entryLines[kAeMaxVelocities] = {};
    // Stays 1 only while every entry read has the long form; one short entry clears it for the
    // whole table.
    s.velocityTimeConversion = 1;
    for (int i = 0; i < s.velocityCount; ++i) {
        if (!lines.Next(line))
            break;
        int number = 0;
        entryLines[i] = lines.Line();
        EventVelocity& v = s.velocities[i];
        // The long form is number, day, hour, minute, z, x, y. Anything shorter is scanned again
        // as number, seconds, z, x, y: "1 0 5000 5100 5200" matches five fields here, then gives
        // time 0, z 5000, x 5100 and y 5200. "1 0 5000" holds a single velocity, which then serves
        // all three directions.
        if (std::sscanf(line, "%d %d %d %d %f %f %f", &number, &days[i], &hours[i], &minutes[i], &v.z, &v.x,
                        &v.y) < 7) {
            float t = 0;
            if (std::sscanf(line, "%d %f %f %f %f", &number, &t, &v.z, &v.x, &v.y) < 4)
                v.y = v.x = v.z;
            if (!WholeSeconds(t, s.velocityTimes[i]))
                return FailNumber(r, lines.Line(), "a velocity time");
            s.velocityTimeConversion = 0;
        }
    }
    if (!lines.Next(line))
        return true;
    // An absent key scales by 1. With X=1.1 an entry whose x is 5000 becomes 5500.
    const float sx = ScanFloatAfterKey(line, "X=", 1.0f);
    const float sy = ScanFloatAfterKey(line, "Y=", 1.0f);
    const float sz = ScanFloatAfterKey(line, "Z=", 1.0f);
    for (int i = 0; i < s.velocityCount; ++i) {
        s.velocities[i].x *= sx;
        s.velocities[i].y *= sy;
        s.velocities[i].z *= sz;
    }

    // The dates, from the scale line on to the first line holding "PEAK=".
    while (!Contains(line, "PEAK="))
        if (!lines.Next(line))
            return true;
    // Tells the year's width from the first date and applies it to all three. In "PEAK=99/12/31"
    // index 7 is the first slash, in "PEAK=1999/12/31" it is still a digit of the year. The length
    // test keeps the index inside the text.
    const bool twoDigit = std::strlen(line) > 7 && line[7] == '/';
    for (int k = 0; k < 3; ++k) {
        // The first date stands on the "PEAK=" line already in the buffer; reading before it would
        // lose that date.
        if (k > 0 && !lines.Next(line))
            return true;
        const char* p = std::strchr(line, '=');
        p = p ? p + 1 : line;
        int year = 0, month = 1, day = 0, hour = 0, minute = 0;
        float sec = 0;
        std::tm& t = s.referenceTimes[k];
        if (k < 2) {
            std::sscanf(p, twoDigit ? "%2d/%2d/%2d %2d:%2d:%f" : "%4d/%2d/%2d %2d:%2d:%f", &year, &month,
                        &day, &hour, &minute, &sec);
            // The first two dates keep their fraction apart, as std::tm holds whole seconds only:
            // 12.75 becomes 12 and 0.75.
            const float whole = std::floor(sec);
            std::int32_t second = 0;
            if (!WholeSeconds(whole, second))
                return FailNumber(r, lines.Line(), "a date's seconds");
            t.tm_sec = second;
            s.referenceFractions[k] = sec - whole;
        } else {
            int whole = 0;
            std::sscanf(p, twoDigit ? "%2d/%2d/%d %2d:%2d:%d" : "%4d/%2d/%d %2d:%2d:%d", &year, &month, &day,
                        &hour, &minute, &whole);
            t.tm_sec = whole;
        }
        // tm_year counts from 1900 and the month from 0, so both "99/12" and "1999/12" are stored
        // as 99 and 11.
        t.tm_year = twoDigit ? year : year - 1900;
        t.tm_mon = month - 1;
        t.tm_mday = day;
        t.tm_hour = hour;
        t.tm_min = minute;
    }
    // With four-digit years one more line is taken and dropped before the blocks, so a block
    // heading placed there would go unnoticed.
    if (!twoDigit)
        lines.Next(line);
    if (s.velocityTimeConversion) {
        const std::tm& ref = s.referenceTimes[1];
        for (int i = 0; i < s.velocityCount; ++i) {
            // Seconds from the second date, by day of the month and time of day. An entry of day
            // 12, 03:30 against day 10, 01:00:00 gives 172800 + 12600 - 3600 = 181800. Working in
            // doubles keeps large days or hours from overflowing before WholeSeconds tests the
            // range.
            const double seconds = (static_cast<double>(days[i]) - ref.tm_mday) * 86400.0 +
                                   hours[i] * 3600.0 + minutes[i] * 60.0 -
                                   (ref.tm_hour * 3600.0 + ref.tm_min * 60.0 + ref.tm_sec);
            if (!WholeSeconds(seconds, s.velocityTimes[i]))
                return FailNumber(r, entryLines[i], "a velocity time");
        }
    }
    return true;
}

// Faults lie one after another in auxPoints, so the sum of their counts is also the index of the
// first free point.
int AuxPointsUsed(const SensorSet& s) {
    int used = 0;
    for (int f = 0; f < s.faultCount && f < kAeMaxFaults; ++f)
        used += s.faultPointCounts[f];
    return used;
}

// Starts again at point 0 and replaces the fault count, so the trace added by ReadFaultPlane is
// kept only when its block comes after this one.
bool ReadFaults(PadReading& r, PadLines& lines) {
    SensorSet& s = r.sensors;
    char line[256];
    if (!lines.Next(line))
        return true;
    const int count = ScanIntAfterKey(line, "FAULTS=", 0);
    if (count > kAeMaxFaults)
        return Fail(r, lines, "faults", kAeMaxFaults);
    s.faultCount = count < 0 ? 0 : count;
    int point = 0;
    for (int f = 0; f < s.faultCount; ++f) {
        // Both lines are read in pieces of at most 31 characters. A name of more than 30 plus its
        // newline spills over, and the rest is then taken for the "POINTS=" line.
        char name[32], points[32];
        if (!lines.Next(name, 32))
            break;
        std::string n = name;
        TrimTrailing(n);
        s.faultNames[f] = n;
        if (!lines.Next(points, 32))
            break;
        int m = ScanIntAfterKey(points, "POINTS=", 0);
        if (m < 0)
            m = 0;
        // point runs on over all faults, so this limits their total and not the size of a single
        // fault.
        if (point + m > kAeMaxChannels)
            return Fail(r, lines, "fault points", kAeMaxChannels);
        s.faultPointCounts[f] = m;
        for (int k = 0; k < m; ++k, ++point) {
            char text[64];
            if (!lines.Next(text, 64))
                break;
            int number = 0;
            float a = 0, b = 0, c = 0;
            std::sscanf(text, "%d %f %f %f", &number, &a, &b, &c);
            // The same angle, height and radius order as for sensors; the angle in degrees is kept
            // beside the point for this shape alone.
            if (s.shape == 0) {
                s.auxPoints[point] = {std::cos(a * kDegree) * c, std::sin(a * kDegree) * c, b};
                s.auxAngles[point] = a;
            } else {
                s.auxPoints[point] = {a, b, c};
            }
        }
    }
    return true;
}

bool ReadFaultPlane(PadReading& r, PadLines& lines) {
    SensorSet& s = r.sensors;
    FaultPlane& fp = s.faultPlane;
    char line[256];
    if (!lines.Next(line))
        return true;
    // Fields missing from the line keep the values ReadPad set: zeros, half the length and half of
    // sizeX.
    std::sscanf(line, "%f %f %f %f %f %f %f", &fp.x, &fp.y, &fp.z, &fp.strike, &fp.dip, &fp.length,
                &fp.width);
    if (fp.length < 0.1f)
        fp.length = 10;
    if (fp.width < 0.1f)
        fp.width = 10;
    // Near 90 degrees the tangent grows without limit (about 57 at 89), so a steeper plane is
    // stored without a trace. The negated test sends a dip that is not a number the same way.
    if (!(fp.dip < 89.0f))
        return true;
    // A trace of 25 points where the plane meets the cylinder's surface, as one more fault.
    const int first = AuxPointsUsed(s);
    if (s.faultCount >= kAeMaxFaults)
        return Fail(r, lines, "faults", kAeMaxFaults);
    if (first + 25 > kAeMaxChannels)
        return Fail(r, lines, "fault points", kAeMaxChannels);
    const double radius = s.largestSize / 2.0, L = s.length;
    for (int k = 0; k < 25; ++k) {
        // Steps of 15 degrees from 0 to 360, so the 25th point falls on the first and closes the
        // curve.
        const double a = 15.0 * k;
        // Height of the plane over its centre at angle a. With dip 45, radius 25 and strike 0 it
        // is about 25 at 180 degrees and about -25 at 0 degrees, before the limits below and the
        // shift by fp.z.
        const double t = std::tan(fp.dip * kDegree) * radius * std::cos((fp.strike + 180.0 - a) * kDegree);
        double h = t;
        if (t > L / 2)
            h = L / 2;
        if (t < -L)
            h = -L;
        s.auxPoints[first + k] = {std::cos(a * kDegree) * radius, std::sin(a * kDegree) * radius, h + fp.z};
        s.auxAngles[first + k] = static_cast<float>(a);
    }
    // Done last, because AuxPointsUsed counts these points as soon as the fault is registered.
    s.faultPointCounts[s.faultCount++] = 25;
    return true;
}

// Reads one key per line up to "</" or the end of the file. The end mark is looked for before
// comments are skipped, so "</" inside a comment line closes the block as well.
void ReadLocationBlock(PadReading& r, PadLines& lines) {
    LocationOptions& o = r.options;
    char line[256];
    while (lines.Next(line) && !Contains(line, "</")) {
        if (line[0] == '/' || line[0] == '!')
            continue;
        // Cuts a trailing remark so that a key mentioned in it is not taken for a setting.
        if (char* comment = std::strstr(line, "//"))
            *comment = '\0';
        if (Contains(line, "I_TRIG"))
            o.I_TRIG = IntAfterEquals(line, o.I_TRIG);
        else if (Contains(line, "ISE_IS"))
            o.ISE_IS = IntAfterEquals(line, o.ISE_IS);
        else if (Contains(line, "ISE_TW"))
            o.ISE_TW = WholeAfterEquals(line, o.ISE_TW);
        else if (Contains(line, "ISE_SN"))
            o.ISE_SN = WholeAfterEquals(line, o.ISE_SN);
        else if (Contains(line, "_START"))
            o.START = IntAfterEquals(line, o.START);
        else if (Contains(line, "CK_LEN"))
            o.checkLength = IntAfterEquals(line, o.checkLength);
        else if (Contains(line, "CK_MAXTRT"))
            o.CK_MAXTRT = WholeAfterEquals(line, o.CK_MAXTRT);
        else if (Contains(line, "RORDER"))
            o.RORDER = IntAfterEquals(line, o.RORDER);
        else if (Contains(line, "MUPEOT"))
            o.MUPEOT = IntAfterEquals(line, o.MUPEOT);
        else if (Contains(line, "CC_WIN"))
            o.crossCorrelationWindow = IntAfterEquals(line, o.crossCorrelationWindow);
        else if (Contains(line, "CC_SHI"))
            o.crossCorrelationShift = IntAfterEquals(line, o.crossCorrelationShift);
        else if (Contains(line, "CC_MIN"))
            o.minCrossCorrelation = WholeAfterEquals(line, o.minCrossCorrelation);
        else if (Contains(line, "PICK_HWFINE"))
            o.PICK_HWFINE = WholeAfterEquals(line, o.PICK_HWFINE);
        else if (Contains(line, "SN_MIN"))
            o.minQuality = FloatAfterEquals(line, o.minQuality);
        else if (Contains(line, "RES_MA"))
            o.residualLimit = FloatAfterEquals(line, o.residualLimit);
        else if (Contains(line, "H_DIM="))
            o.hDim = FloatAfterEquals(line, o.hDim);
        else if (Contains(line, "MAG_MIN"))
            o.lowerMagnitude = FloatAfterEquals(line, o.lowerMagnitude);
        else if (Contains(line, "MAG_MAX"))
            o.upperMagnitude = FloatAfterEquals(line, o.upperMagnitude);
        else if (Contains(line, "R-NORML"))
            o.R_NORML = FloatAfterEquals(line, o.R_NORML);
        else if (Contains(line, "N_M_FC"))
            o.magnitudeSlope = FloatAfterEquals(line, o.magnitudeSlope);
        else if (Contains(line, "M_FC_1M"))
            o.magnitudeConstant = FloatAfterEquals(line, o.magnitudeConstant);
        else if (Contains(line, "MWFC_SENSC"))
            o.MWFC_SENSC = IntAfterEquals(line, o.MWFC_SENSC);
        else if (Contains(line, "FC_WINDOW"))
            o.FC_WINDOW = WholeAfterEquals(line, o.FC_WINDOW);
        else if (Contains(line, "sim_grid_search++"))
            o.mode = 13;
        else if (Contains(line, "sim_grid_search"))
            o.mode = 3;
        else if (Contains(line, "full_grid_search"))
            o.mode = 5;
        else if (Contains(line, "fault_grid_search")) {
            o.mode = 8;
            o.dS = static_cast<float>(ScanIntAfterKey(line, "dS=", 5));
            o.dD = static_cast<float>(ScanIntAfterKey(line, "dD=", 5));
        }
        if (o.mode > 0 && o.mode != 8) {
            o.hDim = ScanFloatAfterKey(line, "h_dim=", 0.55f);
            o.np = ScanIntAfterKey(line, "np=", 8);
            o.nx = ScanIntAfterKey(line, "nx=", 20);
            o.ny = ScanIntAfterKey(line, "ny=", 20);
            o.nz = ScanIntAfterKey(line, "nz=", 20);
        }
        // A fixed-coordinate line that does not begin with its key fixes nothing.
        int flag = 0;
        // "X: 1 12.5" holds x at 12.5; "X: 0 12.5" stores the value but leaves x free.
        if (Contains(line, "X:")) {
            std::sscanf(line, "X: %d %f", &flag, &o.fixedX);
            o.xFixed = flag == 1 ? 1 : 0;
        } else if (Contains(line, "Y:")) {
            std::sscanf(line, "Y: %d %f", &flag, &o.fixedY);
            o.yFixed = flag == 1 ? 1 : 0;
        }
    }
}

// Keys not given keep the defaults ReadPad derived from the channel count just before the blocks.
void ReadMechanismBlock(PadReading& r, PadLines& lines) {
    LocationOptions& o = r.options;
    char line[256];
    while (lines.Next(line) && !Contains(line, "</")) {
        if (line[0] == '/' || line[0] == '!')
            continue;
        if (Contains(line, "N_SENSOR"))
            o.mechanismMinChannels = IntAfterEquals(line, o.mechanismMinChannels);
        else if (Contains(line, "N_UP_SHEAR"))
            o.mechanismMinUp = IntAfterEquals(line, o.mechanismMinUp);
        else if (Contains(line, "N_DN_SHEAR"))
            o.mechanismMinDown = IntAfterEquals(line, o.mechanismMinDown);
        else if (Contains(line, "MEC_DATA"))
            o.mechanismData = IntAfterEquals(line, o.mechanismData);
        else if (Contains(line, "MEC_SENSC"))
            o.mechanismSensorCorrection = IntAfterEquals(line, o.mechanismSensorCorrection);
        else if (Contains(line, "MEC_RA_CRI"))
            o.mechanismRatioCriterion = FloatAfterEquals(line, o.mechanismRatioCriterion);
    }
}

// ReadPad sets no defaults for these, so an absent key keeps the engine's current trigger value.
// The two counts end up in 16 bits and must lie between -32768 and 32767 to be kept as written.
void ReadDetectionBlock(PadReading& r, PadLines& lines) {
    TriggerSettings& t = r.sensors.trigger;
    char line[256];
    while (lines.Next(line) && !Contains(line, "</")) {
        if (Contains(line, "SF_KHz"))
            t.SF_KHz = IntAfterEquals(line, t.SF_KHz);
        else if (Contains(line, "Trg_SN"))
            t.Trg_SN = WholeAfterEquals(line, t.Trg_SN);
        else if (Contains(line, "PreTrig"))
            t.PreTrig = IntAfterEquals(line, t.PreTrig);
        else if (Contains(line, "Depth"))
            t.Depth = IntAfterEquals(line, t.Depth);
        else if (Contains(line, "FWstep"))
            t.FWstep = IntAfterEquals(line, t.FWstep);
        else if (Contains(line, "minNum_S"))
            t.minNum_S = static_cast<std::int16_t>(IntAfterEquals(line, t.minNum_S));
        else if (Contains(line, "maxNum_N"))
            t.maxNum_N = static_cast<std::int16_t>(IntAfterEquals(line, t.maxNum_N));
    }
}

// Looks for a heading and hands the following lines to its reader, then goes on from where that
// one stopped. Lines that match no heading are passed over. False means a limit was exceeded, and
// ReadPad then discards the whole reading.
bool ReadBlocks(PadReading& r, PadLines& lines) {
    SensorSet& s = r.sensors;
    LocationOptions& o = r.options;
    char line[256];
    while (lines.Next(line)) {
        if (line[0] == '/' || line[0] == '!' || line[0] == '\n')
            continue;
        if (Contains(line, "[FAULTS]")) {
            if (!ReadFaults(r, lines))
                return false;
        } else if (Contains(line, "[FAULT-PLANE]")) {
            if (!ReadFaultPlane(r, lines))
                return false;
        } else if (Contains(line, "AE_OPT")) {
            // The values stand on the line after the heading. Once that line is there, a missing
            // key takes the default given here and not the engine's present value.
            if (lines.Next(line)) {
                o.a = ScanFloatAfterKey(line, "a=", 0.0f);
                o.q = ScanFloatAfterKey(line, "q=", 0.5f);
            }
        } else if (Contains(line, "FILTER_OPT")) {
            if (lines.Next(line)) {
                o.Fp = ScanFloatAfterKey(line, "Fp=", 0.0f);
                o.Fl = ScanFloatAfterKey(line, "Fl=", 0.1f);
                o.Fh = ScanFloatAfterKey(line, "Fh=", 2.0f);
                o.Fs = ScanFloatAfterKey(line, "Fs=", 5.0f);
                o.Ap = ScanFloatAfterKey(line, "Ap=", 0.5f);
                o.As = ScanFloatAfterKey(line, "As=", 5.0f);
            }
        } else if (Contains(line, "FLIATION-DIRECTION") || Contains(line, "FOLIATION-DIRECTION")) {
            // Takes one line for each element of the table whatever it holds, so a shorter list
            // would swallow the headings that follow.
            for (FoliationDirection& f : s.foliations) {
                if (!lines.Next(line))
                    break;
                float* v = f.values;
                std::sscanf(line, "%f %f %f %f %f %f %d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &f.flag);
            }
        } else if (Contains(line, "HOLE")) {
            const int count = ScanIntAfterKey(line, "num=", 0);
            if (count > kAeMaxHoles)
                return Fail(r, lines, "holes", kAeMaxHoles);
            s.holeCount = count < 0 ? 0 : count;
            // The heading's "num=" decides how many lines belong to the holes; the loop stops
            // early only at the end of the file.
            for (int h = 0; h < s.holeCount; ++h) {
                if (!lines.Next(line))
                    break;
                Hole& hole = s.holes[h];
                hole = {ScanFloatAfterKey(line, "x=", 0.0f), ScanFloatAfterKey(line, "y=", 0.0f),
                        ScanFloatAfterKey(line, "z1=", 0.0f), ScanFloatAfterKey(line, "z2=", 0.0f),
                        ScanFloatAfterKey(line, "d=", 0.0f)};
            }
        } else if (Contains(line, "<LOC_OPT")) {
            ReadLocationBlock(r, lines);
        } else if (Contains(line, "<MEC_OPT")) {
            ReadMechanismBlock(r, lines);
        } else if (Contains(line, "<EVT_DTECT_PAR")) {
            ReadDetectionBlock(r, lines);
        }
    }
    return true;
}

// The order of these lines is fixed and each is known by its position alone. A line without a
// readable number leaves the value copied from the engine, and the second line is read but not
// used.
bool ReadHead(PadReading& r, PadLines& lines) {
    SensorSet& s = r.sensors;
    char line[256] = "";
    lines.Next(line);
    s.title = line;
    TrimTrailing(s.title);
    lines.Next(line);
    // Leaving out the first letter lets both "Zone:" and "zone:" match.
    if (lines.Next(line))
        s.timeZone = ScanFloatAfterKey(line, "one:", 9.0f);
    if (lines.Next(line))
        std::sscanf(line, "%d", &s.samplingRate);
    if (lines.Next(line))
        std::sscanf(line, "%d", &s.recordLength);
    if (lines.Next(line))
        std::sscanf(line, "%d", &s.furtherCount);
    if (lines.Next(line))
        std::sscanf(line, "%d %d %d", &s.channelCount, &s.extraSensors, &s.extraPoints);
    if (s.channelCount > kAeMaxChannels)
        return Fail(r, lines, "channels", kAeMaxChannels);
    // Refused apart from the sum below, where a negative count could cancel one that is too large.
    if (s.channelCount < 0 || s.extraSensors < 0 || s.extraPoints < 0)
        return Fail(r, lines, "sensor lines", kAeMaxSensors);
    // Widening the first term makes the whole addition 64-bit, so two counts of 2000000000 can't
    // wrap round to a small or negative total.
    if (static_cast<std::int64_t>(s.channelCount) + s.extraSensors + s.extraPoints > kAeMaxSensors)
        return Fail(r, lines, "sensor lines", kAeMaxSensors);

    if (lines.Next(line)) {
        float a = s.largestSize, b = s.length, c = 0;
        int n = 0;
        const int read = std::sscanf(line, "%f %f %f %d", &a, &b, &c, &n);
        // Two numbers describe a cylinder by diameter and length: "50 100" gives shape 0,
        // largestSize 50 and length 100. Three describe a block by its sides: "100 60 50" gives
        // shape 1 and largestSize 100.
        if (read < 3) {
            // Fewer than two numbers keep the sizes that were not given.
            s.shape = 0;
            s.largestSize = s.sizeX = s.sizeY = a;
            s.length = b;
        } else {
            s.shape = 1;
            s.sizeX = a;
            s.sizeY = b;
            s.length = c;
            s.largestSize = std::max(a, b);
            // The words count only on a line with a fourth number, and then they override it.
            if (read == 4) {
                s.shape = n;
                if (Contains(line, "D-DIA"))
                    s.shape = 10;
                else if (Contains(line, "CUBE"))
                    s.shape = 4;
            }
        }
    }
    // -900 lies below the -360 that ReadSensors tests for, and so stands for "no azimuth given".
    float azimuth = -900, x0 = 0, y0 = 0, z0 = 0;
    if (lines.Next(line)) {
        // This line has two uses: the placing of the sensor coordinates when "Az=" appears,
        // otherwise the end piece velocity, whose two further numbers are dropped.
        if (Contains(line, "Az=")) {
            azimuth = ScanFloatAfterKey(line, "Az=", 0.0f);
            x0 = ScanFloatAfterKey(line, "X0=", 0.0f);
            y0 = ScanFloatAfterKey(line, "Y0=", 0.0f);
            z0 = ScanFloatAfterKey(line, "Z0=", 0.0f);
        } else {
            float unused1 = 0, unused2 = 0;
            std::sscanf(line, "%f %f %f", &s.endPieceVelocity, &unused1, &unused2);
        }
    }
    return ReadSensors(r, lines, azimuth, x0, y0, z0);
}

} // namespace

// Returns 1 on success and 0 on failure. Everything is read into a separate PadReading first, so a
// rejected file leaves the engine's set-up as it was. A 0 caused by OpenEventFile comes after the
// commit, when the new set-up is already in place.
int CAEHypo::ReadPad(const std::string& path, bool keepEventFile) {
    FileHandle file = OpenFile(path, "r");
    // A folder opens as a stream too, but it is no set-up file.
    struct stat st {};
    // Asks about the opened stream and not the path, so the check concerns the very file about to
    // be read. This exit shows no message, unlike a rejected set-up.
    if (!file || ::fstat(::fileno(file.get()), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    auto reading = std::make_unique<PadReading>();
    PadReading& r = *reading;
    // Starting from the engine's values is what lets an absent line or key mean "unchanged".
    r.sensors = sensors_;
    r.options = locationOptions_;
    r.pick = pickOptions_;
    PadLines lines(file.get());
    bool ok = ReadHead(r, lines) && ReadVelocityModel(r, lines);
    if (ok) {
        SensorSet& s = r.sensors;
        LocationOptions& o = r.options;
        const int c = s.channelCount;
        // The blocks are optional, so faults and holes of the former set-up would live on without
        // this reset. It has to stand between the head, which supplies the sizes and counts used
        // here, and ReadBlocks, which may override them.
        s.faultCount = 0;
        s.holeCount = 0;
        s.faultPlane = FaultPlane{0, 0, 0, 0, 0, s.length / 2, s.sizeX / 2};
        o.checkLength = s.recordLength;
        // Cut to whole numbers: 24 channels give 19 for the minimum, 9 each for up and down, and a
        // ratio criterion of 0.
        o.mechanismMinChannels = static_cast<int>(0.8 * c);
        o.mechanismMinUp = o.mechanismMinDown = static_cast<int>(0.4 * c);
        o.mechanismRatioCriterion = c < 25 ? 0.0f : 0.15f;
        ok = ReadBlocks(r, lines);
    }
    // An empty file, or one of blank lines, would set up nothing and leave an empty event file.
    if (ok && !lines.AnyText()) {
        r.error = "no set-up line";
        ok = false;
    }
    if (!ok) {
        platform::ShowMessage(path + ": " + r.error, platform::PromptIcon::Warning);
        return 0;
    }
    file.reset();

    sensors_ = r.sensors;
    locationOptions_ = r.options;
    pickOptions_ = r.pick;
    // Must follow both assignments above: it takes the limit just read and would be overwritten by
    // the copy of r.pick.
    pickOptions_.referenceMagnitude = locationOptions_.lowerMagnitude;
    padPath_ = path;
    headerSize_ = kAeHeaderSize;
    // 18 for each channel on top of the header; extra sensors and points add nothing.
    recordSize_ = kAeHeaderSize + 18 * sensors_.channelCount;
    // Leaving here also skips the symbol scale below, which then keeps its earlier value.
    if (keepEventFile)
        return 1;
    if (!OpenEventFile())
        return 0;
    const int events = GetEventCount();
    // The limits belong to the larger size: 1000 events still give 40, 1001 give 30.
    pickOptions_.symbolSizeScale = events <= 1000    ? 40.0f
                                   : events <= 5000  ? 30.0f
                                   : events <= 10000 ? 20.0f
                                                     : 10.0f;
    return 1;
}
