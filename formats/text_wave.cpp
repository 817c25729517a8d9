/*
 * Reads waveform records from several text layouts and writes two of them back. Read passes a path
 * down to ReadTextWaveSource, which picks a layout by the file's extension, then by its path, then
 * by marks in its first 20 lines. The layout readers bound the declared size by the bytes left,
 * fill a private header copy and trace list, and hand these to the caller only on success, so a
 * failed read leaves the caller's record as it was. Read then commits the result to the object.
 * The two writers build lines in memory and send them through SaveThroughTemporary.
 */
#include "formats/text_wave.h"

#include "core/byte_order.h"
#include "core/paths.h"
#include "core/save_file.h"
#include "core/text.h"
#include "core/text_scan.h"
#include "core/time_calendar.h"
#include "formats/format_parts.h"
#include "formats/reader_kit.h"
#include "formats/seg2.h"
#include "formats/trace_commit.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

// A file beside the one read, whole as text; false when it cannot be opened or read.
bool LoadText(const std::string& path, std::string& out) {
    ByteSource source;
    return source.OpenFile(path) && ReadWholeText(source, out);
}

bool Holds(const std::string& line, const char* key) {
    return line.find(key) != std::string::npos;
}

// A line too short for the index gives an empty string, so the sscanf and strtod calls on the
// result simply find nothing. The pointer goes into the line itself and is valid only until that
// line is changed or read anew.
const char* From(const std::string& line, std::size_t index) {
    return line.size() > index ? line.c_str() + index : "";
}

// Tab-separated values after a position of the line, one per trace in order.
template <class Store>
void PerTrace(const std::string& line, std::size_t index, TraceList& traces, Store store) {
    // Separators before a value are skipped, so the index may point at the tab after the key or
    // just past it: in "RCV_X" plus a tab, 5 and 6 give the same first value. A value ends only at
    // a tab, so names may hold blanks. A line with fewer values than traces leaves the remaining
    // traces untouched.
    const char* p = From(line, index);
    for (auto& t : traces) {
        while (*p == '\t' || *p == ' ')
            ++p;
        if (!*p)
            return;
        const char* end = std::strchr(p, '\t');
        const std::string field = end ? std::string(p, end) : std::string(p);
        store(*t, field);
        if (!end)
            return;
        p = end + 1;
    }
}

// Leaves v alone when the field does not start with a number, which lets callers keep a trace's
// present value. Text after the number is ignored.
bool ScanDouble(const std::string& field, double& v) {
    char* end = nullptr;
    const double d = std::strtod(field.c_str(), &end);
    if (end == field.c_str())
        return false;
    v = d;
    return true;
}

// Expects lines to stand just past the CHANNELS line and h.traceCount to count the declared
// channels already. The text must be the very string that lines walks, because binary samples are
// taken from it at the offset lines.At(). Each trace is a run of keyword lines closed by a SAMPLES
// line, then its samples.
int KeywordText(const std::string& path, const std::string& text, TextLines& lines, FileHeader& h,
                TraceList& read, int channels, bool binary) {
    ReadReporter reporter(path);
    // Taking channels off the count gives the traces held before this file, and the test is
    // whether the new ones still fit beside them. The count is tested first, so a number of
    // channels that was capped at 32767 by the caller is refused before the subtraction matters.
    if (h.traceCount > kMaxTraces || channels > kMaxTraces - (h.traceCount - channels)) {
        reporter.Fail(-1, "CHANNELS", path + ": more channels than a record holds");
        return 0;
    }
    std::string line;
    for (int c = 0; c < channels; ++c) {
        auto t = NewTraceOrThrow(1024);
        // Stays -1 when the text runs out before a SAMPLES line or no number follows that word.
        // Either case ends the loop below and keeps the traces read so far, so a file cut short
        // still yields its complete part.
        long long count = -1;
        while (lines.Next(line)) {
            if (Holds(line, "SAMPLES")) {
                std::sscanf(From(line, line.find("SAMPLES") + 7), "%lld", &count);
                break;
            }
            ParseSeg2TraceKeyword(line.c_str(), t.get());
        }
        if (count < 0)
            break; // the file ended before the trace's samples
        // Every sample takes at least a byte of the file (two for binary samples).
        if (count > INT_MAX || static_cast<std::uint64_t>(count) * (binary ? 2u : 1u) > lines.Left()) {
            reporter.Fail(static_cast<std::int64_t>(lines.At()), "SAMPLES",
                          path + ": " + std::to_string(count) + " samples do not fit the file");
            return 0;
        }
        const int n = static_cast<int>(count);
        // An allocation that fails for zero samples is no error, since such a trace is dropped
        // further down. For a real count it becomes bad_alloc, which QZ_WaveDataTxt::Read turns
        // into a result of 0.
        if (!t->Allocate(n) && n > 0)
            throw std::bad_alloc();
        t->GetHeader().SAMPLES = n;
        float* v = t->GetSamples();
        if (binary) {
            // Binary samples start on the byte after the SAMPLES line, two bytes each with the low
            // byte first. The size test above has already made sure that 2 x n bytes are left, so
            // the loop needs no bound of its own.
            const unsigned char* b = reinterpret_cast<const unsigned char*>(text.data()) + lines.At();
            for (int k = 0; k < n; ++k)
                v[k] = static_cast<std::int16_t>(LoadLE16(b + 2 * k));
            // The samples may contain bytes that look like line ends, so the position is moved
            // over them by count, not by searching. The extra Next then takes what is left of that
            // line, so that the following trace starts on its own first keyword.
            lines.MoveTo(lines.At() + 2u * n);
            lines.Next(line);
        } else {
            for (int k = 0; k < n && lines.Number(v[k]); ++k) {
            }
        }
        t->UpdateRange(false);
        if (n > 0)
            read.push_back(std::move(t));
    }
    // Replaces the declared channels by the traces really kept, since empty traces and those past
    // the end of the file are not in the list. With 3 traces held before, 12 declared and 10 read,
    // the count goes from 15 to 13.
    h.traceCount = static_cast<std::int16_t>(h.traceCount - channels + static_cast<int>(read.size()));
    return 1;
}

} // namespace

