// The further formats' record, the choice by ending, and the readers of fixed binary layouts.
//
// ".AE" recorder file
//   offset size          field
//   370    int16         p, block-size exponent
//   486    250 x Q bytes skipped, Q = 2^p x 4 + 8
//   then   16 blocks     8-byte block head, two channels of 1024 uint16 samples, channel after channel
//
// "LEM" grid file: the native grid header (core/grid_header.h): marks 20 and 37 at 0 and 2, cell size
// at 6, columns at 8, rows at 10, z scale at 16; the rows from 512 (520 after the program's 8-byte value).
//
// "NGP" file
//   0 char[4] tag holding "NGP"; 12 int32 samples per trace; 20 int32 traces; 32 int32 sample code
//   (2: float32, else int16); 88 float32 sample interval, s; 4096 the traces one after the other
//
// "WLT" file: 1106-byte head, then int32 values in threes (components 0, 1, 2 of one instant).
//
// "M4I" stream file
//   0 int32 channels; 8 int32 samples per channel; 12 int32 sampling rate, Hz; 16 9 x int32 broken-down
//   time (second, minute, hour, day, month 0-11, year - 1900, three unused); 52 int64 trigger sample;
//   60 int16 samples, interleaved channel-fastest. A trigger before the start or past the 2^32 - 1
//   seconds of the record's time, and a year or month beyond an int, are refused.
//
// ".H5" file: 12 channels x 30000 int16 samples interleaved channel-fastest from 10833, 3000 Hz.

#include "formats/other.h"

#include "core/byte_order.h"
#include "core/grid_header.h"
#include "core/time_calendar.h"
#include "formats/reader_kit.h"
#include "formats/trace_commit.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr float kM4iVoltsPerCount = 0.0762939453125f; // 2500 mV over 32768 counts

std::string UpperEnding(const std::string& path) {
    std::string e = path.size() > 3 ? path.substr(path.size() - 3) : path;
    for (char& c : e)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return e;
}

// Reads a whole block at offset; the caller has checked that it lies in the file.
std::vector<unsigned char> Block(const ByteSource& s, std::uint64_t offset, std::uint64_t bytes) {
    std::vector<unsigned char> b(static_cast<std::size_t>(bytes));
    if (bytes > 0 && !s.ReadAt(offset, b.data(), bytes))
        throw std::bad_alloc(); // only a failing device gets here
    return b;
}

// Opens the file quietly and runs the reader; memory running out becomes one report.
template <class Reader> int Guarded(const std::string& path, QZ_WaveData& record, Reader&& reader) {
    ByteSource source;
    if (!source.OpenFile(path))
        return 0;
    ReadReporter reporter(path);
    try {
        return reader(source, reporter, record);
    } catch (const std::bad_alloc&) {
        reporter.Fail(-1, "", path + ": not enough memory or the file cannot be read");
        return 0;
    }
}

int ReadDotAe(const ByteSource& s, ReadReporter& reporter, QZ_WaveData& record) {
    unsigned char p16[2];
    if (!s.ReadAt(370, p16, 2)) {
        reporter.Fail(370, "p", reporter.File() + ": shorter than the recorder header");
        return 0;
    }
    const int p = static_cast<std::int16_t>(LoadLE16(p16));
    if (p < 0 || p > 30) {
        reporter.Fail(370, "p", reporter.File() + ": block-size exponent outside 0 .. 30");
        return 0;
    }
    const auto q = static_cast<std::uint64_t>(std::pow(2.0, p) * 4 + 8);
    const std::uint64_t blocksAt = 486 + 250 * q;
    constexpr std::uint64_t kBlockBytes = 8 + 2 * 1024 * 2;
    if (!s.Holds(blocksAt, 16, kBlockBytes)) {
        reporter.Fail(static_cast<std::int64_t>(blocksAt), "",
                      reporter.File() + ": the 16 blocks do not fit the file");
        return 0;
    }
    const std::vector<unsigned char> b = Block(s, blocksAt, 16 * kBlockBytes);
    NewTraces traces;
    for (int block = 0; block < 16; ++block) {
        for (int c = 0; c < 2; ++c) {
            auto t = NewSampleTrace(1024);
            const unsigned char* v = b.data() + block * kBlockBytes + 8 + c * 2048;
            for (int j = 0; j < 1024; ++j)
                t->GetSamples()[j] = LoadLE16(v + 2 * j);
            t->GetHeader().SAMPLE_INTERVAL = 1.0;
            t->GetHeader().DESCALING_FACTOR = 1.0;
            t->UpdateRange(false);
            traces.push_back(std::move(t));
        }
    }
    return CommitTracesOrReport(record, StartFileHeader(record), traces, reporter);
}

