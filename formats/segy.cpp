// SEG-Y as field recorders write it.
//
// File: textual header 0 .. 3199 (skipped), binary header 3200 .. 3599, then traces, each a 240-byte
// trace header and its samples. Numbers are big-endian, or all little-endian in files of some writers.
//
// Binary header (offsets from 3200)
//   offset type   field
//   16     int16  sample interval, microseconds
//   20     int16  samples per trace
//   24     int16  data sample format code: 1 IBM float, 2 int32, 3 int16, 5 IEEE float
//
// Trace header
//   offset type   field
//   40     int32  receiver group elevation
//   44     int32  surface elevation at source
//   48     int32  source depth below surface
//   72     int32  source X            76 int32 source Y
//   80     int32  group X             84 int32 group Y
//   114    int16  samples in this trace (32767: see 228; below 1: the binary header's)
//   116    int16  sample interval, microseconds (0: the binary header's)
//   156    int16  year, 158 day of year, 160 hour, 162 minute, 164 second
//   166    int16  time basis code
//   180    text   station name, to its zero byte (at most up to 194)
//   194    text   channel text, to its zero byte
//   224    uint16 instrument serial number, always little-endian
//   228    int32  sample count, always little-endian
//
// Single-trace variant: the trace header alone (little-endian), samples from 240; besides the fields
// above: 120 int16 gain, 200 int32 sample interval in microseconds, 204 int16 data form (1: int32,
// else int16), 218 int16 milliseconds of the start time, 220 float32 scale factor.

#include "formats/segy.h"

#include "core/byte_order.h"
#include "core/time_calendar.h"
#include "formats/reader_kit.h"
#include "formats/trace_commit.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

constexpr std::uint64_t kTextHeaderBytes = 3200;
constexpr std::uint64_t kBinaryHeaderBytes = 400;
constexpr std::uint64_t kTraceHeaderBytes = 240;
constexpr int kMaxTracesPerRead = 8192;

struct Order {
    bool big = true;
    std::int16_t I16(const unsigned char* p) const {
        return static_cast<std::int16_t>(big ? LoadBE16(p) : LoadLE16(p));
    }
    std::int32_t I32(const unsigned char* p) const {
        return static_cast<std::int32_t>(big ? LoadBE32(p) : LoadLE32(p));
    }
    std::uint32_t U32(const unsigned char* p) const { return big ? LoadBE32(p) : LoadLE32(p); }
};

bool KnownFormatCode(int code) {
    return code == 1 || code == 2 || code == 3 || code == 5;
}

int BytesPerSample(int code) {
    return code == 3 ? 2 : 4;
}

// Text from begin up to its zero byte, never past end.
std::string TextField(const unsigned char* header, int begin, int end) {
    const auto* s = reinterpret_cast<const char*>(header + begin);
    return std::string(s, strnlen(s, static_cast<std::size_t>(end - begin)));
}

struct RecordTime {
    int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    bool set = false; // a time of day on a day of the year (headers without one hold zeros)
};

// The recorders stamp the second before the first sample: one second is added, carried into the day
// of year and the year. A two-digit year of a set time is of 1970 to 2069.
RecordTime TimeOfTrace(const unsigned char* h, const Order& o) {
    RecordTime t;
    t.year = o.I16(h + 156);
    int dayOfYear = o.I16(h + 158);
    t.hour = o.I16(h + 160);
    t.minute = o.I16(h + 162);
    t.set = t.year >= 0 && dayOfYear >= 1 && dayOfYear <= 366 && t.hour >= 0 && t.hour <= 23 &&
            t.minute >= 0 && t.minute <= 59 && o.I16(h + 164) >= 0 && o.I16(h + 164) <= 60;
    if (t.set && t.year < 100)
        t.year += t.year < 70 ? 2000 : 1900;
    t.second = o.I16(h + 164) + 1;
    if (t.second >= 60) {
        t.second -= 60;
        ++t.minute;
    }
    if (t.minute >= 60) {
        t.minute -= 60;
        ++t.hour;
    }
    if (t.hour >= 24) {
        t.hour -= 24;
        ++dayOfYear;
    }
    if (dayOfYear > DaysInYear(t.year)) {
        dayOfYear = 1;
        ++t.year;
    }
    MonthDayOfYear(dayOfYear, t.year, t.month, t.day);
    return t;
}

