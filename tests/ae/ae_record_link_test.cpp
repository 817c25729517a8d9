// The AE record's location operations on a real engine: picks of straight-ray arrivals from a known
// source go in, the hypocentre and the result line come back; event values move both ways.

#include "ae/ae_record_link.h"
#include "core/math_constants.h"
#include "formats/ae_record.h"
#include "formats/seg2.h"
#include "platform/recording_dc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace {

constexpr float kV = 5.0f;
constexpr double kInterval = 0.0005;

struct Source {
    double x, y, z, t0;
};

// Eight sensors on the side of a 50 x 100 cylinder; named, unit factors, a fixed velocity.
void SetSensors(CAEHypo& h, int n) {
    SensorSet& s = *h.GetSensorSet();
    s.channelCount = n;
    s.shape = 0;
    s.sizeX = s.sizeY = s.largestSize = 50;
    s.length = 100;
    for (int i = 0; i < n; ++i) {
        // The sensors go round the full circle while their heights cycle through -35, 0 and 35, so
        // that the arrivals also constrain z.
        const double a = 2 * kPi * i / n + 0.3;
        s.positions[i] = {25 * std::cos(a), 25 * std::sin(a), (i % 3 - 1) * 35.0};
        // One negative factor of another size shows that the sign is dropped and the size used
        // when qualities are formed.
        s.factors[i] = i == 3 ? -2.0f : 1.0f;
        s.names[i] = "S" + std::to_string(i);
    }
    // The velocity table stays empty here, so the speed comes from the override alone.
    h.GetVelocityOverride() = {kV, kV, kV};
}

// A record of n traces whose P picks are the arrivals from the source (to the nearest sample).
void SetPicks(QZ_WaveData& r, const CAEHypo& h, const Source& src, int n) {
    r.Clear(false);
    // 30000 samples span 15 s. The source at t0 = 3 is less than 57 from the farthest sensor, so
    // its last arrival comes before 14.4 s and fits the trace. A failed ASSERT leaves only this
    // helper, not the calling test.
    ASSERT_EQ(r.CreateTraces(n, 30000), 1);
    for (int c = 0; c < n; ++c) {
        const Point3D& p = h.GetSensorPosition(c);
        const double d = std::hypot(src.x - p.x, src.y - p.y, src.z - p.z);
        QZ_WaveTrace& t = *r.GetTrace(c);
        t.SetSampleInterval(kInterval);
        t.SetPickP(static_cast<int>(std::lround((src.t0 + d / kV) / kInterval)), 5.0f);
    }
    SetHeaderText(r.GetFileHeader()->ACQUISITION_DATE, "2021/06/07");
    SetHeaderText(r.GetFileHeader()->ACQUISITION_TIME, "08:09:10");
    r.SetFileTime(1623053350u, 125u);
}

} // namespace

// Full round trip with picks that are already set. The record works through the locator on the
// same engine that the test holds, so results can be read from the returned values, the record's
// headers and the engine's own event. Engine and locator are declared before the record, which
// keeps a plain pointer to the locator, and so they outlive it.
TEST(AeRecordLink, LocateFromPicksFindsTheSource) {
    CAEHypo hypo;
    SetSensors(hypo, 8);
    AEHypoLocator locator(hypo);
    QZ_WaveDataSeg2 r(&locator);
    EXPECT_EQ(r.GetLocator(), &locator);
    const Source src{6, -4, 12, 3};
    SetPicks(r, hypo, src, 8);
    const AEEventValues* e = r.LocateFromPicks(false);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->M, 8);
    EXPECT_NEAR(e->x, src.x, 0.05);
    EXPECT_NEAR(e->y, src.y, 0.05);
    EXPECT_NEAR(e->z, src.z, 0.05);
    EXPECT_NEAR(e->t0, src.t0, 0.01);
    // The record's time went into the event; qualities are |factor| x S/N.
    EXPECT_EQ(e->year, 121);
    EXPECT_EQ(e->month, 6);
    EXPECT_EQ(e->second, 10);
    EXPECT_EQ(e->seconds, 1623053350);
    EXPECT_EQ(e->microseconds, 125);
    // Sensor 3 has factor -2 and a pick S/N of 5, hence 2 x 5 = 10.
    EXPECT_FLOAT_EQ(hypo.GetEventRecord()->quality[3], 10.0f);
    char want[160];
    // The expected text is formed from the returned values, not from the true source, because four
    // decimals would show the small location error.
    std::snprintf(want, sizeof want, "Located M=8, t0=%.4f, x=%.4f, y=%.4f, z=%.4f, Method=0", e->t0, e->x,
                  e->y, e->z);
    EXPECT_EQ(HeaderText(r.GetFileHeader()->COMMENTS), want);
    platform::RecordingDC dc;
    r.eventNumber = 17;
    ASSERT_EQ(r.DrawEventLabel(dc, 0, 5000), 1);
    ASSERT_EQ(dc.Records().size(), 1u);
    EXPECT_EQ(dc.Records()[0].points[0].x, 2000);
    EXPECT_EQ(dc.Records()[0].points[0].y, 4000);
    char label[96];
    // The casts cut toward zero, so a y of -3.99 prints as -3; using the located values keeps the
    // text right on either side of a whole number. The blanks after M=8 belong to the label.
    std::snprintf(label, sizeof label, "17: S:(%d %d %d)(%5.1f) V:(5.0 5.0 5.0) M=8     ",
                  static_cast<int>(e->x), static_cast<int>(e->y), static_cast<int>(e->z), e->t0);
    EXPECT_EQ(dc.Records()[0].text, label);
    for (int c = 0; c < 8; ++c) {
        const TraceHeader& t = r.GetTraceHeader(c);
        EXPECT_NEAR(t.SOURCE_LOCATION[0], src.x, 0.05) << c;
        EXPECT_EQ(t.RECEIVER_LOCATION[0], hypo.GetSensorPosition(c).x) << c;
        // The computed arrival lies within the pick's rounding of the pick time.
        EXPECT_NEAR(t.CALC_ARRIVAL, r.GetTrace(c)->GetPickTimeP(), 0.002) << c;
    }
}

