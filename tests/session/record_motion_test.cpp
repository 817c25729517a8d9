// The particle-motion arithmetic of the session: the window the components share, the range bound,
// the polarization direction and the rotation of the components.
#include "session_fixture.h"

#include "wave/wave_data.h"
#include "wave/wave_display.h"
#include "wave/wave_trace.h"

#include <gtest/gtest.h>

#include <cmath>

using kelmu_test::ComponentRecord;
using kelmu_test::EllipseRecord;
using kelmu_test::RampRecord;
using session_test::Load;

TEST(RecordMotionTest, TheWindowCoversOnlySamplesThatEveryComponentHolds) {
    struct Case {
        int traces;    // ramp traces of 1000 samples
        int shortened; // samples of trace 2 (0: as long as the others)
        std::int64_t shownFirst;
        int position;
        int length;
        int x, y, z;
        std::int64_t wantFirst;
        int wantCount;
    };
    const Case cases[] = {
        {3, 0, 100, 50, 200, 0, 1, 2, 150, 200}, // counted from the shown start
        {3, 0, 900, 50, 200, 0, 1, 2, 950, 50},  // cut at the traces' end
        {3, 400, 0, 350, 100, 0, 1, 2, 350, 50}, // cut at the shortest component
        {3, 0, 0, -30, 100, 0, 1, 2, 0, 70},     // a window starting before the traces
        {3, 0, 1200, 0, 100, 0, 1, 2, 1000, 0},  // wholly past the end
        {2, 0, 0, 0, 100, 0, 1, 2, 0, 0},        // the default z trace 2 on a record of two
        {3, 0, 0, 0, 100, 0, -1, 2, 0, 0},       // a negative trace number
        {3, 0, 0, 0, 100, 2, 1, 0, 0, 100},      // any order
    };
    for (const Case& c : cases) {
        RecordSession session;
        Load(session, RampRecord(c.traces));
        if (c.shortened)
            session.GetTrace(2)->Resize(c.shortened);
        session.GetDisplay()->firstSample = c.shownFirst;
        MotionSettings m = *session.GetMotionSettings();
        m.position = c.position;
        m.length = c.length;
        m.xTrace = c.x;
        m.yTrace = c.y;
        m.zTrace = c.z;
        const MotionSpan span = session.GetMotionSpan(m);
        EXPECT_EQ(span.count, c.wantCount) << c.shownFirst << " " << c.position;
        if (c.wantCount) {
            EXPECT_EQ(span.first, c.wantFirst) << c.shownFirst << " " << c.position;
        }
        EXPECT_EQ(session.MotionTracesValid(m), c.traces == 3 && c.y >= 0);
    }
    // Two components in use need no third trace.
    RecordSession two;
    Load(two, RampRecord(2));
    MotionSettings m = *two.GetMotionSettings();
    m.componentCount = 2;
    EXPECT_TRUE(two.MotionTracesValid(m));
}

TEST(RecordMotionTest, RangeBoundTakesTheLargerSideOfEachComponent) {
    RecordSession session;
    Load(session, ComponentRecord(
                      10, [](int k, int i) { return k == 1 ? (i == 5 ? -360.0 : 10.0) : 90.0 * (i == 4); }));
    // x and z reach 90, y reaches -360.
    EXPECT_DOUBLE_EQ(session.MotionRangeBound(), 360.0);
    RecordSession flat;
    Load(flat, ComponentRecord(10, [](int, int) { return 0.0; }));
    EXPECT_DOUBLE_EQ(flat.MotionRangeBound(), 0.0);
    RecordSession missing;
    Load(missing, RampRecord(2));
    EXPECT_DOUBLE_EQ(missing.MotionRangeBound(), 0.0);
}