void SetFileTexts(FileHeader& f, const unsigned char* h, const Order& o, const std::string& path,
                  const char* valueTitle) {
    const RecordTime t = TimeOfTrace(h, o);
    const std::string station = TextField(h, 180, 194);
    char text[160];
    std::snprintf(text, sizeof text, "Station:%s SN:%d", station.c_str(),
                  static_cast<int>(LoadLE16(h + 224)));
    SetHeaderText(f.NOTE, text);
    std::snprintf(text, sizeof text, "%04d/%02d/%02d", t.year, t.month, t.day);
    SetHeaderText(f.ACQUISITION_DATE, text);
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    SetHeaderText(f.ACQUISITION_TIME, text);
    SetHeaderText(f.TRACE_SORT, "ASCHNNO");
    SetHeaderText(f.TIMEUNITS, "Time, sec");
    SetHeaderText(f.WAVEUNITS, valueTitle);
    SetHeaderText(f.COMMENTS, "RefSegy:" + path + ", TM code:" + std::to_string(o.I16(h + 166)));
}

// The trace's header from its header block: geometry, the start of its first sample and the fixed values.
void SetGeometry(TraceHeader& t, const unsigned char* h, const Order& o) {
    const RecordTime start = TimeOfTrace(h, o);
    t.TIME_BEGIN = start.set ? JulianDay(start.year, start.month, start.day, start.hour, start.minute,
                                         static_cast<float>(start.second), 0.0f)
                             : 0.0;
    t.RECEIVER_LOCATION[0] = o.I32(h + 80);
    t.RECEIVER_LOCATION[1] = o.I32(h + 84);
    t.RECEIVER_LOCATION[2] = o.I32(h + 40);
    t.SOURCE_LOCATION[0] = o.I32(h + 72);
    t.SOURCE_LOCATION[1] = o.I32(h + 76);
    t.SOURCE_LOCATION[2] = static_cast<double>(o.I32(h + 44)) - o.I32(h + 48);
    t.SOU_MAG = 0.0;
    t.SKEW = 0.0;
    t.PICKUP = 0;
    t.PICKUP_S = 0;
    t.AMPPICKUP = 0.0;
    t.DELAY = 0.0;
    t.FORMAT = 2;
    t.STACK = 1;
}

#if defined(__SSE2__)
inline __m128i Swap16(__m128i x) {
    return _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
}
inline __m128i Swap32(__m128i x) {
    return Swap16(_mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xB1), 0xB1));
}

// Four IBM words (native order) as IEEE bits, exactly as IbmBitsToIeeeBits: the 24-bit fraction becomes a
// float exactly, whose exponent then moves by the IBM exponent. False when a lane's result is subnormal
// or underflows, which the scalar conversion truncates.
inline bool IbmToIeee4(__m128i w, __m128i& out) {
    const __m128i frac = _mm_and_si128(w, _mm_set1_epi32(0x00FFFFFF));
    const __m128i sign = _mm_and_si128(w, _mm_set1_epi32(static_cast<int>(0x80000000u)));
    const __m128i shift = _mm_sub_epi32(_mm_slli_epi32(_mm_and_si128(_mm_srli_epi32(w, 24), _mm_set1_epi32(0x7F)), 2),
                                        _mm_set1_epi32(280));
    const __m128i f = _mm_castps_si128(_mm_cvtepi32_ps(frac));
    const __m128i e = _mm_add_epi32(_mm_srli_epi32(f, 23), shift);
    const __m128i zero = _mm_cmpeq_epi32(frac, _mm_setzero_si128());
    const __m128i over = _mm_andnot_si128(zero, _mm_cmpgt_epi32(e, _mm_set1_epi32(254)));
    const __m128i under = _mm_andnot_si128(zero, _mm_cmplt_epi32(e, _mm_set1_epi32(1)));
    if (_mm_movemask_epi8(under) != 0)
        return false;
    const __m128i normal = _mm_add_epi32(f, _mm_slli_epi32(shift, 23));
    const __m128i inf = _mm_set1_epi32(0x7F800000);
    __m128i v = _mm_or_si128(_mm_and_si128(over, inf), _mm_andnot_si128(over, normal));
    v = _mm_andnot_si128(zero, v);
    out = _mm_or_si128(v, sign);
    return true;
}
#endif

