// The AE record's files: ".aew" written and read back field by field, its header decoded from bytes
// laid out by hand, the older AE event files in both layouts, and damaged sizes.

#include "formats/ae_record.h"

#include "core/byte_order.h"
#include "formats/registry.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using kelmu_test::TempFolder;

namespace {

// Stores the low byte first. The shift works on the unsigned value, so a negative count such as -1
// becomes FF FF. The vector must already reach past at + 1, since the index is not checked.
void Put16(std::vector<unsigned char>& b, std::size_t at, int v) {
    b[at] = static_cast<unsigned char>(v);
    b[at + 1] = static_cast<unsigned char>(static_cast<unsigned>(v) >> 8);
}
void Put32(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k)
        b[at + k] = static_cast<unsigned char>(v >> (8 * k));
}
// The bit pattern is copied with memcpy, because reading a float through an integer pointer would
// be undefined behaviour.
void PutFloat(std::vector<unsigned char>& b, std::size_t at, float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    Put32(b, at, bits);
}

// Gives a record a recognisable state before a read that is expected to fail: two traces of seven
// samples, one odd sample, a note and a negative event number. Marked then tells whether the
// failed read changed any of these.
void Mark(QZ_WaveData& r) {
    r.Clear(false);
    ASSERT_EQ(r.CreateTraces(2, 7), 1);
    r.GetTraceSamples(1)[3] = 42.0f;
    SetHeaderText(r.GetFileHeader()->NOTE, "marked");
    r.eventNumber = -7;
}
bool Marked(const QZ_WaveData& r) {
    // The counts come first. If a read has emptied the record, && stops there and the sample is
    // not accessed.
    return r.GetTraceCount() == 2 && r.GetTraceSampleCount(0) == 7 && r.GetTraceSamples(1)[3] == 42.0f &&
           HeaderText(r.GetFileHeader()->NOTE) == "marked" && r.eventNumber == -7;
}

// Builds the event that the tests write out. Values differ from trace to trace, so a mixed-up
// channel shows. The comments text is the caller's, because the writer takes the event's
// parameters from it.
void MakeEvent(QZ_WaveData& r, const std::string& comments) {
    r.Clear(false);
    ASSERT_EQ(r.CreateTraces(3, 64), 1);
    FileHeader& f = *r.GetFileHeader();
    SetHeaderText(f.COMMENTS, comments);
    f.TIME_SEC_USEC[0] = 1700000000u;
    f.TIME_SEC_USEC[1] = 250000u;
    for (int i = 0; i < 3; ++i) {
        QZ_WaveTrace& t = *r.GetTrace(i);
        TraceHeader& h = t.GetHeader();
        // 0.0005 s between samples is stored in the file as a rate of 2000 per second.
        h.SAMPLE_INTERVAL = 0.0005;
        h.DELAY = 0.01 * i;
        // A Julian day, which starts at noon: .25 is six hours later, 18:00. The reader turns it
        // into the date and time texts.
        h.TIME_BEGIN = 2460000.25;
        t.SetReceiverXyz(10.5 + i, -20.25, 30.125);
        h.PICKUP = 20 + i;
        h.AMPPICKUP = 150.5;
        // 7.25, 150.5 and the scaling factors are exact binary fractions, so storing them as
        // 4-byte floats loses nothing and they can be compared with equality.
        h.NSRATIO = 7.25;
        h.P_POLARITY = i == 1 ? -1 : 1;
        h.DESCALING_FACTOR = 0.125 * (i + 1);
        for (int k = 0; k < 64; ++k)
            t.GetSamples()[k] = static_cast<float>((k - 32) * 999.7 + i);
    }
    // The other samples stay within about 32000 either way. This one is beyond 16 bits, so the
    // writer has to limit it to 32767.
    r.GetTrace(2)->GetSamples()[5] = 325120.0f;
    // Only this trace names a location index; the others fall back to their position in the list.
    r.GetTrace(1)->SetNote("sensor loc_ind=07");
}

} // namespace

