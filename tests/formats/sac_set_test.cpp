// SAC set files: the record reader (whole and windowed), the arrays (plain reading, rotation, band-pass,
// writing back), the set writers and saving by the ".sacs" and ".sac" endings.

#include "formats/sac_set.h"

#include "core/byte_order.h"
#include "core/time_calendar.h"
#include "formats/gse2.h"
#include "formats/registry.h"
#include "formats/sac.h"
#include "formats/sac_write.h"
#include "support/record_marks.h"
#include "support/sac_fixtures.h"
#include "support/support.h"
#include "wave/station.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kelmu_test::DataPath;
using kelmu_test::ReadBytes;
using kelmu_test::ReportCapture;
using kelmu_test::TempFolder;
using kelmu_test::WriteBytes;
using Bytes = std::vector<unsigned char>;

// Offsets inside an entry's header.
constexpr std::size_t kDelta = 0, kStel = 33 * 4, kStdp = 34 * 4, kUser1 = 41 * 4, kUser5 = 45 * 4;
constexpr std::size_t kNpts = 316, kKevnm = 448;

std::string Fixture(const std::string& name) {
    return DataPath("sacs", name);
}

// sta_two.sacs: two entries of test.sac (100 samples, delta 1, b 10, 1978 day 199 08:00:00).
constexpr std::size_t kSmallEntry = 632 + 400;

// A set starts with a 4-byte count and the entries follow without gaps: entry 0 at byte 4, entry 1
// at 4 + 1032 = 1036.
std::size_t EntryAt(int e) {
    return 4 + e * kSmallEntry;
}

// Set files are little-endian whatever machine runs the test, so values are stored through the
// byte-order helpers and not copied from memory.
void PutFloat(Bytes& b, std::size_t at, float v) {
    StoreLEFloat(b.data() + at, v);
}
void PutInt(Bytes& b, std::size_t at, std::int32_t v) {
    StoreLE32(b.data() + at, static_cast<std::uint32_t>(v));
}

// Returns a copy, so that samples taken before a later read or save can still be compared
// afterwards.
std::vector<float> Samples(const QZ_WaveData& r, int i) {
    const float* s = r.GetTraceSamples(i);
    return std::vector<float>(s, s + r.GetTraceSampleCount(i));
}

// Gives an empty vector when the file does not read; callers check the size before they index it.
std::vector<float> FileSamples(const std::string& path) {
    SacHeader h;
    SacFloatBuffer s = ReadSacFile(path, h);
    return s ? std::vector<float>(s.get(), s.get() + h.npts) : std::vector<float>();
}

TEST(SacSetRead, ThreeComponentsOfOneStation) {
    QZ_WaveDataSAC_Ex r;
    ASSERT_EQ(r.Read(Fixture("hgn_zne.sacs"), 1, 0, 0), 1);
    ASSERT_EQ(r.GetTraceCount(), 3);
    ASSERT_EQ(r.GetStationCount(), 1);
    const kelmu_test::MseedReference ref =
        kelmu_test::ReadMseedReference(DataPath("sac", "steim2.mseed.ref.txt"));
    EXPECT_EQ(Samples(r, 0), ref.samples);
    const char* names[] = {"NLHGN:BHZ", "NLHGN:BHN", "NLHGN:BHE"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const TraceHeader& t = r.GetTraceHeader(i);
        EXPECT_EQ(t.CHANNEL_NUMBER, i);
        // Traces keep the order of the entries in the file, Z, N, E.
        EXPECT_EQ(HeaderText(t.LINE_ID), names[i]);
        // The set reader's factor is the float 0.000001f widened to double. It does not equal the
        // double 0.000001 that reading a single SAC file gives, so the suffix matters.
        EXPECT_EQ(t.DESCALING_FACTOR, 0.000001f);
        EXPECT_NEAR(t.SAMPLE_INTERVAL, 0.025, 1e-9);
        EXPECT_NEAR(t.DELAY, 0.0004, 1e-7);
        EXPECT_EQ(t.TIME_BEGIN, r.GetTraceHeader(0).TIME_BEGIN);
        // Three entries with the same station share one station object, where an entry of its own
        // code would add another.
        EXPECT_EQ(r.GetTrace(i)->GetStation(), r.GetStation(0));
        ASSERT_TRUE(r.GetTrace(i)->GetSacHeader());
        // The descaling factor is also kept in the header's unused4 field, in the same float form.
        EXPECT_EQ(r.GetTrace(i)->GetSacHeader()->unused4, 0.000001f);
    }
    // N is Z moved by 7 samples and halved, as the fixture script made it.
    EXPECT_EQ(Samples(r, 1)[10], 0.5f * ref.samples[3]);
    const FileHeader& f = *r.GetFileHeader();
    EXPECT_EQ(HeaderText(f.NOTE), "SACex: hgn_zne.sacs");
    EXPECT_EQ(HeaderText(f.COMMENTS), "Created by ZurAzad");
    EXPECT_EQ(HeaderText(f.ACQUISITION_DATE), "2003/05/29");
    // This reader writes the milliseconds into the time text; reading the single file gives
    // "02:13:22" and keeps the fraction elsewhere.
    EXPECT_EQ(HeaderText(f.ACQUISITION_TIME), "02:13:22.043");
    const CStationObj& s = *r.GetStation(0);
    EXPECT_EQ(s.NET, "NL");
    EXPECT_EQ(s.CODE, "HGN");
    EXPECT_EQ(s.NOTE, "from SACs file");
    EXPECT_EQ(s.respC, 1.0f);
    EXPECT_EQ(s.marked, 1);
}

