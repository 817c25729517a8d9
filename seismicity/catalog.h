#pragma once
// Earthquake catalogues: about thirty text layouts and the binary ".equ" file, read by name or URL
// into a time-ordered list of events, with the header keys (time zone, time correction, reference
// point, flags), an optional area, a near-duplicate check and the extent of what was read.
//
// Numbers are read in the C locale whatever the program's locale is.

#include <cstdint>
#include <list>
#include <memory>
#include <string>

// One catalogue event. A fresh record is all zero with angle -999 and omega -1.
struct CatalogEvent {
    std::int16_t year = 0;
    std::uint8_t month = 0;
    std::uint8_t day = 0;
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    float magnitude = 0.0f; // 0.1234 where a layout's magnitude column is missing
    float second = 0.0f;    // below 60 after the reader's normalisation
    float depth = 0.0f;     // km
    double latitude = 0.0;  // degrees, north positive
    double longitude = 0.0; // degrees, east positive, in (-180, 180] after the reader's wrap
    std::int16_t angle = -999;
    std::int16_t mark = 0; // a working mark of later analyses
    std::int16_t eventClass = 0;
    float errorEast = 0.0f;
    float errorNorth = 0.0f;
    float errorDepth = 0.0f;
    float omega = -1.0f;
};

// The event's Julian day, its fields read at the UTC offset (hours).
double CatalogEventJulianDay(const CatalogEvent& event, float offset = 0.0f);
// Sets the date and time fields from a Julian day written at the offset.
void SetCatalogEventTime(CatalogEvent& event, double julianDay, float offset = 0.0f);

// Events in time order, owned by the list.
using CatalogEventList = std::list<std::unique_ptr<CatalogEvent>>;

// An event is inside when west <= longitude <= east and south <= latitude <= north.
struct CatalogArea {
    float east = 0.0f;
    float west = 0.0f;
    float north = 0.0f;
    float south = 0.0f;
    bool Contains(double longitude, double latitude) const;
};

// Layout codes of ParseCatalogLine (0: recognised from the line itself).
enum CatalogLayout : int {
    kLayoutGeneral = 0,
    kLayoutPde = 1,
    kLayoutSlashDate = 2,
    kLayoutAnss = 22,
    kLayoutScsn = 26,
    kLayoutScecDc = 28,
    kLayoutZmap = 3,
    kLayoutCsi = 31,
    kLayoutMseisDepth = 40,
    kLayoutMseisHeight = 41,
    kLayoutAe = 50,
    kLayoutPs0 = 51,
    kLayoutLoc = 6,
    kLayoutHypoDdLonLat = 7,
    kLayoutHypoDd = 8,
    kLayoutGrow = 9,
    kLayoutIsoComma = 11,
    kLayoutHinet = 13,
};

// Flags of ReadCatalog's result word.
constexpr int kCatalogRead = 1;
constexpr int kCatalogTidal = 2;
constexpr int kCatalogEtas = 4;
constexpr int kCatalogNonParametric = 8;

// Reads the catalogue at path (file or URL) into events, which may already hold events: new ones are
// merged in time order and count towards maxEvents (below 1: 99999999) with the old ones. minimum and
// maximum receive the first and last events with the smallest and largest places, depth, magnitude
// and errors. timeZone (hours) is the zone of a file whose name and keys give none, and receives the
// zone of the times read: the file's, or 0 (UTC) after a time correction or for a zone beyond
// +-12 h, which both convert every event of the list to UTC. Events outside the area (when
// given) are skipped. Returns 0 when the file cannot be opened or the list is empty afterwards, else
// kCatalogRead plus kCatalogTidal and kCatalogEtas or kCatalogNonParametric as the file says.
// A file named with "CKTIME" is checked for events less than 5 s after the previous one; what was
// removed is reported through the prompter.
int ReadCatalog(const std::string& path, CatalogEventList& events, CatalogEvent& minimum,
                CatalogEvent& maximum, float* timeZone, const CatalogArea* area, int maxEvents);

// Parses one line of a layout into event (which should be fresh); the line is changed in place
// (separators are overwritten). reference: longitude and latitude of the reference point; x0, y0,
// z0: the reference offsets (m); startDay: Julian day of the relative layouts; ddmm: angles are
// degrees.minutes. 1 when the event is complete, 0 when the line is to be skipped.
int ParseCatalogLine(std::string& line, int layout, CatalogEvent& event, const double reference[2], double x0,
                     double y0, double z0, double startDay, bool ddmm);

// One tab-separated line of the program's own event listing; 1 or 0 as above.
int ParseEventListing(std::string& line, CatalogEvent& event);

// Writes the lines of the input (file or URL) to the output in reverse order. 0 when either cannot
// be opened, else 1.
int ReadEventList(const std::string& inputPath, const std::string& outputPath);
