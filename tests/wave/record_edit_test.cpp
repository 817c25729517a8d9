/*
 * Exercises the record-editing functions on small in-memory records whose sample values tell the
 * trace and position they came from, so a moved, overwritten or misplaced sample shows by its
 * value. A typical test builds a record with MakeRecord, runs an edit on it and then checks the
 * return value, the samples, the headers and the record's modification count. The return value
 * differs by function: a new trace count, a 1 for done or, for ScaleDescaleAll, the modification
 * count, with 0 for a refused edit in several of them. Steps within a test build on each other, so
 * later expectations hold only after the earlier edits have run.
 */
#include "wave/record_edit.h"

#include "core/array_alloc.h"
#include "wave/sac_header.h"
#include "wave/trace_ops.h"
#include "wave/wave_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Writes through the raw sample pointer without a length check, so the trace must already hold at
// least v.size() samples. Nothing here refreshes the trace's range, which is why tests that
// compare with GetRangeAvg call UpdateRange after filling.
void Fill(QZ_WaveTrace& t, const std::vector<double>& v) {
    for (std::size_t i = 0; i < v.size(); ++i)
        t.GetSamples()[i] = static_cast<float>(v[i]);
}

// Computes each value from its index instead of adding b repeatedly, so rounding does not build
// up. A step b of 0 gives a constant series, as in Ramp(10, 900.0, 0.0).
std::vector<double> Ramp(int n, double a, double b) {
    std::vector<double> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = a + b * i;
    return v;
}

// count traces of n samples, trace k holding k * 100 + i.
void MakeRecord(QZ_WaveData& d, int count, int n) {
    // A failed ASSERT returns from this helper alone; the calling test then runs on with an
    // incomplete record.
    ASSERT_EQ(d.CreateTraces(count, n), 1);
    for (int k = 0; k < count; ++k)
        Fill(*d.GetTrace(k), Ramp(n, k * 100.0, 1.0));
}

TEST(RecordEdit, RemoveTrace) {
    QZ_WaveData d;
    MakeRecord(d, 3, 10);
    // Index 3 is one past the last of three traces. It and -1 are refused with 0, and the
    // modification count must not move.
    EXPECT_EQ(RemoveTrace(d, 3), 0);
    EXPECT_EQ(RemoveTrace(d, -1), 0);
    EXPECT_EQ(d.GetModCount(), 0);
    EXPECT_EQ(RemoveTrace(d, 1), 2);
    EXPECT_EQ(d.GetTraceCount(), 2);
    // The trace behind the removed one moves down a place: old trace 2, which starts at 200, now
    // answers to index 1.
    EXPECT_FLOAT_EQ(d.GetTrace(1)->GetSample(0), 200.0f);
    EXPECT_EQ(d.GetModCount(), 1);
    EXPECT_EQ(RemoveTrace(d, 0), 1);
    // The last one gives the new count 0, the same value as a refused removal.
    EXPECT_EQ(RemoveTrace(d, 0), 0);
    EXPECT_EQ(d.GetTraceCount(), 0);
    EXPECT_EQ(RemoveTrace(d, 0), 0);
}

TEST(RecordEdit, InsertTraceCopy) {
    QZ_WaveData d;
    MakeRecord(d, 3, 10);
    QZ_WaveTrace t(10);
    Fill(t, Ramp(10, 900.0, 0.0));
    // The flag chooses the side of the reference trace: true puts the copy after index 0, false
    // before it. By first sample the order becomes 0, 900, 100, 200 and then 900, 0, 900, 100,
    // 200.
    EXPECT_EQ(InsertTraceCopy(d, &t, 0, true), 4);
    EXPECT_FLOAT_EQ(d.GetTrace(1)->GetSample(3), 900.0f);
    EXPECT_EQ(InsertTraceCopy(d, &t, 0, false), 5);
    EXPECT_FLOAT_EQ(d.GetTrace(0)->GetSample(3), 900.0f);
    // Out of range: the last trace; before it.
    EXPECT_EQ(InsertTraceCopy(d, d.GetTrace(1), 77, false), 6);
    // The source is an element of the record that is being grown, the ramp from 0 at index 1.
    // Placed before the last trace it gives the order 900, 0, 900, 100, 0, 200, so indices 3, 4
    // and 5 hold 101, 1 and 201 at sample 1.
    EXPECT_FLOAT_EQ(d.GetTrace(3)->GetSample(1), 101.0f);
    EXPECT_FLOAT_EQ(d.GetTrace(4)->GetSample(1), 1.0f);
    EXPECT_FLOAT_EQ(d.GetTrace(5)->GetSample(1), 201.0f);
    // Unlike a removal, three insertions leave the modification count at 0; a caller that relies
    // on the count has to raise it itself.
    EXPECT_EQ(d.GetModCount(), 0);
    QZ_WaveData empty;
    // An empty record has no reference trace, so index 5 is accepted and the copy becomes its sole
    // trace.
    EXPECT_EQ(InsertTraceCopy(empty, &t, 5, true), 1);
}

