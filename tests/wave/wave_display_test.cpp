/*
 * Checks the display settings of a wave record: the values a reset restores, the rounding ladders
 * for time scale, trace interval and amplitude range, and the vertical trace offsets of the layout
 * modes. ResetDisplay reads the trace headers and samples, fills the public display member and
 * selects a station and trace. The offset functions then work from that member and the trace
 * coordinates, so their tests set traceInterval and layoutMode directly instead of going through a
 * reset. Expected numbers are mostly exact, since the truncation and single-precision results are
 * part of what is checked.
 */
#include "wave/wave_data.h"
#include "wave/wave_display.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// The samples are left at their start value of zero; tests that need a signal or delays write them
// afterwards.
std::unique_ptr<QZ_WaveData> MakeRecord(int count, int n) {
    auto rec = std::make_unique<QZ_WaveData>();
    EXPECT_EQ(rec->CreateTraces(count, n), 1);
    return rec;
}

} // namespace

TEST(WaveDisplayTest, NewRecordHasTheResetConstants) {
    QZ_WaveData rec;
    const WaveDisplay& d = *rec.GetDisplay();
    EXPECT_EQ(d.ampZoom, 1.0f);
    EXPECT_EQ(d.reserveScale, 5.0f);
    EXPECT_EQ(d.lineWeight, 10);
    EXPECT_EQ(d.tickInterval, 10);
    EXPECT_EQ(d.plotType, kPlotWave);
    EXPECT_EQ(d.reserveMode, 7);
    EXPECT_EQ(d.compareEnd, 100);
    EXPECT_EQ(d.leftLabels, 1);
    EXPECT_EQ(d.rightLabels, 1);
    EXPECT_EQ(d.pageWidth, 18000);
    EXPECT_EQ(d.timerInterval, 50);
}

TEST(WaveDisplayTest, TimeScaleLadder) {
    struct Case {
        int samples;
        std::int64_t shown;
        float scale;
    };
    // The scale is 16384 divided by the samples shown, rounded down, and at most 4096 samples are
    // shown. For one sample, 16384 goes down to 16380, a multiple of 5.
    const Case cases[] = {
        {10000, 4096, 4.0f},                     // 16384 / 4096
        {4096, 4096, 4.0f},  {100, 100, 160.0f}, // 163.84 down to a multiple of 5
        {2000, 2000, 8.0f},                      // 8.192 down to a whole number
        {1500, 1500, 10.0f},                     // 10.92 down to a multiple of 5
        {1, 1, 16380.0f},
    };
    for (const Case& c : cases) {
        auto rec = MakeRecord(1, c.samples);
        rec->ResetDisplay();
        EXPECT_EQ(rec->display.sampleCount, c.shown) << c.samples;
        EXPECT_EQ(rec->display.timeScale, c.scale) << c.samples;
        EXPECT_EQ(rec->display.firstSample, 0);
    }
    // The smaller magnitudes of the rounding rule.
    EXPECT_FLOAT_EQ(ResetTimeScale(10000), 1.6f);
    // 0.16384 keeps two decimals, and 0.016384 on the next line is cut to 0.01. The function is
    // called directly because a reset shows at most 4096 samples and so does not get below a scale
    // of 4.
    EXPECT_FLOAT_EQ(ResetTimeScale(100000), 0.16f);
    EXPECT_FLOAT_EQ(ResetTimeScale(1000000), 0.01f);
}

TEST(WaveDisplayTest, TraceIntervalLadder) {
    struct Case {
        int traces;
        int interval;
        int height;
    };
    // The height is the number of traces times the interval, for example 15 * 700 = 10500. The
    // interval does not simply fall as traces are added: it steps up from 300 at 30 traces to 400
    // at 31.
    const Case cases[] = {
        {1, 2000, 2000},  {3, 2000, 6000},   {5, 2000, 10000}, {6, 1000, 6000},   {8, 1000, 8000},
        {11, 700, 7700},  {15, 700, 10500},  {21, 300, 6300},  {30, 300, 9000},   {31, 400, 12400},
        {40, 300, 12000}, {100, 100, 10000}, {200, 70, 14000}, {1000, 10, 10000}, {8192, 1, 8192},
    };
    for (const Case& c : cases) {
        auto rec = MakeRecord(c.traces, 8);
        rec->ResetDisplay();
        EXPECT_EQ(rec->display.traceInterval, c.interval) << c.traces;
        EXPECT_EQ(rec->display.totalHeight, c.height) << c.traces;
    }
    EXPECT_EQ(ResetTraceInterval(60), 200);
}

