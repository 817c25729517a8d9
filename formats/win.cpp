/*
 * Turns seismic files of one-second blocks (the WIN and WIN32 formats) into a record's stations
 * and traces, and writes traces back to both formats. A read first needs a channel table, then
 * walks the blocks by their stored lengths, makes one trace per wanted channel at the highest rate
 * of the first second, decodes the samples into them, and only then changes the record. The shared
 * channel list and the highest rate tie these steps together, and a failed read puts the table
 * state back. The two readers differ in block headers, table search and handling of slower
 * channels, but share the steps in between. Writing goes the other way, with a channel table and a
 * hypocentre text saved beside the data.
 */
#include "formats/win.h"

#include "core/byte_order.h"
#include "core/math_constants.h"
#include "core/path_dialogs.h"
#include "core/paths.h"
#include "core/save_file.h"
#include "core/signal.h"
#include "core/time_calendar.h"
#include "formats/reader_kit.h"
#include "wave/hypocentre.h"
#include "wave/station.h"
#include "wave/wave_trace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <sstream>

namespace {

// Keeps at most width - 1 characters, as a C buffer of that width would: with width 10 a
// ten-letter station code loses its last letter.
std::string Cut(const std::string& text, std::size_t width) {
    return text.size() < width ? text : text.substr(0, width - 1);
}

// On an empty or non-numeric token *out keeps its value, which the table parser uses to carry
// numbers over from the line before. A number with text after it still counts: "1.5x" gives 1.5.
bool ParseFloat(const std::string& token, float* out) {
    if (token.empty())
        return false;
    char* end = nullptr;
    const double v = std::strtod(token.c_str(), &end);
    if (end == token.c_str())
        return false;
    *out = static_cast<float>(v);
    return true;
}

// Same contract as ParseFloat: a failed parse leaves *out alone. Decimal only; the hexadecimal
// channel id is read separately.
bool ParseInt(const std::string& token, int* out) {
    if (token.empty())
        return false;
    char* end = nullptr;
    const long v = std::strtol(token.c_str(), &end, 10);
    if (end == token.c_str())
        return false;
    *out = static_cast<int>(v);
    return true;
}

// The four BCD digits of a 16-bit word, -1 when one is not a decimal digit.
int Bcd4(std::uint16_t word) {
    // Each nibble is checked before the conversion, because 0xA to 0xF could otherwise pass as a
    // number. This check is also what lets file identification reject most binary data.
    for (int shift = 0; shift < 16; shift += 4)
        if (((word >> shift) & 0xF) > 9)
            return -1;
    return BcdToInt16(word);
}

struct WinTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// The time words of a block at p (6 bytes); false when a digit is no BCD digit or a field is out of range.
bool DecodeWinTime(const unsigned char* p, WinTime* t) {
    // Two fields share each word. The words 0x2403 0x1507 0x3059 give 2403, 1507 and 3059, that is
    // year 24, month 3, day 15, hour 7, minute 30, second 59.
    const int ym = Bcd4(LoadBE16(p)), dh = Bcd4(LoadBE16(p + 2)), ms = Bcd4(LoadBE16(p + 4));
    if (ym < 0 || dh < 0 || ms < 0)
        return false;
    t->year = ym / 100;
    // The year part has two digits here, so 24 becomes 2024.
    if (t->year < 1000)
        t->year += 2000;
    t->month = ym % 100;
    t->day = dh / 100;
    t->hour = dh % 100;
    t->minute = ms / 100;
    t->second = ms % 100;
    // Second 60 is accepted, so a leap second does not end the read. The day is checked against 31
    // only, not against the length of the month.
    return t->month >= 1 && t->month <= 12 && t->day >= 1 && t->day <= 31 && t->hour < 24 && t->minute < 60 &&
           t->second < 61;
}

// One channel block inside a second block: where it begins, its id, code, rate and whole size.
struct ChannelBlock {
    // Position of the id word: the rate word follows at +2, the first sample at +4 and the
    // differences at +8. The WIN32 walk sets it to the same place, so one decoder serves both
    // formats.
    std::size_t offset = 0;
    int id = 0;
    int code = 0;
    int rate = 0;
    // Counts the eight header bytes and the differences, but not the two extra bytes WIN32 puts in
    // front.
    std::size_t size = 0;
};

// The channel blocks of the second block [begin, end) of data, walked by their own sizes; a block
// that passes the end, or a size code above 4, ends the walk.
std::vector<ChannelBlock> ChannelBlocksOf(const std::vector<unsigned char>& data, std::size_t begin,
                                          std::size_t end) {
    std::vector<ChannelBlock> out;
    std::size_t pos = begin;
    // The caller must pass an end that lies within data; the eight bytes tested here cover the
    // header reads below.
    while (pos + 8 <= end) {
        ChannelBlock b;
        b.offset = pos;
        b.id = LoadBE16(&data[pos]);
        const std::uint16_t word = LoadBE16(&data[pos + 2]);
        // The top four bits hold the size code and the low twelve the rate. 0x1064 is code 1 at
        // 100 samples, so the block takes 8 + 99 = 107 bytes.
        b.code = word >> 12;
        b.rate = word & 0x0FFF;
        if (b.code > 4 || b.rate < 1)
            break;
        b.size = 8 + WinDifferenceBytes(b.code, b.rate);
        // A block is listed only when it lies wholly inside the second, so the sample decoder can
        // read it without checking bounds again.
        if (b.size > end - pos)
            break;
        out.push_back(b);
        pos += b.size;
    }
    return out;
}

// The station a channel's table record describes.
std::unique_ptr<CStationObj> StationOfChannel(const WinChannel& c) {
    auto s = std::make_unique<CStationObj>("", "");
    s->CODE = c.station;
    s->stationId = s->NET + s->CODE;
    s->longitude = c.longitude;
    s->latitude = c.latitude;
    s->elevation = c.height;
    s->SENSOR = "unknown";
    s->SENSITIV = 1.0f;
    s->sensitivityUnit = c.unit;
    s->Mfp_C = 0.0f;
    s->RECORDER = "unknown";
    s->AD_BIT = static_cast<std::int16_t>(c.adBits);
    s->NOTE = "Extract from W32 file";
    return s;
}

// Whether channel c gets a trace: the selection, when there is one, marks it in use; past the record's
// trace limit nothing is, and tooMany says that a wanted channel was refused.
bool ChannelWanted(WinChannel& c, const std::int16_t* selection, int selectionCount, int traces,
                   bool& tooMany) {
    // A selection replaces the marks set from the first second, so a selected channel gets a trace
    // even if that second does not contain it. Ids are compared as 16-bit signed values: an id of
    // 0x8001 matches a selection entry of -32767.
    if (selection) {
        c.use = 0;
        for (int i = 0; i < selectionCount; ++i)
            if (selection[i] == static_cast<std::int16_t>(c.id))
                c.use = 1;
    }
    // traces counts those already in the record as well as those made so far. Only a channel that
    // was wanted raises tooMany; unused table records past the limit go by quietly.
    if (traces >= kMaxTraces) {
        if (c.use > 0)
            tooMany = true;
        c.use = 0;
    }
    return c.use >= 1;
}

// Groups of one station's traces (made one after the other): the first three in the order of their
// component letters (E, N, Z).
void AlignStationGroups(QZ_WaveData& record, std::vector<std::unique_ptr<QZ_WaveTrace>>& made) {
    // A group is a run of neighbours with the same station pointer, not the same station name, so
    // it follows the way MakeChannelTraces hands out stations.
    std::size_t g = 0;
    while (g < made.size()) {
        std::size_t e = g + 1;
        while (e < made.size() && made[e]->GetStation() == made[g]->GetStation())
            ++e;
        if (e - g >= 3) {
            // Ownership is given up for the call, which reorders a plain array of pointers, and
            // taken back slot by slot in the order it left. The same pointers must come out, each
            // once, or a trace would be leaked or freed twice.
            std::vector<QZ_WaveTrace*> group;
            for (std::size_t k = g; k < e; ++k)
                group.push_back(made[k].release());
            record.AlignComponents(group.data(), static_cast<int>(group.size()));
            for (std::size_t k = g; k < e; ++k)
                made[k].reset(group[k - g]);
        }
        g = e;
    }
}

// ---- Steps both readers take ----

// The whole source in data; false when it is not open, is shorter than minSize or cannot be read.
bool LoadWholeSource(const ByteSource& source, std::uint64_t minSize, std::vector<unsigned char>& data) {
    // minSize is what lets the readers load their first length and time words without further
    // checks: 10 bytes for WIN, 20 for WIN32.
    if (!source.IsOpen() || source.Size() < minSize)
        return false;
    data.resize(source.Size());
    return source.ReadAt(0, data.data(), data.size());
}

// The highest rate of the first second's channel blocks (0 when there is none), the table's channels
// found there marked in use (counted by WIN, set by WIN32).
int MarkFirstSecond(std::vector<WinChannel>& channels, const std::vector<ChannelBlock>& blocks, bool count) {
    // The rate is taken over all blocks, including channels the table lacks, so an unlisted fast
    // channel still sets the rate of every trace. With blocks of 100 and 200 samples the result is
    // 200.
    int highest = 0;
    for (WinChannel& c : channels)
        c.use = 0;
    for (const ChannelBlock& b : blocks) {
        highest = std::max(highest, b.rate);
        for (WinChannel& c : channels)
            if (c.id == b.id) {
                c.use = count ? c.use + 1 : 1;
                // Stops at the first table record with this id, so when a table lists an id twice
                // the later record stays unmarked.
                break;
            }
    }
    return highest;
}

// The traces of a read before they join the record, with their stations and channel ids.
struct WinTraces {
    // made[i] and ids[i] belong together until the traces are grouped by station. Grouping
    // reorders made alone, so samples have to be read before it.
    std::vector<std::unique_ptr<QZ_WaveTrace>> made;
    // Owns the stations while the traces point at them; moving the unique_ptr into the record
    // later does not change the address the traces hold.
    std::vector<std::unique_ptr<CStationObj>> stations;
    std::vector<int> ids;
    bool tooMany = false;
};

// One trace of n samples at the highest rate per wanted channel of the table, channel number from
// before on. A WIN32 read gives a station at most three traces and marks its stations for export; a
// WIN read numbers the traces and sets the note and the orientation from the component.
void MakeChannelTraces(std::vector<WinChannel>& channels, const std::int16_t* selection, int selectionCount,
                       int before, int n, int highestRate, bool w32, WinTraces& out) {
    // Consecutive table records with the same station code share one station object. A code that
    // comes back after another station starts a new one.
    std::string current = "none";
    CStationObj* station = nullptr;
    int inGroup = 0;
    for (WinChannel& c : channels) {
        if (!ChannelWanted(c, selection, selectionCount, before + static_cast<int>(out.made.size()),
                           out.tooMany))
            continue;
        // For WIN32 a fourth channel of the same code opens a second station, so six channels in a
        // row become two stations of three components each.
        if (c.station != current || !station || (w32 && inGroup >= 3)) {
            auto s = StationOfChannel(c);
            if (w32)
                s->marked = 1;
            station = s.get();
            out.stations.push_back(std::move(s));
            current = c.station;
            inGroup = 0;
        }
        auto trace = std::make_unique<QZ_WaveTrace>(n);
        // A trace without sample memory is turned into the exception both readers catch, so the
        // read is undone as a whole rather than left half done.
        if (!trace->GetSamples())
            throw std::bad_alloc();
        trace->SetStation(station);
        TraceHeader& h = trace->GetHeader();
        SetHeaderText(h.UNIT, c.unit);
        if (!w32)
            h.CHANNEL_NUMBER = static_cast<std::uint16_t>(before + out.made.size());
        h.channelCode = static_cast<std::int16_t>(c.id);
        h.RECEIVER_LOCATION[0] = c.longitude;
        h.RECEIVER_LOCATION[1] = c.latitude;
        h.RECEIVER_LOCATION[2] = c.height;
        h.FORMAT = 4;
        // Every trace gets the highest rate, whatever its own channel's rate, so all traces of a
        // read have the same length and interval.
        h.SAMPLE_INTERVAL = 1.0 / highestRate;
        h.DELAY = 0.0;
        h.STACK = 1;
        SetHeaderText(h.LINE_ID, c.station + ":" + c.component);
        SetHeaderText(h.CHANNEL_NAME, c.component);
        if (!w32)
            SetHeaderText(h.NOTE, c.name);
        // Physical value per count: the step width divided by the sensitivity and by the amplifier
        // gain, which is in decibels. A gain of 20 dB divides by 10, one of 40 dB by 100.
        double factor = c.stepWidth / c.sensitivity / std::pow(10.0, c.gain * 0.05);
        if (c.damping > 0.0f)
            factor /= c.damping;
        const std::string unit = h.UNIT;
        // The acceleration unit is tested first because "m/s/s" also contains "m/s"; in the other
        // order it would be labelled as a velocity. The factor grows by 1000 with the change to
        // millimetres.
        if (unit.find("m/s/s") != std::string::npos) {
            SetHeaderText(h.UNIT, "mm/s/s");
            factor *= 1000.0;
        } else if (unit.find("m/s") != std::string::npos) {
            SetHeaderText(h.UNIT, "mm/s");
            factor *= 1000.0;
        }
        // A table record with zero sensitivity gives infinity or not-a-number here; a factor of 1
        // then leaves the samples as plain counts.
        h.DESCALING_FACTOR = std::isfinite(factor) ? factor : 1.0;
        h.CALPER = c.period;
        // Matches "mm/s/s" as well as "mm/s". With a factor of 0.001 in mm/s and a period of 1,
        // CALIB becomes 0.001 x 1e6 x 1 / (2 pi), about 159.15: a velocity divided by the angular
        // frequency at that period.
        const double scale = std::string(h.UNIT).find("mm/s") != std::string::npos ? 1e6 : 1e9;
        h.CALIB = h.DESCALING_FACTOR * scale * c.period / kPi / 2.0;
        if (!w32) {
            // The third letter of the component gives the direction, as in "EHN". A shorter code
            // counts as vertical, and any letter other than Z or N is treated as east.
            const char letter = c.component.size() > 2 ? c.component[2] : 'Z';
            h.HANG = letter == 'Z' ? -1.0 : letter == 'N' ? 0.0 : 90.0;
            h.VANG = letter == 'Z' ? 180.0 : 90.0;
        }
        out.ids.push_back(c.id);
        out.made.push_back(std::move(trace));
        ++inGroup;
    }
}

// The trace step of both readers: traces of seconds x highestRate samples (false, said at no offset,
// when that passes a trace's reach), one per wanted channel; false, said at offset, when no channel of
// the file is in the table.
bool MakeReadTraces(std::vector<WinChannel>& channels, int seconds, int highestRate, int before,
                    const std::int16_t* selection, int selectionCount, bool w32, ReadReporter& reporter,
                    WinTraces& traces) {
    // Multiplied in 64 bits because long files pass the int range: at 200 samples per second, 124
    // days still fit and 125 days (2,160,000,000 samples) do not.
    const std::int64_t n64 = static_cast<std::int64_t>(highestRate) * seconds;
    if (n64 > 0x7FFFFFFF)
        return false;
    MakeChannelTraces(channels, selection, selectionCount, before, static_cast<int>(n64), highestRate, w32,
                      traces);
    // Also reached when a selection matches no table record. The offsets 20 and 10 are where the
    // first channel data begins in each format, after the headers.
    if (traces.made.empty()) {
        reporter.Fail(w32 ? 20 : 10, "channel id",
                      w32 ? "WIN32: no channel of the file is in the channel table"
                          : "WIN: no channel of the file is in the channel table");
        return false;
    }
    return true;
}

// The values of one channel block (the first in full, then differences) into out[0, count).
void DecodeChannelBlock(const std::vector<unsigned char>& data, const ChannelBlock& b,
                        std::vector<std::int32_t>& diffs, int count, float* out) {
    // A block of b.rate samples stores one full value and b.rate - 1 differences. count must lie
    // between 1 and b.rate; the block walk has already made sure that the rate is at least 1 and
    // that the bytes are there.
    diffs.resize(static_cast<std::size_t>(b.rate));
    DecodeWinDifferences(&data[b.offset + 8], b.rate - 1, b.code, diffs.data());
    // The running sum stays an integer and only the stored copy becomes a float, so rounding of
    // large values does not build up. A first value of 100 with differences 5 and -3 gives 100,
    // 105, 102.
    std::int32_t value = static_cast<std::int32_t>(LoadBE32(&data[b.offset + 4]));
    out[0] = static_cast<float>(value);
    for (int k = 1; k < count; ++k) {
        // Added as unsigned so that a sum beyond 32 bits wraps around; signed overflow would be
        // undefined behaviour.
        value = static_cast<std::int32_t>(static_cast<std::uint32_t>(value) +
                                          static_cast<std::uint32_t>(diffs[k - 1]));
        out[k] = static_cast<float>(value);
    }
}

// The trace a channel block of id belongs to; null when no trace was made for it.
QZ_WaveTrace* TraceOfId(WinTraces& t, int id) {
    // With an id made twice the first trace gets the samples, which is also the table record
    // MarkFirstSecond marks.
    const auto it = std::find(t.ids.begin(), t.ids.end(), id);
    return it == t.ids.end() ? nullptr : t.made[static_cast<std::size_t>(it - t.ids.begin())].get();
}

// The WIN samples, second by second, each channel block found by its own length; blocks holds
// where each second begins.
void ReadWinSamples(const std::vector<unsigned char>& data, const std::vector<std::size_t>& blocks,
                    int highestRate, WinTraces& traces) {
    std::vector<std::int32_t> diffs(static_cast<std::size_t>(4096));
    for (std::size_t s = 0; s < blocks.size(); ++s) {
        const std::size_t begin = blocks[s];
        // These lengths were checked against the file size when blocks was filled, so end cannot
        // pass the data.
        const std::size_t end = begin + LoadBE32(&data[begin]);
        // The place in the trace comes from the block's position in the file, not from its time
        // words: at 100 samples per second the third block starts at sample 200.
        const std::int64_t w = static_cast<std::int64_t>(s) * highestRate;
        for (const ChannelBlock& b : ChannelBlocksOf(data, begin + 10, end)) {
            QZ_WaveTrace* t = TraceOfId(traces, b.id);
            // Channels that got no trace are skipped. The count is cut to highestRate because a
            // later second may be faster than the first, and its surplus samples would run into
            // the next second or past the end of the trace.
            if (t)
                DecodeChannelBlock(data, b, diffs, std::min(b.rate, highestRate), t->GetSamples() + w);
        }
    }
}

} // namespace