TEST(RecordEdit, AddCombinedTraceStackAndMagnitude) {
    QZ_WaveData d;
    MakeRecord(d, 3, 50);
    // The arguments are the two trace indices, a factor and the mode. Mode 3 averages the whole
    // span from the first index to the second, here three traces, and the new trace is placed
    // right after the second index.
    EXPECT_EQ(AddCombinedTrace(d, 0, 2, 1.0f, 3), 4);
    EXPECT_EQ(d.GetModCount(), 1);
    // Mean of i, 100 + i, 200 + i.
    for (int i = 0; i < 50; i += 7)
        EXPECT_FLOAT_EQ(d.GetTrace(3)->GetSample(i), 100.0f + i);

    QZ_WaveData en;
    ASSERT_EQ(en.CreateTraces(2, 20), 1);
    Fill(*en.GetTrace(0), std::vector<double>(20, 3.0));
    Fill(*en.GetTrace(1), std::vector<double>(20, -4.0));
    SetHeaderText(en.GetTrace(0)->GetHeader().CHANNEL_NAME, "HHE");
    SetHeaderText(en.GetTrace(1)->GetHeader().CHANNEL_NAME, "HHN");
    // Mode 8 takes the root of the summed squares: sqrt(3 x 3 + 4 x 4) = 5, so the sign of -4 is
    // lost. The new trace takes its channel name from the second trace, HHN.
    EXPECT_EQ(AddCombinedTrace(en, 0, 1, 1.0f, 8), 3);
    EXPECT_FLOAT_EQ(en.GetTrace(2)->GetSample(10), 5.0f);
    EXPECT_EQ(HeaderText(en.GetTrace(2)->GetHeader().CHANNEL_NAME), "HHN");
}

TEST(RecordEdit, AddCombinedTraceModes) {
    QZ_WaveData d;
    MakeRecord(d, 2, 40);
    Fill(*d.GetTrace(0), Ramp(40, -20.0, 1.0));
    EXPECT_EQ(AddCombinedTrace(d, 0, 1, 2.0f, 2), 3); // 2 (100 + i) + (i - 20)
    // At i = 5 the second trace holds 105 and the first -15, giving 210 - 15 = 195. The factor
    // belongs to the second trace; on the first it would give 75.
    EXPECT_FLOAT_EQ(d.GetTrace(2)->GetSample(5), 2.0f * 105.0f + (-15.0f));
    EXPECT_EQ(AddCombinedTrace(d, 1, 0, 0.0f, 4), 4); // a > b: a = b, mean |x_0|
    // The result sits right after trace 0, because the first index was lowered to the second.
    // Sample 5 is |-20 + 5| = 15.
    EXPECT_FLOAT_EQ(d.GetTrace(1)->GetSample(5), 15.0f);
    EXPECT_EQ(AddCombinedTrace(d, 0, 0, 0.0f, 0), 5);
    // Each new trace is inserted after trace 0 and pushes the earlier results up, so index 1 is
    // the newest one here too. With factor 0 mode 0 gives back the source value, -20 + 33 = 13.
    EXPECT_FLOAT_EQ(d.GetTrace(1)->GetSample(33), 13.0f);
    // Fill wrote the samples directly, so the range is recomputed before its average is used. The
    // ramp from -20 to 19 averages -0.5.
    d.GetTrace(0)->UpdateRange(false);
    EXPECT_EQ(AddCombinedTrace(d, 0, 0, 0.0f, 99), 6); // unknown mode: b's mean
    EXPECT_FLOAT_EQ(d.GetTrace(1)->GetSample(0), static_cast<float>(d.GetTrace(0)->GetRangeAvg()));
    // With six traces, index 6 is one past the end. Both this and -1 return 0 before a trace is
    // added, as the final count confirms.
    EXPECT_EQ(AddCombinedTrace(d, 0, 6, 0.0f, 0), 0);
    EXPECT_EQ(AddCombinedTrace(d, 0, -1, 0.0f, 0), 0);
    EXPECT_EQ(d.GetTraceCount(), 6);
}

TEST(RecordEdit, AddCombinedTraceDifferentiatesAndIntegrates) {
    QZ_WaveData d;
    MakeRecord(d, 1, 60);
    d.GetTrace(0)->SetSampleInterval(0.5);
    EXPECT_EQ(AddCombinedTrace(d, 0, 0, 0.0f, 5), 2);
    // The ramp rises by 1 per sample and the samples lie 0.5 apart, so the derivative is 2.
    // Without the division by the interval it would be 1.
    EXPECT_FLOAT_EQ(d.GetTrace(1)->GetSample(30), 2.0f);
    EXPECT_EQ(AddCombinedTrace(d, 0, 0, 0.0f, 6), 3);
    // The integral begins with two samples that are exactly zero, hence the exact comparison
    // instead of a tolerance.
    EXPECT_EQ(d.GetTrace(1)->GetSample(0), 0.0f);
    EXPECT_EQ(d.GetTrace(1)->GetSample(1), 0.0f);
    // Differentiation and integration work on the added trace; the source ramp still reads 30 at
    // sample 30.
    EXPECT_FLOAT_EQ(d.GetTrace(0)->GetSample(30), 30.0f);
}

