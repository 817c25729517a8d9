// The SAC record's other readers: time windows, reads around a time, appended pieces, sets of files
// grouped by station, folders; units, byte order and files that cannot hold their samples.

#include "formats/sac.h"
#include "formats/sac_record.h"

#include "core/time_calendar.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

using kelmu_test::DataPath;
using kelmu_test::TempFolder;

namespace {

std::string Sac(const std::string& name) {
    return DataPath("sac", name);
}

// A synthetic file: sample i is start + i, reference time 2020-03-01 (day 61) 10:20:30.000.
struct Synthetic {
    std::string network = "JP", station = "ABC", component = "BHZ";
    int npts = 1000;
    float delta = 0.01f;
    // Seconds from the reference time to sample 0. A pick such as t1 counts from the same
    // reference, so its sample index is (t1 - b) / delta.
    float b = 0.0f;
    float start = 0.0f;
    // The default 7 gives a trace in mm/s with a descaling factor of 0.000001, as the unit table
    // below shows.
    int idep = 7;
    // Undefined unless a test sets it; an undefined t1 leaves PICKUP at 0.
    float t1 = kSacUndefinedFloat;
    // Moves the reference time alone. The tests use it to make files that start apart while their
    // samples stay equal.
    int second = 30;
};

// Writes the file and hands the path back, so that a call can stand inside a reader's argument
// list. A failed write is noted with EXPECT because gtest's ASSERT macros need a function
// returning void.
std::string WriteSynthetic(const std::string& path, const Synthetic& s) {
    SacHeader h = InitSacHeader(s.delta, s.npts, s.b);
    h.nzyear = 2020;
    // In the leap year 2020, January and February take 31 + 29 = 60 days, so day 61 is 1 March,
    // the date that Reference uses.
    h.nzjday = 61;
    h.nzhour = 10;
    h.nzmin = 20;
    h.nzsec = s.second;
    h.nzmsec = 0;
    h.idep = s.idep;
    h.t1 = s.t1;
    SetSacFieldText(h.knetwk, s.network);
    SetSacFieldText(h.kstnm, s.station);
    // An empty component stands for an undefined channel: SAC's marker is copied as exactly eight
    // bytes, without a terminator, so the reader has to find the component elsewhere.
    if (s.component.empty())
        std::memcpy(h.kcmpnm, "-12345  ", 8);
    else
        SetSacFieldText(h.kcmpnm, s.component);
    std::vector<float> x(static_cast<std::size_t>(s.npts));
    // Floats hold whole numbers exactly up to 2^24. The longest file here ends at 99999, so the
    // tests can compare samples with EXPECT_EQ and read a sample's original index from its value.
    for (int i = 0; i < s.npts; ++i)
        x[static_cast<std::size_t>(i)] = s.start + static_cast<float>(i);
    EXPECT_EQ(WriteSacFile(path, h, x.data(), 1.0f), 0);
    return path;
}

// Julian date of the synthetic reference time with the given second. It counts days, so the tests
// add seconds as s / 86400. With b = 0 this is also the time of sample 0.
double Reference(int second) {
    return JulianDay(2020, 3, 1, 10, 20, static_cast<float>(second), 0.0f);
}

// Leaves a record with one short trace, a note and one known sample. A failed ASSERT in here
// returns from this helper, not from the calling test; Marked then tells whether the setup held.
void Mark(QZ_WaveData& r) {
    r.Clear(false);
    ASSERT_EQ(r.CreateTraces(1, 3), 1);
    SetHeaderText(r.GetFileHeader()->NOTE, "marker");
    r.GetTraceSamples(0)[1] = 42.0f;
}

// Checks more than the trace: an empty station list shows that a failed read did not leave a
// station behind, and the sample count and value show that the old trace was neither resampled nor
// replaced.
bool Marked(const QZ_WaveData& r) {
    return r.GetTraceCount() == 1 && HeaderText(r.GetFileHeader()->NOTE) == "marker" &&
           r.GetTraceSampleCount(0) == 3 && r.GetTraceSamples(0)[1] == 42.0f && r.GetStationList()->empty();
}

} // namespace