TEST(AeRecord, AewRoundTrip) {
    TempFolder folder;
    QZ_WaveDataAE r;
    MakeEvent(r, "AE#=321, M=6, x=1.5, y=-2.5, z=3.25, t0=0.75, Mw=-5.5, Fc=123.4567, FM=2, ISO=0.5, "
                 "VLCD=0.25, strike=10, dip=20, rake=-30");
    // The last two arguments are the first sample and the sample count of the window to save; a
    // count of 0 saves whole traces.
    ASSERT_EQ(WriteAewFile(folder / "e.aew", r.GetFileHeader(), r.GetTraceList(), 0, 0), 1);
    const std::vector<unsigned char> b = kelmu_test::ReadBytes(folder / "e.aew");
    // The file header takes 108 bytes, and each trace a 36-byte record plus 64 samples of 2 bytes,
    // 164 in all: 108 + 3 x 164 = 600.
    ASSERT_EQ(b.size(), 108u + 3 * (36 + 2 * 64));
    // Header fields at their offsets.
    EXPECT_EQ(static_cast<std::int32_t>(LoadLE32(b.data())), 321);
    EXPECT_EQ(LoadLE16(b.data() + 4), 3);
    EXPECT_EQ(LoadLE16(b.data() + 6), 64);
    EXPECT_EQ(LoadLE16(b.data() + 8), 2000);
    // The double starts at offset 10, which is not aligned for it, so the fields are read through
    // byte helpers and not through a struct.
    EXPECT_EQ(LoadLEDouble(b.data() + 10), 2460000.25);
    EXPECT_EQ(LoadLE32(b.data() + 18), 1700000000u);
    EXPECT_EQ(LoadLE32(b.data() + 22), 250000u);
    EXPECT_EQ(LoadLE16(b.data() + 26), 0); // no type, no detector words
    EXPECT_EQ(LoadLE16(b.data() + 28), 6);
    EXPECT_EQ(LoadLEFloat(b.data() + 30), 1.5f);
    EXPECT_EQ(LoadLEFloat(b.data() + 38), 3.25f);
    EXPECT_EQ(LoadLEFloat(b.data() + 42), 0.75f);
    EXPECT_EQ(LoadLEFloat(b.data() + 62), -5.5f);
    EXPECT_EQ(static_cast<std::int32_t>(LoadLE32(b.data() + 82)), -1); // no Tpl
    EXPECT_EQ(LoadLE16(b.data() + 86), 2);
    EXPECT_EQ(LoadLEFloat(b.data() + 96), 10.0f);
    EXPECT_EQ(LoadLEFloat(b.data() + 100), 20.0f);
    EXPECT_EQ(LoadLEFloat(b.data() + 104), -30.0f);
    // Channel records: location index from the note, else the position.
    const std::size_t c1 = 108 + 164;
    EXPECT_EQ(LoadLE16(b.data() + 108), 0);
    EXPECT_EQ(LoadLE16(b.data() + c1), 7);
    // The pick is stored as a time and not as an index: sample 21 at 0.0005 s is 0.0105 s. The
    // reader has to turn it back into 21.
    EXPECT_FLOAT_EQ(LoadLEFloat(b.data() + c1 + 18), 21 * 0.0005f);
    EXPECT_EQ(static_cast<std::int16_t>(LoadLE16(b.data() + c1 + 30)), -1);
    // Samples round toward zero and keep to 16 bits.
    EXPECT_EQ(static_cast<std::int16_t>(LoadLE16(b.data() + 108 + 2 * 164 + 36 + 10)), 32767);

    QZ_WaveDataAE back;
    // The last two arguments choose a range of channels; 0 and 0 read them all.
    ASSERT_EQ(back.Read(folder / "e.aew", 1, 0, 0), 1);
    EXPECT_EQ(back.eventNumber, 321);
    ASSERT_EQ(back.GetTraceCount(), 3);
    const FileHeader& f = *back.GetFileHeader();
    // The date comes from the day number in the header, not from the seconds field, which here
    // means a day in November.
    EXPECT_EQ(HeaderText(f.ACQUISITION_DATE), "2023/02/24");
    EXPECT_EQ(HeaderText(f.ACQUISITION_TIME), "18:00:00.00");
    EXPECT_EQ(HeaderText(f.TRACE_SORT), "ASCHNNO");
    EXPECT_EQ(HeaderText(f.TIMEUNITS), "Time(usec)");
    EXPECT_EQ(HeaderText(f.WAVEUNITS), "mm/s");
    // The reader rebuilds this note from the binary fields, so the fault plane angles that were
    // given in the comments text reappear here as SDR.
    EXPECT_EQ(HeaderText(f.NOTE),
              "Time:1700000000:250000, fm=2(T), iso=0.50, vlcd=0.25, SDR=(  10,   20,  -30)");
    // The comments are also composed anew in a fixed order and format: M=6 returns as M=06, and
    // shifts that were not given appear as 0.00.
    EXPECT_EQ(HeaderText(f.COMMENTS),
              "AE#=321, Mw=-5.50, Fc=123.4567, x=1.50, y=-2.50, z=3.25, t0=0.75, dX=0.00, "
              "dY=0.00, dZ=0.00, dT=0.00, M=06, type=0");
    EXPECT_EQ(f.TIME_SEC_USEC[0], 1700000000u);
    for (int i = 0; i < 3; ++i) {
        const TraceHeader& a = r.GetTraceHeader(i);
        const TraceHeader& h = back.GetTraceHeader(i);
        EXPECT_EQ(h.CHANNEL_NUMBER, i);
        EXPECT_DOUBLE_EQ(h.SAMPLE_INTERVAL, 0.0005);
        // The delay is kept as a 4-byte float, so both sides are narrowed before they are
        // compared.
        EXPECT_FLOAT_EQ(static_cast<float>(h.DELAY), static_cast<float>(a.DELAY));
        EXPECT_FLOAT_EQ(static_cast<float>(h.RECEIVER_LOCATION[0]),
                        static_cast<float>(a.RECEIVER_LOCATION[0]));
        // The event's x, y and z from the comments become the source position of every trace.
        EXPECT_EQ(h.SOURCE_LOCATION[0], 1.5);
        EXPECT_EQ(h.SOURCE_LOCATION[2], 3.25);
        EXPECT_EQ(h.PICKUP, a.PICKUP);
        EXPECT_EQ(h.AMPPICKUP, 150.5);
        EXPECT_EQ(h.NSRATIO, 7.25);
        EXPECT_EQ(h.P_POLARITY, a.P_POLARITY);
        EXPECT_EQ(h.DESCALING_FACTOR, a.DESCALING_FACTOR);
        // The start day returns as header texts; the trace field stays at 0.
        EXPECT_EQ(h.TIME_BEGIN, 0.0);
        EXPECT_EQ(h.FORMAT, 1);
        EXPECT_EQ(h.STACK, 1);
        for (int k = 0; k < 64; ++k) {
            // Samples lose their fraction towards zero, so -31990.4 comes back as -31990. The
            // single oversized sample comes back as the 16-bit maximum.
            const float want = k == 5 && i == 2 ? 32767.0f : std::trunc(r.GetTraceSamples(i)[k]);
            ASSERT_EQ(back.GetTraceSamples(i)[k], want) << i << " " << k;
        }
    }
}