TEST(RecordMotionTest, PolarizationFindsTheDirectionOfTheShownMotion) {
    // Linear motion along (1, 1, sqrt 2) (azimuth 45, 45 degrees from +z) in samples 500 .. 599,
    // along z elsewhere: only the shown window may count.
    const double r2 = std::sqrt(2.0);
    auto along = [r2](int k, int i) {
        const double a = std::sin(0.1 * i) * 100.0;
        if (i < 500 || i >= 600)
            return k == 2 ? a : 0.0;
        return k == 2 ? a * r2 : a;
    };
    RecordSession session;
    Load(session, ComponentRecord(1000, along));
    session.GetDisplay()->firstSample = 450;
    MotionSettings m = *session.GetMotionSettings();
    m.position = 50;
    m.length = 100;
    float azimuth = 7.0f;
    float dip = 8.0f;
    ASSERT_TRUE(session.MotionPolarization(m, azimuth, dip));
    EXPECT_NEAR(azimuth, 45.0f, 1e-3);
    EXPECT_NEAR(dip, 45.0f, 1e-3);
    // Counted from the first sample instead, the window would see the z motion alone.
    session.GetDisplay()->firstSample = 0;
    ASSERT_TRUE(session.MotionPolarization(m, azimuth, dip));
    EXPECT_NEAR(dip, 0.0f, 1e-3);

    // Nothing usable: z always 0, two components, trace numbers that name no trace.
    RecordSession flatZ;
    Load(flatZ, ComponentRecord(1000, [](int k, int i) { return k == 2 ? 0.0 : i + 1.0; }));
    azimuth = 7.0f;
    dip = 8.0f;
    EXPECT_FALSE(flatZ.MotionPolarization(*flatZ.GetMotionSettings(), azimuth, dip));
    MotionSettings two = *session.GetMotionSettings();
    two.componentCount = 2;
    EXPECT_FALSE(session.MotionPolarization(two, azimuth, dip));
    MotionSettings wrong = *session.GetMotionSettings();
    wrong.zTrace = 3;
    EXPECT_FALSE(session.MotionPolarization(wrong, azimuth, dip));
    EXPECT_EQ(azimuth, 7.0f);
    EXPECT_EQ(dip, 8.0f);
}

TEST(RecordMotionTest, RotationTurnsTheComponentsInPlaceWithoutCountingAnEdit) {
    struct Case {
        float azimuth;
        float dip;
        float want[3]; // x, y, z of the sample (3, 4, 5)
    };
    const Case cases[] = {
        {0.0f, 0.0f, {3.0f, 4.0f, 5.0f}},
        {90.0f, 0.0f, {4.0f, -3.0f, 5.0f}}, // (X, Y) becomes (Y, -X)
        {0.0f, 90.0f, {5.0f, 4.0f, -3.0f}},
    };
    for (const Case& c : cases) {
        RecordSession session;
        Load(session, ComponentRecord(4, [](int k, int) { return 3.0 + k; }));
        session.GetMotionSettings()->azimuth = c.azimuth;
        session.GetMotionSettings()->dip = c.dip;
        const int counter = session.GetWaveData()->GetModCount();
        EXPECT_EQ(session.RotateMotionTraces(), kHintMotionEdit);
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR(session.GetTrace(k)->GetSamples()[i], c.want[k], 1e-5) << c.azimuth << " " << k;
        EXPECT_EQ(session.GetWaveData()->GetModCount(), counter);
    }
    // Over the shortest component only; nothing without three valid ones.
    RecordSession session;
    Load(session, EllipseRecord(300));
    session.GetTrace(1)->Resize(100);
    const float last = session.GetTrace(0)->GetSamples()[299];
    session.GetMotionSettings()->azimuth = 90.0f;
    EXPECT_EQ(session.RotateMotionTraces(), kHintMotionEdit);
    EXPECT_EQ(session.GetTrace(0)->GetSamples()[299], last);
    session.GetMotionSettings()->zTrace = 5;
    EXPECT_EQ(session.RotateMotionTraces(), kHintNone);
    session.GetMotionSettings()->zTrace = 2;
    session.GetMotionSettings()->componentCount = 2;
    EXPECT_EQ(session.RotateMotionTraces(), kHintNone);
}