// One change to the small set and what it gives.
struct HeaderCase {
    const char* what;
    // The name the changed set is saved under. It is part of the input, since the reader takes a
    // correlation value from it.
    const char* name;
    // Plain function pointers, so the lambdas in the table cannot capture anything; what they need
    // comes through their arguments or constants.
    void (*change)(Bytes&);
    void (*check)(const QZ_WaveDataSAC_Ex&);
};

const HeaderCase kHeaderCases[] = {
    {"correlation in the name", "ev_CC65.sacs", [](Bytes&) {},
     [](const QZ_WaveDataSAC_Ex& r) {
         for (int i = 0; i < 2; ++i) {
             // The digits after CC are tenths: CC65 gives 6.5, which goes to both fields of every
             // trace in the set.
             EXPECT_FLOAT_EQ(r.GetTraceHeader(i).NSRATIO, 6.5);
             EXPECT_FLOAT_EQ(r.GetTraceHeader(i).SN_S, 6.5);
         }
     }},
    {"stel above 12000", "x.sacs",
     [](Bytes& b) {
         // 12445 reads as 100, which is 12345 less. The burial depth of 30 is not subtracted from
         // it: it is set to 0, and the elevation stays 100.
         PutFloat(b, EntryAt(0) + kStel, 12445.0f);
         PutFloat(b, EntryAt(0) + kStdp, 30.0f);
     },
     [](const QZ_WaveDataSAC_Ex& r) {
         EXPECT_EQ(r.GetStation(0)->elevation, 100.0f);
         EXPECT_EQ(r.GetTrace(0)->GetSacHeader()->stdp, 0.0f);
     }},
    {"two rates", "x.sacs", [](Bytes& b) { PutFloat(b, EntryAt(1) + kDelta, 0.5f); },
     [](const QZ_WaveDataSAC_Ex& r) {
         // Entry 0 has 100 samples at 1 s and entry 1 now has 0.5 s. The finer interval wins, so
         // entry 0 is resampled to about 200 samples; the tolerance of 1 leaves room for its end.
         EXPECT_DOUBLE_EQ(r.GetTraceSampleInterval(0), 0.5);
         EXPECT_DOUBLE_EQ(r.GetTraceSampleInterval(1), 0.5);
         EXPECT_NEAR(r.GetTraceSampleCount(0), 200, 1);
     }},
    {"an empty second entry", "x.sacs", [](Bytes& b) { PutInt(b, EntryAt(1) + kNpts, 0); },
     [](const QZ_WaveDataSAC_Ex& r) { EXPECT_EQ(r.GetTraceCount(), 1); }},
    {"event name 12345", "x.sacs",
     [](Bytes& b) {
         for (int e = 0; e < 2; ++e)
             std::memcpy(b.data() + EntryAt(e) + kKevnm, "ev12345\0", 8);
     },
     [](const QZ_WaveDataSAC_Ex& r) {
         // An event name with 12345 in it counts as undefined, and the note is built from network,
         // station and channel instead. The network is undefined as well and appears as its
         // marker. A real name such as quake-1 below is used as it stands.
         EXPECT_EQ(HeaderText(r.GetTraceHeader(0).NOTE), "-12345STA:Q  "); // kcmpnm keeps three characters
         EXPECT_EQ(HeaderText(r.GetTraceHeader(1).NOTE), "-12345STB:Q  ");
         EXPECT_EQ(r.GetStationCount(), 2);
     }},
    {"a polarity", "x.sacs",
     [](Bytes& b) {
         // user1 carries the pick's amplitude and user5 the polarity of entry 0. Both reach the
         // trace and the station, and the station counts the polarity in counters[0].
         PutFloat(b, EntryAt(0) + kUser1, 3.0f);
         PutFloat(b, EntryAt(0) + kUser5, 1.0f);
         std::memcpy(b.data() + EntryAt(0) + 632 - 192 + 8, "quake-1\0", 8);
     },
     [](const QZ_WaveDataSAC_Ex& r) {
         EXPECT_EQ(r.GetTraceHeader(0).AMPPICKUP, 3.0);
         EXPECT_EQ(r.GetTraceHeader(0).P_POLARITY, 1);
         EXPECT_EQ(r.GetStation(0)->counters[0], 1);
         EXPECT_EQ(r.GetStation(0)->ampP, 3.0f);
         EXPECT_EQ(HeaderText(r.GetTraceHeader(0).NOTE), "quake-1");
         EXPECT_EQ(r.GetTraceHeader(1).P_POLARITY, 0); // user5 undefined: no polarity
     }},
};

TEST(SacSetRead, HeaderRules) {
    // The text fields take the last 192 of the header's 632 bytes, and the event name follows the
    // 8-byte station name: 440 + 8 = 448.
    static_assert(kKevnm == 632 - 192 + 8);
    for (const HeaderCase& c : kHeaderCases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        // The fixture is read anew for each case, so one case's changes do not carry over to the
        // next.
        Bytes b = ReadBytes(Fixture("sta_two.sacs"));
        c.change(b);
        WriteBytes(folder / c.name, b);
        QZ_WaveDataSAC_Ex r;
        ASSERT_EQ(r.Read(folder / c.name, 1, 0, 0), 1);
        c.check(r);
    }
}