// ---- TXT-TAB ----

int ReadTxtTabFile(const std::string& text, std::size_t at, FileHeader* header, TraceList* traces, int count,
                   int S, bool noLeadingColumn, const std::string& path) {
    ReadReporter reporter(path);
    TextLines lines(text, at);
    // A table value takes at least one byte, so count x S may not exceed the bytes left; this
    // stops a false size in the first line from asking for huge traces. The product is taken in 64
    // bits because two large ints would overflow 32.
    if (count < 1 || S < 1 || header->traceCount + count > kMaxTraces ||
        static_cast<std::uint64_t>(count) * static_cast<std::uint64_t>(S) > lines.Left()) {
        reporter.Fail(static_cast<std::int64_t>(at), "TXT-TAB",
                      path + ": a table of " + std::to_string(count) + " traces of " + std::to_string(S) +
                          " samples does not fit the file");
        return 0;
    }
    FileHeader h = *header;
    TraceList read;
    for (int i = 0; i < count; ++i) {
        // All traces exist before the header rows are read, because those rows hold one value per
        // trace and need somewhere to put it. Channel numbers carry on from the record's count:
        // with 3 traces held, the new ones are 3, 4 and so on.
        read.push_back(NewTraceOrThrow(S));
        read.back()->SetChannelNumber(static_cast<std::uint16_t>(header->traceCount + i));
    }
    std::string line;
    // One byte more than the 255 characters the forms below let sscanf store, for the closing
    // zero. The two numbers must change together.
    char word[256];
    const char* forms[4] = {"DATE %255s", "TIME %255s", "UNIT %255s", "PUNIT %255s"};
    char* fields[4] = {h.ACQUISITION_DATE, h.ACQUISITION_TIME, h.TIMEUNITS, h.WAVEUNITS};
    const std::size_t widths[4] = {sizeof h.ACQUISITION_DATE, sizeof h.ACQUISITION_TIME, sizeof h.TIMEUNITS,
                                   sizeof h.WAVEUNITS};
    // The four lines are taken by position, one form per line, and a line that does not match its
    // form is used up without setting its field. A blank in a form matches a tab as well. Only the
    // first word of the value is taken, since %s stops at white space.
    for (int k = 0; k < 4 && lines.Next(line); ++k)
        if (std::sscanf(line.c_str(), forms[k], word) == 1)
            SetHeaderText(fields[k], widths[k], word);
    // Sets one numeric header value per trace from the current row. The index is the key's length
    // plus one for the tab, as in 6 for RCV_X or 11 for S.INTERVAL. A field that is no number
    // leaves its trace's value alone.
    auto numbers = [&](std::size_t index, auto set) {
        PerTrace(line, index, read, [&](QZ_WaveTrace& t, const std::string& f) {
            double v;
            if (ScanDouble(f, v))
                set(t.GetHeader(), v);
        });
    };
    // The SAMPLES row ends the header, and the table's first row must follow it directly. Keys are
    // looked for anywhere in the line and the first match in the chain wins, so a new key that
    // contains an older one has to be tested before it. Lines with no key of the chain go to the
    // SEG-2 keyword parser.
    while (lines.Next(line) && !Holds(line, "SAMPLES")) {
        if (Holds(line, "NOTES"))
            SetHeaderText(h.NOTE, ScanQuotedAfterKey(line.c_str(), "\t", ""));
        else if (Holds(line, "COMMENTS"))
            SetHeaderText(h.COMMENTS, ScanQuotedAfterKey(line.c_str(), "\t", ""));
        else if (Holds(line, "RCV_NOTE"))
            SetHeaderText(h.RCV_NOTE, ScanQuotedAfterKey(line.c_str(), "\t", ""));
        else if (Holds(line, "ELAPSE") || Holds(line, "LAPSE")) {
            double x;
            const char* from = From(line, Holds(line, "ELAPSE") ? 7 : 6);
            // The range test keeps the whole seconds inside 32 unsigned bits, as converting a
            // larger or negative double would be undefined; a NaN fails it too.
            if (std::sscanf(from, "%lf", &x) == 1 && x >= 0.0 && x < 4294967296.0) {
                const double whole = std::floor(x);
                h.TIME_SEC_USEC[0] = static_cast<std::uint32_t>(whole);
                // Rounding can reach a full million microseconds, which would not be a valid
                // fraction, so it is capped. For 12.9999997 the fraction rounds to 1000000 and is
                // stored as 999999, while the seconds stay 12.
                h.TIME_SEC_USEC[1] =
                    static_cast<std::uint32_t>(std::min(999999.0, std::round((x - whole) * 1000000.0)));
            }
        } else if (Holds(line, "CHNID"))
            PerTrace(line, 6, read,
                     [](QZ_WaveTrace& t, const std::string& f) { SetHeaderText(t.GetHeader().LINE_ID, f); });
        else if (Holds(line, "RCV_X"))
            numbers(6, [](TraceHeader& t, double v) { t.RECEIVER_LOCATION[0] = v; });
        else if (Holds(line, "RCV_Y"))
            numbers(6, [](TraceHeader& t, double v) { t.RECEIVER_LOCATION[1] = v; });
        else if (Holds(line, "RCV_Z"))
            numbers(6, [](TraceHeader& t, double v) { t.RECEIVER_LOCATION[2] = v; });
        else if (Holds(line, "DESCALE"))
            numbers(8, [](TraceHeader& t, double v) { t.DESCALING_FACTOR = v; });
        else if (Holds(line, "MAX"))
            numbers(4, [](TraceHeader& t, double v) { t.MAX = v; });
        else if (Holds(line, "MIN"))
            numbers(4, [](TraceHeader& t, double v) { t.MIN = v; });
        else if (Holds(line, "AVG"))
            numbers(4, [](TraceHeader& t, double v) { t.AVG = v; });
        else if (Holds(line, "S.INTERVAL"))
            numbers(11, [](TraceHeader& t, double v) { t.SAMPLE_INTERVAL = v; });
        else if (Holds(line, "DELAY"))
            numbers(6, [](TraceHeader& t, double v) { t.DELAY = v; });
        else if (Holds(line, "STACK"))
            numbers(6, [](TraceHeader& t, double v) {
                // The value is cut to a whole number and limited to the 16-bit range before the
                // cast, because converting a double outside that range is undefined: 40000 becomes
                // 32767, and 3.9 becomes 3.
                t.STACK = static_cast<std::int16_t>(std::clamp(std::trunc(v), -32768.0, 32767.0));
            });
        else
            ParseSeg2FileKeyword(line.c_str(), &h);
    }
    // Each line gets a scanner of its own, so a row with too few numbers cannot borrow from the
    // next one and shift the rest of the table. The leading number of a row is read only to step
    // over it; tables marked TXT-TAB1 have none.
    for (int r = 0; r < S && lines.Next(line); ++r) {
        TextLines row(line, 0);
        float v = 0;
        if (!noLeadingColumn)
            row.Number(v);
        for (auto& t : read)
            if (!row.Number(t->GetSamples()[r]))
                break;
    }
    for (auto& t : read)
        t->UpdateRange(false);
    h.traceCount = static_cast<std::int16_t>(header->traceCount + count);
    *header = h;
    for (auto& t : read)
        traces->push_back(std::move(t));
    return 1;
}

