/*
 * Reads two kinds of AE file into wave traces, writes the ".aew" kind back, and passes the
 * record's picks to a location engine behind AELocator. The file name selects the decoder, which
 * builds its traces aside and changes the caller's header and list after the last read has
 * succeeded. Event values travel as key=value text in COMMENTS, which the writer parses back.
 * Locating clears the engine's event, passes the picks, solves, stamps the start time and copies
 * the solution to header and traces. The readers set eventNumber, which then serves as the record
 * number in the engine's event file.
 */
#include "formats/ae_record.h"

#include "core/byte_order.h"
#include "core/paths.h"
#include "core/save_file.h"
#include "core/text.h"
#include "core/text_scan.h"
#include "core/time_calendar.h"
#include "formats/format_parts.h"
#include "formats/reader_kit.h"
#include "formats/trace_commit.h"
#include "platform/dc.h"
#include "wave/auto_pick.h"
#include "wave/record_edit.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

// AE waveform file (".aew"), little-endian, packed. Header, 108 bytes:
//   0 i32 AE number       4 i16 N traces      6 i16 S samples      8 i16 rate
//  10 f64 start (Julian day)   18 i32 start seconds   22 i32 start microseconds
//  26 i16 event type     28 i16 M             30 f32 x   34 y   38 z   42 t0   46 dX   50 dY   54 dZ
//  58 f32 dT   62 Mw   66 Fc   70 CC   74 sn1   78 sn2   82 i32 Tpl   86 i16 FM   88 f32 ISO
//  92 VLCD   96 strike   100 dip   104 rake
// Then per trace a channel record of 36 bytes and S int16 samples:
//   0 i16 location index   2 f32 window start   6 receiver x   10 y   14 z   18 P pick time from the
//  window start   22 P amplitude   26 P S/N   30 i16 P polarity   32 f32 descaling factor
//
// Older AE event file: a 7-byte signature (odd file length) or 8-byte (even), then a 56-byte header
// (layout B: signature starting '*' or eighth byte above '2') or a 48-byte one (layout A), then N x S
// int16 samples, and for an eighth byte of '5' or above N channel records of 20 bytes and N float gains.
//   layout B block: 16 i16 minimum  18 i16 maximum  24 i32 seconds  28 i32 microseconds  32 i16 N
//                   36 i16 S  38 i16 rate  40 i16 AE number  42 3 x i16 date  48 3 x i16 time
//   layout A after the signature: 14 minimum  16 maximum  18 seconds  22 microseconds  26 N  30 S
//                   32 rate  34 AE number  36 date  42 time

