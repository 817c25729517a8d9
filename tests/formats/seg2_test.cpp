// SEG-2: the recorder file written by another program against its sample columns, files built byte by
// byte from the layout (20-bit code, damaged tables and length words), and the writer's round trips.

#include "formats/seg2.h"

#include "core/byte_order.h"
#include "core/time_calendar.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

using kelmu_test::DataPath;
using kelmu_test::TempFolder;

namespace {

// Both the sample-column test and the damage sweep read this file through DataPath("seg2", ...).
// The sweep carries byte offsets worked out for it, so a different file here needs new offsets
// there.
const char* const kFixture = "20130107_103041000.CET.3c.cont.0.seg2";

// ---- Files built from the layout ----

void Put16(std::vector<unsigned char>& b, std::size_t at, unsigned v) {
    // Low byte first, written over bytes that already exist: the vector must be sized before the
    // call, since nothing here grows it or checks the range. 0x3A55 lands as 0x55, 0x3A.
    b[at] = static_cast<unsigned char>(v);
    b[at + 1] = static_cast<unsigned char>(v >> 8);
}
void Put32(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k)
        b[at + k] = static_cast<unsigned char>(v >> (8 * k));
}
// The length word counts itself, the text and the closing zero, hence the 3. "LINE_ID a" has 9
// characters, so the word is 12 and the next string starts 12 bytes further on.
void AddString(std::vector<unsigned char>& b, const std::string& s) {
    const std::size_t at = b.size();
    b.resize(at + 2 + s.size() + 1, 0);
    Put16(b, at, static_cast<unsigned>(s.size() + 3));
    std::memcpy(b.data() + at + 2, s.data(), s.size());
}

// The sample count is kept apart from the data bytes, and nothing ties the two together. A test
// that fills this by hand must set code, samples and data so that they agree, as the 20-bit test
// does.
struct BuiltTrace {
    std::vector<std::string> strings;
    int code = 1;
    std::uint32_t samples = 0;
    std::vector<unsigned char> data;
};

// Two bytes per value. The mask keeps the low 16 bits, so -1 is stored as 0xFFFF, its two's
// complement form.
std::vector<unsigned char> Int16Data(const std::vector<int>& v) {
    std::vector<unsigned char> b(2 * v.size());
    for (std::size_t i = 0; i < v.size(); ++i)
        Put16(b, 2 * i, static_cast<unsigned>(v[i]) & 0xFFFF);
    return b;
}

// Lays out a 32-byte file block, one 4-byte pointer per trace, the file strings, then for each
// trace a 32-byte descriptor, its strings and its samples. No padding is added. With one trace and
// no strings, the trace starts at 32 + 4 + 2 = 38, its block is 34 bytes long and its samples
// start at 72.
std::vector<unsigned char> BuildSeg2(const std::vector<std::string>& fileStrings,
                                     const std::vector<BuiltTrace>& traces) {
    std::vector<unsigned char> b(32 + 4 * traces.size(), 0);
    Put16(b, 0, 0x3A55);
    Put16(b, 2, 1);
    Put16(b, 4, static_cast<unsigned>(4 * traces.size()));
    Put16(b, 6, static_cast<unsigned>(traces.size()));
    for (const std::string& s : fileStrings)
        AddString(b, s);
    // A zero length word ends the string list. The trace blocks below close their lists in the
    // same way.
    b.resize(b.size() + 2, 0);
    for (std::size_t i = 0; i < traces.size(); ++i) {
        const std::size_t at = b.size();
        // The pointer can be filled in only now, because where a trace starts depends on the
        // strings and samples of the traces before it.
        Put32(b, 32 + 4 * i, static_cast<std::uint32_t>(at));
        b.resize(at + 32, 0);
        Put16(b, at, 0x4422);
        for (const std::string& s : traces[i].strings)
            AddString(b, s);
        b.resize(b.size() + 2, 0);
        // The block size covers the descriptor and the strings with their closing word, not the
        // samples. It is therefore taken after the strings and before the data is appended, and
        // start plus block size gives the first sample byte.
        Put16(b, at + 2, static_cast<unsigned>(b.size() - at));
        Put32(b, at + 4, static_cast<std::uint32_t>(traces[i].data.size()));
        Put32(b, at + 8, traces[i].samples);
        b[at + 12] = static_cast<unsigned char>(traces[i].code);
        b.insert(b.end(), traces[i].data.begin(), traces[i].data.end());
    }
    return b;
}

// The code stays at its default of 1, which matches the two-byte data, and the count comes from
// the values, so a trace made here is consistent until a test damages it.
BuiltTrace Int16Trace(const std::vector<int>& v, std::vector<std::string> strings = {}) {
    BuiltTrace t;
    t.strings = std::move(strings);
    t.samples = static_cast<std::uint32_t>(v.size());
    t.data = Int16Data(v);
    return t;
}

// A record with contents a failed read must leave alone.
void Mark(QZ_WaveData& r) {
    r.Clear(false);
    // An ASSERT in a helper returns from the helper alone, and needs it to return void. The
    // calling test goes on after a failure here.
    ASSERT_EQ(r.CreateTraces(2, 7), 1);
    r.GetTraceSamples(1)[3] = 42.0f;
    SetHeaderText(r.GetFileHeader()->NOTE, "marked");
}
// The trace count is tested first, as the sample access further on needs a second trace to exist.
// Shape, one sample and the note are checked together, so a read that clears, resizes or refills
// the record before failing shows up.
bool Marked(const QZ_WaveData& r) {
    return r.GetTraceCount() == 2 && r.GetTraceSampleCount(0) == 7 && r.GetTraceSamples(1)[3] == 42.0f &&
           HeaderText(r.GetFileHeader()->NOTE) == "marked";
}