// ---- Channel tables ----

std::string MapWinComponent(const std::string& text) {
    // One matching letter anywhere in the text decides, with east tried before north: "EW" and "X"
    // give EHE, "NS" gives EHN. What is left, such as "U" or an empty field, is taken as vertical.
    if (text.find_first_of("EeXx") != std::string::npos)
        return "EHE";
    if (text.find_first_of("NnYy") != std::string::npos)
        return "EHN";
    return "EHZ";
}

// Reads one table line into *out, which stays untouched when the line does not start with a
// hexadecimal id.
bool ParseWinChannelLine(const std::string& line, const WinChannel& previous, WinChannel* out) {
    unsigned int id = 0;
    if (std::sscanf(line.c_str(), "%x", &id) != 1)
        return false;
    // Starting from the previous record lets a line leave numbers out: a missing or unreadable
    // number keeps the value of the line above. The station, component and unit are always set
    // from this line, so a missing one does not carry over.
    WinChannel c = previous;
    c.id = static_cast<int>(id);
    c.use = 0;
    // The id takes the first five columns, four digits and a separator; what follows is split at
    // blanks and addressed by token number.
    std::string rest = line.size() > 5 ? line.substr(5) : std::string();
    std::replace(rest.begin(), rest.end(), '\t', ' ');
    std::istringstream in(rest);
    std::vector<std::string> tokens;
    for (std::string token; in >> token;)
        tokens.push_back(token);
    auto at = [&](std::size_t i) { return i < tokens.size() ? tokens[i] : std::string(); };
    ParseInt(at(0), &c.recordFlag);
    ParseInt(at(1), &c.delay);
    c.station = Cut(at(2), 10);
    c.component = MapWinComponent(at(3));
    ParseInt(at(4), &c.monitorSize);
    ParseInt(at(5), &c.adBits);
    ParseFloat(at(6), &c.sensitivity);
    c.unit = Cut(at(7), 8);
    ParseFloat(at(8), &c.period);
    ParseFloat(at(9), &c.damping);
    ParseFloat(at(10), &c.gain);
    // A minus sign in column 61 marks the start of the gain, and the number read there replaces
    // the one taken from token 10.
    if (line.size() > 61 && line[61] == '-')
        ParseFloat(line.substr(61), &c.gain);
    ParseFloat(at(11), &c.stepWidth);
    // Position, corrections and name come as a group. A line of twelve tokens or fewer keeps them
    // all from the record before, so a station's later channels need not repeat them.
    if (tokens.size() > 12) {
        ParseFloat(at(12), &c.latitude);
        ParseFloat(at(13), &c.longitude);
        ParseFloat(at(14), &c.height);
        ParseFloat(at(15), &c.pCorrection);
        ParseFloat(at(16), &c.sCorrection);
        c.name = Cut(at(17), 32);
    }
    *out = c;
    return true;
}

