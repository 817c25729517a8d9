// OYO record files.
//
// Layout "43" / "90"
//   offset width field
//   12     3     ID code            15 7 NOTE           22 6 date          28 8 time
//   38     5     receiver Z of every trace
//   88     3     sample interval, ms 91 3 delay, ms     99 6 x 1 stack counts
//   109    4     samples per trace (1024 when not above 0)
//   1024         six traces of int16 samples, one after the other
//
// Layout "04"
//   10     1     a blank halves the sample count
//   12     6     time
//   2861   6     "OYO-2": int16 samples, else int32
//   2867   3     channels           2870 5 samples      2875 6 interval, ms   2881 10 delay, ms
//   2928         32 bytes per channel: 25 unused, 3 stack, 4 gain in dB
//   6144         the channels' samples, one channel after the other

#include "formats/oyo.h"

#include "core/byte_order.h"
#include "formats/reader_kit.h"
#include "formats/trace_commit.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

// The text of a fixed field; the caller has the bytes.
std::string Field(const std::vector<unsigned char>& b, std::size_t at, std::size_t width) {
    return std::string(reinterpret_cast<const char*>(b.data()) + at, width);
}

// Reads an integer of ASCII digits. The copy made by Field ends at the field's edge, which matters
// where fields touch: "100" at 88 followed by "050" at 91 would otherwise parse as 100050. A blank
// field or one without digits gives 0.
long Integer(const std::vector<unsigned char>& b, std::size_t at, std::size_t width) {
    return std::strtol(Field(b, at, width).c_str(), nullptr, 10);
}

// As Integer, for fields that may hold a fraction or an exponent; a blank field gives 0.0.
double Decimal(const std::vector<unsigned char>& b, std::size_t at, std::size_t width) {
    return std::strtod(Field(b, at, width).c_str(), nullptr);
}

// Reads the six-trace layout: header, count check, all samples in one block, then the block cut
// into traces. The traces gather in a local list and reach the record only through the commit at
// the end, so an earlier return or exception leaves the record as it was.
int ReadOld(const ByteSource& s, ReadReporter& reporter, QZ_WaveData& record) {
    // 113 bytes reach exactly to the end of the last field used, the sample count at 109 with
    // width 4.
    std::vector<unsigned char> h(113);
    if (!s.ReadAt(0, h.data(), h.size())) {
        // The reported offset is the file's size, the place where the header broke off.
        reporter.Fail(static_cast<std::int64_t>(s.Size()), "",
                      reporter.File() + ": shorter than the OYO header");
        return 0;
    }
    std::int64_t n = Integer(h, 109, 4);
    if (n <= 0)
        n = 1024;
    // This has to come before the buffer is sized from n. With the default of 1024 samples, 6 *
    // 1024 * 2 = 12288 bytes must follow byte 1024, so the file needs at least 13312 bytes.
    if (!s.Holds(1024, 6 * n, 2)) {
        reporter.Fail(109, "samples",
                      reporter.File() + ": six traces of that many samples do not fit the file");
        return 0;
    }
    FileHeader f{};
    SetHeaderText(f.idCode, Field(h, 12, 3));
    SetHeaderText(f.NOTE, Field(h, 15, 7));
    SetHeaderText(f.ACQUISITION_DATE, Field(h, 22, 6));
    SetHeaderText(f.ACQUISITION_TIME, Field(h, 28, 8));
    SetHeaderText(f.RCV_NOTE, "H(M)");
    SetHeaderText(f.TIMEUNITS, "msec");
    const double z = Decimal(h, 38, 5);
    const double interval = Integer(h, 88, 3) * 0.001;
    const double delay = static_cast<double>(Integer(h, 91, 3));
    std::vector<unsigned char> b(static_cast<std::size_t>(12 * n));
    // The size was checked above, so a failure here is a read error or a file that shrank. The
    // exception takes it to the handler in ReadOyoSource, which makes the one report for both
    // cases.
    if (!s.ReadAt(1024, b.data(), b.size()))
        throw std::bad_alloc();
    // The layout stores no names; these follow the order of the traces in the file.
    static const char* const kNames[6] = {"H1", "/H1", "V1", "H2", "/H2", "V2"};
    NewTraces traces;
    for (int i = 0; i < 6; ++i) {
        auto t = NewSampleTrace(n);
        TraceHeader& th = t->GetHeader();
        SetHeaderText(th.LINE_ID, kNames[i]);
        th.CHANNEL_NUMBER = static_cast<std::uint16_t>(i + 1);
        th.RECEIVER_LOCATION[2] = z;
        th.SAMPLE_INTERVAL = interval;
        th.DELAY = delay;
        // One digit per trace in bytes 99 to 104, so a stack count is at most 9 and a blank gives
        // 0.
        th.STACK = static_cast<std::int16_t>(Integer(h, 99 + static_cast<std::size_t>(i), 1));
        th.DESCALING_FACTOR = 0.001;
        // Sample j of trace i lies 2 * (i * n + j) bytes into the block: with n = 1024 the third
        // trace starts at 4096, byte 5120 of the file. The cast to 16 bits signed restores the
        // sign, so FF FF becomes -1.
        for (std::int64_t j = 0; j < n; ++j)
            t->GetSamples()[j] = static_cast<std::int16_t>(LoadLE16(b.data() + 2 * (i * n + j)));
        t->UpdateRange(false);
        traces.push_back(std::move(t));
    }
    return CommitTracesOrReport(record, f, traces, reporter);
}