// ---- ".par" ----

int ReadParFile(const std::string& path, FileHeader* header, TraceList* traces) {
    ByteSource source;
    if (!source.OpenFile(path))
        return 0;
    return ReadParSource(source, header, traces);
}

// Takes the parameters from fixed line numbers, counted from 1, and the samples from the ".txt"
// file of the same name beside it. Adds at most one trace. Fails, with header and traces
// unchanged, when either file cannot be read or the sample count does not suit the data.
int ReadParSource(const ByteSource& source, FileHeader* header, TraceList* traces) {
    const std::string& path = source.Name();
    std::string text;
    if (!ReadWholeText(source, text))
        return 0;
    TextLines lines(text, 0);
    std::string line[29];
    for (int k = 1; k <= 28; ++k)
        lines.Next(line[k]);
    auto textOf = [&](int k) { return ScanStringAfterKey(line[k].c_str(), ":", "udef"); };
    auto numberOf = [&](int k, double fallback) {
        return ScanDoubleAfterKey(line[k].c_str(), ":", fallback);
    };
    const std::string A = textOf(1), B = textOf(2), C = textOf(6);
    const double y = numberOf(7, 0), x = numberOf(8, 0);
    const double F = numberOf(13, 1.0), G = numberOf(14, 1.0), H = numberOf(16, 1.0), D = numberOf(28, 1.0);
    const std::string date = line[27].substr(0, 8);
    const std::string time = line[27].size() > 8 ? line[27].substr(8) : std::string();
    const std::string samplesPath = ReplaceExtension(path, "txt");
    std::string data;
    if (!LoadText(samplesPath, data))
        return 0;
    // The sample count is the product with its fraction cut off: 2.5 x 100.5 is 251.25 and gives
    // 251. It stays a double until it is checked, and the check is written as a negated range so
    // that a NaN fails it; only then is the cast to int defined.
    const double n = std::trunc(D * F);
    ReadReporter reporter(path);
    if (!(n >= 0.0 && n <= static_cast<double>(data.size())) || header->traceCount >= kMaxTraces) {
        reporter.Fail(-1, "D", path + ": " + std::to_string(n) + " samples do not fit " + samplesPath);
        return 0;
    }
    FileHeader h;
    SetHeaderText(h.TIMEUNITS, "Time, sec");
    SetHeaderText(h.ACQUISITION_DATE, date);
    SetHeaderText(h.ACQUISITION_TIME, time);
    // A record that already holds traces keeps its own header, and only an empty one takes the
    // date, time and units of this file.
    if (header->traceCount != 0) {
        h = *header;
    }
    auto t = NewTraceOrThrow(static_cast<int>(n));
    TraceHeader& th = t->GetHeader();
    th.DESCALING_FACTOR = G / H;
    th.CHANNEL_NUMBER = 0;
    t->SetReceiverXyz(x, y, 0);
    SetHeaderText(th.LINE_ID, A + " " + B + " " + C);
    t->SetNote("O.File:" + samplesPath);
    TextLines values(data, 0);
    for (int k = 0; k < static_cast<int>(n) && values.Number(t->GetSamples()[k]); ++k) {
    }
    t->UpdateRange(false);
    if (n < 1)
        return 0; // no samples, no trace
    h.traceCount = static_cast<std::int16_t>(header->traceCount + 1);
    *header = h;
    traces->push_back(std::move(t));
    return 1;
}

// ---- Strong-motion and borehole-network texts ----

namespace {

// The station of the two readers: sensor "unknown", sensitivity 1 gal, 24 A/D bits.
std::unique_ptr<CStationObj> TextStation(const std::string& net, const std::string& code) {
    auto s = std::make_unique<CStationObj>(net, code);
    s->stationId = net + code;
    s->SENSOR = "unknown";
    s->SENSITIV = 1.0f;
    s->sensitivityUnit = "gal";
    s->Mfp_C = 0.0f;
    s->AD_BIT = 24;
    return s;
}

// Latitude from column 25 and longitude from column 35, negative for 'S' in column 34 or 'W' in
// column 44.
void LatitudeLongitude(const std::string& line, float& latitude, float& longitude) {
    latitude = longitude = 0.0f;
    std::sscanf(From(line, 25), "%f", &latitude);
    std::sscanf(From(line, 35), "%f", &longitude);
    if (line.size() > 34 && (line[34] == 'S' || line[34] == 's'))
        latitude = -latitude;
    if (line.size() > 44 && (line[44] == 'W' || line[44] == 'w'))
        longitude = -longitude;
}

} // namespace