TEST(AeRecord, EventTypeFromTheDetectorsWords) {
    TempFolder folder;
    struct Case {
        const char* comments;
        int type;
    };
    // The type is taken from the wording: "template" alone gives 9 and together with "detected"
    // 25, while an Evt_type in the text gives its own number.
    for (const Case& c : {Case{"detected by template, CC=0.91, sn1=3.5, sn2=4, Tpl=12", 25},
                          Case{"Evt_type=17, detected", 17}, Case{"template only", 9}, Case{"nothing", 0}}) {
        QZ_WaveDataAE r;
        MakeEvent(r, c.comments);
        ASSERT_EQ(WriteAewFile(folder / "t.aew", r.GetFileHeader(), r.GetTraceList(), 0, 0), 1);
        const std::vector<unsigned char> b = kelmu_test::ReadBytes(folder / "t.aew");
        EXPECT_EQ(LoadLE16(b.data() + 26), c.type) << c.comments;
        if (c.type == 25) {
            QZ_WaveDataAE back;
            ASSERT_EQ(back.Read(folder / "t.aew", 1, 0, 0), 1);
            const std::string comments = HeaderText(back.GetFileHeader()->COMMENTS);
            // The detector's numbers are added after the type. They are looked for inside the text
            // because other fields come before them.
            EXPECT_NE(comments.find(", type=25, CC=0.91, sn1=3.50, sn2=4.00, Tpl=12"), std::string::npos)
                << comments;
            // The comments hold no AE# and no FM, so the event number and the mechanism both read
            // as 0.
            EXPECT_EQ(HeaderText(back.GetFileHeader()->NOTE), "AEno=0 Time:1700000000:250000, fm=0(?)");
        }
    }
}