// A power-of-two trace: the correlation writes N + 2 values, two more than the trace holds.
TEST(RecordEdit, AddCombinedTraceCorrelationStaysInsideTheTrace) {
    QZ_WaveData d;
    ASSERT_EQ(d.CreateTraces(2, 256), 1);
    std::vector<double> a(256), b(256);
    for (int i = 0; i < 256; ++i) {
        // The two series have different shapes, so exchanging a and b or reversing the lag would
        // give other sums than those checked below.
        a[i] = std::sin(0.2 * i);
        b[i] = std::cos(0.05 * i) + 0.3 * ((i * 7) % 5);
    }
    Fill(*d.GetTrace(0), a);
    Fill(*d.GetTrace(1), b);
    // The factor 3 belongs to the unit of the second trace and must not pass to the correlation,
    // which is expected to carry 1.0.
    d.GetTrace(1)->SetDescale(3.0);
    ASSERT_EQ(AddCombinedTrace(d, 0, 1, 0.0f, 1), 3);
    const QZ_WaveTrace& y = *d.GetTrace(2);
    EXPECT_EQ(y.GetSampleCount(), 256);
    EXPECT_EQ(HeaderText(y.GetHeader().NOTE), "C. Correlation");
    EXPECT_DOUBLE_EQ(y.GetDescale(), 1.0);
    // Circular correlation sum_k a[(j + k) mod 256] b[k].
    for (int j : {0, 1, 17, 128, 255}) {
        // The reference is summed directly in double, from values narrowed to float as the traces
        // store them. For j = 255 and k = 1 the index wraps to a[0]. The lags cover both ends, the
        // middle and two values in between.
        double sum = 0.0;
        for (int k = 0; k < 256; ++k)
            sum += static_cast<float>(a[(j + k) % 256]) * static_cast<float>(b[k]);
        // The tolerance is one thousandth of the sum, but not below 0.001, so a sum near zero does
        // not demand an exact match.
        EXPECT_NEAR(y.GetSample(j), sum, 1e-3 * std::max(1.0, std::fabs(sum))) << j;
    }
}

TEST(RecordEdit, AddCombinedTraceAicCurve) {
    QZ_WaveData d;
    ASSERT_EQ(d.CreateTraces(1, 400), 1);
    std::vector<double> v(400);
    // A fixed seed makes the noise the same on each run. Unsigned arithmetic wraps without
    // undefined behaviour, which the generator needs.
    unsigned s = 7u;
    for (int i = 0; i < 400; ++i) {
        s = s * 1664525u + 1013904223u;
        // Dropping 8 bits of a 32-bit value leaves 24, and dividing by 2 to the power 24 gives 0
        // up to just below 1. Subtracting 0.5 centres the noise on zero.
        const double noise = static_cast<double>(s >> 8) / 16777216.0 - 0.5;
        // Before sample 200 the noise stays within 0.025; from there it reaches 0.5 and a sine is
        // added. Both variance and character change at one known index.
        v[i] = (i < 200 ? 0.05 : 1.0) * noise + (i >= 200 ? std::sin(0.7 * i) : 0.0);
    }
    Fill(*d.GetTrace(0), v);
    ASSERT_EQ(AddCombinedTrace(d, 0, 0, 0.0f, 7), 2);
    const QZ_WaveTrace& y = *d.GetTrace(1);
    EXPECT_EQ(HeaderText(y.GetHeader().NOTE), "AIC");
    // The curve's minimum lies at the change of character.
    int best = 49;
    // Candidates need 49 samples before them and 51 after, so for 400 samples they run from 49 to
    // 348. The strict comparison keeps the earliest of equal minima.
    for (int i = 49; i <= 400 - 52; ++i)
        if (y.GetSample(i) < y.GetSample(best))
            best = i;
    EXPECT_NEAR(best, 200, 5);
    // Samples outside the candidate span carry the value of a flat edge: 0 to 48 at the front and
    // 349 to 399 at the back. The two ends of each stretch are compared.
    EXPECT_FLOAT_EQ(y.GetSample(0), y.GetSample(48));
    EXPECT_FLOAT_EQ(y.GetSample(399), y.GetSample(349));
}

// 101 samples hold one candidate (49 before it, 51 after): every sample takes the curve's one value,
// and the mean of the first 50 removes it. 100 samples hold none: the trace keeps b's mean.
TEST(RecordEdit, AddCombinedTraceAicCurveOfTheShortestSeries) {
    for (int n : {101, 100}) {
        QZ_WaveData d;
        ASSERT_EQ(d.CreateTraces(1, n), 1);
        std::vector<double> v(n);
        for (int i = 0; i < n; ++i)
            v[i] = std::sin(0.37 * i) + 0.2 * std::cos(1.3 * i * i);
        Fill(*d.GetTrace(0), v);
        d.GetTrace(0)->SetDescale(2.0);
        // For 100 samples the result is filled with the mean of the source, so the source's
        // average has to be current before the call.
        d.GetTrace(0)->UpdateRange(false);
        ASSERT_EQ(AddCombinedTrace(d, 0, 0, 0.0f, 7), 2) << n;
        const QZ_WaveTrace& y = *d.GetTrace(1);
        ASSERT_EQ(y.GetSampleCount(), n);
        if (n == 101) {
            EXPECT_EQ(HeaderText(y.GetHeader().NOTE), "AIC");
            EXPECT_DOUBLE_EQ(y.GetDescale(), 1.0);
            for (int i = 0; i < n; i += 10)
                EXPECT_NEAR(y.GetSample(i), 0.0f, 1e-3) << i;
        } else {
            // With no candidate the curve is not written, and neither are its label and its factor
            // of 1: the note stays empty and the source's factor 2 remains.
            EXPECT_EQ(HeaderText(y.GetHeader().NOTE), "");
            EXPECT_DOUBLE_EQ(y.GetDescale(), 2.0);
            EXPECT_FLOAT_EQ(y.GetSample(50), static_cast<float>(d.GetTrace(0)->GetRangeAvg()));
        }
    }
}