// Starts on the line after the title, so line[1] is the first one below it, and the samples begin
// right after line[17]. Adds three traces that share one station.
int ReadStrongMotionText(const std::string& text, std::size_t at, FileHeader* header, TraceList* traces,
                         StationList* stations, const std::string& path) {
    TextLines lines(text, at);
    std::string line[18];
    for (int k = 1; k <= 17; ++k)
        lines.Next(line[k]);
    float epiLat, epiLon, lat, lon;
    LatitudeLongitude(line[3], epiLat, epiLon);
    const float depth = ScanFloatAfterKey(line[4].c_str(), ":", 0.0f);
    const float magnitude = ScanFloatAfterKey(line[5].c_str(), ":", 0.0f);
    const std::string code = ScanStringAfterKey(line[6].c_str(), ":", "");
    LatitudeLongitude(line[7], lat, lon);
    const float altitude = ScanFloatAfterKey(line[8].c_str(), ":", 0.0f);
    std::string recorder = ScanStringAfterKey(line[9].c_str(), ":", "");
    recorder += "RECORDER SERIAL NO:" + ScanStringAfterKey(line[10].c_str(), ":", "");
    DateTimeFields start;
    ParseDateTime(From(line[11], 25), start);
    const double startDays = JulianDay(start, 0.0f);
    const int n = ScanIntAfterKey(line[12].c_str(), ":", 0);
    const float interval = ScanFloatAfterKey(line[13].c_str(), ":", 0.0f);
    ReadReporter reporter(path);
    // Three columns need at least three bytes per sample, which bounds n before anything is
    // allocated. An unreadable count falls back to 0 and is refused here as well.
    if (n < 1 || static_cast<std::uint64_t>(n) * 3u > lines.Left() || header->traceCount + 3 > kMaxTraces) {
        reporter.Fail(static_cast<std::int64_t>(lines.At()), "N",
                      path + ": " + std::to_string(n) + " samples do not fit the file");
        return 0;
    }
    auto station = TextStation("", code);
    station->longitude = lon;
    station->latitude = lat;
    station->elevation = altitude;
    station->RECORDER = recorder;
    TraceList read;
    const char* const components[3] = {"  E", "  N", "  Z"};
    for (int c = 0; c < 3; ++c) {
        auto t = NewTraceOrThrow(n);
        TraceHeader& h = t->GetHeader();
        t->SetStation(station.get());
        SetHeaderText(h.UNIT, "gal");
        h.CHANNEL_NUMBER = static_cast<std::uint16_t>(c);
        t->SetReceiverXyz(lon, lat, altitude);
        t->SetSourceXyz(epiLon, epiLat, depth);
        h.SOU_MAG = magnitude;
        h.FORMAT = 4;
        h.SAMPLE_INTERVAL = interval;
        h.DELAY = 0;
        h.TIME_BEGIN = startDays;
        SetHeaderText(h.CHANNEL_NAME, components[c]);
        SetHeaderText(h.LINE_ID, code + ":" + components[c]);
        t->SetNote(recorder);
        read.push_back(std::move(t));
    }
    // The columns are north-south, east-west, up-down.
    const int column[3] = {1, 0, 2};
    // The traces were made in the order E, N, Z, so a row of 1, 2, 3 puts 1 in the second trace, 2
    // in the first and 3 in the third.
    for (int k = 0; k < n; ++k)
        for (int c = 0; c < 3; ++c)
            if (!lines.Number(read[column[c]]->GetSamples()[k]))
                k = n;
    FileHeader h;
    for (auto& t : read)
        t->UpdateRange(false);
    // Of the caller's header only the trace count is carried over; the other fields come from the
    // fresh one.
    h.traceCount = static_cast<std::int16_t>(header->traceCount + 3);
    *header = h;
    for (auto& t : read)
        traces->push_back(std::move(t));
    // Moving the unique_ptr does not move the station itself, so the address given to SetStation
    // above remains right as long as the list keeps the station.
    stations->push_back(std::move(station));
    return 1;
}