TEST(SacSetRead, FailuresLeaveTheRecord) {
    TempFolder folder;
    Bytes first = ReadBytes(Fixture("sta_two.sacs"));
    // An empty first entry fails the whole read, whereas an empty second entry in the table above
    // just ends the set after one trace.
    PutInt(first, EntryAt(0) + kNpts, 0);
    WriteBytes(folder / "empty.sacs", first);
    // A file of zero bytes lacks even the count of entries.
    WriteBytes(folder / "nothing.sacs", {});
    for (const std::string& path :
         {folder / "missing.sacs", folder / "empty.sacs", folder / "nothing.sacs"}) {
        SCOPED_TRACE(path);
        QZ_WaveDataSAC_Ex r;
        kelmu_test::MarkRecord(r);
        EXPECT_EQ(r.Read(path, 1, 0, 0), 0);
        EXPECT_TRUE(kelmu_test::RecordMarked(r));
    }
}

namespace {

// 1,316 bytes: 5 samples at 1.7e8 s beside 7 at 7.1 s, which resampling to the finer rate would make
// some 1.2e8 samples.
Bytes CoarseBesideFine() {
    const Bytes two = ReadBytes(Fixture("sta_two.sacs"));
    Bytes b(4, 0);
    PutInt(b, 0, 2);
    // 4 + (632 + 5 x 4) + (632 + 7 x 4) = 1316 bytes. The coarse trace lasts 5 x 1.7e8 s, which at
    // 7.1 s is about 1.2e8 samples.
    for (const auto& [npts, delta] : {std::pair{5, 1.7e8f}, std::pair{7, 7.1f}}) {
        // The header of a real entry is reused and just npts and delta are changed, so nothing
        // else about the entry can be the cause of a refusal.
        Bytes h(two.begin() + EntryAt(0), two.begin() + EntryAt(0) + 632);
        PutInt(h, kNpts, npts);
        PutFloat(h, kDelta, delta);
        b.insert(b.end(), h.begin(), h.end());
        for (int k = 0; k < npts; ++k) {
            b.resize(b.size() + 4);
            StoreLEFloat(b.data() + b.size() - 4, static_cast<float>(k + 1));
        }
    }
    return b;
}

} // namespace

// Resampling to the finest rate may make at most 64 times the samples read (2^24 for small sets):
// beyond it the set is refused with its report, whether it replaces the record or is appended to it.
TEST(SacSetRead, ResamplingBeyondItsBoundIsRefused) {
    TempFolder folder;
    WriteBytes(folder / "coarse.sacs", CoarseBesideFine());
    ASSERT_EQ(CoarseBesideFine().size(), 1316u);
    QZ_WaveDataSAC_Ex r;
    kelmu_test::MarkRecord(r);
    {
        // The 12 samples read would allow 768 at 64 times, so the larger limit of 2^24, about 16.8
        // million, applies. 1.2e8 is beyond that too.
        ReportCapture capture;
        EXPECT_EQ(r.Read(folder / "coarse.sacs", 1, 0, 0), 0);
        EXPECT_EQ(capture.Texts(),
                  "resampling to the finest rate would make far more samples than the set holds\n");
        // The path travels in the report's file field and not in its text, which is why the
        // message above does not name the file.
        EXPECT_EQ(capture.Reports()[0].file, folder / "coarse.sacs");
    }
    EXPECT_TRUE(kelmu_test::RecordMarked(r));
    ASSERT_EQ(r.Read(Fixture("sta_two.sacs"), 1, 0, 0), 1);
    {
        ReportCapture capture;
        // Appending must refuse as well, and the two traces and two stations read before have to
        // survive it.
        EXPECT_EQ(r.Read(folder / "coarse.sacs", 0, 0, 0), 0);
    }
    EXPECT_EQ(r.GetTraceCount(), 2);
    EXPECT_EQ(r.GetStationCount(), 2);

    // At 1.7e3 s beside 7.1 s the set resamples to 1198 samples and reads.
    Bytes near = CoarseBesideFine();
    // Byte 4 is where entry 0 begins, so this is the delta of the coarse trace.
    PutFloat(near, 4 + kDelta, 1.7e3f);
    WriteBytes(folder / "near.sacs", near);
    QZ_WaveDataSAC_Ex q;
    ASSERT_EQ(q.Read(folder / "near.sacs", 1, 0, 0), 1);
    // 5 x 1700 s / 7.1 s is 1197.18, and the trace comes out with the whole number of samples.
    // This is far below the limit although it is much more than 64 times the 5 samples.
    EXPECT_EQ(q.GetTraceSampleCount(0), 1197);
}

TEST(SacSetRead, AppendsWithClearZero) {
    QZ_WaveDataSAC_Ex r;
    ASSERT_EQ(r.Read(Fixture("sta_two.sacs"), 1, 0, 0), 1);
    ASSERT_EQ(r.Read(Fixture("sta_two.sacs"), 0, 0, 0), 1);
    EXPECT_EQ(r.GetTraceCount(), 4);
    // Stations are not merged across reads: the same two codes read twice give four station
    // objects.
    EXPECT_EQ(r.GetStationCount(), 4);
    // The appended traces go on counting, so the last of four is number 3.
    EXPECT_EQ(r.GetTraceHeader(3).CHANNEL_NUMBER, 3);
}

