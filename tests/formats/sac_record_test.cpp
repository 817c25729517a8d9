// The SAC record: a SAC file becomes one trace with its station, the samples other programs wrote, and
// a failed read leaves the record as it was.

#include "formats/sac_record.h"

#include "core/array_alloc.h"
#include "support/sac_fixtures.h"
#include "support/support.h"

#include <gtest/gtest.h>

using kelmu_test::DataPath;
using kelmu_test::TempFolder;

namespace {

std::string Sac(const std::string& name) {
    return DataPath("sac", name);
}

// A record holding one marked trace, to tell an untouched record.
void Mark(QZ_WaveData& r) {
    r.Clear(false);
    ASSERT_EQ(r.CreateTraces(1, 3), 1);
    SetHeaderText(r.GetFileHeader()->NOTE, "marker");
    r.GetTraceSamples(0)[1] = 42.0f;
}

bool Marked(const QZ_WaveData& r) {
    return r.GetTraceCount() == 1 && HeaderText(r.GetFileHeader()->NOTE) == "marker" &&
           r.GetTraceSampleCount(0) == 3 && r.GetTraceSamples(0)[1] == 42.0f && r.GetStationList()->empty();
}

} // namespace

TEST(SacRecord, Mseed2sacFilesReadAsOneTraceWithItsStation) {
    // The reference holds the samples of the miniSEED original as text, so the loop below compares
    // with an independent source and demands exact equality in both byte orders.
    const std::vector<float> ref = kelmu_test::ReadMseedReference(Sac("steim2.mseed.ref.txt")).samples;
    ASSERT_EQ(ref.size(), 5980u);
    for (const char* name : {"NL.HGN.00.BHZ.le.SAC", "NL.HGN.00.BHZ.be.SAC"}) {
        SCOPED_TRACE(name);
        QZ_WaveDataSAC r;
        EXPECT_STREQ(r.GetRuntimeClassName(), "QZ_WaveDataSAC");
        EXPECT_EQ(r.recordKind, 2);
        ASSERT_EQ(r.Read(Sac(name), 1, 0, 0), 1);
        ASSERT_EQ(r.GetTraceCount(), 1);
        const QZ_WaveTrace& t = *r.GetTrace(0);
        const TraceHeader& h = t.GetHeader();
        ASSERT_EQ(t.GetSampleCount(), 5980);
        for (std::size_t i = 0; i < ref.size(); ++i)
            ASSERT_EQ(t.GetSample(static_cast<std::int64_t>(i)), ref[i]) << i;
        EXPECT_FLOAT_EQ(static_cast<float>(h.SAMPLE_INTERVAL), 0.025f);
        EXPECT_FLOAT_EQ(static_cast<float>(h.DELAY), 0.0004f);
        EXPECT_EQ(h.DESCALING_FACTOR, 0.000001);
        EXPECT_STREQ(h.CHANNEL_NAME, "BHZ");
        EXPECT_STREQ(h.LINE_ID, "NLHGN:BHZ");
        // 2003-05-29 (day 149) 02:13:22.043 UTC; one ulp of a Julian date is 40 us.
        EXPECT_NEAR(h.TIME_BEGIN, 2452788.5 + (2 * 3600 + 13 * 60 + 22.043) / 86400.0, 1e-9);
        ASSERT_NE(t.GetSacHeader(), nullptr);
        EXPECT_EQ(t.GetSacHeader()->npts, 5980);
        ASSERT_EQ(r.GetStationList()->size(), 1u);
        const CStationObj* s = t.GetStation();
        // The trace holds a plain pointer to a station that the record's list owns, so it is valid
        // only as long as that list entry lives.
        ASSERT_EQ(s, (*r.GetStationList())[0].get());
        EXPECT_EQ(s->NET, "NL");
        EXPECT_EQ(s->CODE, "HGN");
        EXPECT_EQ(s->stationId, "NLHGN");
        EXPECT_EQ(s->NOTE, "Extract from SAC file");
        // The file leaves stel, evel, cmpaz, cmpinc and kinst undefined (-12345): no value, not data.
        EXPECT_FLOAT_EQ(static_cast<float>(h.RECEIVER_LOCATION[1]), 52.2f);
        EXPECT_EQ(h.RECEIVER_LOCATION[2], 0.0);
        EXPECT_EQ(h.SOURCE_LOCATION[2], 0.0);
        EXPECT_EQ(h.HANG, 0.0);
        EXPECT_EQ(h.VANG, 0.0);
        EXPECT_EQ(s->elevation, 0.0);
        EXPECT_EQ(s->RECORDER, "");
        const FileHeader& f = *r.GetFileHeader();
        EXPECT_EQ(HeaderText(f.NOTE), std::string("SAC: ") + name);
        EXPECT_EQ(HeaderText(f.ACQUISITION_DATE), "2003/05/29");
        EXPECT_EQ(HeaderText(f.ACQUISITION_TIME), "02:13:22");
        // The fraction of the second is kept in microseconds: 0.043 s is 43000.
        EXPECT_EQ(f.TIME_SEC_USEC[1], 43000u);
        EXPECT_EQ(HeaderText(f.COMMENTS), "Converted by ZurAzad");
    }
}