namespace {

struct BoreholeStation {
    const char* code;
    double longitude, latitude, elevation, v;
};
const BoreholeStation kBoreholeStations[7] = {
    {"OT2", 7.604593, 47.579121, 2535.2014, 1200}, {"OT1", 7.604136, 47.577320, 294.8165, 38},
    {"HAL", 7.593291, 47.606876, 342.3525, 58},    {"STJ", 7.569316, 47.574684, 103.7563, 40},
    {"SCH", 7.569458, 47.551396, 322.3147, 63},    {"RI2", 7.658195, 47.593613, 975.4141, 86},
    {"BA1", 7.593619, 47.586159, 4470.1240, 500}};
const char* const kBoreholeComponents[4] = {"SHE", "SHN", "SHZ", "SHH"};
// Laid out as six stations for the first component, then six for the second and six for the third.
// Station k uses entries k, 6 + k and 12 + k: for OT1, k = 1, these are 0.611, 0.567 and 0.589.
// The order of stations must match the table above.
const double kBoreholeFactors[18] = {0.612, 0.611, 0.600, 0.609, 0.591, 0.531, 0.578, 0.567, 0.536,
                                     0.654, 0.609, 0.609, 0.649, 0.589, 0.592, 0.576, 0.608, 0.637};

// What the header lines of a borehole-network text say, up to its "EOH" line.
struct BoreholeHeader {
    std::string recorded;
    int frequency = 1000, length = 6000, year = 0, month = 0, day = 0, hour = 0, minute = 0;
    float second = 0;
};

// Leaves lines just past the EOH line, where the samples start. A key that is missing or has no
// number keeps its default, such as 1000 for the frequency. Without an EOH line the whole text is
// used up and the caller's size test then refuses the file.
BoreholeHeader ReadBoreholeHeader(TextLines& lines) {
    BoreholeHeader b;
    std::string line;
    while (lines.Next(line) && !Holds(line, "EOH")) {
        if (Holds(line, "nal_filename="))
            b.recorded = line.substr(line.find('=') + 1);
        else if (Holds(line, "data_length="))
            std::sscanf(line.c_str() + line.find('=') + 1, "%d", &b.length);
        else if (Holds(line, "date="))
            std::sscanf(From(line, 6), "%4d/%2d/%2d", &b.year, &b.month, &b.day);
        else if (Holds(line, "time=")) {
            // Both separators of the time are overwritten with colons, so that one form reads it
            // whatever the file puts there. Hours stand at 6, minutes at 9 and seconds from 12,
            // which makes 8 and 11 the separators; the length test keeps both writes inside the
            // line.
            if (line.size() > 11)
                line[8] = line[11] = ':';
            std::sscanf(From(line, 6), "%2d:%2d:%f", &b.hour, &b.minute, &b.second);
        } else if (Holds(line, "sampling_frequency="))
            std::sscanf(line.c_str() + line.find('=') + 1, "%d", &b.frequency);
    }
    return b;
}

struct BoreholeEvent {
    float depth = 0, magnitude = 0;
    double latitude = 0, longitude = 0;
};

// The event from the catalogue line naming the recorded file (none without a catalogue beside the
// data file's folder or a line of it).
BoreholeEvent ReadBoreholeEvent(const std::string& path, const std::string& recorded) {
    BoreholeEvent e;
    std::string catalogue;
    if (recorded.empty() || !LoadText(GetFolderOfPath(path) + "../Vazed_Cat.txt", catalogue))
        return e;
    TextLines cat(catalogue, 0);
    std::string row;
    while (cat.Next(row))
        if (Holds(row, recorded.c_str())) {
            int y, mo, d, ho, mi;
            float s = 0;
            // The row is taken to begin with the file name, so the numbers are read from as many
            // characters in as the name is long. The first six, the date and time, are read only
            // to get past them. Values the row does not give stay 0.
            std::sscanf(From(row, recorded.size()), "%d %d %d %d %d %f %lf %lf %f %f", &y, &mo, &d, &ho, &mi,
                        &s, &e.latitude, &e.longitude, &e.depth, &e.magnitude);
            break;
        }
    return e;
}

// Builds all seven stations although the traces use six, and keeps the table's order, on which
// BoreholeTraces relies when it indexes this list. The table's v goes in as it is and times 1.5:
// 1200 gives 1200 and 1800.
StationList BoreholeStations() {
    StationList own;
    for (const BoreholeStation& b : kBoreholeStations) {
        auto st = TextStation("BS", b.code);
        st->longitude = static_cast<float>(b.longitude);
        st->latitude = static_cast<float>(b.latitude);
        st->elevation = static_cast<float>(b.elevation);
        st->extraA = static_cast<float>(b.v);
        st->extraB = static_cast<float>(1.5 * b.v);
        own.push_back(std::move(st));
    }
    return own;
}

// The 18 traces, three components of the first six stations, without their samples yet.
TraceList BoreholeTraces(StationList& own, const BoreholeHeader& b, const BoreholeEvent& e, double days,
                         bool velocity) {
    TraceList read;
    for (int i = 0; i < 18; ++i) {
        // Three traces in a row belong to one station: trace 7 is station 2, HAL, and component 7
        // % 3 = 1, SHN. The caller must have checked that the length and the frequency are above
        // 0, because one sizes the traces and the other is a divisor.
        const int k = i / 3;
        auto t = NewTraceOrThrow(b.length);
        TraceHeader& th = t->GetHeader();
        own[k]->marked = 1;
        t->SetStation(own[k].get());
        SetHeaderText(th.UNIT, "mm/s");
        th.CHANNEL_NUMBER = static_cast<std::uint16_t>(i);
        t->SetReceiverXyz(kBoreholeStations[k].longitude, kBoreholeStations[k].latitude,
                          kBoreholeStations[k].elevation);
        t->SetSourceXyz(e.longitude, e.latitude, e.depth);
        th.SOU_MAG = e.magnitude;
        th.FORMAT = 4;
        th.SAMPLE_INTERVAL = 1.0 / b.frequency;
        th.TIME_BEGIN = days;
        th.DESCALING_FACTOR = velocity ? 1.0 : 1e-6;
        SetHeaderText(th.CHANNEL_NAME, kBoreholeComponents[i % 3]);
        SetHeaderText(th.LINE_ID, std::string(kBoreholeStations[k].code) + kBoreholeComponents[i % 3]);
        read.push_back(std::move(t));
    }
    return read;
}

// Rows of 22 numbers, the first 18 columns to the traces; the first station's columns are E, N, Z for
// velocities, else Z, E, N.
void ReadBoreholeSamples(TextLines& lines, TraceList& read, int length, bool velocity) {
    // Gives the trace for each of the first three columns. For accelerations the columns come as
    // Z, E, N, so column 0 goes to trace 2, column 1 to trace 0 and column 2 to trace 1. The later
    // stations need no such map here.
    const int first[3] = {velocity ? 0 : 2, velocity ? 1 : 0, velocity ? 2 : 1};
    for (int r = 0; r < length; ++r) {
        float v[22] = {};
        int got = 0;
        // All 22 numbers are read though only 18 are used; leaving out the last four would make
        // the next row start in the wrong column. A last row that breaks off is padded with zeros,
        // and a row without any number ends the table.
        while (got < 22 && lines.Number(v[got]))
            ++got;
        if (got == 0)
            break;
        for (int c = 0; c < 3; ++c)
            read[first[c]]->GetSamples()[r] = v[c];
        for (int c = 3; c < 18; ++c)
            read[c]->GetSamples()[r] = v[c];
    }
}

// Accelerations: each station's components scaled by its factors, and those of the stations after
// the first turned from the sensors' axes to E, N, Z.
void ScaleAndTurnBoreholeComponents(TraceList& read, int length) {
    for (int k = 0; k < 6; ++k) {
        float* a = read[3 * k]->GetSamples();
        float* b = read[3 * k + 1]->GetSamples();
        float* c = read[3 * k + 2]->GetSamples();
        for (int r = 0; r < length; ++r) {
            a[r] = static_cast<float>(a[r] * kBoreholeFactors[k]);
            b[r] = static_cast<float>(b[r] * kBoreholeFactors[6 + k]);
            c[r] = static_cast<float>(c[r] * kBoreholeFactors[12 + k]);
            // The first station's columns were already put in E, N, Z order by
            // ReadBoreholeSamples, so it is scaled but not turned.
            if (k == 0)
                continue;
            // The three scaled values are copied first, since each result needs all of them and
            // the lines below overwrite them. The three combinations are at right angles and of
            // unit length, so the turn keeps the size of the motion: equal inputs 1, 1, 1 give 0,
            // 0 and about 1.732, the square root of 3.
            const double x = a[r], y = b[r], z = c[r];
            a[r] = static_cast<float>((2 * x - y - z) / std::sqrt(6.0));
            b[r] = static_cast<float>((y - z) * std::sqrt(3.0) / std::sqrt(6.0));
            c[r] = static_cast<float>((x + y + z) * std::sqrt(2.0) / std::sqrt(6.0));
        }
    }
}

} // namespace

