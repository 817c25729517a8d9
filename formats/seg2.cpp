/*
 * Reads and writes seismic records in the SEG-2 format, and applies one change to a whole folder
 * of them. A read goes from the descriptor block and pointer table to the file strings and then
 * trace by trace, working on copies that reach the caller only once a trace with samples was
 * found. The header's trace count steers it: zero means a fresh header filled from the file,
 * anything else means the new traces are appended under the caller's header. A write puts out a
 * zeroed pointer table first, then the blocks, and goes back to fill in the table.
 */
#include "formats/seg2.h"

#include "core/byte_order.h"
#include "core/paths.h"
#include "core/save_file.h"
#include "core/text.h"
#include "core/time_calendar.h"
#include "formats/format_parts.h"
#include "formats/reader_kit.h"
#include "formats/trace_commit.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <new>
#include <vector>

// File descriptor block (32 bytes, little-endian):
//   0 u16 block id 0x3A55      2 u16 revision        4 u16 M, bytes of the trace pointer table
//   6 u16 N, traces            8 u8 string-terminator length, 9 two terminator bytes
//  11 u8 line-terminator length, 12 two terminator bytes
//  14 8 bytes ID code         22 u16 start seconds (low 16 bits)   24 u32 start microseconds
//  28 4 bytes reserved
// Trace pointer table at 32: N u32 absolute offsets of the trace descriptor blocks.
// File strings from 32 + M: entries of a u16 length L (the word included) and L - 2 bytes, a zero word
// closing the list.
// Trace descriptor block (32 bytes):
//   0 u16 block id 0x4422      2 u16 X, block bytes with its strings    4 u32 Y, data bytes
//   8 u32 NS, samples         12 u8 data code                          13 19 bytes reserved
// then the trace strings, then at pointer + X the NS samples.

namespace {

// Compared after a little-endian load, so a file has to begin with the bytes 55 3A; one written in
// the other byte order does not match and is taken for another kind.
constexpr std::uint16_t kFileBlockId = 0x3A55;
constexpr std::uint16_t kTraceBlockId = 0x4422;
// Size of both kinds of descriptor block, and therefore also the offset of the pointer table in
// the file.
constexpr std::uint32_t kBlockBytes = 32;

// A keyword's position here is its case number in ParseSeg2FileKeyword, so new ones go at the end.
// They must be in upper case, because MatchKeyword raises only the file's text.
const char* const kFileKeywords[] = {
    "ACQUISITION_DATE", "ACQUISITION_TIME", "INSTRUMENT", "TRACE_SORT", "UNITS",          "NOTE",
    "TIMEUNITS",        "WAVEUNITS",        "COMMENTS",   "RCV_NOTE",   "NUMBER_SOURCES", "NUMBER_RECEIVERS",
    "ROTATION",         "TIME_SEC_USEC"};
// Tied by position to the cases of ParseSeg2TraceKeyword in the same way. NOTE stands in both
// lists but fills a different header in each.
const char* const kTraceKeywords[] = {"CHANNEL_NUMBER",
                                      "DELAY",
                                      "DESCALING_FACTOR",
                                      "LINE_ID",
                                      "RECEIVER_LOCATION",
                                      "SAMPLE_INTERVAL",
                                      "SKEW",
                                      "SOURCE_LOCATION",
                                      "STACK",
                                      "PICKUP",
                                      "AMPPICKUP",
                                      "NSRATIO",
                                      "NOTE",
                                      "DRAW_SIZE_FACTOR",
                                      "UNIT",
                                      "TIME_BEGIN"};

// The keyword the text begins with, whole (a blank or the end after it; recorders write keywords that
// begin with others, such as ACQUISITION_TIME_UTC), and its value after that blank; -1 for none.
template <std::size_t N>
int MatchKeyword(const char* text, const char* const (&keywords)[N], const char** value) {
    for (std::size_t k = 0; k < N; ++k) {
        const std::size_t n = std::strlen(keywords[k]);
        // The comparison stops at the text's own end, so text[n] is looked at only after n
        // characters matched and is at worst the closing zero.
        std::size_t i = 0;
        while (i < n && text[i] &&
               std::toupper(static_cast<unsigned char>(text[i])) ==
                   static_cast<unsigned char>(keywords[k][i]))
            ++i;
        // For "ACQUISITION_TIME_UTC 5" all 16 characters of ACQUISITION_TIME match, but an
        // underscore follows, so it is no match. Just one blank is skipped; further ones stay in
        // the value.
        if (i == n && (text[n] == ' ' || text[n] == '\0')) {
            *value = text[n] == ' ' ? text + n + 1 : text + n;
            return static_cast<int>(k);
        }
    }
    return -1;
}

// Numbers as atoi and atof read them, without their undefined overflow: integers saturate.
long long Integer(const char* text, const char** end = nullptr) {
    char* e = nullptr;
    errno = 0;
    // Reading stops at the first character that does not belong to an integer, so "12.7" gives 12.
    // Without any digits the result is 0 and e stays at text, which is how Ints tells a missing
    // number from a zero.
    const long long v = std::strtoll(text, &e, 10);
    if (end)
        *end = e;
    return v;
}
// Clamped while still 64 bits wide, so 3000000000 becomes INT_MAX instead of wrapping to a
// negative number.
int Int32(const char* text, const char** end = nullptr) {
    return static_cast<int>(std::clamp<long long>(Integer(text, end), INT_MIN, INT_MAX));
}
double Number(const char* text, const char** end = nullptr) {
    char* e = nullptr;
    // strtod follows the C locale's decimal point and also accepts "nan" and "inf", so a field
    // read this way may hold a value that is not finite.
    const double v = std::strtod(text, &e);
    if (end)
        *end = e;
    return v;
}

// Up to n numbers, blank-separated; those missing stay 0.
void Numbers(const char* text, double* out, int n) {
    for (int i = 0; i < n; ++i) {
        const char* end = nullptr;
        const double v = Number(text, &end);
        // No progress means no further number. "1.5 2" with n = 3 sets two values and leaves the
        // third alone, so callers zero the array beforehand.
        if (end == text)
            return;
        out[i] = v;
        text = end;
    }
}

// Stops at the first thing that is not an integer and leaves the rest of out as the caller set it,
// so the preset values act as defaults. "12.5 3" yields only 12, since ".5" does not parse as an
// integer.
int Ints(const char* text, long long* out, int n) {
    int got = 0;
    for (int i = 0; i < n; ++i) {
        const char* end = nullptr;
        const long long v = Integer(text, &end);
        if (end == text)
            break;
        out[i] = v;
        text = end;
        ++got;
    }
    return got;
}

// Calls take(text) for each string entry between begin and end: a length word from 3 up to the bytes
// left (entries of long notes pass 255 bytes), the text up to its first zero byte.
void ReadStrings(const ByteSource& source, std::uint64_t begin, std::uint64_t end,
                 const std::function<void(const std::string&)>& take) {
    // The end comes from a pointer or a length stored in the file, so it is held to the bytes that
    // really exist.
    end = std::min(end, source.Size());
    std::uint64_t at = begin;
    std::vector<char> text;
    while (at + 2 <= end) {
        unsigned char word[2];
        if (!source.ReadAt(at, word, 2))
            return;
        const std::uint16_t length = LoadLE16(word);
        // The zero word that closes the list ends here, as do lengths 1 and 2, which leave no room
        // for text. The subtraction cannot wrap, because the loop condition keeps at below end.
        if (length < 3 || length > end - at)
            return;
        // One byte more than the entry's text, so a string stored without a terminator still ends
        // in a zero when it is turned into a std::string.
        text.assign(length - 2u + 1u, '\0');
        if (!source.ReadAt(at + 2, text.data(), length - 2u))
            return;
        take(std::string(text.data()));
        // Steps by the stored length, not by the text's. As the length is at least 3 here, the
        // loop moves on each time and must end.
        at += length;
    }
}

// Decides whether the writer adds the longer set of keywords. The test is on the closing letters
// alone, without regard to case or a dot.
bool IsSg2Name(const std::string& path) {
    return EndsWithNoCase(path, "SG2");
}

// Integer sample codes round toward zero and keep to the type's range (NaN as 0).
std::int32_t ClampToInt(double v, double low, double high) {
    // Only NaN differs from itself. It has to be caught first, because clamp would hand it through
    // and converting it to an integer is undefined.
    if (!(v == v))
        return 0;
    // Clamping comes before the conversion, which is undefined for values out of range. With
    // 16-bit limits 40000.0 gives 32767, and -1.9 gives -1.
    return static_cast<std::int32_t>(std::trunc(std::clamp(v, low, high)));
}

// Stores the low byte first whatever the machine's own order. Neither this nor Put32 grows the
// vector, so it must already reach past the last byte written.
void Put16(std::vector<unsigned char>& out, std::size_t at, std::uint16_t v) {
    out[at] = static_cast<unsigned char>(v);
    out[at + 1] = static_cast<unsigned char>(v >> 8);
}
void Put32(std::vector<unsigned char>& out, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k)
        out[at + k] = static_cast<unsigned char>(v >> (8 * k));
}

