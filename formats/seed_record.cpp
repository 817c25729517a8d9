/*
 * Reads miniSEED files and full SEED volumes into traces with stations, headers and a common start
 * time. A read fills a separate record, whose fields are taken over when it succeeds. Records are
 * grouped by channel, laid on a time grid by FillByTime, and then finished: short traces dropped,
 * the rest aligned, SAC headers made. A volume first has its text blockettes parsed for stations
 * and channels, to which its data records are matched. startMicros_ and locations_ are keyed by
 * trace pointer and hold exact starts and location codes during a read; samplesHeld_ and
 * sampleLimit_, set by StartSampleBudget before any trace is filled, bound the samples made.
 */
#include "formats/seed_record.h"

#include "core/numerics/great_circle.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/time_calendar.h"
#include "formats/reader_kit.h"
#include "formats/trace_commit.h"
#include "wave/record_edit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fnmatch.h>
#include <limits>
#include <map>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::int64_t kMicrosPerDay = 86400LL * 1000000LL;
// The samples a read may hold: this many times what its records decode to, and at least the minimum
// (the bound of every reader that makes samples, formats/reader_kit.h).
constexpr std::int64_t kSampleFactor = kMadeSamplesFactor;
constexpr std::int64_t kMinSampleLimit = kMadeSamplesFloor;

double EpochJulianDay() {
    static const double jd = JulianDay(1970, 1, 1, 0, 0, 0.0f, 0.0f);
    return jd;
}

// The day is rounded down, so the part added for the time of day is never negative: -1 microsecond
// gives day -1 plus 86399999999 microseconds.
double MicrosToJulianDay(std::int64_t micros) {
    const std::int64_t days =
        micros >= 0 ? micros / kMicrosPerDay : -((-micros + kMicrosPerDay - 1) / kMicrosPerDay);
    return EpochJulianDay() + static_cast<double>(days) +
           static_cast<double>(micros - days * kMicrosPerDay) / static_cast<double>(kMicrosPerDay);
}

// Rounds towards minus infinity, where plain division would round towards zero; b must be
// positive. FloorDiv(-1, 1000000) is -1, which leaves a remainder of 999999.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// ACQUISITION_DATE, ACQUISITION_TIME and TIME_SEC_USEC of the record's common start.
void SetAcquisitionTime(FileHeader& fh, std::int64_t micros) {
    // Rounding down keeps fraction within 0 to 999999 for times before 1970 too, so the
    // milliseconds below are cut to at most 999 and cannot carry into the seconds.
    const std::int64_t seconds = FloorDiv(micros, 1000000);
    const std::int64_t fraction = micros - seconds * 1000000;
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    SetHeaderText(fh.ACQUISITION_DATE, text);
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(fraction / 1000));
    SetHeaderText(fh.ACQUISITION_TIME, text);
    fh.TIME_SEC_USEC[0] = static_cast<std::uint32_t>(tm.tm_sec);
    fh.TIME_SEC_USEC[1] = static_cast<std::uint32_t>(fraction);
}

void SetSeedHeaderTexts(FileHeader& fh, const char* comments) {
    SetHeaderText(fh.TRACE_SORT, "ASCHNNO");
    SetHeaderText(fh.TIMEUNITS, "time(sec)");
    SetHeaderText(fh.WAVEUNITS, "?/s");
    SetHeaderText(fh.COMMENTS, comments);
}

// The fallback values of a station, which callers overwrite as far as their source knows better.
// stationId is the network directly followed by the code; FindStation compares this same joined
// form.
std::unique_ptr<CStationObj> DefaultStation(const std::string& net, const std::string& code,
                                            const std::string& note) {
    auto s = std::make_unique<CStationObj>(net, code);
    s->stationId = net + code;
    s->SENSOR = "unknown";
    s->SENSITIV = 1.0f;
    s->sensitivityUnit = "unkown";
    s->Mfp_C = 0.0f;
    s->RECORDER = "unkown";
    s->AD_BIT = 24;
    s->NOTE = note;
    return s;
}

// Returns the first match or null. The station belongs to the record, so the pointer must not be
// used after that station is deleted.
CStationObj* FindStation(QZ_WaveData& d, const std::string& id) {
    for (int k = 0; k < d.GetStationCount(); ++k)
        if (d.GetStation(k)->stationId == id)
            return d.GetStation(k);
    return nullptr;
}

// The text lines of a file, each at most 255 characters (a longer line gives several).
bool ReadLines(const std::string& path, std::vector<std::string>& lines) {
    ByteSource source;
    if (!source.OpenFile(path))
        return false;
    std::string text(static_cast<std::size_t>(source.Size()), '\0');
    if (!text.empty() && !source.ReadAt(0, text.data(), text.size()))
        return false;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            // A carriage return is removed only just before a line feed; a last line without a
            // line feed keeps its own.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
            line.clear();
            continue;
        }
        line += c;
        // A line of 600 characters comes out as pieces of 255, 255 and 90. Code that picks lines
        // by number counts these pieces.
        if (line.size() == 255) {
            lines.push_back(line);
            line.clear();
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return true;
}

// Empty fields are kept, so that a column keeps its position: "a||b" gives three fields, and an
// empty line gives one empty field.
std::vector<std::string> SplitBars(const std::string& line) {
    std::vector<std::string> fields;
    std::string f;
    for (char c : line) {
        if (c == '|') {
            fields.push_back(f);
            f.clear();
        } else {
            f += c;
        }
    }
    fields.push_back(f);
    return fields;
}

// A missing column and a text that is no number both give 0.
float FieldNumber(const std::vector<std::string>& fields, std::size_t i) {
    return i < fields.size() ? std::strtof(fields[i].c_str(), nullptr) : 0.0f;
}

std::string FieldText(const std::vector<std::string>& fields, std::size_t i) {
    return i < fields.size() ? fields[i] : std::string();
}

// The text after the first ':' of a line: its first word, or its number.
std::string ValueWord(const std::string& line) {
    // "* NETWORK : IU" gives "IU". A line without a colon, or with nothing but blanks after it,
    // gives an empty text.
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos)
        return {};
    std::size_t b = line.find_first_not_of(" \t", colon + 1);
    if (b == std::string::npos)
        return {};
    const std::size_t e = line.find_first_of(" \t\r", b);
    return line.substr(b, e == std::string::npos ? std::string::npos : e - b);
}

float ValueNumber(const std::string& line) {
    const std::size_t colon = line.find(':');
    // strtof skips the blanks after the colon and stops at the first character that is not part of
    // the number, so a unit behind it does no harm.
    return colon == std::string::npos ? 0.0f : std::strtof(line.c_str() + colon + 1, nullptr);
}

// Digits of name at pos as a number (0 when they are not all digits or the name is shorter).
int DigitsAt(const std::string& name, std::size_t pos, std::size_t n) {
    if (name.size() < pos + n)
        return 0;
    int v = 0;
    for (std::size_t i = pos; i < pos + n; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return 0;
        v = v * 10 + (name[i] - '0');
    }
    return v;
}

struct ChannelKey {
    std::string network, station, location, channel;
    double rate;
    bool Matches(const SeedRecordHeader& h) const {
        return network == h.network && station == h.station && location == h.location &&
               channel == h.channel && std::fabs(rate - h.rate) <= 1e-4 * h.rate;
    }
};

// LINE_ID of a channel: network and station, then the location code when there is one.
std::string LineId(const std::string& stationId, const std::string& location) {
    return location.empty() ? stationId : stationId + "." + location;
}

std::int64_t SampleCount(const std::vector<SeedRecord>& records) {
    std::int64_t n = 0;
    for (const SeedRecord& r : records)
        n += r.SampleCount();
    return n;
}

std::string SeedId(const SeedRecordHeader& h) {
    return h.network + "." + h.station + "." + h.location + "." + h.channel;
}

// A time of the read's reports, "2020-04-10T00:00:00.000000".
std::string MicrosText(std::int64_t micros) {
    const std::int64_t seconds = FloorDiv(micros, 1000000);
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(micros - seconds * 1000000));
    return text;
}