int ReadKeyValueText(const std::string& path, FileHeader* header, TraceList* traces, StationList* stations) {
    ByteSource source;
    if (!source.OpenFile(path))
        return 0;
    return ReadKeyValueSource(source, header, traces, stations);
}

// The steps depend on each other: the header gives the length that sizes the traces, the stations
// must exist before the traces refer to them, the samples must be in before they are scaled, and
// the ranges are computed last so that they describe the final values.
int ReadKeyValueSource(const ByteSource& source, FileHeader* header, TraceList* traces,
                       StationList* stations) {
    const std::string& path = source.Name();
    std::string text;
    if (!ReadWholeText(source, text))
        return 0;
    TextLines lines(text, 0);
    const BoreholeHeader b = ReadBoreholeHeader(lines);
    ReadReporter reporter(path);
    // Every row of 22 numbers takes at least 22 bytes.
    if (b.frequency <= 0 || b.length < 1 || static_cast<std::uint64_t>(b.length) * 22u > lines.Left() ||
        header->traceCount + 18 > kMaxTraces) {
        reporter.Fail(static_cast<std::int64_t>(lines.At()), "data_length",
                      path + ": " + std::to_string(b.length) + " rows do not fit the file");
        return 0;
    }
    const double days = JulianDay(b.year, b.month, b.day, b.hour, b.minute, b.second, 0.0f);
    FileHeader h;
    DateTimeFields f;
    JulianDayToFields(days, f, 0.0f);
    SetHeaderText(h.ACQUISITION_DATE, Format("%04d/%02d/%02d", f.year, f.month, f.day));
    SetHeaderText(h.ACQUISITION_TIME,
                  Format("%02d:%02d:%02.4f", f.hour, f.minute, static_cast<double>(f.second)));
    const BoreholeEvent event = ReadBoreholeEvent(path, b.recorded);
    // The kind of data is told by the path alone, and "vel" in a folder name counts as much as in
    // the file name. It decides the column order, the descaling factor and whether the components
    // are scaled and turned.
    const bool velocity = Holds(path, "vel");
    StationList own = BoreholeStations();
    TraceList read = BoreholeTraces(own, b, event, days, velocity);
    ReadBoreholeSamples(lines, read, b.length, velocity);
    if (!velocity)
        ScaleAndTurnBoreholeComponents(read, b.length);
    for (auto& t : read)
        t->UpdateRange(false);
    h.traceCount = static_cast<std::int16_t>(header->traceCount + 18);
    *header = h;
    for (auto& t : read)
        traces->push_back(std::move(t));
    for (auto& st : own)
        stations->push_back(std::move(st));
    return 1;
}

// ---- The record ----

int IdentifyTextWaveFile(const unsigned char* head, std::size_t size, const std::string& name) {
    // A ".par" name is accepted whatever the content. Otherwise a zero byte among the first 64
    // rules the file out, and an empty head passes.
    if (EndsWithNoCase(name, ".par"))
        return 1;
    // TXT-BIN samples may hold zero bytes, but only after the header lines.
    const std::size_t n = std::min<std::size_t>(size, 64);
    return n == 0 || std::memchr(head, 0, n) == nullptr ? 1 : 0;
}

QZ_WaveDataTxt::QZ_WaveDataTxt() = default;

const char* QZ_WaveDataTxt::GetRuntimeClassName() const {
    return "QZ_WaveDataTxt";
}

int QZ_WaveDataTxt::ReadTextWaveFile(const std::string& path, FileHeader* header, TraceList* traces,
                                     StationList* stations) {
    ByteSource source;
    if (!source.OpenFile(path))
        return 0;
    return ReadTextWaveSource(source, header, traces, stations);
}