// Two ways to end without a location: an engine with too few sensors, and a record that has no
// engine at all.
TEST(AeRecordLink, TooFewPicksAndNoLocator) {
    CAEHypo hypo;
    SetSensors(hypo, 4);
    AEHypoLocator locator(hypo);
    QZ_WaveDataAE r(&locator);
    SetPicks(r, hypo, Source{0, 0, 0, 1}, 4);
    // A failed location still returns event values. The caller learns of it from M below 5 and
    // from the "Unlocated" comment, not from a null pointer.
    const AEEventValues* e = r.LocateFromPicks(false);
    ASSERT_NE(e, nullptr);
    EXPECT_LT(e->M, 5);
    EXPECT_EQ(HeaderText(r.GetFileHeader()->COMMENTS), "Unlocated M=" + std::to_string(e->M) + ", Method=0");
    EXPECT_EQ(r.GetTraceHeader(0).SOURCE_LOCATION[0], 0.0);

    // Without a locator the calls return null, 0 or false and must leave the header's comment as
    // it was; the engine above serves only to compute the picks.
    QZ_WaveDataAE alone;
    SetPicks(alone, hypo, Source{0, 0, 0, 1}, 4);
    SetHeaderText(alone.GetFileHeader()->COMMENTS, "kept");
    EXPECT_EQ(alone.LocateFromPicks(true), nullptr);
    EXPECT_EQ(alone.PickAndLocate(0, 100, 0, true), nullptr);
    EXPECT_EQ(alone.LocateHypocenter(0, 100, 0, true), nullptr);
    platform::RecordingDC dc;
    EXPECT_EQ(alone.DrawEventLabel(dc, 0, 0), 0);
    EXPECT_TRUE(dc.Records().empty());
    EXPECT_FALSE(alone.ApplyEventRecord(-1));
    EXPECT_EQ(HeaderText(alone.GetFileHeader()->COMMENTS), "kept");
}

TEST(AeRecordLink, ApplyEventRecordWithoutAnEventFile) {
    CAEHypo hypo;
    AEHypoLocator locator(hypo);
    QZ_WaveDataAE r(&locator);
    r.Clear(false);
    ASSERT_EQ(r.CreateTraces(3, 10), 1);
    EXPECT_FALSE(r.ApplyEventRecord(-1)); // no sensor set yet
    SetSensors(hypo, 3);
    SetHeaderText(r.GetFileHeader()->COMMENTS, "kept");
    // The call succeeds even though no event can be read, because the sensor set alone is enough
    // to fill the trace headers.
    ASSERT_TRUE(r.ApplyEventRecord(1));
    // The record cannot be read: a zeroed event, the comments stay, receivers and names from the set,
    // the source at sensor 1.
    EXPECT_EQ(HeaderText(r.GetFileHeader()->COMMENTS), "kept");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r.GetTraceHeader(i).RECEIVER_LOCATION[1], hypo.GetSensorPosition(i).y);
        EXPECT_EQ(r.GetTraceHeader(i).SOURCE_LOCATION[2], hypo.GetSensorPosition(1).z);
        EXPECT_EQ(HeaderText(r.GetTraceHeader(i).NOTE), "S" + std::to_string(i));
    }
}

