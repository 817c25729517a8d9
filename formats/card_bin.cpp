#include "formats/card_bin.h"

#include "core/byte_order.h"
#include "core/file_io.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/text_scan.h"
#include "core/time_calendar.h"
#include "formats/format_parts.h"
#include "formats/trace_commit.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <new>

// Event n of card k lies at H + n x E of the card's file: H 0 (serial/card set), 144 (multi-FIFO),
// 160 (part set); E = samples per event x (bits per sample / 8) x channels of the card. Samples are
// 16-bit signed little-endian, channel-fastest, whatever the bits per sample say.
//
// Header text per card (lines by position, the integer after the first "="; c channels, B = 12 + 12c):
//   1 bits per sample (16)   3 channels (16)   20 + 12i upper limit of channel i, mV (1)
//   21 + 12i lower limit (-1)   B+2 data size, bytes (0)   B+6 samples per event (0)   B+8 rate, Hz (0)
//   B+19 full-scale count (32768)   B+23 pretrigger samples (0)
//
// MultiCardWaveHeader (144 bytes):              PartFileHeader (160 bytes):
//   24 uint32 channels                            24 uint32 channels
//   28 uint32 bytes per sample                    32 uint32 bytes per sample
//   32 int32  full-scale count                    36 int32  full-scale count
//   40 int64  sampling rate, Hz                   48 int64  sampling rate, Hz
//   48 int64  samples per event                   56 int64  pretrigger samples
//   56 int64  pretrigger samples                  72 int32  input range per channel, mV (8)
//   72 int32  input range per channel, mV (10)    104 uint64 recording start, ns since 1970
//   112 uint64 events in the file                 128 int64 sample count
// card_0_ts.bin: 56-byte head (32: uint64 start, ns since 1970), then 32-byte records (24: double
// seconds from the start). TS.bin: two int64 per event, the first its start sample.
//
// Refused with a report before anything is sized by them: a multi-FIFO card file that does not hold
// one event of its head's samples per event, an input range of INT32_MIN (its lower limit would be no
// int32), a time stamp whose start sample is no int64, and an event whose start in seconds is none.

namespace {

bool Has(const std::string& s, const char* text) {
    return s.find(text) != std::string::npos;
}

std::int64_t AfterEquals(const std::string& line, std::int64_t fallback) {
    return ScanInt64AfterKey(line.c_str(), "=", fallback);
}

// "Www Mmm dd hh:mm:ss yyyy\n", the C library's asctime form.
std::string AscTimeText(int year, int month, int day, int hour, int minute, int second) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    const std::time_t when = timegm(&t);
    std::tm norm{};
    gmtime_r(&when, &norm);
    return Format("%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", kDays[norm.tm_wday % 7],
                  kMonths[std::clamp(month - 1, 0, 11)], day, hour, minute, second, year);
}

std::int64_t EventBytes(const QZ_WaveData_bin::CardSet& s, int card) {
    return s.samplesPerEvent * (s.bitsPerSample / 8) * s.channels[static_cast<std::size_t>(card)];
}

// What an event of the card is read as: 16-bit values, whatever the bits per sample.
std::int64_t ReadBytes(const QZ_WaveData_bin::CardSet& s, int card) {
    return s.samplesPerEvent * 2 * s.channels[static_cast<std::size_t>(card)];
}

// The file name up to its first "card" when that does not begin it, else nothing.
std::string HeadSetPrefix(const std::string& path) {
    const std::string name = GetFileNameOfPath(path);
    const std::size_t at = name.find("card");
    return at != std::string::npos && at >= 1 ? name.substr(0, at) : std::string();
}

// The input ranges of a binary head, channel c at 72 + 4c: limits -range .. range. False, with the
// report, for a range whose negative is no int32.
bool TakeRanges(QZ_WaveData_bin::CardSet& s, const unsigned char* h, int channels, std::int32_t fullScale,
                int& index, ReadReporter& reporter) {
    for (int c = 0; c < channels; ++c, ++index) {
        const int range = static_cast<std::int32_t>(LoadLE32(h + 72 + 4 * c));
        if (range == INT32_MIN) {
            reporter.Fail(72 + 4 * c, "input range", "an input range of -2147483648 mV");
            return false;
        }
        s.upper[static_cast<std::size_t>(index)] = range;
        s.lower[static_cast<std::size_t>(index)] = -range;
        s.descale[static_cast<std::size_t>(index)] = 2.0 * range / fullScale;
    }
    return true;
}