TEST(SacRecordReads, UnitsFromIdepAndTheChannel) {
    TempFolder folder;
    struct Case {
        int idep;
        const char* component;
        const char* unit;
        double descale;
    };
    // A defined idep decides the unit by itself. With -12345 (undefined) the channel code decides:
    // BHZ and SHZ give mm/s, while HHZ gives "?". The factor is 0.000001 except for dyne*cm, which
    // keeps 1.0.
    for (const Case& c : {Case{7, "HHZ", "mm/s", 0.000001}, Case{5, "HHZ", "dyne*cm", 1.0},
                          Case{50, "HHZ", "V", 0.000001}, Case{-12345, "BHZ", "mm/s", 0.000001},
                          Case{-12345, "SHZ", "mm/s", 0.000001}, Case{-12345, "HHZ", "?", 0.000001},
                          Case{6, "EHZ", "mm", 0.000001}, Case{8, "EHZ", "mm/s/s", 0.000001}}) {
        SCOPED_TRACE(c.idep);
        Synthetic s;
        s.idep = c.idep;
        s.component = c.component;
        QZ_WaveDataSAC r;
        ASSERT_EQ(r.Read(WriteSynthetic(folder / "u.sac", s), 1, 0, 0), 1);
        EXPECT_STREQ(r.GetTraceHeader(0).UNIT, c.unit);
        // Compared exactly, so the factor must be the double 0.000001. The float of the same
        // decimal would differ, which matters beside the set reader, whose factor is that float.
        EXPECT_EQ(r.GetTraceHeader(0).DESCALING_FACTOR, c.descale);
    }
}

TEST(SacRecordReads, PicksAndReceiverDepth) {
    TempFolder folder;
    Synthetic s;
    s.b = 2.5f;
    s.t1 = 12.5f;
    WriteSynthetic(folder / "p.sac", s);
    // The station fields are patched by name in the finished file, one value at a time through the
    // float member, because WriteSynthetic does not set them.
    SacFieldValue v;
    v.f = 35.0f;
    ASSERT_EQ(SetSacHeaderValueInFile(folder / "p.sac", "stla", v), 1);
    v.f = 139.0f;
    ASSERT_EQ(SetSacHeaderValueInFile(folder / "p.sac", "stlo", v), 1);
    v.f = 100.0f;
    ASSERT_EQ(SetSacHeaderValueInFile(folder / "p.sac", "stel", v), 1);
    v.f = 20.0f;
    ASSERT_EQ(SetSacHeaderValueInFile(folder / "p.sac", "stdp", v), 1);
    QZ_WaveDataSAC r;
    ASSERT_EQ(r.Read(folder / "p.sac", 1, 0, 0), 1);
    const TraceHeader& h = r.GetTraceHeader(0);
    // (t1 - b) / delta = (12.5 - 2.5) / 0.01 = 1000. A pick taken from t1 without subtracting b
    // would give 1250.
    EXPECT_EQ(h.PICKUP, 1000);
    EXPECT_EQ(h.NSRATIO, 10.0);
    // The location is ordered longitude, latitude, height, whereas the fields above were written
    // latitude first.
    EXPECT_DOUBLE_EQ(h.RECEIVER_LOCATION[0], 139.0);
    EXPECT_DOUBLE_EQ(h.RECEIVER_LOCATION[1], 35.0);
    // The height is that of the buried sensor: stel 100 less stdp 20 gives 80. The station's
    // elevation has to agree with it.
    EXPECT_DOUBLE_EQ(h.RECEIVER_LOCATION[2], 80.0);
    EXPECT_FLOAT_EQ(r.GetTrace(0)->GetStation()->elevation, 80.0f);
    ASSERT_EQ(r.Read(Sac("test.sac"), 1, 0, 0), 1);
    EXPECT_EQ(r.GetTraceHeader(0).PICKUP, 0); // t1 undefined
}