int ReadLem(const ByteSource& s, ReadReporter& reporter, QZ_WaveData& record) {
    unsigned char head[kDemHeaderSize];
    DemHeader h;
    if (!s.ReadAt(0, head, sizeof head) || !LoadDemHeader(head, sizeof head, h) || h.Mark1 != kGridMark1 ||
        h.Mark2 != kGridMark2)
        return 0;
    const std::int64_t columns = h.Xdim, rows = h.Ydim;
    const int cellBytes = h.Bytes == 4 || h.Bytes == 8 ? h.Bytes : 2;
    const std::uint64_t cells =
        static_cast<std::uint64_t>(columns * rows) * static_cast<std::uint64_t>(cellBytes);
    // The program's own grid files carry one 8-byte value between the header and the cells.
    const std::uint64_t rowsAt = s.Size() == kDemHeaderSize + 8 + cells ? kDemHeaderSize + 8 : kDemHeaderSize;
    if (columns < 1 || rows < 1 || rows > kMaxTraces ||
        !s.Holds(rowsAt, columns * rows, static_cast<std::uint64_t>(cellBytes))) {
        reporter.Fail(8, "Xdim", reporter.File() + ": the grid's columns and rows do not fit the file");
        return 0;
    }
    const std::vector<unsigned char> b = Block(s, rowsAt, cells);
    NewTraces traces;
    for (std::int64_t r = 0; r < rows; ++r) {
        auto t = NewSampleTrace(columns);
        for (std::int64_t j = 0; j < columns; ++j) {
            const unsigned char* v = b.data() + (r * columns + j) * cellBytes;
            t->GetSamples()[j] = cellBytes == 4   ? LoadLEFloat(v)
                                 : cellBytes == 8 ? static_cast<float>(LoadLEDouble(v))
                                                  : static_cast<std::int16_t>(LoadLE16(v));
        }
        t->GetHeader().SAMPLE_INTERVAL = 1.0;
        t->GetHeader().DESCALING_FACTOR = h.Zs;
        t->UpdateRange(false);
        traces.push_back(std::move(t));
    }
    return CommitTracesOrReport(record, StartFileHeader(record), traces, reporter);
}

int ReadNgp(const ByteSource& s, ReadReporter& reporter, QZ_WaveData& record) {
    unsigned char head[92];
    if (!s.ReadAt(0, head, sizeof head) ||
        std::string(reinterpret_cast<char*>(head), 4).find("NGP") == std::string::npos)
        return 0;
    const std::int64_t samples = static_cast<std::int32_t>(LoadLE32(head + 12));
    const std::int64_t count = static_cast<std::int32_t>(LoadLE32(head + 20));
    const int code = static_cast<std::int32_t>(LoadLE32(head + 32));
    const int bytes = code == 2 ? 4 : 2;
    if (samples < 1 || count < 1 || count > kMaxTraces ||
        !s.Holds(4096, samples * count, static_cast<std::uint64_t>(bytes))) {
        reporter.Fail(12, "samples", reporter.File() + ": the traces do not fit the file");
        return 0;
    }
    const std::vector<unsigned char> b = Block(s, 4096, static_cast<std::uint64_t>(samples * count * bytes));
    FileHeader f = StartFileHeader(record);
    SetHeaderText(f.TIMEUNITS, "sec");
    SetHeaderText(f.WAVEUNITS, "V");
    std::memcpy(f.idCode, head, 4);
    f.idCode[4] = '\0';
    NewTraces traces;
    for (std::int64_t i = 0; i < count; ++i) {
        auto t = NewSampleTrace(samples);
        for (std::int64_t j = 0; j < samples; ++j) {
            const unsigned char* v = b.data() + (i * samples + j) * bytes;
            t->GetSamples()[j] = bytes == 4 ? LoadLEFloat(v) : static_cast<std::int16_t>(LoadLE16(v));
        }
        t->GetHeader().SAMPLE_INTERVAL = LoadLEFloat(head + 88);
        t->GetHeader().DESCALING_FACTOR = 1.0;
        t->UpdateRange(false);
        traces.push_back(std::move(t));
    }
    return CommitTracesOrReport(record, f, traces, reporter);
}