// The record header of the sets with a binary head, which start at a count of nanoseconds since 1970.
FileHeader HeaderOfHeadSet(QZ_WaveData_bin::CardSet& s, std::uint64_t startNs) {
    s.startDay = JulianDay(1970, 1, 1, 0, 0, 0, 0) + static_cast<double>(startNs) * 1e-9 / 24 / 3600;
    FileHeader h;
    h.traceCount = 0;
    DateTimeFields fields;
    JulianDayToFields(s.startDay, fields, 0);
    SetHeaderText(h.NOTE, FormatDateTime(fields, 0));
    SetHeaderText(h.COMMENTS,
                  Format("%lld events recorded by all card", static_cast<long long>(s.eventCount)));
    SetHeaderText(h.TIMEUNITS, "Time, usec");
    SetHeaderText(h.WAVEUNITS, "mV");
    return h;
}

} // namespace

QZ_WaveData_bin::QZ_WaveData_bin() = default;
QZ_WaveData_bin::~QZ_WaveData_bin() = default;

const char* QZ_WaveData_bin::GetRuntimeClassName() const {
    return "QZ_WaveData_bin";
}

int QZ_WaveData_bin::Read(const std::string& p, int, std::int64_t first, std::int64_t) {
    const int event = first < INT32_MIN || first > INT32_MAX ? -1 : static_cast<int>(first);
    if (p.empty())
        return LoadEvent(event);
    return ReadCardFiles(p, event);
}

int QZ_WaveData_bin::ParseCardHeader(std::FILE* file, CardSet& set, int card, int index) {
    int c = 16;
    std::int64_t dataSize = 0, samples = 0, rate = 0, fullScale = 32768, pretrigger = 0;
    int bits = 16;
    std::array<int, kMaxChannels> upper{}, lower{};
    upper.fill(1);
    lower.fill(-1);
    std::string line;
    for (int n = 1; ReadTextLine(file, line, 255); ++n) {
        const int b = 12 + 12 * c;
        if (n == 1)
            bits = static_cast<int>(AfterEquals(line, 16));
        else if (n == 3)
            c = static_cast<int>(std::clamp<std::int64_t>(AfterEquals(line, 16), -1, kMaxChannels + 1));
        else if (n >= 20 && n < 20 + 12 * c && (n - 20) % 12 <= 1) {
            const int i = (n - 20) / 12;
            if (index + i < kMaxChannels) {
                if ((n - 20) % 12 == 0)
                    upper[static_cast<std::size_t>(i)] = static_cast<int>(AfterEquals(line, 1));
                else
                    lower[static_cast<std::size_t>(i)] = static_cast<int>(AfterEquals(line, -1));
            }
        } else if (n == b + 2)
            dataSize = AfterEquals(line, 0);
        else if (n == b + 6)
            samples = AfterEquals(line, 0);
        else if (n == b + 8)
            rate = AfterEquals(line, 0);
        else if (n == b + 19)
            fullScale = AfterEquals(line, 32768);
        else if (n == b + 23)
            pretrigger = AfterEquals(line, 0);
        if (n >= b + 24)
            break;
    }
    // More channels than the tables hold are refused, as is a card without channels.
    if (c < 1 || index + c > kMaxChannels)
        return -1;
    if (samples == 0 || samples > 16384) {
        samples = 25000;
        pretrigger = 0;
    }
    set.bitsPerSample = bits;
    set.dataSize = dataSize;
    set.samplesPerEvent = samples;
    set.rate = rate;
    set.fullScale = fullScale;
    set.pretrigger = pretrigger;
    set.channels[static_cast<std::size_t>(card)] = c;
    for (int i = 0; i < c; ++i) {
        set.upper[static_cast<std::size_t>(index + i)] = upper[static_cast<std::size_t>(i)];
        set.lower[static_cast<std::size_t>(index + i)] = lower[static_cast<std::size_t>(i)];
        set.descale[static_cast<std::size_t>(index + i)] =
            fullScale != 0 ? (static_cast<double>(upper[static_cast<std::size_t>(i)]) -
                              lower[static_cast<std::size_t>(i)]) /
                                 static_cast<double>(fullScale)
                           : 0.0;
    }
    return index + c;
}