TEST(SacSetRead, WindowRunningPastTheEnd) {
    const std::vector<float> file = FileSamples(DataPath("sac", "test.sac"));
    ASSERT_EQ(file.size(), 100u);
    // The reference time of the header without its b of 10 s. Windows in a set are placed from
    // this time, as the next test values show.
    const double reference = JulianDay(1978, 7, 18, 8, 0, 0.0f, 0.0f);
    QZ_WaveDataSAC_Ex r;
    // With delta 1 s, a start 2 s after the reference is sample 2, although b is 10. Samples 2 to
    // 99 fill 98 places, and the remaining 10 of the 108 are zeros.
    ASSERT_EQ(r.ReadWindow(Fixture("sta_two.sacs"), 1, reference + 2.0 / 86400.0, 108.0f), 1);
    ASSERT_EQ(r.GetTraceCount(), 2);
    const std::vector<float> got = Samples(r, 0);
    ASSERT_EQ(got.size(), 108u);
    for (int k = 0; k < 98; ++k)
        ASSERT_EQ(got[k], file[k + 2]) << k;
    for (int k = 98; k < 108; ++k)
        ASSERT_EQ(got[k], 0.0f) << k;
    EXPECT_EQ(HeaderText(r.GetFileHeader()->ACQUISITION_TIME), "08:00:02.000");
    // b is kept as the delay while the header's time moves on by 2 s, unlike the window reader for
    // single SAC files, which sets b to 0.
    EXPECT_DOUBLE_EQ(r.GetTraceHeader(0).DELAY, 10.0);
    EXPECT_EQ(r.GetTrace(1)->GetSacHeader()->nzsec, 2);
    EXPECT_EQ(r.GetTrace(1)->GetSacHeader()->npts, 108);
    // A start 0.6 of a sample (delta 1 s) after sample 2 begins at the nearest sample, 3.
    QZ_WaveDataSAC_Ex nearest;
    ASSERT_EQ(nearest.ReadWindow(Fixture("sta_two.sacs"), 1, reference + 2.6 / 86400.0, 10.0f), 1);
    EXPECT_EQ(Samples(nearest, 0)[0], file[3]);
}

TEST(SacSetArrays, ReadAndWriteBackUnchanged) {
    QZ_WaveDataSAC_Ex r;
    // Returns the number of entries. Header and samples are held in the record's entry arrays,
    // beside its traces, and writing back uses these arrays.
    ASSERT_EQ(r.ReadSacSetFile(Fixture("hgn_zne.sacs")), 3);
    EXPECT_EQ(r.GetTraceCount(), 0); // the arrays only
    EXPECT_EQ(r.GetEntrySamples(2).size(), 5980u);
    TempFolder folder;
    ASSERT_EQ(r.WriteSacSetArrays(folder / "back.sacs"), 0);
    // Byte equality covers the header fields the program does not use: a plain read and write must
    // carry them through unchanged.
    EXPECT_EQ(ReadBytes(folder / "back.sacs"), ReadBytes(Fixture("hgn_zne.sacs")));
    ReportCapture capture;
    EXPECT_EQ(r.WriteSacSetArrays(folder / "missing/back.sacs"), -1);
    EXPECT_NE(capture.Texts().find("Error in opening file for writing"), std::string::npos);
}

TEST(SacSetArrays, ReadFailuresKeepTheEntriesBefore) {
    const Bytes good = ReadBytes(Fixture("sta_two.sacs"));
    struct Case {
        // Length to which the good file is shortened.
        std::size_t cut;
        const char* message;
        bool firstKept;
    } cases[] = {
        {2, "Error in reading SAC header for reading", false},
        {EntryAt(1) + 100, "Error in reading SAC header for reading", true},
        {EntryAt(1) + 632 + 8, "Error in reading SAC data for reading", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cut);
        TempFolder folder;
        WriteBytes(folder / "cut.sacs", Bytes(good.begin(), good.begin() + static_cast<long>(c.cut)));
        ReportCapture capture;
        QZ_WaveDataSAC_Ex r;
        // The result is 0 even when entry 0 was read whole and stays in the arrays, so a caller
        // that goes by the result must not take the arrays for empty.
        EXPECT_EQ(r.ReadSacSetFile(folder / "cut.sacs"), 0);
        EXPECT_NE(capture.Texts().find(c.message), std::string::npos) << capture.Texts();
        EXPECT_NE(capture.Texts().find("cut.sacs"), std::string::npos);
        // One failure makes one report; reading stops at the broken entry.
        EXPECT_EQ(capture.Reports().size(), 1u);
        if (c.firstKept) {
            EXPECT_EQ(r.GetEntrySamples(0).size(), 100u);
        }
    }
    ReportCapture capture;
    QZ_WaveDataSAC_Ex r;
    EXPECT_EQ(r.ReadSacSetFile("/nonexistent/x.sacs"), 0);
    EXPECT_NE(capture.Texts().find("Error in opening file for reading /nonexistent/x.sacs"),
              std::string::npos);
}