// Copies an event out to plain values and back into a fresh record. The velocity changes form on
// the way: x, y, z become V[0] to V[2] and must return in the same order.
TEST(AeRecordLink, EventValuesBothWays) {
    AEEventRecord r;
    r.year = 99;
    r.M = 7;
    r.x = 1.5f;
    r.type = 0x11;
    r.velocity = {1, 2, 3};
    // The highest index used shows that the copy reaches entry 127 and does not stop at the
    // channels in use.
    r.arrival[127] = 4.5f;
    r.order[5] = 9;
    r.polarity[2] = -1;
    const AEEventValues v = EventValuesOf(r);
    EXPECT_EQ(v.year, 99);
    EXPECT_EQ(v.M, 7);
    EXPECT_EQ(v.type, 0x11);
    EXPECT_EQ(v.V[2], 3.0f);
    EXPECT_EQ(v.arrival[127], 4.5f);
    AEEventRecord back;
    StoreEventValues(v, back);
    EXPECT_EQ(back.M, 7);
    EXPECT_EQ(back.x, 1.5f);
    EXPECT_EQ(back.order[5], 9);
    EXPECT_EQ(back.polarity[2], -1);
    EXPECT_EQ(back.velocity.y, 2.0f);
}

// The locator factory is global to the process. The first expectation needs it to be unset, and
// the reset near the end gives later tests the same starting point.
TEST(AeRecordLink, LoadPadMakesALocatorOfTheRecordsOwn) {
    QZ_WaveDataAE r;
    const std::string pad = std::string(KELMU_TEST_DATA) + "/pad/cube.pad";
    EXPECT_FALSE(r.LoadPad(pad)); // no factory installed
    EXPECT_EQ(r.GetLocator(), nullptr);
    InstallAEHypoLocatorFactory();
    // A copy beside which the engine may keep its event file.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kelmu_aepad_" + std::to_string(::getpid()));
    // The process id in the folder name keeps test programs running at the same time apart, and
    // overwriting copes with a copy left by an earlier run.
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(pad, dir / "cube.pad", std::filesystem::copy_options::overwrite_existing);
    EXPECT_TRUE(r.LoadPad((dir / "cube.pad").string()));
    ASSERT_NE(r.GetLocator(), nullptr);
    EXPECT_TRUE(r.GetLocator()->HasSensorSet());
    EXPECT_FALSE(r.LoadPad((dir / "missing.pad").string()));
    EXPECT_NE(r.GetLocator(), nullptr); // the one read before stays
    SetAELocatorFactory(nullptr);
    std::filesystem::remove_all(dir);
}

// Here the picks are not given: synthetic waveforms go in, and the picker has to find the onsets
// before the location can start.
TEST(AeRecordLink, PickAndLocateOnOnsets) {
    CAEHypo hypo;
    SetSensors(hypo, 8);
    // Ten times the speed of SetSensors keeps the travel times near 1 s or below, so every onset
    // falls within the 3 s of trace.
    hypo.GetVelocityOverride() = {50, 50, 50};
    AEHypoLocator locator(hypo);
    QZ_WaveDataAE r(&locator);
    r.Clear(false);
    const int n = 3000;
    ASSERT_EQ(r.CreateTraces(8, n), 1);
    const Source src{5, 3, -10, 0.2};
    std::uint32_t seed = 12345;
    for (int c = 0; c < 8; ++c) {
        const Point3D& p = hypo.GetSensorPosition(c);
        const double onset = src.t0 + std::hypot(src.x - p.x, src.y - p.y, src.z - p.z) / 50.0;
        QZ_WaveTrace& t = *r.GetTrace(c);
        t.SetSampleInterval(0.001);
        for (int k = 0; k < n; ++k) {
            // A generator with a fixed seed gives the same noise on every run; unsigned overflow
            // wraps by definition. The upper 24 bits are scaled to -10 up to just under 10, and
            // the seed runs on from trace to trace so that their noise differs.
            seed = seed * 1664525u + 1013904223u;
            const double noise = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 20.0;
            const double after = k * 0.001 - onset;
            // The wave starts from zero at the onset and reaches about 2500 some 4 ms later, far
            // above the noise of 10, then dies away within a fraction of a second.
            const double signal =
                after >= 0 ? 3000.0 * std::exp(-after * 40.0) * std::sin(2 * kPi * 60.0 * after) : 0.0;
            t.GetSamples()[k] = static_cast<float>(noise + signal);
        }
    }
    const AEEventValues* e = r.PickAndLocate(0, n, 0, false);
    ASSERT_NE(e, nullptr);
    // The picker may drop channels, so six of eight are enough, and the position is allowed a
    // wider error than with exact picks.
    EXPECT_GE(e->M, 6);
    EXPECT_NEAR(e->x, src.x, 1.0);
    EXPECT_NEAR(e->y, src.y, 1.0);
    EXPECT_NEAR(e->z, src.z, 1.0);
    char want[160];
    // M is taken from the result because it may vary, and this path writes no "Method" part.
    std::snprintf(want, sizeof want, "Located M=%d, t0=%.4f, x=%.4f, y=%.4f, z=%.4f", e->M, e->t0, e->x, e->y,
                  e->z);
    EXPECT_EQ(HeaderText(r.GetFileHeader()->COMMENTS), want);
    EXPECT_NEAR(r.GetTraceHeader(0).SOURCE_LOCATION[2], src.z, 1.0);
}

