/*
 * Converts a WIN file into one SAC file for each accepted row of a text channel table, through
 * ConvertWinToSac. The first second block gives the start time, and the origin file, if it is
 * usable, gives the reference time. The SAC headers are written first, then the samples are
 * decoded second by second and appended in groups of up to ten seconds, and last the rates and
 * counts are put into the headers. This order matters: appending needs the files to exist, and
 * rates and counts are known only after decoding. The channel list carries file names, rates and
 * buffers from step to step.
 */
#include "formats/win_to_sac.h"

#include "core/byte_order.h"
#include "core/file_io.h"
#include "core/paths.h"
#include "core/time_calendar.h"
#include "formats/reader_kit.h"
#include "formats/sac.h"
#include "formats/sac_write.h"
#include "formats/win.h"
#include "wave/sac_header.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

// Compares from the year down to the second, and the first differing field decides. Gives 1 when a
// is later, -1 when it is earlier and 0 when both are equal. Two-digit years compare as plain
// numbers, so 99 counts as later than 00.
int CompareWinTime(const WinTime6& a, const WinTime6& b) {
    for (int i = 0; i < 6; ++i) {
        if (a.field[i] > b.field[i])
            return 1;
        if (a.field[i] < b.field[i])
            return -1;
    }
    return 0;
}

namespace {

int DaysOfWinMonth(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // For two-digit years of this century the division by four is enough, since 2000 was a leap
    // year too. A month outside 1..12 gets 31 days, so the table is never read out of range.
    if (month == 2)
        return year % 4 == 0 ? 29 : 28;
    return month >= 1 && month <= 12 ? kDays[month - 1] : 31;
}

} // namespace

// Moves t by one second, in place. Each field carries into the next only when it runs over, and
// the function returns at the first one that does not.
void AdvanceWinTime(WinTime6& t, bool back) {
    int& year = t.field[0];
    int& month = t.field[1];
    int& day = t.field[2];
    int& hour = t.field[3];
    int& minute = t.field[4];
    int& second = t.field[5];
    if (!back) {
        if (++second < 60)
            return;
        second = 0;
        if (++minute < 60)
            return;
        minute = 0;
        if (++hour < 24)
            return;
        hour = 0;
        // The month's length is asked for before the month moves on: 11 02 28 23:59:59 becomes 11
        // 03 01 00:00:00, while in year 12 the same second leads to the 29th.
        if (++day <= DaysOfWinMonth(year, month))
            return;
        day = 1;
        if (++month <= 12)
            return;
        month = 1;
        // Two-digit years run in a circle: 99 goes on to 00, and going back 00 leads to 99.
        if (++year >= 100)
            year = 0;
        return;
    }
    if (--second >= 0)
        return;
    second = 59;
    if (--minute >= 0)
        return;
    minute = 59;
    if (--hour >= 0)
        return;
    hour = 23;
    if (--day >= 1)
        return;
    if (--month < 1) {
        month = 12;
        if (--year < 0)
            year = 99;
    }
    // The day comes last, because its value depends on the month and year just stepped to: one
    // second before 12 03 01 00:00:00 is 12 02 29 23:59:59.
    day = DaysOfWinMonth(year, month);
}

bool DecodeWinBcdTime(const unsigned char* bcd, WinTime6& t) {
    std::int16_t f[6];
    if (!DecodeBcdDateTime(f, bcd))
        return false;
    // Copied only after the decoding succeeded, so t keeps its old value when the bytes are no
    // valid time.
    for (int i = 0; i < 6; ++i)
        t.field[i] = f[i];
    return true;
}