int ReadWinChannelTable(const std::string& path, std::vector<WinChannel>& list) {
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return 0;
    // Cleared only once the file is open, so a table that cannot be opened leaves the caller's
    // list as it was.
    list.clear();
    char buffer[257];
    WinChannel previous;
    while (std::fgets(buffer, sizeof buffer, f)) {
        std::string line(buffer);
        // The rest of a line longer than the buffer is dropped.
        if (!line.empty() && line.back() != '\n') {
            int ch;
            while ((ch = std::fgetc(f)) != EOF && ch != '\n') {
            }
        }
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        // Comment lines are passed over without touching previous, so values carry over across
        // them.
        if (!line.empty() && line[0] == '#')
            continue;
        // The first line without an id, a blank one included, ends the table; the records before
        // it are kept.
        WinChannel c;
        if (!ParseWinChannelLine(line, previous, &c))
            break;
        list.push_back(c);
        previous = c;
    }
    std::fclose(f);
    return static_cast<int>(list.size());
}

// ---- Differences ----

std::size_t WinDifferenceBytes(int code, int rate) {
    // Bytes taken by the rate - 1 differences of a block. Code 0 packs two per byte and rounds up:
    // 100 samples have 99 differences in 50 bytes. At code 2 the same block takes 198 bytes.
    const std::size_t n = rate > 1 ? static_cast<std::size_t>(rate - 1) : 0;
    if (code == 0)
        return static_cast<std::size_t>(rate) / 2;
    return static_cast<std::size_t>(code) * n;
}