namespace {

// Both sizes are fixed by the file layout above; the samples of a trace follow its channel record
// directly, so a trace takes 36 + 2 S bytes.
constexpr std::size_t kAewHeaderBytes = 108;
constexpr std::size_t kAewChannelBytes = 36;

// Null until a layer above installs a factory, and LoadPad fails as long as it is.
AELocatorFactory gLocatorFactory = nullptr;

// The cast gives the 16 bits their sign: the bytes FF FF read as -1, not 65535.
std::int16_t I16(const unsigned char* p) {
    return static_cast<std::int16_t>(LoadLE16(p));
}
std::int32_t I32(const unsigned char* p) {
    return static_cast<std::int32_t>(LoadLE32(p));
}

// Keeps the low 16 bits, so a caller must bring a value into range first: 40000 would read back as
// -25536.
void Put16(unsigned char* p, std::int32_t v) {
    const auto u = static_cast<std::uint16_t>(v);
    p[0] = static_cast<unsigned char>(u);
    p[1] = static_cast<unsigned char>(u >> 8);
}
// Shifting instead of copying memory puts the low byte first whatever the byte order of the host.
void Put32(unsigned char* p, std::uint32_t v) {
    for (int k = 0; k < 4; ++k)
        p[k] = static_cast<unsigned char>(v >> (8 * k));
}
// The copy through an integer keeps the exact bit pattern, NaN included, without breaking the
// aliasing rules.
void PutFloat(unsigned char* p, float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    Put32(p, bits);
}
// The low half goes first, which together with Put32 gives eight bytes in little-endian order.
void PutDouble(unsigned char* p, double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    Put32(p, static_cast<std::uint32_t>(bits));
    Put32(p + 4, static_cast<std::uint32_t>(bits >> 32));
}

// A float or double to an integer type's range, toward zero (NaN as 0).
std::int64_t ToInteger(double v, std::int64_t low, std::int64_t high) {
    // A NaN is the one value unequal to itself. It has to be caught here, because clamp would let
    // it through and converting it to an integer is undefined.
    if (!(v == v))
        return 0;
    // Clamping comes before the cast since a double outside the target type has no defined
    // conversion: 1e12 with the int32 limits gives 2147483647, and -2.7 gives -2.
    return static_cast<std::int64_t>(
        std::trunc(std::clamp(v, static_cast<double>(low), static_cast<double>(high))));
}

// The number after the first occurrence of the key in the comments, else the default.
float FloatKey(const char* text, const char* key, float fallback) {
    return ScanFloatAfterKey(text, key, fallback);
}
std::int32_t IntKey(const char* text, const char* key, std::int32_t fallback) {
    // The scan hands back this marker when the key is absent. It lies far outside the int32 range,
    // so a real number in the text, 0 and -1 included, is not mistaken for a missing one.
    const double none = -1e300;
    const double v = ScanDoubleAfterKey(text, key, none);
    return v == none ? fallback : static_cast<std::int32_t>(ToInteger(v, INT32_MIN, INT32_MAX));
}

// The index can come straight from a file, so a value outside 0 to 4 gives "?" instead of reading
// past the table.
const char* FocalLetter(int fm) {
    static const char* const letters[5] = {"?", "S", "T", "C", "TS"};
    return fm >= 0 && fm <= 4 ? letters[fm] : "?";
}

// Date and time texts of a Julian day; a value no calendar holds gives none.
void SetStartTexts(FileHeader& h, double jd) {
    // Written as a negated range test so that a NaN fails it too. The texts already in h then stay
    // as they are.
    if (!(jd >= 0.0 && jd < 1e8))
        return;
    DateTimeFields f;
    JulianDayToFields(jd, f, 0.0f);
    SetHeaderText(h.ACQUISITION_DATE, Format("%4d/%02d/%02d", f.year, f.month, f.day));
    // FillEventTime parses these two texts back with sscanf, so the separators and the order of
    // the parts must stay in step with it.
    SetHeaderText(h.ACQUISITION_TIME,
                  Format("%02d:%02d:%05.2f", f.hour, f.minute, static_cast<double>(f.second)));
}

// The decoded form of the 108-byte header. Counts and codes are plain ints here though the file
// gives them 16 bits; the defaults stand for values that the comments do not name.
struct AewHeader {
    std::int32_t ae = 0;
    int n = 0, s = 0, rate = 0;
    double start = 0;
    std::int32_t seconds = 0, microseconds = 0;
    int type = 0, M = 0;
    float x = 0, y = 0, z = 0, t0 = 0, dX = 0, dY = 0, dZ = 0, dT = 0, Mw = 0, Fc = 0, CC = 0, sn1 = 0,
          sn2 = 0;
    std::int32_t Tpl = -1;
    int FM = 0;
    float ISO = 0, VLCD = 0, strike = 0, dip = 0, rake = 0;
};

// Expects 108 readable bytes at b and checks no value; the callers judge the counts and the rate.
// Fields are loaded by byte offset because the packed layout leaves many unaligned, such as the
// double at 10.
AewHeader DecodeAewHeader(const unsigned char* b) {
    AewHeader h;
    h.ae = I32(b);
    h.n = I16(b + 4);
    h.s = I16(b + 6);
    h.rate = I16(b + 8);
    h.start = LoadLEDouble(b + 10);
    h.seconds = I32(b + 18);
    h.microseconds = I32(b + 22);
    h.type = I16(b + 26);
    h.M = I16(b + 28);
    // Thirteen floats lie back to back from byte 30, so the order of this list is the file layout:
    // sn2, at index 12, comes from byte 78. EncodeAewHeader holds the same list and must change
    // with it.
    float* const floats[] = {&h.x,  &h.y,  &h.z,  &h.t0, &h.dX,  &h.dY, &h.dZ,
                             &h.dT, &h.Mw, &h.Fc, &h.CC, &h.sn1, &h.sn2};
    for (std::size_t k = 0; k < std::size(floats); ++k)
        *floats[k] = LoadLEFloat(b + 30 + 4 * k);
    h.Tpl = I32(b + 82);
    h.FM = I16(b + 86);
    h.ISO = LoadLEFloat(b + 88);
    h.VLCD = LoadLEFloat(b + 92);
    h.strike = LoadLEFloat(b + 96);
    h.dip = LoadLEFloat(b + 100);
    h.rake = LoadLEFloat(b + 104);
    return h;
}

// The mirror of DecodeAewHeader: the same offsets and the same order of floats, so that a header
// written here decodes to the same values.
void EncodeAewHeader(const AewHeader& h, unsigned char* b) {
    std::memset(b, 0, kAewHeaderBytes);
    Put32(b, static_cast<std::uint32_t>(h.ae));
    Put16(b + 4, h.n);
    Put16(b + 6, h.s);
    Put16(b + 8, h.rate);
    PutDouble(b + 10, h.start);
    Put32(b + 18, static_cast<std::uint32_t>(h.seconds));
    Put32(b + 22, static_cast<std::uint32_t>(h.microseconds));
    Put16(b + 26, h.type);
    Put16(b + 28, h.M);
    const float floats[] = {h.x, h.y, h.z, h.t0, h.dX, h.dY, h.dZ, h.dT, h.Mw, h.Fc, h.CC, h.sn1, h.sn2};
    for (std::size_t k = 0; k < std::size(floats); ++k)
        PutFloat(b + 30 + 4 * k, floats[k]);
    Put32(b + 82, static_cast<std::uint32_t>(h.Tpl));
    Put16(b + 86, h.FM);
    PutFloat(b + 88, h.ISO);
    PutFloat(b + 92, h.VLCD);
    PutFloat(b + 96, h.strike);
    PutFloat(b + 100, h.dip);
    PutFloat(b + 104, h.rake);
}

// Rebuilds the binary header from what the record keeps: counts, rate and start from the header
// and the first trace, event values from the keys in COMMENTS. A key that is missing gives 0, or
// -1 for Tpl.
AewHeader HeaderFromComments(const FileHeader& f, const TraceList& traces, int count) {
    const char* c = f.COMMENTS;
    AewHeader h;
    h.ae = IntKey(c, "AE#=", 0);
    // The smaller of the two counts, so that WriteAewFile cannot index past the trace list when
    // the header claims more traces than there are.
    h.n = std::min<int>(f.traceCount, static_cast<int>(traces.size()));
    const QZ_WaveTrace* first = traces.empty() ? nullptr : traces.front().get();
    // One sample count serves the whole file. A positive count from the caller wins, else the
    // first trace decides and the others are cut or padded to it.
    h.s = count > 0 ? count : first ? first->GetSampleCount() : 0;
    // S is a signed 16-bit field, so a trace of 40000 samples is written with its first 32767.
    h.s = std::clamp(h.s, 0, 32767);
    // The rate is a whole number of samples per second, cut toward zero: an interval of 0.0003 s
    // gives 3333. Without a first trace or a positive interval it is 0.
    h.rate = first && first->GetSampleInterval() > 0.0
                 ? static_cast<int>(ToInteger(1.0 / first->GetSampleInterval(), INT16_MIN, INT16_MAX))
                 : 0;
    h.start = first ? first->GetHeader().TIME_BEGIN : 0.0;
    h.seconds = static_cast<std::int32_t>(f.TIME_SEC_USEC[0]);
    h.microseconds = static_cast<std::int32_t>(f.TIME_SEC_USEC[1]);
    // "type=" and "Evt_type=" both serve; otherwise the words of a detector's comments give it.
    h.type = IntKey(c, "ype=", 0);
    // With no type number, the wording stands in for it: "detected" gives 16 and "template" 8,
    // plus 1 for located, so "detected" alone makes 17 and both words make 25. The searched pieces
    // leave out the first letters, so a capital there does not matter.
    if (h.type == 0) {
        const std::string text = HeaderText(f.COMMENTS);
        h.type = (text.find("tected") != std::string::npos ? 16 : 0) +
                 (text.find("plate") != std::string::npos ? 8 : 0);
        if (h.type > 0)
            h.type += 1;
    }
    h.M = IntKey(c, "M=", 0);
    h.x = FloatKey(c, "x=", 0);
    h.y = FloatKey(c, "y=", 0);
    h.z = FloatKey(c, "z=", 0);
    h.t0 = FloatKey(c, "t0=", 0);
    h.dX = FloatKey(c, "dX=", 0);
    h.dY = FloatKey(c, "dY=", 0);
    h.dZ = FloatKey(c, "dZ=", 0);
    h.dT = FloatKey(c, "dT=", 0);
    h.Mw = FloatKey(c, "Mw=", 0);
    h.Fc = FloatKey(c, "Fc=", 0);
    h.CC = FloatKey(c, "CC=", 0);
    h.sn1 = FloatKey(c, "sn1=", 0);
    h.sn2 = FloatKey(c, "sn2=", 0);
    h.Tpl = IntKey(c, "Tpl=", -1);
    h.FM = IntKey(c, "FM=", 0);
    h.ISO = FloatKey(c, "ISO=", 0);
    h.VLCD = FloatKey(c, "VLCD=", 0);
    // The keys "ike=", "ip=" and "ake=" drop the first letters so that "strike=" and "Strike="
    // match alike.
    h.strike = FloatKey(c, "ike=", 0);
    h.dip = FloatKey(c, "ip=", 0);
    h.rake = FloatKey(c, "ake=", 0);
    return h;
}

// These keys are what HeaderFromComments looks for when the record is written again, so a key
// renamed here must be renamed there. The values pass through text and come back rounded, to two
// decimals for most and four for Fc.
std::string AewComments(const AewHeader& h) {
    std::string text = Format("AE#=%d, Mw=%.2f, Fc=%.4f, x=%.2f, y=%.2f, z=%.2f, t0=%.2f, dX=%.2f, dY=%.2f, "
                              "dZ=%.2f, dT=%.2f, M=%02d, type=%d",
                              h.ae, h.Mw, h.Fc, h.x, h.y, h.z, h.t0, h.dX, h.dY, h.dZ, h.dT, h.M, h.type);
    // The correlation and noise figures are given for detected events, those with bit 0x10; for
    // the others the keys are absent and the parser falls back to its defaults.
    if (h.type & 0x10)
        text += Format(", CC=%.2f, sn1=%.2f, sn2=%.2f, Tpl=%d", h.CC, h.sn1, h.sn2, h.Tpl);
    return text;
}

std::string AewNote(const AewHeader& h) {
    // Without a focal type there is no mechanism to show, so the note gives the AE number instead.
    // From 1 up the note carries the mechanism values, for example "fm=4(TS)".
    if (h.FM < 1)
        return Format("AEno=%d Time:%ld:%ld, fm=%1d(%s)", h.ae, static_cast<long>(h.seconds),
                      static_cast<long>(h.microseconds), h.FM, FocalLetter(h.FM));
    return Format("Time:%ld:%ld, fm=%1d(%s), iso=%.2f, vlcd=%.2f, SDR=(%4.0f, %4.0f, %4.0f)",
                  static_cast<long>(h.seconds), static_cast<long>(h.microseconds), h.FM, FocalLetter(h.FM),
                  h.ISO, h.VLCD, h.strike, h.dip, h.rake);
}

bool IsAewName(const std::string& path) {
    return EndsWithNoCase(path, "AEW");
}

// A fresh header of the AE readers: every field zero, the time-axis title of the record.
FileHeader FreshHeader(const FileHeader& h) {
    // A header that already counts traces is being appended to and is kept, so the fields the
    // reader does not set survive. Read zeroes traceCount beforehand when it wants a new header.
    if (h.traceCount != 0)
        return h;
    FileHeader fresh;
    std::memset(fresh.TIMEUNITS, 0, sizeof fresh.TIMEUNITS);
    return fresh;
}

} // namespace