// Reads one channel's second at p and returns its sample count, or -1 when the block is damaged or
// cut short. Only success moves p past the block, and with decode false it moves without writing
// to out. When decoding, out needs room for up to 4095 values, the largest count the block can
// state.
int DecodeWinChannelBlock(const unsigned char*& p, const unsigned char* end, std::int32_t* out, bool decode) {
    if (end - p < 8)
        return -1;
    // The word after the channel number packs two values: the upper four bits are the difference
    // code, the lower twelve the sample count. 0x1064 is code 1 with 100 samples.
    const std::uint16_t word = LoadBE16(p + 2);
    const int code = word >> 12;
    const int n = word & 0x0FFF;
    if (code > 4)
        return -1;
    const std::size_t data = n > 0 ? WinDifferenceBytes(code, n) : 0;
    // The whole block must lie before end. Testing this before decoding keeps a wrong count from
    // leading the decoder beyond the data.
    if (static_cast<std::size_t>(end - p) < 8 + data)
        return -1;
    if (decode && n > 0) {
        std::int32_t value = static_cast<std::int32_t>(LoadBE32(p + 4));
        std::vector<std::int32_t> diffs(static_cast<std::size_t>(n));
        // The first sample is stored in full in the header, so n samples need only n - 1
        // differences.
        DecodeWinDifferences(p + 8, n - 1, code, diffs.data());
        out[0] = value;
        for (int k = 1; k < n; ++k) {
            // Added as unsigned numbers, because damaged data can run past 32 bits: there the sum
            // wraps, while signed overflow would be undefined.
            value = static_cast<std::int32_t>(static_cast<std::uint32_t>(value) +
                                              static_cast<std::uint32_t>(diffs[k - 1]));
            out[k] = value;
        }
    }
    p += 8 + data;
    return n;
}

namespace {

constexpr int kMaxChannels = 500;

// A two-digit year in the WIN reader's century.
int FullYear(int year) {
    // Accepts both forms, so that 11 and 2011 each give 2011.
    return year < 100 ? year + 2000 : year;
}

struct Channel {
    int id = 0;
    std::string file;
    // Samples per second of the latest decoded block. It stays 0 until the channel has data, and
    // such a channel is passed over when samples are appended and when counts are set.
    int rate = 0;
    long count = 0;
    std::vector<float> buffer; // ten seconds at the channel's rate
};

// The second block at offset, offset moved past it: false at the end of the source or on a short read.
bool ReadBlock(const ByteSource& source, std::uint64_t& offset, std::vector<unsigned char>& block,
               bool reportShort) {
    unsigned char word[4];
    if (!source.ReadAt(offset, word, 4))
        return false;
    const std::uint32_t length = LoadBE32(word);
    // The length counts its own four bytes, and with the six bytes of time a block has at least
    // ten. The upper bound of 64 MiB keeps a damaged length from asking for a huge buffer.
    if (length < 10 || length > (1u << 26))
        return false;
    block.assign(length, 0);
    // Read again from the length word on, so positions inside the block count from there: the time
    // is at 4 and the channel data at 10. The offset moves only after a full read.
    if (!source.ReadAt(offset, block.data(), length)) {
        if (reportShort)
            std::fprintf(stderr, "read: %s\n", std::strerror(errno ? errno : EIO));
        return false;
    }
    offset += length;
    return true;
}

// The expected start from the WIN file's name.
WinTime6 TimeOfName(const std::string& winPath) {
    const std::string name = GetFileNameOfPath(winPath);
    WinTime6 t;
    int* f = t.field;
    // The name's length tells the two forms apart: "11031105.46" has 11 characters and ends with
    // the minute, "110311.054600" has 13 and goes down to the second.
    if (name.size() < 12)
        std::sscanf(name.c_str(), "%2d%2d%2d%2d.%2d", &f[0], &f[1], &f[2], &f[3], &f[4]);
    else
        std::sscanf(name.c_str(), "%2d%2d%2d.%2d%2d%2d", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]);
    return t;
}

// A character of a file name from a table text.
char NameCharacter(char c) {
    return c == '/' || c == '\\' || c == '\0' ? '_' : c;
}