// A record of three traces with every field the writer carries.
void MakeRecord(QZ_WaveData& r, int samples) {
    r.Clear(false);
    ASSERT_EQ(r.CreateTraces(3, samples), 1);
    FileHeader& f = *r.GetFileHeader();
    SetHeaderText(f.ACQUISITION_DATE, "2024/03/05");
    SetHeaderText(f.ACQUISITION_TIME, "12:34:56");
    SetHeaderText(f.TRACE_SORT, "AS_ACQUIRED");
    SetHeaderText(f.UNITS, "METERS");
    SetHeaderText(f.NOTE, "a note");
    SetHeaderText(f.INSTRUMENT, "gone after saving");
    SetHeaderText(f.TIMEUNITS, "Time(msec)");
    SetHeaderText(f.WAVEUNITS, "mV");
    SetHeaderText(f.COMMENTS, "AE#=12, M=6");
    SetHeaderText(f.RCV_NOTE, "rcv");
    SetHeaderText(f.idCode, "abc");
    f.NUMBER_SOURCES = 2;
    f.NUMBER_RECEIVERS = -3;
    f.ROTATION[0] = 45;
    f.ROTATION[1] = -7;
    // Above 2147483647, the largest signed 32-bit value, so the seconds survive only if they are
    // handled as unsigned all the way. The microseconds are the largest valid ones, which makes
    // the half-second shift in the folder test carry into the seconds.
    f.TIME_SEC_USEC[0] = 4000000000u;
    f.TIME_SEC_USEC[1] = 999999u;
    for (int i = 0; i < 3; ++i) {
        QZ_WaveTrace& t = *r.GetTrace(i);
        TraceHeader& h = t.GetHeader();
        // Deliberately not the trace's position: the round trip expects 0, 1, 2 back, not 10, 11,
        // 12.
        h.CHANNEL_NUMBER = static_cast<std::uint16_t>(10 + i);
        h.DELAY = 0.25 * i;
        h.DESCALING_FACTOR = 1.5e-3 * (i + 1);
        SetHeaderText(h.LINE_ID, "line " + std::to_string(i));
        t.SetReceiverXyz(1.5 + i, -2.25, 3.125);
        t.SetSourceXyz(-4.5, 5.75, 6.0 + i);
        h.SAMPLE_INTERVAL = 0.002;
        h.SKEW = 0.5;
        h.STACK = static_cast<std::int16_t>(i + 1);
        h.PICKUP = 150 + i;
        h.PICKUP_S = 50;
        // Trace 1 alone gets a negative amplitude. P_POLARITY is not set here, so the -1 and 1
        // expected after reading can come only from the sign of this value.
        h.AMPPICKUP = i == 1 ? -0.5 : 12.25;
        h.NSRATIO = 3.5;
        SetHeaderText(h.NOTE, "trace note " + std::to_string(i));
        h.DRAW_SIZE_FACTOR = 2.0;
        SetHeaderText(h.UNIT, "mm/s");
        // A Julian date, whose days begin at noon: 2460375.0 is 2024/03/05 12:00:00, the time in
        // the start line expected of the round trip. Each further trace begins 0.125 day, or three
        // hours, later.
        h.TIME_BEGIN = 2460375.0 + 0.125 * i;
        // Values stay within about 8008 either way and so fit 16 bits, but most have a fraction:
        // for trace 0, k = 1 gives -7 * 1000.75 = -7005.25. This lets the round trip tell the
        // truncating integer codes from the float code.
        for (int k = 0; k < samples; ++k)
            t.GetSamples()[k] = static_cast<float>((k % 17 - 8) * 1000.75 + i);
    }
}

// A missing file gives three empty columns and no error, so callers must check the size before
// indexing. A row counts only when all three numbers are read, which keeps the columns equally
// long.
std::vector<std::vector<double>> DatColumns() {
    std::ifstream in(DataPath("seg2", "20130107_103041000.CET.3c.cont.0.DAT"));
    std::vector<std::vector<double>> columns(3);
    double a, b, c;
    while (in >> a >> b >> c) {
        columns[0].push_back(a);
        columns[1].push_back(b);
        columns[2].push_back(c);
    }
    return columns;
}

} // namespace