TEST(SacSetArrays, RotatesTwoTriplesAndLeavesTheSeventh) {
    const Bytes three = ReadBytes(Fixture("hgn_zne.sacs"));
    // The count is written as 7 and the entries follow: the Z, N, E triple twice, then one more Z
    // that has no partners.
    Bytes seven(4);
    PutInt(seven, 0, 7);
    for (int copy = 0; copy < 2; ++copy)
        seven.insert(seven.end(), three.begin() + 4, three.end());
    // All three entries have the same length, 632 + 5980 x 4 = 24552 bytes, so a division gives
    // the size of one.
    const std::size_t entry = (three.size() - 4) / 3;
    seven.insert(seven.end(), three.begin() + 4, three.begin() + 4 + static_cast<long>(entry));
    TempFolder folder;
    WriteBytes(folder / "seven.sacs", seven);
    QZ_WaveDataSAC_Ex r;
    ASSERT_EQ(r.ReadSacSetFile(folder / "seven.sacs"), 7);
    const std::vector<float> third = r.GetEntrySamples(2), seventh = r.GetEntrySamples(6);
    // The result counts the triples rotated and not the entries; the seventh entry is left over.
    ASSERT_EQ(r.RotateToEnz(), 2);
    const std::vector<float> ref = kelmu_test::ReadNpyFloats(Fixture("hgn_rotated.npy"));
    // The reference holds the rotated E samples first and the N samples after them, hence the
    // offset of 5980 in the loop.
    ASSERT_EQ(ref.size(), 2u * 5980u);
    for (int e : {0, 3}) {
        for (std::size_t k = 0; k < 5980; ++k) {
            // An absolute part covers samples near zero and a relative part covers float rounding
            // on large ones.
            ASSERT_NEAR(r.GetEntrySamples(e)[k], ref[k], 1e-3 + 1e-6 * std::fabs(ref[k])) << e << " " << k;
            ASSERT_NEAR(r.GetEntrySamples(e + 1)[k], ref[5980 + k], 1e-3 + 1e-6 * std::fabs(ref[5980 + k]));
        }
        // The results overwrite the first two entries of a triple, which become E and N. The third
        // entry keeps its samples.
        EXPECT_EQ(r.GetEntryHeader(e).kcmpnm[2], 'E');
        EXPECT_EQ(r.GetEntryHeader(e + 1).kcmpnm[2], 'N');
    }
    EXPECT_EQ(r.GetEntrySamples(2), third);
    EXPECT_EQ(r.GetEntrySamples(6), seventh);
    EXPECT_EQ(r.GetEntryHeader(6).kcmpnm[2], 'Z');
    const std::vector<float> rotated = r.GetEntrySamples(0);
    // The rotation expects a triple to begin with Z. After a first run it begins with E, so a
    // second call finds nothing to do and cannot rotate the data twice.
    EXPECT_EQ(r.RotateToEnz(), 0); // the first entry is 'E' now
    EXPECT_EQ(r.GetEntrySamples(0), rotated);
    // A record without entries gives 0 as well.
    QZ_WaveDataSAC_Ex none;
    EXPECT_EQ(none.RotateToEnz(), 0);
}

TEST(SacSetArrays, LoadSacFilesSkipsFilesThatDoNotRead) {
    QZ_WaveDataSAC_Ex r;
    EXPECT_EQ(
        r.LoadSacFiles(
            {"/nonexistent.sac", DataPath("sac", "test.sac"), DataPath("sac", "NL.HGN.00.BHZ.le.SAC")}, 3),
        2);
    // Three slots are made for three names, but the files that read are packed to the front:
    // test.sac takes slot 0 and slot 2 stays empty. The result 2, not the entry count, tells how
    // many slots are filled.
    EXPECT_EQ(r.GetEntryCount(), 3);
    EXPECT_EQ(r.GetEntryHeader(0).npts, 100);
    EXPECT_EQ(r.GetEntryHeader(1).npts, 5980);
    EXPECT_TRUE(r.GetEntrySamples(2).empty());
}

TEST(SacSetArrays, BandPassRemovesAConstant) {
    QZ_WaveDataSAC_Ex r;
    r.AllocateHeaders(2);
    for (int e = 0; e < 2; ++e) {
        r.GetEntryHeader(e).delta = 0.01f;
        // npts is set by hand to match the 2000 samples assigned below, because the filter goes by
        // the header's count.
        r.GetEntryHeader(e).npts = 2000;
        r.GetEntrySamples(e).assign(2000, 5.0f);
    }
    r.GetEntryHeader(1).npts = 1000; // only its first 1000 samples are filtered
    r.BandPass(1.0f, 10.0f);
    EXPECT_GT(std::fabs(r.GetEntrySamples(0)[5]), 0.01f); // one-way: the step rings at the start
    // 1999 samples at 0.01 s are 20 s, long enough for the ringing from the start to die away and
    // leave the constant's band-passed value, zero.
    EXPECT_LT(std::fabs(r.GetEntrySamples(0)[1999]), 1e-3f);
    // Sample 1500 lies beyond the header's npts of 1000 and keeps its 5.
    EXPECT_EQ(r.GetEntrySamples(1)[1500], 5.0f);
}

TEST(SacSetArrays, SweepOfThePlainReader) {
    kelmu_test::SweepOptions options;
    // No shortened file may read here: the plain reader returns 0 as soon as any entry is
    // incomplete, unlike the record reader swept below.
    options.mayReadFrom = SIZE_MAX;
    // Two counts are damaged: the number of entries at byte 0 and the first entry's npts.
    options.countOffsets = {0, EntryAt(0) + kNpts};
    kelmu_test::CutAndDamageSweep(
        [](const std::string& path) {
            QZ_WaveDataSAC_Ex r;
            const int n = r.ReadSacSetFile(path);
            // For a file that still reads, the result must equal the entry count and each entry
            // must hold as many samples as its header says.
            bool consistent = n == r.GetEntryCount();
            for (int e = 0; n > 0 && e < n; ++e)
                consistent =
                    consistent && static_cast<int>(r.GetEntrySamples(e).size()) == r.GetEntryHeader(e).npts;
            // The second value is fixed at true because this reader fills the arrays and the test
            // marks no traces to compare.
            return kelmu_test::ReadOutcome{n > 0, true, consistent};
        },
        Fixture("sta_two.sacs"), options);
}

