// Rotation of E, N, Z triplets, SAC headers built from a record, pick amplitudes and the lists, time
// cuts and the whole-record edits.

#include "wave/hypocentre.h"
#include "wave/wave_data.h"

#include "support/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

using kelmu_test::TempFolder;

namespace {

// Azimuths from PROJ's geod on the sphere of core/numerics/great_circle.h (geod +a=6367445 +es=0 -I +units=m
// -f %.8f, given the coordinates rounded to float as a SAC header holds them): az12 at the event,
// az21 at the station towards the event.
struct GeodCase {
    // Longitude comes before latitude in each pair, in degrees, with the event before the station.
    double evlo, evla, stlo, stla;
    double az12, az21, metres;
};
// The reference azimuths run from -180 to 180, so -24.40 here corresponds to 335.60 in a SAC
// header.
const GeodCase kTeleseismic{142.37, 38.30, 4.3, 52.2, -24.40392617, 31.93964820, 9159769.298};
const GeodCase kLocal{139.0, 35.0, 139.01, 35.008, 45.65976072, -134.33450610, 1272.030};

constexpr double kDeg = 0.017453292519943295;

// The two horizontals differ in frequency and offset, so exchanged, mixed or sign-reversed
// components do not pass for each other.
float East(int j) {
    return static_cast<float>(std::sin(0.1 * j) + 0.2);
}
float North(int j) {
    return static_cast<float>(std::cos(0.07 * j) - 0.3);
}

// Appends one station with E, N, Z traces of n samples; coordinates in SAC headers when given.
CStationObj* AddTriplet(QZ_WaveData& r, const char* code, float stationAzimuth, const GeodCase* geo,
                        const char* letters = "ENZ", int n = 64) {
    r.AddStation(std::make_unique<CStationObj>("XX", code));
    // The record owns the station; the pointer is fetched after the move and is the one the three
    // traces share.
    CStationObj* s = r.GetStation(r.GetStationCount() - 1);
    s->azimuth = stationAzimuth;
    // The letters set the order of the traces as well as their content: E and N get their own
    // curves, and another letter gets the sample index. A string such as "EZN" therefore builds a
    // station whose components are out of the usual order.
    for (int k = 0; k < 3; ++k) {
        auto t = std::make_unique<QZ_WaveTrace>(n);
        t->GetHeader().SAMPLES = n;
        SetHeaderText(t->GetHeader().CHANNEL_NAME, std::string("BH") + letters[k]);
        t->GetHeader().SAMPLE_INTERVAL = 0.01;
        for (int j = 0; j < n; ++j)
            t->GetSamples()[j] = letters[k] == 'E'   ? East(j)
                                 : letters[k] == 'N' ? North(j)
                                                     : static_cast<float>(j);
        // Without coordinates the traces carry no SAC header, and the rotation has just the
        // station's azimuth to go by.
        if (geo) {
            SacHeader h = InitSacHeader(0.01f, n, 0.0f);
            h.stlo = static_cast<float>(geo->stlo);
            h.stla = static_cast<float>(geo->stla);
            h.evlo = static_cast<float>(geo->evlo);
            h.evla = static_cast<float>(geo->evla);
            SetSacFieldText(h.kcmpnm, std::string("BH") + letters[k]);
            h.az = stationAzimuth; // a wrong az must not steer the rotation
            t->SetSacHeader(h);
        }
        t->SetStation(s);
        // EXPECT is needed here, because an ASSERT cannot be used in a function that returns a
        // value. After the move t is empty, so whatever concerns the trace has to be set before.
        EXPECT_TRUE(r.AddTrace(std::move(t)));
    }
    return s;
}

// A file that cannot be opened gives an empty string, which then fails the comparison in the
// calling test.
std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(RecordRotation, TeleseismicAndLocalAgainstGeodAzimuths) {
    for (const GeodCase* c : {&kTeleseismic, &kLocal}) {
        SCOPED_TRACE(c->metres);
        QZ_WaveData r;
        // The station's azimuth field holds the event-to-station azimuth: only the coordinates count.
        AddTriplet(r, "AAA", static_cast<float>(c->az12), c);
        // The return value counts the rotated triplets, not the traces.
        ASSERT_EQ(r.RotateToRtz(), 1);
        // az21 points from the station back to the event, so half a turn gives the outward
        // direction. In the distant case this is 211.94 degrees against 335.60 for the azimuth at
        // the event, so using the wrong one shows clearly. In the local case the two differ by
        // less than 0.01 degree.
        const double phi = (c->az21 + 180.0) * kDeg; // direction of propagation at the station
        for (int j = 0; j < 64; ++j) {
            const double rr = North(j) * std::cos(phi) + East(j) * std::sin(phi);
            const double tt = -North(j) * std::sin(phi) + East(j) * std::cos(phi);
            ASSERT_NEAR(r.GetTraceSamples(0)[j], rr, 2e-5) << j;
            ASSERT_NEAR(r.GetTraceSamples(1)[j], tt, 2e-5) << j;
            // The vertical trace takes no part in the rotation and must be bit-for-bit the same.
            ASSERT_EQ(r.GetTraceSamples(2)[j], static_cast<float>(j));
        }
        EXPECT_STREQ(r.GetTraceHeader(0).CHANNEL_NAME, "BHR");
        EXPECT_STREQ(r.GetTraceHeader(1).CHANNEL_NAME, "BHT");
        // The component letter is held twice, in the channel name and in the SAC header, and both
        // have to change together.
        EXPECT_EQ(r.GetTrace(0)->GetSacHeader()->kcmpnm[2], 'R');
        EXPECT_EQ(r.GetTrace(1)->GetSacHeader()->kcmpnm[2], 'T');
        // Turning back by the same angle cancels an error in that angle, so this comparison can be
        // ten times tighter than the one against the reference azimuths.
        ASSERT_EQ(r.RotateToEnz(), 1);
        for (int j = 0; j < 64; ++j) {
            ASSERT_NEAR(r.GetTraceSamples(0)[j], East(j), 2e-6) << j;
            ASSERT_NEAR(r.GetTraceSamples(1)[j], North(j), 2e-6) << j;
        }
        EXPECT_STREQ(r.GetTraceHeader(0).CHANNEL_NAME, "BHE");
        EXPECT_STREQ(r.GetTraceHeader(1).CHANNEL_NAME, "BHN");
    }
}

TEST(RecordRotation, StationAzimuthsWithoutCoordinates) {
    QZ_WaveData r;
    AddTriplet(r, "AAA", 0.0f, nullptr);
    AddTriplet(r, "BBB", 90.0f, nullptr);
    ASSERT_EQ(r.RotateToRtz(), 2);
    // At azimuth 0 the radial is N and the transverse E. At 90 degrees the radial is E and the
    // transverse -N, which fixes the sign convention. The second station's traces begin at index
    // 3.
    for (int j = 0; j < 64; ++j) {
        ASSERT_NEAR(r.GetTraceSamples(0)[j], North(j), 1e-6);
        ASSERT_NEAR(r.GetTraceSamples(1)[j], East(j), 1e-6);
        ASSERT_NEAR(r.GetTraceSamples(3)[j], East(j), 1e-6);
        ASSERT_NEAR(r.GetTraceSamples(4)[j], -North(j), 1e-6);
    }
    EXPECT_STREQ(r.GetTraceHeader(3).CHANNEL_NAME, "BHR");
    EXPECT_STREQ(r.GetTraceHeader(4).CHANNEL_NAME, "BHT");
    // Already rotated: nothing more.
    EXPECT_EQ(r.RotateToRtz(), 0);
}

TEST(RecordRotation, IncompleteGroupsAndStationlessTripletsStay) {
    QZ_WaveData r;
    // E, Z, N is not accepted as a triplet: the three components are there, but not in the order
    // E, N, Z.
    AddTriplet(r, "AAA", 30.0f, nullptr, "EZN");
    AddTriplet(r, "BBB", 30.0f, nullptr);
    r.GetTrace(3)->SetStation(nullptr);
    r.GetTrace(4)->SetStation(nullptr);
    r.GetTrace(5)->SetStation(nullptr); // no azimuth to rotate by
    // A valid triplet behind two unsuitable groups shows that the search goes on after skipping
    // them.
    AddTriplet(r, "CCC", 90.0f, nullptr);
    const int before = r.GetTraceCount();
    ASSERT_EQ(r.RotateToRtz(), 1);
    EXPECT_EQ(r.GetTraceCount(), before);
    EXPECT_STREQ(r.GetTraceHeader(0).CHANNEL_NAME, "BHE");
    // Exact equality, because a skipped trace must not have been rewritten at all, not even by a
    // rotation through zero.
    EXPECT_EQ(r.GetTraceSamples(0)[5], East(5));
    EXPECT_STREQ(r.GetTraceHeader(3).CHANNEL_NAME, "BHE");
    EXPECT_EQ(r.GetTraceSamples(3)[5], East(5));
    EXPECT_STREQ(r.GetTraceHeader(6).CHANNEL_NAME, "BHR");
    EXPECT_NEAR(r.GetTraceSamples(6)[5], East(5), 1e-6);
}

TEST(RecordSacHeaders, BuiltFromTheRecordWithPublishedAzimuths) {
    QZ_WaveData r;
    // The codes are padded with blanks on purpose: the checks below expect them trimmed in the
    // station and joined without a separator as NLHGN.
    r.AddStation(std::make_unique<CStationObj>("NL  ", "HGN "));
    CStationObj* s = r.GetStation(r.GetStationCount() - 1);
    s->longitude = static_cast<float>(kTeleseismic.stlo);
    s->latitude = static_cast<float>(kTeleseismic.stla);
    s->elevation = 50.0f;
    ASSERT_EQ(r.CreateTraces(2, 10), 1);
    for (int i = 0; i < 2; ++i) {
        QZ_WaveTrace& t = *r.GetTrace(i);
        t.SetStation(s);
        SetHeaderText(t.GetHeader().CHANNEL_NAME, "BHZ");
        t.GetHeader().SAMPLE_INTERVAL = 0.5;
        t.GetHeader().DELAY = 1.0;
        t.SetSourceXyz(kTeleseismic.evlo, kTeleseismic.evla, 10.0);
        t.GetHeader().SOU_MAG = 7.1;
    }
    // Trace 1 already has a header, with an azimuth and interval that building a new one would
    // replace.
    SacHeader kept = InitSacHeader(0.25f, 10, 0.0f);
    kept.az = 1.0f;
    r.GetTrace(1)->SetSacHeader(kept);
    SetHeaderText(r.GetFileHeader()->ACQUISITION_DATE, "2011/03/11");
    SetHeaderText(r.GetFileHeader()->ACQUISITION_TIME, "05:46:23.25");
    // The result is 0 although trace 0 receives a header, so it must not be read as a count of
    // headers made.
    EXPECT_EQ(r.MakeSacHeaders(), 0);
    EXPECT_EQ(s->NET, "NL");
    EXPECT_EQ(s->CODE, "HGN");
    EXPECT_EQ(s->stationId, "NLHGN");
    const SacHeader& h = *r.GetTrace(0)->GetSacHeader();
    // The header keeps azimuths from 0 to 360, hence the added turn for -24.40; the back azimuth
    // is already positive. The distance is in kilometres, while the reference is in metres.
    EXPECT_NEAR(h.az, kTeleseismic.az12 + 360.0, 1e-3);
    EXPECT_NEAR(h.baz, kTeleseismic.az21, 1e-3);
    EXPECT_NEAR(h.dist, kTeleseismic.metres / 1000.0, 1e-2);
    EXPECT_EQ(h.nzyear, 2011);
    // 11 March is day 31 + 28 + 11 = 70 of a year without a leap day.
    EXPECT_EQ(h.nzjday, 70);
    EXPECT_EQ(h.nzhour, 5);
    EXPECT_EQ(h.nzmin, 46);
    EXPECT_EQ(h.nzsec, 23);
    EXPECT_EQ(h.nzmsec, 250);
    EXPECT_EQ(h.npts, 10);
    EXPECT_FLOAT_EQ(h.b, 1.0f);
    // The end time is that of the last sample, not one interval later: 1 + 9 x 0.5 = 5.5.
    EXPECT_FLOAT_EQ(h.e, 5.5f);
    EXPECT_EQ(h.idep, 7);
    EXPECT_FLOAT_EQ(h.user0, 7.1f);
    EXPECT_STREQ(h.kuser0, "mag");
    EXPECT_EQ(SacFieldText(h.kstnm), "HGN");
    EXPECT_EQ(SacFieldText(h.knetwk), "NL");
    // The length is given explicitly so that the closing zero byte is compared as well; a plain
    // string comparison would stop before it. An unset text field is -12345, then blanks, then the
    // zero.
    EXPECT_EQ(std::string(h.kevnm, 16), std::string("-12345         \0", 16));
    EXPECT_EQ(std::string(h.kt1, 8), std::string("-12345 \0", 8));
    // A trace that had a header keeps it.
    EXPECT_EQ(r.GetTrace(1)->GetSacHeader()->az, 1.0f);
    EXPECT_EQ(r.GetTrace(1)->GetSacHeader()->delta, 0.25f);
}

TEST(RecordSacAmplitudes, PicksMeasuredAndListed) {
    TempFolder folder;
    QZ_WaveData r;
    CStationObj* s = AddTriplet(r, "ABC", 45.0f, nullptr, "ENZ", 400);
    s->NET = "JP";
    s->marked = 1;
    s->latitude = 35.5f;
    s->longitude = 139.25f;
    s->elevation = 12.0f;
    for (int i = 0; i < 3; ++i) {
        QZ_WaveTrace& t = *r.GetTrace(i);
        t.GetHeader().DESCALING_FACTOR = 0.001;
        // The trace begins at 0.5 s, so a pick lies at (time - 0.5) / 0.01: 1.5 s is sample 100.
        SacHeader h = InitSacHeader(0.01f, 400, 0.5f);
        h.t1 = 1.5f; // sample 100
        h.t2 = 2.5f; // sample 200
        SetSacFieldText(h.kcmpnm, HeaderText(t.GetHeader().CHANNEL_NAME));
        t.SetSacHeader(h);
        float* x = t.GetSamples();
        // A ripple of plus and minus 0.5 runs through the trace. A step of 40, 80 or 120,
        // depending on the component, is added at the first pick and a further 80 at the second.
        for (int j = 0; j < 400; ++j)
            x[j] = (j % 2 ? 0.5f : -0.5f) + (j >= 100 ? 40.0f * (i + 1) : 0.0f) + (j >= 200 ? 80.0f : 0.0f);
    }
    // Both lists need the event's data, so they return 0 while no hypocentre is attached.
    EXPECT_EQ(r.WriteAmplitudeList(folder / "amp.txt", 0, 0.0f, 0.0f), 0); // no hypocentre
    EXPECT_EQ(r.WritePolarityList(folder / "pol.txt"), 0);
    EXPECT_EQ(r.MeasureSacAmplitudes(), 1);
    const SacHeader& z = *r.GetTrace(2)->GetSacHeader();
    // Trace 2 jumps by 40 x 3 = 120 at sample 100, so the bound of 100 lies just below that step.
    EXPECT_GT(z.user1, 100.0f);
    EXPECT_GT(z.user3, 1.5f);
    EXPECT_NE(s->ampP, 0.0f);
    EXPECT_GT(s->ampS, 0.0f);
    EXPECT_EQ(s->counters[0], static_cast<std::int16_t>(z.user5));

    r.readerLink = std::make_shared<HypocentreRecord>();
    HypocentreRecord& e = *r.readerLink;
    e.year = 2020;
    e.month = 3;
    e.day = 1;
    e.hour = 10;
    e.minute = 20;
    e.second = 9.5f;
    e.latitude = 35.1234;
    e.longitude = 139.5678;
    e.depth = 10.5f;
    e.magnitude = 3.2f;
    e.eventNumber = 42;
    EXPECT_EQ(r.WriteAmplitudeList(folder / "amp.txt", 1, 0.0f, 0.0f), 0); // needs the ratio analysis
    ASSERT_EQ(r.WriteAmplitudeList(folder / "amp.txt", 0, 0.0f, 0.0f), 1);
    const std::string amp = ReadText(folder / "amp.txt");
    // The first line is 14 characters long with its line end, which is why the station row is read
    // from offset 14.
    EXPECT_EQ(amp.substr(0, 14), "      42    1\n");
    EXPECT_EQ(amp.substr(14, 27), "ABC  BHZ JP   45.00  180.00"); // code, channel, net, azimuth, 180 - spare1
    ASSERT_EQ(r.WritePolarityList(folder / "pol.txt"), 1);
    // The letter at the end follows the sign of the measured amplitude, U for positive and D
    // otherwise, so the expected text is built from it.
    const std::string pol = ReadText(folder / "pol.txt");
    EXPECT_EQ(pol, std::string("202003011020 9.50  35.1234  139.5678 10.50  0.00  0.00  3.20       42\n") +
                       "ABC   JP BHZ I " + (s->ampP > 0 ? "U" : "D") + "\n");
    // This list has a row for each trace, three here, while the two lists before it have one row
    // for the station.
    ASSERT_EQ(r.WriteStationList(folder / "st.txt"), 3);
    EXPECT_EQ(ReadText(folder / "st.txt").substr(0, 40), "JP ABC   BHE  35.50000  139.25000    12\n");
}

TEST(RecordSacCuts, WindowAndRelativeCuts) {
    QZ_WaveData r;
    ASSERT_EQ(r.CreateTraces(2, 20), 1);
    for (int i = 0; i < 2; ++i) {
        QZ_WaveTrace& t = *r.GetTrace(i);
        t.GetHeader().SAMPLE_INTERVAL = 0.5;
        t.SetSacHeader(InitSacHeader(0.5f, 20, i == 0 ? 0.0f : 10.0f));
        for (int j = 0; j < 20; ++j)
            t.GetSamples()[j] = static_cast<float>(j);
        t.GetHeader().PICKUP = 8;
    }
    // The second trace starts at 10 s: cut to 2 .. 5 s it keeps nothing and goes.
    ASSERT_EQ(r.CutSacWindow(2.0f, 5.0f), 1);
    const QZ_WaveTrace& t = *r.GetTrace(0);
    // The end of the window is exclusive: samples 4 to 9, at 2.0 to 4.5 s, remain, and the one at
    // 5 s is dropped. The pick moves with the data, from 8 to 8 - 4 = 4.
    EXPECT_EQ(t.GetSampleCount(), 6);
    EXPECT_EQ(t.GetSample(0), 4.0f);
    EXPECT_EQ(t.GetSacHeader()->npts, 6);
    EXPECT_FLOAT_EQ(t.GetSacHeader()->b, 2.0f);
    EXPECT_EQ(t.GetHeader().PICKUP, 4);
    ASSERT_NE(t.Clone(), nullptr);

    QZ_WaveData rel;
    EXPECT_EQ(rel.CutSacRelativeB(0.0f, 1.0f), 0);
    ASSERT_EQ(rel.CreateTraces(1, 20), 1);
    EXPECT_EQ(rel.CutSacRelativeB(0.0f, 1.0f), 0); // no SAC header on trace 0
    QZ_WaveTrace& u = *rel.GetTrace(0);
    SacHeader h = InitSacHeader(0.5f, 20, 0.0f);
    h.nzyear = 2020;
    h.nzjday = 61;
    h.nzhour = 10;
    h.nzmin = 20;
    h.nzsec = 9;
    h.nzmsec = 500;
    u.SetSacHeader(h);
    u.GetHeader().SAMPLE_INTERVAL = 0.5;
    u.GetHeader().PICKUP = 5;
    for (int j = 0; j < 20; ++j)
        u.GetSamples()[j] = static_cast<float>(j);
    // The limits count from the header's begin time, 0 here, so the cut starts at 1 / 0.5 = sample
    // 2. The pick at 5 becomes 3.
    ASSERT_EQ(rel.CutSacRelativeB(1.0f, 4.0f), 1);
    EXPECT_EQ(u.GetSampleCount(), 6);
    EXPECT_EQ(u.GetSample(0), 2.0f);
    EXPECT_FLOAT_EQ(u.GetSacHeader()->b, 1.0f);
    EXPECT_EQ(u.GetHeader().PICKUP, 3);
    // Day 61 of a leap year is 31 + 29 + 1, the first of March. The time is the header's reference
    // time of 9.5 s; the new begin time of 1 s is not added to it.
    EXPECT_EQ(HeaderText(rel.GetFileHeader()->ACQUISITION_DATE), "2020/03/01");
    EXPECT_EQ(HeaderText(rel.GetFileHeader()->ACQUISITION_TIME), "10:20:09.5000");
    EXPECT_EQ(rel.GetFileHeader()->TIME_SEC_USEC[1], 500000u);
    // This cut works on the six samples left by the one before; a window of one second at 0.5 s
    // per sample keeps two.
    ASSERT_EQ(rel.CutSacRelativeO(0.0f, 1.0f), 1);
    EXPECT_FLOAT_EQ(u.GetSacHeader()->o, 0.0f);
    EXPECT_EQ(u.GetSampleCount(), 2);
}

TEST(RecordSacEdits, SubtractDecimateResampleAndCodes) {
    QZ_WaveData a, b;
    EXPECT_EQ(a.SubtractData(b), 0);
    ASSERT_EQ(a.CreateTraces(2, 100), 1);
    ASSERT_EQ(b.CreateTraces(2, 50), 1);
    for (int j = 0; j < 100; ++j)
        a.GetTraceSamples(1)[j] = 5.0f;
    for (int j = 0; j < 50; ++j)
        b.GetTraceSamples(1)[j] = 2.0f;
    EXPECT_EQ(a.SubtractData(b), 1);
    // The second record is shorter, so its 50 samples are subtracted and the rest of the longer
    // trace stays: 5 - 2 = 3 at index 49, but 5 at index 50.
    EXPECT_EQ(a.GetTraceSamples(1)[49], 3.0f);
    EXPECT_EQ(a.GetTraceSamples(1)[50], 5.0f);

    a.DecimateAll(2);
    EXPECT_EQ(a.GetTraceSampleCount(0), 50);

    QZ_WaveData c;
    ASSERT_EQ(c.CreateTraces(1, 100), 1);
    QZ_WaveTrace& t = *c.GetTrace(0);
    t.SetSacHeader(InitSacHeader(0.01f, 100, 0.0f));
    t.GetHeader().PICKUP = 40;
    for (int j = 0; j < 100; ++j)
        t.GetSamples()[j] = static_cast<float>(j);
    c.ResampleAll(0.01005f); // within 1 %
    EXPECT_EQ(t.GetSampleCount(), 100);
    EXPECT_EQ(t.GetSample(99), 99.0f);
    // The duration is kept: 100 x 0.01 / 0.02 = 50 samples. The pick at 0.4 s moves from index 40
    // to 20, and the SAC header has to follow in both count and interval.
    c.ResampleAll(0.02f);
    EXPECT_EQ(t.GetSampleCount(), 50);
    EXPECT_EQ(t.GetHeader().PICKUP, 20);
    EXPECT_FLOAT_EQ(static_cast<float>(t.GetSampleInterval()), 0.02f);
    EXPECT_EQ(t.GetSacHeader()->npts, 50);
    EXPECT_FLOAT_EQ(t.GetSacHeader()->delta, 0.02f);
    c.ResampleAll(0.005f);
    // The same call also refines the sampling: 50 x 0.02 / 0.005 = 200.
    EXPECT_EQ(t.GetSampleCount(), 200);

    QZ_WaveData d;
    ASSERT_EQ(d.CreateTraces(3, 1), 1);
    const char* ids[] = {"JPABC:BHZ", "JPABC:BHE", "JPXYZ:BHZ"};
    for (int i = 0; i < 3; ++i) {
        SetHeaderText(d.GetTraceHeader(i).LINE_ID, ids[i]);
        SetHeaderText(d.GetTraceHeader(i).CHANNEL_NAME, std::string(ids[i]).substr(6));
    }
    // A code that is already set shows below that a matching entry replaces it.
    d.GetTraceHeader(2).channelCode = 77;
    // An entry applies when its text occurs in LINE_ID and its letter is that of the component.
    // JPABC:BHZ matches both 11 and 12, and the later entry wins, so the order of the list
    // matters.
    d.SetChannelCodes({{11, "ABC", 'Z'}, {12, "JP", 'Z'}, {13, "ABC", 'E'}});
    EXPECT_EQ(d.GetTraceHeader(0).channelCode, 12);
    EXPECT_EQ(d.GetTraceHeader(1).channelCode, 13);
    EXPECT_EQ(d.GetTraceHeader(2).channelCode, 12);
    // An entry that matches no trace leaves the codes as they are; they are not reset.
    d.SetChannelCodes({{5, "none", 'Z'}});
    EXPECT_EQ(d.GetTraceHeader(2).channelCode, 12);
}