TEST(Seg2, RecorderFileAgainstItsSampleColumns) {
    QZ_WaveDataSeg2 r;
    // The 1 replaces what the record holds, where 0 would append, and 0, 0 sets no limits on the
    // traces. The layout test below shows a range, counted from 1 with both ends included.
    ASSERT_EQ(r.Read(DataPath("seg2", kFixture), 1, 0, 0), 1);
    ASSERT_EQ(r.GetTraceCount(), 3);
    const FileHeader& f = *r.GetFileHeader();
    EXPECT_EQ(HeaderText(f.ACQUISITION_DATE), "07/JAN/2013");
    // ACQUISITION_TIME_UTC and ACQUISITION_TIME_MICROSECONDS follow in the file and are other keywords.
    EXPECT_EQ(HeaderText(f.ACQUISITION_TIME), "10:30:41");
    EXPECT_EQ(HeaderText(f.UNITS), "METERS");
    EXPECT_EQ(HeaderText(f.INSTRUMENT), "DMT_VIPA_01-0000143912a3");
    EXPECT_EQ(HeaderText(f.TIMEUNITS), "Time(sec)");
    EXPECT_EQ(HeaderText(f.WAVEUNITS), " ");
    // The recorder's traces carry no start time: no "Start:" of 4713 BC, the note "Comment" alone.
    EXPECT_EQ(HeaderText(f.NOTE), "Comment");
    const double descale[3] = {2.17378e-05, 2.19941e-05, 2.14815e-05};
    const auto columns = DatColumns();
    // This guards the indexing below, where k runs to 1999. Checking one column is enough because
    // the three grow together.
    ASSERT_EQ(columns[0].size(), 2000u);
    for (int i = 0; i < 3; ++i) {
        const QZ_WaveTrace& t = *r.GetTrace(i);
        EXPECT_EQ(t.GetHeader().CHANNEL_NUMBER, i + 1);
        EXPECT_EQ(t.GetHeader().FORMAT, 2);
        EXPECT_DOUBLE_EQ(t.GetSampleInterval(), 0.001);
        EXPECT_DOUBLE_EQ(t.GetDescale(), descale[i]);
        ASSERT_EQ(t.GetSampleCount(), 2000);
        for (int k = 0; k < 2000; ++k) {
            // The columns carry eight decimals of counts times the factor, in thousandths (the
            // program that wrote them scales the factor by 1000) and through a float factor.
            const double v = t.GetSample(k) * t.GetDescale() * 1000.0;
            // The absolute part covers the rounding to eight decimals, at most 5e-9, and the
            // relative part covers the float factor, whose error grows with the value.
            ASSERT_NEAR(v, columns[i][k], 6e-9 + 2.5e-7 * std::fabs(v)) << i << " " << k;
            // Undoes the scaling and asks for the exact count. One count is about 0.0217 in the
            // columns, far above their rounding, so round() recovers the whole number.
            ASSERT_EQ(t.GetSample(k), std::round(columns[i][k] / (t.GetDescale() * 1000.0))) << i << " " << k;
        }
    }
}

TEST(Seg2, KeywordsMatchWhole) {
    FileHeader h;
    // The strings after this one begin with a known keyword but go on with more characters.
    // Matching by prefix would let them overwrite the time or fill NOTE.
    ParseSeg2FileKeyword("ACQUISITION_TIME 10:30:41", &h);
    for (const char* other : {"ACQUISITION_TIME_UTC 09:30:41", "ACQUISITION_TIME_MICROSECONDS 0",
                              "ACQUISITION_TIMEX 1", "NOTEBOOK x"})
        ParseSeg2FileKeyword(other, &h);
    EXPECT_EQ(HeaderText(h.ACQUISITION_TIME), "10:30:41");
    EXPECT_EQ(HeaderText(h.NOTE), "");
    // Lower case matches as well. Just one blank separates keyword and value, so the second blank
    // belongs to the text.
    ParseSeg2FileKeyword("note  two blanks", &h);
    EXPECT_EQ(HeaderText(h.NOTE), " two blanks");
    // ROTATION is clamped to the 16-bit range, so 99999 becomes 32767. TIME_SEC_USEC below behaves
    // differently: a value out of range is dropped and the earlier one stays.
    ParseSeg2FileKeyword("ROTATION 99999 -12", &h);
    EXPECT_EQ(h.ROTATION[0], 32767);
    EXPECT_EQ(h.ROTATION[1], -12);
    ParseSeg2FileKeyword("TIME_SEC_USEC 4294967295 999999", &h);
    EXPECT_EQ(h.TIME_SEC_USEC[0], 4294967295u);
    EXPECT_EQ(h.TIME_SEC_USEC[1], 999999u);
    // Values outside the fields are not taken.
    ParseSeg2FileKeyword("TIME_SEC_USEC 4294967296 1000000", &h);
    EXPECT_EQ(h.TIME_SEC_USEC[0], 4294967295u);
    EXPECT_EQ(h.TIME_SEC_USEC[1], 999999u);

    QZ_WaveTrace t(4);
    ParseSeg2TraceKeyword("AMPPICKUP -0.5", &t);
    EXPECT_EQ(t.GetHeader().P_POLARITY, -1);
    // Zero has no sign, so the polarity from the earlier -0.5 is kept and not reset.
    ParseSeg2TraceKeyword("AMPPICKUP 0", &t);
    EXPECT_EQ(t.GetHeader().P_POLARITY, -1);
    ParseSeg2TraceKeyword("AMPPICKUP 2", &t);
    EXPECT_EQ(t.GetHeader().P_POLARITY, 1);
    ParseSeg2TraceKeyword("RECEIVER_LOCATION 1 2 3", &t);
    // A list that is too short sets the coordinates it lacks to 0, so the 2 and 3 of the string
    // before must not linger.
    ParseSeg2TraceKeyword("RECEIVER_LOCATION 7", &t);
    EXPECT_EQ(t.GetHeader().RECEIVER_LOCATION[0], 7.0);
    EXPECT_EQ(t.GetHeader().RECEIVER_LOCATION[1], 0.0);
    // Clamped to 2^31 - 1, and the number after it is still parsed.
    ParseSeg2TraceKeyword("PICKUP 99999999999 12", &t);
    EXPECT_EQ(t.GetHeader().PICKUP, 2147483647);
    EXPECT_EQ(t.GetHeader().PICKUP_S, 12);
    ParseSeg2TraceKeyword("UNITS_OF_TIME s", &t);
    ParseSeg2TraceKeyword("UNIT millimetres", &t);
    EXPECT_EQ(HeaderText(t.GetHeader().UNIT), "millime");
}