// The caller's header is both input and output: its trace count tells how many traces the record
// already holds, and the new ones are counted on top of it.
int QZ_WaveDataTxt::ReadTextWaveSource(const ByteSource& source, FileHeader* header, TraceList* traces,
                                       StationList* stations) {
    const std::string& path = source.Name();
    if (EndsWithNoCase(path, ".par"))
        return ReadParSource(source, header, traces);
    if (Holds(path, "txt-fmt"))
        return ReadKeyValueSource(source, header, traces, stations);
    std::string text;
    if (!ReadWholeText(source, text))
        return 0;
    FileHeader h = *header;
    if (h.traceCount == 0) {
        h = FileHeader{};
        std::memset(h.TIMEUNITS, 0, sizeof h.TIMEUNITS);
    }
    TextLines lines(text, 0);
    std::string line;
    bool binary = false;
    int channels = 0;
    // A TXT-BIN line only sets a flag and the search goes on, so it has to come before the
    // CHANNELS line that ends the loop. The strong-motion and TXT-TAB marks hand over to their own
    // readers at once, starting on the next line.
    for (int k = 0; k < 20 && lines.Next(line); ++k) {
        if (Holds(line, "STRONG GROUND MOTION RECORDS OF TURKIYE")) {
            return ReadStrongMotionText(text, lines.At(), header, traces, stations, path);
        } else if (Holds(line, "TXT-BIN")) {
            binary = true;
        } else if (Holds(line, "TXT-TAB")) {
            int count = 0, S = 0;
            // The sizes follow the 8 characters of "TXT-TAB" and its tab. For "TXT-TAB1" the same
            // position is the tab itself, which sscanf skips, so one index serves both.
            std::sscanf(From(line, 8), "%d %d", &count, &S);
            FileHeader fresh = h;
            const int result =
                ReadTxtTabFile(text, lines.At(), &fresh, traces, count, S, Holds(line, "TXT-TAB1"), path);
            if (result)
                *header = fresh;
            return result;
        } else if (Holds(line, "CHANNELS")) {
            std::sscanf(From(line, line.find("CHANNELS") + 8), "%d", &channels);
            break;
        } else if (header->traceCount == 0) {
            // File keywords count only for a record that was empty; when traces are added to an
            // existing one, its own header fields stay.
            ParseSeg2FileKeyword(line.c_str(), &h);
        }
    }
    if (channels <= 0) {
        ReadReporter(path).Fail(-1, "CHANNELS",
                                "no waveform text: no CHANNELS, TXT-TAB or TXT-BIN line, nor a strong-motion "
                                "header, in its first 20 lines");
        return 0;
    }
    // Capped to what the 16-bit count can hold, so that it cannot wrap to a small or negative
    // number and slip past the limit in KeywordText.
    h.traceCount = static_cast<std::int16_t>(std::min(h.traceCount + channels, 32767));
    TraceList read;
    if (!KeywordText(path, text, lines, h, read, channels, binary) || read.empty())
        return 0;
    *header = h;
    for (auto& t : read)
        traces->push_back(std::move(t));
    return 1;
}