TEST(WaveDisplayTest, AmplitudeRangeLadderInSinglePrecision) {
    struct Case {
        float range;
        float rounded;
    };
    // Most ranges go down to a step of 1 or 5 times a power of ten: 7.3 to 5, 0.003 to 0.001.
    // Below the ladder the smallest step 5e-6 applies, so 2e-6 goes up. The comparison is exact,
    // so the float errors, such as 4.9999995 for 5, belong to the expected values.
    const Case cases[] = {
        {7.3f, 4.9999995f}, {3.0e-3f, 0.00099999993f},
        {1.0f, 0.9999999f}, {0.5f, 0.49999997f},
        {2e-6f, 5e-6f},     {6e8f, 6e8f}, // above the ladder: unrounded
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoundAmplitudeRange(c.range), c.rounded) << c.range;
}

TEST(WaveDisplayTest, ResetFillsRangesDelaysAndWindow) {
    auto rec = MakeRecord(3, 100);
    for (int t = 0; t < 3; ++t) {
        TraceHeader& h = rec->GetTraceHeader(t);
        h.SAMPLE_INTERVAL = 0.01;
        h.DESCALING_FACTOR = 1.0;
        float* x = rec->GetTraceSamples(t);
        // The argument runs to 9.9, more than a full period of 6.28, so both peaks are sampled
        // closely enough for the tolerance of 0.01 on trace 2, whose amplitude is 3.
        for (int i = 0; i < 100; ++i)
            x[i] = static_cast<float>((t + 1) * std::sin(0.1 * i));
    }
    rec->GetTraceHeader(0).DELAY = 0.5;
    rec->GetTraceHeader(1).DELAY = -0.2;
    rec->GetTraceHeader(2).DELAY = 0.1;
    rec->GetTraceHeader(2).SAMPLE_INTERVAL = 0.02;

    // User choices that a reset puts back.
    WaveDisplay& d = rec->display;
    d.layoutMode = 4;
    d.ampZoom = 3.0f;
    d.shade = 1;
    d.timerInterval = 500;
    d.firstSample = 40;
    d.compareEnd = 7;

    rec->ResetDisplay();
    EXPECT_EQ(d.layoutMode, 0);
    EXPECT_EQ(d.ampZoom, 1.0f);
    EXPECT_EQ(d.shade, 0);
    EXPECT_EQ(d.timerInterval, 50);
    EXPECT_EQ(d.firstSample, 0);
    EXPECT_EQ(d.compareEnd, 100);

    // Every trace's range was recomputed from its samples.
    const TraceHeader& h2 = rec->GetTraceHeader(2);
    EXPECT_NEAR(h2.MAX, 3.0, 0.01);
    EXPECT_NEAR(h2.MIN, -3.0, 0.01);
    EXPECT_FLOAT_EQ(d.ampMax, static_cast<float>(h2.MAX));
    EXPECT_FLOAT_EQ(d.ampMin, static_cast<float>(h2.MIN));
    // The smallest of the delays 0.5, -0.2 and 0.1.
    EXPECT_FLOAT_EQ(d.minDelay, -0.2f);
    EXPECT_FLOAT_EQ(d.lastEnd, 100 * 0.02f + 0.1f); // the last trace of the list
    EXPECT_FLOAT_EQ(d.windowStart, 0.0f);
    // 100 samples at the 0.01 of trace 0, not at the 0.02 of trace 2, which would give 2.
    EXPECT_FLOAT_EQ(d.windowLength, 1.0f);
    EXPECT_EQ(d.ampRange, RoundAmplitudeRange(d.ampMax - d.ampMin));
    // The range is close to 6, which falls on the same step as the 7.3 of the ladder test.
    EXPECT_EQ(d.ampRange, 4.9999995f);
}