TEST(Seg2, TwentyBitCodeIsOnesComplement) {
    // Exponent word 0x0021, mantissas 1000, -1000, 3, -32768; then a group of two samples.
    std::vector<unsigned char> data(20, 0);
    // Each group is 10 bytes: an exponent word and four mantissas. The exponents are 4-bit fields
    // from the low end, so 0x0021 gives 1, 2, 0, 0. A negative mantissa has 1 added before
    // scaling: 1000 * 2 = 2000, (-1000 + 1) * 4 = -3996, 3 stays 3, and -32768 becomes -32767.
    Put16(data, 0, 0x0021);
    const int m[4] = {1000, -1000, 3, -32768};
    for (int k = 0; k < 4; ++k)
        Put16(data, 2 + 2 * k, static_cast<unsigned>(m[k]) & 0xFFFF);
    // In the second group the exponents are 0, 15, 0, 0. Mantissa -1 is ones' complement zero, so
    // sample 4 is 0 whatever its exponent. Six samples still take two whole groups, 20 bytes, with
    // the last two mantissas unused.
    Put16(data, 10, 0x00F0);
    Put16(data, 12, static_cast<unsigned>(-1) & 0xFFFF);
    Put16(data, 14, static_cast<unsigned>(-2) & 0xFFFF);
    BuiltTrace t;
    t.code = 3;
    t.samples = 6;
    t.data = data;
    TempFolder folder;
    kelmu_test::WriteBytes(folder / "c3.sg2", BuildSeg2({}, {t}));
    QZ_WaveDataSeg2 r;
    ASSERT_EQ(r.Read(folder / "c3.sg2", 1, 0, 0), 1);
    const float want[6] = {2000, -3996, 3, -32767, 0, -1 * 32768.0f + 32768.0f - 32768.0f};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(r.GetTraceSamples(0)[k], want[k]) << k;
    EXPECT_EQ(r.GetTraceSamples(0)[5], -32768.0f); // -2 + 1 times 2^15
    EXPECT_EQ(r.GetTrace(0)->GetHeader().FORMAT, 3);
}

TEST(Seg2, LayoutCasesOfBuiltFiles) {
    TempFolder folder;
    std::vector<BuiltTrace> ten;
    for (int i = 0; i < 10; ++i)
        ten.push_back(Int16Trace({i, -i, 100 * i}));
    // Index 4 is the fifth trace in the file, the last of the range read below. Its own
    // CHANNEL_NUMBER must win over its position, and its zero interval must not be used as it
    // stands.
    ten[4].strings = {"CHANNEL_NUMBER 77", "SAMPLE_INTERVAL 0"};
    ten[2].strings = {"SAMPLE_INTERVAL 0.25"};
    kelmu_test::WriteBytes(folder / "ten.sg2", BuildSeg2({"ACQUISITION_DATE 2020/01/02"}, ten));
    QZ_WaveDataSeg2 r;
    // Traces 3 to 5 are the built ones at indices 2, 3 and 4. The first two have no channel string
    // and so take their position in the file, 3 and 4, not their place in the record.
    ASSERT_EQ(r.Read(folder / "ten.sg2", 1, 3, 5), 1);
    ASSERT_EQ(r.GetTraceCount(), 3);
    EXPECT_EQ(r.GetTrace(0)->GetHeader().CHANNEL_NUMBER, 3);
    EXPECT_EQ(r.GetTrace(1)->GetHeader().CHANNEL_NUMBER, 4);
    EXPECT_EQ(r.GetTrace(2)->GetHeader().CHANNEL_NUMBER, 77);
    EXPECT_DOUBLE_EQ(r.GetTraceSampleInterval(0), 0.25);
    EXPECT_DOUBLE_EQ(r.GetTraceSampleInterval(1), 0.01); // no SAMPLE_INTERVAL string
    EXPECT_DOUBLE_EQ(r.GetTraceSampleInterval(2), 1.0);  // SAMPLE_INTERVAL 0
    EXPECT_EQ(r.GetTraceSamples(2)[2], 400.0f);
    EXPECT_EQ(HeaderText(r.GetFileHeader()->ACQUISITION_DATE), "2020/01/02");

    // Appending keeps the header and numbers the new traces by the file.
    SetHeaderText(r.GetFileHeader()->ACQUISITION_DATE, "kept");
    // Trace 10 joins the three already held. Its number is 10, from the file, although it is the
    // fourth in the record.
    ASSERT_EQ(r.Read(folder / "ten.sg2", 0, 10, 10), 1);
    ASSERT_EQ(r.GetTraceCount(), 4);
    EXPECT_EQ(HeaderText(r.GetFileHeader()->ACQUISITION_DATE), "kept");
    EXPECT_EQ(r.GetTrace(3)->GetHeader().CHANNEL_NUMBER, 10);

    // Big-endian SEG-2 is not read, quietly.
    std::vector<unsigned char> big = BuildSeg2({}, {Int16Trace({1})});
    // The signature now reads 0x3A, 0x55, the order of a big-endian file, while the rest stays
    // little-endian. The signature alone has to make the read give up.
    std::swap(big[0], big[1]);
    kelmu_test::WriteBytes(folder / "big.sg2", big);
    // Capturing starts before the read so that a report would be seen. The empty text checked
    // below is what "quietly" means: an unknown format is not treated as a damaged file.
    kelmu_test::ReportCapture capture;
    Mark(r);
    EXPECT_EQ(r.Read(folder / "big.sg2", 1, 0, 0), 0);
    EXPECT_TRUE(Marked(r));
    EXPECT_EQ(capture.Texts(), "");
    unsigned char head[8] = {0x55, 0x3A, 1, 0, 4, 0, 2, 0};
    EXPECT_EQ(IdentifySeg2File(head, 8, "x.sg2"), 0); // a table of one entry for two traces
    // Two traces need 2 * 4 = 8 bytes of pointers. With a table size of 4 the same signature was
    // turned down.
    head[4] = 8;
    EXPECT_EQ(IdentifySeg2File(head, 8, "x.sg2"), 1);
}