// Reads the layout with a channel table. Sample width, channel count and sample count come from
// the header; as in ReadOld, the record is touched only by the final commit.
int Read04(const ByteSource& s, ReadReporter& reporter, QZ_WaveData& record) {
    std::vector<unsigned char> h(2928);
    if (!s.ReadAt(0, h.data(), h.size())) {
        reporter.Fail(static_cast<std::int64_t>(s.Size()), "",
                      reporter.File() + ": shorter than the OYO header");
        return 0;
    }
    const bool halve = h[10] == ' ';
    // The mark is searched for inside the six characters, so it may have a blank before or after
    // it.
    const bool shortSamples = Field(h, 2861, 6).find("OYO-2") != std::string::npos;
    const int bytes = shortSamples ? 2 : 4;
    const std::int64_t channels = Integer(h, 2867, 3);
    std::int64_t n = Integer(h, 2870, 5);
    // The halving comes before the checks and the buffer size, so everything below uses the
    // reduced count: 2048 becomes 1024, and 1 becomes 0 and is refused.
    if (halve)
        n /= 2;
    // Both the table and the samples must fit before either buffer is sized. The field widths
    // limit the counts to 999 and 99999, so channels * n * bytes stays below 400 million and
    // cannot overflow.
    if (channels < 1 || n < 1 || !s.Holds(2928, channels, 32) ||
        !s.Holds(6144, channels * n, static_cast<std::uint64_t>(bytes))) {
        reporter.Fail(2867, "channels", reporter.File() + ": the channels and samples do not fit the file");
        return 0;
    }
    std::vector<unsigned char> table(static_cast<std::size_t>(32 * channels));
    std::vector<unsigned char> b(static_cast<std::size_t>(channels * n * bytes));
    if (!s.ReadAt(2928, table.data(), table.size()) || !s.ReadAt(6144, b.data(), b.size()))
        throw std::bad_alloc();
    FileHeader f{};
    SetHeaderText(f.ACQUISITION_TIME, Field(h, 12, 6));
    // Milliseconds in the file become seconds here: "0.5" gives 0.0005.
    const double interval = Decimal(h, 2875, 6) * 0.001;
    const double delay = Decimal(h, 2881, 10) * 0.001;
    NewTraces traces;
    for (std::int64_t i = 0; i < channels; ++i) {
        auto t = NewSampleTrace(n);
        TraceHeader& th = t->GetHeader();
        th.CHANNEL_NUMBER = static_cast<std::uint16_t>(i);
        SetHeaderText(th.LINE_ID, std::to_string(i + 1));
        th.SAMPLE_INTERVAL = interval;
        th.DELAY = delay;
        // The receiver's Z is just the channel's index, not a position read from the file.
        th.RECEIVER_LOCATION[2] = static_cast<double>(i);
        th.SOURCE_LOCATION[2] = 0.0;
        // Offsets are relative to the table, not the file: the second channel's entry starts at
        // 32, its stack count at 57 and its gain at 60.
        th.STACK = static_cast<std::int16_t>(Integer(table, static_cast<std::size_t>(32 * i + 25), 3));
        // Dividing out the amplifier gain: 20 dB gives a factor of 0.1, 40 dB gives 0.01, and a
        // blank gain counts as 0 dB and gives 1.
        th.DESCALING_FACTOR =
            1.0 / std::pow(10.0, Decimal(table, static_cast<std::size_t>(32 * i + 28), 4) / 20.0);
        const unsigned char* v = b.data() + i * n * bytes;
        // A float holds 24 significant bits, so 32-bit samples beyond about 16.7 million are
        // rounded; 16-bit samples are kept exactly.
        for (std::int64_t j = 0; j < n; ++j)
            t->GetSamples()[j] = shortSamples
                                     ? static_cast<float>(static_cast<std::int16_t>(LoadLE16(v + 2 * j)))
                                     : static_cast<float>(static_cast<std::int32_t>(LoadLE32(v + 4 * j)));
        t->UpdateRange(false);
        traces.push_back(std::move(t));
    }
    return CommitTracesOrReport(record, f, traces, reporter);
}

} // namespace

int IdentifyOyoFile(const unsigned char* head, std::size_t size, const std::string&) {
    if (size < 2)
        return 0;
    // Exactly two characters are taken, since head need not end in a zero byte.
    const std::string start(reinterpret_cast<const char*>(head), 2);
    return start == "43" || start == "90" || start == "04" ? 1 : 0;
}

int ReadOyoFile(const std::string& path, QZ_WaveData& record) {
    ByteSource s;
    if (!s.OpenFile(path))
        return 0;
    return ReadOyoSource(s, record);
}

int ReadOyoSource(const ByteSource& s, QZ_WaveData& record) {
    // A file shorter than two bytes gives a shorter head, which the test below refuses; head[0]
    // may therefore be used afterwards.
    const std::vector<unsigned char> head = s.Head(2);
    if (!IdentifyOyoFile(head.data(), head.size(), s.Name()))
        return 0;
    ReadReporter reporter(s.Name());
    try {
        // Of the three accepted starts only "04" begins with '0', so one character is enough to
        // choose the layout.
        return head[0] == '0' ? Read04(s, reporter, record) : ReadOld(s, reporter, record);
    } catch (const std::bad_alloc&) {
        reporter.Fail(-1, "", s.Name() + ": not enough memory or the file cannot be read");
        return 0;
    }
}

const char* QZ_WaveDataOYO::GetRuntimeClassName() const {
    return "QZ_WaveDataOYO";
}

int QZ_WaveDataOYO::Read(const std::string& path, int clear, std::int64_t, std::int64_t) {
    // For a replacing read the traces go into the record that ReadAside supplies, not straight
    // into this one; otherwise they are appended here.
    if (clear > 0)
        return ReadAside(*this, [&](QZ_WaveData& aside) { return ReadOyoFile(path, aside); });
    return ReadOyoFile(path, *this);
}