TEST(SacSetRead, CutAndDamageSweep) {
    kelmu_test::SweepOptions options;
    options.mayReadFrom = EntryAt(1); // the first entry whole reads
    options.countOffsets = {EntryAt(0) + kNpts};
    // Beside the cuts and flips, the small set that would resample to some 1.2e8 samples must be
    // refused.
    options.refused = {CoarseBesideFine()};
    kelmu_test::CutAndDamageSweep(
        [](const std::string& path) {
            QZ_WaveDataSAC_Ex r;
            kelmu_test::MarkRecord(r);
            const bool ok = r.Read(path, 1, 0, 0) == 1;
            // The fixture has two entries, so a successful read gives one or two traces, each with
            // a station and at least one sample.
            bool consistent = r.GetTraceCount() >= 1 && r.GetTraceCount() <= 2;
            for (int i = 0; ok && i < r.GetTraceCount(); ++i)
                consistent = consistent && r.GetTrace(i)->GetStation() && r.GetTraceSampleCount(i) > 0;
            return kelmu_test::ReadOutcome{ok, kelmu_test::RecordMarked(r), consistent};
        },
        Fixture("sta_two.sacs"), options);
}

// ---- Writers ----

// A record of n traces of m samples (value i + k) at 100 Hz, one station, no SAC headers.
std::unique_ptr<QZ_WaveData> MakeRecord(int n, int m) {
    auto r = std::make_unique<QZ_WaveData>();
    r->CreateTraces(n, m);
    // The record takes ownership of the station; the pointer returned is what the traces below
    // refer to.
    CStationObj* s = r->AddStation(std::make_unique<CStationObj>("XX", "ABC"));
    s->stationId = "XXABC";
    // WriteSacSetFromTraces leaves out traces whose station is not marked, so without this it
    // would write none.
    s->marked = 1;
    // Longer than SAC's 8-byte kinst field, to show how the name is cut on writing.
    s->RECORDER = "recorder-long-name";
    s->longitude = 140.5f;
    s->latitude = 38.25f;
    s->elevation = 120.0f;
    const char* channels[] = {"HHZ", "HHN", "HHE"};
    for (int i = 0; i < n; ++i) {
        QZ_WaveTrace& t = *r->GetTrace(i);
        t.SetStation(s);
        t.SetSampleInterval(0.01);
        t.SetDescale(0.001);
        SetHeaderText(t.GetHeader().CHANNEL_NAME, channels[i % 3]);
        for (int k = 0; k < m; ++k)
            t.GetSamples()[k] = static_cast<float>(i + k);
    }
    // Sample 50 at 0.01 s is 0.5 s, which the writer stores as t1.
    r->GetTrace(0)->GetHeader().PICKUP = 50;
    SetHeaderText(r->GetFileHeader()->ACQUISITION_DATE, "2011/03/11");
    SetHeaderText(r->GetFileHeader()->ACQUISITION_TIME, "05:46:18");
    return r;
}

TEST(SacSetWrite, EventSetNamedByTheEventTime) {
    TempFolder folder;
    auto r = MakeRecord(3, 200);
    // An event time in the comments goes before the acquisition time: the file name has 18120, 18
    // s and 120 ms, where records without this comment get 18000.
    SetHeaderText(r->GetFileHeader()->COMMENTS, "ML-event:2011/03/11 05:46:18.12 M6");
    EXPECT_EQ(WriteSacEventFolder(folder.Path(), r.get(), 0, 0, -1, true, false), 0);
    const std::string name = folder / "2011_03_11_05_46_18120_XXABC.sacs";
    ASSERT_TRUE(std::filesystem::exists(name));
    EXPECT_FALSE(r->GetTrace(0)->GetSacHeader()); // the caller's traces are not changed
    QZ_WaveDataSAC_Ex back;
    ASSERT_EQ(back.Read(name, 1, 0, 0), 1);
    ASSERT_EQ(back.GetTraceCount(), 3);
    const SacHeader& h = *back.GetTrace(2)->GetSacHeader();
    EXPECT_EQ(SacFieldText(h.knetwk), "XX");
    EXPECT_EQ(SacFieldText(h.kstnm), "ABC");
    // Seven characters of the recorder name are kept in the 8-byte field.
    EXPECT_EQ(SacFieldText(h.kinst), "recorde");
    // Orientation comes from the last letter of the channel: HHE gets azimuth 90 and HHZ below
    // gets inclination -90.
    EXPECT_EQ(h.cmpaz, 90.0f);
    EXPECT_EQ(h.nzmsec, 120);
    EXPECT_EQ(back.GetTrace(0)->GetSacHeader()->cmpinc, -90.0f);
    EXPECT_FLOAT_EQ(back.GetTrace(0)->GetSacHeader()->t1, 0.5f);
    EXPECT_NEAR(back.GetTraceHeader(0).PICKUP, 50, 1); // truncated from seconds
    // Stored value x descaling factor x 1e6 in the file, 1e-6 back: the physical values are kept.
    EXPECT_FLOAT_EQ(back.GetTraceSamples(2)[7] * 1e-6f, 9.0f * 0.001f);
    // The location goes through the file's station fields and is rebuilt on the station when the
    // set is read.
    EXPECT_EQ(back.GetStation(0)->longitude, 140.5f);
    // A second write with overwrite off leaves the file.
    const auto before = std::filesystem::last_write_time(name);
    // Leaving an existing file alone counts as success, so the result is 0 here too; the unchanged
    // write time is what shows that nothing was written.
    EXPECT_EQ(WriteSacEventFolder(folder.Path(), r.get(), 0, 0, -1, false, false), 0);
    EXPECT_EQ(std::filesystem::last_write_time(name), before);
}