// Appends the given number of samples from the start of the channel's buffer as little-endian
// floats. The file is opened for update and not created, so WriteChannelHeaders must have run
// before.
bool AppendSamples(const Channel& c, long values) {
    std::FILE* f = std::fopen(c.file.c_str(), "r+b");
    if (!f) {
        std::fprintf(stderr, "win2sac: open error [%s]\n", c.file.c_str());
        return false;
    }
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(values) * 4);
    // Where the buffer is shorter than the requested count, zeros fill the rest.
    for (long k = 0; k < values; ++k)
        StoreLEFloat(bytes.data() + 4 * k, k < static_cast<long>(c.buffer.size()) ? c.buffer[k] : 0.0f);
    ok = ok && (bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
    // The close comes first in the condition, so the file is closed even after a failed write. Its
    // result counts too, because buffered bytes may reach the disk only here.
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

// The reference time of the SAC files: the origin file's first line ("y mo d h mi s lat lon el", with
// the event's position), else the data start; b is the data start after it.
struct WinReference {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    float second = 0.0f, evla = 0.0f, evlo = 0.0f, evel = 0.0f;
    int dayOfYear = 0, nzsec = 0, nzmsec = 0;
    float b = 0.0f;
};

// Starts from the data's own time and replaces it only when the origin line yields all nine
// numbers. A missing, unreadable or incomplete origin file is no error: the data start remains the
// reference and b is 0.
WinReference ReadWinReference(const WinTime6& data, const std::string& origin) {
    WinReference r;
    r.year = FullYear(data.field[0]);
    r.month = data.field[1];
    r.day = data.field[2];
    r.hour = data.field[3];
    r.minute = data.field[4];
    r.second = static_cast<float>(data.field[5]);
    if (!origin.empty()) {
        if (std::FILE* o = std::fopen(origin.c_str(), "r")) {
            char line[129] = {};
            if (std::fgets(line, sizeof line, o)) {
                int y, mo, d, h, mi;
                float s, la, lo, el;
                if (std::sscanf(line, "%d%d%d%d%d%f%f%f%f", &y, &mo, &d, &h, &mi, &s, &la, &lo, &el) == 9)
                    r = WinReference{FullYear(y), mo, d, h, mi, s, la, lo, el};
            }
            std::fclose(o);
        }
    }
    r.dayOfYear = DayOfYear(r.year, r.month, r.day);
    const int dataDay = DayOfYear(FullYear(data.field[0]), data.field[1], data.field[2]);
    // An origin at 05:46:18.5 with data from 05:46:00 gives b = -18.5. An origin at 23:59:50 with
    // data from midnight of the next day gives 86400 - 82800 - 3540 - 50 = 10.
    r.b = static_cast<float>((dataDay - r.dayOfYear) * 86400.0 + (data.field[3] - r.hour) * 3600.0 +
                             (data.field[4] - r.minute) * 60.0 + data.field[5] - r.second);
    // The header keeps whole seconds and milliseconds apart: 18.5 becomes 18 and 500. Fractions
    // below a millisecond are cut off here but still count in b.
    r.nzsec = static_cast<int>(std::floor(r.second));
    r.nzmsec = static_cast<int>((r.second - r.nzsec) * 1000.0f);
    return r;
}

// One SAC file per channel of the table t (at most kMaxChannels), written with its header, in folder;
// false when a file cannot be written.
bool WriteChannelHeaders(std::FILE* t, const std::string& folder, const WinReference& ref,
                         std::vector<Channel>& channels) {
    SacHeader templ;
    ClearSacHeader(templ);
    templ.iztype = 11;
    templ.idep = 7;
    float cmpaz = 0.0f, cmpinc = 0.0f;
    char line[129];
    // The channel limit is tested first, so no further line is read once the list is full. Comment
    // lines are passed over, while an empty line ends the table.
    while (static_cast<int>(channels.size()) < kMaxChannels && std::fgets(line, sizeof line, t)) {
        if (line[0] == '#')
            continue;
        if (line[0] == '\0' || line[0] == '\n' || line[0] == '\r')
            break;
        char first[129] = {}, station[129] = {}, component[129] = {};
        std::sscanf(line, "%128s", first);
        unsigned id = 0, low = 0;
        float lat = 0.0f, lon = 0.0f;
        int height = 0;
        // The first word's length tells how the channel number is written: more than two
        // characters are one hexadecimal number, otherwise two words give its high and low byte.
        if (std::strlen(first) > 2) {
            // Skipped fields do not count in the scan's result. The number, station and component
            // are required, while position and height stay 0 when the line ends before them.
            if (std::sscanf(line, "%x%*d%*d%128s%128s%*d%*s%*f%*s%*f%*f%*f%*f%f%f%d", &id, station, component,
                            &lat, &lon, &height) < 3)
                continue;
        } else {
            if (std::sscanf(line, "%x%x%*d%*d%128s%128s%*d%*s%*f%*s%*f%*f%*f%*f%f%f%d", &id, &low, station,
                            component, &lat, &lon, &height) < 4)
                continue;
            // "01 2A" gives 1 * 256 + 42 = 298, the same as "012A". This is the 16-bit number that
            // ConvertWinSeconds compares with the data.
            id = id * 256 + low;
        }
        std::fprintf(stderr, " %04X", id);
        std::string comp = std::strcmp(component, "VH") == 0 ? "U" : component;
        for (char& c : comp)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const char last = comp.empty() ? ' ' : comp.back();
        // The last letter gives the direction: east is azimuth 90 and north azimuth 0, both lying
        // flat at 90 degrees from the vertical, and up is 0 for both angles.
        if (last == 'e') {
            cmpaz = 90.0f;
            cmpinc = 90.0f;
        } else if (last == 'h' || last == 'u') {
            cmpaz = 0.0f;
            cmpinc = 0.0f;
        } else if (last == 'n') {
            cmpaz = 0.0f;
            cmpinc = 90.0f;
        }
        // Station and component texts come from the table: they name a file in the folder only.
        const std::string safeStation = SafeFileNamePart(station);
        std::string file = folder + "/" + safeStation + ".";
        // A one-letter component "U" names the file "STA.uer". With two letters the second one
        // leads, so "HN" gives "STA.nerh".
        if (comp.size() <= 1)
            file += std::string(1, NameCharacter(comp.empty() ? '_' : comp[0])) + "er";
        else
            file += std::string(1, NameCharacter(comp[1])) + "er" + std::string(1, NameCharacter(comp[0]));
        SacHeader h = templ;
        h.nzyear = ref.year;
        h.nzjday = ref.dayOfYear;
        h.nzhour = ref.hour;
        h.nzmin = ref.minute;
        h.nzsec = ref.nzsec;
        h.nzmsec = ref.nzmsec;
        h.b = ref.b;
        h.evla = ref.evla;
        h.evlo = ref.evlo;
        h.evel = ref.evel;
        char event[32];
        std::snprintf(event, sizeof event, "%02d/%02d/%02d", ref.year % 100, ref.month, ref.day);
        SetSacFieldText(h.kevnm, event);
        h.stla = lat;
        h.stlo = lon;
        h.stel = static_cast<float>(height);
        h.cmpaz = cmpaz;
        h.cmpinc = cmpinc;
        SetSacFieldText(h.kstnm, std::string(station).substr(0, 8));
        SetSacFieldText(h.kcmpnm, comp.substr(0, 8));
        unsigned char bytes[kSacHeaderBytes];
        SacHeaderToBytes(h, false, bytes);
        std::FILE* out = std::fopen(file.c_str(), "wb");
        if (!out)
            return false;
        const bool written = std::fwrite(bytes, 1, sizeof bytes, out) == sizeof bytes;
        // The close stands first, so the file is closed even when the write fell short.
        if (std::fclose(out) != 0 || !written)
            return false;
        // The rate and count stay 0 here: they come with the data, and SetChannelCounts puts them
        // into the finished file.
        Channel c;
        c.id = static_cast<int>(id);
        c.file = file;
        channels.push_back(std::move(c));
    }
    return true;
}

// The data of the source, second by second from expected on, in groups of ten seconds appended to the
// channels' files; false when appending fails.
bool ConvertWinSeconds(const ByteSource& source, std::vector<unsigned char>& block, WinTime6 expected,
                       std::vector<Channel>& channels) {
    // Starts at the head of the source again, so the block already read for the start time is
    // decoded here as the first second.
    std::uint64_t offset = 0;
    long s = 0;
    bool ok = true;
    // A block's count has twelve bits, so it cannot exceed 4095 and fits this buffer.
    std::vector<std::int32_t> values(4096);
    auto flush = [&](long seconds) {
        for (Channel& c : channels) {
            if (c.rate < 1)
                continue;
            if (ok && !AppendSamples(c, seconds * c.rate))
                ok = false;
            // Cleared after each group, so that a second without data for a channel is written as
            // zeros and not as samples of the group before.
            std::fill(c.buffer.begin(), c.buffer.end(), 0.0f);
        }
    };
    while (ok && ReadBlock(source, offset, block, false)) {
        WinTime6 when;
        const bool known = DecodeWinBcdTime(block.data() + 4, when);
        // Only the block of exactly the expected second is decoded. The first one with another or
        // an unreadable time ends the loop below.
        const bool inTime = known && CompareWinTime(when, expected) == 0;
        if (inTime) {
            const unsigned char* p = block.data() + 10;
            const unsigned char* end = block.data() + block.size();
            while (p < end) {
                if (end - p < 8)
                    break;
                const int id = LoadBE16(p);
                auto it = std::find_if(channels.begin(), channels.end(),
                                       [&](const Channel& c) { return c.id == id; });
                // Channels that are not in the table are measured but not decoded, which is still
                // needed to bring p to the next channel.
                const int n = DecodeWinChannelBlock(p, end, values.data(), it != channels.end());
                if (n < 0)
                    break;
                if (it == channels.end() || n == 0)
                    continue;
                Channel& c = *it;
                c.rate = n;
                // Ten seconds at this rate: the buffer follows the rate, however high.
                if (c.buffer.size() < static_cast<std::size_t>(10 * n))
                    c.buffer.resize(static_cast<std::size_t>(10 * n), 0.0f);
                // Each second has its own slot in the buffer: second 23 at 100 samples per second
                // is slot 3 and starts at 300.
                const std::size_t at = static_cast<std::size_t>(s % 10) * static_cast<std::size_t>(n);
                for (int k = 0; k < n; ++k)
                    c.buffer[at + k] = static_cast<float>(values[k]);
                c.count += n;
            }
        }
        ++s;
        AdvanceWinTime(expected);
        if (s % 10 == 0)
            flush(10);
        if (!inTime)
            break;
    }
    // The rest of an unfinished group: after 63 seconds six groups have been written and three
    // seconds remain, while after 60 nothing is left.
    if (ok && s % 10 != 0)
        flush(s % 10);
    return ok;
}

// Each written file's rate and sample count into its header.
void SetChannelCounts(const std::vector<Channel>& channels) {
    for (const Channel& c : channels) {
        if (c.rate < 1)
            continue;
        SacFieldValue delta;
        // SAC stores the sample interval and not the rate: 100 samples per second give 0.01.
        delta.f = 1.0f / static_cast<float>(c.rate);
        SacFieldValue npts;
        // The header field is a signed 32-bit number, so a larger count is held at its maximum.
        npts.i = static_cast<std::int32_t>(std::min<long>(c.count, 0x7FFFFFFF));
        SetSacHeaderValueInFile(c.file, "delta", delta);
        SetSacHeaderValueInFile(c.file, "npts", npts);
    }
}

} // namespace