TEST(AeRecord, SavedWindowAndShortTraces) {
    TempFolder folder;
    QZ_WaveDataAE r;
    MakeEvent(r, "");
    // Samples 50 to 69 are asked of traces that end at 63: 14 real samples are followed by 6
    // zeros.
    ASSERT_EQ(WriteAewFile(folder / "w.aew", r.GetFileHeader(), r.GetTraceList(), 50, 20), 1);
    QZ_WaveDataAE back;
    ASSERT_EQ(back.Read(folder / "w.aew", 1, 0, 0), 1);
    ASSERT_EQ(back.GetTraceSampleCount(0), 20);
    EXPECT_EQ(back.GetTraceSamples(0)[0], std::trunc(r.GetTraceSamples(0)[50]));
    // Past the end of the 64 samples the file holds zeros.
    EXPECT_EQ(back.GetTraceSamples(0)[13], std::trunc(r.GetTraceSamples(0)[63]));
    EXPECT_EQ(back.GetTraceSamples(0)[14], 0.0f);
    EXPECT_EQ(back.GetTraceHeader(0).PICKUP, 0); // the pick lies before the window
    // The delay moves with the window by 50 x 0.0005 = 0.025 s, so the second trace starts at
    // 0.035 s.
    EXPECT_FLOAT_EQ(static_cast<float>(back.GetTraceHeader(1).DELAY), 0.01f + 50 * 0.0005f);
}

namespace {

// An older AE event file: signature, a layout A or B header, N x S samples, optionally channel
// records and gains.
std::vector<unsigned char> OldAeFile(const std::string& signature, bool layoutB, int n, int s, int fileS,
                                     int minimum, int maximum, const std::vector<float>& gains,
                                     std::size_t pad) {
    // Header offsets count from the end of the signature, which can be 7 or 8 bytes long; the
    // variable at holds that position.
    std::vector<unsigned char> b(signature.begin(), signature.end());
    const std::size_t at = b.size();
    b.resize(at + (layoutB ? 56 : 48), 0);
    // Writes one 16-bit field at its place in the chosen layout. The offset for layout B comes
    // first and the one for layout A second.
    auto put = [&](int offsetB, int offsetA, int v) { Put16(b, at + (layoutB ? offsetB : offsetA), v); };
    put(16, 14, minimum);
    put(18, 16, maximum);
    Put32(b, at + (layoutB ? 24 : 18), 1234);
    Put32(b, at + (layoutB ? 28 : 22), 5678);
    put(32, 26, n);
    // The stored sample count is separate from the number of samples written, so a file can claim
    // 0 and leave the reader to work it out.
    put(36, 30, fileS);
    put(38, 32, 1000);
    put(40, 34, 42);
    // One pass of the loop writes a date part and the matching time part, which lie 6 bytes apart.
    const int date[6] = {2019, 4, 5, 6, 7, 8};
    for (int k = 0; k < 3; ++k) {
        put(42 + 2 * k, 36 + 2 * k, date[k]);
        put(48 + 2 * k, 42 + 2 * k, date[3 + k]);
    }
    // Samples are stored channel after channel. Their value 100 i - k names the channel and the
    // sample, so the last one of channel 1 with five samples is 96.
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < s; ++k) {
            b.resize(b.size() + 2);
            Put16(b, b.size() - 2, 100 * i - k);
        }
    if (!gains.empty()) {
        // The 20-byte channel records are filled with 0xEE, so a reader that took its gains from
        // there would get visibly wrong factors.
        b.resize(b.size() + 20 * n, 0xEE);
        for (float g : gains) {
            b.resize(b.size() + 4);
            PutFloat(b, b.size() - 4, g);
        }
    }
    b.resize(b.size() + pad, 0);
    return b;
}

} // namespace