// Unpacks count differences and returns the bytes they took, or 0 for an unknown code with out
// untouched. The caller must provide room for count values and the bytes to match.
std::size_t DecodeWinDifferences(const unsigned char* bytes, int count, int code, std::int32_t* out) {
    if (code > 4 || code < 0)
        return 0;
    for (int k = 0; k < count; ++k) {
        switch (code) {
        case 0: {
            // The high half of the byte comes first, and each half is a signed four-bit number
            // from -8 to 7. The byte 0x3E gives 3 and then -2.
            const unsigned char b = bytes[k / 2];
            const int nibble = (k % 2 == 0) ? (b >> 4) : (b & 0x0F);
            out[k] = nibble >= 8 ? nibble - 16 : nibble;
            break;
        }
        case 1:
            out[k] = static_cast<std::int8_t>(bytes[k]);
            break;
        case 2:
            out[k] = static_cast<std::int16_t>(LoadBE16(bytes + 2 * k));
            break;
        case 3: {
            // The bytes FF FF FE give -65536 + 65280 + 254 = -2.
            const unsigned char* p = bytes + 3 * k;
            // Sign from the first byte; the two lower bytes unsigned.
            out[k] = static_cast<std::int32_t>(static_cast<std::int8_t>(p[0])) * 65536 + (p[1] << 8) + p[2];
            break;
        }
        // Only code 4 gets here, as the test at the top has turned away the rest.
        default:
            out[k] = static_cast<std::int32_t>(LoadBE32(bytes + 4 * k));
            break;
        }
    }
    return code == 0 ? static_cast<std::size_t>(count + 1) / 2 : static_cast<std::size_t>(code) * count;
}

int IdentifyWinFile(const unsigned char* head, std::size_t size, const std::string&) {
    if (size < 10)
        return 0;
    // The length counts its own four bytes and the six time bytes, so a value below 10 cannot be a
    // second block. The time must also decode; the file name plays no part.
    const std::uint32_t length = LoadBE32(head);
    WinTime t;
    return length >= 10 && DecodeWinTime(head + 4, &t) ? 1 : 0;
}

// ---- The record ----

QZ_WaveDataWin::QZ_WaveDataWin() {
    recordKind = 2;
}

QZ_WaveDataWin::~QZ_WaveDataWin() = default;

const char* QZ_WaveDataWin::GetRuntimeClassName() const {
    return "QZ_WaveDataWin";
}

// The sample range is passed on but not used by ReadWinFile, so the whole file is read whatever
// first and last say.
int QZ_WaveDataWin::Read(const std::string& path, int clear, std::int64_t first, std::int64_t last) {
    return ReadWinFile(path, clear, first, last, nullptr, 0);
}

bool QZ_WaveDataWin::LoadChannelTable(const std::string& path) {
    // The table is read into a copy and swapped in afterwards. If the file cannot be opened, the
    // old channels stay although the result is false; if it opens but holds no record, the
    // channels become empty.
    std::vector<WinChannel> list = channels;
    if (!FileExists(path))
        return false;
    const int n = ReadWinChannelTable(path, list);
    channels = std::move(list);
    // The rate was found with the old table, so it is reset until the next read determines it
    // again.
    highestRate = 0;
    return n > 0;
}

// Tries the sources from the most specific to the user: a table named after the file, a settings
// file named after it, the station folder of a continuous record, then a dialog. True means the
// channel list can be used.
bool QZ_WaveDataWin::FindChannelTable(const std::string& path, int clear) {
    // A table already loaded serves again for a read that replaces the record. A read that appends
    // (clear 0) searches anew, since the added file may have other channels.
    if (!channels.empty() && clear != 0)
        return true;
    if (FileExists(path + ".ch"))
        return LoadChannelTable(path + ".ch");
    if (FileExists(path + ".set"))
        return LoadSettingsFile(path + ".set") == 1 && !channels.empty();
    // A continuous-record tree: the station folder's settings file, replaced by its station table.
    const std::size_t data = path.find("DATA");
    if (data != std::string::npos && data > 0 && path.find("SHORT") != std::string::npos) {
        // For /rec/STA1/DATA/SHORT/x the folder is /rec/STA1/ and the station STA1, so SET1.CNF
        // and STA1.ch are looked for there. The results of both loads are ignored; only whether
        // channels exist in the end counts.
        const std::string folder = path.substr(0, data);
        const std::string station = GetFileNameOfPath(path.substr(0, data - 1));
        LoadSettingsFile(folder + "SET1.CNF");
        LoadChannelTable(folder + station + ".ch");
        return !channels.empty();
    }
    const std::string chosen = AskOpenFileName("Specify the associated file of channel table",
                                               "Channel table file(*.ch;*.chtbl;*.cnf)|*.ch;*.chtbl;*.cnf||",
                                               nullptr, GetFolderOfPath(path));
    if (chosen.empty())
        return false;
    // Settings files and plain tables go through different loaders. A settings file must also have
    // supplied channels to count as a table.
    if (chosen.find("cnf") != std::string::npos || chosen.find("CNF") != std::string::npos)
        return LoadSettingsFile(chosen) == 1 && !channels.empty();
    return LoadChannelTable(chosen);
}