TEST(SacRecordReads, AnAlphanumericFileIsNoBinaryOne) {
    // testxy.sac is text: read as binary its npts word is far beyond the file.
    QZ_WaveDataSAC r;
    // One marked record goes through all six readers, with clear set and unset, and is checked
    // once at the end. A change made by any of them would still show there.
    Mark(r);
    kelmu_test::ReportCapture capture;
    EXPECT_EQ(r.Read(Sac("testxy.sac"), 1, 0, 0), 0);
    EXPECT_EQ(r.ReadWindow(Sac("testxy.sac"), 0, 2450000.0, 10.0f), 0);
    EXPECT_EQ(r.ReadAroundTime(Sac("testxy.sac"), 0, 2450000.0, 1.0f, 1.0f), 0);
    EXPECT_EQ(QZ_WaveDataSAC::AppendSacTrace(Sac("testxy.sac"), r), 0);
    EXPECT_EQ(QZ_WaveDataSAC::AppendSacFile(Sac("testxy.sac"), r, 10), 0);
    EXPECT_EQ(r.ReadSacFiles({Sac("testxy.sac")}), 0);
    EXPECT_TRUE(Marked(r));
    EXPECT_NE(capture.Texts().find("npts does not fit"), std::string::npos);
}

TEST(SacRecordReads, LittleEndianFileUnderABigEndianNameReadsLittleEndian) {
    TempFolder folder;
    // The bytes are copied unchanged under a name that claims the other order. Equal samples
    // therefore prove that the byte order comes from the content and not from the file name.
    const std::vector<unsigned char> bytes = kelmu_test::ReadBytes(Sac("NL.HGN.00.BHZ.le.SAC"));
    kelmu_test::WriteBytes(folder / "NL.HGN.BIGENDIAN.SAC", bytes);
    QZ_WaveDataSAC a, b;
    ASSERT_EQ(a.Read(folder / "NL.HGN.BIGENDIAN.SAC", 1, 0, 0), 1);
    ASSERT_EQ(b.Read(Sac("NL.HGN.00.BHZ.be.SAC"), 1, 0, 0), 1);
    ASSERT_EQ(a.GetTraceSampleCount(0), 5980);
    for (int i = 0; i < 5980; ++i)
        ASSERT_EQ(a.GetTraceSamples(0)[i], b.GetTraceSamples(0)[i]) << i;
    EXPECT_EQ(a.GetTrace(0)->GetStation()->stationId, "NLHGN");
}

TEST(SacRecordReads, WindowPastTheEndIsZeroFilled) {
    TempFolder folder;
    Synthetic s; // 10 s from 10:20:30
    const std::string path = WriteSynthetic(folder / "w.sac", s);
    QZ_WaveDataSAC r;
    // 9 s after the reference is sample 900. The 3 s window asks for 300 samples and the file has
    // 100 left, so samples 900 to 999 fill places 0 to 99 and zeros follow.
    const double start = Reference(30) + 9.0 / 86400.0;
    ASSERT_EQ(r.ReadWindow(path, 1, start, 3.0f), 1);
    ASSERT_EQ(r.GetTraceCount(), 1);
    const QZ_WaveTrace& t = *r.GetTrace(0);
    ASSERT_EQ(t.GetSampleCount(), 300);
    EXPECT_EQ(t.GetSample(0), 900.0f);
    EXPECT_EQ(t.GetSample(99), 999.0f);
    EXPECT_EQ(t.GetSample(150), 0.0f);
    EXPECT_EQ(t.GetSample(299), 0.0f);
    ASSERT_NE(t.GetSacHeader(), nullptr);
    // The header is rewritten for the window: its reference time becomes the window's start (30 +
    // 9 = 39 s) with b = 0, and npts counts the zeros too.
    EXPECT_EQ(t.GetSacHeader()->b, 0.0f);
    EXPECT_EQ(t.GetSacHeader()->npts, 300);
    EXPECT_EQ(t.GetSacHeader()->nzsec, 39);
    EXPECT_DOUBLE_EQ(t.GetHeader().TIME_BEGIN, start);
    EXPECT_EQ(HeaderText(r.GetFileHeader()->ACQUISITION_TIME), "10:20:39");
    // Windows without a sample of the file read nothing.
    QZ_WaveDataSAC none;
    Mark(none);
    // The file spans 10 s, so a window opening at 11 s meets none of its samples. Like the zero
    // length and the missing file below, it must fail before the record is cleared, although clear
    // is 1.
    EXPECT_EQ(none.ReadWindow(path, 1, Reference(30) + 11.0 / 86400.0, 3.0f), 0);
    EXPECT_EQ(none.ReadWindow(path, 1, start, 0.0f), 0);
    EXPECT_EQ(none.ReadWindow(folder / "missing.sac", 1, start, 1.0f), 0);
    EXPECT_TRUE(Marked(none));
}