int ReadWlt(const ByteSource& s, ReadReporter& reporter, QZ_WaveData& record) {
    const std::int64_t n = static_cast<std::int64_t>(s.BytesLeft(1106) / 4 / 3);
    if (n < 1) {
        reporter.Fail(1106, "", reporter.File() + ": no samples after the head");
        return 0;
    }
    const std::vector<unsigned char> b = Block(s, 1106, static_cast<std::uint64_t>(n) * 12);
    FileHeader f = StartFileHeader(record);
    SetHeaderText(f.NOTE, "WLT file");
    SetHeaderText(f.ACQUISITION_DATE, "2003/00/00");
    SetHeaderText(f.ACQUISITION_TIME, "00:00:00");
    SetHeaderText(f.TRACE_SORT, "ASCHNNO");
    SetHeaderText(f.TIMEUNITS, "Time(sec)");
    SetHeaderText(f.WAVEUNITS, "mm/s");
    SetHeaderText(f.COMMENTS, reporter.File());
    NewTraces traces;
    for (int i = 0; i < 3; ++i) {
        auto t = NewSampleTrace(n);
        TraceHeader& th = t->GetHeader();
        th.SAMPLE_INTERVAL = 0.01;
        th.CHANNEL_NUMBER = static_cast<std::uint16_t>(i);
        th.RECEIVER_LOCATION[2] = i + 1;
        th.FORMAT = 1;
        th.STACK = 1;
        th.DESCALING_FACTOR = 1.0;
        for (std::int64_t j = 0; j < n; ++j)
            t->GetSamples()[j] =
                static_cast<float>(static_cast<std::int32_t>(LoadLE32(b.data() + 4 * (3 * j + i))));
        t->UpdateRange(false);
        traces.push_back(std::move(t));
    }
    return CommitTracesOrReport(record, f, traces, reporter);
}

void SetDateTime(FileHeader& f, double julianDay) {
    int year, month, day, hour, minute;
    float second;
    JulianDayToDate(julianDay, year, month, day, hour, minute, second, 0.0f);
    char text[64];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d", year, month, day);
    SetHeaderText(f.ACQUISITION_DATE, text);
    std::snprintf(text, sizeof text, "%02d:%02d:%05.2f", hour, minute, static_cast<double>(second));
    SetHeaderText(f.ACQUISITION_TIME, text);
}

// Traces of interleaved 16-bit samples in millivolts, as the digitizer's streams store them.
NewTraces InterleavedTraces(const std::vector<unsigned char>& b, std::int64_t channels, std::int64_t n,
                            float dt, const char* lineId) {
    NewTraces traces;
    for (std::int64_t i = 0; i < channels; ++i) {
        auto t = NewSampleTrace(n);
        TraceHeader& th = t->GetHeader();
        th.CHANNEL_NUMBER = static_cast<std::uint16_t>(i);
        th.SAMPLE_INTERVAL = dt;
        th.DESCALING_FACTOR = kM4iVoltsPerCount;
        SetHeaderText(th.LINE_ID, lineId);
        th.FORMAT = 4;
        th.STACK = 1;
        for (std::int64_t j = 0; j < n; ++j)
            t->GetSamples()[j] =
                static_cast<float>(static_cast<std::int16_t>(LoadLE16(b.data() + 2 * (j * channels + i)))) *
                kM4iVoltsPerCount;
        t->UpdateRange(false);
        traces.push_back(std::move(t));
    }
    return traces;
}

void SetStreamTexts(FileHeader& f, const char* comment) {
    SetHeaderText(f.COMMENTS, comment);
    SetHeaderText(f.TRACE_SORT, "ASCHNNO");
    SetHeaderText(f.TIMEUNITS, "Time, us");
    SetHeaderText(f.WAVEUNITS, "mV");
}

int ReadM4i(const ByteSource& s, ReadReporter& reporter, QZ_WaveData& record) {
    unsigned char head[60];
    if (!s.ReadAt(0, head, sizeof head))
        return 0;
    auto i32 = [&](int offset) { return static_cast<std::int32_t>(LoadLE32(head + offset)); };
    const std::int64_t channels = i32(0), n = i32(8), rate = i32(12);
    if (channels < 1 || channels > kMaxTraces || n < 1 || rate < 1 || !s.Holds(60, channels * n, 2))
        return 0; // an incomplete stream is no stream
    const std::int64_t year = std::int64_t{i32(36)} + 1900, month = std::int64_t{i32(32)} + 1;
    if (year > INT32_MAX || month > INT32_MAX) {
        reporter.Fail(year > INT32_MAX ? 36 : 32, year > INT32_MAX ? "year" : "month",
                      "a date past any calendar");
        return 0;
    }
    // The trigger's second must fit the header's unsigned seconds.
    const float dt = 1000000.0f / static_cast<float>(rate);
    const double trigger = static_cast<double>(static_cast<std::int64_t>(LoadLE64(head + 52))) * dt;
    const double seconds = std::floor(trigger / 1000000.0);
    if (!(seconds >= 0.0 && seconds <= UINT32_MAX)) {
        reporter.Fail(52, "trigger sample", "a trigger time outside the record's seconds");
        return 0;
    }
    const std::vector<unsigned char> b = Block(s, 60, static_cast<std::uint64_t>(channels * n * 2));
    NewTraces traces = InterleavedTraces(b, channels, n, dt, "M4i");
    for (auto& t : traces)
        t->GetHeader().DELAY = -512.0 * dt;
    FileHeader f = StartFileHeader(record);
    const double day = JulianDay(static_cast<int>(year), static_cast<int>(month), i32(28), i32(24), i32(20),
                                 static_cast<float>(i32(16)), 0.0f);
    f.TIME_SEC_USEC[0] = static_cast<std::uint32_t>(seconds);
    f.TIME_SEC_USEC[1] = static_cast<std::uint32_t>(trigger - seconds * 1000000.0);
    SetDateTime(f, day + seconds / 86400.0);
    SetStreamTexts(f, "Recorded by M4i, multi FIFO streaming to file");
    return CommitTracesOrReport(record, f, traces, reporter);
}