int QZ_WaveDataWin::ReadWinFile(const std::string& path, int clear, std::int64_t, std::int64_t,
                                const std::int16_t* selection, int selectionCount) {
    return ReadWinSource(OpenFileOrEmpty(path), clear, selection, selectionCount);
}

int QZ_WaveDataWin::ReadWinSource(const ByteSource& source, int clear, const std::int16_t* selection,
                                  int selectionCount) {
    const std::string& path = source.Name();
    // Taken before the table search, which already changes the channel list. Every early return
    // below and the out-of-memory case go through fail, so a failed read gives back the table
    // state it found.
    const TableState saved = SaveTableState();
    auto fail = [&]() { return RestoreTableState(saved); };
    try {
        std::vector<unsigned char> data;
        if (!FindChannelTable(path, clear) || channels.empty() || !LoadWholeSource(source, 10, data))
            return fail();
        ReadReporter reporter(path);

        // Header: the first second's channels and the highest rate.
        const std::uint32_t firstLength = LoadBE32(data.data());
        WinTime t0;
        // The first block must be sound, as it gives the channels, the rate and the start time.
        // Faults in later blocks merely end the list of seconds.
        if (firstLength < 10 || firstLength > data.size() || !DecodeWinTime(&data[4], &t0)) {
            reporter.Fail(0, "block length", "WIN: the first second block does not fit the file");
            return fail();
        }
        // Channel blocks start at byte 10, after four bytes of length and six of time.
        highestRate = MarkFirstSecond(channels, ChannelBlocksOf(data, 10, firstLength), true);
        if (highestRate < 1) {
            reporter.Fail(10, "channel block", "WIN: no channel block in the first second");
            return fail();
        }
        // Seconds from the end of the first block on, each by its own length.
        std::vector<std::size_t> blocks{0};
        for (std::size_t pos = firstLength; pos + 10 <= data.size();) {
            const std::uint32_t length = LoadBE32(&data[pos]);
            // A length below 10 would stall the walk, and one past the end means a cut-off second.
            // Either way the seconds found so far are kept.
            if (length < 10 || length > data.size() - pos)
                break;
            blocks.push_back(pos);
            pos += length;
        }
        secondCount = static_cast<int>(blocks.size());

        // Traces, one per used table record, and their samples.
        WinTraces traces;
        // An appending read counts on from the traces already there, both for the numbering and
        // for the trace limit.
        if (!MakeReadTraces(channels, secondCount, highestRate, clear > 0 ? 0 : GetTraceCount(), selection,
                            selectionCount, false, reporter, traces))
            return fail();
        // Has to run before the traces are grouped by station below, because a trace is found
        // through its position in the id list.
        ReadWinSamples(data, blocks, highestRate, traces);

        // Commit.
        if (clear > 0)
            Clear(false);
        FileHeader* fh = GetFileHeader();
        SetHeaderText(fh->NOTE, "WIN: " + GetFileNameOfPath(path));
        SetHeaderText(fh->TRACE_SORT, "ASCHNNO");
        SetHeaderText(fh->TIMEUNITS, "time(sec)");
        SetHeaderText(fh->WAVEUNITS, "?/s");
        SetHeaderText(fh->COMMENTS, "Converted by ZurAzad");
        char text[64];
        std::snprintf(text, sizeof text, "%04d/%02d/%02d", t0.year, t0.month, t0.day);
        SetHeaderText(fh->ACQUISITION_DATE, text);
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", t0.hour, t0.minute, t0.second);
        SetHeaderText(fh->ACQUISITION_TIME, text);
        const double start =
            JulianDay(t0.year, t0.month, t0.day, t0.hour, t0.minute, static_cast<float>(t0.second), 0.0f);
        // Hands the stations to the record before the traces that point to them.
        for (auto& s : traces.stations)
            AddStation(std::move(s));
        AlignStationGroups(*this, traces.made);
        for (auto& t : traces.made)
            AddTrace(std::move(t));
        // A notice rather than a failure: the traces below the limit stay and the read still
        // succeeds.
        if (traces.tooMany)
            reporter.Fail(-1, "", "To many channels, only 8192 will be loaded!");
        ReadHypocentreBeside(path);
        for (int i = 0; i < GetTraceCount(); ++i) {
            TraceHeader& h = GetTraceHeader(i);
            h.TIME_BEGIN = start;
            // Replaces the number given when the trace was made, since grouping may have changed
            // the order.
            h.CHANNEL_NUMBER = static_cast<std::uint16_t>(i);
            GetTrace(i)->UpdateRange(false);
        }
        if (readerLink && GetTraceCount() > 0) {
            TraceHeader& h = GetTraceHeader(0);
            // The source goes into the first trace only; the WIN32 reader fills it in for every
            // trace. The depth changes sign and scale: 12.5 becomes -12500.
            h.SOURCE_LOCATION[0] = readerLink->longitude;
            h.SOURCE_LOCATION[1] = readerLink->latitude;
            h.SOURCE_LOCATION[2] = -readerLink->depth * 1000.0;
            h.SOU_MAG = readerLink->magnitude;
        }
        SetPathName(path);
        return 1;
    } catch (const std::bad_alloc&) {
        return fail();
    }
}

// ---- WIN32 ----