// The returned pointer can be passed back later to restore the earlier factory; passing null makes
// LoadPad fail again.
AELocatorFactory SetAELocatorFactory(AELocatorFactory factory) {
    const AELocatorFactory old = gLocatorFactory;
    gLocatorFactory = factory;
    return old;
}

AELocatorFactory GetAELocatorFactory() {
    return gLocatorFactory;
}

// ---- Identify ----

int IdentifyAeFile(const unsigned char* head, std::size_t size, const std::string& name) {
    // The older format has no fixed signature to test, so length alone decides: 55 bytes is its
    // shortest header, a 7-byte signature and a 48-byte block. A 1 here therefore says little, and
    // the counts are checked on reading.
    if (!IsAewName(name))
        return size >= 55 ? 1 : 0;
    if (size < kAewHeaderBytes)
        return 0;
    // Decoding needs the full 108 bytes, hence the size test first. A sample count of 0 is
    // accepted here, as it is by ReadAewSource, which then leaves the empty traces out.
    const AewHeader h = DecodeAewHeader(head);
    return h.n >= 1 && h.s >= 0 && h.rate > 0 ? 1 : 0;
}

// ---- The record ----

QZ_WaveDataAE::QZ_WaveDataAE(AELocator* locator) : locator_(locator) {
    recordKind = 1;
}

QZ_WaveDataAE::~QZ_WaveDataAE() = default;

const char* QZ_WaveDataAE::GetRuntimeClassName() const {
    return "QZ_WaveDataAE";
}

bool QZ_WaveDataAE::CanLocateWindow() {
    return false;
}

// Reads into a copy of the header and a separate list and commits them at the end, so a failure,
// running out of memory included, leaves the header and traces of the record alone.
int QZ_WaveDataAE::Read(const std::string& path, int clear, std::int64_t first, std::int64_t last) {
    const int previousEvent = eventNumber;
    try {
        FileHeader h = *GetFileHeader();
        // The zero count makes the readers start a fresh header and number the channels from 0;
        // otherwise the new traces count on from the present ones.
        if (clear > 0)
            h.traceCount = 0;
        TraceList read;
        if (ReadEventFile(path, &h, &read, first, last) &&
            CommitTraces(*this, h, read, {.replace = clear > 0, .dropEmpty = false}))
            return 1;
    } catch (const std::bad_alloc&) {
    }
    // The readers set eventNumber before CommitTraces has accepted the traces, so a refused commit
    // must put the earlier number back.
    eventNumber = previousEvent;
    return 0;
}

// Header and list are the caller's: new traces are appended to the list, and both stay unchanged
// when 0 is returned.
int QZ_WaveDataAE::ReadEventFile(const std::string& path, FileHeader* header, TraceList* traces,
                                 std::int64_t first, std::int64_t last) {
    ByteSource source;
    if (!source.OpenFile(path))
        return 0;
    return ReadEventSource(source, header, traces, first, last);
}

int QZ_WaveDataAE::ReadEventSource(const ByteSource& source, FileHeader* header, TraceList* traces,
                                   std::int64_t first, std::int64_t last) {
    // The name decides, not the content. An ".aew" file is read whole; the channel range first ..
    // last applies to the older format alone.
    if (IsAewName(source.Name()))
        return ReadAewSource(source, header, traces);
    return ReadAeBinarySource(source, header, traces, static_cast<int>(first), static_cast<int>(last));
}

int QZ_WaveDataAE::ReadAewFile(const std::string& path, FileHeader* header, TraceList* traces) {
    ByteSource source;
    if (!source.OpenFile(path))
        return 0;
    return ReadAewSource(source, header, traces);
}

