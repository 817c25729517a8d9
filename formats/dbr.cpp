/*
 * Reads a recorder's folder as one record: the configuration text gives start time, record count
 * and input ranges, and up to eight channel files give the samples. Read either moves to an event
 * of the loaded set or hands the path to ReadChannelFiles, which builds traces and file handles
 * aside, swaps them in and has LoadEvent fill the traces. LoadEvent needs a set already in place,
 * since it works from the member files, buffers and record count. OpenNextEvent steps relative to
 * the last event that loaded.
 */
#include "formats/dbr.h"

#include "core/byte_order.h"
#include "core/file_io.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/text_scan.h"
#include "core/time_calendar.h"
#include "formats/format_parts.h"
#include "formats/reader_kit.h"
#include "formats/trace_commit.h"

#include <cstdlib>
#include <memory>
#include <new>

// Configuration.ini (text, lines and columns 1-based, read by position, up to line 90):
//   line 2            day in columns 6-7, month 9-10, year 12-15
//   line 3            hour in columns 1-2, minute 4-5, second 7-8
//   line 8            number of records after the first "=" (0 when missing)
//   line 13 + 9k      input range of channel file k = 1 .. 8 after the first "=" (10 when missing),
//                     times 500 mV; a range beyond +-2147483 (whose 1000 mV peak to peak is no int)
//                     is refused
//
// Channel file record (4128 bytes, little-endian, no file header; record n at n x 4128):
//   offset  size  field
//   0       4     two int16, not used
//   4       4     int32 event number given by the recorder
//   8       4     int32 time stamp, microseconds
//   12      8     four int16, not used
//   20      4096  1024 frames of two int16 samples, channel 0 first
//   4116    12    not used

namespace {

constexpr int kLastConfigurationLine = 90;
constexpr std::size_t kDataOffset = 20;

// File 1 is DAT01-01.dbr in the long form and DATA1-01.dbr in the short one.
std::string ChannelFileName(const std::string& folder, int k, bool shortForm) {
    return shortForm ? Format("%sDATA%1d-01.dbr", folder.c_str(), k)
                     : Format("%sDAT%02d-01.dbr", folder.c_str(), k);
}

} // namespace

QZ_WaveData_dbr::QZ_WaveData_dbr() = default;

const char* QZ_WaveData_dbr::GetRuntimeClassName() const {
    return "QZ_WaveData_dbr";
}

int QZ_WaveData_dbr::Read(const std::string& p, int, std::int64_t first, std::int64_t) {
    // A negative index fails here, whereas with a path it builds the set without loading an event.
    if (p.empty())
        return first < 0 || first > INT32_MAX ? 0 : LoadEvent(static_cast<int>(first));
    return ReadChannelFiles(p, first);
}

// Lines are recognised by number alone, so one inserted or removed line shifts every later value.
// A short file is no error: fields it doesn't reach keep their defaults, which for ranges is 5000
// mV.
QZ_WaveData_dbr::Configuration QZ_WaveData_dbr::ReadConfiguration(std::FILE* file, int* traces) {
    Configuration c;
    c.rangeMv.fill(10 * 500);
    std::string line;
    for (int n = 1; n <= kLastConfigurationLine && ReadTextLine(file, line); ++n) {
        const char* s = line.c_str();
        if (n == 2) {
            c.day = ReadFixedInt(s, 5, 6, 0);
            c.month = ReadFixedInt(s, 8, 9, 0);
            c.year = ReadFixedInt(s, 11, 14, 0);
        } else if (n == 3) {
            c.hour = ReadFixedInt(s, 0, 1, 0);
            c.minute = ReadFixedInt(s, 3, 4, 0);
            c.second = ReadFixedInt(s, 6, 7, 0);
        } else if (n == 8) {
            // A negative count becomes 0, and with 0 records LoadEvent refuses every index, so
            // such a set can only be opened with a negative index.
            c.records = std::max(0, ScanIntAfterKey(s, "=", 0));
        } else if (n >= 22 && (n - 13) % 9 == 0 && (n - 13) / 9 <= kFiles) {
            // The traces' peak-to-peak text doubles the range in millivolts.
            const std::int64_t range = ScanIntAfterKey(s, "=", 10);
            if (std::abs(range) > INT32_MAX / 1000) {
                // Only the first bad line is kept for the report; scanning goes on, but the caller
                // refuses the whole set.
                if (c.badRangeLine == 0)
                    c.badRangeLine = n;
                continue;
            }
            c.rangeMv[static_cast<std::size_t>((n - 13) / 9 - 1)] = static_cast<int>(range * 500);
        }
    }
    if (traces)
        *traces = kTraces;
    return c;
}