// The samples of a trace from its channel's records, by time: each record from the nearest sample of
// its start, gaps filled on a straight line. The trace holds at most room samples: records that would
// end beyond are left out (reported). false when not even the first record fits (after a report).
// Records whose samples are still in the file are decoded from source straight into the trace.
bool FillByTime(QZ_WaveTrace& trace, std::vector<SeedRecord*>& recs, double rate, std::int64_t room,
                ReadReporter& reporter, std::int64_t* startMicros, const ByteSource* source) {
    // After sorting, the front record gives the trace's time zero. The sort is stable, so records
    // with equal starts keep their order and the later one's samples overwrite the earlier one's.
    std::stable_sort(recs.begin(), recs.end(), [](const SeedRecord* a, const SeedRecord* b) {
        return a->header.startMicros < b->header.startMicros;
    });
    // The trace's sample count is an int, so the room is limited to that range before the casts
    // below.
    room = std::min<std::int64_t>(room, std::numeric_limits<int>::max());
    const std::int64_t t0 = recs.front()->header.startMicros;
    std::vector<std::int64_t> first(recs.size());
    std::int64_t end = 0;
    for (std::size_t j = 0; j < recs.size(); ++j) {
        // Each position is worked out from the trace's start and not from the record before, so
        // rounding errors do not add up. At 100 Hz a record starting 10.004 s after the first
        // lands on sample 1000 (from 1000.4).
        const double at = std::round(static_cast<double>(recs[j]->header.startMicros - t0) * rate / 1e6);
        const double reach = at + static_cast<double>(recs[j]->SampleCount());
        // Compared as doubles, before any cast to an integer, because a far start time could give
        // a position beyond the integer range. The negated form also turns away a result that is
        // not a number.
        if (!(reach <= static_cast<double>(room))) {
            const SeedRecordHeader& h = recs[j]->header;
            char count[32];
            std::snprintf(count, sizeof count, "%.0f", reach);
            const std::string why =
                std::string(" would make the channel ") + count + " samples long, more than the read may hold";
            if (j == 0) {
                reporter.Fail(static_cast<std::int64_t>(recs[j]->offset), "number of samples",
                              SeedId(h) + why + "; channel skipped");
                return false;
            }
            reporter.Fail(static_cast<std::int64_t>(recs[j]->offset), "start time",
                          SeedId(h) + ": the records from " + MicrosText(h.startMicros) + " on" + why +
                              "; they are left out");
            // The records are in time order, so everything from j on is cut, including a later
            // short one. Only the pointers are removed; the records stay with the caller.
            recs.resize(j);
            first.resize(j);
            break;
        }
        first[j] = static_cast<std::int64_t>(at);
        // A long early record can reach past a later one that starts inside it, hence the maximum.
        end = std::max(end, static_cast<std::int64_t>(reach));
    }
    // Running out of memory ends the read by an exception, unlike a channel that does not fit,
    // which is merely skipped.
    if (!trace.Allocate(static_cast<int>(end)))
        throw std::bad_alloc();
    trace.GetHeader().SAMPLES = static_cast<int>(end);
    float* x = trace.GetSamples();
    std::int64_t covered = 0;
    for (std::size_t j = 0; j < recs.size(); ++j) {
        const SeedRecord& r = *recs[j];
        const std::int64_t count = r.SampleCount();
        const std::int64_t at = first[j];
        if (count == 0) {
            covered = std::max(covered, at);
            continue;
        }
        // The record's samples first: a gap before them ends at the first of them. Nothing before at
        // is written, so the gap's own start is the same either way.
        if (!r.inFile) {
            std::copy(r.samples.begin(), r.samples.end(), x + at);
        } else if (!source || !DecodeSeedRecordInto(*source, r, x + at)) {
            // Clears whatever the failed decoding may have put there, so that no half-decoded
            // samples stay in the trace.
            std::fill(x + at, x + at + count, 0.0f);
            reporter.Fail(static_cast<std::int64_t>(r.offset), "data",
                          SeedId(r.header) + ": the record no longer reads; its samples are left 0");
        }
        // The line runs from the last covered sample to the record's first. With covered 100, at
        // 103, x[99] = 10 and x[103] = 18, the step is 8 / 4 = 2 and the gap becomes 12, 14, 16.
        if (at > covered && covered > 0) {
            const double a = x[covered - 1];
            const double step = (x[at] - a) / static_cast<double>(at - covered + 1);
            for (std::int64_t g = covered; g < at; ++g)
                x[g] = static_cast<float>(a + step * static_cast<double>(g - covered + 1));
        }
        // A record lying wholly inside earlier ones must not move the covered end back, or the
        // next record would be given a gap that does not exist.
        covered = std::max<std::int64_t>(covered, at + count);
    }
    *startMicros = t0;
    return true;
}

} // namespace

QZ_WaveDataSeed::QZ_WaveDataSeed() {
    recordKind = 2;
}

const char* QZ_WaveDataSeed::GetRuntimeClassName() const {
    return "QZ_WaveDataSeed";
}

// ---- Reading a whole file ----

int QZ_WaveDataSeed::Read(const std::string& path, int clear, std::int64_t, std::int64_t) {
    // The pole-zero files are looked for beside the data.
    poleZeroFolder_ = GetFolderOfPath(path);
    // Other names take the volume road, which reads data records without station headers as miniSEED
    // and says so (archive names, ".seed" files of plain records).
    const bool mini = EndsWithNoCase(path, "mseed") || EndsWithNoCase(path, "miniseed");
    const bool bigEndian = path.find("BigEndian") != std::string::npos;
    const std::string note = HeaderText(GetFileHeader()->NOTE);
    // Fills the separate record; returning 0 means that the read failed. Nothing in here changes
    // this object, so a failure halfway leaves no half-read state in it.
    const auto build = [&](QZ_WaveDataSeed& aside) {
        aside.path = path;
        aside.poleZeroFolder_ = poleZeroFolder_;
        // Earlier channel descriptions are kept even when the traces are cleared. A read appends
        // its own at the end, and channelsOfThisRead tells how many of the last entries are its
        // own.
        aside.channels = channels;
        if (clear <= 0) {
            // Reads add to what the record holds: start from a copy of it.
            std::unique_ptr<QZ_WaveData> copy = Clone();
            if (!copy)
                return 0;
            aside.SwapContents(*copy);
        } else if (note.find("EQ:") != std::string::npos) {
            // A cleared record starts with an empty header, but ReadSeedVolume takes the event for
            // its distance test from an "EQ:" note, so that note is carried over.
            SetHeaderText(aside.GetFileHeader()->NOTE, note);
        }
        const int ok =
            mini ? aside.ReadMiniSeed(path, 0.0, 1e10) : aside.ReadSeedVolume(path, 0.0, 1e10, bigEndian);
        if (!ok)
            return 0;
        // Done after the read, because it replaces the "EQ:" note that ReadSeedVolume still needs.
        SetHeaderText(aside.GetFileHeader()->NOTE,
                      std::string(mini ? "miniSeed: " : "Seed: ") + GetFileNameOfPath(path));
        return 1;
    };
    // The last function takes over this class's own fields. A new field that a read sets has to be
    // added here as well, or its value stays behind in the separate record.
    return ReadAside(*this, build, [&](QZ_WaveDataSeed& aside) {
        channels.swap(aside.channels);
        channelsOfThisRead = aside.channelsOfThisRead;
        std::memcpy(unitTable, aside.unitTable, sizeof unitTable);
        encoding = aside.encoding;
        wordOrder = aside.wordOrder;
        dataRecordLength = aside.dataRecordLength;
        logicalRecordLength = aside.logicalRecordLength;
        return true;
    });
}

// ---- miniSEED ----

int QZ_WaveDataSeed::ReadMiniSeed(const std::string& path, double, double) {
    ReadReporter reporter(path);
    ByteSource source;
    if (!source.OpenFile(path)) {
        reporter.Fail(-1, "", "cannot be opened");
        return 0;
    }
    return ReadMiniSeedSource(source, path, reporter);
}