namespace {

struct W32Time {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double second = 0.0;
};

// The four time words of a WIN32 second block; false when a digit is no BCD digit or a field is out
// of range.
bool DecodeW32Time(const unsigned char* p, W32Time* t) {
    // The words 0x2024 0x0315 0x0730 0x5950 give 2024, March 15, 07:30 and 59.50 seconds. The year
    // has all four digits here, and the last word counts hundredths of a second.
    const int y = Bcd4(LoadBE16(p)), md = Bcd4(LoadBE16(p + 2)), hm = Bcd4(LoadBE16(p + 4)),
              sc = Bcd4(LoadBE16(p + 6));
    if (y < 0 || md < 0 || hm < 0 || sc < 0)
        return false;
    t->year = y;
    t->month = md / 100;
    t->day = md % 100;
    t->hour = hm / 100;
    t->minute = hm % 100;
    t->second = sc * 0.01;
    return t->month >= 1 && t->month <= 12 && t->day >= 1 && t->day <= 31 && t->hour < 24 && t->minute < 60 &&
           t->second < 61.0;
}

// The channel blocks of a WIN32 second's channel data [begin, end), walked by their own sizes (the
// two id bytes before each WIN channel block).
std::vector<ChannelBlock> W32ChannelBlocksOf(const std::vector<unsigned char>& data, std::size_t begin,
                                             std::size_t end) {
    std::vector<ChannelBlock> out;
    std::size_t pos = begin;
    while (pos + 10 <= end) {
        ChannelBlock b;
        // Skips the two leading bytes so that the offset points at the id word, as in a WIN block.
        b.offset = pos + 2;
        b.id = LoadBE16(&data[pos + 2]);
        const std::uint16_t word = LoadBE16(&data[pos + 4]);
        b.code = word >> 12;
        b.rate = word & 0x0FFF;
        if (b.code > 4 || b.rate < 1)
            break;
        b.size = 8 + WinDifferenceBytes(b.code, b.rate);
        // The two leading bytes are not part of b.size, so they are added both here and in the
        // step to the next block.
        if (b.size + 2 > end - pos)
            break;
        out.push_back(b);
        pos += b.size + 2;
    }
    return out;
}

// A WIN32 second block's channel data [begin, end).
struct W32Second {
    std::size_t begin, end;
};

// The second blocks of a WIN32 file, each by its own length, and the time of the first; an empty
// list when the first does not fit the file.
std::vector<W32Second> W32SecondsOf(const std::vector<unsigned char>& data, W32Time& t0) {
    // The walk starts after the four bytes that open the file. Each second has a 16-byte header
    // with the time in its first eight bytes and the length in its last four.
    std::vector<W32Second> blocks;
    for (std::size_t pos = 4; pos + 16 <= data.size();) {
        const std::uint32_t length = LoadBE32(&data[pos + 12]);
        // Unlike in WIN, the length leaves out the header. A length of 0 is therefore allowed, and
        // the walk still moves on by 16 bytes.
        if (length > data.size() - pos - 16)
            break;
        W32Time t;
        // The time of every second is checked, so damaged data ends the list here with the seconds
        // before it kept.
        if (!DecodeW32Time(&data[pos], &t))
            break;
        if (blocks.empty())
            t0 = t;
        blocks.push_back({pos + 16, pos + 16 + length});
        pos += 16 + static_cast<std::size_t>(length);
    }
    return blocks;
}

// The WIN32 samples: each second at the highest rate, slower channels stretched to it.
void ReadW32Samples(const std::vector<unsigned char>& data, const std::vector<W32Second>& blocks,
                    int highestRate, WinTraces& traces) {
    std::vector<std::int32_t> diffs;
    std::vector<float> second(static_cast<std::size_t>(std::max(highestRate, 4095)));
    for (std::size_t s = 0; s < blocks.size(); ++s) {
        const std::int64_t w = static_cast<std::int64_t>(s) * highestRate;
        for (const ChannelBlock& b : W32ChannelBlocksOf(data, blocks[s].begin, blocks[s].end)) {
            QZ_WaveTrace* t = TraceOfId(traces, b.id);
            if (!t)
                continue;
            // Sized for the larger of the two rates: a block faster than the first second is
            // decoded in full, and a slower one has room to be stretched in place. At 100 samples
            // against 200, the first 100 places are filled and then spread over 200.
            second.assign(static_cast<std::size_t>(std::max(b.rate, highestRate)), 0.0f);
            DecodeChannelBlock(data, b, diffs, b.rate, second.data());
            if (b.rate < highestRate)
                ResampleSeries(second.data(), b.rate, highestRate);
            // Exactly highestRate samples are copied, so each second fills its own stretch of the
            // trace and a faster block is cut there.
            std::copy(second.begin(), second.begin() + highestRate, t->GetSamples() + w);
        }
    }
}

} // namespace

int IdentifyW32File(const unsigned char* head, std::size_t size, const std::string&) {
    W32Time t;
    // The time is looked for after the four opening bytes; neither the block length nor the name
    // is tested.
    return size >= 20 && DecodeW32Time(head + 4, &t) ? 1 : 0;
}

QZ_WaveDataW32::QZ_WaveDataW32() {
    recordKind = 2;
}

const char* QZ_WaveDataW32::GetRuntimeClassName() const {
    return "QZ_WaveDataW32";
}

int QZ_WaveDataW32::Read(const std::string& path, int clear, std::int64_t first, std::int64_t last) {
    return ReadW32File(path, clear, first, last, nullptr, 0) ? 1 : 0;
}

bool QZ_WaveDataW32::ReadChannelTable(const std::string& path) {
    // A loaded table is kept for every later read, appending or not, where the WIN reader would
    // search again when appending.
    if (!channels.empty())
        return true;
    // Looks for the file's own name with the extension ch, then Chn_table.ch in its folder, then
    // the first *.ch there, and asks the user only when none exists.
    std::string table = ReplaceExtension(path, "ch");
    if (!FileExists(table))
        table = GetFolderOfPath(path) + "Chn_table.ch";
    if (!FileExists(table))
        table = FindFirstFileOf(GetFolderOfPath(path), "*.ch");
    if (table.empty() || !FileExists(table))
        table = AskOpenFileName("Channel table file", "(*.ch;*.chtbl)|*.ch;*.chtbl|");
    if (table.empty())
        return false;
    return LoadChannelTable(table);
}

int QZ_WaveDataW32::ReadW32File(const std::string& path, int clear, std::int64_t, std::int64_t,
                                const std::int16_t* selection, int selectionCount) {
    return ReadW32Source(OpenFileOrEmpty(path), clear, selection, selectionCount);
}

