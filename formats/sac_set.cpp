/*
 * Reads and writes SAC sets: a little-endian entry count followed by entries, each a SAC header
 * and then its npts samples. The readers fill one of two separate stores: record traces with
 * stations (ReadSet, ReadEntries, AddEntryTrace), built aside from the record, or the plain arrays
 * headers_ and samples_, which stay parallel and are what RotateToEnz and BandPass change. Entries
 * have no index, so the next one is found from the npts of the current one, and the first bad
 * entry ends the reading. The writers go through a temporary file that replaces the target on
 * success, and those that skip traces write the count a second time at the end.
 */
#include "formats/sac_set.h"

#include "core/byte_order.h"
#include "core/paths.h"
#include "core/save_file.h"
#include "core/text_scan.h"
#include "core/time_calendar.h"
#include "formats/reader_kit.h"
#include "formats/sac.h"
#include "formats/sac_write.h"
#include "formats/trace_commit.h"
#include "wave/iir_filter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>

// A negative npts counts as 0, so the cast to unsigned cannot turn it into a huge size. An entry
// of 100 samples takes the header plus 400 bytes.
std::uint64_t SacSetFile::EntryBytes(const SacHeader& h) {
    return kSacHeaderBytes + 4u * static_cast<std::uint64_t>(std::max(h.npts, 0));
}

// The count comes back as stored, so zero and negative values reach the caller: ReadEntries then
// has no loop to run, and ReadSacSetSource tests for below 0 itself.
bool SacSetFile::ReadCount(const ByteSource& source, std::int32_t& count) {
    unsigned char word[4];
    if (!source.ReadAt(0, word, sizeof word))
        return false;
    count = static_cast<std::int32_t>(LoadLE32(word));
    return true;
}

bool SacSetFile::ReadEntryHeader(const ByteSource& source, std::uint64_t offset, SacHeader& h) {
    unsigned char bytes[kSacHeaderBytes];
    if (!source.ReadAt(offset, bytes, sizeof bytes))
        return false;
    // The same false is passed by WriteEntry to SacHeaderToBytes, so headers are read in the byte
    // order they are written in. Change the two together.
    SacHeaderFromBytes(bytes, false, h);
    return true;
}

// Judges by the start of the file: a count of at least 1, then the first entry's header version. A
// head too short to contain that version is accepted on the count alone.
int IdentifySacSetFile(const unsigned char* head, std::size_t size, const std::string&) {
    if (size < SacSetFile::kCountBytes || static_cast<std::int32_t>(LoadLE32(head)) < 1)
        return 0;
    if (size < SacSetFile::kCountBytes + kSacHeaderBytes)
        return 1;
    // Byte 304 of a SAC header is its integer header version (word 76, four bytes a word); the
    // count in front of the first entry shifts it.
    const std::int32_t version = static_cast<std::int32_t>(LoadLE32(head + SacSetFile::kCountBytes + 304));
    return version >= 1 && version <= 19 ? 1 : 0;
}