TEST(SacRecordReads, WindowsStartAtTheSampleNearestTheirStart) {
    // Sample i of the file lies at 10:20:30 + i x 0.01 s (its value is i).
    TempFolder folder;
    Synthetic s;
    const std::string path = WriteSynthetic(folder / "n.sac", s);
    struct Case {
        double seconds; // of the window's start after 10:20:30
        float first;
    };
    // 2.004 s is sample 200.4 and rounds down, 2.006 s is 200.6 and rounds up, and 4.5099 s is
    // 450.99, where truncation would give 450. 7.13 s lies on sample 713, but a Julian date
    // resolves only some 40 us, so the computed position may fall just below it.
    for (const Case& c : {Case{2.0, 200}, Case{2.004, 200}, Case{2.006, 201}, Case{4.5099, 451}, Case{7.13, 713}}) {
        SCOPED_TRACE(c.seconds);
        QZ_WaveDataSAC w, a;
        ASSERT_EQ(w.ReadWindow(path, 1, Reference(30) + c.seconds / 86400.0, 1.0f), 1);
        EXPECT_EQ(w.GetTraceSamples(0)[0], c.first);
        // Around a time: 0.5 s before it.
        ASSERT_EQ(a.ReadAroundTime(path, 1, Reference(30) + (c.seconds + 0.5) / 86400.0, 0.5f, 0.5f), 1);
        // Centred half a second later and opening half a second earlier, this window starts at the
        // same moment, so both readers must agree on the rounding.
        EXPECT_EQ(a.GetTraceSamples(0)[0], c.first);
    }
}

TEST(SacRecordReads, AroundATime) {
    TempFolder folder;
    Synthetic s;
    const std::string path = WriteSynthetic(folder / "a.sac", s);
    QZ_WaveDataSAC r;
    // 2 s before 10:20:35 is 10:20:33, which is sample 300; 2 s + 1 s at 0.01 s make 300 samples.
    ASSERT_EQ(r.ReadAroundTime(path, 1, Reference(35), 2.0f, 1.0f), 1);
    const QZ_WaveTrace& t = *r.GetTrace(0);
    ASSERT_EQ(t.GetSampleCount(), 300);
    EXPECT_EQ(t.GetSample(0), 300.0f);
    EXPECT_EQ(t.GetSacHeader()->nzsec, 33);
    EXPECT_EQ(t.GetSacHeader()->b, 0.0f);
    // Before the file's start only 1 s is there: the window opens at the start.
    ASSERT_EQ(r.ReadAroundTime(path, 0, Reference(31) + 0.0001 / 86400.0, 2.0f, 1.0f), 1);
    // Clear is 0 here, so the window is added behind the first one and is looked up at index 1.
    ASSERT_EQ(r.GetTraceCount(), 2);
    // 1 s is available before the time and 1 s is asked after it: 200 samples. A window cut at the
    // file's start is shortened, not filled with zeros as one past the end is.
    EXPECT_EQ(r.GetTraceSampleCount(1), 200);
    EXPECT_EQ(r.GetTraceSamples(1)[0], 0.0f);
    // A time before the file: the window from the start to the time after.
    ASSERT_EQ(r.ReadAroundTime(path, 1, Reference(29) + 0.0001 / 86400.0, 2.0f, 3.0f), 1);
    // The time lies 1 s before the file and the window ends 3 s after it, which leaves 2 s of the
    // file, or 200 samples.
    EXPECT_EQ(r.GetTraceSampleCount(0), 200);
    EXPECT_EQ(r.GetTraceSamples(0)[0], 0.0f);
    EXPECT_EQ(r.GetTraceSamples(0)[1], 1.0f);
    // The new reference is the file's own start at second 30, not the requested opening at second
    // 27.
    EXPECT_EQ(r.GetTrace(0)->GetSacHeader()->nzsec, 30);
}

