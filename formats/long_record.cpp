#include "formats/long_record.h"

#include "core/byte_order.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/text_scan.h"
#include "formats/format_parts.h"
#include "formats/reader_kit.h"
#include "formats/seg2.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

// TDMS lead-in: 4 tag, 4 table-of-contents mask, 4 version, uint64 next-segment offset, uint64 raw-data
// offset; the raw data begin at 28 + raw-data offset.
// "any" rows: 16 uint16 values (sample = value - 32768), 3,000,000 rows a second; the window keeps the
// channels 0, 1, 4, 5, 8, 9, 12 and 13.

namespace {

constexpr int kAnyColumns = 16;
constexpr int kAnyKept[8] = {0, 1, 4, 5, 8, 9, 12, 13};
constexpr int kAnyWindow = 6000;
constexpr int kAnyOverviewPiece = 5000;
constexpr int kRawPiece = 200000;

bool Has(const std::string& s, const char* text) {
    return s.find(text) != std::string::npos;
}

// Header set-up of the "saq", TDMS and "any" readers.
void PrepareHeader(FileHeader& h) {
    if (h.traceCount != 0)
        return;
    h = FileHeader{};
    SetHeaderText(h.TIMEUNITS, "Time(sec)");
    SetHeaderText(h.UNITS, "NONE");
    SetHeaderText(h.WAVEUNITS, " ");
}

// A new trace of n samples numbered i.
std::unique_ptr<QZ_WaveTrace> NewPiece(int n, int i, double interval, double descale) {
    std::unique_ptr<QZ_WaveTrace> t = NewTraceOrThrow(n);
    TraceHeader& h = t->GetHeader();
    h.SAMPLE_INTERVAL = interval;
    h.CHANNEL_NUMBER = static_cast<std::uint16_t>(i);
    h.RECEIVER_LOCATION[2] = i + 1;
    h.FORMAT = 1;
    h.STACK = 1;
    h.DESCALING_FACTOR = descale;
    return t;
}

// count signed little-endian values of width bytes (2 or 4) from offset into out.
bool ReadValues(const ByteSource& s, std::uint64_t offset, std::int64_t count, int width, float* out) {
    std::vector<unsigned char> b(static_cast<std::size_t>(count) * static_cast<std::size_t>(width));
    if (!s.ReadAt(offset, b.data(), b.size()))
        return false;
    for (std::int64_t i = 0; i < count; ++i)
        out[i] = width == 2 ? static_cast<float>(static_cast<std::int16_t>(LoadLE16(b.data() + 2 * i)))
                            : static_cast<float>(static_cast<std::int32_t>(LoadLE32(b.data() + 4 * i)));
    return true;
}

// Appends the made traces to the caller's list and counts them in its header.
int Hand(FileHeader& built, TraceList& made, FileHeader* header, TraceList* traces) {
    if (static_cast<std::size_t>(built.traceCount) + made.size() > kMaxTraces)
        return 0;
    built.traceCount = static_cast<std::int16_t>(built.traceCount + made.size());
    *header = built;
    for (auto& t : made)
        traces->push_back(std::move(t));
    return 1;
}

struct SaqKeys {
    int bits = 16, chn = 1, seg = 10000;
    int width = 2;
};

SaqKeys KeysOf(const std::string& path) {
    SaqKeys k;
    k.bits = ScanIntAfterKey(path.c_str(), "bit", 16);
    k.chn = ScanIntAfterKey(path.c_str(), "chn", 1);
    k.seg = ScanIntAfterKey(path.c_str(), "seg", 10000);
    k.width = k.bits <= 16 ? 2 : 4;
    return k;
}

// The raw-data start of a TDMS file; false when the lead-in is not there or points past the end.
bool TdmsDataStart(const ByteSource& s, std::uint64_t& start) {
    unsigned char lead[28];
    if (!s.ReadAt(0, lead, sizeof lead))
        return false;
    const std::uint64_t raw = LoadLE64(lead + 20);
    if (raw > s.Size())
        return false;
    start = 28 + raw;
    return start <= s.Size();
}

// The "_A" / "_B" companions differ in the file name only: every A (or B) of the name is changed.
std::string SwapLetter(const std::string& path, char from, char to) {
    const std::string folder = GetFolderOfPath(path);
    std::string name = path.substr(folder.size());
    std::replace(name.begin(), name.end(), from, to);
    return folder + name;
}

// One "any" window of rows [first, first + kAnyWindow) (rows past the file stay 0) into made.
bool ReadAnyWindow(const ByteSource& s, std::int64_t first, std::int64_t n, FileHeader& h, TraceList& made) {
    if (!s.IsOpen())
        return false;
    const std::int64_t rows = static_cast<std::int64_t>(s.Size() / (kAnyColumns * 2));
    if (first < 0 || first + n >= rows)
        return false;
    const std::int64_t sec = first / 3000000;
    h.TIME_SEC_USEC[0] = static_cast<std::uint32_t>(sec);
    h.TIME_SEC_USEC[1] = static_cast<std::uint32_t>(static_cast<std::int64_t>(first / 3.0 - sec * 1e6));
    h.loadedFirstSample = first;
    const std::int64_t count = std::min<std::int64_t>(kAnyWindow, rows - first);
    std::vector<unsigned char> b(static_cast<std::size_t>(count) * kAnyColumns * 2);
    if (!s.ReadAt(static_cast<std::uint64_t>(first) * kAnyColumns * 2, b.data(), b.size()))
        return false;
    for (int i = 0; i < 8; ++i) {
        std::unique_ptr<QZ_WaveTrace> t = NewPiece(kAnyWindow, i, 1.0 / 3.0, 100.0 / 65536.0);
        float* x = t->GetSamples();
        for (std::int64_t r = 0; r < count; ++r)
            x[r] = static_cast<float>(LoadLE16(b.data() + (r * kAnyColumns + kAnyKept[i]) * 2)) - 32768.0f;
        // The window's length is what the trace counts (it does not exceed the rows read).
        if (n < kAnyWindow)
            t->Resize(static_cast<int>(n));
        made.push_back(std::move(t));
    }
    return true;
}

// A "saq" source: where its data begin (after a TDMS file's lead-in) and the keys of its name. False
// when it is not open, the lead-in does not read, or the name gives no channels or no record length.
bool SaqLayout(const ByteSource& s, bool tdms, std::uint64_t& d, SaqKeys& k) {
    if (!s.IsOpen())
        return false;
    d = 0;
    if (tdms && !TdmsDataStart(s, d))
        return false;
    k = KeysOf(s.Name());
    return k.chn >= 1 && k.seg >= 1;
}

// A window of a "saq" record: seg values of every channel from first x chn x 2 bytes on, channel
// after channel in a raw file, rows of chn values (channel-fastest) in a TDMS file, whose data begin
// after its lead-in. Traces of the record length seg, the window length n not above it.
int SaqWindow(const ByteSource& s, FileHeader* header, TraceList* traces, std::int64_t first,
              std::int64_t end, bool tdms) {
    if (!header || !traces)
        return 0;
    try {
        std::uint64_t d = 0;
        SaqKeys k;
        // A TDMS row is read into a buffer of 32 channels.
        if (!SaqLayout(s, tdms, d, k) || k.chn > (tdms ? 32 : kMaxTraces))
            return 0;
        const std::int64_t t =
            static_cast<std::int64_t>((s.Size() - d) / static_cast<std::uint64_t>(k.chn) / k.width);
        std::int64_t n = end - first;
        if (n < 1) {
            n = k.seg;
            end = first + n;
        }
        // The traces are read with the record length: a longer window does not fit them.
        if (first < 0 || end >= t || n > k.seg)
            return 0;
        const std::uint64_t at =
            d + static_cast<std::uint64_t>(first) * static_cast<std::uint64_t>(k.chn) * 2;
        const std::int64_t count = static_cast<std::int64_t>(k.seg) * k.chn;
        if (!s.Holds(at, count, static_cast<std::uint64_t>(k.width)))
            return 0;
        std::vector<float> values(static_cast<std::size_t>(count));
        if (!ReadValues(s, at, count, k.width, values.data()))
            return 0;
        FileHeader h = *header;
        PrepareHeader(h);
        h.TIME_SEC_USEC[0] = static_cast<std::uint32_t>(first / 1000000);
        h.TIME_SEC_USEC[1] = static_cast<std::uint32_t>(first - (first / 1000000) * 1000000);
        h.loadedFirstSample = first;
        TraceList made;
        for (int c = 0; c < k.chn; ++c) {
            std::unique_ptr<QZ_WaveTrace> tr = NewPiece(k.seg, c, 0.000001, 1000.0 / std::ldexp(1.0, k.bits));
            float* x = tr->GetSamples();
            for (int r = 0; r < k.seg; ++r)
                x[r] = values[tdms ? static_cast<std::size_t>(r) * k.chn + c
                                   : static_cast<std::size_t>(c) * k.seg + r];
            if (n < k.seg)
                tr->Resize(static_cast<int>(n));
            made.push_back(std::move(tr));
        }
        return Hand(h, made, header, traces);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// The last records (up to 200) of one channel of a "saq" or TDMS file, one trace each.
int OverviewOfRecords(const ByteSource& s, FileHeader* header, TraceList* traces, int channel, bool tdms) {
    if (!header || !traces)
        return 0;
    try {
        std::uint64_t d = 0;
        SaqKeys k;
        if (!SaqLayout(s, tdms, d, k) || channel < 0 || channel >= k.chn)
            return 0;
        const std::int64_t p =
            static_cast<std::int64_t>((s.Size() - d) / static_cast<std::uint64_t>(k.chn) / 2);
        const std::int64_t records = p / k.seg;
        const std::int64_t pieces = std::min<std::int64_t>(records - 1, 200);
        if (pieces < 1)
            return 0;
        FileHeader h = *header;
        PrepareHeader(h);
        h.loadedFirstSample = 0;
        const std::uint64_t recordBytes =
            static_cast<std::uint64_t>(k.seg) * static_cast<std::uint64_t>(k.chn) * 2;
        std::uint64_t offset = d + static_cast<std::uint64_t>(records - 1 - pieces) * recordBytes +
                               static_cast<std::uint64_t>(channel) * static_cast<std::uint64_t>(k.seg) * 2;
        TraceList made;
        for (std::int64_t i = 0; i < pieces; ++i) {
            std::unique_ptr<QZ_WaveTrace> t =
                NewPiece(k.seg, static_cast<int>(i), 0.000001, 0.000059604644775390625);
            if (!ReadValues(s, offset, k.seg, 2, t->GetSamples()))
                return 0;
            offset += recordBytes;
            made.push_back(std::move(t));
        }
        return Hand(h, made, header, traces);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

} // namespace

const char* QZ_WaveData_Long::GetRuntimeClassName() const {
    return "QZ_WaveData_Long";
}

namespace {

// A window of the raw record: its channels one after another, as many as its SEG-2 companion (the
// name with "sg2" for its last three characters) has traces, read into new traces when the header
// counts none, else into the traces of the list.
int RawWindow(const ByteSource& s, FileHeader* header, TraceList* traces, std::int64_t first,
              std::int64_t end) {
    const std::string& path = s.Name();
    try {
        const std::int64_t n = static_cast<std::int32_t>(end - first);
        if (n < 1 || first < 0)
            return 0;
        FileHeader h = *header;
        TraceList made;
        if (h.traceCount == 0) {
            const std::string companion = path.size() >= 3 ? path.substr(0, path.size() - 3) + "sg2" : "sg2";
            if (!Seg2HeaderTemplate.Read(companion, 1, 0, 0))
                return 0;
            h = *Seg2HeaderTemplate.GetFileHeader();
            h.traceCount = 0;
            for (int f = 0; f < Seg2HeaderTemplate.GetTraceCount(); ++f) {
                TraceHeader th = Seg2HeaderTemplate.GetTraceHeader(f);
                th.SAMPLES = static_cast<std::int32_t>(n);
                auto t = std::make_unique<QZ_WaveTrace>(th);
                if (!t->GetSamples())
                    throw std::bad_alloc();
                made.push_back(std::move(t));
            }
        }
        const std::size_t c = h.traceCount == 0 ? made.size() : traces->size();
        // A companion without traces has no channels to divide the file among.
        if (c == 0)
            return 0;
        if (!s.IsOpen())
            return 0;
        const std::int64_t size = static_cast<std::int64_t>(s.Size());
        const std::int64_t channelBytes = size / static_cast<std::int64_t>(c);
        const std::int64_t windows = channelBytes / n / 2;
        const std::int64_t w = first / n;
        if (w >= windows || (first + n) * 2 > channelBytes)
            return 0;
        TraceList& target = h.traceCount == 0 ? made : *traces;
        for (const auto& t : target)
            if (!t->GetSamples() || t->GetSampleCount() < n)
                return 0;
        // Read every channel aside first: the traces change only when all were read.
        std::vector<float> values(static_cast<std::size_t>(n) * c);
        for (std::size_t f = 0; f < c; ++f)
            if (!ReadValues(
                    s, static_cast<std::uint64_t>(static_cast<std::int64_t>(f) * channelBytes + first * 2), n,
                    2, values.data() + f * static_cast<std::size_t>(n)))
                return 0;
        SetHeaderText(h.COMMENTS, Format("%lld / %lld from %s", static_cast<long long>(w),
                                         static_cast<long long>(windows), path.c_str()));
        const double interval = Seg2HeaderTemplate.GetTraceCount() > 0
                                    ? Seg2HeaderTemplate.GetTraceHeader(0).SAMPLE_INTERVAL
                                    : 0.0;
        const std::int64_t start = static_cast<std::int64_t>(
            static_cast<double>(QZ_WaveData::GetStartMicroseconds(*Seg2HeaderTemplate.GetFileHeader())) +
            interval * static_cast<double>(first));
        h.loadedFirstSample = first;
        h.TIME_SEC_USEC[0] = static_cast<std::uint32_t>(start / 1000000);
        h.TIME_SEC_USEC[1] = static_cast<std::uint32_t>(start - (start / 1000000) * 1000000);
        for (std::size_t f = 0; f < c; ++f)
            std::copy_n(values.data() + f * static_cast<std::size_t>(n), n, target[f]->GetSamples());
        if (h.traceCount == 0)
            return Hand(h, made, header, traces);
        *header = h;
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

} // namespace

int QZ_WaveData_Long::ReadRecord(const std::string& path, FileHeader* header, TraceList* traces,
                                 std::int64_t first, std::int64_t end) {
    return ReadRecordSource(OpenFileOrEmpty(path), header, traces, first, end);
}

int QZ_WaveData_Long::ReadRecordSource(const ByteSource& source, FileHeader* header, TraceList* traces,
                                       std::int64_t first, std::int64_t end) {
    if (!header || !traces)
        return 0;
    const std::string& path = source.Name();
    if (Has(path, "saq"))
        return SaqWindow(source, header, traces, first, end, Has(path, "tdms"));
    // The "any" windows walk between the two files of a pair: they open them by name.
    if (Has(path, "any"))
        return ReadAnyRecord(path, header, traces, first, end);
    return RawWindow(source, header, traces, first, end);
}

int QZ_WaveData_Long::ReadSaqRecord(const std::string& path, FileHeader* header, TraceList* traces,
                                    std::int64_t first, std::int64_t end) {
    if (Has(path, "tdms"))
        return ReadTdmsRecord(path, header, traces, first, end);
    ByteSource s;
    return s.OpenFile(path) ? SaqWindow(s, header, traces, first, end, false) : 0;
}

int QZ_WaveData_Long::ReadTdmsRecord(const std::string& path, FileHeader* header, TraceList* traces,
                                     std::int64_t first, std::int64_t end) {
    ByteSource s;
    return s.OpenFile(path) ? SaqWindow(s, header, traces, first, end, true) : 0;
}

int QZ_WaveData_Long::ReadAnyRecord(const std::string& startPath, FileHeader* header, TraceList* traces,
                                    std::int64_t first, std::int64_t end) {
    if (!header || !traces)
        return 0;
    try {
        std::string path = startPath;
        std::int64_t n = end - first;
        if (n < 1)
            n = kAnyWindow;
        if (n > kAnyWindow)
            return 0;
        for (;;) {
            FileHeader h = *header;
            PrepareHeader(h);
            TraceList made;
            ByteSource s;
            s.OpenFile(path);
            if (!ReadAnyWindow(s, first, n, h, made))
                return 0;
            if (Has(GetFileNameOfPath(path), "_A")) {
                FileHeader ignored = h;
                ByteSource b;
                b.OpenFile(SwapLetter(path, 'A', 'B'));
                ReadAnyWindow(b, first, n, ignored, made);
            }
            // An event: four traces or more peak above 50 in samples 2000 .. 2999.
            int peaks = 0;
            for (const auto& t : made) {
                float top = 0;
                for (int j = 2000; j < std::min(3000, t->GetSampleCount()); ++j)
                    top = std::max(top, t->GetSamples()[j]);
                if (top > 50)
                    ++peaks;
            }
            const std::int64_t rows = static_cast<std::int64_t>(s.Size() / (kAnyColumns * 2));
            if (peaks >= 4 || first + 3000 + n >= rows)
                return Hand(h, made, header, traces);
            first += 3000;
            if (Has(GetFileNameOfPath(path), "_B"))
                path = SwapLetter(path, 'B', 'A');
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int QZ_WaveData_Long::ReadChannelOverview(const std::string& path, FileHeader* header, TraceList* traces,
                                          int channel) {
    if (!header || !traces)
        return 0;
    if (Has(path, "saq"))
        return ReadSaqOverview(path, header, traces, channel);
    if (Has(path, "any"))
        return ReadAnyOverview(path, header, traces);
    try {
        QZ_WaveDataSeg2 companion;
        const std::string name = path.size() >= 3 ? path.substr(0, path.size() - 3) + "sg2" : "sg2";
        if (!companion.Read(name, 1, 0, 0))
            return 0;
        const int c = companion.GetTraceCount();
        if (channel < 0 || channel >= c)
            return 0;
        FileHeader h = *header;
        if (h.traceCount == 0) {
            h = *companion.GetFileHeader();
            h.traceCount = 0;
        }
        ByteSource s;
        if (!s.OpenFile(path))
            return 0;
        const std::int64_t p = static_cast<std::int64_t>(s.Size()) / c / 2;
        h.loadedFirstSample = 0;
        const std::int64_t pieces = std::min<std::int64_t>(p / kRawPiece - 1, 500);
        if (pieces < 1)
            return 0;
        TraceList made;
        std::uint64_t offset = static_cast<std::uint64_t>(channel) * static_cast<std::uint64_t>(p) * 2;
        for (std::int64_t i = 0; i < pieces; ++i) {
            TraceHeader th = companion.GetTraceHeader(channel);
            th.SAMPLES = kRawPiece;
            auto t = std::make_unique<QZ_WaveTrace>(th);
            if (!t->GetSamples())
                throw std::bad_alloc();
            if (!ReadValues(s, offset, kRawPiece, 2, t->GetSamples()))
                return 0;
            offset += kRawPiece * 2;
            made.push_back(std::move(t));
        }
        return Hand(h, made, header, traces);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int QZ_WaveData_Long::ReadSaqOverview(const std::string& path, FileHeader* header, TraceList* traces,
                                      int channel) {
    if (Has(path, "tdms"))
        return ReadTdmsOverview(path, header, traces, channel);
    ByteSource s;
    return s.OpenFile(path) ? OverviewOfRecords(s, header, traces, channel, false) : 0;
}

int QZ_WaveData_Long::ReadTdmsOverview(const std::string& path, FileHeader* header, TraceList* traces,
                                       int channel) {
    // The overview takes the raw data as channel-blocked records, as in a raw "saq" file.
    ByteSource s;
    return s.OpenFile(path) ? OverviewOfRecords(s, header, traces, channel, true) : 0;
}

int QZ_WaveData_Long::ReadAnyOverview(const std::string& path, FileHeader* header, TraceList* traces) {
    if (!header || !traces)
        return 0;
    try {
        ByteSource s;
        if (!s.OpenFile(path))
            return 0;
        const std::int64_t rows = static_cast<std::int64_t>(s.Size() / (kAnyColumns * 2));
        const std::int64_t pieces = std::min<std::int64_t>(rows / kAnyOverviewPiece / 10 - 1, 500);
        if (pieces < 1)
            return 0;
        FileHeader h = *header;
        PrepareHeader(h);
        h.loadedFirstSample = 0;
        std::vector<unsigned char> b(static_cast<std::size_t>(kAnyOverviewPiece) * kAnyColumns * 2);
        TraceList made;
        for (std::int64_t i = 0; i < pieces; ++i) {
            if (!s.ReadAt(static_cast<std::uint64_t>(i) * b.size(), b.data(), b.size()))
                return 0;
            std::unique_ptr<QZ_WaveTrace> t =
                NewPiece(kAnyOverviewPiece, static_cast<int>(i), 1.0 / 300000.0, 100.0 / 65536.0);
            float* x = t->GetSamples();
            for (int r = 0; r < kAnyOverviewPiece; ++r)
                x[r] =
                    static_cast<float>(LoadLE16(b.data() + static_cast<std::size_t>(r) * kAnyColumns * 2)) -
                    32768.0f;
            made.push_back(std::move(t));
        }
        return Hand(h, made, header, traces);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int QZ_WaveData_Long::ReadRecordInto(QZ_WaveData& record, const std::string& path, std::int64_t first,
                                     std::int64_t end) {
    // The record's traces are lent to the reader and given back, with any it made.
    FileHeader h = *record.GetFileHeader();
    TraceList list;
    while (record.GetTraceCount() > 0)
        list.push_back(record.TakeTrace(0));
    const int ok = ReadRecord(path, &h, &list, first, end);
    for (auto& t : list)
        record.AddTrace(std::move(t));
    if (ok)
        record.SetFileHeader(h);
    return ok;
}

int IdentifyLongRecord(const unsigned char*, std::size_t, const std::string& name) {
    return EndsWithNoCase(name, "lng") ? 1 : 0;
}
