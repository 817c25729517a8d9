/*
 * Checks the location engine's bookkeeping on small hand-made inputs: defaults, pick storage and
 * compaction, channel weights, velocity interpolation and the list of recent records. The
 * accessors hand out pointers into the engine, so a test writes sensor set or event fields through
 * them and then calls a method that reads those fields. For picks this means that channel count
 * and sampling rate are set first.
 */
#include "ae/ae_hypo.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(AEHypo, FreshEngineDefaults) {
    CAEHypo hypo;
    EXPECT_EQ(hypo.GetChannelCount(), 0);
    EXPECT_EQ(hypo.GetEventCount(), 0);
    EXPECT_FALSE(hypo.HasEventFile());
    const SensorSet& s = *hypo.GetSensorSet();
    EXPECT_EQ(s.shape, 0);
    EXPECT_EQ(s.largestSize, 50.0f);
    EXPECT_EQ(s.length, 100.0f);
    EXPECT_EQ(s.slots[0], -1);
    EXPECT_EQ(s.adChannels[7], 7);
    EXPECT_FLOAT_EQ(s.conversion[3], 1.83e-6f);
    const LocationOptions& o = *hypo.GetLocationOptions();
    EXPECT_EQ(o.nx, 20);
    EXPECT_EQ(o.ny, 20);
    EXPECT_EQ(o.nz, 20);
    EXPECT_FLOAT_EQ(o.hDim, 0.52f);
    const TriggerSettings& t = s.trigger;
    EXPECT_EQ(t.SF_KHz, 3000);
    EXPECT_EQ(t.PreTrig, 500);
    EXPECT_EQ(t.FWstep, 1000);
    EXPECT_EQ(t.Depth, 2048);
    EXPECT_EQ(t.Trg_SN, 3.0f);
    EXPECT_EQ(t.minNum_S, 3);
    EXPECT_EQ(t.maxNum_N, 4);
    EXPECT_EQ(hypo.GetPickOptions()->minimumChannels, 8);
    EXPECT_EQ(hypo.GetEventRecord()->M, 0);
}

TEST(AEHypo, PicksCompactionAndWeights) {
    CAEHypo hypo;
    hypo.GetSensorSet()->channelCount = 4;
    hypo.GetSensorSet()->samplingRate = 1000;
    const float qualities[] = {5, 1, 3, 2};
    for (int c = 0; c < 4; ++c)
        hypo.SetPick(0.1f * c, 10.0f * c, 0.0f, qualities[c], 1, c);
    AEEventRecord& r = *hypo.GetEventRecord();
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(r.order[c], c);

    // Entries at or above the limit move to the front in their old order: qualities 5, 1, 3, 2
    // with limit 2 keep channels 0, 2 and 3, and channel 1 goes behind them. The pick arrays move
    // along, so arrival[1] is now channel 2's 0.2.
    EXPECT_EQ(hypo.CompactByQuality(2.0f), 3);
    const int expectedOrder[] = {0, 2, 3, 1};
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(r.order[j], expectedOrder[j]) << j;
    EXPECT_EQ(r.quality[3], 1.0f);
    EXPECT_FLOAT_EQ(r.arrival[1], 0.2f);

    // Weights go through the order entries; quality 1 or less gives nothing, 10 and more full weight.
    hypo.SetPick(0, 0, 0, 5.5f, 0, 0);
    hypo.SetPick(0, 0, 0, 1.0f, 0, 1);
    hypo.SetPick(0, 0, 0, 12.0f, 0, 2);
    hypo.SetPick(0, 0, 0, NAN, 0, 3);
    float* factors = hypo.GetSensorSet()->factors;
    factors[0] = -2.0f;
    factors[1] = 1.0f;
    factors[2] = 3.0f;
    factors[3] = 1.0f;
    float w[4];
    // The expected weight is |factor| x sqrt((quality - 1) / 9): quality 5.5 gives 4.5 / 9 = 0.5,
    // and factor -2 counts as 2. A NaN quality must weigh nothing.
    hypo.ComputeChannelWeights(w);
    EXPECT_FLOAT_EQ(w[0], 2.0f * std::sqrt(0.5f));
    EXPECT_EQ(w[1], 0.0f);
    EXPECT_FLOAT_EQ(w[2], 3.0f);
    EXPECT_EQ(w[3], 0.0f);

    // 250 samples at the rate of 1000 set above become 0.25 s.
    hypo.SetPickSamples(250.0f, 0, 0, 5, -1, 2);
    EXPECT_FLOAT_EQ(r.arrival[2], 0.25f);
    EXPECT_EQ(r.polarity[2], -1);

    // Residual compaction measures arrival - t0 - travel time.
    r.t0 = 1.0f;
    for (int c = 0; c < 4; ++c)
        hypo.SetPick(1.0f + 0.1f * c, 0, 0.0f, 5.0f, 0, c);
    // The residuals are 0, 0.1, 0.2 and 0.3, so the limit 0.15 keeps two although all four
    // qualities pass.
    EXPECT_EQ(hypo.CompactByQualityAndResidual(2.0f, 0.15f), 2);
}

TEST(AEHypo, VelocityAtTheEventTime) {
    CAEHypo hypo;
    SensorSet& s = *hypo.GetSensorSet();
    s.velocityCount = 2;
    s.velocityTimes[0] = 100;
    s.velocityTimes[1] = 200;
    s.velocities[0] = {4.0f, 5.0f, 6.0f};
    s.velocities[1] = {6.0f, 7.0f, 8.0f};
    AEEventRecord& r = *hypo.GetEventRecord();
    struct Case {
        int t;
        float x;
    } cases[] = {{50, 4.0f}, {100, 4.0f}, {150, 5.0f}, {199, 5.98f}, {200, 6.0f}, {1000, 6.0f}};
    // Velocity is linear between table times and held constant outside them: 199 gives 4 + 2 x
    // 0.99 = 5.98.
    for (const Case& c : cases) {
        r.seconds = c.t;
        hypo.UpdateEventVelocity();
        EXPECT_NEAR(r.velocity.x, c.x, 1e-5) << c.t;
    }
    r.seconds = 150;
    hypo.UpdateEventVelocity();
    EXPECT_FLOAT_EQ(r.velocity.z, 7.0f);
}

TEST(AEHypo, ExtremesAndRecentRecords) {
    const float v[] = {3, 1, 4, 1, 5, 9, 2, 9};
    int lo = -1, hi = -1, smallest = -1;
    float low = 0, high = 0;
    // Ties go to the first index: 1 stands at 1 and 3, 9 at 5 and 7.
    CAEHypo::FindExtremes(v, 8, lo, low, hi, high);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 5);
    EXPECT_EQ(low, 1.0f);
    EXPECT_EQ(high, 9.0f);
    CAEHypo::FindSmallest(v, 8, smallest);
    EXPECT_EQ(smallest, 1);

    CAEHypo hypo;
    AEEventRecord r;
    // One push beyond the capacity of 128 drops the oldest record, so index 0 then holds number 1.
    for (int k = 0; k < 129; ++k) {
        r.recordNumber = k;
        hypo.PushRecentRecord(r);
    }
    EXPECT_EQ(hypo.GetRecentRecordCount(), 128);
    EXPECT_EQ(hypo.GetRecentRecord(0)->recordNumber, 1);
    EXPECT_EQ(hypo.GetRecentRecord(127)->recordNumber, 128);
    EXPECT_EQ(hypo.GetRecentRecord(128), nullptr);
    hypo.ClearRecentRecords();
    EXPECT_EQ(hypo.GetRecentRecordCount(), 0);
}