int QZ_WaveDataTxt::Read(const std::string& path, int clear, std::int64_t, std::int64_t) {
    try {
        // Works on a copy of the header, so a failed read leaves the record alone. When the record
        // is to be replaced the count is set to 0, which makes the readers start from a fresh
        // header and number the channels from 0.
        FileHeader h = *GetFileHeader();
        if (clear > 0)
            h.traceCount = 0;
        TraceList read;
        StationList stations;
        if (!ReadOrSayWhy(path, "the text holds no waveform that reads",
                          [&] { return ReadTextWaveFile(path, &h, &read, &stations); }))
            return 0;
        return CommitTraces(*this, h, read,
                            {.replace = clear > 0, .dropEmpty = false, .stations = &stations});
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// ---- Writing ----

int WriteTxtFmtFile(const std::string& path, const FileHeader* header, const TraceList* traces, int first,
                    int count) {
    if (count <= 0)
        first = 0;
    // The header's count and the list can differ, and the smaller one bounds the loop so that no
    // missing trace is touched; a negative count writes none.
    const int n = std::min<int>(std::max<int>(header->traceCount, 0), static_cast<int>(traces->size()));
    return SaveThroughTemporary(path, [&](std::FILE* f) {
        std::string out;
        const FileHeader& h = *header;
        out += Format("%s %s\n", "ACQUISITION_DATE", HeaderText(h.ACQUISITION_DATE).c_str());
        out += Format("%s %s\n", "ACQUISITION_TIME", HeaderText(h.ACQUISITION_TIME).c_str());
        out += Format("%s %s\n", "TRACE_SORT", HeaderText(h.TRACE_SORT).c_str());
        out += Format("%s %s\n", "TIMEUNITS", HeaderText(h.TIMEUNITS).c_str());
        out += Format("%s %s\n", "WAVEUNITS", HeaderText(h.WAVEUNITS).c_str());
        out += Format("%s %s\n", "NOTE", HeaderText(h.NOTE).c_str());
        out += Format("%s %s\n", "COMMENTS", HeaderText(h.COMMENTS).c_str());
        out += Format("%s %s\n", "RCV_NOTE", HeaderText(h.RCV_NOTE).c_str());
        // Must be the last line of the file header: ReadTextWaveSource stops there, and what
        // follows is read as the first trace's keywords.
        out += Format("CHANNELS %d\n", n);
        if (std::fwrite(out.data(), 1, out.size(), f) != out.size())
            return 0;
        for (int i = 0; i < n; ++i) {
            const QZ_WaveTrace& tr = *(*traces)[i];
            const TraceHeader& t = tr.GetHeader();
            // With a count given, every trace is written at that length, and otherwise at its own.
            const int S = count > 0 ? count : tr.GetSampleCount();
            out.clear();
            out += Format("%s %u\n", "CHANNEL_NUMBER", static_cast<unsigned>(i));
            // The delay moves with the first sample written, so the times stay true for a cut-out:
            // a delay of 10 with an interval of 0.5 and first = 20 is written as 20.
            out += Format("%s %lf\n", "DELAY", t.DELAY + first * t.SAMPLE_INTERVAL);
            out += Format("%s %lf\n", "DESCALING_FACTOR", t.DESCALING_FACTOR);
            out += Format("%s %s\n", "LINE_ID", HeaderText(t.LINE_ID).c_str());
            out += Format("%s %lf %lf %lf\n", "RECEIVER_LOCATION", t.RECEIVER_LOCATION[0],
                          t.RECEIVER_LOCATION[1], t.RECEIVER_LOCATION[2]);
            out += Format("%s %le\n", "SAMPLE_INTERVAL", t.SAMPLE_INTERVAL);
            out += Format("%s %lf\n", "SKEW", t.SKEW);
            out += Format("%s %lf %lf %lf\n", "SOURCE_LOCATION", t.SOURCE_LOCATION[0], t.SOURCE_LOCATION[1],
                          t.SOURCE_LOCATION[2]);
            out += Format("%s %d\n", "STACK", t.STACK);
            out += Format("%s %d\n", "PICKUP", t.PICKUP);
            out += Format("%s %lf\n", "AMPPICKUP", t.AMPPICKUP);
            out += Format("%s %lf\n", "NSRATIO", t.NSRATIO);
            out += Format("%s %s\n", "NOTE", HeaderText(t.NOTE).c_str());
            out += Format("%s %lf\n", "DRAW_SIZE_FACTOR", t.DRAW_SIZE_FACTOR);
            out += Format("%s %s\n", "UNIT", HeaderText(t.UNIT).c_str());
            out += Format("%s %lf\n", "TIME_BEGIN", t.TIME_BEGIN);
            // Must close the trace's keywords, because KeywordText takes everything after this
            // line as samples.
            out += Format("SAMPLES %d\n", S);
            const float* v = tr.GetSamples();
            for (int k = 0; k < S; ++k) {
                // Samples past the trace's end are written as 0.
                const double value = v && first + k < tr.GetSampleCount() ? v[first + k] : 0.0;
                out += Format("%f ", value);
                // Nine values to a line. For 20 samples the breaks come after 9 and 18, and the
                // test after the loop ends the line with the last two; for 18 it adds nothing, so
                // no blank line appears.
                if (k % 9 == 8)
                    out += '\n';
            }
            if (S % 9 != 0)
                out += '\n';
            if (std::fwrite(out.data(), 1, out.size(), f) != out.size())
                return 0;
        }
        return 1;
    });
}

int WriteTxtTabFile(const std::string& path, const FileHeader* header, const TraceList* traces, int first,
                    int count) {
    int S = 999999;
    if (count < 1)
        first = 0;
    else
        S = count;
    const int n = std::min<int>(std::max<int>(header->traceCount, 0), static_cast<int>(traces->size()));
    // The table has one row length for all traces, so the shortest trace limits it: traces of 1000
    // and 800 samples give 800 rows, or 500 when that count is asked for.
    for (int i = 0; i < n; ++i)
        S = std::min(S, (*traces)[i]->GetSampleCount());
    S = std::max(S, 0);
    return SaveThroughTemporary(path, [&](std::FILE* f) {
        const FileHeader& h = *header;
        std::string out = Format("TXT-TAB\t%d\t%d\n", n, S);
        out += Format("DATE\t%s\n", HeaderText(h.ACQUISITION_DATE).c_str());
        out += Format("TIME\t%s\n", HeaderText(h.ACQUISITION_TIME).c_str());
        out += Format("UNIT\t%s\n", HeaderText(h.UNITS).c_str());
        out += Format("PUNIT\t%s\n", HeaderText(h.WAVEUNITS).c_str());
        out += Format("NOTES\t%s\n", HeaderText(h.NOTE).c_str());
        out += Format("COMMENTS\t%s\n", HeaderText(h.COMMENTS).c_str());
        out += Format("RCV_NOTE\t%s\n", HeaderText(h.RCV_NOTE).c_str());
        // The microseconds are padded to six digits because they are the decimals of the seconds.
        // For 12 s and 5000 us this writes 12.005000; without the padding it would read back as
        // 12.5.
        out += Format("ELAPSE\t%u.%06u\n", h.TIME_SEC_USEC[0], h.TIME_SEC_USEC[1]);
        auto row = [&](const char* name, auto value) {
            out += name;
            for (int i = 0; i < n; ++i)
                out += "\t" + value((*traces)[i]->GetHeader());
            out += '\n';
        };
        row("LINE-ID", [](const TraceHeader& t) { return HeaderText(t.LINE_ID); });
        row("RCV-X", [](const TraceHeader& t) { return Format("%lf", t.RECEIVER_LOCATION[0]); });
        row("RCV-Y", [](const TraceHeader& t) { return Format("%lf", t.RECEIVER_LOCATION[1]); });
        row("RCV-Z", [](const TraceHeader& t) { return Format("%lf", t.RECEIVER_LOCATION[2]); });
        row("DESCALE", [](const TraceHeader& t) { return Format("%le", t.DESCALING_FACTOR); });
        row("MAX", [](const TraceHeader& t) { return Format("%lf", t.MAX); });
        row("MIN", [](const TraceHeader& t) { return Format("%lf", t.MIN); });
        row("AVG", [](const TraceHeader& t) { return Format("%lf", t.AVG); });
        row("S.INTERVAL", [](const TraceHeader& t) { return Format("%le", t.SAMPLE_INTERVAL); });
        row("DELAY",
            [&](const TraceHeader& t) { return Format("%lf", t.DELAY + first * t.SAMPLE_INTERVAL); });
        row("STACK", [](const TraceHeader& t) { return Format("%d", t.STACK); });
        // Kept as the last header row, since ReadTxtTabFile takes the line after it as the first
        // row of samples. The length is repeated for every trace.
        row("SAMPLES", [&](const TraceHeader&) { return Format("%d", S); });
        if (std::fwrite(out.data(), 1, out.size(), f) != out.size())
            return 0;
        for (int k = 0; k < S; ++k) {
            // The row number is the leading column that ReadTxtTabFile steps over for a table
            // marked TXT-TAB without the 1; the mark and this column belong together.
            out = Format("%5d", k);
            for (int i = 0; i < n; ++i) {
                const QZ_WaveTrace& t = *(*traces)[i];
                // The row count was not reduced by first, so a late start can run past a trace's
                // end, and those places become 0: with 800 samples, first = 700 and 500 rows, the
                // rows from 100 on are zeros.
                const double v =
                    t.GetSamples() && first + k < t.GetSampleCount() ? t.GetSamples()[first + k] : 0.0;
                out += Format("\t%f", v);
            }
            out += '\n';
            if (std::fwrite(out.data(), 1, out.size(), f) != out.size())
                return 0;
        }
        return 1;
    });
}