void AppendString(std::vector<unsigned char>& out, const std::string& text) {
    // The fields are short, so an entry always fits its length word.
    const std::size_t length = std::min<std::size_t>(text.size(), 0xFFFF - 3);
    const std::size_t at = out.size();
    // The added bytes are zero, which supplies the terminator. "NOTE a" has 6 characters and takes
    // 2 + 6 + 1 = 9 bytes, and 9 is also its length word.
    out.resize(at + 2 + length + 1, 0);
    Put16(out, at, static_cast<std::uint16_t>(length + 3));
    std::memcpy(out.data() + at + 2, text.data(), length);
}

// Covers only the codes that are written; WriteSeg2File turns all others into 4 beforehand, so the
// 0 is not reached from there.
int BytesPerSample(int code) {
    return code == 1 ? 2 : code == 2 || code == 4 ? 4 : 0;
}

std::vector<unsigned char> FileStrings(const FileHeader& h, bool sg2) {
    std::vector<unsigned char> out;
    AppendString(out, Format("%s %s", "ACQUISITION_DATE", HeaderText(h.ACQUISITION_DATE).c_str()));
    AppendString(out, Format("%s %s", "ACQUISITION_TIME", HeaderText(h.ACQUISITION_TIME).c_str()));
    AppendString(out, Format("%s %s", "TRACE_SORT", HeaderText(h.TRACE_SORT).c_str()));
    AppendString(out, Format("%s %s", "UNITS", HeaderText(h.UNITS).c_str()));
    AppendString(out, Format("%s %s", "NOTE", HeaderText(h.NOTE).c_str()));
    if (sg2) {
        AppendString(out, Format("%s %s", "TIMEUNITS", HeaderText(h.TIMEUNITS).c_str()));
        AppendString(out, Format("%s %s", "WAVEUNITS", HeaderText(h.WAVEUNITS).c_str()));
        AppendString(out, Format("%s %s", "COMMENTS", HeaderText(h.COMMENTS).c_str()));
        AppendString(out, Format("%s %s", "RCV_NOTE", HeaderText(h.RCV_NOTE).c_str()));
        AppendString(out, Format("%s %d", "NUMBER_SOURCES", h.NUMBER_SOURCES));
        AppendString(out, Format("%s %d", "NUMBER_RECEIVERS", h.NUMBER_RECEIVERS));
        AppendString(out, Format("%s %d %d", "ROTATION", h.ROTATION[0], h.ROTATION[1]));
        AppendString(out, Format("%s %u %u", "TIME_SEC_USEC", h.TIME_SEC_USEC[0], h.TIME_SEC_USEC[1]));
    }
    // The zero word that closes the list: ReadStrings stops at it because it is shorter than the
    // smallest entry.
    out.push_back(0);
    out.push_back(0);
    return out;
}