TEST(WaveDisplayTest, PositiveEarliestDelayBecomesZero) {
    auto rec = MakeRecord(2, 50);
    rec->GetTraceHeader(0).DELAY = 0.3;
    rec->GetTraceHeader(1).DELAY = 0.2;
    rec->ResetDisplay();
    // The earliest delay is 0.2, but minDelay does not rise above zero. A negative one is kept, as
    // the -0.2 in the test before shows.
    EXPECT_EQ(rec->display.minDelay, 0.0f);
}

TEST(WaveDisplayTest, ResetSelectsStationZeroAndItsFirstTrace) {
    auto rec = MakeRecord(4, 10);
    rec->AddStation(std::make_unique<CStationObj>("NT", "A"));
    rec->AddStation(std::make_unique<CStationObj>("NT", "B"));
    // Trace 0 comes first in the list but belongs to station 1. The reset therefore has to pick
    // trace 2, the first one of station 0, and replace the selection 3.
    rec->GetTrace(0)->SetStation(rec->GetStation(1));
    rec->GetTrace(2)->SetStation(rec->GetStation(0));
    rec->SetSelectedIndex(3);
    EXPECT_EQ(rec->ResetDisplay(), 2);
    EXPECT_EQ(rec->GetSelectedIndex(), 2);
    EXPECT_EQ(rec->GetCurrentStation(), rec->GetStation(0));
}

TEST(WaveDisplayTest, ResetOfAnEmptyRecordStaysFinite) {
    QZ_WaveData rec;
    // With no samples the division 16384 / 0 must not reach the scale. The interval is that of a
    // single trace, 2000, and the height is 0 traces times 2000.
    EXPECT_EQ(rec.ResetDisplay(), 0);
    const WaveDisplay& d = rec.display;
    EXPECT_EQ(d.sampleCount, 0);
    EXPECT_TRUE(std::isfinite(d.timeScale));
    EXPECT_GT(d.timeScale, 0.0f);
    EXPECT_EQ(d.traceInterval, 2000);
    EXPECT_EQ(d.totalHeight, 0);
    EXPECT_EQ(d.minDelay, 0.0f);
    EXPECT_EQ(d.windowLength, 0.0f);
}

// Offsets of every layout mode; d = 1000 and base 0 unless given.
TEST(WaveDisplayTest, TraceOffsetsOfEveryLayoutMode) {
    auto rec = MakeRecord(4, 4);
    // The offset is base - (v * 1000 + 500), where v depends on the mode: position for 0, receiver
    // z for 1, its square root for 2 and its log10 for 3. Base 10000 with position 2 gives 10000 -
    // 2500 = 7500.
    rec->display.traceInterval = 1000;
    rec->GetTrace(0)->SetReceiverXyz(0, 0, 2.5);
    rec->GetTrace(1)->SetReceiverXyz(3, 4, 4.0);
    rec->GetTrace(2)->SetReceiverXyz(0, 0, 100.0);
    rec->GetTrace(3)->SetReceiverXyz(1, 1, 1.2345);
    // Trace 3 gets a source of its own so that the distance is not just the length of the receiver
    // vector: x and y cancel, and 1.2345 + 0.5 = 1.7345 gives -1734 - 500 = -2234.
    rec->GetTrace(3)->SetSourceXyz(1, 1, -0.5);
    struct Case {
        int mode;
        int position;
        int base;
        int y;
    };
    // Mode 4 draws two neighbours on one line by rounding the position down to an even number: 2
    // and 3 both give -(2 * 1000 + 500).
    const Case cases[] = {
        {0, 0, 0, -500},  {0, 3, 0, -3500},  {0, 2, 10000, 7500}, {1, 0, 0, -3000},
        {1, 3, 0, -1734}, // -1234.5 truncated toward zero
        {2, 1, 0, -2500}, {2, 2, 0, -10500}, {3, 2, 0, -2500},    {3, 1, 0, -1102}, // log10(4) = 0.60206
        {4, 0, 0, -500},  {4, 1, 0, -500},   {4, 2, 0, -2500},    {4, 3, 0, -2500},
        {5, 1, 0, -6903},                   // distance sqrt(9 + 16 + 16) = 6.403
        {5, 3, 0, -2234}, {9, 3, 0, -2234}, // any other mode: distance
    };
    for (const Case& c : cases) {
        rec->display.layoutMode = c.mode;
        EXPECT_EQ(rec->GetTraceOffsetY(c.position, c.base), c.y)
            << "mode " << c.mode << " position " << c.position;
    }
    // An odd interval: d / 2 rounds toward zero.
    rec->display.layoutMode = 0;
    rec->display.traceInterval = 1001;
    // 1001 / 2 is 500 in integers, so the result is -(1001 + 500).
    EXPECT_EQ(rec->GetTraceOffsetY(1, 0), -1501);
}