TEST(SacSetWrite, ShortTracesAndFailures) {
    TempFolder folder;
    auto r = MakeRecord(1, 9);
    // A path ending in .sacs is taken as the file itself and not as a folder for a generated name.
    // Nine samples are too few for an entry, so the file holds just the count 0.
    EXPECT_EQ(WriteSacEventFolder(folder / "short.sacs", r.get(), 0, 0, -1, true, false), 0);
    EXPECT_EQ(ReadBytes(folder / "short.sacs"), (Bytes{0, 0, 0, 0}));
    ReportCapture capture;
    EXPECT_EQ(WriteSacEventFolder(folder / "missing/x.sacs", r.get(), 0, 0, -1, true, false), -1);
    EXPECT_NE(capture.Texts().find("Error in opening file for writing"), std::string::npos);
    // A station id from a file cannot lead out of the folder.
    auto evil = MakeRecord(3, 20);
    evil->GetStation(0)->stationId = "../../up";
    // The last argument puts the set into a subfolder named after the time, where the earlier
    // calls with false wrote straight into the folder.
    ASSERT_EQ(WriteSacEventFolder(folder.Path(), evil.get(), 0, 0, -1, true, true), 0);
    int files = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder.Path()))
        files += e.path().extension() == ".sacs" ? 1 : 0;
    // One is short.sacs from above and the other the set just written. The search covers the
    // temporary folder alone, so the exact path is checked below.
    EXPECT_EQ(files, 2);
    EXPECT_TRUE(std::filesystem::exists(folder / ("2011_03_11_05_46_18000/2011_03_11_05_46_18000_" +
                                                  SafeFileNamePart("../../up") + ".sacs")));
}

TEST(SacSetWrite, ArraysWithTraceNames) {
    TempFolder folder;
    std::vector<float> a(20, 1.0f), b(20, 2.0f), c(20, 3.0f);
    const float* samples[] = {a.data(), b.data(), c.data()};
    // The names are split from both ends: two characters of network, three of channel, and what
    // lies between is the station, here three to five characters long.
    const char* names[] = {"XXABCHHZ", "XXABCDHHZ", "XXABCDEHHZ"};
    // 29 February is day 31 + 29 = 60, and 1.25 s is split into nzsec 1 and nzmsec 250.
    const double start = JulianDay(2020, 2, 29, 23, 59, 1.25f, 0.0f);
    ASSERT_EQ(WriteSacSetFile(folder / "t.sacs", samples, names, 3, 5, 10, 0.02f, start), 0);
    QZ_WaveDataSAC_Ex r;
    ASSERT_EQ(r.ReadSacSetFile(folder / "t.sacs"), 3);
    const char* stations[] = {"ABC", "ABCD", "ABCDE"};
    for (int i = 0; i < 3; ++i) {
        const SacHeader& h = r.GetEntryHeader(i);
        EXPECT_EQ(SacFieldText(h.knetwk), "XX");
        EXPECT_EQ(SacFieldText(h.kstnm), stations[i]);
        EXPECT_EQ(SacFieldText(h.kcmpnm), "HHZ");
        EXPECT_EQ(h.npts, 10);
        // e is npts x delta = 10 x 0.02 = 0.2, not the time of the last sample, 0.18.
        EXPECT_FLOAT_EQ(h.e, 0.2f);
        EXPECT_EQ(h.nzjday, 60);
        EXPECT_EQ(h.nzsec, 1);
        EXPECT_EQ(h.nzmsec, 250);
        // Samples are stored times 1e6, the counterpart of the factor 0.000001 that the record
        // reader puts on its traces.
        EXPECT_EQ(r.GetEntrySamples(i)[0], (i + 1) * 1000000.0f);
    }
    ReportCapture capture;
    // A file that cannot be opened gives 3 here, where WriteSacEventFolder and WriteSacSetArrays
    // give -1, so the three cannot share one check.
    EXPECT_EQ(WriteSacSetFile(folder / "missing/t.sacs", samples, names, 3, 0, 10, 0.02f, start), 3);
}