int QZ_WaveDataSeed::ReadMiniSeedSource(const ByteSource& source, const std::string& path,
                                        ReadReporter& reporter) {
    // Stations must be present before the records are placed, since StationFor looks among them
    // first. The list is optional: a missing file gives 0, which is ignored here.
    ReadStationList(GetFolderOfPath(path) + "wilber-stations.txt", false);
    SetSeedHeaderTexts(*GetFileHeader(), "from MiniSeed, assuming 1e-6 counts/mm/s.");
    channelsOfThisRead = 0;
    logicalRecordLength = 4096;
    std::vector<SeedRecord> records;
    bool found = false;
    // The samples stay in the file until their traces are made, so that they are held once.
    if (!ReadSeedRecords(source, reporter, records, &found, true) || !found)
        return 0;
    if (!records.empty()) {
        // The last record's format is taken to describe the file; the fields hold one value, even
        // if the records differ.
        const SeedRecordHeader& last = records.back().header;
        encoding = last.encoding;
        wordOrder = last.bigEndianData ? 1 : 0;
        dataRecordLength = static_cast<int>(last.recordLength);
        logicalRecordLength = dataRecordLength;
    }
    // Makes the first pole-zero search of this read list the folder afresh, in case files were
    // added since an earlier read.
    pzListed_ = false;
    // The records point into source, so it has to stay open until PlaceMiniSeed has made the
    // traces.
    return PlaceMiniSeed(records, reporter, &source) ? 1 : 0;
}

bool QZ_WaveDataSeed::PlaceMiniSeed(std::vector<SeedRecord>& records, ReadReporter& reporter,
                                    const ByteSource* source) {
    const int entry = GetTraceCount();
    // Must come before PlaceRecords, which works out the room for each trace from this budget.
    StartSampleBudget(SampleCount(records));
    // While this is set, FindPoleZeroFile may use its folder listing again for every channel.
    listedForRead_ = true;
    const bool placed = PlaceRecords(records, reporter, source);
    listedForRead_ = false;
    if (!placed)
        return false;
    FinishMiniSeed(reporter);
    // A read that adds no trace still counts as done. The reason is given here only when no
    // earlier report has told it.
    if (GetTraceCount() <= entry && !reporter.Reported())
        reporter.Fail(-1, "", records.empty() ? "no waveform: the records hold text or no samples"
                                              : "no waveform: no channel holds more than 9 samples");
    return true;
}

// Gathers the records of all the files before placing them, so that a channel spread over several
// files becomes one trace. At most 1200 names are taken, the list ends at the first empty one, and
// files that cannot be opened are passed over.
int QZ_WaveDataSeed::ReadMiniSeedList(const std::vector<std::string>& names) {
    const auto build = [&](QZ_WaveDataSeed& aside) {
        FileHeader& fh = *aside.GetFileHeader();
        SetHeaderText(fh.NOTE, "MiniSeed->SEG2");
        if (!names.empty())
            aside.poleZeroFolder_ = GetFolderOfPath(names[0]);
        std::vector<SeedRecord> all;
        for (std::size_t i = 0; i < names.size() && i < 1200 && !names[i].empty(); ++i) {
            // Each source is gone at the end of its turn, so the samples are decoded into memory
            // at once, and PlaceMiniSeed below gets no source.
            ByteSource source;
            if (!source.OpenFile(names[i]))
                continue;
            // The station list comes from the folder of the first file that opens: path is still
            // empty until then, and set right after.
            if (i == 0 || aside.path.empty())
                aside.ReadStationList(GetFolderOfPath(names[i]) + "wilber-stations.txt", false);
            aside.path = names[i];
            ReadReporter reporter(names[i]);
            bool found = false;
            ReadSeedRecords(source, reporter, all, &found);
        }
        SetSeedHeaderTexts(fh, "from MiniSeed, assuming 1e-6 counts/mm/s.");
        ReadReporter reporter(aside.path);
        return aside.PlaceMiniSeed(all, reporter, nullptr) ? 1 : 0;
    };
    const auto take = [&](QZ_WaveDataSeed& aside) {
        path = aside.path;
        return true;
    };
    if (!ReadAside(*this, build, take))
        return 0;
    return GetTraceCount();
}

// Tries the stations already in the record, then a pole-zero file valid at startDays, and at last
// makes a placeholder at 0, 0. Since the placeholder is added to the record, later channels of the
// station find it and no second one is made.
CStationObj* QZ_WaveDataSeed::StationFor(const SeedRecordHeader& h, double startDays) {
    const std::string id = h.network + h.station;
    if (CStationObj* s = FindStation(*this, id))
        return s;
    // For network IU, station ANMO and channel BHZ the pattern is "PZs_IU_ANMO_BHZ*.*".
    const std::string pz =
        FindPoleZeroFile("PZs_" + h.network + "_" + h.station + "_" + h.channel + "*.*", startDays);
    if (!pz.empty())
        if (CStationObj* s = ReadPoleZeroFile(poleZeroFolder_ + pz, false))
            return s;
    auto s = DefaultStation(h.network, h.station, "Extracted from wilber-stations.txt");
    s->longitude = 0.0f;
    s->latitude = 0.0f;
    s->elevation = 0.0f;
    s->pzValue = 100.0f;
    return AddStation(std::move(s));
}

bool QZ_WaveDataSeed::PlaceRecords(std::vector<SeedRecord>& records, ReadReporter& reporter,
                                   const ByteSource* source) {
    // Records by channel, in order of the channels' first records.
    std::vector<ChannelKey> keys;
    std::vector<std::vector<std::size_t>> members;
    std::map<std::string, std::vector<std::size_t>> byName; // network|station|location|channel -> keys
    for (std::size_t i = 0; i < records.size(); ++i) {
        const SeedRecordHeader& h = records[i].header;
        // The map leads to the few keys with the same name, so a record is not compared with every
        // channel. Several keys under one name differ in rate. The bars keep the parts apart:
        // without them "A" + "BC" and "AB" + "C" would be one name.
        std::vector<std::size_t>& named =
            byName[h.network + '|' + h.station + '|' + h.location + '|' + h.channel];
        std::size_t k = keys.size();
        for (std::size_t candidate : named)
            if (keys[candidate].Matches(h))
                k = candidate;
        if (k == keys.size()) {
            keys.push_back({h.network, h.station, h.location, h.channel, h.rate});
            members.emplace_back();
            named.push_back(k);
        }
        members[k].push_back(i);
    }
    for (std::size_t k = 0; k < keys.size() && GetTraceCount() < kMaxTraces; ++k) {
        const std::vector<std::size_t>& m = members[k];
        const double rate = keys[k].rate;
        // Pointers into records: the vector must not grow or shrink while they are in use.
        std::vector<SeedRecord*> ptrs;
        for (std::size_t j : m)
            ptrs.push_back(&records[j]);
        auto trace = std::make_unique<QZ_WaveTrace>();
        trace->GetHeader().SetStartValues();
        std::int64_t t0 = 0;
        // The room is what earlier traces left of the budget. A channel whose first record does
        // not fit is skipped, and the next one is tried.
        if (!FillByTime(*trace, ptrs, rate, sampleLimit_ - samplesHeld_, reporter, &t0, source))
            continue;
        samplesHeld_ += trace->GetSampleCount();
        // FillByTime has sorted the pointers, so the front is the earliest record and fits the
        // start in t0.
        const SeedRecordHeader& h = ptrs.front()->header;
        const double startDays = MicrosToJulianDay(t0);
        CStationObj* station = StationFor(h, startDays);
        TraceHeader& th = trace->GetHeader();
        th.CHANNEL_NUMBER = 0;
        th.TIME_BEGIN = startDays;
        th.SAMPLE_INTERVAL = std::fabs(1.0 / rate);
        th.DELAY = 0.0;
        th.FORMAT = 4;
        th.STACK = 1;
        SetHeaderText(th.UNIT, "mm/s");
        // The file carries no sensitivity, so a count is taken as 1e-6 mm/s: a stored value of
        // 2000 stands for 0.002 mm/s.
        th.DESCALING_FACTOR = 1e-6;
        SetHeaderText(th.LINE_ID, LineId(h.network + h.station, h.location));
        SetHeaderText(th.CHANNEL_NAME, h.channel);
        trace->SetNote("miniSEED, assuming 1e-6 counts/mm/s.");
        trace->SetStation(station);
        // The address is kept before the pointer is moved away; it is the key under which the
        // start and location are stored below.
        QZ_WaveTrace* placed = trace.get();
        if (!AddTrace(std::move(trace)))
            break;
        startMicros_[placed] = t0;
        if (!h.location.empty())
            locations_[placed] = h.location;
    }
    return true;
}