int QZ_WaveData_bin::ReadCardFiles(const std::string& p, int event) {
    if (set_.openCards > 0 && set_.files[0].IsOpen())
        return event >= 0 ? LoadEvent(event) : 1;
    if (Has(p, "mfifo"))
        return ReadMultiCardEvents(p, event);
    if (Has(p, "conti"))
        return ReadPartFiles(p, event);

    const std::string folder = GetFolderOfPath(p);
    const std::string name = GetFileNameOfPath(p);
    // The numbers follow "sn" or "card" in the file name (a folder's name does not count).
    const std::size_t sn = name.find("sn");
    const bool serial = sn != std::string::npos && sn >= 1;
    const std::size_t cardAt = name.find("card");
    if (!serial && cardAt == std::string::npos)
        return 0;
    const std::string key = serial ? "sn" : "card";
    const std::string prefix = name.substr(0, serial ? sn : cardAt);
    const long base = ScanLongAfterKey(name.c_str() + (serial ? sn : cardAt), key.c_str(), 0);

    CardSet s;
    s.mode = Mode::Serial;
    s.eventCount = 10000000;
    int index = 0;
    for (int e = 0; e < kMaxCards; ++e) {
        const long number = base + e;
        const std::string stem =
            folder + prefix + (serial ? Format("sn%05ld", number) : Format("card%01ld", number));
        FileHandle text = OpenFile(stem + "_binheader.txt", "r");
        if (!text)
            break;
        index = ParseCardHeader(text.get(), s, e, index);
        if (index < 0)
            return 0;
        ByteSource& f = s.files[static_cast<std::size_t>(e)];
        f.OpenFile(stem + ".bin");
        if (s.dataSize <= 0 && f.IsOpen())
            s.dataSize = static_cast<std::int64_t>(f.Size());
        const std::int64_t bytes = EventBytes(s, e);
        if (bytes <= 0)
            return 0;
        if (f.IsOpen() || s.dataSize > 0)
            s.eventCount = std::min(s.eventCount, s.dataSize / bytes);
        s.buffers[static_cast<std::size_t>(e)].assign(static_cast<std::size_t>(ReadBytes(s, e)), 0);
        ++s.openCards;
    }
    if (s.openCards == 0)
        return 0;
    s.totalChannels = index;

    // Event time stamps, when the set has them.
    ByteSource ts;
    if (ts.OpenFile(folder + prefix + "TS.bin")) {
        const std::uint64_t entries =
            std::min<std::uint64_t>(ts.Size() / 8, static_cast<std::uint64_t>(2 * s.eventCount));
        if (entries >= 3) {
            std::vector<unsigned char> raw(static_cast<std::size_t>(entries) * 8);
            if (ts.ReadAt(0, raw.data(), raw.size())) {
                s.timeStamps.resize(static_cast<std::size_t>(entries));
                for (std::size_t i = 0; i < entries; ++i)
                    s.timeStamps[i] = static_cast<std::int64_t>(LoadLE64(raw.data() + 8 * i));
            }
        }
    }

    // The start: a date in the prefix, else now.
    DateTimeFields now = CurrentDateTimeFields();
    int year = now.year, month = now.month, day = now.day, hour = now.hour, minute = now.minute,
        second = static_cast<int>(now.second);
    const std::size_t twenty = prefix.find("20");
    if (twenty != std::string::npos) {
        int f[6];
        if (std::sscanf(prefix.c_str() + twenty, "%04d-%02d-%02d_%02d-%02d-%02d", &f[0], &f[1], &f[2], &f[3],
                        &f[4], &f[5]) == 6) {
            year = f[0], month = f[1], day = f[2], hour = f[3], minute = f[4], second = f[5];
        }
    }
    s.startDay = JulianDay(year, month, day, hour, minute, static_cast<float>(second), 0);
    FileHeader h;
    h.traceCount = 0;
    SetHeaderText(h.NOTE, AscTimeText(year, month, day, hour, minute, second));
    SetHeaderText(h.TIMEUNITS, "Time, usec");
    SetHeaderText(h.WAVEUNITS, "mV");
    s.dataOffset = 0;
    return FinishSet(s, p, h, event);
}