TEST(SacRecordReads, AppendedPiecesAndTraces) {
    TempFolder folder;
    Synthetic s;
    s.npts = 100000;
    const std::string path = WriteSynthetic(folder / "ctn.sac", s);
    QZ_WaveData target;
    ASSERT_EQ(QZ_WaveDataSAC::AppendSacFile(path, target, 40000), 1);
    // 100000 samples cut into pieces of 40000 give two whole pieces; the remaining 20000 do not
    // become a trace.
    ASSERT_EQ(target.GetTraceCount(), 2);
    EXPECT_EQ(target.GetTraceSampleCount(1), 40000);
    EXPECT_EQ(target.GetTraceSamples(1)[0], 40000.0f);
    EXPECT_EQ(target.GetTraceSamples(1)[39999], 79999.0f);
    // Pieces are bare samples: no station and no SAC header is attached, so code that takes traces
    // from this reader must expect null for both.
    EXPECT_EQ(target.GetTrace(1)->GetStation(), nullptr);
    EXPECT_EQ(target.GetTrace(1)->GetSacHeader(), nullptr);
    EXPECT_EQ(target.GetTraceHeader(1).CHANNEL_NUMBER, 1);
    EXPECT_EQ(HeaderText(target.GetFileHeader()->NOTE), "GSE File:ctn.sac");
    EXPECT_EQ(HeaderText(target.GetFileHeader()->COMMENTS), "SAC->SEG2: by Quv::Seismogram");
    // A piece length of 0 is refused and the pieces already in the target stay.
    EXPECT_EQ(QZ_WaveDataSAC::AppendSacFile(path, target, 0), 0);
    EXPECT_EQ(target.GetTraceCount(), 2);

    // 0.0250000004 s is 40 Hz: a 40 Hz trace beside it is not resampled.
    QZ_WaveData mixed;
    ASSERT_EQ(mixed.CreateTraces(1, 400), 1);
    mixed.GetTraceHeader(0).SAMPLE_INTERVAL = 0.025;
    ASSERT_EQ(QZ_WaveDataSAC::AppendSacTrace(Sac("NL.HGN.00.BHZ.le.SAC"), mixed), 1);
    ASSERT_EQ(mixed.GetTraceCount(), 2);
    EXPECT_EQ(mixed.GetTraceSampleCount(0), 400);
    EXPECT_EQ(mixed.GetTraceSampleCount(1), 5980);
    // A 100 Hz trace is brought to 40 Hz.
    ASSERT_EQ(mixed.CreateTraces(1, 400), 1);
    mixed.GetTraceHeader(0).SAMPLE_INTERVAL = 0.01;
    ASSERT_EQ(QZ_WaveDataSAC::AppendSacTrace(Sac("NL.HGN.00.BHZ.le.SAC"), mixed), 1);
    // It is the trace already in the record that is resampled, to the interval of the file being
    // added. 400 samples at 0.01 s last 4 s, which at 0.025 s is 160 samples.
    EXPECT_NEAR(mixed.GetTraceHeader(0).SAMPLE_INTERVAL, 0.025, 1e-6);
    EXPECT_EQ(mixed.GetTraceSampleCount(0), 160);
}