namespace {

// Traces read from a set carry this as their descaling factor. The writers that start from
// physical values multiply by 1000000, the inverse, so the two must change together.
constexpr float kSetDescale = 0.000001f;

// The first argument is a plain sentence ending in a space, to which the path is appended; it is
// not a printf format.
void Report(const std::string& format, const std::string& path) {
    ReadReport r;
    r.file = path;
    r.text = format + path;
    CurrentReportSink().Report(r);
}

// The unit of an entry; an idep of 5 or less is velocity.
std::string UnitText(SacHeader& h) {
    // The header itself is changed too, so the copy later kept on the trace agrees with the unit
    // returned. The SAC value for unset, -12345, also falls in this range.
    if (h.idep <= 5)
        h.idep = 7;
    switch (h.idep) {
    case 6:
        return "mm";
    case 7:
        return "mm/s";
    case 8:
        return "mm/s/s";
    case 9:
    case 50:
        return "V";
    case 10:
        return "dyne*cm";
    default:
        return "?";
    }
}

// The header as the set reader takes it.
void Normalise(SacHeader& h, float correlation) {
    // Ends a three-letter component at its padding, so that "BHZ" followed by blanks becomes plain
    // "BHZ" in channel names and line texts.
    if (h.kcmpnm[3] == ' ')
        h.kcmpnm[3] = '\0';
    // An unset SAC value is -12345, which would otherwise be taken for an origin some three hours
    // before the reference time.
    if (h.o < -12340.0f)
        h.o = 0.0f;
    // Without a stored ratio, one is made from the correlation given by the path: 0.85 becomes
    // 8.5. With no correlation it becomes 0, and SetPickValues then leaves the trace's own ratio
    // alone.
    if (h.user3 < 0.01f)
        h.user3 = 10.0f * correlation;
    if (h.user4 < 0.01f)
        h.user4 = 10.0f * correlation;
    if (h.stdp < 0.0f)
        h.stdp = 0.0f;
    // An elevation this high is taken as having 12345 added to it: 12845 becomes 500. The depth is
    // cleared so that MakeStation does not subtract it again.
    if (h.stel > 12000.0f) {
        h.stel -= 12345.0f;
        h.stdp = 0.0f;
    }
    // Every text field ends in its last byte: kstnm (8), kevnm (16), then 8-byte fields.
    SacTextByte(h, 7)[0] = '\0';
    SacTextByte(h, 23)[0] = '\0';
    // The first 8-byte field after kevnm covers text bytes 24 to 31, so the last bytes are 31, 39,
    // 47 and so on. A name filling its field to the end loses its last character here.
    for (int k = 24 + 7; k < kSacTextBytes; k += 8)
        SacTextByte(h, k)[0] = '\0';
}

// A SAC text field may fill its whole width without a terminator, so the length search stops at
// width.
std::string Text(const char* field, std::size_t width) {
    return std::string(field, strnlen(field, width));
}

// Pick seconds after the reference time as a sample index; 0 when it does not fit.
std::int32_t PickIndex(float pick, const SacHeader& h) {
    // A pick at 12.5 s with b = 2.5 and an interval of 0.25 s gives (12.5 - 2.5) / 0.25 = 40.
    // Fractions are cut toward zero.
    const double i = (static_cast<double>(pick) - h.b) / h.delta;
    // Converting a double outside the 32-bit range is undefined, so the limits are tested first; a
    // NaN fails both comparisons and also gives 0.
    return i > -2.1e9 && i < 2.1e9 ? static_cast<std::int32_t>(i) : 0;
}

// EventTime scans the date and time texts back when the record is written again, so the patterns
// used here must stay readable by its sscanf calls.
void SetFileTexts(FileHeader& f, const std::string& path, const std::string& unit, double start) {
    SetHeaderText(f.NOTE, "SACex: " + GetFileNameOfPath(path));
    SetHeaderText(f.TRACE_SORT, "ASCHNNO");
    SetHeaderText(f.TIMEUNITS, "time(sec)");
    SetHeaderText(f.WAVEUNITS, unit);
    SetHeaderText(f.COMMENTS, "Created by ZurAzad");
    DateTimeFields t;
    JulianDayToFields(start, t, 0.0f);
    char text[64];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d", t.year, t.month, t.day);
    SetHeaderText(f.ACQUISITION_DATE, text);
    std::snprintf(text, sizeof text, "%02d:%02d:%06.3f", t.hour, t.minute, static_cast<double>(t.second));
    SetHeaderText(f.ACQUISITION_TIME, text);
}

// Runs for the first entry of a run with the same network and station, so the coordinates, picks
// and component kept here are those of that entry. SetResponseValues and FillSacDistance must have
// been applied to the header before, since the response values, distance and azimuth are copied
// from it.
std::unique_ptr<CStationObj> MakeStation(const SacHeader& h, const std::string& unit) {
    auto s = std::make_unique<CStationObj>(SacFieldText(h.knetwk), SacFieldText(h.kstnm));
    s->stationId = s->NET + s->CODE;
    s->longitude = h.stlo;
    s->latitude = h.stla;
    // A sensor 100 m down under a surface at 500 m is placed at 400 m; a depth of 0 leaves the
    // surface elevation.
    s->elevation = h.stdp > 0.0f ? h.stel - h.stdp : h.stel;
    s->SENSOR = "unknown";
    s->SENSITIV = 1.0f;
    s->sensitivityUnit = unit;
    s->Mfp_C = 0.0f;
    s->respA = h.unused1;
    s->respB = h.unused2;
    s->respC = h.unused3;
    s->RECORDER = Text(h.kinst, sizeof h.kinst);
    s->AD_BIT = 24;
    s->NOTE = "from SACs file";
    s->marked = 1;
    s->pickP = h.t1;
    s->pickS = h.t2;
    SetHeaderText(s->locationCode, "99555");
    SetHeaderText(s->componentName, Text(h.kcmpnm, sizeof h.kcmpnm));
    s->distance = h.dist;
    s->azimuth = h.az;
    s->ampP = s->ampS = 0.0f;
    s->counters[0] = s->counters[1] = s->counters[2] = 0;
    return s;
}

// Must run before SetPickValues, which replaces the default pick ratios of 10 set here when the
// entry brings its own. The position comes from the station rather than the header, so traces
// sharing a station share its coordinates.
void SetTraceHeader(TraceHeader& t, const SacHeader& h, const CStationObj& s, const std::string& unit,
                    double start) {
    SetHeaderText(t.UNIT, unit);
    t.CHANNEL_NUMBER = 0;
    t.RECEIVER_LOCATION[0] = s.longitude;
    t.RECEIVER_LOCATION[1] = s.latitude;
    t.RECEIVER_LOCATION[2] = s.elevation;
    t.SOURCE_LOCATION[0] = h.evlo;
    t.SOURCE_LOCATION[1] = h.evla;
    t.SOURCE_LOCATION[2] = (static_cast<double>(h.evel) - h.evdp) * 1000.0;
    // user0 is a free field in SAC, so it counts as a magnitude only when its label kuser0
    // contains "mag".
    t.SOU_MAG = Text(h.kuser0, sizeof h.kuser0).find("mag") != std::string::npos ? h.user0 : 0.0;
    t.SKEW = 0.0;
    t.SAMPLE_INTERVAL = h.delta;
    if (h.t1 > 0.0f) {
        t.PICKUP = PickIndex(h.t1, h);
        t.NSRATIO = 10.0;
    }
    if (h.t2 > 0.0f) {
        t.PICKUP_S = PickIndex(h.t2, h);
        t.SN_S = 10.0;
    }
    t.FORMAT = 4;
    t.TIME_BEGIN = start;
    t.STACK = 1;
    t.CALIB = t.CALPER = 0.0;
    t.HANG = h.cmpaz;
    t.VANG = h.cmpinc;
    t.DESCALING_FACTOR = kSetDescale;
    // The traces of a set share one TIME_BEGIN, so the entry's b has to be carried here as the
    // trace's own offset.
    t.DELAY = h.b;
    const std::string component = Text(h.kcmpnm, sizeof h.kcmpnm);
    SetHeaderText(t.CHANNEL_NAME, component);
    const std::string line = s.NET + s.CODE + ":" + component;
    SetHeaderText(t.LINE_ID, line);
    const std::string event = Text(h.kevnm, sizeof h.kevnm);
    // An unset SAC text reads "-12345"; such an event name is replaced by the line text, which
    // must therefore be set first.
    SetHeaderText(t.NOTE, event.find("12345") != std::string::npos ? HeaderText(t.LINE_ID) : event);
}

// The pick values of an entry, into the trace and its station.
void SetPickValues(TraceHeader& t, CStationObj& s, const SacHeader& h) {
    // An unset value of -12345 fails this test, and the amplitude and polarity of the trace then
    // stay as they were.
    if (h.user5 > -2.0f) {
        t.AMPPICKUP = h.user1;
        // The clamp comes before the cast because converting a float beyond the 16-bit range is
        // undefined.
        t.P_POLARITY = static_cast<std::int16_t>(std::clamp(h.user5, -32768.0f, 32767.0f));
    }
    if (h.user6 > -2.0f) {
        t.AMPPICKUP_S = h.user2;
        t.S_POLARITY = static_cast<std::int16_t>(std::clamp(h.user6, -32768.0f, 32767.0f));
    }
    if (h.user3 > 0.0f)
        t.NSRATIO = h.user3;
    if (h.user4 > 0.0f)
        t.SN_S = h.user4;
    // The station takes over the trace's values after they are settled. With several components on
    // one station, the entry read last decides what the station shows.
    s.ampP = static_cast<float>(t.AMPPICKUP);
    s.ampS = static_cast<float>(t.AMPPICKUP_S);
    s.bestSnP = static_cast<float>(t.NSRATIO);
    s.bestSnS = static_cast<float>(t.SN_S);
    s.counters[0] = t.P_POLARITY;
    s.counters[2] = t.S_POLARITY;
    s.azimuth = h.az;
    s.spare1 = h.xminimum;
    s.spare2 = h.xmaximum;
}

// Whether resampling every trace to the highest rate keeps the record within the samples a reader
// may make of those it read (MadeSamplesFit).
bool ResamplingFits(const QZ_WaveData& record, double highestRate) {
    // Rounded through float because FinishSetTraces hands Resample the same float; the estimate
    // then uses the interval that will really be applied.
    const double dt = static_cast<float>(1.0 / highestRate);
    std::int64_t read = 0;
    double made = 0.0;
    for (int i = 0; i < record.GetTraceCount(); ++i) {
        const QZ_WaveTrace& t = *record.GetTrace(i);
        const double interval = t.GetSampleInterval();
        read += t.GetSampleCount();
        // 1000 samples at 0.02 s brought to 0.01 s count as 2000. A trace without a positive
        // interval is counted unchanged, as FinishSetTraces does not resample it.
        made += interval > 0.0 ? t.GetSampleCount() * (interval / dt) : t.GetSampleCount();
    }
    // The sum is kept in double and limited first, so that the cast to 64 bits cannot overflow.
    return made < 9e18 && MadeSamplesFit(read, static_cast<std::int64_t>(made));
}

// start is a Julian day, length is in seconds.
struct Window {
    double start = 0.0;
    float length = 0.0f;
};

// The header of the entry at offset, normalised, when it is a whole entry of the source: at least one
// sample, an interval, all its samples inside the source. dataAt is where the samples begin.
bool ReadWholeEntry(const ByteSource& source, std::uint64_t offset, float correlation, SacHeader& h,
                    std::uint64_t& dataAt) {
    if (!SacSetFile::ReadEntryHeader(source, offset, h))
        return false;
    Normalise(h, correlation);
    // Written as a negated comparison so that a NaN interval is refused as well. The later
    // divisions by delta rely on this test.
    if (h.npts < 1 || !(h.delta >= 1e-6f))
        return false;
    dataAt = offset + kSacHeaderBytes;
    // Checked before anything is allocated for the samples, so a damaged npts cannot ask for more
    // memory than the source has bytes to justify.
    return source.Holds(dataAt, h.npts, 4);
}

// The window of the entry: from its first sample and length samples, the reference time moved to
// the window's start (start, the Julian day of it). False when the window holds no sample.
bool PlaceWindow(const Window& window, SacHeader& h, double& start, std::int64_t& from,
                 std::int64_t& length) {
    // The sample nearest the window's start (Julian days hold some 40 microseconds).
    const double seconds = std::max(window.start - start, 0.0) * 86400.0;
    // With an interval of 0.25 s, a window opening 2.1 s into the entry skips 8.4 samples, rounded
    // to 8; a length of 10 s then takes 40 samples.
    const double skip = std::round(seconds / h.delta);
    const double n = std::floor(window.length / h.delta);
    // The negated form also refuses NaN. A window lying past the entry's end is not refused here:
    // its samples are simply not found by ReadEntrySamples.
    if (!(n >= 1.0) || n > 1e9)
        return false;
    // INT64_MAX stands for a start beyond any entry; npts - from is then far below zero without
    // overflowing. h.npts itself stays the stored count, since ReadEntrySamples and the step to
    // the next entry both need it.
    from = skip < 2e18 ? static_cast<std::int64_t>(skip) : INT64_MAX;
    length = static_cast<std::int64_t>(n);
    DateTimeFields t;
    JulianDayToFields(window.start, t, 0.0f);
    h.nzyear = t.year;
    h.nzjday = DayOfYear(t.year, t.month, t.day);
    h.nzhour = t.hour;
    h.nzmin = t.minute;
    h.nzsec = static_cast<int>(t.second);
    h.nzmsec = static_cast<int>((t.second - h.nzsec) * 1000.0f);
    // The header keeps whole milliseconds, so the day is computed again from the cut fields;
    // otherwise start would differ from the header's reference time by up to a millisecond.
    start = JulianDay(t.year, t.month, t.day, h.nzhour, h.nzmin,
                      static_cast<float>(h.nzsec + h.nzmsec * 0.001), 0.0f);
    return true;
}

// The station's response values of an entry: unset ones as 0 (1 for the third), the set's descaling.
void SetResponseValues(SacHeader& h) {
    // Comes before MakeStation, which copies these fields into the station. An unset -12345 would
    // otherwise be kept as a response value.
    if (h.unused1 <= 0.0f)
        h.unused1 = 0.0f;
    if (h.unused2 <= 0.0f)
        h.unused2 = 0.0f;
    if (h.unused3 <= 0.0f)
        h.unused3 = 1.0f;
    h.unused4 = kSetDescale;
}

// length samples of the entry from sample from on (zeros past its end) into out.
bool ReadEntrySamples(const ByteSource& source, const SacHeader& h, std::uint64_t dataAt, std::int64_t from,
                      std::int64_t length, float* out) {
    // Of an entry of 100 samples, a request for 40 from sample 80 takes 20. The other 20 places in
    // out are not touched, so the caller must pass memory that already holds zeros.
    const std::int64_t take = std::clamp<std::int64_t>(h.npts - from, 0, length);
    if (take <= 0)
        return true;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(take) * 4);
    if (!source.ReadAt(dataAt + static_cast<std::uint64_t>(from) * 4, bytes.data(), bytes.size()))
        return false;
    for (std::int64_t k = 0; k < take; ++k)
        out[k] = LoadLEFloat(bytes.data() + 4 * k);
    return true;
}