TEST(RecordEdit, ShiftSamples) {
    QZ_WaveData d;
    MakeRecord(d, 2, 100);
    // A negative shift drops samples from the front: 100 - 10 = 90 remain, starting at the old
    // sample 10. The last two arguments are an inclusive trace range, so trace 1 keeps its length.
    ShiftSamples(d, -10, 0, 0);
    EXPECT_EQ(d.GetTrace(0)->GetSampleCount(), 90);
    EXPECT_FLOAT_EQ(d.GetTrace(0)->GetSample(0), 10.0f);
    EXPECT_EQ(d.GetTrace(1)->GetSampleCount(), 100);
    // A positive shift puts new samples in front and moves the old ones back without loss: old
    // sample 0 lands at index 10 and old sample 99 at index 109.
    ShiftSamples(d, 10, 1, 1);
    ASSERT_EQ(d.GetTrace(1)->GetSampleCount(), 110);
    for (int i = 0; i < 10; ++i)
        EXPECT_FLOAT_EQ(d.GetTrace(1)->GetSample(i), 102.0f); // mean of 100 .. 104
    EXPECT_FLOAT_EQ(d.GetTrace(1)->GetSample(10), 100.0f);
    EXPECT_FLOAT_EQ(d.GetTrace(1)->GetSample(109), 199.0f);
    // A shift past the start empties a trace instead of giving a negative length; 90 and 110
    // samples both end at 0.
    ShiftSamples(d, -500, 0, 1);
    EXPECT_EQ(d.GetTrace(0)->GetSampleCount(), 0);
    EXPECT_EQ(d.GetModCount(), 0);
}

TEST(RecordEdit, ShiftSamplesOfAShortTracePadsWithItsMean) {
    QZ_WaveData d;
    ASSERT_EQ(d.CreateTraces(1, 4), 1);
    Fill(*d.GetTrace(0), {1, 2, 3, 6});
    d.GetTrace(0)->SetSacHeader(InitSacHeader(0.01f, 4, 0.0f));
    // The padding is normally the mean of the first five samples, but here just four exist: (1 + 2
    // + 3 + 6) / 4 = 3. The SAC header's npts must follow the new length, 4 + 3 = 7.
    ShiftSamples(d, 3, 0, 0);
    ASSERT_EQ(d.GetTrace(0)->GetSampleCount(), 7);
    EXPECT_EQ(d.GetTrace(0)->GetSacHeader()->npts, 7);
    EXPECT_FLOAT_EQ(d.GetTrace(0)->GetSample(0), 3.0f);
    EXPECT_FLOAT_EQ(d.GetTrace(0)->GetSample(3), 1.0f);
}

TEST(RecordEdit, SmoothTraces) {
    QZ_WaveData d;
    MakeRecord(d, 2, 30);
    std::vector<double> v(30);
    for (int i = 0; i < 30; ++i)
        v[i] = (i % 3) * 2.0;
    Fill(*d.GetTrace(0), v);
    // A width of 1 would average a sample with itself; it is refused, and neither data nor
    // modification count change.
    EXPECT_EQ(SmoothTraces(d, 0, 29, 0, false, 1), 0);
    EXPECT_FLOAT_EQ(d.GetTrace(0)->GetSample(4), 2.0f);
    EXPECT_EQ(d.GetModCount(), 0);
    ASSERT_EQ(SmoothTraces(d, 0, 29, 0, false, 4), 1);
    // In place: x[j] = mean of x[j-2 .. j+1] with the earlier ones already smoothed.
    std::vector<double> e = v;
    // The loop stops before 29 because the end of the range is exclusive; the last sample keeps
    // its value 4. The input starts 0, 2, 4, so e[0] = (0 + 2) / 2 = 1 and then e[1] = (1 + 2 + 4)
    // / 3, which already uses the smoothed e[0].
    for (int j = 0; j < 29; ++j) {
        double sum = 0;
        int used = 0;
        // An even width is not centred: 4 takes two samples before, the sample itself and one
        // after. At the ends the sum is divided by the number of samples really used.
        for (int k = -2; k <= 1; ++k)
            if (j + k >= 0 && j + k < 30) {
                sum += e[j + k];
                ++used;
            }
        e[j] = sum / used;
    }
    for (int j = 0; j < 30; ++j)
        EXPECT_NEAR(d.GetTrace(0)->GetSample(j), e[j], 1e-5) << j;
    EXPECT_FLOAT_EQ(d.GetTrace(1)->GetSample(10), 110.0f);
    EXPECT_EQ(d.GetModCount(), 1);
}

TEST(RecordEdit, SmoothTracesStopsAtAShorterTrace) {
    QZ_WaveData d;
    ASSERT_EQ(d.CreateTraces(2, 40), 1);
    // The range is given for 40 samples, while this trace has 10. The range end and the averaging
    // window must both stop at the trace's own length.
    ASSERT_TRUE(d.GetTrace(1)->Resize(10));
    Fill(*d.GetTrace(1), Ramp(10, 0.0, 1.0));
    ASSERT_EQ(SmoothTraces(d, 0, 39, 0, true, 4), 1);
    EXPECT_EQ(d.GetTrace(1)->GetSampleCount(), 10);
    // x[9] = mean of x[7], x[8] (already smoothed) and x[9]; x[10] does not exist.
    EXPECT_NEAR(d.GetTrace(1)->GetSample(9),
                (d.GetTrace(1)->GetSample(7) + d.GetTrace(1)->GetSample(8) + 9.0f) / 3.0f, 1e-5);
}