TEST(Seg2, DamagedTablesAndLengthWordsFailCleanly) {
    TempFolder folder;
    const std::vector<unsigned char> good =
        BuildSeg2({"NOTE first", "UNITS METERS"}, {Int16Trace({1, 2, 3}, {"LINE_ID a"}), Int16Trace({4, 5})});
    // One way of spoiling the good file and what the read must then do. The trace count is
    // compared only when the result is 1; otherwise the marked contents must still be there.
    struct Case {
        const char* name;
        std::function<void(std::vector<unsigned char>&)> damage;
        int result;
        int traces;
        bool reported;
    };
    const std::size_t strings = 40; // the file strings after the two pointers
    // Taken from the file's own pointer so that it follows any change to the strings above. At
    // present it is 40 + 13 + 15 + 2 = 70.
    const std::size_t firstTrace = LoadLE32(good.data() + 32);
    // Three outcomes: damage that leaves no first trace fails the read, a bad second pointer keeps
    // the first trace but is reported, and a bad string length costs no trace and is not reported,
    // since samples are found by pointer and block size, not by walking the strings.
    const Case cases[] = {
        {"pointer past the end", [](auto& b) { Put32(b, 32, 0xFFFFFFF0u); }, 0, 0, true},
        {"pointer into the strings", [&](auto& b) { Put32(b, 32, static_cast<std::uint32_t>(strings)); }, 0,
         0, true},
        {"second pointer past the end", [](auto& b) { Put32(b, 36, 0x7FFFFFFFu); }, 1, 1, true},
        {"table longer than the file",
         [](auto& b) {
             // 65535 pointers would take 262140 bytes, far more than this small file holds.
             Put16(b, 6, 0xFFFF);
             Put16(b, 4, 0xFFFF);
         },
         0, 0, true},
        {"table longer than its bytes", [](auto& b) { Put16(b, 4, 4); }, 0, 0, true},
        {"huge sample count", [&](auto& b) { Put32(b, firstTrace + 8, 0xFFFFFFFFu); }, 0, 0, true},
        {"sample count past the end", [&](auto& b) { Put32(b, firstTrace + 8, 1000); }, 0, 0, true},
        {"string length 1", [&](auto& b) { Put16(b, strings, 1); }, 1, 2, false},
        {"string length past the block", [&](auto& b) { Put16(b, strings, 0xFFFF); }, 1, 2, false},
        {"trace string length past the block", [&](auto& b) { Put16(b, firstTrace + 32, 0x8000); }, 1, 2,
         false},
        {"block size past the end", [&](auto& b) { Put16(b, firstTrace + 2, 0xFFFF); }, 0, 0, true},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy, so damage never adds up from one case to the next.
        std::vector<unsigned char> bytes = good;
        c.damage(bytes);
        kelmu_test::WriteBytes(folder / "d.sg2", bytes);
        QZ_WaveDataSeg2 r;
        Mark(r);
        kelmu_test::ReportCapture capture;
        EXPECT_EQ(r.Read(folder / "d.sg2", 1, 0, 0), c.result) << c.name;
        if (c.result)
            EXPECT_EQ(r.GetTraceCount(), c.traces) << c.name;
        else
            EXPECT_TRUE(Marked(r)) << c.name;
        // Exactly one report per damaged file, so a reader that complains at several levels about
        // the same fault fails here too.
        EXPECT_EQ(capture.Reports().size(), c.reported ? 1u : 0u) << c.name << capture.Texts();
    }
}