TEST(AeRecord, OlderEventFiles) {
    TempFolder folder;
    // Odd length: a 7-byte signature, layout A, 10-bit range.
    std::vector<unsigned char> odd = OldAeFile("AEDATA1", false, 2, 5, 5, 0, 0, {}, 0);
    // The file has 7 + 48 + 20 = 75 bytes. This byte makes 76 and the check below adds one more,
    // so the length stays odd with two spare bytes after the samples.
    odd.push_back(0);
    if (odd.size() % 2 == 0)
        odd.push_back(0);
    kelmu_test::WriteBytes(folder / "odd.ae", odd);
    QZ_WaveDataAE r;
    ASSERT_EQ(r.Read(folder / "odd.ae", 1, 0, 0), 1);
    ASSERT_EQ(r.GetTraceCount(), 2);
    EXPECT_EQ(r.eventNumber, 42);
    // Both range limits are 0 in this file, so the factor uses 1024 steps for 1000 mV.
    EXPECT_DOUBLE_EQ(r.GetTraceHeader(0).DESCALING_FACTOR, 1000.0 / 1024);
    EXPECT_EQ(r.GetTraceSamples(1)[4], 96.0f);
    EXPECT_DOUBLE_EQ(r.GetTraceSampleInterval(0), 0.001);
    EXPECT_EQ(r.GetTraceHeader(1).RECEIVER_LOCATION[2], 2.0);
    const FileHeader& f = *r.GetFileHeader();
    EXPECT_EQ(HeaderText(f.NOTE), "AEno=42 Time:1234:5678");
    EXPECT_EQ(HeaderText(f.ACQUISITION_DATE), "2019/04/05");
    EXPECT_EQ(HeaderText(f.ACQUISITION_TIME), "06:07:08");
    EXPECT_EQ(HeaderText(f.WAVEUNITS), "mV");
    // The comments hold the path the file was read from.
    EXPECT_EQ(HeaderText(f.COMMENTS), folder / "odd.ae");

    // S = 0: derived from the length; N = 4 in 8256 bytes gives 1024 samples.
    std::vector<unsigned char> derived = OldAeFile("AEDATA01", false, 4, 1024, 0, -100, 100, {}, 0);
    // Signature, header and samples make 8 + 48 + 8192 = 8248 bytes; eight zeros bring the length
    // to 8256.
    derived.resize(8256, 0);
    kelmu_test::WriteBytes(folder / "derived.ae", derived);
    ASSERT_EQ(r.Read(folder / "derived.ae", 1, 0, 0), 1);
    EXPECT_EQ(r.GetTraceSampleCount(3), 1024);
    // The limits -100 and 100 span 200 steps, so the factor is 5.
    EXPECT_DOUBLE_EQ(r.GetTraceHeader(0).DESCALING_FACTOR, 1000.0 / 200);

    // Layout B with gains; channels 2 .. 3 only.
    kelmu_test::WriteBytes(folder / "b.ae", OldAeFile("*AEDAT05", true, 3, 4, 4, -50, 50, {2, 3, 4}, 0));
    // The range counts channels from 1 and includes both ends, whereas CHANNEL_NUMBER counts from
    // 0.
    ASSERT_EQ(r.Read(folder / "b.ae", 1, 2, 3), 1);
    ASSERT_EQ(r.GetTraceCount(), 2);
    EXPECT_EQ(r.GetTraceHeader(0).CHANNEL_NUMBER, 1);
    // The limits span 100 steps, which gives 10, and the channel's own gain multiplies it. Channel
    // 2 has gain 3, so a gain taken by position in the result would give 20.
    EXPECT_DOUBLE_EQ(r.GetTraceHeader(0).DESCALING_FACTOR, 10.0 * 3);
    EXPECT_DOUBLE_EQ(r.GetTraceHeader(1).DESCALING_FACTOR, 10.0 * 4);
    EXPECT_EQ(r.GetTraceSamples(1)[3], 197.0f);
}