// Every trace at the highest rate of the set, numbered; a trace whose range is far beyond any physical
// value is taken as stored unscaled.
void FinishSetTraces(QZ_WaveData& into, double highestRate) {
    for (int i = 0; i < into.GetTraceCount(); ++i) {
        QZ_WaveTrace& t = *into.GetTrace(i);
        // The loop covers the whole record, so after an append the traces held before are
        // renumbered and brought to the new set's rate as well.
        t.SetChannelNumber(static_cast<std::uint16_t>(i));
        // The tolerance keeps traces that differ merely by rounding of the interval from being
        // resampled.
        if (t.GetSampleInterval() > 0.0 && std::fabs(1.0 / t.GetSampleInterval() - highestRate) > 0.0001)
            t.Resample(static_cast<float>(1.0 / highestRate));
        t.UpdateRange(false);
        if (t.GetRangeMax() - t.GetRangeMin() > 1e10) {
            t.Scale(1e-6f);
            // Scaling changed the samples, so the range taken before it no longer fits them.
            t.UpdateRange(false);
        }
    }
}

// Where the entries of a set are read into: the station of the entries read last, and what the
// reading found so far.
struct EntryReading {
    QZ_WaveData& into;
    std::string previousKey = "null";
    // Owned by the record that AddStation put it in; kept here so that following entries can share
    // it.
    CStationObj* station = nullptr;
    double recordStart = 0.0;
    double highestRate = 0.0;
    int read = 0;
};