TEST(WaveDisplayTest, NonFiniteOffsetsAreClampedNotUndefined) {
    auto rec = MakeRecord(3, 4);
    rec->display.traceInterval = 1000;
    // The logarithm of 0 is minus infinity and that of -4 is not a number, as is the square root
    // of -4. Converting such values to int is undefined in C++, so they count as 0 and leave just
    // the half interval, -500.
    rec->GetTrace(0)->SetReceiverXyz(0, 0, 0.0);
    rec->GetTrace(1)->SetReceiverXyz(0, 0, -4.0);
    rec->GetTrace(2)->SetReceiverXyz(0, 0, 1e30);
    rec->display.layoutMode = 3;
    EXPECT_EQ(rec->GetTraceOffsetY(0, 0), -500);
    EXPECT_EQ(rec->GetTraceOffsetY(1, 0), -500);
    rec->display.layoutMode = 2;
    EXPECT_EQ(rec->GetTraceOffsetY(1, 0), -500);
    rec->display.layoutMode = 1;
    // 1e30 * 1000 does not fit an int. The product is limited to 1000000000 before the half
    // interval is taken off.
    EXPECT_EQ(rec->GetTraceOffsetY(2, 0), -1000000000 - 500);
    // A position without a trace has no coordinates.
    EXPECT_EQ(rec->GetTraceOffsetY(7, 0), -500);
}

TEST(WaveDisplayTest, OffsetRangeGivesTopAndLowestSum) {
    auto rec = MakeRecord(3, 4);
    rec->display.traceInterval = 2000;
    int sum = 0, top = 0;
    // The first output is the lowest offset plus the top one, not the lowest alone. The traces lie
    // at -1000, -3000 and -5000, so the sum is -6000.
    rec->GetTraceOffsetRange(&sum, &top);
    EXPECT_EQ(top, -1000);
    EXPECT_EQ(sum, -1000 + -5000);
    // With the top as base the lowest trace sits at the sum.
    EXPECT_EQ(rec->GetTraceOffsetY(2, -top), -5000 + 1000);

    rec->display.layoutMode = 1;
    rec->GetTrace(0)->SetReceiverXyz(0, 0, -20.0); // above the page origin
    rec->GetTrace(1)->SetReceiverXyz(0, 0, 1.0);
    rec->GetTrace(2)->SetReceiverXyz(0, 0, 3.0);
    // A z of -20 turns into a positive offset, 40000 - 1000 = 39000. The lowest trace is at -(3 *
    // 2000 + 1000) = -7000, which makes the sum 32000.
    rec->GetTraceOffsetRange(&sum, &top);
    EXPECT_EQ(top, 39000);
    EXPECT_EQ(sum, 39000 + -7000);
}

TEST(WaveDisplayTest, OffsetRangeOfAnEmptyRecordLeavesTheOutputs) {
    QZ_WaveData rec;
    int sum = 123, top = 456;
    // With no trace to measure, neither output is written, so a caller has to give both a value
    // beforehand.
    rec.GetTraceOffsetRange(&sum, &top);
    EXPECT_EQ(sum, 123);
    EXPECT_EQ(top, 456);
}

TEST(WaveDisplayTest, OffsetRangeStartsFromItsBounds) {
    // Every trace far below: the largest value stays the start bound -30000.
    auto rec = MakeRecord(2, 4);
    rec->display.traceInterval = 100;
    rec->display.layoutMode = 1;
    rec->GetTrace(0)->SetReceiverXyz(0, 0, 500.0);
    rec->GetTrace(1)->SetReceiverXyz(0, 0, 600.0);
    int sum = 0, top = 0;
    // The offsets are -50050 and -60050, both below the start value of the search for the top, so
    // -30000 is reported although no trace lies there. The lowest offset is still the real one.
    rec->GetTraceOffsetRange(&sum, &top);
    EXPECT_EQ(top, -30000);
    EXPECT_EQ(sum, -60050 + -30000);
}