// Drops traces of 9 samples or fewer (reported) and finds the common start of the others (the earliest
// TIME_BEGIN of 1 or more, exact in microseconds where the read placed the trace); longest is the
// longest duration.
QZ_WaveDataSeed::CommonStart QZ_WaveDataSeed::DropShortTraces(ReadReporter& reporter) {
    CommonStart c;
    // A date later than any expected start, so that the first valid trace replaces it.
    c.days = JulianDay(2200, 1, 1, 0, 0, 0.0f, 0.0f);
    // Goes backwards, so that deleting trace i does not shift those still to be visited.
    for (int i = GetTraceCount() - 1; i >= 0; --i) {
        QZ_WaveTrace* t = GetTrace(i);
        t->UpdateRange(false);
        // Measured before the length test, so that dropped traces count too.
        c.longest = std::max(c.longest, t->GetSampleCount() * t->GetSampleInterval());
        if (t->GetSampleCount() <= 9) {
            // A channel without records (of a volume) says nothing; a short one is told.
            if (t->GetSampleCount() > 0)
                reporter.Fail(-1, "number of samples",
                              TraceLabel(*t) + ": " + std::to_string(t->GetSampleCount()) +
                                  " samples, too few for a trace; left out");
            // Gives the samples back to the budget and removes the map entries before the trace is
            // deleted; a later trace could get the same address and inherit them.
            samplesHeld_ -= t->GetSampleCount();
            startMicros_.erase(t);
            locations_.erase(t);
            DeleteTrace(i);
            continue;
        }
        const double tb = t->GetHeader().TIME_BEGIN;
        // A start below 1 marks a channel that got no data, as MapSeedComponents leaves it at 0.
        // Starts a few microseconds apart can be the same Julian day as a double, so equal days
        // are let in and the smaller microsecond value decides.
        if (tb >= 1.0 && tb <= c.days) {
            c.days = tb;
            const auto it = startMicros_.find(t);
            if (it != startMicros_.end())
                c.micros = std::min(c.micros, it->second);
        }
    }
    return c;
}

// Every trace on the common start, leading samples added (or dropped) to the nearest sample. A trace
// starting more than maxDelay seconds away is removed (removeFar) or keeps its start as its DELAY, as
// does one whose padding would pass the samples the read may hold; each is reported. Then the
// acquisition time of the start.
void QZ_WaveDataSeed::AlignToCommonStart(const CommonStart& c, double maxDelay, bool removeFar,
                                         ReadReporter& reporter) {
    // Without a single exact start the delays are worked out from the Julian days, which are
    // coarser.
    const bool exact = c.micros != std::numeric_limits<std::int64_t>::max();
    // Goes backwards because traces may be deleted on the way.
    for (int i = GetTraceCount() - 1; i >= 0; --i) {
        QZ_WaveTrace* t = GetTrace(i);
        TraceHeader& th = t->GetHeader();
        const auto it = startMicros_.find(t);
        const double delay = it != startMicros_.end() && exact
                                 ? static_cast<double>(it->second - c.micros) / 1e6
                                 : (th.TIME_BEGIN - c.days) * 86400.0;
        char apart[96];
        std::snprintf(apart, sizeof apart, ": starts %.6g s after the common start", delay);
        const double far = std::fabs(delay);
        if (far > maxDelay && removeFar) {
            reporter.Fail(-1, "start time",
                          TraceLabel(*t) + apart + ", more than 0.95 of the longest trace; left out");
            startMicros_.erase(t);
            locations_.erase(t);
            DeleteTrace(i);
            continue;
        }
        // Whole samples to add in front: a delay of 2.504 s at 0.01 s gives 250, and the remaining
        // 0.004 s is dropped. A negative value removes samples instead.
        const double s = std::round(delay / th.SAMPLE_INTERVAL);
        // Checks the range before the cast to int below. Only added samples need room in the
        // budget; dropping some always fits.
        const bool fits = std::fabs(s) <= static_cast<double>(std::numeric_limits<int>::max()) &&
                          (s <= 0.0 || s <= static_cast<double>(sampleLimit_ - samplesHeld_));
        // Set for traces that are not shifted as well: for those, this time plus DELAY gives their
        // own start.
        th.TIME_BEGIN = c.days;
        if (far > maxDelay || !fits) {
            // Left where it lies: its delay carries its own start.
            reporter.Fail(-1, "start time",
                          TraceLabel(*t) + apart +
                              (far > maxDelay ? ", further than the longest trace lasts"
                                              : "; padding it would pass the samples the read may hold") +
                              "; not aligned, its delay holds its start");
            th.DELAY = delay;
            continue;
        }
        if (s != 0.0) {
            ShiftSamples(*this, static_cast<int>(s), i, i);
            // Keeps the budget in step with the shift, so that the traces still to come see the
            // room that is really left.
            samplesHeld_ += static_cast<std::int64_t>(s);
        }
        th.DELAY = 0.0;
    }
    if (exact)
        SetAcquisitionTime(*GetFileHeader(), c.micros);
    // The starts have served their purpose, and the traces no longer begin at them. locations_ has
    // to stay until PutLocationsInSacHeaders.
    startMicros_.clear();
}

// Names a trace in reports like SeedId, as network.station.location.channel. The location comes
// from locations_, so it is empty for traces without an entry there.
std::string QZ_WaveDataSeed::TraceLabel(const QZ_WaveTrace& t) const {
    const auto it = locations_.find(&t);
    const std::string location = it != locations_.end() ? it->second : "";
    const std::string channel = HeaderText(t.GetHeader().CHANNEL_NAME);
    if (const CStationObj* s = t.GetStation())
        return s->NET + "." + s->CODE + "." + location + "." + channel;
    return HeaderText(t.GetHeader().LINE_ID) + ":" + channel;
}

// Traces already in the record count as held and also raise the limit, so adding to a large record
// is not refused because of what it already holds.
void QZ_WaveDataSeed::StartSampleBudget(std::int64_t recordSamples) {
    samplesHeld_ = 0;
    for (int i = 0; i < GetTraceCount(); ++i)
        samplesHeld_ += GetTrace(i)->GetSampleCount();
    sampleLimit_ = std::max(kMinSampleLimit, kSampleFactor * (samplesHeld_ + recordSamples));
}

void QZ_WaveDataSeed::ResampleWithinBudget(ReadReporter& reporter) {
    // The function decides trace by trace whether it may be resampled to the finest interval. A
    // refused one keeps its interval and is reported.
    ResampleToFinest(*this, [&](const QZ_WaveTrace& t, double finest) {
        if (t.GetSampleInterval() <= finest)
            return true;
        // An upper estimate, charged before the work is done: 1000 samples at 0.02 s brought to
        // 0.01 s count as 2001, which takes 1001 from the budget.
        const double made = std::ceil(t.GetSampleCount() * t.GetSampleInterval() / finest) + 1.0;
        const double more = made - t.GetSampleCount();
        if (more <= static_cast<double>(sampleLimit_ - samplesHeld_)) {
            samplesHeld_ += static_cast<std::int64_t>(std::max(more, 0.0));
            return true;
        }
        char text[160];
        std::snprintf(text, sizeof text,
                      ": at the finest interval, %.6g s, it would hold %.0f samples, more than the read may "
                      "hold; it keeps its interval of %.6g s",
                      finest, made, t.GetSampleInterval());
        reporter.Fail(-1, "sample rate", TraceLabel(t) + text);
        return false;
    });
}