namespace {

// One channel record of an ".aew" file and its samples (c) into a new trace.
std::unique_ptr<QZ_WaveTrace> AewTrace(const AewHeader& a, const unsigned char* c, int channel) {
    // c must hold the 36-byte channel record and a.s samples after it, which the caller has read
    // in one piece.
    auto t = NewTraceOrThrow(a.s);
    TraceHeader& th = t->GetHeader();
    // ReadAewSource has refused a rate of 0 or less by now, so the division is defined.
    th.SAMPLE_INTERVAL = 1.0 / a.rate;
    th.DELAY = LoadLEFloat(c + 2);
    th.CHANNEL_NUMBER = static_cast<std::uint16_t>(channel);
    t->SetReceiverXyz(LoadLEFloat(c + 6), LoadLEFloat(c + 10), LoadLEFloat(c + 14));
    t->SetSourceXyz(a.x, a.y, a.z);
    th.SKEW = 0;
    // The pick time is a float: to the nearest sample, since truncating would lose one on most
    // picks written by the program itself (20 x 0.0005 x 2000 is 19.99...).
    th.PICKUP = static_cast<std::int32_t>(
        ToInteger(std::round(static_cast<double>(LoadLEFloat(c + 18)) * a.rate), INT32_MIN, INT32_MAX));
    th.AMPPICKUP = LoadLEFloat(c + 22);
    th.NSRATIO = LoadLEFloat(c + 26);
    th.P_POLARITY = I16(c + 30);
    th.FORMAT = 1;
    th.STACK = 1;
    th.DESCALING_FACTOR = LoadLEFloat(c + 32);
    for (int k = 0; k < a.s; ++k)
        t->GetSamples()[k] = I16(c + kAewChannelBytes + 2 * k);
    // The range is taken from the samples, so this has to follow the loop that fills them.
    t->UpdateRange(false);
    return t;
}

// The fixed header of an older AE event file: where its parts lie and what it says.
struct AeEventHeader {
    std::size_t signatureBytes = 8;
    // Zero-filled on purpose: with a 7-byte signature the eighth byte stays 0, so it can neither
    // select layout B nor announce gains.
    unsigned char signature[8] = {};
    // dataAt is known once the header block is read, while samplesBytes is set by
    // CheckAeEventCounts; ApplyAeEventGains needs both.
    std::uint64_t dataAt = 0, samplesBytes = 0;
    bool gains = false;
    int minimum = 0, maximum = 0;
    std::int32_t seconds = 0, microseconds = 0;
    int n = 0, s = 0, rate = 0, ae = 0;
    int date[3] = {}, time[3] = {};
};

// The signature and the header block, decoded (layout A or B); false after one report when the file
// is shorter than them.
bool ReadAeEventHeader(const ByteSource& source, ReadReporter& reporter, AeEventHeader& e) {
    // The parity of the file length tells the signature size, since the header blocks, samples,
    // channel records and gains all take an even number of bytes.
    const bool odd = source.Size() % 2 == 1;
    e.signatureBytes = odd ? 7 : 8;
    if (!source.ReadAt(0, e.signature, e.signatureBytes)) {
        reporter.Fail(0, "", source.Name() + ": shorter than an AE event header");
        return false;
    }
    const bool layoutB = e.signature[0] == '*' || e.signature[7] > '2';
    const std::size_t headerBytes = layoutB ? 56 : 48;
    unsigned char b[56] = {};
    if (!source.ReadAt(e.signatureBytes, b, headerBytes)) {
        reporter.Fail(static_cast<std::int64_t>(e.signatureBytes), "",
                      source.Name() + ": shorter than an AE event header");
        return false;
    }
    // Offsets in the block count from the end of the signature, so the same numbers serve
    // signatures of 7 and 8 bytes.
    e.minimum = I16(b + (layoutB ? 16 : 14));
    e.maximum = I16(b + (layoutB ? 18 : 16));
    e.seconds = I32(b + (layoutB ? 24 : 18));
    e.microseconds = I32(b + (layoutB ? 28 : 22));
    e.n = I16(b + (layoutB ? 32 : 26));
    e.s = I16(b + (layoutB ? 36 : 30));
    e.rate = I16(b + (layoutB ? 38 : 32));
    e.ae = I16(b + (layoutB ? 40 : 34));
    for (int k = 0; k < 3; ++k) {
        e.date[k] = I16(b + (layoutB ? 42 : 36) + 2 * k);
        e.time[k] = I16(b + (layoutB ? 48 : 42) + 2 * k);
    }
    // Files of odd length, and a range that says nothing, are 10-bit recordings.
    if ((!layoutB && odd) || e.minimum == e.maximum) {
        // A span of 1024 counts. It also keeps the divisor in ReadAeEventChannels from being zero
        // when both limits were equal.
        e.minimum = -512;
        e.maximum = 512;
    }
    // The samples start at 55 or 56 for layout A, and at 63 or 64 for layout B, depending on the
    // signature.
    e.dataAt = e.signatureBytes + headerBytes;
    e.gains = e.signature[7] >= '5';
    return true;
}

// The channel and sample counts (a sample count not above 0 taken from the file's length) checked
// against the file, and the rate; false after one report.
bool CheckAeEventCounts(const ByteSource& source, ReadReporter& reporter, AeEventHeader& e) {
    // This test must come first because the sample count below is found by dividing by the channel
    // count.
    if (e.n < 1) {
        reporter.Fail(static_cast<std::int64_t>(e.dataAt) - 24, "N", source.Name() + ": no channels");
        return false;
    }
    // The 64 bytes taken off are an 8-byte signature and a 56-byte block. A file of 16448 bytes
    // with 8 channels gives (16448 - 64) / 16 = 1024 samples.
    if (e.s < 1)
        e.s = static_cast<int>(std::clamp<std::int64_t>(
            (static_cast<std::int64_t>(source.Size()) - 64) / (2 * e.n), 0, INT32_MAX));
    // Computed in 64 bits, since the product of channels, samples and 2 can exceed an int.
    e.samplesBytes = 2u * static_cast<std::uint64_t>(e.n) * static_cast<std::uint64_t>(e.s);
    // The 24 bytes per channel are its 20-byte record and its 4-byte gain. Checking against the
    // file before the sample buffer is allocated keeps a damaged count from asking for more memory
    // than the file could fill.
    if (e.s < 1 || !source.Holds(e.dataAt, 1, e.samplesBytes) ||
        (e.gains && !source.Holds(e.dataAt + e.samplesBytes, e.n, 24))) {
        reporter.Fail(static_cast<std::int64_t>(e.dataAt), "S",
                      source.Name() + ": " + std::to_string(e.n) + " channels of " + std::to_string(e.s) +
                          " samples do not fit the file");
        return false;
    }
    // The rate becomes a divisor for the sample interval, so 0 must be turned away here.
    if (e.rate <= 0) {
        reporter.Fail(static_cast<std::int64_t>(e.dataAt) - 16, "rate",
                      source.Name() + ": sampling rate " + std::to_string(e.rate));
        return false;
    }
    return true;
}

FileHeader AeEventFileHeader(const AeEventHeader& e, const FileHeader& header, const std::string& path) {
    // Starts from the caller's header when traces are being appended; the texts and the start time
    // below are then replaced by those of this file.
    FileHeader h = FreshHeader(header);
    SetHeaderText(h.NOTE, Format("AEno=%d Time:%ld:%ld", e.ae, static_cast<long>(e.seconds),
                                 static_cast<long>(e.microseconds)));
    SetHeaderText(h.ACQUISITION_DATE, Format("%4d/%02d/%02d", e.date[0], e.date[1], e.date[2]));
    SetHeaderText(h.ACQUISITION_TIME, Format("%02d:%02d:%02d", e.time[0], e.time[1], e.time[2]));
    h.TIME_SEC_USEC[0] = static_cast<std::uint32_t>(e.seconds);
    h.TIME_SEC_USEC[1] = static_cast<std::uint32_t>(e.microseconds);
    SetHeaderText(h.TRACE_SORT, "ASCHNNO");
    SetHeaderText(h.TIMEUNITS, "Time(usec)");
    SetHeaderText(h.WAVEUNITS, "mV");
    SetHeaderText(h.COMMENTS, path);
    return h;
}

// Channels first .. last (1-based) into read, channelOf their numbers; false when the record would
// hold too many traces or the samples cannot be read.
bool ReadAeEventChannels(const ByteSource& source, const AeEventHeader& e, int traceCount, int first,
                         int last, TraceList& read, std::vector<int>& channelOf) {
    // One buffer holds one channel and is reused, and its size is also the distance between
    // channels in the file.
    std::vector<unsigned char> data(2u * static_cast<std::size_t>(e.s));
    // i counts from 0 while first and last count from 1, so a range of 3 to 5 reads i = 2, 3 and
    // 4. Channels before the range are passed over without being read.
    for (int i = 0; i < e.n && i + 1 <= last; ++i) {
        if (i + 1 < first)
            continue;
        // The limit covers the traces already in the record together with those read so far.
        if (traceCount + static_cast<int>(read.size()) >= kMaxTraces)
            return false;
        if (!source.ReadAt(e.dataAt + data.size() * i, data.data(), data.size()))
            return false;
        auto t = NewTraceOrThrow(e.s);
        TraceHeader& th = t->GetHeader();
        th.SAMPLE_INTERVAL = 1.0 / e.rate;
        th.CHANNEL_NUMBER = static_cast<std::uint16_t>(i);
        // No position is taken from the file, so the 1-based channel number stands in for z.
        t->SetReceiverXyz(0, 0, i + 1);
        th.FORMAT = 1;
        th.STACK = 1;
        // Spreads the recorded range over 1000 units: limits of -512 and 512 give 1000 / 1024,
        // about 0.977 per count. ReadAeEventHeader has made sure that the limits differ.
        th.DESCALING_FACTOR = 1000.0 / (e.maximum - e.minimum);
        for (int k = 0; k < e.s; ++k)
            t->GetSamples()[k] = I16(data.data() + 2 * k);
        t->UpdateRange(false);
        read.push_back(std::move(t));
        // Kept parallel to read, because a trace's place in the list is not its file channel when
        // the range starts after 1.
        channelOf.push_back(i);
    }
    return true;
}

// The gains after the channel records scale the traces read.
bool ApplyAeEventGains(const ByteSource& source, const AeEventHeader& e, TraceList& read,
                       const std::vector<int>& channelOf) {
    // The gains follow the samples and N channel records of 20 bytes. With samples from 64, 8
    // channels and 1024 samples they begin at 64 + 16384 + 160 = 16608.
    const std::uint64_t gainsAt = e.dataAt + e.samplesBytes + 20u * static_cast<std::uint64_t>(e.n);
    // The file channel, not k, selects the gain: when channels 3 to 5 were read, trace 0 uses the
    // gain at index 2.
    for (std::size_t k = 0; k < read.size(); ++k) {
        unsigned char g[4];
        if (!source.ReadAt(gainsAt + 4u * channelOf[k], g, 4))
            return false;
        read[k]->GetHeader().DESCALING_FACTOR *= LoadLEFloat(g);
    }
    return true;
}

} // namespace