int QZ_WaveData_bin::ReadMultiCardEvents(const std::string& p, int event) {
    if (set_.openCards > 0 && set_.files[0].IsOpen())
        return event >= 0 ? LoadEvent(event) : 1;
    const std::string folder = GetFolderOfPath(p);
    const std::string prefix = HeadSetPrefix(p);

    CardSet s;
    s.mode = Mode::MultiFifo;
    s.dataOffset = 144;
    s.eventCount = 10000000;
    int index = 0;
    std::int64_t rate0 = 0, pretrigger0 = 0, bytes0 = 0;
    for (int k = 0; k < kMaxCards; ++k) {
        ByteSource& f = s.files[static_cast<std::size_t>(k)];
        if (!f.OpenFile(folder + prefix + Format("card_%01d_wave.bin", k)))
            break;
        ReadReporter reporter(f.Name());
        unsigned char h[144];
        if (!f.ReadAt(0, h, sizeof h))
            return 0;
        const std::uint32_t channels = LoadLE32(h + 24);
        const std::uint32_t bytesPerSample = LoadLE32(h + 28);
        const std::int32_t fullScale = static_cast<std::int32_t>(LoadLE32(h + 32));
        // Ten ranges fit before the event count at 112.
        if (channels < 1 || channels > 10 || index + static_cast<int>(channels) > kMaxChannels ||
            bytesPerSample < 1 || bytesPerSample > 8 || fullScale == 0)
            return 0;
        s.eventCount = static_cast<std::int64_t>(
            std::min<std::uint64_t>(static_cast<std::uint64_t>(s.eventCount), LoadLE64(h + 112)));
        s.samplesPerEvent = static_cast<std::int64_t>(LoadLE64(h + 48));
        if (s.samplesPerEvent < 1 || s.samplesPerEvent > INT32_MAX)
            return 0;
        s.channels[static_cast<std::size_t>(k)] = static_cast<int>(channels);
        if (!TakeRanges(s, h, static_cast<int>(channels), fullScale, index, reporter))
            return 0;
        if (k == 0) {
            rate0 = static_cast<std::int64_t>(LoadLE64(h + 40));
            pretrigger0 = static_cast<std::int64_t>(LoadLE64(h + 56));
            bytes0 = bytesPerSample;
        }
        ++s.openCards;
    }
    if (s.openCards == 0)
        return 0;
    s.totalChannels = index;
    s.rate = rate0;
    s.pretrigger = pretrigger0;
    s.bitsPerSample = static_cast<int>(bytes0 * 8);
    // The last head's samples per event size every card's events: each card file must hold one
    // before its buffer and the traces are made.
    for (int k = 0; k < s.openCards; ++k) {
        const ByteSource& f = s.files[static_cast<std::size_t>(k)];
        if (!f.Holds(s.dataOffset, ReadBytes(s, k))) {
            ReadReporter(f.Name()).Fail(48, "samples per event",
                                        Format("an event of %lld samples, more than the file holds",
                                               static_cast<long long>(s.samplesPerEvent)));
            return 0;
        }
    }
    for (int k = 0; k < s.openCards; ++k) {
        s.buffers[static_cast<std::size_t>(k)].assign(static_cast<std::size_t>(ReadBytes(s, k)), 0);
    }

    std::uint64_t startNs = 0;
    ByteSource ts;
    if (ts.OpenFile(folder + prefix + "card_0_ts.bin")) {
        unsigned char head[56];
        std::int64_t records = 0;
        if (ts.ReadAt(0, head, sizeof head)) {
            startNs = LoadLE64(head + 32);
            const std::int64_t available = static_cast<std::int64_t>((ts.Size() - 56) / 32);
            records = std::min(available, s.eventCount);
            s.timeStamps.assign(static_cast<std::size_t>(2 * records), 0);
            for (std::int64_t l = 0; l < records; ++l) {
                unsigned char r[32];
                ts.ReadAt(56 + static_cast<std::uint64_t>(l) * 32, r, sizeof r);
                // The start sample must be a 64-bit count.
                const double sample = static_cast<double>(s.rate) * LoadLEDouble(r + 24);
                if (!(sample > -9.2e18 && sample < 9.2e18)) {
                    ReadReporter(ts.Name()).Fail(56 + l * 32 + 24, "seconds",
                                                 "a time stamp no 64-bit sample count can hold");
                    return 0;
                }
                s.timeStamps[static_cast<std::size_t>(2 * l)] = static_cast<std::int64_t>(sample);
            }
        }
        s.eventCount = std::min(s.eventCount, records);
    }
    FileHeader h = HeaderOfHeadSet(s, startNs);
    return FinishSet(s, p, h, event);
}