// Returns false at the first step that fails. SAC files written up to then stay in the folder.
bool ConvertWinToSac(const std::string& winPath, const std::string& folder, const std::string& origin,
                     const std::string& table) {
    try {
        WinTime6 expected = TimeOfName(winPath);
        ByteSource source;
        std::vector<unsigned char> block;
        std::uint64_t offset = 0;
        if (!source.OpenFile(winPath) || !ReadBlock(source, offset, block, true))
            return false;
        WinTime6 data;
        if (!DecodeWinBcdTime(block.data() + 4, data))
            return false;
        // The time in the data wins over the one in the file name. A difference is only reported,
        // and the conversion goes on from the data's time.
        if (CompareWinTime(data, expected) != 0)
            std::fputs("Reset the start time\n", stderr);
        expected = data;
        std::printf("start:%02d%02d%02d %02d%02d%02d\n", data.field[0], data.field[1], data.field[2],
                    data.field[3], data.field[4], data.field[5]);
        const WinReference ref = ReadWinReference(data, origin);

        // The channel table: one SAC file per channel, written with its header.
        const std::string tablePath = table.empty() ? winPath + ".ch" : table;
        FileHandle t = OpenFile(tablePath, "r");
        if (!t)
            return false;
        std::vector<Channel> channels;
        if (!WriteChannelHeaders(t.get(), folder, ref, channels))
            return false;
        t.reset();

        // The data from the first second on, then each file's rate and count.
        if (!ConvertWinSeconds(source, block, expected, channels))
            return false;
        SetChannelCounts(channels);
        // Channels without data in the source do not change the result: their files keep just the
        // header.
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