TEST(Seg2, RoundTripsInEveryCode) {
    TempFolder folder;
    // 1 is 16-bit integer, 2 is 32-bit integer and 4 is float. Code 3 is tested above on a built
    // file.
    for (int code : {1, 2, 4}) {
        SCOPED_TRACE(code);
        QZ_WaveDataSeg2 r;
        MakeRecord(r, 40);
        ASSERT_EQ(SaveSeg2(r, folder / "r.sg2", 0, 0, code), 1);
        // Saving also writes the chosen code into the source record's headers, not just into the
        // file.
        EXPECT_EQ(r.GetTrace(0)->GetHeader().FORMAT, code);
        QZ_WaveDataSeg2 back;
        ASSERT_EQ(back.Read(folder / "r.sg2", 1, 0, 0), 1);
        ASSERT_EQ(back.GetTraceCount(), 3);
        const FileHeader& f = *back.GetFileHeader();
        EXPECT_EQ(HeaderText(f.ACQUISITION_DATE), "2024/03/05");
        EXPECT_EQ(HeaderText(f.ACQUISITION_TIME), "12:34:56");
        EXPECT_EQ(HeaderText(f.TRACE_SORT), "AS_ACQUIRED");
        EXPECT_EQ(HeaderText(f.UNITS), "METERS");
        EXPECT_EQ(HeaderText(f.INSTRUMENT), "");
        EXPECT_EQ(HeaderText(f.TIMEUNITS), "Time(msec)");
        EXPECT_EQ(HeaderText(f.WAVEUNITS), "mV");
        EXPECT_EQ(HeaderText(f.COMMENTS), "AE#=12, M=6");
        EXPECT_EQ(HeaderText(f.RCV_NOTE), "rcv");
        // The start line, then the record's own note.
        EXPECT_EQ(HeaderText(f.NOTE), "Start: 2024/03/05 12:00:00(UTC)\na note");
        EXPECT_EQ(f.NUMBER_SOURCES, 2);
        EXPECT_EQ(f.NUMBER_RECEIVERS, -3);
        EXPECT_EQ(f.ROTATION[0], 45);
        EXPECT_EQ(f.ROTATION[1], -7);
        EXPECT_EQ(f.TIME_SEC_USEC[0], 4000000000u);
        EXPECT_EQ(f.TIME_SEC_USEC[1], 999999u);
        for (int i = 0; i < 3; ++i) {
            const TraceHeader& a = r.GetTraceHeader(i);
            const TraceHeader& b = back.GetTraceHeader(i);
            EXPECT_EQ(b.CHANNEL_NUMBER, i);
            EXPECT_DOUBLE_EQ(b.DELAY, a.DELAY);
            EXPECT_DOUBLE_EQ(b.DESCALING_FACTOR, a.DESCALING_FACTOR);
            EXPECT_EQ(HeaderText(b.LINE_ID), HeaderText(a.LINE_ID));
            for (int k = 0; k < 3; ++k) {
                EXPECT_DOUBLE_EQ(b.RECEIVER_LOCATION[k], a.RECEIVER_LOCATION[k]);
                EXPECT_DOUBLE_EQ(b.SOURCE_LOCATION[k], a.SOURCE_LOCATION[k]);
            }
            EXPECT_DOUBLE_EQ(b.SAMPLE_INTERVAL, 0.002);
            EXPECT_DOUBLE_EQ(b.SKEW, 0.5);
            EXPECT_EQ(b.STACK, i + 1);
            EXPECT_EQ(b.PICKUP, 150 + i);
            EXPECT_EQ(b.PICKUP_S, 50);
            EXPECT_DOUBLE_EQ(b.AMPPICKUP, a.AMPPICKUP);
            EXPECT_EQ(b.P_POLARITY, i == 1 ? -1 : 1);
            EXPECT_DOUBLE_EQ(b.NSRATIO, 3.5);
            EXPECT_EQ(HeaderText(b.NOTE), HeaderText(a.NOTE));
            EXPECT_DOUBLE_EQ(b.DRAW_SIZE_FACTOR, 2.0);
            EXPECT_EQ(HeaderText(b.UNIT), "mm/s");
            // The start time need not come back exactly: 1e-6 day is about 0.09 seconds.
            EXPECT_NEAR(b.TIME_BEGIN, a.TIME_BEGIN, 1e-6);
            EXPECT_EQ(b.FORMAT, code);
            for (int k = 0; k < 40; ++k) {
                const float v = r.GetTraceSamples(i)[k];
                // Integer codes cut towards zero, so -7005.25 reads back as -7005. Float must
                // return the very same value.
                ASSERT_EQ(back.GetTraceSamples(i)[k], code == 4 ? v : std::trunc(v)) << k;
            }
        }
    }
}

TEST(Seg2, OtherNamesCarryOnlyTheCommonStrings) {
    TempFolder folder;
    QZ_WaveDataSeg2 r;
    MakeRecord(r, 10);
    // Same record and code as an .sg2 save; only the extension differs, and it decides which
    // strings are written. The fields checked below as zero or empty were all filled by
    // MakeRecord, so those values show that they were left out.
    ASSERT_EQ(SaveSeg2(r, folder / "r.dat", 0, 0, 4), 1);
    const std::vector<unsigned char> bytes = kelmu_test::ReadBytes(folder / "r.dat");
    // The idCode sits at byte 14, padded with zeros to 8. The expected string is given its length,
    // as a plain literal would end at the first zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 14, 8),
              std::string("abc\0\0\0\0\0", 8));
    QZ_WaveDataSeg2 back;
    ASSERT_EQ(back.Read(folder / "r.dat", 1, 0, 0), 1);
    const TraceHeader& b = back.GetTraceHeader(1);
    EXPECT_EQ(b.PICKUP, 0);
    EXPECT_EQ(b.AMPPICKUP, 0.0);
    EXPECT_EQ(HeaderText(b.NOTE), "");
    EXPECT_EQ(HeaderText(b.UNIT), "");
    EXPECT_EQ(b.TIME_BEGIN, 0.0);
    EXPECT_EQ(HeaderText(back.GetFileHeader()->COMMENTS), "");
    EXPECT_EQ(HeaderText(back.GetFileHeader()->UNITS), "METERS");
    EXPECT_EQ(b.STACK, 2);
}