TEST(SacRecord, ClearReplacesAndZeroAppends) {
    QZ_WaveDataSAC r;
    Mark(r);
    ASSERT_EQ(r.Read(Sac("test.sac"), 0, 0, 0), 1);
    ASSERT_EQ(r.GetTraceCount(), 2);
    EXPECT_EQ(r.GetTraceSamples(0)[1], 42.0f);
    // An appended trace is numbered by its place in the record, here 1, behind the marked trace.
    EXPECT_EQ(r.GetTrace(1)->GetHeader().CHANNEL_NUMBER, 1);
    EXPECT_EQ(r.GetTrace(1)->GetSampleCount(), 100);
    ASSERT_EQ(r.Read(Sac("test.sac.swap"), 0, 0, 0), 1);
    ASSERT_EQ(r.GetTraceCount(), 3);
    // The marked trace has no station and each Read adds its own, so two reads give two, even for
    // the same station code. ReadSacFiles shares them instead.
    EXPECT_EQ(r.GetStationList()->size(), 2u);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(r.GetTraceSamples(1)[i], r.GetTraceSamples(2)[i]) << i;
    ASSERT_EQ(r.Read(Sac("test.sac"), 1, 0, 0), 1);
    EXPECT_EQ(r.GetTraceCount(), 1);
    EXPECT_EQ(r.GetStationList()->size(), 1u);
    // Clear replaces the stations along with the traces; a trace still pointing at an old station
    // would fail here.
    EXPECT_EQ(r.GetTrace(0)->GetStation(), (*r.GetStationList())[0].get());
}

TEST(SacRecord, FailedReadsLeaveTheRecordAndReportOnce) {
    TempFolder folder;
    const std::vector<unsigned char> good = kelmu_test::ReadBytes(Sac("test.sac"));
    // 700 bytes are the 632 of the header and 68 of data, or 17 of the 100 samples that npts
    // promises. The 100-byte file does not even hold a header.
    kelmu_test::WriteBytes(folder / "short.sac",
                           std::vector<unsigned char>(good.begin(), good.begin() + 700));
    kelmu_test::WriteBytes(folder / "head.sac", std::vector<unsigned char>(good.begin(), good.begin() + 100));
    struct Case {
        std::string path;
        std::string report; // empty: fails silently
    };
    for (const Case& c :
         {Case{folder / "missing.sac", ""},
          Case{folder / "short.sac", folder / "short.sac: npts does not fit the samples of the file"},
          Case{folder / "head.sac", folder / "head.sac: shorter than a SAC header"},
          Case{folder.Path(), ""}}) {
        // With clear = 1 the old content may go only after the new file has been read whole; a
        // reader that clears first would fail this half of the loop.
        for (int clear : {0, 1}) {
            QZ_WaveDataSAC r;
            Mark(r);
            kelmu_test::ReportCapture capture;
            EXPECT_EQ(r.Read(c.path, clear, 0, 0), 0) << c.path;
            EXPECT_TRUE(Marked(r)) << c.path;
            // The whole text is compared, so a second report for the same failure would fail the
            // test too.
            EXPECT_EQ(capture.Texts(), c.report.empty() ? "" : c.report + "\n");
        }
    }
    QZ_WaveDataSAC full;
    full.Clear(false);
    // The record is filled to its limit, so appending one more trace must be refused and the count
    // must stay.
    ASSERT_EQ(full.CreateTraces(kMaxTraces, 1), 1);
    EXPECT_EQ(full.Read(Sac("test.sac"), 0, 0, 0), 0);
    EXPECT_EQ(full.GetTraceCount(), kMaxTraces);
}

TEST(SacRecord, CutAndDamageSweepOverTheFixtures) {
    for (const char* name : {"test.sac", "test.sac.swap", "null_terminated.sac"}) {
        SCOPED_TRACE(name);
        const bool big = std::string(name) == "test.sac.swap";
        kelmu_test::SweepOptions options;
        // The count at byte 316 is npts. The flips cover the 632 header bytes, since a changed
        // sample value is still a valid sample.
        options.countOffsets = {316};
        options.bigEndianCounts = big;
        options.flipBytes = 632;
        kelmu_test::CutAndDamageSweep(
            [](const std::string& path) {
                QZ_WaveDataSAC r;
                Mark(r);
                const bool ok = r.Read(path, 1, 0, 0) == 1;
                return kelmu_test::ReadOutcome{ok, Marked(r)};
            },
            Sac(name), options);
    }
}

TEST(SacRecord, FailedAllocationLeavesTheRecord) {
    // Allocation is made to fail at different depths. Which depths the read survives is left open;
    // what must hold is that it either fails with the old record whole or succeeds with the new
    // one whole.
    for (int after : {0, 1, 2, 3}) {
        QZ_WaveDataSAC r;
        Mark(r);
        kelmu_test::ReportCapture capture;
        kelmu_alloc::FailAfter(after);
        const int result = r.Read(Sac("test.sac"), 1, 0, 0);
        // The failure setting lives outside the record, so it is switched off with -1 before the
        // checks, which may themselves allocate.
        kelmu_alloc::FailAfter(-1);
        if (result == 0) {
            EXPECT_TRUE(Marked(r)) << after;
        } else {
            EXPECT_EQ(r.GetTraceCount(), 1) << after;
            EXPECT_EQ(r.GetTraceSampleCount(0), 100) << after;
        }
    }
    QZ_WaveDataSAC r;
    Mark(r);
    kelmu_test::ReportCapture capture;
    // With 0 the very first counted allocation fails, the one for the samples, as the report for
    // 100 samples shows.
    kelmu_alloc::FailAfter(0);
    EXPECT_EQ(r.Read(Sac("test.sac"), 1, 0, 0), 0);
    kelmu_alloc::FailAfter(-1);
    EXPECT_TRUE(Marked(r));
    EXPECT_EQ(capture.Texts(), Sac("test.sac") + ": not enough memory for 100 samples\n");
}