TEST(SacSetWrite, FromTracesDecimatesACopy) {
    for (int rate : {50, 100}) {
        SCOPED_TRACE(rate);
        TempFolder folder;
        auto r = MakeRecord(2, 100);
        // Returns the number of traces written. At 50 the 100 Hz traces are halved to 50 samples
        // at 0.02 s; at 100 they go out as they are.
        EXPECT_EQ(WriteSacSetFromTraces(r.get(), folder / "d.sacs", rate), 2);
        EXPECT_EQ(r->GetTraceSampleCount(0), 100);
        EXPECT_FALSE(r->GetTrace(0)->GetSacHeader());
        QZ_WaveDataSAC_Ex back;
        ASSERT_EQ(back.ReadSacSetFile(folder / "d.sacs"), 2);
        EXPECT_FLOAT_EQ(back.GetEntryHeader(0).delta, rate == 50 ? 0.02f : 0.01f);
        EXPECT_EQ(back.GetEntryHeader(1).npts, rate == 50 ? 50 : 100);
        EXPECT_EQ(SacFieldText(back.GetEntryHeader(1).kstnm), "ABC");
    }
    auto r = MakeRecord(1, 100);
    // With its station unmarked the single trace is left out, so 0 is returned for the good path
    // and for the missing folder alike.
    r->GetStation(0)->marked = 0;
    TempFolder folder;
    EXPECT_EQ(WriteSacSetFromTraces(r.get(), folder / "none.sacs", 0), 0);
    EXPECT_EQ(WriteSacSetFromTraces(r.get(), folder / "missing/none.sacs", 0), 0);
}

// ---- Saving by the ending ----

TEST(SacSetSave, SacsEndingWritesTheGivenFile) {
    TempFolder folder;
    QZ_WaveDataSAC_Ex r;
    ASSERT_EQ(r.Read(Fixture("sta_two.sacs"), 1, 0, 0), 1);
    EXPECT_TRUE(ChooseWriter("x.sacs").available);
    // A nonzero count stands for unsaved changes. The failed save has to leave it at 2, and just
    // the successful one sets it to 0.
    r.SetModCount(2);
    ReportCapture capture;
    EXPECT_EQ(r.SaveAs(folder / "missing/out.sacs", 0, 0, 0), 0);
    EXPECT_EQ(r.GetModCount(), 2);
    ASSERT_EQ(r.SaveAs(folder / "out.sacs", 0, 0, 0), 1);
    EXPECT_EQ(r.GetModCount(), 0);
    // Opened through the registry, not through a chosen class, so this also checks that a saved
    // set is recognised as one.
    OpenedRecord opened = OpenRecordFile(folder / "out.sacs");
    ASSERT_TRUE(opened.record) << opened.error;
    EXPECT_EQ(opened.className, "QZ_WaveDataSAC_Ex");
    ASSERT_EQ(opened.record->GetTraceCount(), 2);
    EXPECT_EQ(Samples(*opened.record, 1), Samples(r, 1));
}

TEST(SacSetSave, SacEndingSucceedsOnlyWhenEveryFileIsWritten) {
    TempFolder folder;
    auto r = MakeRecord(3, 50);
    EXPECT_TRUE(ChooseWriter("x.SAC").available);
    r->SetModCount(1);
    // The given name supplies the folder and the ending. Each of the three traces gets its own
    // file, named by time, network, station and channel, as the blocked name below shows.
    ASSERT_EQ(r->SaveAs(folder / "x.sac", 0, 0, 0), 1);
    EXPECT_EQ(r->GetModCount(), 0);
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder.Path()))
        files += e.path().extension() == ".sac" ? 1 : 0;
    EXPECT_EQ(files, 3);
    // One file of the three cannot be written: a folder stands in its place.
    TempFolder other;
    // The name must match exactly what the writer makes for the HHN trace, or nothing would stand
    // in its way and the save would succeed.
    std::filesystem::create_directory(other / "2011_03_11_05_46_18000_XX.ABC_HHN.sac");
    r->SetModCount(1);
    EXPECT_EQ(r->SaveAs(other / "x.sac", 0, 0, 0), 0);
    // A partial save counts as failed, so the record still shows as changed although other files
    // may have been written.
    EXPECT_EQ(r->GetModCount(), 1);
}

// ---- GSE2.1 trace arrays ----

TEST(GseTraces, WritesTheGivenPathWholeTracesWithStations) {
    TempFolder folder;
    auto r = MakeRecord(3, 30);
    r->GetTrace(1)->SetStation(nullptr); // skipped
    r->GetTrace(0)->SetReceiverXyz(140.5, 38.25, 1200.0);
    const QZ_WaveTrace* traces[] = {r->GetTrace(0), r->GetTrace(1), r->GetTrace(2)};
    // A trace without a station does not fail the call: it is skipped and the result is still 1.
    ASSERT_EQ(WriteGseTraces(folder / "a.gse", r->GetFileHeader(), traces, 3, "INT"), 1);
    std::ifstream in(folder / "a.gse");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("STA2 " + std::string("XX       ") + "  38.25000  140.50000"),
              std::string::npos)
        << text.str();
    EXPECT_NE(text.str().find(" 12.000 "), std::string::npos);   // z x 0.01
    EXPECT_NE(text.str().find("\n0 1 2 3 "), std::string::npos); // plain integers
    QZ_WaveDataGSE back;
    ASSERT_EQ(back.Read(folder / "a.gse", 1, 0, 0), 1);
    ASSERT_EQ(back.GetTraceCount(), 2);
    EXPECT_EQ(back.GetTraceSampleCount(1), 30);
    // With trace 1 skipped, index 1 in the new file is the old trace 2, whose last value is 2 + 29
    // = 31.
    EXPECT_EQ(back.GetTraceSamples(1)[29], 31.0f);
    // This writer returns 1 for success and 0 for failure, the reverse of the SAC set writers that
    // return 0 when all went well.
    EXPECT_EQ(WriteGseTraces(folder / "missing/a.gse", r->GetFileHeader(), traces, 3, "CM6"), 0);
}

} // namespace