TEST(RecordEdit, UnifyDelays) {
    QZ_WaveData d;
    MakeRecord(d, 3, 100);
    const double delays[] = {0.0, 0.01, 0.02};
    for (int k = 0; k < 3; ++k) {
        d.GetTrace(k)->SetSampleInterval(0.001);
        d.GetTrace(k)->SetDelay(delays[k]);
        // The gaps are filled with the trace's average, so it has to be computed from the ramps
        // before the delays are unified.
        d.GetTrace(k)->UpdateRange(false);
    }
    ASSERT_EQ(UnifyDelays(d), 1);
    EXPECT_EQ(d.GetModCount(), 1);
    // Lengths 100, 110, 120 (the trace of the smallest delay is filled up at its end).
    const int lead[] = {0, 10, 20};
    for (int k = 0; k < 3; ++k) {
        const QZ_WaveTrace& t = *d.GetTrace(k);
        ASSERT_EQ(t.GetSampleCount(), 120) << k;
        EXPECT_DOUBLE_EQ(t.GetDelay(), 0.0);
        // Filling with the mean leaves the mean where it was, so the average read after the edit
        // still matches the filler.
        const float avg = static_cast<float>(t.GetRangeAvg());
        for (int i = 0; i < lead[k]; ++i)
            EXPECT_FLOAT_EQ(t.GetSample(i), avg);
        // The delay difference divided by the interval gives the lead: 0.01 / 0.001 = 10 for trace
        // 1. Its 100 samples then occupy 10 to 109, with ten fillers on either side.
        EXPECT_FLOAT_EQ(t.GetSample(lead[k]), k * 100.0f);
        EXPECT_FLOAT_EQ(t.GetSample(lead[k] + 99), k * 100.0f + 99.0f);
        for (int i = lead[k] + 100; i < 120; ++i)
            EXPECT_FLOAT_EQ(t.GetSample(i), avg);
    }
    // With equal delays there is nothing to do: the second call returns 0 and does not raise the
    // modification count.
    EXPECT_EQ(UnifyDelays(d), 0);
    EXPECT_EQ(d.GetModCount(), 1);
}

// A failed allocation used to leave a trace without its samples.
TEST(RecordEdit, UnifyDelaysFailedAllocationLeavesTheRecord) {
    QZ_WaveData d;
    MakeRecord(d, 3, 100);
    const double delays[] = {0.0, 0.01, 0.02};
    for (int k = 0; k < 3; ++k) {
        d.GetTrace(k)->SetSampleInterval(0.001);
        d.GetTrace(k)->SetDelay(delays[k]);
    }
    kelmu_alloc::FailAfter(1); // trace 0 grows, trace 1 cannot
    EXPECT_EQ(UnifyDelays(d), 0);
    // The failure countdown is switched off before the checks, since an ASSERT that returns early
    // would otherwise leave it active for the tests that follow.
    kelmu_alloc::FailAfter(-1);
    EXPECT_EQ(d.GetModCount(), 0);
    // The edit must be all or nothing: trace 0 could have grown, yet its length, delay and samples
    // have to be those from before the call.
    for (int k = 0; k < 3; ++k) {
        const QZ_WaveTrace& t = *d.GetTrace(k);
        ASSERT_EQ(t.GetSampleCount(), 100) << k;
        EXPECT_DOUBLE_EQ(t.GetDelay(), delays[k]);
        for (int i = 0; i < 100; i += 11)
            EXPECT_FLOAT_EQ(t.GetSample(i), k * 100.0f + i);
    }
    // Here the very first allocation fails. The successful call afterwards shows that the record
    // is still fit for the edit, and 120 is the usual final length.
    kelmu_alloc::FailAfter(0);
    EXPECT_EQ(UnifyDelays(d), 0);
    kelmu_alloc::FailAfter(-1);
    EXPECT_EQ(d.GetTrace(0)->GetSampleCount(), 100);
    ASSERT_EQ(UnifyDelays(d), 1);
    EXPECT_EQ(d.GetTrace(0)->GetSampleCount(), 120);
}

TEST(RecordEdit, UnifyDelaysRefusesALengthBeyondAnyTrace) {
    QZ_WaveData d;
    MakeRecord(d, 2, 100);
    // The gap to trace 0 would need more filler samples than a trace can hold. The call must
    // refuse before it changes a length or a delay.
    d.GetTrace(1)->SetDelay(1e12);
    EXPECT_EQ(UnifyDelays(d), 0);
    EXPECT_EQ(d.GetTrace(0)->GetSampleCount(), 100);
    EXPECT_DOUBLE_EQ(d.GetTrace(1)->GetDelay(), 1e12);
}