// Samples of the format code as floats. bytes may be out itself (4-byte codes) or its upper half, from
// byte 2n on (2-byte codes): every value is loaded before its place is written.
void DecodeSamples(const unsigned char* bytes, int code, const Order& o, float* out, std::int64_t n) {
    std::int64_t i = 0;
#if defined(__SSE2__)
    auto* dst = reinterpret_cast<unsigned char*>(out);
    if (code == 3) {
        for (; i + 8 <= n; i += 8) {
            __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 2 * i));
            if (o.big)
                x = Swap16(x);
            const __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16);
            const __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(x, x), 16);
            _mm_storeu_ps(out + i, _mm_cvtepi32_ps(lo));
            _mm_storeu_ps(out + i + 4, _mm_cvtepi32_ps(hi));
        }
    } else {
        for (; i + 4 <= n; i += 4) {
            __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 4 * i));
            if (o.big)
                x = Swap32(x);
            if (code == 2) {
                x = _mm_castps_si128(_mm_cvtepi32_ps(x));
            } else if (code == 1) {
                __m128i v;
                if (!IbmToIeee4(x, v)) {
                    for (int k = 0; k < 4; ++k)
                        out[i + k] = IbmWordToFloat(o.U32(bytes + 4 * (i + k)));
                    continue;
                }
                x = v;
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), x);
        }
    }
#endif
    for (; i < n; ++i) {
        switch (code) {
        case 1:
            out[i] = IbmWordToFloat(o.U32(bytes + 4 * i));
            break;
        case 2:
            out[i] = static_cast<float>(o.I32(bytes + 4 * i));
            break;
        case 3:
            out[i] = static_cast<float>(o.I16(bytes + 2 * i));
            break;
        default: {
            const std::uint32_t u = o.U32(bytes + 4 * i);
            std::memcpy(&out[i], &u, 4);
        }
        }
    }
}