// One entry as a trace of length samples (its station made when the network and station change).
// False when the trace cannot be made, read or added.
bool AddEntryTrace(EntryReading& r, const ByteSource& source, const SacHeader& h, const std::string& unit,
                   std::uint64_t dataAt, std::int64_t from, std::int64_t length) {
    const std::string key = Text(h.knetwk, 8) + Text(h.kstnm, 8);
    try {
        // The key is compared with the preceding entry alone: entries ordered A, A, B call
        // MakeStation twice, while A, B, A call it three times. The components of a station should
        // therefore stand together in the set.
        if (key != r.previousKey || !r.station) {
            r.station = r.into.AddStation(MakeStation(h, unit));
            r.previousKey = key;
        }
        auto trace = std::make_unique<QZ_WaveTrace>(static_cast<int>(length));
        if (!trace->GetSamples())
            return false;
        TraceHeader& th = trace->GetHeader();
        // The header is filled first, then the pick values, which overwrite parts of it and update
        // the station too.
        SetTraceHeader(th, h, *r.station, unit, r.recordStart);
        SetPickValues(th, *r.station, h);
        trace->SetSacHeader(h);
        trace->SetStation(r.station);
        if (!ReadEntrySamples(source, h, dataAt, from, length, trace->GetSamples()))
            return false;
        return r.into.AddTrace(std::move(trace));
    } catch (const std::bad_alloc&) {
        // Running out of memory is treated like an unreadable entry: ReadEntries stops there and
        // keeps the traces added so far.
        return false;
    }
}

// Reads the entries of a set into the record, after what it holds. 1 when at least one entry was read
// and every entry read became a trace.
int ReadEntries(QZ_WaveData& into, const ByteSource& source, const std::string& path, float correlation,
                const Window* window) {
    std::int32_t count = 0;
    if (!SacSetFile::ReadCount(source, count))
        return 0;
    const int before = into.GetTraceCount();
    EntryReading r{into};
    std::uint64_t offset = SacSetFile::kCountBytes;
    for (int e = 0; e < count; ++e) {
        SacHeader h{};
        std::uint64_t dataAt = 0;
        // A broken or cut entry ends the reading, because its npts cannot be relied on to find the
        // next one. The entries before it are kept, and the call still succeeds when there is at
        // least one.
        if (!ReadWholeEntry(source, offset, correlation, h, dataAt))
            break;
        // Also corrects h.idep, so it has to come before the header is copied onto the trace.
        const std::string unit = UnitText(h);
        // Needed before the station and the pick values are set, as both copy the azimuth and the
        // station also copies the distance.
        FillSacDistance(h);
        int month = 1, day = 1;
        double start = SacReferenceDays(h, month, day);
        std::int64_t from = 0;
        std::int64_t length = h.npts;
        if (window && !PlaceWindow(*window, h, start, from, length))
            break;
        // Every trace starts at the first entry's time and is placed by its own b.
        if (r.read == 0) {
            // Taken from the first entry after the window was applied, so a windowed record begins
            // at the window. On an append this also rewrites the file texts the record had.
            r.recordStart = start;
            SetFileTexts(*into.GetFileHeader(), path, unit, start);
        }
        SetResponseValues(h);
        if (!AddEntryTrace(r, source, h, unit, dataAt, from, length))
            break;
        ++r.read;
        r.highestRate = std::max(r.highestRate, 1.0 / h.delta);
        // Uses the stored npts, not the window's length; otherwise the next header would be looked
        // for in the middle of this entry's samples.
        offset = dataAt + 4u * static_cast<std::uint64_t>(h.npts);
    }
    if (r.read == 0)
        return 0;
    // Tested before any trace is resampled, and over the whole record, including what an append
    // started from.
    if (!ResamplingFits(into, r.highestRate)) {
        ReadReporter(path).Fail(
            -1, "delta", "resampling to the finest rate would make far more samples than the set holds");
        return 0;
    }
    FinishSetTraces(into, r.highestRate);
    return into.GetTraceCount() - before == r.read ? 1 : 0;
}

} // namespace

QZ_WaveDataSAC_Ex::QZ_WaveDataSAC_Ex() {
    recordKind = 2;
}

QZ_WaveDataSAC_Ex::~QZ_WaveDataSAC_Ex() {
    FreeTraces();
}

const char* QZ_WaveDataSAC_Ex::GetRuntimeClassName() const {
    return "QZ_WaveDataSAC_Ex";
}

// Common path of the trace readers. A null windowStart means whole entries; otherwise the window
// is applied to each entry read. The record is built in aside, and the arrays are touched only by
// the second function.
int QZ_WaveDataSAC_Ex::ReadSet(const ByteSource& source, int clear, const double* windowStart,
                               float windowLength) {
    const std::string& path = source.Name();
    // The number after "_CC" in the path is a percentage: 85 gives a correlation of 0.85, which
    // Normalise turns into a default pick ratio of 8.5. Without the key it is 0.
    const float correlation = ScanFloatAfterKey(path.c_str(), "_CC", 0.0f) * 0.01f;
    Window window;
    if (windowStart) {
        window.start = *windowStart;
        window.length = windowLength;
    }
    const Window* w = windowStart ? &window : nullptr;
    return ReadAside<QZ_WaveData>(
        *this,
        [&](QZ_WaveData& aside) {
            // An appended set is read onto a copy, so that a refused set leaves the record as it was.
            if (clear <= 0) {
                std::unique_ptr<QZ_WaveData> copy = Clone();
                if (!copy)
                    return 0;
                aside.SwapContents(*copy);
            }
            return ReadEntries(aside, source, path, correlation, w);
        },
        [&](QZ_WaveData&) {
            // The arrays are a second store beside the traces, so replacing the record has to
            // empty them too. An append leaves them as they are.
            if (clear > 0) {
                headers_.clear();
                samples_.clear();
            }
            return true;
        });
}