void QZ_WaveDataSeed::PutLocationsInSacHeaders() {
    for (int i = 0; i < GetTraceCount(); ++i) {
        const auto it = locations_.find(GetTrace(i));
        // khole is the SAC field that holds the location code. The headers must have been made
        // before this call, since traces without one are passed over.
        if (it != locations_.end() && GetTrace(i)->GetSacHeader())
            SetSacFieldText(GetTrace(i)->GetSacHeader()->khole, it->second);
    }
    locations_.clear();
}

// The order matters. Short traces go first, so that they neither set the common start nor cost
// resampling; resampling comes before aligning, which counts in samples of the final interval; and
// the location codes need the SAC headers to exist.
void QZ_WaveDataSeed::FinishMiniSeed(ReadReporter& reporter) {
    if (GetTraceCount() > 2)
        GroupByStation(0);
    const CommonStart c = DropShortTraces(reporter);
    ResampleWithinBudget(reporter);
    // A trace further from the common start than the longest trace lasts is not padded to it.
    AlignToCommonStart(c, c.longest, false, reporter);
    MakeSacHeaders();
    PutLocationsInSacHeaders();
}

// ---- Station lists and pole-zero files ----

int QZ_WaveDataSeed::ReadStationList(const std::string& listPath, bool clear) {
    std::vector<std::string> lines;
    if (!ReadLines(listPath, lines))
        return 0;
    // Reached only when the file could be read, so an unreadable list leaves the stations as they
    // were. Deleting from the end keeps the remaining positions valid.
    if (clear)
        while (GetStationCount() > 0)
            DeleteStation(GetStationCount() - 1);
    if (lines.empty() || lines[0].find("Station|Source") == std::string::npos)
        return 0;
    const std::string name = GetFileNameOfPath(listPath);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // The columns used are 0 for the station code, 2 for the network, 3 and 4 for latitude and
        // longitude and 7 for the elevation. A short line gives empty texts and zeros for those it
        // lacks.
        const std::vector<std::string> f = SplitBars(lines[i]);
        auto s = DefaultStation(FieldText(f, 2), FieldText(f, 0), name);
        s->latitude = FieldNumber(f, 3);
        s->longitude = FieldNumber(f, 4);
        s->elevation = FieldNumber(f, 7);
        AddStation(std::move(s));
    }
    // Counts all stations of the record, including those present before this list.
    return GetStationCount();
}