int ReadSegy(const ByteSource& source, QZ_WaveData& record) {
    const std::string& path = source.Name();
    ReadReporter reporter(path);
    unsigned char binary[kBinaryHeaderBytes];
    if (!source.ReadAt(kTextHeaderBytes, binary, sizeof binary)) {
        reporter.Fail(static_cast<std::int64_t>(source.Size()), "",
                      path + ": shorter than the SEG-Y headers");
        return 0;
    }
    Order order;
    if (!KnownFormatCode(order.I16(binary + 24))) {
        order.big = false;
        if (!KnownFormatCode(order.I16(binary + 24))) {
            reporter.Fail(3224, "format code", path + ": unknown data sample format code");
            return 0;
        }
    }
    const int code = order.I16(binary + 24);
    const int fileInterval = order.I16(binary + 16);
    const int fileSamples = order.I16(binary + 20);
    const int bytesPerSample = BytesPerSample(code);

    FileHeader fileHeader = StartFileHeader(record);
    NewTraces traces;
    const int room = std::min(kMaxTracesPerRead, kMaxTraces - record.GetTraceCount());
    std::uint64_t at = kTextHeaderBytes + kBinaryHeaderBytes;
    // Each read takes a trace's samples and the header after them.
    unsigned char h[kTraceHeaderBytes], next[kTraceHeaderBytes], last[kTraceHeaderBytes];
    bool haveHeader = source.ReadAt(at, h, sizeof h);
    while (static_cast<int>(traces.size()) < room && haveHeader) {
        std::int64_t n = order.I16(h + 114);
        if (n == 32767)
            n = static_cast<std::int32_t>(LoadLE32(h + 228));
        else if (n < 1)
            n = fileSamples;
        if (n < 0) {
            reporter.Fail(static_cast<std::int64_t>(at + 114), "samples", path + ": negative sample count");
            return 0;
        }
        const std::uint64_t samplesAt = at + kTraceHeaderBytes;
        if (!source.Holds(samplesAt, n, static_cast<std::uint64_t>(bytesPerSample)))
            break; // a file cut inside the sample block ends with the whole traces before it
        const int traceInterval = order.I16(h + 116);
        const int interval = traceInterval != 0 ? traceInterval : fileInterval;

        auto trace = NewSampleTrace(n);
        TraceHeader& t = trace->GetHeader();
        t.SAMPLE_INTERVAL = interval * 1e-6;
        t.CHANNEL_NUMBER = static_cast<std::uint16_t>(record.GetTraceCount() + traces.size() + 1);
        SetGeometry(t, h, order);
        SetHeaderText(t.LINE_ID, TextField(h, 194, static_cast<int>(kTraceHeaderBytes)));
        t.DESCALING_FACTOR = 1000.0;
        // The raw samples go into the trace's own buffer (2-byte ones into its upper half) and are decoded
        // where they lie.
        const std::uint64_t bytes = static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(bytesPerSample);
        auto* raw = reinterpret_cast<unsigned char*>(trace->GetSamples()) + (bytesPerSample == 2 ? bytes : 0);
        std::uint64_t nextRead = 0;
        if (!source.ReadAtWithMore(samplesAt, raw, bytes, next, sizeof next, nextRead)) {
            reporter.Fail(static_cast<std::int64_t>(samplesAt), "", path + ": cannot read the samples");
            return 0;
        }
        DecodeSamples(raw, code, order, trace->GetSamples(), n);
        trace->UpdateRange(true);
        traces.push_back(std::move(trace));
        at = samplesAt + bytes;
        haveHeader = nextRead == sizeof next;
        std::memcpy(last, h, sizeof last);
        std::memcpy(h, next, sizeof h);
    }
    if (traces.empty()) {
        reporter.Fail(static_cast<std::int64_t>(at), "", path + ": no whole trace");
        return 0;
    }
    // The file header is written from the last trace.
    SetFileTexts(fileHeader, last, order, path, "1e-3 cm/s");
    return CommitTracesOrReport(record, fileHeader, traces, reporter);
}