int QZ_WaveDataSAC_Ex::ReadSetSource(const ByteSource& source, int clear) {
    return ReadSet(source, clear, nullptr, 0.0f);
}

// The last two numbers are ignored. Unlike ReadSacSetFile, a path that does not open leaves both
// the traces and the arrays in place.
int QZ_WaveDataSAC_Ex::Read(const std::string& path, int clear, std::int64_t, std::int64_t) {
    ByteSource source;
    std::vector<unsigned char> downloaded;
    if (!OpenFileOrUrl(path, source, downloaded))
        return 0;
    return ReadSet(source, clear, nullptr, 0.0f);
}

int QZ_WaveDataSAC_Ex::ReadWindow(const std::string& path, int clear, double startDays, float lengthSeconds) {
    ByteSource source;
    std::vector<unsigned char> downloaded;
    if (!OpenFileOrUrl(path, source, downloaded))
        return 0;
    return ReadSet(source, clear, &startDays, lengthSeconds);
}

// ---- The arrays ----

int QZ_WaveDataSAC_Ex::RotateToEnz() {
    // The rotation is its own inverse: applied twice it would restore the old samples under the
    // new names. The third letter of the first entry serves as the mark that it was done, so a set
    // must not mix rotated and unrotated triples.
    if (headers_.empty() || headers_[0].kcmpnm[2] == 'E')
        return 0;
    int triples = 0;
    // Entries are taken in threes in stored order, and one or two left at the end are not changed.
    // The third of a triple lends only its npts; its samples stay as they are.
    for (std::size_t i = 0; i + 2 < headers_.size(); i += 3) {
        std::int64_t n = std::min({headers_[i].npts, headers_[i + 1].npts, headers_[i + 2].npts});
        // npts may exceed the samples actually present, so the two vectors that are written also
        // limit n.
        n = std::min<std::int64_t>({n, static_cast<std::int64_t>(samples_[i].size()),
                                    static_cast<std::int64_t>(samples_[i + 1].size())});
        // One azimuth, that of the first entry, serves the whole triple. With az = 90 the angle is
        // 0, and the pair (3, 2) becomes (3, -2); with az = 0 it is 90 degrees and the pair
        // becomes (2, 3).
        const double angle = (90.0 - headers_[i].az) * M_PI / 180.0;
        const double c = std::cos(angle), s = std::sin(angle);
        float* first = samples_[i].data();
        float* second = samples_[i + 1].data();
        for (std::int64_t k = 0; k < n; ++k) {
            // Both old values are taken out first, because the two results overwrite them in
            // place.
            const double a = first[k], b = second[k];
            first[k] = static_cast<float>(c * a + s * b);
            second[k] = static_cast<float>(s * a - c * b);
        }
        headers_[i].kcmpnm[2] = 'E';
        headers_[i + 1].kcmpnm[2] = 'N';
        ++triples;
    }
    return triples;
}

// Gives both arrays the same length, which the rest of the class relies on when it uses one index
// for both. A negative n gives empty arrays.
void QZ_WaveDataSAC_Ex::AllocateHeaders(int n) {
    const std::size_t count = static_cast<std::size_t>(std::max(n, 0));
    headers_.assign(count, InitSacHeader(0.0f, 0, 0.0f));
    samples_.assign(count, {});
}

// Clears the record as well as the arrays. The array readers start with this, so they do not keep
// earlier traces the way an append does.
void QZ_WaveDataSAC_Ex::FreeTraces() {
    Clear(false);
    headers_.clear();
    samples_.clear();
}

int QZ_WaveDataSAC_Ex::ReadSacSetFile(const std::string& path) {
    ByteSource source;
    if (!source.OpenFile(path)) {
        FreeTraces();
        Report("Error in opening file for reading ", path);
        return 0;
    }
    return ReadSacSetSource(source);
}

// Fills the arrays with headers and samples as stored, without the corrections ReadEntries makes.
// Returns the stored count, or 0 after a report. A failure partway leaves the entries read so far
// in the arrays, so the return value has to be checked before they are used.
int QZ_WaveDataSAC_Ex::ReadSacSetSource(const ByteSource& source) {
    FreeTraces();
    const std::string& path = source.Name();
    std::int32_t count = 0;
    if (!SacSetFile::ReadCount(source, count) || count < 0) {
        Report("Error in reading SAC header for reading ", path);
        return 0;
    }
    // A count beyond the headers the file can hold is not allocated up front: the slots then grow
    // with the entries read.
    const bool fits = source.Holds(SacSetFile::kCountBytes, count, kSacHeaderBytes);
    AllocateHeaders(fits ? count : 0);
    std::uint64_t offset = SacSetFile::kCountBytes;
    for (int e = 0; e < count; ++e) {
        if (!fits) {
            headers_.push_back(InitSacHeader(0.0f, 0, 0.0f));
            samples_.emplace_back();
        }
        // An npts of 0 is accepted and gives an empty sample vector, whereas the trace reader
        // demands at least one sample.
        if (!SacSetFile::ReadEntryHeader(source, offset, headers_[e]) || headers_[e].npts < 0) {
            Report("Error in reading SAC header for reading ", path);
            return 0;
        }
        const std::uint64_t dataAt = offset + kSacHeaderBytes;
        const std::int32_t npts = headers_[e].npts;
        // Tested before the two resizes, so that the memory asked for is limited by what the
        // source holds.
        if (!source.Holds(dataAt, npts, 4)) {
            Report("Error in reading SAC data for reading ", path);
            return 0;
        }
        std::vector<unsigned char> bytes;
        try {
            bytes.resize(static_cast<std::size_t>(npts) * 4);
            samples_[e].resize(static_cast<std::size_t>(npts));
        } catch (const std::bad_alloc&) {
            Report("Error in allocating memory for writing ", path);
            return 0;
        }
        if (!source.ReadAt(dataAt, bytes.data(), bytes.size())) {
            Report("Error in reading SAC data for reading ", path);
            return 0;
        }
        for (std::int32_t k = 0; k < npts; ++k)
            samples_[e][k] = LoadLEFloat(bytes.data() + 4 * k);
        offset = dataAt + bytes.size();
    }
    return count;
}