TEST(Seg2, SavedWindowShiftsDelayAndPicks) {
    TempFolder folder;
    QZ_WaveDataSeg2 r;
    MakeRecord(r, 700);
    // Before the window's first sample, so this pick cannot be kept and must come back as 0. Trace
    // 1 keeps its pick of 151, which becomes 151 - 100 = 51.
    r.GetTraceHeader(0).PICKUP = 80;
    // 100 is the first sample, counted from 0, and 500 is the number of samples, so the window
    // ends at sample 599. The delay grows by 100 * 0.002 = 0.2 to keep the samples at their times.
    ASSERT_EQ(SaveSeg2(r, folder / "w.sg2", 100, 500, 4), 1);
    QZ_WaveDataSeg2 back;
    ASSERT_EQ(back.Read(folder / "w.sg2", 1, 0, 0), 1);
    EXPECT_EQ(back.GetTraceSampleCount(1), 500);
    EXPECT_NEAR(back.GetTraceHeader(1).DELAY, 0.25 + 100 * 0.002, 1e-9);
    EXPECT_EQ(back.GetTraceHeader(0).PICKUP, 0);
    EXPECT_EQ(back.GetTraceHeader(1).PICKUP, 51);
    EXPECT_EQ(back.GetTraceSamples(2)[0], r.GetTraceSamples(2)[100]);
    EXPECT_EQ(back.GetTraceSamples(2)[499], r.GetTraceSamples(2)[599]);
}

TEST(Seg2, SamplesPastATracesEndAreWrittenAsZero) {
    // Save Selected passes the first trace's count for every trace: the shorter trace is written from
    // its own samples, then zeros, in every code (the sanitizers see any read past its buffer).
    TempFolder folder;
    for (int code : {1, 2, 4}) {
        SCOPED_TRACE(code);
        QZ_WaveDataSeg2 r;
        r.Clear(false);
        ASSERT_EQ(r.CreateTraces(2, 1000), 1);
        ASSERT_TRUE(r.GetTrace(1)->Resize(100));
        for (int i = 0; i < 2; ++i)
            for (int k = 0; k < r.GetTraceSampleCount(i); ++k)
                r.GetTraceSamples(i)[k] = static_cast<float>(k + 1);
        // The window covers samples 50 to 949. Trace 0 ends on sample 949 with the value 950;
        // trace 1 has only samples 50 to 99, values 51 to 100, so its zeros begin at index 50.
        ASSERT_EQ(SaveSeg2(r, folder / "s.sg2", 50, 900, code), 1);
        QZ_WaveDataSeg2 back;
        ASSERT_EQ(back.Read(folder / "s.sg2", 1, 0, 0), 1);
        ASSERT_EQ(back.GetTraceCount(), 2);
        for (int i = 0; i < 2; ++i)
            ASSERT_EQ(back.GetTraceSampleCount(i), 900);
        EXPECT_EQ(back.GetTraceSamples(0)[899], 950.0f);
        EXPECT_EQ(back.GetTraceSamples(1)[0], 51.0f);
        EXPECT_EQ(back.GetTraceSamples(1)[49], 100.0f);
        for (int k = 50; k < 900; ++k)
            ASSERT_EQ(back.GetTraceSamples(1)[k], 0.0f) << k;
        // A record without a date and time names no start (not 4713 BC).
        EXPECT_EQ(HeaderText(back.GetFileHeader()->NOTE).find("Start:"), std::string::npos);
    }
}

TEST(Seg2, IntegerCodesClampInsteadOfWrapping) {
    TempFolder folder;
    // Each value picks out one conversion rule: 325120 cut to its low 16 bits would turn into
    // -2560, the fractions show truncation towards zero, NaN becomes 0 and infinity becomes the
    // largest integer.
    const float values[] = {325120.0f, -325120.0f, 32767.9f, -3.9f, 3e9f, -3e9f, NAN, INFINITY};
    const float want1[] = {32767, -32768, 32767, -3, 32767, -32768, 0, 32767};
    // 2147483647 has no exact float and rounds to 2147483648. The comparison still holds because
    // the integer read back rounds in the same way.
    const float want2[] = {325120, -325120, 32767, -3, 2147483647.0f, -2147483648.0f, 0, 2147483647.0f};
    for (int code : {1, 2}) {
        QZ_WaveDataSeg2 r;
        r.Clear(false);
        ASSERT_EQ(r.CreateTraces(1, 8), 1);
        std::memcpy(r.GetTraceSamples(0), values, sizeof values);
        ASSERT_EQ(SaveSeg2(r, folder / "c.sg2", 0, 0, code), 1);
        QZ_WaveDataSeg2 back;
        ASSERT_EQ(back.Read(folder / "c.sg2", 1, 0, 0), 1);
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(back.GetTraceSamples(0)[k], (code == 1 ? want1 : want2)[k]) << code << " " << k;
    }
}

TEST(Seg2, LongNotesAndCommentsReadBackWhole) {
    TempFolder folder;
    QZ_WaveDataSeg2 r;
    MakeRecord(r, 5);
    // With its keyword the comment string is 264 characters and the note string 255, so their
    // length words no longer fit one byte. A wrong length would also lose the strings that follow,
    // hence the checks on RCV_NOTE and UNIT.
    const std::string comments(255, 'c');
    const std::string note(250, 'n');
    SetHeaderText(r.GetFileHeader()->COMMENTS, comments);
    r.GetTrace(1)->SetNote(note);
    ASSERT_EQ(SaveSeg2(r, folder / "l.sg2", 0, 0, 4), 1);
    QZ_WaveDataSeg2 back;
    ASSERT_EQ(back.Read(folder / "l.sg2", 1, 0, 0), 1);
    EXPECT_EQ(HeaderText(back.GetFileHeader()->COMMENTS), comments);
    EXPECT_EQ(HeaderText(back.GetFileHeader()->RCV_NOTE), "rcv"); // the strings after it too
    EXPECT_EQ(HeaderText(back.GetTraceHeader(1).NOTE), note);
    EXPECT_EQ(HeaderText(back.GetTraceHeader(1).UNIT), "mm/s");
}