int QZ_WaveDataAE::ReadAewSource(const ByteSource& source, FileHeader* header, TraceList* traces) {
    const std::string& path = source.Name();
    ReadReporter reporter(path);
    unsigned char b[kAewHeaderBytes];
    if (!source.ReadAt(0, b, sizeof b)) {
        reporter.Fail(0, "", path + ": shorter than an AE waveform header");
        return 0;
    }
    const AewHeader a = DecodeAewHeader(b);
    // A negative S is held at 0 here because the size is computed before the test that rejects it.
    // 1000 samples make 2036 bytes per trace.
    const std::uint64_t perTrace = kAewChannelBytes + 2u * static_cast<std::uint64_t>(std::max(a.s, 0));
    // Must precede the allocation and the reads below, as it bounds both by the real file size. A
    // file of 0 traces passes and changes the header alone.
    if (a.n < 0 || a.s < 0 || !source.Holds(kAewHeaderBytes, a.n, perTrace)) {
        reporter.Fail(4, "N",
                      path + ": " + std::to_string(a.n) + " traces of " + std::to_string(a.s) +
                          " samples do not fit the file");
        return 0;
    }
    if (a.rate <= 0) {
        reporter.Fail(8, "rate", path + ": sampling rate " + std::to_string(a.rate));
        return 0;
    }
    if (header->traceCount + a.n > kMaxTraces)
        return 0;
    // Work goes on in this copy, and *header is assigned after the last trace has been read, so
    // the early returns in between leave the caller's data untouched.
    FileHeader h = FreshHeader(*header);
    SetStartTexts(h, a.start);
    h.TIME_SEC_USEC[0] = static_cast<std::uint32_t>(a.seconds);
    h.TIME_SEC_USEC[1] = static_cast<std::uint32_t>(a.microseconds);
    SetHeaderText(h.TRACE_SORT, "ASCHNNO");
    SetHeaderText(h.TIMEUNITS, "Time(usec)");
    SetHeaderText(h.WAVEUNITS, "mm/s");
    SetHeaderText(h.NOTE, AewNote(a));
    // Carries the event values that WriteAewFile later recovers through HeaderFromComments.
    SetHeaderText(h.COMMENTS, AewComments(a));
    TraceList read;
    std::vector<unsigned char> c(perTrace);
    for (int i = 0; i < a.n; ++i) {
        if (!source.ReadAt(kAewHeaderBytes + perTrace * i, c.data(), perTrace))
            return 0;
        // Channel numbers count on from the traces already present: with 8 in the header the first
        // new one gets 8.
        auto t = AewTrace(a, c.data(), header->traceCount + i);
        if (a.s > 0) // a trace without samples is left out
            read.push_back(std::move(t));
    }
    // Counts the traces really kept, not a.n, since those without samples were dropped.
    h.traceCount = static_cast<std::int16_t>(header->traceCount + static_cast<int>(read.size()));
    *header = h;
    for (auto& t : read)
        traces->push_back(std::move(t));
    // Set once nothing can fail in this reader; ApplyEventRecord and Finish use it to find the
    // event's record in the engine's file.
    eventNumber = a.ae;
    return 1;
}

int QZ_WaveDataAE::ReadAeBinaryFile(const std::string& path, FileHeader* header, TraceList* traces, int first,
                                    int last) {
    ByteSource source;
    if (!source.OpenFile(path))
        return 0;
    return ReadAeBinarySource(source, header, traces, first, last);
}

int QZ_WaveDataAE::ReadAeBinarySource(const ByteSource& source, FileHeader* header, TraceList* traces,
                                      int first, int last) {
    ReadReporter reporter(source.Name());
    // A range of 0, 0 is the caller's way of asking for the channels from the start, here up to
    // 9999.
    if (first == 0 && last == 0) {
        first = 1;
        last = 9999;
    }
    AeEventHeader e;
    // The order matters: the count check needs the decoded block, and it may fill in the sample
    // count on which the reading below relies.
    if (!ReadAeEventHeader(source, reporter, e) || !CheckAeEventCounts(source, reporter, e))
        return 0;
    FileHeader h = AeEventFileHeader(e, *header, source.Name());
    TraceList read;
    std::vector<int> channelOf;
    if (!ReadAeEventChannels(source, e, header->traceCount, first, last, read, channelOf))
        return 0;
    if (e.gains && !ApplyAeEventGains(source, e, read, channelOf))
        return 0;
    // A range that meets none of the channels adds no traces but still counts as success.
    h.traceCount = static_cast<std::int16_t>(header->traceCount + static_cast<int>(read.size()));
    *header = h;
    for (auto& t : read)
        traces->push_back(std::move(t));
    eventNumber = e.ae;
    return 1;
}