// Unreadable paths leave no gap: if the second of three fails, slots 0 and 1 are filled and 2 is
// returned. Slots beyond the returned number keep the initial header and no samples.
int QZ_WaveDataSAC_Ex::LoadSacFiles(const std::vector<std::string>& paths, int n) {
    FreeTraces();
    AllocateHeaders(n);
    int read = 0;
    for (std::size_t p = 0; p < paths.size() && read < n; ++p) {
        SacHeader h;
        SacFloatBuffer samples = ReadSacFile(paths[p], h);
        if (!samples)
            continue;
        headers_[read] = h;
        samples_[read].assign(samples.get(), samples.get() + std::max(h.npts, 0));
        ++read;
    }
    return read;
}

namespace {

// h.npts decides how many samples are written, because readers step to the next entry by it. With
// npts = 100 and n = 80 the last 20 are zeros; with n = 0, samples may be null.
bool WriteEntry(std::FILE* f, const SacHeader& h, const float* samples, std::int64_t n, double factor,
                const std::string& path) {
    unsigned char bytes[kSacHeaderBytes];
    SacHeaderToBytes(h, false, bytes);
    if (std::fwrite(bytes, 1, sizeof bytes, f) != sizeof bytes) {
        Report("Error in writing SAC header for writing ", path);
        return false;
    }
    std::vector<unsigned char> data(static_cast<std::size_t>(std::max<std::int64_t>(h.npts, 0)) * 4);
    for (std::int64_t k = 0; k < h.npts; ++k)
        StoreLEFloat(data.data() + 4 * k, k < n ? static_cast<float>(samples[k] * factor) : 0.0f);
    if (!data.empty() && std::fwrite(data.data(), 1, data.size(), f) != data.size()) {
        Report("Error in writing SAC data for writing ", path);
        return false;
    }
    return true;
}

// Writes at the start of the file and returns to its end, so it serves both to reserve the place
// for the count and to fill it in after the entries.
bool WriteCount(std::FILE* f, std::int32_t count, const std::string& path) {
    unsigned char word[4];
    StoreLE32(word, static_cast<std::uint32_t>(count));
    if (std::fseek(f, 0, SEEK_SET) != 0 || std::fwrite(word, 1, 4, f) != 4) {
        Report("Error in writing SAC header for writing ", path);
        return false;
    }
    return std::fseek(f, 0, SEEK_END) == 0;
}

} // namespace

// Returns 0 when written, -1 when the file could not be opened, and the entry count when writing
// failed. Samples go out as held, with factor 1.
int QZ_WaveDataSAC_Ex::WriteSacSetArrays(const std::string& path) const {
    const int count = GetEntryCount();
    bool opened = false;
    const int written = SaveThroughTemporary(path, [&](std::FILE* f) {
        // Set inside the callback, so it tells a file that was never opened from one where writing
        // failed.
        opened = true;
        if (!WriteCount(f, count, path))
            return 0;
        for (int e = 0; e < count; ++e)
            if (!WriteEntry(f, headers_[e], samples_[e].data(), static_cast<std::int64_t>(samples_[e].size()),
                            1.0, path))
                return 0;
        return 1;
    });
    if (!opened) {
        Report("Error in opening file for writing ", path);
        return -1;
    }
    return written ? 0 : count;
}

// One filter is designed from the first entry's interval and applied to the whole set, so the
// entries must share that interval. Nothing changes when the design fails.
void QZ_WaveDataSAC_Ex::BandPass(float low, float high) {
    if (headers_.empty())
        return;
    // A band pass of order 4 has eight poles, which makes four second-order sections of three
    // coefficients, hence 12 places in each array.
    double sn[12], sd[12];
    int sections = 0;
    if (!DesignIirFilter(4, "BP", "BU", 1.0, 1.0, low, high, headers_[0].delta, sn, sd, &sections))
        return;
    for (std::size_t e = 0; e < headers_.size(); ++e) {
        const std::int64_t n =
            std::min<std::int64_t>(headers_[e].npts, static_cast<std::int64_t>(samples_[e].size()));
        if (n > 0)
            ApplyIirFilter(samples_[e].data(), static_cast<int>(n), 0, sn, sd, sections);
    }
}

// ---- Writers ----