// Only the folder of the path is used, so naming any file in it opens the same set.
int QZ_WaveData_dbr::ReadChannelFiles(const std::string& p, std::int64_t index) {
    const std::string folder = GetFolderOfPath(p);
    FileHandle ini = OpenFile(folder + "Configuration.ini", "r");
    if (!ini)
        return 0;
    int traceCount = 0;
    const Configuration c = ReadConfiguration(ini.get(), &traceCount);
    ini.reset();
    if (c.badRangeLine > 0) {
        ReadReporter(folder + "Configuration.ini")
            .Fail(-1, "input range", Format("line %d: an input range no trace can hold", c.badRangeLine));
        return 0;
    }

    // The set is built aside and taken over only when it stands.
    std::array<ByteSource, kFiles> files;
    bool any = false;
    for (int k = 0; k < kFiles; ++k) {
        // The short name is tried only when the long one doesn't open. A missing file leaves its
        // slot closed instead of moving later files up, so trace numbers stay tied to file
        // numbers; one open file is enough.
        if (!files[static_cast<std::size_t>(k)].OpenFile(ChannelFileName(folder, k + 1, false)))
            files[static_cast<std::size_t>(k)].OpenFile(ChannelFileName(folder, k + 1, true));
        any = any || files[static_cast<std::size_t>(k)].IsOpen();
    }
    if (!any)
        return 0;

    try {
        QZ_WaveData aside;
        FileHeader h;
        h.traceCount = 0;
        double start = JulianDay(c.year, c.month, c.day, c.hour, c.minute, static_cast<float>(c.second), 0);
        SetHeaderText(h.NOTE, FormatJulianDay(start, 0));
        SetHeaderText(h.TIMEUNITS, "Time, usec");
        SetHeaderText(h.WAVEUNITS, "mV");
        aside.SetFileHeader(h);
        std::array<int, kTraces> hi{}, lo{};
        std::array<double, kTraces> scale{};
        const double interval = 1000000.0 / static_cast<double>(kSamplingRate);
        for (int i = 0; i < traceCount; ++i) {
            // Traces from the same file share its range. A configured 10 becomes r = 5000, giving
            // limits of -5000 and 5000 mV and the note Vpp=10000mV.
            const int r = c.rangeMv[static_cast<std::size_t>(i / kChannelsPerFile)];
            hi[static_cast<std::size_t>(i)] = r;
            lo[static_cast<std::size_t>(i)] = -r;
            scale[static_cast<std::size_t>(i)] = (static_cast<double>(r) - (-r)) / 32768.0;
            std::unique_ptr<QZ_WaveTrace> t = NewTraceOrThrow(static_cast<int>(kSamplesPerRecord));
            TraceHeader& th = t->GetHeader();
            th.FORMAT = 1;
            t->SetNote(Format("Vpp=%dmV", 2 * r));
            th.CHANNEL_NUMBER = static_cast<std::uint16_t>(i + 1);
            th.SAMPLE_INTERVAL = interval;
            // Negative because the first sample lies kPretrigger intervals before time 0.
            th.DELAY = -static_cast<double>(kPretrigger) * interval;
            th.MAX = r;
            th.MIN = -r;
            th.DESCALING_FACTOR = scale[static_cast<std::size_t>(i)];
            th.AVG = 0;
            th.TIME_BEGIN = start;
            if (!aside.AddTrace(std::move(t)))
                return 0;
        }

        // Take over the set; a record that does not load puts the old one back.
        std::int64_t records = c.records;
        // Exchanging instead of assigning makes this its own inverse: a second call restores the
        // previous set, and the locals release whichever set loses.
        const auto swapSet = [&] {
            std::swap(files_, files);
            std::swap(records_, records);
            std::swap(rangeMax_, hi);
            std::swap(rangeMin_, lo);
            std::swap(scale_, scale);
            std::swap(startDay_, start);
        };
        // The buffers are not part of the swap. They are sized here because LoadEvent rejects any
        // other size, and it rereads them for every event, so their old content need not be
        // restored.
        const auto load = [&] {
            for (auto& b : buffers_)
                b.assign(static_cast<std::size_t>(kRecordBytes), 0);
            // An index above INT32_MAX fails before the cast could turn it into another event's
            // number.
            return index < 0 || (index <= INT32_MAX && LoadEvent(static_cast<int>(index)));
        };
        if (!HandOverAndLoad<QZ_WaveData>(*this, aside, swapSet, load))
            return 0;
        // Set only after success, so a failed read leaves the old path with the old set.
        path = p;
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int QZ_WaveData_dbr::LoadEvent(int n) {
    if (n < 0 || n >= records_ || GetTraceCount() != kTraces)
        return 0;
    // Widened before multiplying: record 600000 starts at byte 2476800000, which a 32-bit int
    // can't hold.
    const std::uint64_t offset = static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(kRecordBytes);
    // Every open file must hold the whole record before any trace changes.
    int last = -1;
    for (int k = 0; k < kFiles; ++k) {
        const ByteSource& f = files_[static_cast<std::size_t>(k)];
        if (!f.IsOpen())
            continue;
        std::vector<unsigned char>& b = buffers_[static_cast<std::size_t>(k)];
        if (b.size() != static_cast<std::size_t>(kRecordBytes) ||
            !f.ReadAt(offset, b.data(), static_cast<std::uint64_t>(kRecordBytes)))
            return 0;
        // Ends as the highest-numbered open file, whose record supplies the event number and time
        // stamp for the whole set.
        last = k;
    }
    if (last < 0)
        return 0;
    for (int k = 0; k < kFiles; ++k) {
        // Traces of a closed file are skipped and keep the samples they had.
        if (!files_[static_cast<std::size_t>(k)].IsOpen())
            continue;
        const unsigned char* data = buffers_[static_cast<std::size_t>(k)].data() + kDataOffset;
        for (int ch = 0; ch < kChannelsPerFile; ++ch) {
            float* x = GetTraceSamples(k * kChannelsPerFile + ch);
            // Channels are interleaved: with two per file, frame 3 of channel 1 is at (3 x 2 + 1)
            // x 2 = byte 14 of the data. The int16 cast restores the sign, so 0xFFFF becomes -1;
            // counts are stored unscaled.
            for (std::int64_t j = 0; j < kSamplesPerRecord; ++j)
                x[j] = static_cast<std::int16_t>(LoadLE16(data + (j * kChannelsPerFile + ch) * 2));
        }
    }
    const unsigned char* lastRecord = buffers_[static_cast<std::size_t>(last)].data();
    const std::int32_t recorderEvent = static_cast<std::int32_t>(LoadLE32(lastRecord + 4));
    // Kept unsigned, so a stamp with its top bit set doesn't turn negative. 2500000 splits into 2
    // s and 500000 microseconds.
    const std::uint32_t stamp = LoadLE32(lastRecord + 8);
    SetFileTime(stamp / 1000000u, stamp % 1000000u);
    // Updated only once the samples are in, so after a failed load OpenNextEvent still steps from
    // the event on display.
    eventNumber = n;
    SetHeaderText(GetFileHeader()->COMMENTS,
                  Format("AE#=%06d / %06lld", recorderEvent, static_cast<long long>(records_)));
    return 1;
}

int QZ_WaveData_dbr::OpenNextEvent(int step, int) {
    // The sum is formed in 64 bits, so a large step can't overflow before the range check.
    const std::int64_t index = static_cast<std::int64_t>(eventNumber) + step;
    if (index < 0 || index >= records_)
        return 0;
    return LoadEvent(static_cast<int>(index));
}

// Decided by the file name's ending alone, in any case; the leading bytes are ignored.
int IdentifyDbrFile(const unsigned char*, std::size_t, const std::string& name) {
    return EndsWithNoCase(name, "dbr") ? 1 : 0;
}