// ---- Writing ----

int WriteAewFile(const std::string& path, const FileHeader* header, const TraceList* traces, int first,
                 int count) {
    // Without a positive count the whole trace is meant, so a start given along with it is
    // dropped.
    if (count <= 0)
        first = 0;
    const AewHeader a = HeaderFromComments(*header, *traces, count);
    return SaveThroughTemporary(path, [&](std::FILE* f) {
        unsigned char b[kAewHeaderBytes];
        EncodeAewHeader(a, b);
        if (std::fwrite(b, 1, sizeof b, f) != sizeof b)
            return 0;
        // The size is the same for each trace, as the reader steps through the file by a fixed
        // length.
        std::vector<unsigned char> c(kAewChannelBytes + 2u * static_cast<std::size_t>(a.s));
        for (int i = 0; i < a.n; ++i) {
            const QZ_WaveTrace& t = *(*traces)[i];
            const TraceHeader& th = t.GetHeader();
            // The buffer is reused, so without this a shorter trace would be followed by samples
            // of the one before.
            std::fill(c.begin(), c.end(), 0);
            // The trace's note may name its location index; otherwise its place in the list is
            // used.
            Put16(c.data(), IntKey(th.NOTE, "loc_ind=", i));
            // Samples before first are left out, so the window start moves on by their duration:
            // 200 samples at 0.0005 s add 0.1 s to the delay.
            PutFloat(c.data() + 2, static_cast<float>(first * th.SAMPLE_INTERVAL + th.DELAY));
            PutFloat(c.data() + 6, static_cast<float>(th.RECEIVER_LOCATION[0]));
            PutFloat(c.data() + 10, static_cast<float>(th.RECEIVER_LOCATION[1]));
            PutFloat(c.data() + 14, static_cast<float>(th.RECEIVER_LOCATION[2]));
            // The pick is stored relative to the new window start: a pick at sample 220 with first
            // 200 becomes 20 x 0.0005 = 0.01 s. A pick before the window is written as 0.
            PutFloat(c.data() + 18, static_cast<float>(std::max(0, th.PICKUP - first) * th.SAMPLE_INTERVAL));
            PutFloat(c.data() + 22, static_cast<float>(th.AMPPICKUP));
            PutFloat(c.data() + 26, static_cast<float>(th.NSRATIO));
            Put16(c.data() + 30, th.P_POLARITY);
            PutFloat(c.data() + 32, static_cast<float>(th.DESCALING_FACTOR));
            // Samples past the trace's end are written as 0.
            const float* v = t.GetSamples();
            // Values are cut toward zero and held inside int16, so an overdriven sample saturates
            // at 32767 instead of wrapping round to a negative one.
            for (int k = 0; k < a.s && v && first + k < t.GetSampleCount(); ++k)
                Put16(c.data() + kAewChannelBytes + 2 * k,
                      static_cast<std::int32_t>(ToInteger(v[first + k], -32768, 32767)));
            if (std::fwrite(c.data(), 1, c.size(), f) != c.size())
                return 0;
        }
        return 1;
    });
}

// ---- Locator ----

namespace {

// Peak-to-peak of the truncated samples from .. to - 1 inside the trace (from 30000 and -30000).
float PeakToPeak(const QZ_WaveTrace& t, std::int64_t from, std::int64_t to) {
    // A range without samples returns -60000. In PickAndLocate an empty noise window therefore
    // casts no doubt on a pick, while an empty signal window does if there is noise; in the second
    // pick such a trace falls below the 300 limit.
    float low = 30000.0f, high = -30000.0f;
    const std::int64_t end = std::min<std::int64_t>(to, t.GetSampleCount());
    for (std::int64_t i = std::max<std::int64_t>(from, 0); i < end && t.GetSamples(); ++i) {
        const float v = std::trunc(t.GetSample(i));
        low = std::min(low, v);
        high = std::max(high, v);
    }
    return high - low;
}

// A time as a sample index of the trace, toward zero, not below 0.
std::int64_t SampleOf(double seconds, double interval) {
    // At an interval of 0.0005 s a time of 0.01234 s gives 24.68 and so sample 24. A zero interval
    // yields infinity or NaN, which ToInteger turns into a limit or 0.
    return std::max<std::int64_t>(0, ToInteger(seconds / interval, INT32_MIN, INT32_MAX));
}

} // namespace

bool QZ_WaveDataAE::LoadPad(const std::string& padPath) {
    const AELocatorFactory factory = GetAELocatorFactory();
    if (!factory)
        return false;
    // The new locator is made and filled before the present one is given up, so a set-up that
    // cannot be read leaves the record with its old locator.
    std::unique_ptr<AELocator> fresh = factory();
    if (!fresh || !fresh->ReadPad(padPath))
        return false;
    // This destroys a locator loaded earlier, to which locator_ may still point, so the next line
    // has to redirect it at once.
    ownLocator_ = std::move(fresh);
    locator_ = ownLocator_.get();
    return true;
}

bool QZ_WaveDataAE::ApplyEventRecord(int sourceSensor) {
    if (!locator_ || !locator_->HasSensorSet())
        return false;
    AEEventValues e;
    locator_->ReadEventRecord(eventNumber, e);
    FileHeader& f = *GetFileHeader();
    // The wording is read again by HeaderFromComments, through "ype=", "M=" and the coordinate
    // keys. For an event neither detected nor with channels the comments stay as they were.
    if (e.type & 0x10)
        SetHeaderText(f.COMMENTS,
                      Format("Evt_type=%2d, detected M=%d, t0=%.4f, x=%.4f, y=%.4f, z=%.4f, CC=%.4f, "
                             "snr1=%.2f, snr2=%.2f, dX=%.2f, dY=%.2f, dZ=%.2f",
                             e.type, e.M, e.t0, e.x, e.y, e.z, e.CC, e.snr1, e.snr2, e.dX, e.dY, e.dZ));
    else if (e.M > 0)
        SetHeaderText(f.COMMENTS, Format("Evt_type=%1d, Located M=%d, t0=%.4f, x=%.4f, y=%.4f, z=%.4f",
                                         e.type, e.M, e.t0, e.x, e.y, e.z));
    // The event's own location serves as source unless the caller names a sensor, whose position
    // then replaces it for the traces below.
    double source[3] = {e.x, e.y, e.z};
    if (sourceSensor >= 0)
        locator_->GetSensorPosition(sourceSensor, source);
    for (int i = 0; i < GetTraceCount() && i < kAEEventEntries; ++i) {
        QZ_WaveTrace& t = *GetTrace(i);
        // An order entry outside the entries names no pick.
        const int c = e.order[i];
        if (c >= 0 && c < kAEEventEntries) {
            t.SetPickP(static_cast<int>(ToInteger(static_cast<double>(e.arrival[c]) * t.GetSampleRate(),
                                                  INT32_MIN, INT32_MAX)),
                       e.quality[c]);
            t.SetAmpPickup(e.amplitude[c]);
            t.SetPolarity(e.polarity[c]);
        }
        double r[3];
        // Sensor i belongs to trace i; beyond the set the locator gives zeros and an empty name.
        locator_->GetSensorPosition(i, r);
        t.SetReceiverXyz(r[0], r[1], r[2]);
        t.SetSourceXyz(source[0], source[1], source[2]);
        t.SetNote(locator_->GetSensorName(i));
    }
    return true;
}