namespace {

// The event time of a record: the "ML-event:" tag of COMMENTS, else the acquisition date and time
// (with the microseconds) moved on by first samples of the first trace.
double EventTime(const QZ_WaveData& record, int first) {
    const FileHeader& fh = *record.GetFileHeader();
    int y = 0, mo = 0, d = 0, hh = 0, mi = 0;
    float sec = 0.0f;
    const char* tagged = std::strstr(fh.COMMENTS, "ML-event:");
    if (tagged) {
        std::sscanf(fh.COMMENTS + std::min<std::size_t>(9, strnlen(fh.COMMENTS, sizeof fh.COMMENTS)),
                    "%4d/%2d/%2d %2d:%2d:%f", &y, &mo, &d, &hh, &mi, &sec);
        return JulianDay(y, mo, d, hh, mi, sec, 0.0f);
    }
    std::sscanf(fh.ACQUISITION_DATE, "%4d/%2d/%2d", &y, &mo, &d);
    std::sscanf(fh.ACQUISITION_TIME, "%2d:%2d:%f", &hh, &mi, &sec);
    double seconds = sec;
    // The microseconds replace the fraction of the text: 12.345 with 345678 becomes 12.345678.
    if (fh.TIME_SEC_USEC[1] > 0)
        seconds = std::floor(seconds) + fh.TIME_SEC_USEC[1] * 1e-6;
    const double interval = record.GetTraceCount() > 0 ? record.GetTraceSampleInterval(0) : 0.0;
    // The seconds are added in double outside JulianDay, whose seconds argument is a float and
    // would lose the microseconds. Starting at sample 200 with 0.01 s moves the time on by 2 s.
    return JulianDay(y, mo, d, hh, mi, 0.0f, 0.0f) + (seconds + first * interval) / 86400.0;
}

// Letters other than these three keep the angles the header already has.
void SetComponentAngles(SacHeader& h, char component) {
    if (component == 'Z') {
        h.cmpaz = 0.0f;
        h.cmpinc = -90.0f;
    } else if (component == 'N') {
        h.cmpaz = 0.0f;
        h.cmpinc = 0.0f;
    } else if (component == 'E') {
        h.cmpaz = 90.0f;
        h.cmpinc = 0.0f;
    }
}

// Picks the traces that selector -2 stands for, both when naming the file and when writing; a
// trace without a SAC header does not qualify.
bool EventNameHasCc(const QZ_WaveTrace& t) {
    const SacHeader* s = t.GetSacHeader();
    return s && Text(s->kevnm, sizeof s->kevnm).find("CC") != std::string::npos;
}

// The name of the event set under path.
std::string EventSetName(const std::string& path, const QZ_WaveData& record, int selector,
                         const DateTimeFields& f, int second, int msec, bool makeFolder) {
    // A path that contains ".sacs" after its first character is taken as the complete file name.
    // Otherwise it is a prefix joined directly to the name, so a folder has to end in its
    // separator.
    if (path.find(".sacs") != std::string::npos && path.find(".sacs") > 0)
        return path;
    char stamp[96];
    // Seconds and milliseconds share the last five digits: 7 s and 45 ms give 07045.
    std::snprintf(stamp, sizeof stamp, "%04d_%02d_%02d_%02d_%02d_%05d", f.year, f.month, f.day, f.hour,
                  f.minute, second * 1000 + msec);
    std::string name = stamp;
    const int traces = record.GetTraceCount();
    if (selector == -2 && traces > 0) {
        // The first trace with "CC" in its event name supplies the suffix; the last trace stands
        // in when there is none.
        const QZ_WaveTrace* tagged = record.GetTrace(traces - 1);
        for (int i = 0; i < traces; ++i)
            if (EventNameHasCc(*record.GetTrace(i))) {
                tagged = record.GetTrace(i);
                break;
            }
        const SacHeader* s = tagged->GetSacHeader();
        name += "_" + SafeFileNamePart(s ? Text(s->kevnm, sizeof s->kevnm) : std::string());
    } else if (traces > 0 && record.GetTrace(0)->GetSacHeader() &&
               record.GetTrace(0)->GetSacHeader()->user0 > 0.0f) {
        char tag[32];
        std::snprintf(tag, sizeof tag, "_M%.1f",
                      static_cast<double>(record.GetTrace(0)->GetSacHeader()->user0));
        name += tag;
    }
    std::string file = path + name;
    if (makeFolder) {
        std::error_code ec;
        // The error code is not examined: if the folder cannot be made, opening the file in it
        // fails and WriteSetFile reports that.
        std::filesystem::create_directory(path + name, ec);
        file = path + name + "/" + name;
    }
    if (record.GetStationCount() == 1 && !record.GetStation(0)->stationId.empty())
        file += "_" + SafeFileNamePart(record.GetStation(0)->stationId);
    return file + ".sacs";
}

// Runs write on a temporary file beside path; -1 when it cannot be created, else what write returned
// (the file replaces path only when that is 0).
int WriteSetFile(const std::string& path, const std::function<int(std::FILE*)>& write) {
    SaveFile out(path);
    if (!out.File()) {
        Report("Error in opening file for writing ", path);
        return -1;
    }
    const int failed = write(out.File());
    if (failed != 0)
        return failed;
    if (!out.Commit()) {
        Report("Error in writing SAC data for writing ", path);
        return 1;
    }
    return 0;
}

} // namespace

// Writes the chosen traces from sample first on, as entries of equal length. Selector 0 or above
// takes that one trace, -2 those with "CC" in the event name, and other negative values do not
// restrict the choice. Returns 0 when written or when the file exists and overwrite is off, -1
// when there is no record, file or memory, and a positive number when writing failed.
int WriteSacEventFolder(const std::string& path, QZ_WaveData* record, int first, int count, int selector,
                        bool overwrite, bool makeFolder) {
    if (!record)
        return -1;
    first = std::max(first, 0);
    DateTimeFields f;
    int second = 0, msec = 0;
    SplitJulianDay(EventTime(*record, first), 0.0f, f, second, msec);
    // Without a count, the longest remainder decides: traces of 1000 and 1200 samples with first =
    // 200 give 1000.
    if (count < 1) {
        count = 0;
        for (int i = 0; i < record->GetTraceCount(); ++i)
            count = std::max(count, record->GetTraceSampleCount(i) - first);
    }
    const std::string name = EventSetName(path, *record, selector, f, second, msec, makeFolder);
    std::error_code ec;
    if (!overwrite && std::filesystem::exists(name, ec))
        return 0;
    int handled = 0;
    const int result = WriteSetFile(name, [&](std::FILE* out) {
        // Reserves the place of the count; how many traces pass the tests below is known only
        // after the loop.
        if (!WriteCount(out, 0, name))
            return -1;
        std::vector<float> buffer;
        try {
            buffer.resize(static_cast<std::size_t>(std::max(count, 0)));
        } catch (const std::bad_alloc&) {
            Report("Error in allocating memory for writing ", name);
            return -1;
        }
        for (int i = 0; i < record->GetTraceCount(); ++i) {
            const QZ_WaveTrace& t = *record->GetTrace(i);
            if (selector >= 0 && selector != i)
                continue;
            if (selector == -2 && !EventNameHasCc(t))
                continue;
            // Traces with fewer than 10 samples left after first are dropped, which also keeps
            // available positive in the copying below.
            if (t.GetSampleCount() - first < 10)
                continue;
            const CStationObj* s = t.GetStation();
            if (s && !s->marked)
                continue;
            const TraceHeader& th = t.GetHeader();
            SacHeader h;
            // A SAC header kept from reading is carried over, and the station's current values
            // then replace its fields. A trace without one gets a fresh header marked as velocity.
            if (t.GetSacHeader()) {
                h = *t.GetSacHeader();
            } else {
                h = InitSacHeader(static_cast<float>(th.SAMPLE_INTERVAL), count,
                                  static_cast<float>(th.DELAY));
                h.idep = 7;
            }
            h.npts = count;
            if (s) {
                SetSacFieldText(h.knetwk, SacFieldText(s->NET.c_str(), static_cast<int>(s->NET.size())));
                SetSacFieldText(h.kstnm, SacFieldText(s->CODE.c_str(), static_cast<int>(s->CODE.size())));
                SetSacFieldText(h.kcmpnm, t.GetChannelName());
                SetSacFieldText(h.kinst, s->RECORDER.substr(0, 7));
                h.stlo = s->longitude;
                h.stla = s->latitude;
                h.stel = s->elevation;
                h.stdp = 0.0f;
                h.az = s->azimuth;
                h.xminimum = s->spare1;
                h.xmaximum = s->spare2;
            }
            h.o += static_cast<float>(first * th.SAMPLE_INTERVAL);
            h.e = h.b + static_cast<float>(h.npts * static_cast<double>(h.delta));
            // Turns the trace's sample index back into seconds, the reverse of PickIndex: index 40
            // at 0.25 s with b = 2.5 gives 12.5. A positive time already in the header is kept.
            if (h.t1 <= 0.0f)
                h.t1 = static_cast<float>(h.b + th.PICKUP * th.SAMPLE_INTERVAL);
            if (h.t2 <= 0.0f)
                h.t2 = static_cast<float>(h.b + th.PICKUP_S * th.SAMPLE_INTERVAL);
            SetSacReferenceFields(h, f, second, msec);
            SetComponentAngles(h, th.CHANNEL_NAME[2]);
            // With a descale of 0.000001, as the reader sets it, the factor is 1 and samples
            // return to the file at their stored size; a descale of 0.001 multiplies them by 1000.
            const double factor = t.GetDescale() * 1000000.0;
            const std::int64_t available = t.GetSampleCount() - first;
            // The buffer is reused, so the zeros after a shorter trace are needed to keep the
            // samples of the preceding one out of its entry.
            for (std::int64_t k = 0; k < count; ++k)
                buffer[k] = k < available ? static_cast<float>(t.GetSamples()[first + k] * factor) : 0.0f;
            // Counted before the write, so a failure at the first entry returns 1. A 0 would make
            // WriteSetFile commit the incomplete file.
            ++handled;
            if (!WriteEntry(out, h, buffer.data(), count, 1.0, name))
                return handled;
        }
        return WriteCount(out, handled, name) ? 0 : std::max(handled, 1);
    });
    return result;
}