TEST(SacRecordReads, FilesOfOneStationShareItAndStartTogether) {
    TempFolder folder;
    Synthetic a;
    a.component = "BHN";
    Synthetic b = a;
    b.component = "BHE";
    b.second = 32; // 2.0 s later
    QZ_WaveDataSAC r;
    ASSERT_EQ(r.ReadSacFiles({WriteSynthetic(folder / "a.sac", a), WriteSynthetic(folder / "b.sac", b)}), 2);
    ASSERT_EQ(r.GetStationList()->size(), 1u);
    // Both traces point to the same station object, so a change to the station through one is seen
    // through the other.
    EXPECT_EQ(r.GetTrace(0)->GetStation(), r.GetTrace(1)->GetStation());
    const QZ_WaveTrace& late = *r.GetTrace(1);
    // These two traces stay in the order given, BHN before BHE; the grouping by station further
    // down puts BHE first.
    EXPECT_STREQ(late.GetHeader().CHANNEL_NAME, "BHE");
    // The later file is filled in front with 2 s of zeros, 200 samples, before its own 1000. Its
    // last value 999 therefore moves from index 999 to 1199.
    ASSERT_EQ(late.GetSampleCount(), 1200);
    EXPECT_EQ(late.GetSample(200), 0.0f);
    EXPECT_EQ(late.GetSample(1199), 999.0f);
    EXPECT_FLOAT_EQ(late.GetSacHeader()->b, r.GetTrace(0)->GetSacHeader()->b);
    // Padding moves the start, so the header's second goes back from 32 to 30 to match the first
    // file.
    EXPECT_EQ(late.GetSacHeader()->nzsec, 30);
    ASSERT_TRUE(r.readerLink);
    EXPECT_EQ(r.readerLink->year, 2020);
    EXPECT_EQ(r.readerLink->month, 3);
    EXPECT_EQ(r.readerLink->minute, 20);
    EXPECT_EQ(HeaderText(r.GetFileHeader()->ACQUISITION_TIME), "10:20:30");
}

TEST(SacRecordReads, ComponentsFromNamesAndNumberedChannels) {
    TempFolder folder;
    Synthetic undefined;
    undefined.component = "";
    Synthetic two;
    two.station = "DEF";
    two.component = "SH2";
    QZ_WaveDataSAC r;
    // The undefined channel of the first file is taken from BH1 in its name. The names after y.sac
    // add nothing to the count: z.sac exists and holds the same station and channel as y.sac, yet
    // the result is 2.
    ASSERT_EQ(r.ReadSacFiles({WriteSynthetic(folder / "x.BH1.sac", undefined),
                              WriteSynthetic(folder / "y.sac", two), folder / "missing.sac", "",
                              WriteSynthetic(folder / "z.sac", two)}),
              2);
    // The digit at the end of a channel code becomes a letter: 1 gives E (BH1 to BHE) and 2 gives
    // N (SH2 to SHN).
    EXPECT_STREQ(r.GetTraceHeader(0).CHANNEL_NAME, "BHE");
    EXPECT_STREQ(r.GetTraceHeader(1).CHANNEL_NAME, "SHN");
    // This reader puts network and station alone into LINE_ID, where Read appends the channel, as
    // in "NLHGN:BHZ".
    EXPECT_STREQ(r.GetTraceHeader(1).LINE_ID, "JPDEF");
}