// Passes the picks the traces hold now, up to the engine's 128 entries, and returns how many
// traces were passed. The engine's event should be cleared beforehand, as the callers do.
int QZ_WaveDataAE::PassAllPicks() {
    const int n = std::min(GetTraceCount(), kAEEventEntries);
    for (int p = 0; p < n; ++p)
        PassPick(p);
    return n;
}

// Called after the solution, so that the time is added to the solved event; writing it back to the
// engine lets StoreEvent save both together.
AEEventValues QZ_WaveDataAE::TimedEvent() {
    AEEventValues e = locator_->GetEvent();
    FillEventTime(e);
    locator_->SetEvent(e);
    return e;
}

// Needs a locator, which the public methods have checked. The weight handed over is the S/N times
// the size of the sensor factor: factor -0.5 and S/N 8 give 4, and a factor of 0 gives no weight.
void QZ_WaveDataAE::PassPick(int p) {
    QZ_WaveTrace& t = *GetTrace(p);
    const float quality = std::fabs(locator_->GetSensorFactor(p)) * static_cast<float>(t.GetSnRatio());
    double r[3];
    locator_->GetSensorPosition(p, r);
    t.SetReceiverXyz(r[0], r[1], r[2]);
    float delay = 0;
    const float amplitude = MeasurePickAmplitude(t, t.GetPickP(), &delay);
    // Travel time is unknown before a solution and goes in as 0. Polarity is held to -1, 0 or 1,
    // which also makes the narrowing to 8 bits harmless.
    locator_->SetPick(static_cast<float>(t.GetPickTimeP()), amplitude, 0.0f, quality,
                      static_cast<std::int8_t>(std::clamp(t.GetPolarity(), -1, 1)), p);
}

void QZ_WaveDataAE::FillEventTime(AEEventValues& e) const {
    const FileHeader& f = *GetFileHeader();
    // sscanf leaves unmatched parts alone, so a missing or malformed text gives zeros from the
    // point where it stops matching. The fraction in "12:34:56.78" is dropped.
    int d[3] = {0, 0, 0}, c[3] = {0, 0, 0};
    std::sscanf(HeaderText(f.ACQUISITION_DATE).c_str(), "%4d/%2d/%2d", &d[0], &d[1], &d[2]);
    std::sscanf(HeaderText(f.ACQUISITION_TIME).c_str(), "%2d:%2d:%2d", &c[0], &c[1], &c[2]);
    // The event stores the year less 1900 in one byte, so 2015 becomes 115. A year of 1900 or less
    // is taken as already reduced.
    if (d[0] > 1900)
        d[0] -= 1900;
    e.year = static_cast<std::uint8_t>(d[0]);
    e.month = static_cast<std::uint8_t>(d[1]);
    e.day = static_cast<std::uint8_t>(d[2]);
    e.hour = static_cast<std::uint8_t>(c[0]);
    e.minute = static_cast<std::uint8_t>(c[1]);
    e.second = static_cast<std::uint8_t>(c[2]);
    e.seconds = static_cast<std::int32_t>(f.TIME_SEC_USEC[0]);
    e.microseconds = static_cast<std::int32_t>(f.TIME_SEC_USEC[1]);
}

// Entry k belongs to trace order[k], so arrivals and residuals are indexed by entry but traces by
// c. residuals must have room for the given number of entries.
void QZ_WaveDataAE::ApplySources(const AEEventValues& e, const float* residuals, int entries) {
    for (int k = 0; k < entries && k < kAEEventEntries; ++k) {
        const int c = e.order[k];
        if (c < 0 || c >= GetTraceCount())
            continue;
        SetSource(*this, c, e.x, e.y, e.z, e.magnitude);
        // A residual is the picked less the computed arrival, so taking it off leaves the computed
        // one: 0.0145 - 0.0005 = 0.0140.
        GetTrace(c)->SetModelArrival(e.arrival[k] - residuals[k]);
    }
}

const AEEventValues* QZ_WaveDataAE::Finish(bool save) {
    // A negative event number means there is no record to store to, and saving is passed over
    // without a report.
    if (save && eventNumber >= 0)
        locator_->StoreEvent(eventNumber);
    event_ = locator_->GetEvent();
    // Points to a member, so the result lives as long as the record and is overwritten by the next
    // locating call.
    return &event_;
}

namespace {
int EntriesOf(const QZ_WaveData& d) {
    return std::min(d.GetTraceCount(), kAEEventEntries);
}
} // namespace

// Works from the picks already on the traces and leaves them as they are. Clearing, passing,
// solving and time-stamping must follow in this order, since each works on the engine's one
// current event.
const AEEventValues* QZ_WaveDataAE::LocateFromPicks(bool save) {
    if (!locator_)
        return nullptr;
    locator_->ClearEvent();
    const int n = PassAllPicks();
    float residuals[kAEEventEntries] = {};
    locator_->Locate(residuals);
    const AEEventValues e = TimedEvent();
    const int method = locator_->GetLocationMethod();
    // The number of channels used tells whether the solution counts, not the return value of
    // Locate. Below 5 the traces keep their old sources and the comments say "Unlocated".
    if (e.M >= 5) {
        ApplySources(e, residuals, n);
        SetHeaderText(GetFileHeader()->COMMENTS,
                      Format("Located M=%d, t0=%.4f, x=%.4f, y=%.4f, z=%.4f, Method=%d", e.M, e.t0, e.x, e.y,
                             e.z, method));
    } else {
        SetHeaderText(GetFileHeader()->COMMENTS, Format("Unlocated M=%d, Method=%d", e.M, method));
    }
    return Finish(save);
}