TEST(AeRecord, DamagedSizesFailAndLeaveTheRecord) {
    TempFolder folder;
    QZ_WaveDataAE r;
    MakeEvent(r, "AE#=5");
    ASSERT_EQ(WriteAewFile(folder / "g.aew", r.GetFileHeader(), r.GetTraceList(), 0, 0), 1);
    const std::vector<unsigned char> good = kelmu_test::ReadBytes(folder / "g.aew");
    struct Case {
        const char* name;
        std::function<void(std::vector<unsigned char>&)> damage;
    };
    // Offsets 4, 6 and 8 hold the trace count, the samples per trace and the rate. Each case
    // spoils one value in a fresh copy of a good file, or drops the last byte.
    const Case cases[] = {
        {"more traces than the file", [](auto& b) { Put16(b, 4, 4); }},
        {"negative traces", [](auto& b) { Put16(b, 4, -1); }},
        {"more samples than the file", [](auto& b) { Put16(b, 6, 32767); }},
        {"negative samples", [](auto& b) { Put16(b, 6, -3); }},
        {"no rate", [](auto& b) { Put16(b, 8, 0); }},
        {"cut", [](auto& b) { b.pop_back(); }},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> b = good;
        c.damage(b);
        kelmu_test::WriteBytes(folder / "d.aew", b);
        QZ_WaveDataAE s;
        Mark(s);
        // The capture has to exist before Read, so that the one report the failure makes is
        // counted.
        kelmu_test::ReportCapture capture;
        EXPECT_EQ(s.Read(folder / "d.aew", 1, 0, 0), 0) << c.name;
        EXPECT_TRUE(Marked(s)) << c.name;
        EXPECT_EQ(capture.Reports().size(), 1u) << c.name;
    }
    std::vector<unsigned char> old = OldAeFile("AEDATA01", false, 2, 8, 8, -5, 5, {}, 0);
    // A negative count, no channels, and 200 channels of 8 samples, 3200 bytes, in a file of 88
    // bytes.
    for (int n : {-1, 0, 200}) {
        std::vector<unsigned char> b = old;
        // The signature takes 8 bytes, and layout A keeps the channel count at offset 26 after it.
        Put16(b, 8 + 26, n);
        kelmu_test::WriteBytes(folder / "d.ae", b);
        QZ_WaveDataAE s;
        Mark(s);
        kelmu_test::ReportCapture capture;
        EXPECT_EQ(s.Read(folder / "d.ae", 1, 0, 0), 0) << n;
        EXPECT_TRUE(Marked(s)) << n;
    }
}

TEST(AeRecord, OpensThroughTheRegistry) {
    TempFolder folder;
    QZ_WaveDataAE r;
    MakeEvent(r, "AE#=9");
    ASSERT_EQ(WriteAewFile(folder / "x.aew", r.GetFileHeader(), r.GetTraceList(), 0, 0), 1);
    const OpenedRecord opened = OpenRecordFile(folder / "x.aew");
    ASSERT_TRUE(opened.record) << opened.error;
    // The registry must hand back the derived class and not a plain wave record, since the tests
    // above rely on its own Read.
    EXPECT_STREQ(opened.record->GetRuntimeClassName(), "QZ_WaveDataAE");
    EXPECT_EQ(opened.record->recordKind, 1);
    EXPECT_EQ(opened.record->GetTraceCount(), 3);
}

TEST(AeRecord, CutAndDamageSweep) {
    TempFolder folder;
    QZ_WaveDataAE r;
    MakeEvent(r, "AE#=9, M=5");
    // Eight samples per trace keep the file at 108 + 3 x 52 = 264 bytes, which limits the number
    // of reads in the sweep.
    ASSERT_EQ(WriteAewFile(folder / "s.aew", r.GetFileHeader(), r.GetTraceList(), 0, 8), 1);
    kelmu_test::WriteBytes(folder / "old.ae", OldAeFile("*AEDAT05", true, 3, 4, 4, -50, 50, {2, 3, 4}, 0));
    for (const char* name : {"s.aew", "old.ae"}) {
        SCOPED_TRACE(name);
        kelmu_test::SweepOptions options;
        options.flipBytes = 200;
        // The older files take their signature's length from the file's parity: a cut of odd length
        // is another layout of the same bytes and may read.
        if (std::string(name) == "old.ae")
            options.mayReadFrom = 7 + 56 + 2;
        kelmu_test::CutAndDamageSweep(
            [](const std::string& path) {
                QZ_WaveDataAE s;
                Mark(s);
                const bool ok = s.Read(path, 1, 0, 0) == 1;
                // A variant may either read or fail; when it fails, the marked state must be
                // intact. The last value adds no further condition on a record that was read.
                return kelmu_test::ReadOutcome{ok, ok || Marked(s), true};
            },
            folder / name, options);
    }
}