// Describes the trace as it is written, starting at sample first, so values counted from the
// trace's start are moved along with it.
std::vector<unsigned char> TraceStrings(const TraceHeader& t, int position, int first, bool sg2) {
    std::vector<unsigned char> out;
    AppendString(out, Format("%s %u", "CHANNEL_NUMBER", static_cast<unsigned>(position)));
    // Leaving out samples at the front makes the trace begin later: with a delay of 0.5, an
    // interval of 0.001 and first = 100, the delay written is 0.6.
    AppendString(out, Format("%s %lf", "DELAY", t.DELAY + first * t.SAMPLE_INTERVAL));
    AppendString(out, Format("%s %e", "DESCALING_FACTOR", t.DESCALING_FACTOR));
    AppendString(out, Format("%s %s", "LINE_ID", HeaderText(t.LINE_ID).c_str()));
    AppendString(out, Format("%s %lf %lf %lf", "RECEIVER_LOCATION", t.RECEIVER_LOCATION[0],
                             t.RECEIVER_LOCATION[1], t.RECEIVER_LOCATION[2]));
    // Written with an exponent, since the fixed form has six decimals and would turn an interval
    // of 2e-7 into 0.000000.
    AppendString(out, Format("%s %le", "SAMPLE_INTERVAL", t.SAMPLE_INTERVAL));
    AppendString(out, Format("%s %lf", "SKEW", t.SKEW));
    AppendString(out, Format("%s %lf %lf %lf", "SOURCE_LOCATION", t.SOURCE_LOCATION[0], t.SOURCE_LOCATION[1],
                             t.SOURCE_LOCATION[2]));
    AppendString(out, Format("%s %d", "STACK", t.STACK));
    if (sg2) {
        // Sample indices become relative to the first one written: with first = 100, a pick at 250
        // becomes 150 and one at 80 becomes 0. The subtraction is done in 64 bits so that it
        // cannot overflow.
        const long long p = std::max<long long>(0, static_cast<long long>(t.PICKUP) - first);
        const long long s = std::max<long long>(0, static_cast<long long>(t.PICKUP_S) - first);
        AppendString(out, Format("%s %lld %lld", "PICKUP", p, s));
        AppendString(out, Format("%s %lf", "AMPPICKUP", t.AMPPICKUP));
        AppendString(out, Format("%s %lf", "NSRATIO", t.NSRATIO));
        AppendString(out, Format("%s %s", "NOTE", HeaderText(t.NOTE).c_str()));
        AppendString(out, Format("%s %lf", "DRAW_SIZE_FACTOR", t.DRAW_SIZE_FACTOR));
        AppendString(out, Format("%s %s", "UNIT", HeaderText(t.UNIT).c_str()));
        AppendString(out, Format("%s %lf", "TIME_BEGIN", t.TIME_BEGIN));
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

// n samples from first on in the code's form; those past the trace's end (or before its start) are 0.
void EncodeSamples(const QZ_WaveTrace& t, int first, int n, int code, std::vector<unsigned char>& out) {
    const int width = BytesPerSample(code);
    // Everything is zero from the start, so the loop below only has to visit samples that exist.
    out.assign(static_cast<std::size_t>(n) * width, 0);
    const float* v = t.GetSamples();
    const std::int64_t available = v ? t.GetSampleCount() : 0;
    const std::int64_t from = std::clamp<std::int64_t>(first, 0, available);
    // Added in 64 bits so that first + n cannot overflow. With 100 samples, first = 80 and n = 50,
    // samples 80 to 99 are copied and the last 30 places stay 0; with first = -10 the first 10
    // places stay 0.
    const std::int64_t to = std::clamp<std::int64_t>(std::int64_t{first} + n, from, available);
    for (std::int64_t k = from; k < to; ++k) {
        const auto at = static_cast<std::size_t>(k - first);
        if (code == 1)
            Put16(out, 2 * at, static_cast<std::uint16_t>(ClampToInt(v[k], -32768.0, 32767.0)));
        else if (code == 2)
            Put32(out, 4 * at, static_cast<std::uint32_t>(ClampToInt(v[k], -2147483648.0, 2147483647.0)));
        else {
            std::uint32_t bits;
            // The bit pattern is copied, so floats go out unchanged, without rounding or range
            // limits.
            std::memcpy(&bits, &v[k], 4);
            Put32(out, 4 * at, bits);
        }
    }
}

bool WriteBytes(std::FILE* f, const std::vector<unsigned char>& bytes) {
    // An empty vector may have a null data pointer, so it counts as written without a call to
    // fwrite.
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
}

// Reads each record whole into its own object, changes it and saves it under the same name; a file
// that cannot be read gets no output. Names are simply appended to the folders, so both must end
// in a separator. Samples are written with code 1, which truncates them toward zero and holds them
// to the 16-bit range.
void ChangeSeg2Folder(const std::string& folder, const std::string& outFolder,
                      const std::function<void(QZ_WaveData&)>& change) {
    // The list of names is complete before the first file is saved, so writing into the same
    // folder does not disturb the walk.
    for (const std::string& name : Seg2FilesIn(folder)) {
        QZ_WaveDataSeg2 record;
        if (!record.Read(folder + name, 1, 0, 0))
            continue;
        change(record);
        SaveSeg2(record, outFolder + name, 0, 0, 1);
    }
}

} // namespace

std::vector<std::string> Seg2FilesIn(const std::string& folder) {
    // Bare names without the folder. A folder that cannot be opened gives an empty list, because
    // the iterator reports through the error code and starts at its end.
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (!name.empty() && name[0] != '.' && EndsWithNoCase(name, ".sg2") && entry.is_regular_file(error))
            names.push_back(name);
    }
    // A directory is walked in no particular order; sorting makes the order of processing
    // repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

// ---- Keywords ----

void ParseSeg2FileKeyword(const char* text, FileHeader* h) {
    const char* v = nullptr;
    // The cases are positions in kFileKeywords. Text that matches none leaves the header as it is,
    // and a keyword that occurs twice keeps its last value.
    switch (MatchKeyword(text, kFileKeywords, &v)) {
    case 0:
        SetHeaderText(h->ACQUISITION_DATE, v);
        break;
    case 1:
        SetHeaderText(h->ACQUISITION_TIME, v);
        break;
    case 2:
        SetHeaderText(h->INSTRUMENT, v);
        break;
    case 3:
        SetHeaderText(h->TRACE_SORT, v);
        break;
    case 4:
        SetHeaderText(h->UNITS, v);
        break;
    case 5:
        SetHeaderText(h->NOTE, v);
        break;
    case 6:
        SetHeaderText(h->TIMEUNITS, v);
        break;
    case 7:
        SetHeaderText(h->WAVEUNITS, v);
        break;
    case 8:
        SetHeaderText(h->COMMENTS, v);
        break;
    case 9:
        SetHeaderText(h->RCV_NOTE, v);
        break;
    case 10:
        h->NUMBER_SOURCES = static_cast<std::int16_t>(Int32(v));
        break;
    case 11:
        h->NUMBER_RECEIVERS = static_cast<std::int16_t>(Int32(v));
        break;
    case 12: {
        // Preset with the present values, so "30" changes only the first number and keeps the
        // second.
        long long r[2] = {h->ROTATION[0], h->ROTATION[1]};
        Ints(v, r, 2);
        for (int k = 0; k < 2; ++k)
            h->ROTATION[k] = static_cast<std::int16_t>(std::clamp<long long>(r[k], INT16_MIN, INT16_MAX));
        break;
    }
    case 13: {
        // Read wide; a value outside its field is not taken.
        long long t[2] = {-1, -1};
        // With a single number in the text, t[1] stays -1, fails its range test below, and the
        // microseconds in the header are kept.
        Ints(v, t, 2);
        if (t[0] >= 0 && t[0] <= UINT32_MAX)
            h->TIME_SEC_USEC[0] = static_cast<std::uint32_t>(t[0]);
        if (t[1] >= 0 && t[1] <= 999999)
            h->TIME_SEC_USEC[1] = static_cast<std::uint32_t>(t[1]);
        break;
    }
    default:
        break;
    }
}

void ParseSeg2TraceKeyword(const char* text, QZ_WaveTrace* trace) {
    TraceHeader& t = trace->GetHeader();
    const char* v = nullptr;
    switch (MatchKeyword(text, kTraceKeywords, &v)) {
    case 0:
        t.CHANNEL_NUMBER = static_cast<std::uint16_t>(Int32(v));
        break;
    case 1:
        t.DELAY = Number(v);
        break;
    case 2:
        t.DESCALING_FACTOR = Number(v);
        break;
    case 3:
        SetHeaderText(t.LINE_ID, v);
        break;
    case 4:
        // Cleared first, so "10 20" gives 10, 20, 0 and no coordinate of an earlier string
        // survives.
        std::fill(std::begin(t.RECEIVER_LOCATION), std::end(t.RECEIVER_LOCATION), 0.0);
        Numbers(v, t.RECEIVER_LOCATION, 3);
        break;
    case 5:
        t.SAMPLE_INTERVAL = Number(v);
        break;
    case 6:
        t.SKEW = Number(v);
        break;
    case 7:
        std::fill(std::begin(t.SOURCE_LOCATION), std::end(t.SOURCE_LOCATION), 0.0);
        Numbers(v, t.SOURCE_LOCATION, 3);
        break;
    case 8:
        t.STACK = static_cast<std::int16_t>(Int32(v));
        break;
    case 9: {
        // Preset with zeros, unlike ROTATION: a single number sets PICKUP and resets PICKUP_S to
        // 0.
        long long p[2] = {0, 0};
        Ints(v, p, 2);
        t.PICKUP = static_cast<std::int32_t>(std::clamp<long long>(p[0], INT_MIN, INT_MAX));
        t.PICKUP_S = static_cast<std::int32_t>(std::clamp<long long>(p[1], INT_MIN, INT_MAX));
        break;
    }
    case 10:
        // The sign also decides the polarity. An amplitude within 1e-10 of zero, or one that is
        // NaN, leaves P_POLARITY as it was.
        t.AMPPICKUP = Number(v);
        if (t.AMPPICKUP > 1e-10)
            t.P_POLARITY = 1;
        else if (t.AMPPICKUP < -1e-10)
            t.P_POLARITY = -1;
        break;
    case 11:
        t.NSRATIO = Number(v);
        break;
    case 12:
        SetHeaderText(t.NOTE, v);
        break;
    case 13:
        t.DRAW_SIZE_FACTOR = Number(v);
        break;
    case 14:
        SetHeaderText(t.UNIT, v);
        break;
    case 15:
        t.TIME_BEGIN = Number(v);
        break;
    default:
        break;
    }
}

// ---- Samples ----

std::uint64_t Seg2DataBytes(int code, std::int64_t count) {
    if (count <= 0)
        return 0;
    // Widened before multiplying, so that even the largest 32-bit sample count has its true size
    // in bytes.
    const auto n = static_cast<std::uint64_t>(count);
    switch (code) {
    case 1:
        return 2 * n;
    case 2:
    case 4:
        return 4 * n;
    case 3:
        // Four samples share a group of 10 bytes, and a group begun counts in full: 5 samples give
        // (5 + 3) / 4 = 2 groups, 20 bytes.
        return (n + 3) / 4 * 10;
    case 5:
        return 8 * n;
    default:
        return 0;
    }
}

// The caller must provide Seg2DataBytes(code, count) bytes at b and room for count floats. An
// unknown code leaves out untouched.
void DecodeSeg2Samples(const unsigned char* b, int code, int count, float* out) {
    switch (code) {
    case 1:
        // The detour through the signed type restores the sign: the word 0xFFFF is -1, not 65535.
        for (int i = 0; i < count; ++i)
            out[i] = static_cast<std::int16_t>(LoadLE16(b + 2 * i));
        break;
    case 2:
        // A float holds 24 significant bits, so larger integers are rounded: 16777217 becomes
        // 16777216.
        for (int i = 0; i < count; ++i)
            out[i] = static_cast<float>(static_cast<std::int32_t>(LoadLE32(b + 4 * i)));
        break;
    case 3:
        // Groups of an exponent word (nibble k for sample k) and four one's-complement mantissas, as
        // the recorders write them: a negative mantissa is one step above its two's-complement value.
        for (int i = 0; i < count; ++i) {
            // Sample 5 lies in the second group, at byte 10, with k = 1: its exponent is in bits 4
            // to 7 of the group's first word and its mantissa at byte 14.
            const unsigned char* g = b + 10 * (i / 4);
            const int k = i % 4;
            const int exponent = (LoadLE16(g) >> (4 * k)) & 0xF;
            int mantissa = static_cast<std::int16_t>(LoadLE16(g + 2 + 2 * k));
            // The word 0xFFFE reads as -2 and becomes -1, while 0xFFFF, the negative zero of one's
            // complement, becomes 0.
            if (mantissa < 0)
                mantissa += 1;
            // The exponent is a power of two applied to the mantissa: -1 with exponent 3 gives -8.
            out[i] = static_cast<float>(std::ldexp(mantissa, exponent));
        }
        break;
    case 4:
        for (int i = 0; i < count; ++i)
            out[i] = LoadLEFloat(b + 4 * i);
        break;
    case 5:
        for (int i = 0; i < count; ++i) {
            const double v = LoadLEDouble(b + 8 * i);
            // A double beyond the float range has no float value: the nearest is kept.
            out[i] = std::isnan(v) ? static_cast<float>(v)
                                   : static_cast<float>(std::clamp<double>(v, -FLT_MAX, FLT_MAX));
        }
        break;
    default:
        break;
    }
}

namespace {
// DecodeSeg2Samples of codes 1, 2 and 4, whose words were read into out itself: each is taken before a
// sample overwrites it (from the last sample back, as an int16 word is half a sample wide).
void DecodeSeg2SamplesInPlace(float* out, int code, int count) {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(out);
    // Going back, writing float i covers the 16-bit words 2i and 2i + 1, which were decoded
    // already, or are word 0 itself, loaded just before. Going forward, float 0 would destroy word
    // 1 before it was read.
    for (int i = count - 1; i >= 0; --i) {
        if (code == 1)
            out[i] = static_cast<std::int16_t>(LoadLE16(b + 2 * i));
        else if (code == 2)
            out[i] = static_cast<float>(static_cast<std::int32_t>(LoadLE32(b + 4 * i)));
        else
            out[i] = LoadLEFloat(b + 4 * i);
    }
}
} // namespace

// ---- Reading ----

int IdentifySeg2File(const unsigned char* head, std::size_t size, const std::string&) {
    // The test below reads up to byte 7, so a shorter head cannot be judged.
    if (size < 8 || LoadLE16(head) != kFileBlockId)
        return 0;
    // The table may be larger than its N pointers need but not smaller. ReadSeg2Descriptor demands
    // the same, so a file refused here would fail there too.
    return std::uint32_t{LoadLE16(head + 4)} >= 4u * LoadLE16(head + 6) ? 1 : 0;
}

namespace {

// "Start: " and the first trace's start (no such line for an empty start), then the lines of the note
// read (the detector takes its P velocities "x=", "y=", "z=" from them); a "Start: " line of an
// earlier read is not kept twice.
std::string StartNote(const std::string& start, const std::string& note) {
    // With start "B", the note "Start: A\r\nx=3" becomes "Start: B\nx=3".
    std::string out = start.empty() ? std::string() : "Start: " + start;
    std::size_t at = 0;
    while (at < note.size()) {
        // Either character ends a line. A "\r\n" pair therefore yields an empty line in between,
        // which is dropped below.
        std::size_t end = note.find_first_of("\r\n", at);
        if (end == std::string::npos)
            end = note.size();
        const std::string line = note.substr(at, end - at);
        if (!line.empty() && line.rfind("Start: ", 0) != 0)
            out += (out.empty() ? "" : "\n") + line;
        at = end + 1;
    }
    return out;
}

} // namespace

namespace {

// The descriptor block and the trace pointer table; false, quietly, for a file of another kind, and
// with one report when the table does not fit the file.
bool ReadSeg2Descriptor(const ByteSource& source, ReadReporter& reporter, std::uint32_t& tableBytes,
                        std::vector<unsigned char>& table) {
    unsigned char d[kBlockBytes];
    if (!source.ReadAt(0, d, sizeof d) || LoadLE16(d) != kFileBlockId)
        return false;
    tableBytes = LoadLE16(d + 4);
    const std::uint32_t n = LoadLE16(d + 6);
    // Checked before the table is allocated and read. M may exceed 4 * N, and the file strings
    // begin after M bytes, not after the last pointer.
    if (4u * n > tableBytes || !source.Holds(kBlockBytes, n, 4)) {
        reporter.Fail(6, "N",
                      source.Name() + ": the pointer table of " + std::to_string(n) + " traces does not fit");
        return false;
    }
    table.assign(4u * n, 0);
    // A file of no traces passes here with an empty table; ReadSeg2Source reports it later, when
    // no trace was found.
    return n == 0 || source.ReadAt(kBlockBytes, table.data(), table.size());
}

// The header the traces are read into: the caller's, or for a header that counts no traces a fresh
// one filled from the file strings.
FileHeader ReadSeg2FileStrings(const ByteSource& source, const FileHeader& header, std::uint32_t tableBytes,
                               const std::vector<unsigned char>& table) {
    // A header that already counts traces is being appended to: it keeps its texts and its count,
    // and ReadSeg2Traces goes on counting from there.
    const bool fresh = header.traceCount == 0;
    FileHeader h = header;
    if (fresh) {
        // Clears whatever an earlier record left, then sets defaults for the texts a file may not
        // mention. The strings are parsed afterwards and so override them.
        h = FileHeader{};
        SetHeaderText(h.TIMEUNITS, "Time(sec)");
        SetHeaderText(h.UNITS, "NONE");
        SetHeaderText(h.WAVEUNITS, " ");
    }
    // The strings have to end where the first trace block begins. Without a pointer there is no
    // such mark, and the file's size is the limit.
    const std::uint64_t stringsEnd = !table.empty() ? LoadLE32(table.data()) : source.Size();
    ReadStrings(source, kBlockBytes + tableBytes, stringsEnd, [&](const std::string& s) {
        if (fresh)
            ParseSeg2FileKeyword(s.c_str(), &h);
    });
    return h;
}

// The samples of a trace block (count of them in the code) at offset into the trace.
bool ReadSeg2Samples(const ByteSource& source, std::uint64_t offset, int code, std::uint32_t count,
                     std::vector<unsigned char>& data, QZ_WaveTrace& trace) {
    // Zero bytes means no samples or a code not known here. Neither is an error: nothing is read
    // and the trace goes on with the strings it has.
    const std::uint64_t bytes = Seg2DataBytes(code, count);
    if (bytes == 0)
        return true;
    if (code == 1 || code == 2 || code == 4) {
        // Words no wider than a float are read into the trace and decoded there: one copy.
        if (!source.ReadAt(offset, trace.GetSamples(), bytes))
            return false;
        DecodeSeg2SamplesInPlace(trace.GetSamples(), code, static_cast<int>(count));
        return true;
    }
    // Code 5 is wider than a float and code 3 is packed in groups, so both need the separate
    // buffer. The caller passes the same one for every trace, which spares an allocation each
    // time.
    data.resize(bytes);
    if (!source.ReadAt(offset, data.data(), bytes))
        return false;
    DecodeSeg2Samples(data.data(), code, static_cast<int>(count), trace.GetSamples());
    return true;
}

// Trace number (1-based) from its block at offset; null, after one report where the file is damaged,
// when the traces end here.
std::unique_ptr<QZ_WaveTrace> ReadSeg2Trace(const ByteSource& source, ReadReporter& reporter,
                                            std::uint64_t at, std::int64_t number,
                                            std::vector<unsigned char>& data) {
    unsigned char b[kBlockBytes];
    if (!source.ReadAt(at, b, sizeof b) || LoadLE16(b) != kTraceBlockId) {
        reporter.Fail(static_cast<std::int64_t>(at), "trace block",
                      source.Name() + ": no trace block " + std::to_string(number) + " at its pointer");
        return nullptr;
    }
    // The samples start right after the trace strings, X bytes from the block's own start.
    const std::uint64_t blockEnd = at + LoadLE16(b + 2);
    // The amount of data is worked out from the sample count and the code; the byte count Y stored
    // at offset 4 is not consulted.
    const std::uint32_t samples = LoadLE32(b + 8);
    const int code = b[12];
    // Every code takes at least a byte per sample: a count beyond the file is damage.
    const bool fits = code >= 1 && code <= 5 ? source.Holds(blockEnd, 1, Seg2DataBytes(code, samples))
                                             : samples <= source.BytesLeft(blockEnd);
    // Both tests come before the trace is created, so a damaged count cannot ask for a huge
    // allocation or turn negative in the conversion to int.
    if (samples > static_cast<std::uint32_t>(INT_MAX) || !fits) {
        reporter.Fail(static_cast<std::int64_t>(at + 8), "NS",
                      source.Name() + ": trace " + std::to_string(number) +
                          " has more samples than the file holds");
        return nullptr;
    }
    auto trace = NewTraceOrThrow(static_cast<int>(samples));
    // The position in the file is the default number. It is set before the strings are parsed, so
    // that a CHANNEL_NUMBER among them takes its place.
    trace->SetChannelNumber(static_cast<std::uint16_t>(number));
    ReadStrings(source, at + kBlockBytes, blockEnd,
                [&](const std::string& s) { ParseSeg2TraceKeyword(s.c_str(), trace.get()); });
    TraceHeader& t = trace->GetHeader();
    // Written as a negated comparison so that NaN is caught along with zero and negative
    // intervals.
    if (!(t.SAMPLE_INTERVAL >= 1e-20))
        t.SAMPLE_INTERVAL = 1.0;
    t.FORMAT = static_cast<std::int16_t>(code);
    if (!ReadSeg2Samples(source, blockEnd, code, samples, data, *trace))
        return nullptr;
    trace->UpdateRange(false);
    return trace;
}

// Traces first .. last of the pointer table; h counts those kept.
TraceList ReadSeg2Traces(const ByteSource& source, ReadReporter& reporter,
                         const std::vector<unsigned char>& table, std::int64_t first, std::int64_t last,
                         FileHeader& h) {
    TraceList read;
    std::vector<unsigned char> data;
    const std::size_t n = table.size() / 4;
    for (std::size_t i = 0; i < n; ++i) {
        const auto number = static_cast<std::int64_t>(i + 1);
        if (number < first)
            continue;
        // The header's count includes traces from before this read, so the limit holds for the
        // whole record when appending.
        if (number > last || h.traceCount >= kMaxTraces)
            break;
        // A null trace ends the loop but not the read: if trace 5 is damaged, traces 1 to 4 are
        // kept.
        auto trace = ReadSeg2Trace(source, reporter, LoadLE32(table.data() + 4 * i), number, data);
        if (!trace)
            break;
        // A trace without samples cannot be copied (undo): it is left out.
        if (trace->GetSampleCount() == 0)
            continue;
        read.push_back(std::move(trace));
        // Raised only for a trace that was kept, so the count stays in step with the list.
        ++h.traceCount;
    }
    return read;
}

} // namespace

int ReadSeg2Source(const ByteSource& source, FileHeader* header, TraceList* traces, std::int64_t first,
                   std::int64_t last) {
    ReadReporter reporter(source.Name());
    std::uint32_t tableBytes = 0;
    std::vector<unsigned char> table;
    if (!ReadSeg2Descriptor(source, reporter, tableBytes, table))
        return 0;
    // All work is done on this copy and a local list. Every return of 0 comes before the caller's
    // header or traces are touched.
    FileHeader h = ReadSeg2FileStrings(source, *header, tableBytes, table);
    // Numbers count from 1 and both ends are included; the pair 0, 0 asks for everything up to
    // trace 9999.
    if (first == 0 && last == 0) {
        first = 1;
        last = 9999;
    }
    TraceList read = ReadSeg2Traces(source, reporter, table, first, last, h);
    if (read.empty()) {
        // A damaged block was reported where it was found; this message is for files that are
        // intact but have nothing to read.
        if (!reporter.Reported())
            reporter.Fail(-1, "", source.Name() + ": no trace with samples");
        return 0;
    }
    // When the caller's list already has traces, its first one names the start; otherwise it is
    // the first trace just read.
    const QZ_WaveTrace& start = traces->empty() ? *read.front() : *traces->front();
    // A record without a start time (Julian day 0, 4713 BC) has no start to name.
    const double day = start.GetHeader().TIME_BEGIN;
    const std::string begin = day > 0.0 ? FormatJulianDay(day, 0.0f) : std::string();
    SetHeaderText(h.NOTE, StartNote(begin, HeaderText(h.NOTE)));
    *header = h;
    for (auto& t : read)
        traces->push_back(std::move(t));
    return 1;
}

int ReadSeg2File(const std::string& path, FileHeader* header, TraceList* traces, std::int64_t first,
                 std::int64_t last) {
    ByteSource source;
    if (!source.OpenFile(path))
        return 0;
    return ReadSeg2Source(source, header, traces, first, last);
}

// ---- Writing ----

void WriteSeg2String(std::FILE* file, const std::string& text) {
    // Built with the same routine as the strings of a complete file, so ReadStrings can read the
    // entry back.
    std::vector<unsigned char> entry;
    AppendString(entry, text);
    WriteBytes(file, entry);
}

// Writes count samples of each trace beginning at sample first; a count of 0 or less writes every
// trace whole. Codes other than 1 and 2 are written as 32-bit floats.
int WriteSeg2File(const std::string& path, const FileHeader* header, const TraceList* traces, int first,
                  int count, int code) {
    if (code != 1 && code != 2)
        code = 4;
    if (count <= 0)
        first = 0;
    const bool sg2 = IsSg2Name(path);
    // Bounded by both the header's count and the list, so a disagreement between them cannot index
    // past the list's end.
    const int n = std::min<int>(std::max<int>(header->traceCount, 0), static_cast<int>(traces->size()));
    return SaveThroughTemporary(path, [&](std::FILE* f) {
        // The list is const but the traces it points to are not: this updates the caller's own
        // traces, whose FORMAT becomes the code being written.
        for (int i = 0; i < n; ++i) {
            (*traces)[i]->UpdateRange(false);
            (*traces)[i]->GetHeader().FORMAT = static_cast<std::int16_t>(code);
        }
        std::vector<unsigned char> d(kBlockBytes, 0);
        Put16(d, 0, kFileBlockId);
        Put16(d, 2, 1);
        Put16(d, 4, static_cast<std::uint16_t>(4 * n));
        Put16(d, 6, static_cast<std::uint16_t>(n));
        // Strings end in one zero byte, which the cleared block already holds at offset 9; lines
        // end in a single newline.
        d[8] = 1;
        d[11] = 1;
        d[12] = 0x0A;
        // At most 8 characters are copied, without a terminator; a shorter code is followed by
        // zeros up to offset 22.
        std::memcpy(d.data() + 14, header->idCode, std::min<std::size_t>(8, std::strlen(header->idCode)));
        if (std::strlen(header->idCode) < 8)
            std::fill(d.begin() + 14 + static_cast<long>(std::strlen(header->idCode)), d.begin() + 22, 0);
        // The field takes only the low 16 bits, so 70000 seconds is stored as 4464. The full value
        // survives in the TIME_SEC_USEC string, which is written for names ending in SG2.
        Put16(d, 22, static_cast<std::uint16_t>(header->TIME_SEC_USEC[0] & 0xFFFF));
        Put32(d, 24, header->TIME_SEC_USEC[1]);
        // Holds the table's place with zeros, since each offset depends on the size of the strings
        // and samples before it.
        std::vector<unsigned char> table(4u * n, 0);
        const std::vector<unsigned char> strings = FileStrings(*header, sg2);
        if (!WriteBytes(f, d) || !WriteBytes(f, table) || !WriteBytes(f, strings))
            return 0;
        // Follows the file position by adding up what is written, so everything written from here
        // on must be added to it.
        std::uint64_t at = kBlockBytes + table.size() + strings.size();
        std::vector<unsigned char> samples;
        for (int i = 0; i < n; ++i) {
            const QZ_WaveTrace& t = *(*traces)[i];
            const int s = count > 0 ? count : t.GetSampleCount();
            // Pointers are 32 bits wide, so a block that would start beyond 4 GiB cannot be
            // addressed and the write fails.
            if (at > UINT32_MAX)
                return 0;
            Put32(table, 4u * i, static_cast<std::uint32_t>(at));
            std::vector<unsigned char> block(kBlockBytes, 0);
            const std::vector<unsigned char> ts = TraceStrings(t.GetHeader(), i, first, sg2);
            Put16(block, 0, kTraceBlockId);
            // Includes the strings, because the reader finds the samples by adding this to the
            // block's offset.
            Put16(block, 2, static_cast<std::uint16_t>(kBlockBytes + ts.size()));
            Put32(block, 4,
                  static_cast<std::uint32_t>(std::uint64_t{static_cast<std::uint32_t>(s)} *
                                             BytesPerSample(code)));
            Put32(block, 8, static_cast<std::uint32_t>(s));
            block[12] = static_cast<unsigned char>(code);
            EncodeSamples(t, first, s, code, samples);
            if (!WriteBytes(f, block) || !WriteBytes(f, ts) || !WriteBytes(f, samples))
                return 0;
            at += block.size() + ts.size() + samples.size();
        }
        // All offsets are known now, so the zeros written after the descriptor are replaced by the
        // real table.
        return std::fseek(f, kBlockBytes, SEEK_SET) == 0 && WriteBytes(f, table) ? 1 : 0;
    });
}

int SaveSeg2(QZ_WaveData& record, const std::string& path, int first, int count, int code) {
    return WriteSeg2File(path, record.GetFileHeader(), record.GetTraceList(), first, count, code);
}

void RemoveTracesInSeg2Folder(const std::string& folder, const int* indices, int count,
                              const std::string& outFolder) {
    ChangeSeg2Folder(folder, outFolder, [&](QZ_WaveData& record) {
        // Runs from the last index back, so with ascending indices a deletion does not move the
        // ones still to come. For 2 and 5, deleting 2 first would leave the old trace 5 at
        // position 4.
        for (int k = count - 1; k >= 0; --k)
            record.DeleteTrace(indices[k]);
    });
}

void ShiftTimeInSeg2Folder(const std::string& folder, float seconds, const std::string& outFolder) {
    ChangeSeg2Folder(folder, outFolder, [&](QZ_WaveData& record) {
        FileHeader* h = record.GetFileHeader();
        // Seconds and microseconds are joined, shifted and split again: 100 s and 500000 us
        // shifted by 0.75 give 101.25, stored as 101 and 250000.
        const double t = h->TIME_SEC_USEC[0] + h->TIME_SEC_USEC[1] * 1e-6 + seconds;
        // Rounding down rather than toward zero keeps the remaining fraction from being negative
        // for every sum.
        const double whole = std::floor(t);
        // The seconds must fit their unsigned field, and NaN fails the test too. The record then
        // keeps its old time but is still saved to the output folder.
        if (!(whole >= 0.0 && whole <= UINT32_MAX))
            return;
        // The limit keeps a fraction that rounds up to a full second from producing 1000000
        // microseconds.
        record.SetFileTime(
            static_cast<std::uint32_t>(whole),
            std::min<std::uint32_t>(999999, static_cast<std::uint32_t>((t - whole) * 1000000)));
    });
}

// ---- The record ----

QZ_WaveDataSeg2 Seg2HeaderTemplate;

QZ_WaveDataSeg2::QZ_WaveDataSeg2(AELocator* locator) : QZ_WaveDataAE(locator) {}

const char* QZ_WaveDataSeg2::GetRuntimeClassName() const {
    return "QZ_WaveDataSeg2";
}

int QZ_WaveDataSeg2::Read(const std::string& path, int clear, std::int64_t first, std::int64_t last) {
    try {
        // A copy, so a failed read leaves the record's own header alone. Setting its count to 0
        // below is what makes ReadSeg2FileStrings begin a new header.
        FileHeader h = *GetFileHeader();
        if (clear > 0)
            h.traceCount = 0;
        // Empty even when appending, so the "Start: " line always comes from the first trace read
        // from this file.
        TraceList read;
        if (!ReadSeg2File(path, &h, &read, first, last))
            return 0;
        // Only here does the record itself change. Traces without samples were already left out by
        // ReadSeg2Traces.
        return CommitTraces(*this, h, read, {.replace = clear > 0, .dropEmpty = false});
    } catch (const std::bad_alloc&) {
        // Running out of memory is reported to the caller like an unreadable file, not as an
        // exception.
        return 0;
    }
}