TEST(SacRecordReads, SixFilesOfTwoStationsAreAlignedByStation) {
    TempFolder folder;
    std::vector<std::string> names;
    for (const char* station : {"AAA", "BBB"})
        for (const char* component : {"BHZ", "BHE", "BHN"}) {
            Synthetic s;
            s.station = station;
            s.component = component;
            names.push_back(WriteSynthetic(folder / (std::string(station) + component + ".sac"), s));
        }
    QZ_WaveDataSAC r;
    ASSERT_EQ(r.ReadSacFiles(names), 6);
    ASSERT_EQ(r.GetStationList()->size(), 2u);
    // The files go in as Z, E, N for each station and come out as E, N, Z, with station AAA's
    // three before BBB's.
    const char* order[] = {"BHE", "BHN", "BHZ"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_STREQ(r.GetTraceHeader(i).CHANNEL_NAME, order[i % 3]) << i;
        EXPECT_EQ(r.GetTrace(i)->GetStation()->CODE, i < 3 ? "AAA" : "BBB") << i;
        // Channel numbers follow the final order, so they equal the trace index and not the place
        // in the list of names.
        EXPECT_EQ(r.GetTraceHeader(i).CHANNEL_NUMBER, i);
    }
}

TEST(SacRecordReads, OutsideFilesInBothByteOrdersReadAlike) {
    for (const auto& pair :
         {std::pair<const char*, const char*>{"NL.HGN.00.BHZ.le.SAC", "NL.HGN.00.BHZ.be.SAC"},
          {"test.sac", "test.sac.swap"}}) {
        QZ_WaveDataSAC r;
        ASSERT_EQ(r.ReadSacFiles({Sac(pair.first), Sac(pair.second)}), 2);
        // The counts are compared first because the loop below indexes both traces by the length
        // of the first.
        ASSERT_EQ(r.GetTraceSampleCount(0), r.GetTraceSampleCount(1));
        for (int i = 0; i < r.GetTraceSampleCount(0); ++i)
            ASSERT_EQ(r.GetTraceSamples(0)[i], r.GetTraceSamples(1)[i]) << i;
    }
    QZ_WaveDataSAC t;
    ASSERT_EQ(t.ReadSacFiles({Sac("test.sac")}), 1);
    // test.sac: 1978 day 199 08:00:00, b = 10 s.
    EXPECT_EQ(HeaderText(t.GetFileHeader()->ACQUISITION_DATE), "1978/07/18");
    // The time shown is that of the first sample, 08:00:00 + b = 08:00:10. The offset has moved
    // into the reference time, which is why b reads 0 on the next line.
    EXPECT_EQ(HeaderText(t.GetFileHeader()->ACQUISITION_TIME), "08:00:10");
    EXPECT_FLOAT_EQ(t.GetTrace(0)->GetSacHeader()->b, 0.0f);
    EXPECT_NEAR(t.GetTraceSamples(0)[1], -0.309017f, 1e-6);
}

TEST(SacRecordReads, FolderOfFiles) {
    TempFolder folder;
    // Two of the four names count: c.txt does not match the pattern, and the hidden file is left
    // out although its ending matches.
    for (const char* name : {"b.sac", "a.sac", ".hidden.sac", "c.txt"})
        WriteSynthetic(folder / name, Synthetic{});
    QZ_WaveDataSAC r;
    EXPECT_EQ(r.ReadSacFolder(folder.Path(), "*.sac"), 2);
    EXPECT_EQ(r.GetTraceCount(), 2);
    // When nothing matches, the result is 0 and the two traces read before remain.
    EXPECT_EQ(r.ReadSacFolder(folder.Path(), "*.none"), 0);
    EXPECT_EQ(r.GetTraceCount(), 2);
}

