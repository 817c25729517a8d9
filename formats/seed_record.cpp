#include "formats/seed_record.h"

#include "core/paths.h"
#include "core/text.h"
#include "core/time_calendar.h"
#include "formats/reader_kit.h"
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
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::int64_t kMicrosPerDay = 86400LL * 1000000LL;

double EpochJulianDay() {
    static const double jd = JulianDay(1970, 1, 1, 0, 0, 0.0f, 0.0f);
    return jd;
}

double MicrosToJulianDay(std::int64_t micros) {
    const std::int64_t days =
        micros >= 0 ? micros / kMicrosPerDay : -((-micros + kMicrosPerDay - 1) / kMicrosPerDay);
    return EpochJulianDay() + static_cast<double>(days) +
           static_cast<double>(micros - days * kMicrosPerDay) / static_cast<double>(kMicrosPerDay);
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// ACQUISITION_DATE, ACQUISITION_TIME and TIME_SEC_USEC of the record's common start.
void SetAcquisitionTime(FileHeader& fh, std::int64_t micros) {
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
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
            line.clear();
            continue;
        }
        line += c;
        if (line.size() == 255) {
            lines.push_back(line);
            line.clear();
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return true;
}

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

float FieldNumber(const std::vector<std::string>& fields, std::size_t i) {
    return i < fields.size() ? std::strtof(fields[i].c_str(), nullptr) : 0.0f;
}

std::string FieldText(const std::vector<std::string>& fields, std::size_t i) {
    return i < fields.size() ? fields[i] : std::string();
}

// The text after the first ':' of a line: its first word, or its number.
std::string ValueWord(const std::string& line) {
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

} // namespace

QZ_WaveDataSeed::QZ_WaveDataSeed() {
    recordKind = 2;
}

const char* QZ_WaveDataSeed::GetRuntimeClassName() const {
    return "QZ_WaveDataSeed";
}

// ---- Reading a whole file ----

int QZ_WaveDataSeed::Read(const std::string& path, int clear, std::int64_t, std::int64_t) {
    {
        ByteSource probe;
        if (!probe.OpenFile(path))
            return 0;
    }
    const std::string folder = GetFolderOfPath(path);
    if (!folder.empty() && chdir(folder.c_str()) != 0) {
        // The pole-zero files are looked for in the current folder; without it none are found.
    }
    const bool mini = EndsWithNoCase(path, "mseed") || EndsWithNoCase(path, "miniseed");
    const bool bigEndian = path.find("BigEndian") != std::string::npos;
    const std::string note = HeaderText(GetFileHeader()->NOTE);
    try {
        auto aside = std::make_unique<QZ_WaveDataSeed>();
        aside->path = path;
        aside->channels = channels;
        if (clear <= 0) {
            // Reads add to what the record holds: start from a copy of it.
            std::unique_ptr<QZ_WaveData> copy = Clone();
            if (!copy)
                return 0;
            aside->SwapContents(*copy);
        } else if (note.find("EQ:") != std::string::npos) {
            SetHeaderText(aside->GetFileHeader()->NOTE, note);
        }
        const int ok =
            mini ? aside->ReadMiniSeed(path, 0.0, 1e10) : aside->ReadSeedVolume(path, 0.0, 1e10, bigEndian);
        if (!ok)
            return 0;
        SetHeaderText(aside->GetFileHeader()->NOTE,
                      std::string(mini ? "miniSeed: " : "Seed: ") + GetFileNameOfPath(path));
        SwapContents(*aside);
        channels.swap(aside->channels);
        channelsOfThisRead = aside->channelsOfThisRead;
        std::memcpy(unitTable, aside->unitTable, sizeof unitTable);
        encoding = aside->encoding;
        wordOrder = aside->wordOrder;
        dataRecordLength = aside->dataRecordLength;
        logicalRecordLength = aside->logicalRecordLength;
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// ---- miniSEED ----

int QZ_WaveDataSeed::ReadMiniSeed(const std::string& path, double, double) {
    ReadStationList(GetFolderOfPath(path) + "wilber-stations.txt", false);
    FileHeader& fh = *GetFileHeader();
    SetHeaderText(fh.TRACE_SORT, "ASCHNNO");
    SetHeaderText(fh.TIMEUNITS, "time(sec)");
    SetHeaderText(fh.WAVEUNITS, "?/s");
    SetHeaderText(fh.COMMENTS, "from MiniSeed, assuming 1e-6 counts/mm/s.");
    channelsOfThisRead = 0;
    logicalRecordLength = 4096;
    ByteSource source;
    if (!source.OpenFile(path))
        return 0;
    ReadReporter reporter(path);
    std::vector<SeedRecord> records;
    bool found = false;
    if (!ReadSeedRecords(source, reporter, records, &found) || !found)
        return 0;
    if (!records.empty()) {
        const SeedRecordHeader& last = records.back().header;
        encoding = last.encoding;
        wordOrder = last.bigEndianData ? 1 : 0;
        dataRecordLength = static_cast<int>(last.recordLength);
        logicalRecordLength = dataRecordLength;
    }
    if (!PlaceRecords(records, reporter))
        return 0;
    FinishMiniSeed();
    return 1;
}

int QZ_WaveDataSeed::ReadMiniSeedList(const std::vector<std::string>& names) {
    try {
        auto aside = std::make_unique<QZ_WaveDataSeed>();
        FileHeader& fh = *aside->GetFileHeader();
        SetHeaderText(fh.NOTE, "MiniSeed->SEG2");
        std::vector<SeedRecord> all;
        for (std::size_t i = 0; i < names.size() && i < 1200 && !names[i].empty(); ++i) {
            ByteSource source;
            if (!source.OpenFile(names[i]))
                continue;
            if (i == 0 || aside->path.empty())
                aside->ReadStationList(GetFolderOfPath(names[i]) + "wilber-stations.txt", false);
            aside->path = names[i];
            ReadReporter reporter(names[i]);
            bool found = false;
            ReadSeedRecords(source, reporter, all, &found);
        }
        SetHeaderText(fh.TRACE_SORT, "ASCHNNO");
        SetHeaderText(fh.TIMEUNITS, "time(sec)");
        SetHeaderText(fh.WAVEUNITS, "?/s");
        SetHeaderText(fh.COMMENTS, "from MiniSeed, assuming 1e-6 counts/mm/s.");
        ReadReporter reporter(aside->path);
        if (!aside->PlaceRecords(all, reporter))
            return 0;
        aside->FinishMiniSeed();
        SwapContents(*aside);
        path = aside->path;
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return GetTraceCount();
}

CStationObj* QZ_WaveDataSeed::StationFor(const SeedRecordHeader& h, double startDays) {
    const std::string id = h.network + h.station;
    if (CStationObj* s = FindStation(*this, id))
        return s;
    const std::string pz =
        FindPoleZeroFile("PZs_" + h.network + "_" + h.station + "_" + h.channel + "*.*", startDays);
    if (!pz.empty())
        if (CStationObj* s = ReadPoleZeroFile(pz, false))
            return s;
    auto s = DefaultStation(h.network, h.station, "Extracted from wilber-stations.txt");
    s->longitude = 0.0f;
    s->latitude = 0.0f;
    s->elevation = 0.0f;
    s->pzValue = 100.0f;
    return AddStation(std::move(s));
}

bool QZ_WaveDataSeed::PlaceRecords(std::vector<SeedRecord>& records, ReadReporter& reporter) {
    // Records by channel, in order of the channels' first records.
    std::vector<ChannelKey> keys;
    std::vector<std::vector<std::size_t>> members;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const SeedRecordHeader& h = records[i].header;
        std::size_t k = 0;
        while (k < keys.size() && !keys[k].Matches(h))
            ++k;
        if (k == keys.size()) {
            keys.push_back({h.network, h.station, h.location, h.channel, h.rate});
            members.emplace_back();
        }
        members[k].push_back(i);
    }
    for (std::size_t k = 0; k < keys.size() && GetTraceCount() < kMaxTraces; ++k) {
        std::vector<std::size_t>& m = members[k];
        std::stable_sort(m.begin(), m.end(), [&](std::size_t a, std::size_t b) {
            return records[a].header.startMicros < records[b].header.startMicros;
        });
        const double rate = keys[k].rate;
        const std::int64_t t0 = records[m.front()].header.startMicros;
        // First sample of each record: the nearest sample of its start time.
        std::vector<std::int64_t> first(m.size());
        std::int64_t end = 0;
        for (std::size_t j = 0; j < m.size(); ++j) {
            const SeedRecord& r = records[m[j]];
            first[j] = std::llround(static_cast<double>(r.header.startMicros - t0) * rate / 1e6);
            end = std::max<std::int64_t>(end, first[j] + static_cast<std::int64_t>(r.samples.size()));
        }
        if (end > std::numeric_limits<int>::max()) {
            reporter.Fail(static_cast<std::int64_t>(records[m.back()].offset), "start time",
                          keys[k].network + "." + keys[k].station + "." + keys[k].location + "." +
                              keys[k].channel + " would span " + std::to_string(end) +
                              " samples; channel skipped");
            continue;
        }
        auto trace = std::make_unique<QZ_WaveTrace>();
        if (!trace->Allocate(static_cast<int>(end)))
            throw std::bad_alloc();
        trace->GetHeader().SAMPLES = static_cast<int>(end);
        float* x = trace->GetSamples();
        std::int64_t covered = 0;
        for (std::size_t j = 0; j < m.size(); ++j) {
            const std::vector<float>& s = records[m[j]].samples;
            const std::int64_t at = first[j];
            if (at > covered && covered > 0 && !s.empty()) {
                // A gap: a straight line from the last sample before it to the record's first.
                const double a = x[covered - 1];
                const double step = (s.front() - a) / static_cast<double>(at - covered + 1);
                for (std::int64_t g = covered; g < at; ++g)
                    x[g] = static_cast<float>(a + step * static_cast<double>(g - covered + 1));
            }
            std::copy(s.begin(), s.end(), x + at);
            covered = std::max<std::int64_t>(covered, at + static_cast<std::int64_t>(s.size()));
        }
        const SeedRecordHeader& h = records[m.front()].header;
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
        th.DESCALING_FACTOR = 1e-6;
        SetHeaderText(th.LINE_ID, h.network + h.station);
        SetHeaderText(th.CHANNEL_NAME, h.channel);
        trace->SetNote("miniSEED, assuming 1e-6 counts/mm/s.");
        trace->SetStation(station);
        QZ_WaveTrace* placed = trace.get();
        if (!AddTrace(std::move(trace)))
            break;
        startMicros_[placed] = t0;
    }
    return true;
}

void QZ_WaveDataSeed::FinishMiniSeed() {
    if (GetTraceCount() > 2)
        GroupByStation(0);
    double t0 = JulianDay(2200, 1, 1, 0, 0, 0.0f, 0.0f);
    std::int64_t t0Micros = std::numeric_limits<std::int64_t>::max();
    for (int i = GetTraceCount() - 1; i >= 0; --i) {
        QZ_WaveTrace* t = GetTrace(i);
        t->UpdateRange(false);
        if (t->GetSampleCount() <= 9) {
            startMicros_.erase(t);
            DeleteTrace(i);
            continue;
        }
        const double tb = t->GetHeader().TIME_BEGIN;
        if (tb >= 1.0 && tb <= t0) {
            t0 = tb;
            const auto it = startMicros_.find(t);
            if (it != startMicros_.end())
                t0Micros = std::min(t0Micros, it->second);
        }
    }
    ResampleToFinest(*this);
    for (int i = 0; i < GetTraceCount(); ++i) {
        QZ_WaveTrace* t = GetTrace(i);
        TraceHeader& th = t->GetHeader();
        const auto it = startMicros_.find(t);
        const double delay = it != startMicros_.end() && t0Micros != std::numeric_limits<std::int64_t>::max()
                                 ? static_cast<double>(it->second - t0Micros) / 1e6
                                 : (th.TIME_BEGIN - t0) * 86400.0;
        const long long s = std::llround(delay / th.SAMPLE_INTERVAL);
        if (s != 0 && std::llabs(s) < std::numeric_limits<int>::max())
            ShiftSamples(*this, static_cast<int>(s), i, i);
        th.TIME_BEGIN = t0;
        th.DELAY = 0.0;
    }
    if (t0Micros != std::numeric_limits<std::int64_t>::max())
        SetAcquisitionTime(*GetFileHeader(), t0Micros);
    startMicros_.clear();
    MakeSacHeaders();
}

// ---- Station lists and pole-zero files ----

int QZ_WaveDataSeed::ReadStationList(const std::string& listPath, bool clear) {
    std::vector<std::string> lines;
    if (!ReadLines(listPath, lines))
        return 0;
    if (clear)
        while (GetStationCount() > 0)
            DeleteStation(GetStationCount() - 1);
    if (lines.empty() || lines[0].find("Station|Source") == std::string::npos)
        return 0;
    const std::string name = GetFileNameOfPath(listPath);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = SplitBars(lines[i]);
        auto s = DefaultStation(FieldText(f, 2), FieldText(f, 0), name);
        s->latitude = FieldNumber(f, 3);
        s->longitude = FieldNumber(f, 4);
        s->elevation = FieldNumber(f, 7);
        AddStation(std::move(s));
    }
    return GetStationCount();
}

std::string QZ_WaveDataSeed::FindPoleZeroFile(const std::string& pattern, double timeDays) const {
    DIR* dir = opendir(".");
    if (!dir)
        return {};
    std::string found;
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name.empty() || name[0] == '.' || fnmatch(pattern.c_str(), name.c_str(), 0) != 0)
            continue;
        struct stat st {};
        if (stat(name.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
            continue;
        double from = 0.0, to = 0.0;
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
        if (from < timeDays && timeDays < to) {
            found = name;
            break;
        }
    }
    closedir(dir);
    return found;
}

CStationObj* QZ_WaveDataSeed::ReadPoleZeroFile(const std::string& pzPath, bool clear) {
    std::vector<std::string> lines;
    if (!ReadLines(pzPath, lines))
        return nullptr;
    if (clear)
        while (GetStationCount() > 0)
            DeleteStation(GetStationCount() - 1);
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

int QZ_WaveDataSeed::ReadWindows(const std::string&, float*, float*) {
    return 0;
}

int QZ_WaveDataSeed::ReadSeedVolume(const std::string&, double, double, bool) {
    return 0;
}

int QZ_WaveDataSeed::MapSeedComponents() {
    return GetTraceCount();
}

int QZ_WaveDataSeed::FindChannel(int first, const std::string& stationId, const std::string& channel) const {
    const int n = channelsOfThisRead;
    const int base = static_cast<int>(channels.size()) - n;
    for (int i = 0; i < n; ++i) {
        const SeedChannel& c = channels[static_cast<std::size_t>(base + i)];
        if (base + i >= first && channel == c.channel && std::string(c.stationId).rfind(stationId, 0) == 0)
            return i;
    }
    return n;
}