int QZ_WaveDataW32::ReadW32Source(const ByteSource& source, int clear, const std::int16_t* selection,
                                  int selectionCount) {
    const std::string& path = source.Name();
    // The same protection as in the WIN reader: table changes are undone through fail, and the
    // record is not touched before the samples are decoded.
    const TableState saved = SaveTableState();
    auto fail = [&]() { return RestoreTableState(saved); };
    try {
        std::vector<unsigned char> data;
        if (!ReadChannelTable(path) || channels.empty() || !LoadWholeSource(source, 20, data))
            return fail();
        ReadReporter reporter(path);

        // Header: the second blocks, the first second's channels and the highest rate.
        W32Time t0;
        const std::vector<W32Second> blocks = W32SecondsOf(data, t0);
        if (blocks.empty()) {
            reporter.Fail(4, "second block", "WIN32: the first second block does not fit the file");
            return fail();
        }
        highestRate =
            MarkFirstSecond(channels, W32ChannelBlocksOf(data, blocks[0].begin, blocks[0].end), false);
        if (highestRate < 1) {
            reporter.Fail(20, "channel block", "WIN32: no channel block in the first second");
            return fail();
        }
        secondCount = static_cast<int>(blocks.size());

        // Traces, one per used table record, and their samples.
        WinTraces traces;
        if (!MakeReadTraces(channels, secondCount, highestRate, clear > 0 ? 0 : GetTraceCount(), selection,
                            selectionCount, true, reporter, traces))
            return fail();
        // Comes before the grouping by station, which would break the pairing of traces with ids.
        ReadW32Samples(data, blocks, highestRate, traces);

        // Commit.
        if (clear > 0)
            Clear(false);
        // The hypocentre header may set the time-zone offset the start is read in.
        const bool hypocentre = ReadHypocentreBeside(path);
        FileHeader* fh = GetFileHeader();
        SetHeaderText(fh->TRACE_SORT, "ASCHNNO");
        SetHeaderText(fh->TIMEUNITS, "time(sec)");
        SetHeaderText(fh->WAVEUNITS, "?/s");
        SetHeaderText(fh->NOTE, "");
        SetHeaderText(fh->COMMENTS, "W32(" + GetFileNameOfPath(path) + ")->SEG2: by Kelmu");
        char text[64];
        std::snprintf(text, sizeof text, "%04d/%02d/%02d", t0.year, t0.month, t0.day);
        SetHeaderText(fh->ACQUISITION_DATE, text);
        std::snprintf(text, sizeof text, "%02d:%02d:%04.2f", t0.hour, t0.minute, t0.second);
        SetHeaderText(fh->ACQUISITION_TIME, text);
        const double start = JulianDay(t0.year, t0.month, t0.day, t0.hour, t0.minute,
                                       static_cast<float>(t0.second), timeOffset);
        // The record takes over the stations before the traces that refer to them.
        for (auto& s : traces.stations)
            AddStation(std::move(s));
        // As the WIN reader orders them: each station's three components E, N, Z.
        AlignStationGroups(*this, traces.made);
        // The start time is set on the new traces only, so traces already in the record keep
        // theirs when a file is appended.
        for (auto& t : traces.made) {
            t->GetHeader().TIME_BEGIN = start;
            AddTrace(std::move(t));
        }
        if (traces.tooMany)
            reporter.Fail(-1, "", "To many channels, only 8192 will be loaded!");
        double origin = 0.0;
        // With a hypocentre the header's date and time become those of the event instead of the
        // first second; the traces keep their own start in TIME_BEGIN.
        if (hypocentre && readerLink) {
            const HypocentreRecord& e = *readerLink;
            origin = JulianDay(e.year, e.month, e.day, e.hour, e.minute, e.second, 0.0f);
            std::snprintf(text, sizeof text, "%04d/%02d/%02d", e.year, e.month, e.day);
            SetHeaderText(fh->ACQUISITION_DATE, text);
            std::snprintf(text, sizeof text, "%02d:%02d:%04.2f", e.hour, e.minute,
                          static_cast<double>(e.second));
            SetHeaderText(fh->ACQUISITION_TIME, text);
        }
        for (int i = 0; i < GetTraceCount(); ++i) {
            TraceHeader& h = GetTraceHeader(i);
            h.CHANNEL_NUMBER = static_cast<std::uint16_t>(i);
            GetTrace(i)->UpdateRange(false);
            if (hypocentre && readerLink) {
                h.SOURCE_LOCATION[0] = readerLink->longitude;
                h.SOURCE_LOCATION[1] = readerLink->latitude;
                h.SOURCE_LOCATION[2] = -readerLink->depth * 1000.0;
                h.SOU_MAG = readerLink->magnitude;
                // Julian days turned into seconds from the event to the first sample. A record
                // that starts 5 seconds before the event gets -5.
                h.DELAY = (h.TIME_BEGIN - origin) * 86400.0;
            }
        }
        MakeSacHeaders();
        SetPathName(path);
        return 1;
    } catch (const std::bad_alloc&) {
        return fail();
    }
}

// ---- Writers ----