// Writes traceCount entries of count samples from sample first of each array, so a non-null array
// must hold first + count values. Returns 0 when the file is in place, otherwise traceCount.
int WriteSacSetFile(const std::string& path, const float* const* samples, const char* const* names,
                    int traceCount, int first, int count, float interval, double start) {
    traceCount = std::max(traceCount, 0);
    count = std::max(count, 0);
    first = std::max(first, 0);
    DateTimeFields f;
    JulianDayToFields(start, f, 0.0f);
    const int second = static_cast<int>(f.second);
    const int msec = static_cast<int>((f.second - second) * 1000.0f);
    const int result = WriteSetFile(path, [&](std::FILE* out) {
        // The count is final from the start, because a trace without samples still gets an entry,
        // filled with zeros.
        if (!WriteCount(out, traceCount, path))
            return 1;
        for (int i = 0; i < traceCount; ++i) {
            SacHeader h = InitSacHeader(0.0f, 0, 0.0f);
            h.npts = count;
            h.delta = interval;
            h.b = 0.0f;
            h.e = static_cast<float>(count * static_cast<double>(interval));
            SetSacReferenceFields(h, f, second, msec);
            const std::string name = names && names[i] ? names[i] : "";
            // Names run together as network (2), station and component (3), so the length gives
            // the station's width: 8 characters leave 3, 9 leave 4, and other lengths are cut as
            // if it had 5. "XXABCBHZ" gives XX, ABC and BHZ.
            const std::size_t station = name.size() == 8 ? 3 : name.size() == 9 ? 4 : 5;
            auto part = [&](std::size_t from, std::size_t length) {
                // substr throws when it starts past the end, so a short or missing name gives
                // empty parts instead.
                return from < name.size() ? name.substr(from, length) : std::string();
            };
            SetSacFieldText(h.knetwk, part(0, 2));
            SetSacFieldText(h.kstnm, part(2, station));
            SetSacFieldText(h.kcmpnm, part(2 + station, 3));
            const float* values = samples && samples[i] ? samples[i] + first : nullptr;
            if (!WriteEntry(out, h, values, values ? count : 0, 1000000.0, path))
                return 1;
        }
        return 0;
    });
    return result == 0 ? 0 : traceCount;
}

// Writes the traces that have a marked station with a code, and returns how many. 0 stands for
// failure but also for a record without such traces, in which case a set with count 0 is still
// saved. Returning before Commit leaves the file at path as it was.
int WriteSacSetFromTraces(QZ_WaveData* record, const std::string& path, int rate) {
    if (!record)
        return 0;
    int written = 0;
    SaveFile out(path);
    if (!out.File())
        return 0;
    if (!WriteCount(out.File(), 0, path))
        return 0;
    for (int i = 0; i < record->GetTraceCount(); ++i) {
        const QZ_WaveTrace& t = *record->GetTrace(i);
        const CStationObj* s = t.GetStation();
        if (!s || !s->marked || s->CODE.empty())
            continue;
        // The record keeps its traces: headers and decimation go to a copy.
        std::unique_ptr<QZ_WaveTrace> copy = t.Clone();
        if (!copy)
            continue;
        const TraceHeader& th = copy->GetHeader();
        if (!copy->GetSacHeader()) {
            SacHeader h = InitSacHeader(static_cast<float>(th.SAMPLE_INTERVAL), th.SAMPLES,
                                        static_cast<float>(th.DELAY));
            SetSacFieldText(h.knetwk, s->NET);
            SetSacFieldText(h.kstnm, s->CODE);
            SetSacFieldText(h.kcmpnm, HeaderText(th.CHANNEL_NAME));
            h.stlo = s->longitude;
            h.stla = s->latitude;
            h.stel = s->elevation;
            h.e = h.b + static_cast<float>(h.npts * static_cast<double>(h.delta));
            copy->SetSacHeader(h);
        }
        if (rate != 0 && th.SAMPLE_INTERVAL > 0.0) {
            // A rate of 20 for a trace at 0.01 s gives 0.05 / 0.01 = 5, so one sample in five is
            // kept. A ratio that rounds to 1 or below, or to 20 or above, leaves the trace at its
            // own rate.
            const long k = std::lround((1.0 / rate) / th.SAMPLE_INTERVAL);
            if (k >= 2 && k <= 19)
                copy->Decimate(static_cast<int>(k));
        }
        SacHeader h = *copy->GetSacHeader();
        // Read after the decimation, which shortens the copy; the header's older npts would make
        // WriteEntry add zeros up to the former length.
        h.npts = copy->GetSampleCount();
        if (!WriteEntry(out.File(), h, copy->GetSamples(), copy->GetSampleCount(),
                        copy->GetDescale() * 1000000.0, path))
            return 0;
        ++written;
    }
    if (!WriteCount(out.File(), written, path) || !out.Commit())
        return 0;
    return written;
}
