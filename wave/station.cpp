/*
 * Copies station records field by field and fills one from a station text file. The reader
 * collects all values in locals that start from the current ones and assigns them together at the
 * end, so a rejected file changes nothing and an unreadable line keeps its old value. Lines are
 * recognised by their position as well as their key.
 */
#include "wave/station.h"

#include "core/text_scan.h"

#include <cstdio>
#include <cstring>
#include <new>

// Station text file, one value per line, each scanned with its own format:
//   1 any text holding "PONDRIX_STATION"     6 "SENSITIV=%f %s"
//   2 "NET    =%s"                            7 "Mfp_C   =%f"
//   3 "CODE   =%s"                            8 "RECORDER=%s"
//   4 "LOCATION=%f %f %f" (lon, lat, elev)    9 "AD_BIT  =%d"
//   5 "SENSOR  =%s"                          10 "NOTE    =%s" (one word)
// The first line is read up to 256 characters, the others up to 128; a missing or unreadable line
// leaves its value as it was.

CStationObj::CStationObj(const std::string& net, const std::string& code)
    : NET(net), CODE(code), stationId(net + code) {}

// A new field of the class has to be added here by hand, or copies silently lose it. Copying a
// station onto itself returns early and so leaves its counters uncleared.
CStationObj& CStationObj::CopyFrom(const CStationObj& other) {
    if (this == &other)
        return *this;
    NET = other.NET;
    CODE = other.CODE;
    stationId = other.stationId;
    longitude = other.longitude;
    latitude = other.latitude;
    elevation = other.elevation;
    stationKind = other.stationKind;
    AD_BIT = other.AD_BIT;
    SENSITIV = other.SENSITIV;
    gainA = other.gainA;
    gainB = other.gainB;
    Mfp_C = other.Mfp_C;
    pickP = other.pickP;
    ampP = other.ampP;
    pickS = other.pickS;
    ampS = other.ampS;
    auxA = other.auxA;
    auxB = other.auxB;
    distance = other.distance;
    azimuth = other.azimuth;
    spare1 = other.spare1;
    spare2 = other.spare2;
    std::memcpy(locationCode, other.locationCode, sizeof locationCode);
    std::memcpy(componentName, other.componentName, sizeof componentName);
    extraA = other.extraA;
    extraB = other.extraB;
    fromFile = other.fromFile;
    stationFlag2 = other.stationFlag2;
    stationFlag3 = other.stationFlag3;
    SENSOR = other.SENSOR;
    sensitivityUnit = other.sensitivityUnit;
    RECORDER = other.RECORDER;
    NOTE = other.NOTE;
    noteExtra = other.noteExtra;
    marked = other.marked;
    counters[0] = counters[1] = counters[2] = 0;
    return *this;
}

// The copy constructor is deleted, so a blank station is built and then filled. Fields that
// CopyFrom leaves out have their class defaults in the clone, not the values of the source.
std::unique_ptr<CStationObj> CStationObj::Clone(const CStationObj& other) {
    std::unique_ptr<CStationObj> copy(new (std::nothrow) CStationObj("", ""));
    if (copy)
        copy->CopyFrom(other);
    return copy;
}

namespace {
// One word after the format's key, or false.
bool ScanWord(const char* line, const char* format, std::string& out) {
    // Room for 128 characters and the terminator, so each format passed in must limit its word to
    // %128s. The scan stops at white space: "NOTE    =near river" yields "near".
    char word[129];
    if (std::sscanf(line, format, word) != 1)
        return false;
    out = word;
    return true;
}
} // namespace

int CStationObj::ReadStationFile(const std::string& path) {
    QZ_TextFile file;
    if (!file.Open(path, kOpenRead))
        return 0;
    char line[257];
    if (!file.ReadString(line, 257) || !std::strstr(line, "PONDRIX_STATION"))
        return 0;

    std::string net = NET, code = CODE, sensor = SENSOR, unit = sensitivityUnit, recorder = RECORDER,
                note = NOTE;
    float lon = longitude, lat = latitude, elev = elevation, sens = SENSITIV, mfp = Mfp_C;
    int adBits = AD_BIT;
    // Each call uses up one line, whether or not its scan succeeds. A line with a wrong key
    // therefore loses only its own value, while a line left out of the file shifts all later ones
    // out of step with their formats.
    auto next = [&](char* buffer) { return file.ReadString(buffer, 129) != nullptr; };

    if (next(line))
        ScanWord(line, "NET    =%128s", net);
    if (next(line))
        ScanWord(line, "CODE   =%128s", code);
    if (next(line)) {
        float x, y, z;
        // The location changes only as a whole: a line with two readable numbers keeps the old
        // longitude, latitude and elevation.
        if (std::sscanf(line, "LOCATION=%f %f %f", &x, &y, &z) == 3) {
            lon = x;
            lat = y;
            elev = z;
        }
    }
    if (next(line))
        ScanWord(line, "SENSOR  =%128s", sensor);
    if (next(line)) {
        float s;
        char word[129];
        const int got = std::sscanf(line, "SENSITIV=%f %128s", &s, word);
        // The number counts without a unit, in which case the old unit stays.
        if (got >= 1)
            sens = s;
        if (got == 2)
            unit = word;
    }
    if (next(line)) {
        float m;
        if (std::sscanf(line, "Mfp_C   =%f", &m) == 1)
            mfp = m;
    }
    if (next(line))
        ScanWord(line, "RECORDER=%128s", recorder);
    if (next(line)) {
        int bits;
        if (std::sscanf(line, "AD_BIT  =%d", &bits) == 1)
            adBits = bits;
    }
    if (next(line))
        ScanWord(line, "NOTE    =%128s", note);

    NET = net;
    CODE = code;
    // The identifier is derived, so it must be rebuilt whenever NET or CODE changes;
    // UpdateStations matches traces to stations by this text.
    stationId = NET + CODE;
    longitude = lon;
    latitude = lat;
    elevation = elev;
    SENSOR = sensor;
    SENSITIV = sens;
    sensitivityUnit = unit;
    Mfp_C = mfp;
    RECORDER = recorder;
    AD_BIT = static_cast<std::int16_t>(adBits);
    NOTE = note;
    // Set once the marker line has been accepted, even when none of the value lines could be read.
    fromFile = 1;
    return 1;
}