int QZ_WaveData_bin::ReadPartFiles(const std::string& p, int event) {
    if (set_.openCards > 0 && set_.files[0].IsOpen())
        return event >= 0 ? LoadEvent(event) : 1;
    const std::string folder = GetFolderOfPath(p);
    const std::string prefix = HeadSetPrefix(p);

    CardSet s;
    s.mode = Mode::Parts;
    s.dataOffset = 160;
    s.samplesPerEvent = 4096;
    s.eventCount = 10000000;
    int index = 0;
    std::uint64_t startNs = 0;
    for (int k = 0; k < kMaxCards; ++k) {
        ByteSource& f = s.files[static_cast<std::size_t>(k)];
        if (!f.OpenFile(folder + prefix + Format("card_%01d_part%04d.bin", k, 0)))
            break;
        unsigned char h[160];
        if (!f.ReadAt(0, h, sizeof h))
            return 0;
        const std::uint32_t channels = LoadLE32(h + 24);
        const std::uint32_t bytesPerSample = LoadLE32(h + 32);
        const std::int32_t fullScale = static_cast<std::int32_t>(LoadLE32(h + 36));
        // Eight ranges fit before the start time at 104.
        if (channels < 1 || channels > 8 || index + static_cast<int>(channels) > kMaxChannels ||
            bytesPerSample < 1 || bytesPerSample > 8 || fullScale == 0)
            return 0;
        const std::int64_t sampleCount = static_cast<std::int64_t>(LoadLE64(h + 128));
        if (sampleCount < 0 || sampleCount > INT64_MAX / 8)
            return 0;
        const std::int64_t dataSize = sampleCount * bytesPerSample;
        s.eventCount = std::min(s.eventCount, dataSize / 4096 / bytesPerSample);
        s.channels[static_cast<std::size_t>(k)] = static_cast<int>(channels);
        ReadReporter reporter(f.Name());
        if (!TakeRanges(s, h, static_cast<int>(channels), fullScale, index, reporter))
            return 0;
        if (k == 0) {
            s.rate = static_cast<std::int64_t>(LoadLE64(h + 48));
            s.pretrigger = static_cast<std::int64_t>(LoadLE64(h + 56));
            s.bitsPerSample = static_cast<int>(bytesPerSample * 8);
            startNs = LoadLE64(h + 104);
        }
        ++s.openCards;
    }
    if (s.openCards == 0)
        return 0;
    s.totalChannels = index;
    for (int k = 0; k < s.openCards; ++k)
        s.buffers[static_cast<std::size_t>(k)].assign(static_cast<std::size_t>(ReadBytes(s, k)), 0);
    FileHeader h = HeaderOfHeadSet(s, startNs);
    return FinishSet(s, p, h, event);
}