// Locates a source in a block from three pairs of sensors on opposite faces. Each pair gives one
// coordinate from the difference of its two arrivals, and their sum gives the origin time.
TEST(AeRecordLink, LocateHypocenterByOppositePairs) {
    CAEHypo hypo;
    SensorSet& s = *hypo.GetSensorSet();
    s.channelCount = 6;
    s.shape = 1;
    s.sizeX = 50;
    s.sizeY = 40;
    s.length = 60;
    s.velocityCount = 1;
    s.velocities[0] = {50, 50, 50};
    // Channels 0 and 1 form the x pair, 2 and 3 the y pair, 4 and 5 the z pair; the onsets below
    // follow the same order.
    const Point3D faces[6] = {{25, 0, 0}, {-25, 0, 0}, {0, 20, 0}, {0, -20, 0}, {0, 0, 30}, {0, 0, -30}};
    for (int c = 0; c < 6; ++c) {
        s.positions[c] = faces[c];
        s.factors[c] = 1.0f;
    }
    AEHypoLocator locator(hypo);
    QZ_WaveDataAE r(&locator);
    r.Clear(false);
    const int n = 2000;
    ASSERT_EQ(r.CreateTraces(6, n), 1);
    const double x = 5, y = -4, z = 9, t0 = 0.2;
    // Each onset uses the distance along the pair's axis only, not the straight ray. For x = 5 the
    // pair arrives at 0.6 and 0.8 s: half the difference times 50 gives 5 back, and the sum 1.4
    // less the crossing time 50 / 50 is twice t0 = 0.2.
    const double onsets[6] = {t0 + (25 - x) / 50, t0 + (25 + x) / 50, t0 + (20 - y) / 50,
                              t0 + (20 + y) / 50, t0 + (30 - z) / 50, t0 + (30 + z) / 50};
    std::uint32_t seed = 777;
    for (int c = 0; c < 6; ++c) {
        QZ_WaveTrace& t = *r.GetTrace(c);
        t.SetSampleInterval(0.001);
        for (int k = 0; k < n; ++k) {
            seed = seed * 1664525u + 1013904223u;
            const double noise = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 20.0;
            const double after = k * 0.001 - onsets[c];
            t.GetSamples()[k] = static_cast<float>(
                noise +
                (after >= 0 ? 3000.0 * std::exp(-after * 40.0) * std::sin(2 * kPi * 60.0 * after) : 0.0));
        }
    }
    const AEEventValues* e = r.LocateHypocenter(0, n, 0, false);
    ASSERT_NE(e, nullptr);
    // All six channels are required, since losing one would break a pair, and the expected text
    // below has M=6 written in.
    ASSERT_EQ(e->M, 6);
    EXPECT_NEAR(e->x, x, 0.5);
    EXPECT_NEAR(e->y, y, 0.5);
    EXPECT_NEAR(e->z, z, 0.5);
    char want[160];
    std::snprintf(want, sizeof want, "Located M=6, t0=%.4f, x=%.4f, y=%.4f, z=%.4f", e->t0, e->x, e->y, e->z);
    EXPECT_EQ(HeaderText(r.GetFileHeader()->COMMENTS), want);
    for (int c = 0; c < 6; ++c) {
        EXPECT_NEAR(r.GetTraceHeader(c).SOURCE_LOCATION[0], x, 0.5) << c;
        // The computed arrival is the origin time plus the pair's travel time.
        EXPECT_NEAR(r.GetTraceHeader(c).CALC_ARRIVAL, onsets[c], 0.01) << c;
    }
}