TEST(Seg2, FailedSaveKeepsTheOldFile) {
    TempFolder folder;
    QZ_WaveDataSeg2 r;
    MakeRecord(r, 5);
    // The folder does not exist, so the save must return 0 and, unlike a successful save, leave
    // FORMAT in the record as it was.
    EXPECT_EQ(SaveSeg2(r, folder / "no/such/folder/x.sg2", 0, 0, 1), 0);
    EXPECT_EQ(r.GetTrace(0)->GetHeader().FORMAT, 0); // untouched when the file could not be made
}

TEST(Seg2, FolderOperations) {
    TempFolder in, out;
    QZ_WaveDataSeg2 r;
    MakeRecord(r, 5);
    ASSERT_EQ(SaveSeg2(r, in / "a.sg2", 0, 0, 4), 1);
    ASSERT_EQ(SaveSeg2(r, in / ".hidden.sg2", 0, 0, 4), 1);
    kelmu_test::WriteText(in / "b.sg2", "not SEG-2");
    const int indices[] = {0, 2};
    RemoveTracesInSeg2Folder(in.Path(), indices, 2, out.Path());
    QZ_WaveDataSeg2 back;
    ASSERT_EQ(back.Read(out / "a.sg2", 1, 0, 0), 1);
    EXPECT_EQ(back.GetTraceCount(), 1);
    EXPECT_EQ(back.GetTraceHeader(0).FORMAT, 1);
    EXPECT_EQ(HeaderText(back.GetTraceHeader(0).LINE_ID), "line 1");
    EXPECT_FALSE(std::ifstream(out / ".hidden.sg2").good());
    EXPECT_FALSE(std::ifstream(out / "b.sg2").good());
    // Works from the input folder, which still holds all three traces, and replaces the a.sg2
    // written above. 0.999999 + 0.5 seconds carries: the seconds rise by 1 and 499999 microseconds
    // remain, give or take 1 for rounding.
    ShiftTimeInSeg2Folder(in.Path(), 0.5f, out.Path());
    ASSERT_EQ(back.Read(out / "a.sg2", 1, 0, 0), 1);
    EXPECT_EQ(back.GetTraceCount(), 3);
    EXPECT_EQ(back.GetFileHeader()->TIME_SEC_USEC[0], 4000000001u);
    EXPECT_NEAR(back.GetFileHeader()->TIME_SEC_USEC[1], 499999u, 1);
}

TEST(Seg2, CutAndDamageSweep) {
    TempFolder folder;
    QZ_WaveDataSeg2 r;
    MakeRecord(r, 30);
    ASSERT_EQ(SaveSeg2(r, folder / "own.sg2", 0, 0, 1), 1);
    // The offsets the sweep needs for each file: where the first trace's samples end, and where
    // its sample count is stored.
    struct Good {
        std::string path;
        std::size_t firstTraceEnd;
        std::size_t firstCount;
    };
    const std::string fixture = DataPath("seg2", kFixture);
    const std::vector<unsigned char> own = kelmu_test::ReadBytes(folder / "own.sg2");
    const std::size_t ownFirst = LoadLE32(own.data() + 32);
    // Block start plus block size reaches the samples, and 30 samples of two bytes make the 60.
    // Changing the record length or the code above changes this number.
    const std::size_t ownEnd = ownFirst + LoadLE16(own.data() + ownFirst + 2) + 60;
    // In the recorder file the first trace starts at 2080 with a block of 1056 bytes, followed by
    // 2000 four-byte samples, 8000 bytes. The sample count is 8 bytes into the block in both
    // files.
    for (const Good& g :
         {Good{fixture, 2080 + 1056 + 8000, 2080 + 8}, Good{folder / "own.sg2", ownEnd, ownFirst + 8}}) {
        SCOPED_TRACE(g.path);
        kelmu_test::SweepOptions options;
        // A file cut before this point has no complete first trace. From here on a read may
        // succeed with the traces that are left.
        options.mayReadFrom = g.firstTraceEnd;
        // Offset 32 holds the first trace pointer and the other its sample count, two words that
        // send a reader far outside the file when they are wrong.
        options.countOffsets = {32, g.firstCount};
        kelmu_test::CutAndDamageSweep(
            [](const std::string& path) {
                // A new marked record for every damaged file, so no result depends on an earlier
                // one.
                QZ_WaveDataSeg2 s;
                Mark(s);
                const bool ok = s.Read(path, 1, 0, 0) == 1;
                bool whole = true;
                for (int i = 0; ok && i < s.GetTraceCount(); ++i)
                    whole = whole && s.GetTrace(i)->GetSamples() && s.GetTraceSampleCount(i) > 0;
                // A read may succeed or fail, but a failure must leave the marks, and a success
                // must give each trace a buffer and at least one sample. After a failure the loop
                // does not run and whole stays true.
                return kelmu_test::ReadOutcome{ok, ok || Marked(s), whole};
            },
            g.path, options);
    }
}