int ReadSegyPas(const ByteSource& source, QZ_WaveData& record) {
    const std::string& path = source.Name();
    ReadReporter reporter(path);
    unsigned char h[kTraceHeaderBytes];
    if (!source.ReadAt(0, h, sizeof h)) {
        reporter.Fail(static_cast<std::int64_t>(source.Size()), "", path + ": shorter than a trace header");
        return 0;
    }
    const Order order{false};
    std::int64_t n = order.I16(h + 114);
    if (n == 32767)
        n = order.I32(h + 228);
    const std::int32_t interval = order.I32(h + 200);
    const int milliseconds = order.I16(h + 218);
    if (interval <= 0) {
        reporter.Fail(200, "sample interval", path + ": sample interval not positive");
        return 0;
    }
    if (milliseconds < 0 || milliseconds > 999) {
        reporter.Fail(218, "milliseconds", path + ": start milliseconds outside 0 .. 999");
        return 0;
    }
    // The trace is cut to start at the next whole second.
    const std::int64_t skip = (1000 - milliseconds) * std::int64_t{1000} / interval;
    n -= skip;
    const int bytesPerSample = order.I16(h + 204) == 1 ? 4 : 2;
    const std::uint64_t samplesAt = kTraceHeaderBytes + static_cast<std::uint64_t>(skip) * bytesPerSample;
    if (n <= 0 || !source.Holds(samplesAt, n, static_cast<std::uint64_t>(bytesPerSample))) {
        reporter.Fail(114, "samples", path + ": the samples do not fit the file");
        return 0;
    }
    FileHeader fileHeader{};
    SetFileTexts(fileHeader, h, order, path, "V");
    auto trace = NewSampleTrace(n);
    TraceHeader& t = trace->GetHeader();
    t.SAMPLE_INTERVAL = interval * 1e-6;
    t.CHANNEL_NUMBER = 0;
    SetGeometry(t, h, order);
    std::string channel = TextField(h, 194, static_cast<int>(kTraceHeaderBytes));
    if (channel.empty()) {
        const char last = path.empty() ? '\0' : path.back();
        channel = last == '1' ? "N" : last == '2' ? "E" : last == '3' ? "Z" : "";
    } else if (channel.find("EW ") != std::string::npos) {
        channel = "NS!"; // these recorders label the horizontals the wrong way round
    } else if (channel.find("NS ") != std::string::npos) {
        channel = "EW!";
    }
    SetHeaderText(t.LINE_ID, channel);
    // A gain of 0 would make every value infinite: the scale factor then stands alone.
    const int gain = order.I16(h + 120);
    t.DESCALING_FACTOR = static_cast<double>(LoadLEFloat(h + 220)) / (gain != 0 ? gain : 1);
    std::vector<unsigned char> block(static_cast<std::size_t>(n) * static_cast<std::size_t>(bytesPerSample));
    if (!source.ReadAt(samplesAt, block.data(), block.size())) {
        reporter.Fail(static_cast<std::int64_t>(samplesAt), "", path + ": cannot read the samples");
        return 0;
    }
    DecodeSamples(block.data(), bytesPerSample == 4 ? 2 : 3, order, trace->GetSamples(), n);
    trace->UpdateRange(true);
    NewTraces traces;
    traces.push_back(std::move(trace));
    return CommitTracesOrReport(record, fileHeader, traces, reporter);
}

// Runs the reader on the source; memory running out becomes one report.
template <class Reader> int ReadGuarded(const ByteSource& source, QZ_WaveData& record, Reader&& reader) {
    try {
        return reader(source, record);
    } catch (const std::bad_alloc&) {
        ReadReporter(source.Name()).Fail(-1, "", source.Name() + ": not enough memory");
        return 0;
    }
}

} // namespace

int IdentifySegyFile(const unsigned char*, std::size_t size, const std::string&) {
    return size >= kIdentifyHeadBytes ? 1 : 0;
}

int IdentifySegyPasFile(const unsigned char*, std::size_t size, const std::string&) {
    return size >= kTraceHeaderBytes ? 1 : 0;
}

int ReadSegySource(const ByteSource& source, QZ_WaveData& record) {
    return ReadGuarded(source, record, ReadSegy);
}

int ReadSegyPasSource(const ByteSource& source, QZ_WaveData& record) {
    return ReadGuarded(source, record, ReadSegyPas);
}

int ReadSegyFile(const std::string& path, QZ_WaveData& record) {
    ByteSource source;
    return source.OpenFile(path) ? ReadSegySource(source, record) : 0;
}

int ReadSegyPasFile(const std::string& path, QZ_WaveData& record) {
    ByteSource source;
    return source.OpenFile(path) ? ReadSegyPasSource(source, record) : 0;
}

const char* QZ_WaveDataSegY::GetRuntimeClassName() const {
    return "QZ_WaveDataSegY";
}

int QZ_WaveDataSegY::Read(const std::string& path, int clear, std::int64_t, std::int64_t) {
    if (clear > 0)
        return ReadAside(*this, [&](QZ_WaveData& aside) { return ReadSegyFile(path, aside); });
    return ReadSegyFile(path, *this);
}

const char* QZ_WaveDataSegY_PAS::GetRuntimeClassName() const {
    return "QZ_WaveDataSegY_PAS";
}

int QZ_WaveDataSegY_PAS::Read(const std::string& path, int clear, std::int64_t, std::int64_t) {
    if (clear > 0)
        return ReadAside(*this, [&](QZ_WaveData& aside) { return ReadSegyPasFile(path, aside); });
    return ReadSegyPasFile(path, *this);
}