const AEEventValues* QZ_WaveDataAE::PickAndLocate(int first, int last, int reserved, bool save) {
    if (!locator_)
        return nullptr;
    float residuals[kAEEventEntries] = {};
    PickAndLocateInto(first, last, residuals);
    // Read again from the engine, since PickAndLocateInto may have solved several times and leaves
    // the last result there.
    AEEventValues e = locator_->GetEvent();
    const int n = EntriesOf(*this);
    // Picks whose noise before them is as large as the signal after them make the solution doubtful.
    if (e.M > 3) {
        const int W = last - first;
        int doubtful = 0;
        for (int k = 0; k < e.M && k < kAEEventEntries; ++k) {
            const int c = e.order[k];
            if (c < 0 || c >= GetTraceCount())
                continue;
            const QZ_WaveTrace& t = *GetTrace(c);
            // p is the computed arrival, the pick less its residual, and o the origin time: the
            // noise is measured from o to p, the signal over at most 100 samples from p.
            const std::int64_t p = SampleOf(e.arrival[k] - residuals[k], t.GetSampleInterval());
            const std::int64_t o = SampleOf(e.t0, t.GetSampleInterval());
            // The limit is half the signal: with a signal of 200 peak to peak, noise of 120 makes
            // the pick doubtful and noise of 90 does not.
            if (PeakToPeak(t, o, p) > 0.5f * PeakToPeak(t, p, std::min<std::int64_t>(p + 100, W)))
                ++doubtful;
        }
        // Rejects the solution when fewer than 4 sound picks remain: of 6 channels, 2 may be
        // doubtful but not 3. M = 0 marks it as not located, and SetEvent below hands that on to
        // the engine and so to the stored record.
        if (doubtful > e.M - 4)
            e.M = 0;
    }
    FillEventTime(e);
    locator_->SetEvent(e);
    if (e.M > 4) {
        ApplySources(e, residuals, n);
        SetHeaderText(GetFileHeader()->COMMENTS,
                      Format("Located M=%d, t0=%.4f, x=%.4f, y=%.4f, z=%.4f", e.M, e.t0, e.x, e.y, e.z));
    }
    (void)reserved;
    return Finish(save);
}

// Picks, solves, picks the leftover channels again and solves once more, then calls itself with a
// later start if too few channels fit. The event and the residuals of the last pass are what the
// caller gets.
void QZ_WaveDataAE::PickAndLocateInto(int first, int last, float* residuals) {
    const int W = last - first;
    const int n = EntriesOf(*this);
    locator_->ClearEvent();
    for (int p = 0; p < n; ++p) {
        OnsetPickSettings s;
        s.trace = p;
        s.firstSample = first;
        s.lastSample = last;
        s.order = locator_->GetPickingParameter();
        // Has to run before PassPick, which takes the pick, S/N and polarity from the trace.
        PickTraceOnset(*this, s);
        PassPick(p);
    }
    // A repeated pass gets the same array, so the residuals of the pass before must go.
    std::fill(residuals, residuals + kAEEventEntries, 0.0f);
    locator_->Locate(residuals);
    AEEventValues e = locator_->GetEvent();
    // Channels the solution left out get a second pick after their predicted arrival.
    if (e.M > 4 && e.M < GetTraceCount()) {
        int repicked = 0;
        // The entries from M on are the channels outside the solution. Their quality and polarity
        // are zeroed first, so a channel that is skipped or not picked again stays without weight.
        for (int k = e.M; k < n; ++k) {
            e.quality[k] = 0;
            e.polarity[k] = 0;
            const int c = e.order[k];
            if (c < 0 || c >= GetTraceCount())
                continue;
            QZ_WaveTrace& t = *GetTrace(c);
            // A trace whose samples span less than 300 counts is too weak to be worth a second
            // pick.
            if (PeakToPeak(t, 0, W) < 300.0f)
                continue;
            const std::int64_t start = SampleOf(e.arrival[k] - residuals[k], t.GetSampleInterval());
            const std::int64_t left = t.GetSampleCount() - start;
            // The search stops 24 samples before the trace's end, so 152 samples left still allow
            // a window of 128.
            if (left < 152)
                continue;
            if (PickArAic(t, static_cast<int>(start),
                          static_cast<int>(std::min<std::int64_t>(W, left - 24))) > 0) {
                e.arrival[k] = static_cast<float>(t.GetPickTimeP());
                e.quality[k] = static_cast<float>(t.GetSnRatio());
                e.polarity[k] = static_cast<std::int8_t>(std::clamp(t.GetPolarity(), -1, 1));
                ++repicked;
            }
        }
        locator_->SetEvent(e);
        // Without a new pick another solution would start from nothing new, so it is made just
        // when one was found.
        if (repicked > 0)
            locator_->Locate(residuals);
    }
    // Too few channels: once more with a later window, while it keeps most of the record (a step
    // of at least one sample, so that the windows always move on).
    const int fewest = GetTraceCount() > 20 ? 8 : 5;
    // A tenth of the present window, which shrinks with each pass: from 0 to 2000 the starts can
    // be 0, 200, 380, 542, 687, 818 and 936, where 0.7 x 1064 = 744.8 no longer exceeds the start
    // and the retries end.
    const int step = static_cast<int>(0.1 * W);
    if (locator_->GetEvent().M < fewest && 0.7 * W > first && step >= 1)
        PickAndLocateInto(first + step, last, residuals);
}

const AEEventValues* QZ_WaveDataAE::LocateHypocenter(int first, int last, int reserved, bool save) {
    if (!locator_)
        return nullptr;
    // Replaces the picks on the traces before they are passed on; the third argument is a length,
    // not an end sample.
    AutoPick(*this, first, last - first);
    locator_->ClearEvent();
    const int n = PassAllPicks();
    float residuals[kAEEventEntries] = {};
    // The opposite-pair method gives travel times: the computed arrival is t0 plus the travel time.
    float travel[kAEEventEntries] = {};
    locator_->LocateByOppositePairs(travel);
    const AEEventValues e = TimedEvent();
    // Worked example: t0 0.010 and travel time 0.004 predict 0.014, so a pick at 0.0145 has a
    // residual of 0.0005. Entries from the seventh on keep 0, and ApplySources then gives them
    // their picked arrival as the model arrival.
    for (int k = 0; k < 6 && k < n; ++k)
        residuals[k] = e.arrival[k] - (e.t0 + travel[k]);
    SetHeaderText(GetFileHeader()->COMMENTS,
                  Format("Located M=%d, t0=%.4f, x=%.4f, y=%.4f, z=%.4f", e.M, e.t0, e.x, e.y, e.z));
    // Four channels are enough here, against five in the other two locating methods.
    if (e.M > 3)
        ApplySources(e, residuals, n);
    (void)reserved;
    return Finish(save);
}

int QZ_WaveDataAE::DrawEventLabel(platform::DC& dc, int, int y) {
    if (!locator_ || GetTraceCount() == 0)
        return 0;
    // Shows the engine's current event, which need not be the one last returned by a locating
    // method. With 3 channels or fewer no label is drawn, but the result is still 1.
    const AEEventValues e = locator_->GetEvent();
    if (e.M > 3) {
        std::string label =
            Format("%d: S:(%d %d %d)(%5.1f) V:(%3.1f %3.1f %3.1f) M=%d     ", eventNumber,
                   static_cast<int>(ToInteger(e.x, INT32_MIN, INT32_MAX)),
                   static_cast<int>(ToInteger(e.y, INT32_MIN, INT32_MAX)),
                   static_cast<int>(ToInteger(e.z, INT32_MIN, INT32_MAX)), e.t0, e.V[0], e.V[1], e.V[2], e.M);
        // The blanks at the end of the format overwrite the rest of a longer earlier label; the
        // text is cut to 63 characters.
        if (label.size() > 63)
            label.resize(63);
        dc.TextOut(2000, y - 1000, label);
    }
    return 1;
}