TEST(RecordEdit, RemoveMeanAndCopyRange) {
    QZ_WaveData d;
    MakeRecord(d, 3, 20);
    EXPECT_EQ(RemoveMean(d, 0, 4, 1), 1); // mean of 100 .. 104
    EXPECT_FLOAT_EQ(d.GetTrace(1)->GetSample(2), 0.0f);
    EXPECT_FLOAT_EQ(d.GetTrace(0)->GetSample(2), 2.0f);
    // Trace index -1 stands for the whole record, and the range end is cut to the trace length.
    // Trace 2 averages 209.5, so its first sample becomes 200 - 209.5 = -9.5.
    EXPECT_EQ(RemoveMean(d, 0, 1000000, -1), 1);
    EXPECT_FLOAT_EQ(d.GetTrace(2)->GetSample(0), -9.5f);
    EXPECT_EQ(RemoveMean(d, 0, 4, 3), 0);
    EXPECT_EQ(d.GetModCount(), 2);

    QZ_WaveData c;
    MakeRecord(c, 3, 20);
    ASSERT_TRUE(c.GetTrace(2)->Resize(6));
    // The range is cut to 0 to 19. Trace 2 has six samples and takes the six that fit, without
    // growing.
    EXPECT_EQ(CopyRangeToAll(c, -5, 100, 1), 1);
    EXPECT_FLOAT_EQ(c.GetTrace(0)->GetSample(19), 119.0f);
    EXPECT_FLOAT_EQ(c.GetTrace(2)->GetSample(5), 105.0f);
    EXPECT_EQ(c.GetTrace(2)->GetSampleCount(), 6);
    EXPECT_EQ(c.GetModCount(), 1);
}

TEST(RecordEdit, ExtractAndCopyWindow) {
    QZ_WaveData d;
    MakeRecord(d, 4, 30);
    SetHeaderText(d.GetTrace(1)->GetHeader().LINE_ID, "line A");
    SetHeaderText(d.GetTrace(3)->GetHeader().LINE_ID, "line AB");
    SetHeaderText(d.GetFileHeader()->NOTE, "kept");
    // The text is searched for inside LINE_ID, so "A" finds both "line A" and "line AB". The
    // matches are renumbered from 0, which makes source trace 3 part trace 1.
    std::unique_ptr<QZ_WaveData> part = ExtractByLineId(d, "A");
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->GetTraceCount(), 2);
    EXPECT_EQ(HeaderText(part->GetFileHeader()->NOTE), "kept");
    EXPECT_FLOAT_EQ(part->GetTrace(1)->GetSample(0), 300.0f);
    // No match gives a null pointer, not an empty record, so callers must test the result.
    EXPECT_EQ(ExtractByLineId(d, "none"), nullptr);

    d.GetTrace(2)->SetSacHeader(InitSacHeader(0.01f, 30, 0.0f));
    QZ_WaveData other;
    MakeRecord(other, 1, 5);
    // The target's old trace is replaced by four windows. From sample 25 the source has five
    // samples left, 225 to 229; the rest of the ten is zero.
    EXPECT_EQ(CopyWindowTo(d, &other, 25, 10), 4);
    EXPECT_EQ(d.GetModCount(), 1);
    ASSERT_EQ(other.GetTrace(2)->GetSampleCount(), 10);
    EXPECT_FLOAT_EQ(other.GetTrace(2)->GetSample(0), 225.0f);
    EXPECT_FLOAT_EQ(other.GetTrace(2)->GetSample(4), 229.0f);
    EXPECT_FLOAT_EQ(other.GetTrace(2)->GetSample(5), 0.0f); // beyond the source
    ASSERT_NE(other.GetTrace(2)->GetSacHeader(), nullptr);
    // The copy must own a separate SAC header: its npts is set to 10, which would alter the source
    // if the two shared one.
    EXPECT_NE(other.GetTrace(2)->GetSacHeader(), d.GetTrace(2)->GetSacHeader());
    EXPECT_EQ(other.GetTrace(2)->GetSacHeader()->npts, 10);
    // A length of 0 keeps the source's sample count of 30. Starting at sample 20, index 9 holds
    // the last source value, 29.
    EXPECT_EQ(CopyWindowTo(d, &other, 20, 0), 4);
    EXPECT_EQ(other.GetTrace(0)->GetSampleCount(), 30);
    EXPECT_FLOAT_EQ(other.GetTrace(0)->GetSample(9), 29.0f);
    // A record cannot be its own target, as its traces would be replaced while they are being
    // read; this is refused with 0.
    EXPECT_EQ(CopyWindowTo(d, &d, 0, 5), 0);
}

TEST(RecordEdit, HeaderValues) {
    QZ_WaveData d;
    MakeRecord(d, 2, 10);
    SetSource(d, 5, 1, 2, 3, 4);
    EXPECT_EQ(d.GetModCount(), 0);
    SetSource(d, 1, 1, 2, 3, 4.5);
    EXPECT_DOUBLE_EQ(d.GetTrace(1)->GetHeader().SOURCE_LOCATION[2], 3.0);
    EXPECT_DOUBLE_EQ(d.GetTrace(1)->GetHeader().SOU_MAG, 4.5);
    SetSampleIntervalAll(d, 0.002);
    EXPECT_DOUBLE_EQ(d.GetTrace(0)->GetSampleInterval(), 0.002);
    EXPECT_EQ(d.GetModCount(), 1);
    SetDelayAll(d, 0.5);
    SetDescale(d, 7, 2.0);
    EXPECT_EQ(d.GetModCount(), 3);
    SetDescaleAll(d, 2.0);
    // The result is the modification count, 5, not a number of traces, of which there are two. The
    // factor multiplies the present value: 2 x 1.5 = 3.
    EXPECT_EQ(ScaleDescaleAll(d, 1.5), 5);
    EXPECT_DOUBLE_EQ(d.GetTrace(1)->GetDescale(), 3.0);
    SetAcqDate(d, 2024, 3, 7);
    SetAcqTime(d, 5, 4, 3);
    EXPECT_EQ(HeaderText(d.GetFileHeader()->ACQUISITION_DATE), "2024/03/07");
    EXPECT_EQ(HeaderText(d.GetFileHeader()->ACQUISITION_TIME), "05:04:03");
    EXPECT_EQ(d.GetModCount(), 7);
}