int ReadH5(const ByteSource& s, ReadReporter& reporter, QZ_WaveData& record) {
    constexpr std::int64_t kChannels = 12, kSamples = 30000;
    if (!s.Holds(10833, kChannels * kSamples, 2))
        return 0;
    const std::vector<unsigned char> b = Block(s, 10833, kChannels * kSamples * 2);
    NewTraces traces = InterleavedTraces(b, kChannels, kSamples, 1000000.0f / 3000.0f, "H5");
    FileHeader f = StartFileHeader(record);
    f.TIME_SEC_USEC[0] = 0;
    f.TIME_SEC_USEC[1] = 0;
    SetDateTime(f, JulianDay(3930, 1, 1, 0, 0, 0.0f, 0.0f));
    SetStreamTexts(f, "H5-format waveform data");
    return CommitTracesOrReport(record, f, traces, reporter);
}

} // namespace

int ReadDotAeFile(const std::string& path, QZ_WaveData& record) {
    return Guarded(path, record, ReadDotAe);
}
int ReadLemFile(const std::string& path, QZ_WaveData& record) {
    return Guarded(path, record, ReadLem);
}
int ReadNgpFile(const std::string& path, QZ_WaveData& record) {
    return Guarded(path, record, ReadNgp);
}
int ReadWltFile(const std::string& path, QZ_WaveData& record) {
    return Guarded(path, record, ReadWlt);
}
int ReadM4iStream(const std::string& path, QZ_WaveData& record) {
    return Guarded(path, record, ReadM4i);
}
int ReadH5WaveFile(const std::string& path, QZ_WaveData& record) {
    return Guarded(path, record, ReadH5);
}

int IdentifyOtherFile(const unsigned char*, std::size_t, const std::string&) {
    return 1;
}

const char* QZ_WaveDataOther::GetRuntimeClassName() const {
    return "QZ_WaveDataOther";
}

namespace {

// The further formats by the upper-cased last three characters of the name, in the order of the choice.
struct EndingReader {
    const char* ending;
    int (*read)(const std::string& path, QZ_WaveData& record);
};

const EndingReader kEndingReaders[] = {
    {".AE", &ReadDotAeFile},
    {".UD", &ReadStrongMotionComponent},
    {".EW", &ReadStrongMotionComponent},
    {".NS", &ReadStrongMotionComponent},
    {"LEM", &ReadLemFile},
    {"CSV", &ReadCsvWaveFile},
    {"WLT", &ReadWltFile},
    {"NGP", &ReadNgpFile},
    {"BIN", &ReadLoggerBinFile},
    {"M4I", &ReadM4iStream},
    {".H5", &ReadH5WaveFile},
};

const EndingReader* ReaderOfEnding(const std::string& path) {
    const std::string e = UpperEnding(path);
    for (const EndingReader& r : kEndingReaders)
        if (e == r.ending)
            return &r;
    return nullptr;
}

} // namespace

bool QZ_WaveDataOther::KnowsEnding(const std::string& path) {
    return ReaderOfEnding(path) != nullptr;
}

std::vector<std::string> QZ_WaveDataOther::Endings() {
    std::vector<std::string> out;
    for (const EndingReader& r : kEndingReaders)
        out.push_back(r.ending);
    return out;
}

int QZ_WaveDataOther::ReadByEnding(const std::string& path, QZ_WaveData& record) {
    if (const EndingReader* r = ReaderOfEnding(path))
        return r->read(path, record);
    // The reason reaches the user as every reader's does, once.
    ReadReporter(path).Fail(-1, "", "Unknown format!");
    return 0;
}

int QZ_WaveDataOther::Read(const std::string& path, int clear, std::int64_t, std::int64_t) {
    if (clear > 0)
        return ReadAside(*this, [&](QZ_WaveData& aside) { return ReadByEnding(path, aside); });
    return ReadByEnding(path, *this);
}