TEST(SacRecordReads, CutAndDamageSweepOverTheOtherReaders) {
    for (const char* name : {"test.sac", "test.sac.swap", "null_terminated.sac"}) {
        SCOPED_TRACE(name);
        kelmu_test::SweepOptions options;
        // Byte 316 holds npts, the count that decides how many samples are read. The swapped
        // fixture needs that count written big-endian, hence the next option.
        options.countOffsets = {316};
        options.bigEndianCounts = std::string(name) == "test.sac.swap";
        options.flipBytes = 632;
        using Reader = std::function<int(QZ_WaveDataSAC&, const std::string&)>;
        // The readers are brought to one form that returns 1 for success, so ReadSacFiles, which
        // returns a count of traces, is mapped to 0 or 1.
        const Reader readers[] = {
            [](QZ_WaveDataSAC& r, const std::string& p) { return r.ReadWindow(p, 1, 0.0, 5.0f); },
            [](QZ_WaveDataSAC& r, const std::string& p) {
                // Around the file's second sample, whatever the damage made of its time.
                SacHeader h{};
                // Stays 0 if the damaged header cannot be read. Otherwise it becomes the reference
                // time plus b + delta, with 1900 added to years below 100, so that the reader is
                // asked for a time within the file.
                double time = 0.0;
                if (ReadSacHeaderFile(p, h) == 1) {
                    int month = 1, day = 1;
                    MonthDayOfYear(h.nzjday, h.nzyear < 100 ? h.nzyear + 1900 : h.nzyear, month, day);
                    time = JulianDay(h.nzyear < 100 ? h.nzyear + 1900 : h.nzyear, month, day, h.nzhour,
                                     h.nzmin, static_cast<float>(h.nzsec + 0.001 * h.nzmsec), 0.0f) +
                           (h.b + h.delta) / 86400.0;
                }
                return r.ReadAroundTime(p, 0, time, 1.0f, 5.0f);
            },
            [](QZ_WaveDataSAC& r, const std::string& p) { return r.ReadSacFiles({p}) > 0 ? 1 : 0; },
            [](QZ_WaveDataSAC& r, const std::string& p) { return QZ_WaveDataSAC::AppendSacTrace(p, r); },
            [](QZ_WaveDataSAC& r, const std::string& p) { return QZ_WaveDataSAC::AppendSacFile(p, r, 10); },
        };
        for (const Reader& read : readers)
            kelmu_test::CutAndDamageSweep(
                [&](const std::string& path) {
                    // A fresh marked record for each damaged file, so that the outcome can tell
                    // both whether the read succeeded and whether the record is still as it was.
                    QZ_WaveDataSAC r;
                    Mark(r);
                    const bool ok = read(r, path) == 1;
                    return kelmu_test::ReadOutcome{ok, Marked(r)};
                },
                Sac(name), options);
    }
}

TEST(SacRecordReads, TracesTheAlignmentEmptiesAreDropped) {
    // AAA's vertical ends before its horizontals begin: nothing is common to the three.
    TempFolder folder;
    std::vector<std::string> names;
    for (const char* station : {"AAA", "BBB"})
        for (const char* component : {"BHZ", "BHE", "BHN"}) {
            Synthetic s;
            s.station = station;
            s.component = component;
            if (std::string(station) == "AAA" && std::string(component) != "BHZ")
                s.second = 50;
            names.push_back(WriteSynthetic(folder / (std::string(station) + component + ".sac"), s));
        }
    QZ_WaveDataSAC r;
    // AAA's vertical covers seconds 30 to 40 and its horizontals begin at second 50, so its three
    // traces go. The result counts the three that remain, not the six files read.
    ASSERT_EQ(r.ReadSacFiles(names), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r.GetTrace(i)->GetStation()->CODE, "BBB");
        EXPECT_EQ(r.GetTraceSampleCount(i), 1000);
    }
    // Saving an undo state must still work on the record after traces have been dropped from it.
    EXPECT_TRUE(r.SaveUndo());
    // Only such a station: no trace, and the record stays as it was.
    Mark(r);
    // The names were pushed station by station, so the first three are AAA's.
    EXPECT_EQ(r.ReadSacFiles({names[0], names[1], names[2]}), 0);
    EXPECT_TRUE(Marked(r));
}