TEST(RecordEdit, ValueTitles) {
    struct Case {
        const char* title;
        const char* differentiated;
        const char* integrated;
    };
    // A known unit is replaced by its derivative or integral with the scale in the text: 1 mm/s
    // per second is a tenth of a Gal. An unknown unit gets " /s" or " *s" appended, and the result
    // is cut to 15 characters, so the 14-letter title keeps just the blank.
    const Case cases[] = {
        {"Velocity(cm/s)", "Gal", "cm"},
        {"V(mm/s)", "Gal/10", "mm"},
        {"Disp(cm)", "cm/s", "Disp(cm) *s"},
        {"Acc(mGal)", "m/s", "0.01mm/s"},
        {"Acc(Gal)", "Acc(Gal) /s", "cm/s"},
        {"Volt", "Volt /s", "Volt *s"},
        {"ABCDEFGHIJKLMN", "ABCDEFGHIJKLMN ", "ABCDEFGHIJKLMN "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DifferentiatedTitle(c.title), c.differentiated) << c.title;
        EXPECT_EQ(IntegratedTitle(c.title), c.integrated) << c.title;
    }
    QZ_WaveData d;
    MakeRecord(d, 1, 20);
    SetHeaderText(d.GetFileHeader()->WAVEUNITS, "Vel(cm/s)");
    IntegrateAll(d);
    EXPECT_EQ(HeaderText(d.GetFileHeader()->WAVEUNITS), "cm");
    // The integration has turned the label into "cm", so the velocity label is restored before the
    // derivative is tried.
    SetHeaderText(d.GetFileHeader()->WAVEUNITS, "Vel(cm/s)");
    DifferentiateAll(d);
    EXPECT_EQ(HeaderText(d.GetFileHeader()->WAVEUNITS), "Gal");
    EXPECT_EQ(d.GetModCount(), 0);
}

struct VelocityCase {
    const char* unit;
    bool sac;
    bool differentiated; // else integrated
    // Brings the derivative or integral to mm/s: m gives m/s, times 1000. For mGal it is 1,
    // because its 0.01 goes into the descaling factor.
    float factor;
};

// Every converted trace ends in "mm/s" with values in mm/s, with or without a SAC header.
const VelocityCase kVelocityCases[] = {
    {"m", true, true, 1000.0f},  {"m", false, true, 1000.0f},  {"cm", false, true, 10.0f},
    {"mm", false, true, 1.0f},   {"um", true, true, 0.001f},   {"um", false, true, 0.001f},
    {"Gal", true, false, 10.0f}, {"Gal", false, false, 10.0f}, {"mGal", false, false, 1.0f},
};

// Adds nothing to the base class; a parameterised test needs a fixture type through which GetParam
// reaches the current row.
class ConvertToVelocityCase : public ::testing::TestWithParam<VelocityCase> {};

TEST_P(ConvertToVelocityCase, ValuesMatchTheLabel) {
    const VelocityCase& c = GetParam();
    QZ_WaveData d;
    ASSERT_EQ(d.CreateTraces(1, 100), 1);
    QZ_WaveTrace& t = *d.GetTrace(0);
    std::vector<double> v(100);
    for (int i = 0; i < 100; ++i)
        v[i] = std::sin(0.1 * i);
    Fill(t, v);
    t.SetSampleInterval(0.01);
    SetHeaderText(t.GetHeader().UNIT, c.unit);
    if (c.sac)
        t.SetSacHeader(InitSacHeader(0.01f, 100, 0.0f));
    // The reference runs the same library routine on the same samples and interval, so this test
    // checks the choice of operation, the scale and the label, not the numerical derivative or
    // integral itself.
    QZ_WaveTrace ref(100);
    Fill(ref, v);
    ref.SetSampleInterval(0.01);
    if (c.differentiated)
        Differentiate(ref);
    else
        Integrate(ref);
    ConvertToVelocity(d);
    EXPECT_EQ(HeaderText(t.GetHeader().UNIT), "mm/s");
    // mGal integrates to 0.01 mm/s per stored unit: the descaling factor takes it.
    EXPECT_DOUBLE_EQ(t.GetDescale(), std::string(c.unit) == "mGal" ? 0.01 : 1.0);
    for (int i = 0; i < 100; i += 9)
        EXPECT_FLOAT_EQ(t.GetSample(i), ref.GetSample(i) * c.factor) << i;
}

INSTANTIATE_TEST_SUITE_P(RecordEdit, ConvertToVelocityCase, ::testing::ValuesIn(kVelocityCases),
                         [](const auto& info) {
                             // Test names must be unique and made of letters, digits and
                             // underscores; the suffix separates rows with the same unit, such as
                             // Gal_Sac and Gal_NoSac.
                             return std::string(info.param.unit) + (info.param.sac ? "_Sac" : "_NoSac");
                         });

TEST(RecordEdit, ConvertToVelocityLeavesOtherUnits) {
    QZ_WaveData d;
    ASSERT_EQ(d.CreateTraces(2, 20), 1);
    Fill(*d.GetTrace(0), Ramp(20, 0.0, 1.0));
    SetHeaderText(d.GetTrace(0)->GetHeader().UNIT, "V");
    SetHeaderText(d.GetTrace(1)->GetHeader().UNIT, "mm/s");
    // V cannot be converted to a velocity and mm/s already is one, so both labels stay, and the
    // samples of the V trace with them.
    ConvertToVelocity(d);
    EXPECT_EQ(HeaderText(d.GetTrace(0)->GetHeader().UNIT), "V");
    EXPECT_FLOAT_EQ(d.GetTrace(0)->GetSample(7), 7.0f);
    EXPECT_EQ(HeaderText(d.GetTrace(1)->GetHeader().UNIT), "mm/s");
}