namespace {

// Only traces of marked stations are written. The WIN32 reader marks its stations itself; the WIN
// reader leaves the flag alone.
bool Exported(const QZ_WaveTrace& t) {
    return t.GetStation() && t.GetStation()->marked;
}

// High byte first, as both formats want it: 0x1234 is stored as 12 34. Bits above the lower
// sixteen are dropped.
void Put16(std::vector<unsigned char>& b, unsigned v) {
    b.push_back(static_cast<unsigned char>(v >> 8));
    b.push_back(static_cast<unsigned char>(v));
}

void Put32(std::vector<unsigned char>& b, std::uint32_t v) {
    Put16(b, v >> 16);
    Put16(b, v & 0xFFFF);
}

// Not-a-number becomes 0 and large values are held at the 32-bit limits, because converting a
// double outside that range is undefined behaviour.
std::int32_t Truncate(double v) {
    if (!(v == v))
        return 0;
    return static_cast<std::int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// Writes whole seconds of the exported traces, first and count being in samples. Only the folder
// of path is used; the file names come from the start time. The result tells about the data file
// alone, not the table or the hypocentre text.
bool WriteWinFamily(const std::string& path, const FileHeader* header, const TraceList* traces, int first,
                    int count, bool w32) {
    if (!header || !traces || traces->empty() || !(*traces)[0])
        return false;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, sec = 0;
    std::sscanf(header->ACQUISITION_DATE, "%4d/%2d/%2d", &year, &month, &day);
    std::sscanf(header->ACQUISITION_TIME, "%2d:%2d:%2d", &hour, &minute, &sec);
    // The first trace sets the rate for the whole file, whether or not it is exported itself.
    const double interval = (*traces)[0]->GetHeader().SAMPLE_INTERVAL;
    if (!(interval > 0.0) || interval > 1.0)
        return false;
    // The small addition keeps a quotient such as 99.9999999 from being cut to 99. The upper limit
    // of 4095 is what the twelve-bit rate field can hold.
    const int rate = static_cast<int>(1.0 / interval + 1e-6);
    if (rate < 1 || rate > 4095)
        return false;
    // Moved back to a whole second, since blocks cannot start in between: sample 250 at 100 per
    // second becomes 200, and start advances by 2 seconds. A leftover part of a second in count is
    // dropped.
    first = std::max(0, first) / rate * rate;
    double start = JulianDay(year, month, day, hour, minute, static_cast<float>(sec), 0.0f) +
                   static_cast<double>(first) / rate / 86400.0;
    const int seconds = std::max(0, count) / rate;

    // A trace too short for the whole range is left out of the data altogether, so each trace can
    // be read below without a length check.
    std::vector<const QZ_WaveTrace*> written;
    for (const auto& t : *traces)
        if (t && Exported(*t) && t->GetSampleCount() >= first + seconds * rate)
            written.push_back(t.get());

    const std::string folder = GetFolderOfPath(path);
    auto baseAt = [&](double jd) {
        int y, mo, d, h, mi;
        float s;
        // Half a second is added before the split because a Julian day in a double is not exact: a
        // time a hair below a full second would otherwise be cut to the second before.
        JulianDayToDate(jd + 0.5 / 86400.0, y, mo, d, h, mi, s, 0.0f);
        char name[64];
        std::snprintf(name, sizeof name, w32 ? "D%04d%02d%02d%02d%02d%02d" : "%04d%02d%02d.%02d%02d%02d", y,
                      mo, d, h, mi, static_cast<int>(s));
        return std::string(name);
    };
    // The table gets the data file's base name, which is where both readers look first. A WIN32
    // set is named like D20240315073059.evt, a WIN file 20240315.073059.
    const std::string base = folder + baseAt(start);
    WriteWinChannelTable(base + ".ch", header, traces);
    WriteHypocenterHeader(base + ".txt", header, traces);
    const std::string dataPath = w32 ? base + ".evt" : base;

    std::vector<unsigned char> out;
    // The four opening bytes that the WIN32 reader steps over.
    if (w32)
        out.insert(out.end(), {' ', ' ', ' ', ' '});
    for (int s = 0; s < seconds; ++s) {
        int y, mo, d, h, mi;
        float fs;
        JulianDayToDate(start + s / 86400.0 + 0.5 / 86400.0, y, mo, d, h, mi, fs, 0.0f);
        const int ss = static_cast<int>(fs);
        std::vector<unsigned char> body;
        const int offset = first + s * rate;
        for (const QZ_WaveTrace* t : written) {
            const float* v = t->GetSamples() + offset;
            // The largest step between neighbouring samples within this second sets the difference
            // size for the channel, so the size may change from second to second.
            double m = 0.0;
            for (int k = 1; k < rate; ++k)
                m = std::max(m, std::fabs(static_cast<double>(v[k]) - v[k - 1]));
            const std::int64_t mi64 = static_cast<std::int64_t>(m);
            // The limits are those of signed numbers: a step of 127 fits one byte, 128 needs two
            // and 32768 needs four. Sizes 0 and 3 can be read but are not written.
            const int width = mi64 < 128 ? 1 : mi64 < 32768 ? 2 : 4;
            if (w32) {
                Put16(body, 0x2020);
                Put16(body, t->GetHeader().channelCode & 0xFFFF);
            } else {
                Put16(body, static_cast<unsigned>(t->GetHeader().channelCode) & 0xFFFF);
            }
            // Two-byte differences at 100 samples give 0x2064, the reverse of the split in the
            // block walk.
            Put16(body, static_cast<unsigned>((width << 12) + rate));
            // The first sample goes in full, so each second can be decoded without the one before.
            Put32(body, static_cast<std::uint32_t>(Truncate(v[0])));
            for (int k = 1; k < rate; ++k) {
                const std::int32_t diff = Truncate(static_cast<double>(v[k]) - v[k - 1]);
                if (width == 1)
                    body.push_back(static_cast<unsigned char>(diff));
                else if (width == 2)
                    Put16(body, static_cast<unsigned>(diff) & 0xFFFF);
                else
                    Put32(body, static_cast<std::uint32_t>(diff));
            }
        }
        if (w32) {
            Put16(out, Int16ToBcd(y % 10000));
            Put16(out, Int16ToBcd(mo * 100 + d));
            Put16(out, Int16ToBcd(h * 100 + mi));
            // Whole seconds in hundredths: 59 is stored as 5900.
            Put16(out, Int16ToBcd(ss * 100));
            Put32(out, 10);
            Put32(out, static_cast<std::uint32_t>(body.size()));
        } else {
            // Here the length includes the ten header bytes, while the WIN32 length above counts
            // the channel data alone.
            Put32(out, static_cast<std::uint32_t>(body.size() + 10));
            // Two digits of the year remain: 2024 and month 3 give 12403, cut to 2403, to which
            // the reader adds 2000 years.
            Put16(out, Int16ToBcd(((y - 1900) * 100 + mo) % 10000));
            Put16(out, Int16ToBcd(d * 100 + h));
            Put16(out, Int16ToBcd(mi * 100 + ss));
        }
        out.insert(out.end(), body.begin(), body.end());
    }
    // With no second to write, a WIN file comes out empty and still counts as saved. A short write
    // returns 0 from the callback and so makes the save fail.
    return SaveThroughTemporary(dataPath, [&](std::FILE* f) {
               return out.empty() || std::fwrite(out.data(), 1, out.size(), f) == out.size() ? 1 : 0;
           }) == 1;
}

} // namespace

// Writes one line per exported trace in the token order ParseWinChannelLine reads, and returns the
// number of lines. 0 stands both for a failed save and for no exported trace.
int WriteWinChannelTable(const std::string& path, const FileHeader*, const TraceList* traces) {
    if (!traces)
        return 0;
    int lines = 0;
    const int saved = SaveThroughTemporary(path, [&](std::FILE* f) {
        const CStationObj* previous = nullptr;
        for (const auto& t : *traces) {
            if (!t || !Exported(*t))
                continue;
            const CStationObj* s = t->GetStation();
            // A heading for each change of station; the table reader skips it as a comment line.
            if (s != previous)
                std::fprintf(f, "# %s %s\n", s->NET.c_str(), s->CODE.c_str());
            previous = s;
            const TraceHeader& h = t->GetHeader();
            // A vertical channel is written as U, which MapWinComponent turns back into EHZ. A
            // channel name shorter than three letters counts as vertical.
            char letter = std::strlen(h.CHANNEL_NAME) > 2 ? h.CHANNEL_NAME[2] : 'Z';
            if (letter == 'Z')
                letter = 'U';
            char code[8], component[5];
            // Padded or cut to seven characters so that the columns after it stay in place.
            std::snprintf(code, sizeof code, "%-7s", s->CODE.c_str());
            std::snprintf(component, sizeof component, "%c   ", letter);
            // A sensitivity of 1000 in m/s, damping 1 and gain 0 are constants chosen to fit the
            // step width: the reader divides by 1000 and multiplies by 1000 for mm/s, which gives
            // DESCALING_FACTOR back to four digits. Latitude goes before longitude, so the
            // receiver location is written with index 1 first.
            std::fprintf(f,
                         "%04x  1  0  %s %s 16   24  %7.2f  m/s     1.00  1.00  0  %9.3e %8.4f %8.4f %5.0f  "
                         "0  0  %s\n",
                         static_cast<unsigned>(h.channelCode) & 0xFFFF, code, component, 1000.0,
                         h.DESCALING_FACTOR, h.RECEIVER_LOCATION[1], h.RECEIVER_LOCATION[0],
                         h.RECEIVER_LOCATION[2], s->GetIdText().c_str());
            ++lines;
        }
        return 1;
    });
    return saved ? lines : 0;
}

bool WriteWinFile(const std::string& path, const FileHeader* header, const TraceList* traces, int first,
                  int count) {
    return WriteWinFamily(path, header, traces, first, count, false);
}

bool WriteW32File(const std::string& path, const FileHeader* header, const TraceList* traces, int first,
                  int count) {
    return WriteWinFamily(path, header, traces, first, count, true);
}