std::string QZ_WaveDataSeed::FindPoleZeroFile(const std::string& pattern, double timeDays) const {
    // Only names that begin with the pattern's letters before its first wildcard can match; the read's
    // patterns all begin with those of the pole-zero files, so that the folder is listed once per read
    // (it would otherwise be read per channel) and other files of a large folder are not held.
    constexpr std::string_view kPoleZeroNames = "PZs_";
    // The letters before the first wildcard, or the whole pattern when it has none:
    // "PZs_IU_ANMO_BHZ*.*" gives "PZs_IU_ANMO_BHZ".
    const std::string_view head = std::string_view(pattern).substr(0, pattern.find_first_of("*?[\\"));
    const bool usual = head.starts_with(kPoleZeroNames);
    const std::string_view keep = usual ? kPoleZeroNames : head;
    // The held listing serves again only inside a read and only for patterns starting with "PZs_";
    // in all other cases the folder is listed anew.
    if (!pzListed_ || !listedForRead_ || !usual) {
        pzNames_.clear();
        const std::string folder = poleZeroFolder_.empty() ? std::string(".") : poleZeroFolder_;
        if (DIR* dir = opendir(folder.c_str())) {
            while (const dirent* e = readdir(dir)) {
                const std::string name = e->d_name;
                if (name.empty() || name[0] == '.' || !std::string_view(name).starts_with(keep))
                    continue;
                struct stat st {};
                // Folders are left out. stat follows links, so a link to a file is accepted.
                if (stat((poleZeroFolder_ + name).c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
                    pzNames_.push_back(name);
            }
            closedir(dir);
        }
        // A listing made for another beginning lacks the pole-zero names, so it must not be marked
        // for further use.
        pzListed_ = usual;
    }
    // Outside a read the listing serves one call, so files added later are seen by the next one.
    if (!listedForRead_)
        pzListed_ = false;
    for (const std::string& name : pzNames_) {
        if (fnmatch(pattern.c_str(), name.c_str(), 0) != 0)
            continue;
        double from = 0.0, to = 0.0;
        // The validity dates are read at fixed columns. In "PZs_AB_CDE_BHZ_20100105_20121231"
        // column 21 is a digit, so the span is 2010-01-05 to 2012-12-31. An underscore at column
        // 21 means a first date of year and month only, with the second starting at column 22.
        if (name.size() > 21 && name[21] == '_') {
            from = JulianDay(DigitsAt(name, 15, 4), DigitsAt(name, 19, 2), 0, 0, 0, 0.0f, 0.0f);
            to = JulianDay(DigitsAt(name, 22, 4), DigitsAt(name, 26, 2), DigitsAt(name, 28, 2), 0, 0, 0.0f,
                           0.0f);
        } else {
            from = JulianDay(DigitsAt(name, 15, 4), DigitsAt(name, 19, 2), DigitsAt(name, 21, 2), 0, 0, 0.0f,
                             0.0f);
            to = JulianDay(DigitsAt(name, 24, 4), DigitsAt(name, 28, 2), DigitsAt(name, 30, 2), 0, 0, 0.0f,
                           0.0f);
        }
        // Both ends are excluded. When neither date can be read, both become the same day and the
        // name cannot match.
        if (from < timeDays && timeDays < to)
            return name;
    }
    return {};
}

// Takes the values from fixed line numbers, so it relies on the usual layout of these files and
// does not look at the labels. The station made is added to the record, which owns it; null means
// that the file could not be read.
CStationObj* QZ_WaveDataSeed::ReadPoleZeroFile(const std::string& pzPath, bool clear) {
    std::vector<std::string> lines;
    if (!ReadLines(pzPath, lines))
        return nullptr;
    if (clear)
        while (GetStationCount() > 0)
            DeleteStation(GetStationCount() - 1);
    // Lines are numbered from 1 here. One past the end is empty, which gives an empty word or 0
    // instead of a failure.
    const auto line = [&](std::size_t n) {
        return n >= 1 && n <= lines.size() ? lines[n - 1] : std::string();
    };
    auto s = DefaultStation(ValueWord(line(2)), ValueWord(line(3)), GetFileNameOfPath(pzPath));
    s->latitude = ValueNumber(line(10));
    s->longitude = ValueNumber(line(11));
    s->elevation = ValueNumber(line(12));
    s->pzValue = ValueNumber(line(16));
    s->respC = ValueNumber(line(20));
    s->SENSITIV = ValueNumber(line(22));
    s->sensitivityUnit = "M/S";
    return AddStation(std::move(s));
}

// ---- Full volumes ----

// Logical records of a volume: an 8-byte sequence header ("%06d%c%c": number, type, continuation),
// then blockettes. Control blockettes are text: a 7-character prefix ("%03d%04d": type, length with
// the prefix), then fixed columns and '~'-ended fields; a blockette may run on into the next logical
// record past its sequence header.

namespace {

// Reads the columns of a control blockette's body in order.
class Columns {
public:
    // Keeps a reference to the text, so the body must outlive this object.
    explicit Columns(const std::string& body) : body_(body) {}
    // A column cut short gives what is there, and one past the end gives an empty text, so Int and
    // Double return 0 for it. The position moves on by the full width in either case, which keeps
    // later columns in place.
    std::string Take(std::size_t n) {
        const std::string s = at_ < body_.size() ? body_.substr(at_, n) : std::string();
        at_ += n;
        return s;
    }
    // Takes a field of free length and steps over its '~'. Without one, the rest of the body is
    // the field and nothing is left after it.
    std::string Until() {
        if (at_ >= body_.size())
            return {};
        const std::size_t e = body_.find('~', at_);
        const std::string s = body_.substr(at_, e == std::string::npos ? std::string::npos : e - at_);
        at_ = e == std::string::npos ? body_.size() : e + 1;
        return s;
    }
    int Int(std::size_t n) { return std::atoi(Take(n).c_str()); }
    double Double(std::size_t n) { return std::strtod(Take(n).c_str(), nullptr); }
    void Skip(std::size_t n) { at_ += n; }

private:
    const std::string& body_;
    std::size_t at_ = 0;
};

std::string Trimmed(const std::string& s) {
    const std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// "year,day,hh:mm:ss.ffff" as microseconds since 1970; -1 when it does not scan.
std::int64_t SeedTimeMicros(const std::string& text) {
    int year = 0, day = 0, hour = 0, minute = 0;
    double second = 0.0;
    // Year and day are enough; hour, minute and second stay 0 when the text ends early.
    if (std::sscanf(text.c_str(), "%d,%d,%d:%d:%lf", &year, &day, &hour, &minute, &second) < 2)
        return -1;
    std::tm tm{};
    tm.tm_year = year - 1900;
    // The day is the day of the year. With the month left at January, timegm carries it over:
    // 2020,101 becomes 10 April 2020.
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    return static_cast<std::int64_t>(timegm(&tm)) * 1000000 + std::llround(second * 1e6);
}

// Whether a channel passes the event-distance test (magnitude classes of its band and instrument).
bool NearEnough(const SeedChannel& c, double lat, double lon, double magnitude) {
    const char band = c.channel[0], instrument = c.channel[1];
    const bool shortPeriod = (band == 'E' || band == 'S') && (instrument == 'H' || instrument == 'L');
    const bool broadband = (band == 'B' || band == 'H') && (instrument == 'H' || instrument == 'L');
    static const double kNear[] = {20, 30, 40, 50, 100, 200, 300};
    static const double kFar[] = {50, 150, 250, 300, 400, 1000, 5000};
    // Picks the distance row by magnitude: below 4 row 0, from 8 up row 6. Magnitude 4.5 gives row
    // 2, so limits of 40 km and 250 km.
    int k = static_cast<int>(std::floor(magnitude - 2.0));
    if (k < 1)
        k = 0;
    if (k > 5)
        k = 6;
    const double km = GreatCircleDistance(c.longitude, c.latitude, lon, lat) / 1000.0;
    // The smaller limit applies to channels that are neither short-period nor broadband by their
    // first two letters; the larger one applies to all.
    if (!shortPeriod && !broadband && km > kNear[k])
        return false;
    return km <= kFar[k];
}

} // namespace

int QZ_WaveDataSeed::ReadWindows(const std::string& volumePath, float* starts, float* lengths) {
    // Only the first start and length are used. The negated test also refuses a length that is not
    // a number; with a length of 0 the windows would not move on and the loop below would not end.
    if (!starts || !lengths || !(lengths[0] > 0.0f))
        return 0;
    if (!Read(volumePath, 1, 0, 0))
        return 0;
    // Window k begins starts[0] + k x lengths[0] / 2 seconds after the common start and lasts lengths[0]
    // seconds; the windows are cut from every trace, window after window, while any trace reaches them.
    std::vector<std::unique_ptr<QZ_WaveTrace>> whole;
    // Taken from the end, then reversed to get the old order back. The record is empty afterwards,
    // so that it receives the windows alone.
    while (GetTraceCount() > 0)
        whole.push_back(TakeTrace(GetTraceCount() - 1));
    std::reverse(whole.begin(), whole.end());
    const double length = lengths[0];
    for (long long k = 0;; ++k) {
        // Windows overlap by half: a start of 10 s and a length of 20 s give 10, 20, 30 and so on.
        const double from = starts[0] + static_cast<double>(k) * length / 2.0;
        bool reached = false;
        for (const auto& w : whole) {
            const double dt = w->GetSampleInterval();
            if (!(dt > 0.0))
                continue;
            const long long a = std::max(0LL, std::llround(from / dt));
            // The last windows of a trace may be shorter. With 5000 samples, a window of 2000
            // starting at 4000 gets 1000; a result of 0 or less means that the trace ends before
            // this window.
            const long long n = std::min<long long>(std::llround(length / dt), w->GetSampleCount() - a);
            if (n <= 0)
                continue;
            reached = true;
            // Windows cut so far are kept and the call still succeeds; the report tells from where
            // on they are missing.
            if (GetTraceCount() >= kMaxTraces) {
                ReadReporter(volumePath).Fail(-1, "", "windows from " + std::to_string(from) +
                                                          " s on are not read: the record is full");
                return 1;
            }
            std::unique_ptr<QZ_WaveTrace> t = w->Clone();
            if (!t) {
                ReadReporter(volumePath).Fail(-1, "", "not enough memory for the windows from " +
                                                          std::to_string(from) + " s on");
                return 1;
            }
            // The window is moved to the front before Resize cuts off the tail. Source and target
            // can overlap, which memmove allows and memcpy does not.
            std::memmove(t->GetSamples(), t->GetSamples() + a, static_cast<std::size_t>(n) * sizeof(float));
            t->Resize(static_cast<int>(n));
            if (SacHeader* sac = t->GetSacHeader()) {
                // The SAC time base keeps the window's first sample where it was.
                sac->b += static_cast<float>(a * dt);
                sac->npts = static_cast<std::int32_t>(n);
                sac->e = sac->b + static_cast<float>((n - 1) * dt);
            }
            AddTrace(std::move(t));
        }
        if (!reached)
            break;
    }
    return 1;
}

// first is a position in channels, but the result counts from this read's first channel;
// channelsOfThisRead means not found. With 10 channels, 4 of them from this read, base is 6 and
// position 7 comes back as 1.
int QZ_WaveDataSeed::FindChannel(int first, const std::string& stationId, const std::string& location,
                                 const std::string& channel) const {
    const int n = channelsOfThisRead;
    const int base = static_cast<int>(channels.size()) - n;
    for (int i = std::max(0, first - base); i < n; ++i) {
        const SeedChannel& c = channels[static_cast<std::size_t>(base + i)];
        if (channel == c.channel && location == c.location && stationId == c.stationId)
            return i;
    }
    return n;
}

// Makes one empty trace per channel of this read, in the same order, so that trace entryTraces + i
// belongs to channel i until the traces are regrouped. It runs once the channels are known; when
// the record fills up there are fewer traces than channels, which callers have to check.
int QZ_WaveDataSeed::MapSeedComponents() {
    const int base = static_cast<int>(channels.size()) - channelsOfThisRead;
    for (int i = 0; i < channelsOfThisRead && GetTraceCount() < kMaxTraces; ++i) {
        const int c = base + i;
        const SeedChannel& ch = channels[static_cast<std::size_t>(c)];
        auto t = std::make_unique<QZ_WaveTrace>();
        TraceHeader& th = t->GetHeader();
        th.SetStartValues();
        th.CHANNEL_NUMBER = static_cast<std::uint16_t>(c);
        std::string unit =
            ch.signalUnits >= 0 && ch.signalUnits < 8 ? HeaderText(unitTable[ch.signalUnits]) : "";
        if (unit.empty())
            unit = "M/S";
        // A sensitivity of 1e9 counts per M/S gives 1e-9, and with the change to mm/s 1e-6 per
        // count. A sensitivity of 0 gives infinity, which the limit of 1 below replaces by 1e-6.
        th.DESCALING_FACTOR = 1.0 / ch.sensitivity;
        if (unit.find("M/S") != std::string::npos) {
            unit = "mm/s";
            th.DESCALING_FACTOR *= 1000.0;
        }
        if (th.DESCALING_FACTOR > 1.0)
            th.DESCALING_FACTOR = 1e-6;
        SetHeaderText(th.UNIT, unit);
        t->SetReceiverXyz(ch.longitude, ch.latitude, ch.elevation);
        // A start of 0 marks a trace without data; DropShortTraces does not let it set the common
        // start.
        th.TIME_BEGIN = 0.0;
        th.SAMPLE_INTERVAL = 0.0;
        th.DELAY = 0.0;
        th.FORMAT = 4;
        th.STACK = 1;
        SetHeaderText(th.LINE_ID, LineId(ch.stationId, ch.location));
        SetHeaderText(th.CHANNEL_NAME, ch.channel);
        char note[96];
        std::snprintf(note, sizeof note, "chn#=%d, SEED(N,E,Z)->SG2(X(N), Y(E), Z(U))", c);
        t->SetNote(note);
        t->SetStation(FindStation(*this, ch.stationId));
        if (ch.location[0] != '\0')
            locations_[t.get()] = ch.location;
        AddTrace(std::move(t));
    }
    return GetTraceCount();
}

// Reads the few blockettes that the traces need and ignores the others. Order counts: a station
// (50) sets the network and code that the channels (52) after it take over, and a sensitivity (58)
// goes to the channel kept last.
void QZ_WaveDataSeed::HandleBlockette(char recordType, int type, const std::string& body, int entryTraces) {
    Columns col(body);
    if (recordType == 'V' && (type == 5 || type == 10)) {
        col.Skip(4);
        const int exponent = col.Int(2);
        // The length is given as a power of two: 12 means 4096 bytes. Values outside 9 to 15 (512
        // to 32768) are ignored and the present length stays.
        if (exponent > 8 && exponent < 16)
            logicalRecordLength = 1 << exponent;
    } else if (recordType == 'A' && type == 34) {
        const int code = col.Int(3);
        // The table has eight entries; units with higher codes are not kept, and their channels
        // are later taken as M/S.
        if (code >= 0 && code < 8)
            SetHeaderText(unitTable[code], col.Until().substr(0, 15));
    } else if (recordType == 'S' && type == 50) {
        const std::string code = Trimmed(col.Take(5));
        const double lat = col.Double(10);
        const double lon = col.Double(11);
        const double elev = col.Double(7);
        col.Until();         // site name
        col.Skip(3 + 4 + 2); // network identifier, word orders (the data headers say their own order)
        col.Until();
        col.Until();
        col.Skip(1);
        const std::string net = Trimmed(col.Take(2));
        network_ = net;
        station_ = code;
        // Stops a sensitivity that comes before this station's first channel from going to a
        // channel of the station before.
        lastKeptChannel_ = -1;
        // A station already known keeps its values; only its channels are added.
        if (!FindStation(*this, net + code)) {
            auto s = DefaultStation(net, code, "Extract from SEED file");
            s->longitude = static_cast<float>(lon);
            s->latitude = static_cast<float>(lat);
            s->elevation = static_cast<float>(elev);
            AddStation(std::move(s));
        }
    } else if (recordType == 'S' && type == 52) {
        SeedChannel c;
        SetHeaderText(c.location, Trimmed(col.Take(2)));
        SetHeaderText(c.channel, Trimmed(col.Take(3)));
        col.Skip(7);
        col.Until(); // comment
        c.signalUnits = static_cast<std::int16_t>(col.Int(3));
        c.calibrationUnits = static_cast<std::int16_t>(col.Int(3));
        c.latitude = col.Double(10);
        c.longitude = col.Double(11);
        c.elevation = static_cast<float>(col.Double(7));
        c.localDepth = static_cast<float>(col.Double(5));
        c.azimuth = static_cast<float>(col.Double(5));
        c.dip = static_cast<float>(col.Double(5));
        c.formatId = static_cast<std::int16_t>(col.Int(4));
        c.recordLengthExponent = static_cast<std::int16_t>(col.Int(2));
        c.sampleRate = static_cast<float>(col.Double(10));
        c.clockDrift = static_cast<float>(col.Double(10));
        c.comments = static_cast<std::int16_t>(col.Int(4));
        SetHeaderText(c.stationId, network_ + station_);
        // The distance test applies only when the NOTE gave an event; without one, eventLat_ is
        // -1000.
        if (eventLat_ > -999.0 && !NearEnough(c, eventLat_, eventLon_, eventMag_))
            return;
        channels.push_back(c);
        ++channelsOfThisRead;
        lastKeptChannel_ = static_cast<int>(channels.size()) - 1;
    } else if (recordType == 'S' && type == 58) {
        const int stage = col.Int(2);
        const double gain = col.Double(12);
        const double frequency = col.Double(12);
        // Stage 0 is the sensitivity of the whole channel; the other numbers are single stages and
        // are not used.
        if (stage == 0 && lastKeptChannel_ >= 0) {
            channels[static_cast<std::size_t>(lastKeptChannel_)].sensitivity = gain;
            channels[static_cast<std::size_t>(lastKeptChannel_)].sensitivityFrequency =
                static_cast<float>(frequency);
        }
    } else if (recordType == 'T' && type == 74) {
        const std::string code = Trimmed(col.Take(5));
        const std::string location = Trimmed(col.Take(2));
        const std::string channel = Trimmed(col.Take(3));
        const std::int64_t from = SeedTimeMicros(col.Until());
        col.Skip(8);
        const std::int64_t to = SeedTimeMicros(col.Until());
        col.Skip(8 + 3);
        const std::string net = Trimmed(col.Take(2));
        // The channel descriptions come before the time spans, so the first span is the moment to
        // make the traces.
        if (GetTraceCount() == entryTraces)
            MapSeedComponents();
        const int base = static_cast<int>(channels.size()) - channelsOfThisRead;
        const int i = FindChannel(base, net + code, location, channel);
        // A time that does not scan is -1 and is refused here. The length in seconds opens the
        // channel for ReadVolumeRecords, which does not start one whose SERIES_LENGTH is under
        // 0.001.
        if (i < channelsOfThisRead && entryTraces + i < GetTraceCount() && from >= 0 && to >= from)
            GetTrace(entryTraces + i)->GetHeader().SERIES_LENGTH = static_cast<float>((to - from) / 1e6);
    }
}

// Walks the volume one logical record at a time: control records go to HandleBlockette, and data
// records are decoded and collected per channel in data, indexed like this read's channels.
// Placing them in time is left to FinishVolume.
void QZ_WaveDataSeed::ReadVolumeRecords(const std::vector<unsigned char>& bytes, ReadReporter& reporter,
                                        std::vector<std::vector<SeedRecord>>& data, VolumeContents& seen) {
    const int entryTraces = GetTraceCount();
    const std::size_t size = bytes.size();
    std::size_t next = 0;
    while (next + 8 <= size) {
        const std::size_t cur = next;
        next = cur + static_cast<std::size_t>(logicalRecordLength);
        const unsigned char* p = bytes.data() + cur;
        const char type = static_cast<char>(p[6]);
        if (type == 'V' || type == 'A' || type == 'S' || type == 'T') {
            seen.controlHeaders = true;
            std::size_t at = cur + 8;
            while (at + 7 <= std::min(next, size)) {
                const std::string prefix(reinterpret_cast<const char*>(bytes.data() + at), 7);
                int btype = 0, blength = 0;
                // Blanks after the last blockette do not scan as numbers, which ends the record. A
                // length of 7 or less would leave no body.
                if (std::sscanf(prefix.c_str(), "%3d%4d", &btype, &blength) != 2 || btype <= 0 ||
                    blength <= 7)
                    break;
                at += 7;
                // The body, run on past the sequence headers of the following logical records.
                std::string body;
                std::size_t left = static_cast<std::size_t>(blength - 7);
                while (left > 0 && at < size) {
                    // At the record's end the reading goes on behind the 8-byte header of the next
                    // one. Moving next as well keeps the outer loop from reading that record a
                    // second time. A body of 300 with 100 left in this record takes 100 here and
                    // 200 there.
                    if (at >= next) {
                        at = next + 8;
                        next += static_cast<std::size_t>(logicalRecordLength);
                        continue;
                    }
                    const std::size_t n = std::min({left, next - at, size - at});
                    body.append(reinterpret_cast<const char*>(bytes.data() + at), n);
                    at += n;
                    left -= n;
                }
                // The file ended inside the blockette; a cut body is not evaluated.
                if (left > 0)
                    break;
                HandleBlockette(type, btype, body, entryTraces);
            }
            continue;
        }
        SeedRecordHeader h;
        // Neither control nor data: next already points one logical record further, so the walk
        // goes on from there.
        if (!ParseSeedRecordHeader(p, size - cur, h))
            continue;
        ++seen.dataRecords;
        if (GetTraceCount() == entryTraces)
            MapSeedComponents();
        // A data record's own length overrides the volume's, and next is worked out again from it;
        // otherwise the walk would lose step with the records.
        if (h.recordLength > 0)
            logicalRecordLength = static_cast<int>(h.recordLength);
        next = cur + static_cast<std::size_t>(logicalRecordLength);
        const int base = static_cast<int>(channels.size()) - channelsOfThisRead;
        const int i = FindChannel(base, h.network + h.station, h.location, h.channel);
        if (i >= channelsOfThisRead || entryTraces + i >= GetTraceCount())
            continue;
        QZ_WaveTrace& t = *GetTrace(entryTraces + i);
        if (data.size() < static_cast<std::size_t>(channelsOfThisRead))
            data.resize(static_cast<std::size_t>(channelsOfThisRead));
        // A channel's first record is taken only if a time span (74) was found for it; once one is
        // held, the following ones need no further test.
        if (data[static_cast<std::size_t>(i)].empty() && t.GetHeader().SERIES_LENGTH < 0.001f)
            continue;
        // The records of one volume go through the miniSEED decoding and its checks.
        const std::vector<unsigned char> one(
            p, p + std::min<std::size_t>(size - cur, static_cast<std::size_t>(logicalRecordLength)));
        ByteSource source = ByteSource::FromMemory(one.data(), one.size(), reporter.File());
        std::vector<SeedRecord> decoded;
        bool any = false;
        // The samples are decoded into memory right here, because the copied bytes last only for
        // this turn of the loop.
        ReadSeedRecords(source, reporter, decoded, &any);
        // Accepts the record only if exactly one came out and its start agrees with the header
        // parsed above. Its offset is then changed from the copy to the volume, so that reports
        // point to the right place.
        if (decoded.size() == 1 && decoded[0].header.startMicros == h.startMicros) {
            decoded[0].offset = cur;
            encoding = h.encoding;
            wordOrder = h.bigEndianData ? 1 : 0;
            dataRecordLength = static_cast<int>(h.recordLength);
            data[static_cast<std::size_t>(i)].push_back(std::move(decoded[0]));
        }
    }
}

void QZ_WaveDataSeed::FinishVolume(int entryTraces, std::vector<std::vector<SeedRecord>>& data,
                                   ReadReporter& reporter) {
    std::int64_t decoded = 0;
    for (const std::vector<SeedRecord>& recs : data)
        decoded += SampleCount(recs);
    StartSampleBudget(decoded);
    // Stops at the first of three ends: there may be fewer traces than channels when the record is
    // full, and data reaches only as far as records were collected.
    for (int i = 0; i < channelsOfThisRead && entryTraces + i < GetTraceCount() &&
                    static_cast<std::size_t>(i) < data.size();
         ++i) {
        std::vector<SeedRecord>& recs = data[static_cast<std::size_t>(i)];
        if (recs.empty())
            continue;
        QZ_WaveTrace& t = *GetTrace(entryTraces + i);
        std::vector<SeedRecord*> ptrs;
        for (SeedRecord& r : recs)
            ptrs.push_back(&r);
        const double rate = recs.front().header.rate;
        std::int64_t start = 0;
        // A channel that does not fit leaves its trace without samples, and DropShortTraces
        // removes it without a second report.
        if (!FillByTime(t, ptrs, rate, sampleLimit_ - samplesHeld_, reporter, &start, nullptr))
            continue;
        samplesHeld_ += t.GetSampleCount();
        t.GetHeader().SAMPLE_INTERVAL = std::fabs(1.0 / rate);
        t.GetHeader().TIME_BEGIN = MicrosToJulianDay(start);
        startMicros_[&t] = start;
    }
    // Grouping has to wait until here, since the loop above finds each trace by its channel's
    // position.
    GroupByStation(entryTraces);
    ConvertToVelocity(*this);
    const CommonStart c = DropShortTraces(reporter);
    // Unlike a miniSEED read, a volume loses the traces that start more than 0.95 of the longest
    // duration away from the common start.
    AlignToCommonStart(c, 0.95 * c.longest, true, reporter);
    if (GetStationCount() > 0)
        MakeSacHeaders();
    PutLocationsInSacHeaders();
}

int QZ_WaveDataSeed::ReadSeedVolume(const std::string& volumePath, double, double, bool) {
    ByteSource source;
    if (!source.OpenFile(volumePath)) {
        ReadReporter(volumePath).Fail(-1, "", "cannot be opened");
        return 0;
    }
    const std::string note = HeaderText(GetFileHeader()->NOTE);
    // A latitude of -1000 stands for no event and turns the distance test off.
    eventLat_ = -1000.0;
    eventLon_ = 0.0;
    eventMag_ = 0.0;
    if (const std::size_t eq = note.find("EQ:"); eq != std::string::npos) {
        int y = 0, mo = 0, d = 0, h = 0, mi = 0;
        // The latitude starts at -1000 too, so a note that breaks off before it leaves the test
        // off. "EQ: 2020 4 10 0 0 0 35.5 -118 10 4.5" gives latitude 35.5, longitude -118 and
        // magnitude 4.5.
        float sec = 0, lat = -1000.0f, lon = 0, depth = 0, mag = 0;
        std::sscanf(note.c_str() + eq + 3, "%d %d %d %d %d %f %f %f %f %f", &y, &mo, &d, &h, &mi, &sec, &lat,
                    &lon, &depth, &mag);
        eventLat_ = lat;
        eventLon_ = lon;
        eventMag_ = mag;
    }
    std::memset(unitTable, 0, sizeof unitTable);
    SetSeedHeaderTexts(*GetFileHeader(), "from Seed");
    channelsOfThisRead = 0;
    logicalRecordLength = 4096;
    network_.clear();
    station_.clear();
    lastKeptChannel_ = -1;
    const int entryTraces = GetTraceCount();
    std::vector<unsigned char> bytes(static_cast<std::size_t>(source.Size()));
    ReadReporter reporter(volumePath);
    if (!bytes.empty() && !source.ReadAt(0, bytes.data(), bytes.size())) {
        reporter.Fail(0, "", "cannot be read");
        return 0;
    }
    std::vector<std::vector<SeedRecord>> data;
    VolumeContents seen;
    ReadVolumeRecords(bytes, reporter, data, seen);
    if (!seen.controlHeaders) {
        // Data records without the headers of a volume: a miniSEED file under a volume's name.
        const ByteSource records = ByteSource::FromMemory(bytes.data(), bytes.size(), volumePath);
        std::vector<unsigned char> head = records.Head(kIdentifyHeadBytes);
        // A volume without control records is accepted only if its beginning looks like SEED data;
        // other files fail here instead of being searched for records.
        if (!IdentifySeedFile(head.data(), head.size(), volumePath))
            return 0;
        reporter.Fail(0, "", "no station headers: the data records are read as miniSEED");
        // records refers to bytes, which lives until this call returns, so the samples can still
        // be decoded while the traces are made.
        return ReadMiniSeedSource(records, volumePath, reporter);
    }
    // With neither time spans nor data records no traces exist yet. They are made here, and
    // FinishVolume then drops them as empty.
    if (GetTraceCount() == entryTraces)
        MapSeedComponents();
    FinishVolume(entryTraces, data, reporter);
    // As with miniSEED, a volume without any usable trace still counts as read, and its stations
    // and channels are kept. The branches give the most likely reason when nothing else was
    // reported.
    if (GetTraceCount() <= entryTraces && !reporter.Reported()) {
        if (seen.dataRecords == 0)
            reporter.Fail(-1, "", "no data records: the volume holds station and channel descriptions only");
        else if (eventLat_ > -999.0 && channelsOfThisRead == 0)
            reporter.Fail(-1, "", "no trace: no channel lies near enough to the event of the record's NOTE");
        else
            reporter.Fail(-1, "",
                          "no trace: its data records match no channel of its station headers, or their "
                          "channels have no time span header (blockette 74)");
    }
    return 1;
}