int QZ_WaveData_bin::FinishSet(CardSet& s, const std::string& p, FileHeader& header, int event) {
    // A rate or full scale of 0 would divide by zero; an event must fit a trace.
    if (s.rate <= 0 || s.fullScale == 0 || s.totalChannels < 1 || s.samplesPerEvent < 1 ||
        s.samplesPerEvent > INT32_MAX)
        return 0;
    // No more events than every open card's file holds (the last one read as 16-bit values).
    for (int k = 0; k < s.openCards; ++k) {
        const ByteSource& f = s.files[static_cast<std::size_t>(k)];
        const std::int64_t stride = EventBytes(s, k), bytes = ReadBytes(s, k);
        if (!f.IsOpen() || stride <= 0)
            continue;
        const std::int64_t left = static_cast<std::int64_t>(f.BytesLeft(s.dataOffset));
        s.eventCount = std::min(s.eventCount, left >= bytes ? (left - bytes) / stride + 1 : 0);
    }
    try {
        QZ_WaveData aside;
        aside.SetFileHeader(header);
        const double interval = static_cast<float>(1000000.0 / static_cast<double>(s.rate));
        for (int c = 0; c < s.totalChannels; ++c) {
            std::unique_ptr<QZ_WaveTrace> t = NewTraceOrThrow(static_cast<int>(s.samplesPerEvent));
            TraceHeader& th = t->GetHeader();
            const std::size_t i = static_cast<std::size_t>(c);
            th.FORMAT = 1;
            t->SetNote(Format("Vpp=%lldmV", static_cast<long long>(s.upper[i]) - s.lower[i]));
            th.CHANNEL_NUMBER = static_cast<std::uint16_t>(c + 1);
            th.SAMPLE_INTERVAL = interval;
            th.DELAY = -static_cast<double>(s.pretrigger) * interval;
            th.MAX = s.upper[i];
            th.MIN = s.lower[i];
            th.DESCALING_FACTOR = s.descale[i];
            th.AVG = 0;
            th.TIME_BEGIN = s.startDay;
            if (!aside.AddTrace(std::move(t)))
                return 0;
        }
        // Take over the set; a record that does not load puts the old one back.
        if (!HandOverAndLoad<QZ_WaveData>(
                *this, aside, [&] { std::swap(set_, s); }, [&] { return event < 0 || LoadEvent(event); }))
            return 0;
        path = p;
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int QZ_WaveData_bin::LoadEvent(int n) {
    const CardSet& s = set_;
    if (n < 0 || n >= s.eventCount || s.openCards == 0 || GetTraceCount() != s.totalChannels)
        return 0;
    // Every open card must hold the whole event before any trace changes.
    for (int k = 0; k < s.openCards; ++k) {
        const ByteSource& f = s.files[static_cast<std::size_t>(k)];
        if (!f.IsOpen())
            continue;
        const std::uint64_t at =
            s.dataOffset + static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(EventBytes(s, k));
        std::vector<unsigned char>& b = set_.buffers[static_cast<std::size_t>(k)];
        if (!f.ReadAt(at, b.data(), b.size()))
            return 0;
    }
    const double dt = static_cast<float>(1000000.0 / static_cast<double>(s.rate));
    double micro;
    if (s.mode == Mode::Parts)
        micro = static_cast<double>(n) * static_cast<double>(s.samplesPerEvent) /
                static_cast<double>(s.rate) * 1000000.0;
    else if (!s.timeStamps.empty())
        micro = (2 * static_cast<std::size_t>(n) < s.timeStamps.size()
                     ? static_cast<double>(s.timeStamps[2 * static_cast<std::size_t>(n)])
                     : 0.0) *
                dt;
    else
        micro = static_cast<double>(n) * static_cast<double>(s.samplesPerEvent) * dt;
    const double seconds = std::floor(micro / 1000000.0);
    if (!(std::fabs(seconds) < 9.2e18)) {
        ReadReporter(s.files[0].Name())
            .Fail(-1, "time stamp", Format("event %d starts at no time a record can hold", n));
        return 0;
    }
    SetFileTime(static_cast<std::uint32_t>(static_cast<std::int64_t>(seconds)),
                static_cast<std::uint32_t>(static_cast<std::int64_t>(micro - seconds * 1000000.0)));
    int t = 0;
    for (int k = 0; k < s.openCards; ++k) {
        const int channels = s.channels[static_cast<std::size_t>(k)];
        if (!s.files[static_cast<std::size_t>(k)].IsOpen()) {
            t += channels;
            continue;
        }
        const unsigned char* b = s.buffers[static_cast<std::size_t>(k)].data();
        for (int c = 0; c < channels; ++c, ++t) {
            float* x = GetTraceSamples(t);
            const int count = GetTraceSampleCount(t);
            for (int j = 0; j < count; ++j)
                x[j] =
                    static_cast<std::int16_t>(LoadLE16(b + (static_cast<std::size_t>(j) * channels + c) * 2));
        }
    }
    eventNumber = n;
    SetHeaderText(GetFileHeader()->COMMENTS,
                  Format("AE#=%06d / %06lld", n, static_cast<long long>(s.eventCount)));
    return 1;
}

int QZ_WaveData_bin::OpenNextEvent(int step, int) {
    const std::int64_t n = static_cast<std::int64_t>(eventNumber) + step;
    if (n < 0 || n >= set_.eventCount)
        return 0;
    return LoadEvent(static_cast<int>(n));
}

int IdentifyCardBinFile(const unsigned char*, std::size_t, const std::string& name) {
    return EndsWithNoCase(name, "bin") ? 1 : 0;
}