TEST(RecordEdit, ResampleToFinest) {
    QZ_WaveData d;
    MakeRecord(d, 2, 100);
    d.GetTrace(0)->SetSampleInterval(0.01);
    d.GetTrace(1)->SetSampleInterval(0.02);
    ResampleToFinest(d);
    EXPECT_EQ(d.GetTrace(0)->GetSampleCount(), 100);
    // The finest interval present sets the target: 100 samples at 0.02 become 200 at 0.01 over the
    // same duration, while trace 0 already fits.
    EXPECT_EQ(d.GetTrace(1)->GetSampleCount(), 200);
    EXPECT_NEAR(d.GetTrace(1)->GetSampleInterval(), 0.01, 1e-9);
    EXPECT_EQ(d.GetModCount(), 1);
}

TEST(RecordEdit, ScaleStationAmplitudes) {
    QZ_WaveData d;
    MakeRecord(d, 2, 10);
    d.AddStation(std::make_unique<CStationObj>("N", "A"));
    d.AddStation(std::make_unique<CStationObj>("N", "B"));
    CStationObj& a = *d.GetStation(0);
    a.marked = 1;
    a.ampP = 2.0f;
    a.counters[0] = 1;
    a.counters[1] = -3;
    d.GetTrace(0)->SetStation(&a);
    d.GetTrace(0)->SetSacHeader(InitSacHeader(0.01f, 10, 0.0f));
    // The fields are set through the trace's own header, since the trace stores a copy of the one
    // it was given.
    SacHeader& sac = *d.GetTrace(0)->GetSacHeader();
    sac.user1 = 0.5f;
    sac.user5 = 1.0f;
    sac.user6 = -12345.0f;
    d.GetTrace(1)->SetStation(d.GetStation(1));
    EXPECT_EQ(ScaleStationAmplitudes(d, -2.0f), 0); // the last station is not marked
    EXPECT_FLOAT_EQ(a.ampP, -4.0f);
    // A negative factor flips the sign of the first counter without scaling it, 1 to -1, and
    // leaves the second at -3.
    EXPECT_EQ(a.counters[0], -1);
    EXPECT_EQ(a.counters[1], -3);
    EXPECT_FLOAT_EQ(d.GetTrace(0)->GetSample(3), -6.0f);
    EXPECT_FLOAT_EQ(d.GetTrace(1)->GetSample(3), 103.0f);
    // The picked amplitude scales as 0.5 x -2 = -1, and the polarity turns from 1 to -1.
    EXPECT_DOUBLE_EQ(d.GetTrace(0)->GetAmpPickup(), -1.0);
    EXPECT_EQ(d.GetTrace(0)->GetPolarity(), -1);
    d.GetStation(1)->marked = 1;
    // Factor 1 leaves the values as they are; the return value now differs from 0 because the last
    // station is marked.
    EXPECT_EQ(ScaleStationAmplitudes(d, 1.0f), 2);
    EXPECT_EQ(d.GetModCount(), 0);
}

TEST(RecordEdit, AddTracesOfTheSameStation) {
    QZ_WaveData d, other;
    MakeRecord(d, 1, 10);
    MakeRecord(other, 2, 4);
    d.AddStation(std::make_unique<CStationObj>("O.", "BSX"));
    d.GetStation(0)->stationId = "O.BSX";
    other.AddStation(std::make_unique<CStationObj>("O.", "BSX"));
    other.GetStation(0)->stationId = "O.BSX";
    // One header serves as a template: each trace copies it, so changing the component name
    // afterwards does not reach traces set earlier.
    SacHeader h = InitSacHeader(0.01f, 10, 0.0f);
    SetSacFieldText(h.kcmpnm, "HHZ");
    d.GetTrace(0)->SetSacHeader(h);
    d.GetTrace(0)->SetStation(d.GetStation(0));
    SetSacFieldText(h.kcmpnm, "HHE");
    other.GetTrace(0)->SetSacHeader(h);
    other.GetTrace(0)->SetStation(other.GetStation(0));
    // Station and component must both agree: the HHE trace is passed over although its station
    // matches, and this HHZ trace is added.
    SetSacFieldText(h.kcmpnm, "HHZ");
    other.GetTrace(1)->SetSacHeader(h);
    other.GetTrace(1)->SetStation(other.GetStation(0));
    AddTracesOf(d, other);
    // Trace 1 of other (100 .. 103) cycled, x 0.1 for an "O.BS" station.
    EXPECT_NEAR(d.GetTrace(0)->GetSample(0), 0.0f + 10.0f, 1e-4);
    // The added trace has four samples and repeats: index 5 uses 5 mod 4 = 1, so 101 x 0.1 = 10.1.
    // Index 7 uses sample 3 and adds 10.3.
    EXPECT_NEAR(d.GetTrace(0)->GetSample(5), 5.0f + 10.1f, 1e-4);
    EXPECT_NEAR(d.GetTrace(0)->GetSample(7), 7.0f + 10.3f, 1e-4);
}

} // namespace
