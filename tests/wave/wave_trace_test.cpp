// The trace: buffer rules, range, edits, picks, measurements and resampling.

#include "wave/wave_trace.h"

#include "core/array_alloc.h"
#include "core/math_constants.h"
#include "wave/station.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// FailAfter(0) makes the next allocation fail. A test that stops early can leave such a failure
// armed, so TearDown disarms it and no later test inherits it.
class AllocGuard : public ::testing::Test {
protected:
    void TearDown() override { kelmu_alloc::FailAfter(-1); }
};
using WaveTraceTest = AllocGuard;

// Allocate leaves the buffer alone when the count is unchanged, so the loop writes all samples
// rather than count on zeros. MIN, MAX and AVG in the header are not brought up to date here;
// tests that need them set them or call UpdateRange.
QZ_WaveTrace* Fill(QZ_WaveTrace& t, const std::vector<float>& values) {
    EXPECT_TRUE(t.Allocate(static_cast<int>(values.size())));
    for (std::size_t i = 0; i < values.size(); ++i)
        t.GetSamples()[i] = values[i];
    return &t;
}

// A trace with noise of amplitude 0.1 before `onset` and a sine pulse of amplitude `a` after it.
void MakeOnset(QZ_WaveTrace& t, int n, int onset, float a) {
    // ASSERT needs a void function and leaves only this helper on failure; the calling test goes
    // on.
    ASSERT_TRUE(t.Allocate(n));
    // The noise alternates between -0.1 at even and +0.1 at odd indices, so its mean is near zero.
    // The sample at `onset` itself is sin(0) = 0, and the first visible step comes one sample
    // later: with a = 2 it is 2 sin(0.2), about 0.4.
    for (int i = 0; i < n; ++i)
        t.GetSamples()[i] =
            i < onset ? 0.1f * ((i % 2) ? 1.0f : -1.0f) : a * static_cast<float>(std::sin((i - onset) * 0.2));
}

} // namespace

TEST_F(WaveTraceTest, ConstructorsFollowTheBlockRule) {
    // A default-constructed trace has a descale of 0, while the sized constructor sets 1.0 even
    // when it is asked for 0 or -5 samples.
    QZ_WaveTrace zero;
    EXPECT_EQ(zero.GetDescale(), 0.0);
    EXPECT_EQ(zero.GetSampleCount(), 0);
    EXPECT_EQ(zero.GetSamples(), nullptr);
    EXPECT_EQ(zero.GetSacHeader(), nullptr);

    struct Case {
        int n, samples, capacity;
    };
    // The capacity is the count rounded up to a multiple of 256: 256 stays 256, while 257 takes
    // 512. Zero and negative counts give no buffer at all.
    for (const Case& c : {Case{300, 300, 512}, Case{1, 1, 256}, Case{256, 256, 256}, Case{257, 257, 512},
                          Case{0, 0, 0}, Case{-5, 0, 0}}) {
        QZ_WaveTrace t(c.n);
        EXPECT_EQ(t.GetSampleCount(), c.samples) << c.n;
        EXPECT_EQ(t.GetHeader().CAPACITY, c.capacity) << c.n;
        EXPECT_EQ(t.GetSamples() == nullptr, c.capacity == 0) << c.n;
        // The check runs to the capacity and not to the sample count: the spare samples must be
        // zero as well.
        for (int i = 0; i < c.capacity; ++i)
            ASSERT_EQ(t.GetSamples()[i], 0.0f);
        EXPECT_EQ(t.GetDescale(), 1.0);
        EXPECT_EQ(t.GetDrawSize(), 1.0);
        EXPECT_EQ(t.GetRangeMax(), 1.0);
        EXPECT_EQ(t.GetRangeMin(), -1.0);
        EXPECT_EQ(t.GetSampleInterval(), 0.01);
    }
    // An allocation that fails in the constructor leaves an empty trace whose count and capacity
    // agree with the null buffer.
    kelmu_alloc::FailAfter(0);
    QZ_WaveTrace failed(1000);
    EXPECT_EQ(failed.GetSampleCount(), 0);
    EXPECT_EQ(failed.GetHeader().CAPACITY, 0);
    EXPECT_EQ(failed.GetSamples(), nullptr);
}

TEST_F(WaveTraceTest, SampleAndBackupBlocksGoBackWithTheTrace) {
    // Blocks are counted relative to this start value, so blocks held elsewhere in the process do
    // not disturb the test.
    const long live = kelmu_alloc::LiveBlocks();
    {
        QZ_WaveTrace t(300);
        ASSERT_NE(t.GetSamples(), nullptr);
        ASSERT_TRUE(t.SaveBackup());
        // One block holds the samples and one the backup. Both are replaced below, and the count
        // must stay at two: a third block would mean that an old one was not released.
        EXPECT_EQ(kelmu_alloc::LiveBlocks(), live + 2);
        ASSERT_TRUE(t.Resize(1000));
        ASSERT_TRUE(t.SaveBackup());
        EXPECT_EQ(kelmu_alloc::LiveBlocks(), live + 2);
        // A negative factor interpolates, which needs a larger sample block; the former one has to
        // be given back.
        ASSERT_TRUE(t.Decimate(-2));
        EXPECT_EQ(kelmu_alloc::LiveBlocks(), live + 2);
        // Allocating zero samples releases the sample block but not the backup, which lives until
        // it is replaced or the trace ends.
        EXPECT_TRUE(t.Allocate(0));
        EXPECT_EQ(kelmu_alloc::LiveBlocks(), live + 1);
    }
    EXPECT_EQ(kelmu_alloc::LiveBlocks(), live);
}

TEST_F(WaveTraceTest, HeaderConstructorCopiesTheSacHeaderAndFillsWithTheMean) {
    QZ_WaveTrace source(10);
    // The source samples are all zero, so 2.5 in the copy can only come from the mean in the
    // header and not from copied samples.
    source.GetHeader().AVG = 2.5;
    source.SetSacHeader(InitSacHeader(0.01f, 10, 0.0f));
    QZ_WaveTrace copy(source.GetHeader());
    ASSERT_NE(copy.GetSacHeader(), nullptr);
    EXPECT_NE(copy.GetSacHeader(), source.GetSacHeader());
    EXPECT_EQ(copy.GetSacHeader()->npts, 10);
    EXPECT_EQ(copy.GetSampleCount(), 10);
    // The header constructor allocates exactly the sample count. The block rule of the sized
    // constructor would give 256 here.
    EXPECT_EQ(copy.GetHeader().CAPACITY, 10);
    EXPECT_EQ(copy.GetSamples()[9], 2.5f);
    EXPECT_EQ(copy.GetBackup(), nullptr);
    EXPECT_EQ(copy.GetStation(), nullptr);
}

TEST_F(WaveTraceTest, CopiedHeadersNeverShareASacHeader) {
    QZ_WaveTrace a(4), b(4);
    a.SetSacHeader(InitSacHeader(0.5f, 4, 0.0f));
    // Assigning a header duplicates the SAC header. With a shared pointer, the write to b's delta
    // below would show up in a as well.
    b.GetHeader() = a.GetHeader();
    ASSERT_NE(b.GetSacHeader(), nullptr);
    EXPECT_NE(b.GetSacHeader(), a.GetSacHeader());
    b.GetSacHeader()->delta = 2.0f;
    EXPECT_EQ(a.GetSacHeader()->delta, 0.5f);
    // A header without a SAC header also removes the one the target had, so the target cannot keep
    // fields that belong to another trace.
    TraceHeader plain;
    a.GetHeader() = plain;
    EXPECT_EQ(a.GetSacHeader(), nullptr);
}

TEST_F(WaveTraceTest, ReserveResizeAllocate) {
    QZ_WaveTrace t(0);
    // Reserve returns the capacity, which is exactly what was asked for here, and leaves the
    // sample count at 0.
    EXPECT_EQ(t.Reserve(100), 100);
    EXPECT_EQ(t.GetSampleCount(), 0);
    // The count of 7 is deliberately out of step with the empty trace; the next Reserve has to set
    // npts back to the real count although it allocates nothing.
    t.SetSacHeader(InitSacHeader(0.01f, 7, 0.0f));
    EXPECT_EQ(t.Reserve(50), 100); // large enough already
    EXPECT_EQ(t.GetSacHeader()->npts, 0);
    // Growing an existing buffer changes the sample count too: the trace now has 200 samples and
    // not just room for them.
    EXPECT_EQ(t.Reserve(200), 200); // grows through Resize
    EXPECT_EQ(t.GetSampleCount(), 200);
    EXPECT_EQ(t.GetSacHeader()->npts, 200);

    Fill(t, {1, 2, 3, 4});
    // Resize keeps the samples that fit, in both directions: growing to 6 preserves the first
    // four, and shrinking to 2 preserves the first two.
    ASSERT_TRUE(t.Resize(6));
    EXPECT_EQ(t.GetSampleCount(), 6);
    EXPECT_EQ(t.GetHeader().CAPACITY, 6);
    EXPECT_EQ(t.GetSamples()[3], 4.0f);
    EXPECT_EQ(t.GetSacHeader()->npts, 6);
    ASSERT_TRUE(t.Resize(2));
    EXPECT_EQ(t.GetSamples()[1], 2.0f);

    kelmu_alloc::FailAfter(0);
    EXPECT_FALSE(t.Resize(1000));
    EXPECT_EQ(t.GetSampleCount(), 2); // the old buffer stays
    EXPECT_EQ(t.GetSamples()[1], 2.0f);

    EXPECT_TRUE(t.Allocate(2)); // same count: nothing changes
    EXPECT_EQ(t.GetSamples()[1], 2.0f);
    // A different count gives a new zeroed buffer, where Resize would have carried the old samples
    // over.
    ASSERT_TRUE(t.Allocate(5));
    EXPECT_EQ(t.GetSamples()[1], 0.0f);
    // Unlike Resize, a failed Allocate does not keep the old buffer: count, capacity, pointer and
    // npts all go to the empty state.
    kelmu_alloc::FailAfter(0);
    EXPECT_FALSE(t.Allocate(9));
    EXPECT_EQ(t.GetSampleCount(), 0);
    EXPECT_EQ(t.GetHeader().CAPACITY, 0);
    EXPECT_EQ(t.GetSamples(), nullptr);
    EXPECT_EQ(t.GetSacHeader()->npts, 0);

    // With no buffer to fall back on, a failed Reserve reports a capacity of 0.
    QZ_WaveTrace none;
    kelmu_alloc::FailAfter(0);
    EXPECT_EQ(none.Reserve(10), 0);
}

TEST_F(WaveTraceTest, AppendSamplesWidensTheRange) {
    QZ_WaveTrace a(0), b(0);
    Fill(a, {1, 2});
    Fill(b, {3, 4, 5});
    // The ranges are set by hand and are wider than the samples, which shows that AppendSamples
    // joins the two header ranges, -1 .. 2 and 0 .. 5 to -1 .. 5, without scanning the data. The
    // mean is not joined: 7 stays.
    a.GetHeader().MIN = -1;
    a.GetHeader().MAX = 2;
    b.GetHeader().MIN = 0;
    b.GetHeader().MAX = 5;
    a.GetHeader().AVG = 7;
    ASSERT_TRUE(a.AppendSamples(b));
    ASSERT_EQ(a.GetSampleCount(), 5);
    EXPECT_EQ(a.GetSamples()[4], 5.0f);
    EXPECT_EQ(a.GetRangeMin(), -1.0);
    EXPECT_EQ(a.GetRangeMax(), 5.0);
    EXPECT_EQ(a.GetRangeAvg(), 7.0);
    // The source is the buffer that is being enlarged, so the second half must be copied from
    // samples that are still valid. Sample 5 repeats sample 0.
    ASSERT_TRUE(a.AppendSamples(a)); // with itself
    ASSERT_EQ(a.GetSampleCount(), 10);
    EXPECT_EQ(a.GetSamples()[5], 1.0f);
    EXPECT_EQ(a.GetSamples()[9], 5.0f);
    kelmu_alloc::FailAfter(0);
    EXPECT_FALSE(a.AppendSamples(b));
    EXPECT_EQ(a.GetSampleCount(), 10);
}

TEST_F(WaveTraceTest, CloneAndBackup) {
    QZ_WaveTrace t(0);
    Fill(t, {1, 2, 3});
    ASSERT_TRUE(t.SaveBackup());
    // The working samples now differ from the backup, so the checks below can tell which of the
    // two Clone copied.
    t.GetSamples()[0] = 9;
    std::unique_ptr<QZ_WaveTrace> c = t.Clone();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->GetSamples()[0], 9.0f);
    EXPECT_EQ(c->GetBackup(), nullptr);
    EXPECT_EQ(c->GetHeader().CAPACITY, 3);
    ASSERT_TRUE(t.RestoreBackup()); // the source keeps its backup
    EXPECT_EQ(t.GetSamples()[0], 1.0f);
    // A clone starts without a backup, and restoring without one fails.
    EXPECT_FALSE(c->RestoreBackup());

    // After a failed save there is no backup, so a later restore cannot bring back samples older
    // than the caller expects.
    kelmu_alloc::FailAfter(0);
    EXPECT_FALSE(t.SaveBackup());
    EXPECT_EQ(t.GetBackup(), nullptr);
    kelmu_alloc::FailAfter(0);
    EXPECT_FALSE(t.Clone());

    t.ZeroSamples();
    EXPECT_EQ(t.GetSamples()[2], 0.0f);
}

TEST_F(WaveTraceTest, UpdateRangeLeavesOutTheEndSamplesAndDividesByWhatItSummed) {
    QZ_WaveTrace t(0);
    // With more than four samples, the first two and the last two are left out. The spikes of 100
    // and -100 lie there; only 1, 2 and 3 count.
    Fill(t, {100, -100, 1, 2, 3, -100, 100});
    t.UpdateRange(false);
    EXPECT_EQ(t.GetRangeMin(), 1.0);
    EXPECT_EQ(t.GetRangeMax(), 3.0);
    EXPECT_DOUBLE_EQ(t.GetRangeAvg(), 2.0); // mean of the three summed samples

    // The mean 2 is taken from the raw samples, leaving -1, 0 and 1, which the descale of 0.5
    // turns into the range -0.5 .. 0.5. The first sample shows the raw units: 100 - 2 = 98, not
    // 99.
    t.SetDescale(0.5);
    t.UpdateRange(true);
    EXPECT_DOUBLE_EQ(t.GetRangeAvg(), 0.0);
    EXPECT_DOUBLE_EQ(t.GetRangeMin(), -0.5);
    EXPECT_DOUBLE_EQ(t.GetRangeMax(), 0.5);
    EXPECT_EQ(t.GetSamples()[0], 98.0f); // the end samples lose the mean too

    // Only 1 and 4 are inside. Times -2 they are -2 and -8, so the raw minimum becomes the upper
    // end and the two must change places to keep MIN below MAX.
    t.SetDescale(-2.0);
    Fill(t, {0, 0, 1, 4, 0, 0});
    t.UpdateRange(false);
    EXPECT_DOUBLE_EQ(t.GetRangeMin(), -8.0); // exchanged
    EXPECT_DOUBLE_EQ(t.GetRangeMax(), -2.0);
}

// The range and mean are the numbers of the plain in-order loop, bit for bit, whatever the values: random
// fractions and integers, a tiny value among large ones (whose sum rounds on the way), signed zeros at the
// ends of the range, values that are not finite and lengths around the vector width.
TEST_F(WaveTraceTest, UpdateRangeGivesTheInOrderLoopsNumbers) {
    // The argument order of std::min and std::max matters: with the running value first, a NaN
    // sample is passed over, and of two equal zeros the earlier one stays. A NaN still reaches the
    // mean through the sum.
    auto reference = [](const std::vector<float>& v, double d, double& lo, double& hi, double& avg) {
        const std::int64_t n = static_cast<std::int64_t>(v.size());
        const std::int64_t first = n > 4 ? 2 : 0, last = n > 4 ? n - 3 : n - 1;
        lo = 1e10, hi = -1e10;
        double sum = 0.0;
        for (std::int64_t i = first; i <= last; ++i) {
            lo = std::min(lo, static_cast<double>(v[i]));
            hi = std::max(hi, static_cast<double>(v[i]));
            sum += v[i];
        }
        lo *= d, hi *= d;
        avg = last >= first ? sum / static_cast<double>(last - first + 1) * d : 0.0;
    };
    std::uint32_t seed = 17;
    // The upper 24 bits of the state give a fraction from -0.5 up to but not including 0.5. The
    // fixed seed and the unsigned wrap-around make the series the same on every run.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double>(seed >> 8) / 16777216.0 - 0.5;
    };
    std::vector<std::vector<float>> cases;
    // Four samples are left out at the ends, so these lengths sum 1, 12, 13, 15, 17, 60 and 997
    // values: whole vectors as well as remainders.
    for (int n : {5, 16, 17, 19, 21, 64, 1001}) {
        std::vector<float> fractions(n), integers(n), tiny(n);
        for (int i = 0; i < n; ++i) {
            fractions[i] = static_cast<float>(1000.0 * next());
            integers[i] = std::round(static_cast<float>(65536.0 * next()));
            tiny[i] = static_cast<float>(3.0e6 * next());
        }
        // Index n / 2 is inside the summed part for every length; for n = 5 it is the single
        // summed sample.
        tiny[n / 2] = 1.0e-7f;
        cases.push_back(fractions);
        cases.push_back(integers);
        cases.push_back(tiny);
    }
    std::vector<float> zeros(40, 1.0f);
    zeros[7] = 0.0f, zeros[23] = -0.0f; // the smallest value: which zero comes first decides its sign
    cases.push_back(zeros);
    zeros[7] = -0.0f, zeros[23] = 0.0f;
    cases.push_back(zeros);
    std::vector<float> odd(40, 2.5f);
    // An infinite sample makes the upper end and the mean infinite, while the lower end stays at
    // 2.5.
    odd[11] = std::numeric_limits<float>::infinity();
    cases.push_back(odd);
    // The other samples are equal, so the reference span is 0 here and only the mean, a NaN, is
    // compared.
    odd[11] = std::numeric_limits<float>::quiet_NaN();
    cases.push_back(odd);
    // The smallest subnormal float has to come out as the minimum; arithmetic that flushes
    // subnormals to zero would lose it.
    odd[11] = std::numeric_limits<float>::denorm_min();
    cases.push_back(odd);
    for (std::size_t c = 0; c < cases.size(); ++c) {
        QZ_WaveTrace t(0);
        Fill(t, cases[c]);
        t.SetDescale(1.5);
        t.UpdateRange(false);
        double lo, hi, avg;
        reference(cases[c], 1.5, lo, hi, avg);
        // The bytes are compared because == would accept 0.0 for -0.0 and would reject a NaN that
        // equals the expected one.
        auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
        EXPECT_TRUE(same(t.GetRangeAvg(), avg)) << "case " << c << ": " << t.GetRangeAvg() << " " << avg;
        if (hi - lo >= 1e-20) { // else the range is widened to +-1e-20
            EXPECT_TRUE(same(t.GetRangeMin(), lo)) << "case " << c;
            EXPECT_TRUE(same(t.GetRangeMax(), hi)) << "case " << c;
        }
    }
}

TEST_F(WaveTraceTest, ShortAndConstantTracesGetASoundRange) {
    struct Case {
        std::vector<float> values;
        double min, max, avg;
    };
    // Up to four samples all of them count, so {-2, 5, 0, 1} has the mean 1. When the span is zero
    // the range becomes -1e-20 .. 1e-20 around zero, not around the value, and the mean keeps the
    // value itself. An empty trace gets the same range and a mean of 0.
    const std::vector<Case> cases = {
        {{4}, -1e-20, 1e-20, 4},   {{1, 3}, 1, 3, 2},
        {{-2, 5, 0, 1}, -2, 5, 1}, {{5, 5, 5, 5, 5, 5, 5}, -1e-20, 1e-20, 5},
        {{}, -1e-20, 1e-20, 0},
    };
    for (const Case& c : cases) {
        QZ_WaveTrace t(0);
        Fill(t, c.values);
        t.UpdateRange(false);
        EXPECT_DOUBLE_EQ(t.GetRangeMin(), c.min) << c.values.size();
        EXPECT_DOUBLE_EQ(t.GetRangeMax(), c.max) << c.values.size();
        EXPECT_DOUBLE_EQ(t.GetRangeAvg(), c.avg) << c.values.size();
        EXPECT_GE(t.GetRangeMax(), t.GetRangeMin());
    }
}

TEST_F(WaveTraceTest, ScaleRemoveMeanAndPeakToPeak) {
    QZ_WaveTrace t(0);
    std::vector<float> v(100);
    for (int i = 0; i < 100; ++i)
        v[static_cast<std::size_t>(i)] = static_cast<float>(i);
    Fill(t, v);
    // The window is cut to the trace before averaging: the mean of 0 .. 99 is 49.5.
    t.RemoveMean(-5, 1000000); // averages samples 0 .. 99
    EXPECT_FLOAT_EQ(t.GetSamples()[0], -49.5f);
    EXPECT_FLOAT_EQ(t.GetSamples()[99], 49.5f);
    // Both ends are inclusive, so this window holds sample 0 alone. Subtracting its -49.5 brings
    // the ramp back to 0 .. 99.
    t.RemoveMean(0, 0);
    EXPECT_FLOAT_EQ(t.GetSamples()[0], 0.0f);
    t.RemoveMean(60, 10); // empty window: nothing subtracted
    EXPECT_FLOAT_EQ(t.GetSamples()[0], 0.0f);
    // The doubled ramp ends at 198, but the range maximum is 194 because the last two samples are
    // left out: 2 x 97.
    t.Scale(2.0f);
    EXPECT_FLOAT_EQ(t.GetSamples()[99], 198.0f);
    EXPECT_DOUBLE_EQ(t.GetRangeMax(), 194.0);

    t.SetDescale(0.1);
    // The second argument is not included: samples 0 .. 9 span 0 .. 18, half of that is 9, and the
    // descale of 0.1 gives 0.9. The window from 90 is cut at the end of the trace and spans 18 as
    // well. A start outside the trace gives 0.
    EXPECT_FLOAT_EQ(t.HalfPeakToPeak(0, 10), 0.9f);
    EXPECT_FLOAT_EQ(t.HalfPeakToPeak(90, 1000), 0.9f);
    EXPECT_EQ(t.HalfPeakToPeak(-1, 10), 0.0f);
    EXPECT_EQ(t.HalfPeakToPeak(100, 10), 0.0f);

    float lo, hi, half, duration;
    // Samples 0 .. 4 remain of this window. The extremes are raw values, 2 x 4 = 8, without the
    // descale of 0.1 that HalfPeakToPeak applies.
    EXPECT_EQ(t.MinMaxInWindow(-10, 5, &lo, &hi, &half, &duration), 1);
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 8.0f);
    EXPECT_EQ(half, 4.0f);
    EXPECT_FLOAT_EQ(duration, 0.15f); // from the unclamped arguments
    // Nothing lies in this window, so the start values of the search come back unchanged. The last
    // two outputs may be null.
    t.MinMaxInWindow(200, 300, &lo, &hi, nullptr, nullptr);
    EXPECT_EQ(lo, 1e15f);
    EXPECT_EQ(hi, -1e15f);
}

TEST_F(WaveTraceTest, PickSettersMirrorIntoTheSacHeader) {
    QZ_WaveTrace t(1000);
    t.SetPickP(250, 4.0f); // no SAC header: nothing else happens
    EXPECT_EQ(t.GetPickP(), 250);
    t.SetSacHeader(InitSacHeader(0.01f, 1000, 2.5f));
    // The SAC time is the begin time plus index times interval: 2.5 + 1000 x 0.01 = 12.5. Index
    // 1000 is one past the last sample and 1500 is further out; the setters store both without
    // checking them against the trace.
    t.SetPickP(1000, 10.0f);
    t.SetPickS(1500, 3.0f);
    t.SetAmpPickup(0.25);
    t.SetAmpPickupS(0.5);
    t.SetSnRatio(7.0);
    t.SetPolarity(-1);
    const SacHeader& s = *t.GetSacHeader();
    EXPECT_FLOAT_EQ(s.t1, 12.5f);
    EXPECT_FLOAT_EQ(s.t2, 17.5f);
    EXPECT_EQ(s.user1, 0.25f);
    EXPECT_EQ(s.user2, 0.5f);
    EXPECT_EQ(t.GetHeader().PICKUP_S, 1500);
    EXPECT_EQ(t.GetHeader().SN_S, 3.0);
    EXPECT_EQ(t.GetSnRatio(), 7.0);
    EXPECT_EQ(t.GetPolarity(), -1);
    EXPECT_EQ(t.GetAmpPickup(), 0.25);
}

TEST_F(WaveTraceTest, TimeGeometryAndAccessors) {
    QZ_WaveTrace t(10);
    t.SetSampleInterval(0.002);
    t.SetDelay(-0.011);
    // Time is delay plus index times interval: -0.011 + 10 x 0.002 = 0.009. The delay is -5.5
    // intervals, which the conversion to an integer cuts to -5.
    EXPECT_DOUBLE_EQ(t.SampleTime(10), 0.009);
    EXPECT_DOUBLE_EQ(t.GetSampleRate(), 500.0);
    EXPECT_EQ(t.GetDelayInSamples(), -5); // toward zero
    t.GetHeader().PICKUP = 100;
    t.GetHeader().PICKUP_S = 200;
    EXPECT_DOUBLE_EQ(t.GetPickTimeP(), 0.189);
    EXPECT_DOUBLE_EQ(t.GetPickTimeS(), 0.389);
    t.SetReceiverXyz(3, 4, 12);
    t.SetSourceXyz(0, 0, 0);
    EXPECT_DOUBLE_EQ(t.SourceDistance(), 13.0);
    // The argument is the start time of the travel. The P pick at 0.189 lies 0.2 after -0.011, and
    // the S pick lies 0.4 after it.
    EXPECT_DOUBLE_EQ(t.ApparentVelocity(-0.011), 13.0 / 0.2);
    EXPECT_DOUBLE_EQ(t.ApparentVelocityS(-0.011), 13.0 / 0.4);
    // An interval of zero gives a delay of 0 samples instead of a division by zero.
    t.SetSampleInterval(0.0);
    EXPECT_EQ(t.GetDelayInSamples(), 0);

    // A trace without a station counts as marked; once a station is set, its own flag decides.
    EXPECT_TRUE(t.IsStationMarked());
    CStationObj station("NL", "HGN");
    t.SetStation(&station);
    EXPECT_FALSE(t.IsStationMarked());
    station.marked = 1;
    EXPECT_TRUE(t.IsStationMarked());

    // The note is cut to 255 characters, and the terminator follows them.
    t.SetNote(std::string(300, 'n'));
    EXPECT_EQ(std::strlen(t.GetHeader().NOTE), 255u);
    std::memcpy(t.GetHeader().CHANNEL_NAME, "BHZABCDE", 8); // full width, no terminator
    EXPECT_EQ(t.GetChannelName(), "BHZABCDE");
    std::strcpy(t.GetHeader().LINE_ID, "NLHGN:BHZ");
    EXPECT_EQ(t.GetLineId(), "NLHGN:BHZ");
    t.SetChannelNumber(7);
    EXPECT_EQ(t.GetHeader().CHANNEL_NUMBER, 7);

    // Distinct values, mostly equal to their index, reveal two exchanged entries. The indices run
    // from 0 to 14; anything outside gives 0.
    TraceHeader& h = t.GetHeader();
    h.SOU_MAG = 6;
    h.SKEW = 13;
    h.DELAY = 14;
    h.SAMPLE_INTERVAL = 12;
    EXPECT_EQ(t.GetHeaderDouble(0), 3.0);
    EXPECT_EQ(t.GetHeaderDouble(2), 12.0);
    EXPECT_EQ(t.GetHeaderDouble(6), 6.0);
    EXPECT_EQ(t.GetHeaderDouble(7), 1.0);
    EXPECT_EQ(t.GetHeaderDouble(12), 12.0);
    EXPECT_EQ(t.GetHeaderDouble(13), 13.0);
    EXPECT_EQ(t.GetHeaderDouble(14), 14.0);
    EXPECT_EQ(t.GetHeaderDouble(15), 0.0);
    EXPECT_EQ(t.GetHeaderDouble(-1), 0.0);
}

TEST_F(WaveTraceTest, WindowAmplitudeOfAnOnset) {
    QZ_WaveTrace t(0);
    MakeOnset(t, 400, 200, 2.0f);
    float lo, hi, half, offset, sn;
    int pol;
    // A period of the sine is about 31 samples, so the window holds some three cycles and a sample
    // falls close to each extreme of +-2.
    ASSERT_EQ(t.WindowAmplitude(200, 300, &lo, &hi, &half, &offset, &sn, &pol), 1);
    EXPECT_NEAR(hi, 2.0f, 0.01);
    EXPECT_NEAR(lo, -2.0f, 0.01);
    EXPECT_NEAR(half, 2.0f, 0.01);
    EXPECT_GT(sn, 5.0f);
    EXPECT_EQ(pol, 1);
    EXPECT_EQ(t.WindowAmplitude(500, 600, &lo, &hi, &half, &offset, &sn, &pol), 0);
    EXPECT_EQ(hi, 0.0f);
    EXPECT_EQ(sn, 0.0f);
    // At the first sample there is no noise window and no room for the polarity runs.
    ASSERT_EQ(t.WindowAmplitude(0, 100, &lo, &hi, &half, &offset, &sn, &pol), 1);
    EXPECT_FALSE(std::isnan(sn));
    EXPECT_EQ(pol, 0);
}

TEST_F(WaveTraceTest, OnsetWindowStaysInsideTheTrace) {
    QZ_WaveTrace t(0);
    MakeOnset(t, 400, 200, -2.0f);
    float vp, vq, ex, dur, sn;
    int pol;
    // Sample 200 is exactly 0, and q lies 8 samples later at -2 sin(1.6), which also makes the
    // duration 8 x 0.01.
    ASSERT_EQ(t.MeasureOnsetWindow(200, 208, &vp, &vq, &ex, &dur, &sn, &pol), 1);
    EXPECT_EQ(vp, 0.0f);
    EXPECT_NEAR(vq, -2.0f * std::sin(1.6f), 1e-5);
    EXPECT_NEAR(ex, -2.0f, 0.01); // the largest excursion within 10 samples of q
    EXPECT_FLOAT_EQ(dur, 0.08f);
    EXPECT_GT(sn, 1.5f);
    EXPECT_EQ(pol, -1);
    struct Case {
        std::int64_t p, q;
    };
    // Either end outside the trace is enough for a refusal; q = 400 is already one past the last
    // sample. The huge pair checks that the indices are compared at full width, before they are
    // narrowed to int.
    for (const Case& c : {Case{-12345, 10}, Case{10, -12345}, Case{-1, 5}, Case{390, 400}, Case{400, 410},
                          Case{INT64_MAX / 2, INT64_MAX / 2 + 5}}) {
        // The outputs start at 9 so that the zeros below prove that a refused call writes them.
        vp = vq = ex = dur = sn = 9.0f;
        pol = 9;
        EXPECT_EQ(t.MeasureOnsetWindow(c.p, c.q, &vp, &vq, &ex, &dur, &sn, &pol), 0) << c.p << " " << c.q;
        EXPECT_EQ(vp, 0.0f);
        EXPECT_EQ(sn, 0.0f);
        EXPECT_EQ(pol, 0);
    }
    ASSERT_EQ(t.MeasureOnsetWindow(2, 6, &vp, &vq, &ex, &dur, &sn, &pol), 1); // runs would leave the trace
    EXPECT_EQ(pol, 0);
    QZ_WaveTrace empty;
    EXPECT_EQ(empty.MeasureOnsetWindow(0, 0, &vp, &vq, &ex, &dur, &sn, &pol), 0);
}

TEST_F(WaveTraceTest, FirstPulseNeedsAPickInsideTheTrace) {
    QZ_WaveTrace t(0);
    MakeOnset(t, 400, 200, 2.0f);
    t.SetPolarity(1);
    float area = 9, ratio = 9, duration = 9;
    EXPECT_EQ(t.MeasureFirstPulse(&area, &ratio, &duration), 0); // no SAC header
    EXPECT_EQ(area, 0.0f);
    t.SetSacHeader(InitSacHeader(0.01f, 400, 0.0f));
    // The index is (t1 - b) / delta = (2.0 - 0) / 0.01 = 200, where the pulse starts.
    t.GetSacHeader()->t1 = 2.0f; // sample 200
    EXPECT_EQ(t.MeasureFirstPulse(&area, &ratio, &duration), 1);
    EXPECT_GT(area, 0.0f);
    EXPECT_GT(ratio, 1.0f);
    // The first half-period of sin(0.2 i) is about 16 samples long; the scan stops in the negative lobe.
    EXPECT_GT(duration, 0.1f);
    EXPECT_LT(duration, 0.3f);

    // -12345 is the SAC mark for an undefined value, 4.0 is sample 400, one past the end, and 1e30
    // has no integer equivalent.
    for (float t1 : {-12345.0f, -1.0f, 4.0f, 1e30f}) {
        t.GetSacHeader()->t1 = t1;
        area = ratio = duration = 9;
        EXPECT_EQ(t.MeasureFirstPulse(&area, &ratio, &duration), 0) << t1;
        EXPECT_EQ(area, 0.0f);
        EXPECT_EQ(ratio, 0.0f);
        EXPECT_EQ(duration, 0.0f);
    }
    t.GetSacHeader()->t1 = 0.0f; // at the first sample the reference window is just that sample
    EXPECT_NE(t.MeasureFirstPulse(&area, &ratio, &duration), 0);
    // This is sample 399, the last one, so at most one interval can be measured; the limit of
    // 0.011 leaves room for rounding.
    t.GetSacHeader()->t1 = 3.99f; // at the end of the trace
    EXPECT_NE(t.MeasureFirstPulse(&area, &ratio, &duration), 0);
    EXPECT_LE(duration, 0.011f);
}

TEST_F(WaveTraceTest, SignalNoiseStaysInsideTheTrace) {
    QZ_WaveTrace t(0);
    MakeOnset(t, 400, 200, 2.0f);
    t.SetDescale(0.5);
    float amp = 9, ratio = 9;
    EXPECT_EQ(t.MeasureSignalNoise(2.0f, 2.5f, &amp, &ratio), 0); // no SAC header
    t.SetSacHeader(InitSacHeader(0.01f, 400, 0.0f));
    EXPECT_EQ(t.MeasureSignalNoise(2.0f, 2.5f, &amp, &ratio), 1);
    EXPECT_GT(ratio, 5.0f);
    // The mean of |sin| is 2 / pi, so amplitude 2 gives about 1.27 before the descale of 0.5.
    EXPECT_NEAR(amp, 0.5f * 1.27f, 0.1f); // mean |sine| of amplitude 2, descaled
    // The return value carries the polarity of the trace, so callers must test for 0 and not for 1
    // to detect a failure.
    t.SetPolarity(-1);
    EXPECT_EQ(t.MeasureSignalNoise(2.0f, 2.5f, &amp, &ratio), -1);
    for (float pick : {-12345.0f, -0.5f, 4.0f, 1e20f}) {
        amp = ratio = 9;
        EXPECT_EQ(t.MeasureSignalNoise(pick, pick + 1.0f, &amp, &ratio), 0) << pick;
        EXPECT_EQ(amp, 0.0f);
        EXPECT_EQ(ratio, 0.0f);
    }
    // Windows longer than the trace, or reversed, are kept inside it.
    EXPECT_NE(t.MeasureSignalNoise(2.0f, 1e20f, &amp, &ratio), 0);
    EXPECT_NE(t.MeasureSignalNoise(2.0f, -12345.0f, &amp, &ratio), 0);
    EXPECT_NE(t.MeasureSignalNoise(3.99f, 5.0f, &amp, &ratio), 0);
}

TEST_F(WaveTraceTest, ResampleChangesCountAndPicks) {
    QZ_WaveTrace t(1000);
    for (int i = 0; i < 1000; ++i)
        t.GetSamples()[i] = static_cast<float>(i);
    // The picks move with the samples: 400 / 2 = 200, while 601 / 2 = 300.5 is cut to 300.
    t.GetHeader().PICKUP = 400;
    t.GetHeader().PICKUP_S = 601;
    t.SetSacHeader(InitSacHeader(0.01f, 1000, 0.0f));
    ASSERT_TRUE(t.Resample(0.01005f)); // within the tolerance: nothing
    EXPECT_EQ(t.GetSampleCount(), 1000);
    EXPECT_EQ(t.GetSampleInterval(), 0.01);
    ASSERT_TRUE(t.Resample(0.02f));
    EXPECT_EQ(t.GetSampleCount(), 500);
    EXPECT_EQ(t.GetHeader().CAPACITY, 500);
    EXPECT_FLOAT_EQ(static_cast<float>(t.GetSampleInterval()), 0.02f);
    EXPECT_EQ(t.GetPickP(), 200);
    EXPECT_EQ(t.GetHeader().PICKUP_S, 300);
    EXPECT_EQ(t.GetSacHeader()->npts, 500);
    EXPECT_EQ(t.GetSacHeader()->delta, 0.02f);
    EXPECT_EQ(t.GetSamples()[100], 200.0f);
    // Intervals that are zero or negative are refused before anything changes. A failed allocation
    // leaves the resampled trace as it was, too.
    EXPECT_FALSE(t.Resample(0.0f));
    EXPECT_FALSE(t.Resample(-0.01f));
    EXPECT_EQ(t.GetSampleCount(), 500);
    kelmu_alloc::FailAfter(0);
    EXPECT_FALSE(t.Resample(0.01f));
    EXPECT_EQ(t.GetSampleCount(), 500);
}

TEST_F(WaveTraceTest, DecimateKeepsTheMiddleSampleOfEachBlock) {
    QZ_WaveTrace t(1001);
    for (int i = 0; i < 1001; ++i)
        t.GetSamples()[i] = static_cast<float>(i);
    t.GetHeader().PICKUP = 101;
    t.SetSacHeader(InitSacHeader(0.01f, 1001, 0.0f));
    // 1001 samples hold 500 whole pairs, and the odd last sample is dropped. The kept sample is
    // number factor / 2 of its block, so output k is input 2k + 1: 1, 3, .. 999. The pick 101
    // becomes 50.
    ASSERT_TRUE(t.Decimate(2));
    EXPECT_EQ(t.GetSampleCount(), 500);
    EXPECT_EQ(t.GetSamples()[0], 1.0f);
    EXPECT_EQ(t.GetSamples()[499], 999.0f);
    EXPECT_DOUBLE_EQ(t.GetSampleInterval(), 0.02);
    EXPECT_EQ(t.GetPickP(), 50);
    EXPECT_EQ(t.GetSacHeader()->npts, 500);
    EXPECT_FLOAT_EQ(t.GetSacHeader()->delta, 0.02f);
}

TEST_F(WaveTraceTest, DecimateByZeroFailsAndLeavesTheTrace) {
    QZ_WaveTrace t(10);
    t.GetSamples()[3] = 3.0f;
    EXPECT_FALSE(t.Decimate(0));
    EXPECT_EQ(t.GetSampleCount(), 10);
    EXPECT_EQ(t.GetSampleInterval(), 0.01);
    EXPECT_EQ(t.GetSamples()[3], 3.0f);
    // The magnitude of this factor does not fit an int, so it must be caught before it is negated
    // or multiplied by the count.
    EXPECT_FALSE(t.Decimate(std::numeric_limits<int>::min())); // too large a result
    EXPECT_EQ(t.GetSampleCount(), 10);
}

TEST_F(WaveTraceTest, NegativeFactorInterpolates) {
    QZ_WaveTrace t(128);
    // Four whole cycles fit the trace, so its end joins its start smoothly. That allows the tight
    // tolerance up to output 255, which lies half a sample beyond the last input.
    for (int i = 0; i < 128; ++i)
        t.GetSamples()[i] = static_cast<float>(std::sin(2.0 * kPi * 4.0 * i / 128.0));
    t.GetHeader().PICKUP = 30;
    t.SetSacHeader(InitSacHeader(0.01f, 128, 0.0f));
    ASSERT_TRUE(t.Decimate(-2));
    ASSERT_EQ(t.GetSampleCount(), 256);
    EXPECT_GE(t.GetHeader().CAPACITY, 256);
    EXPECT_DOUBLE_EQ(t.GetSampleInterval(), 0.005);
    EXPECT_EQ(t.GetPickP(), 60);
    EXPECT_EQ(t.GetSacHeader()->npts, 256);
    for (int i = 0; i < 256; ++i)
        EXPECT_NEAR(t.GetSamples()[i], std::sin(2.0 * kPi * 4.0 * i / 256.0), 1e-4) << i;
    kelmu_alloc::FailAfter(0);
    EXPECT_FALSE(t.Decimate(-2));
    EXPECT_EQ(t.GetSampleCount(), 256);
}

// SAC pick times are floats: the pick index is found in float arithmetic, so that a pick that
// SetPickP stored at sample k is measured from sample k (the same quotient in double falls on k - 1).
TEST_F(WaveTraceTest, MeasurementsFindTheSampleOfAStoredPick) {
    constexpr int kStep = 99;
    QZ_WaveTrace t(0);
    // A step at the pick makes an index error of one sample visible: a window either holds the
    // step or it does not.
    std::vector<float> v(200);
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = i >= kStep ? 1.0f : 0.0f;
    Fill(t, v);
    t.SetSacHeader(InitSacHeader(0.01f, 200, 0.0f));
    t.SetPickP(kStep, 0.0f);
    const float pick = t.GetSacHeader()->t1;

    // Noise window 98 .. 99 and signal window 99 .. 100 around the step: a ratio of about 1. From
    // sample 98 the noise window would hold no step and the ratio would be about 50000.
    float amp = 0.0f, ratio = 0.0f;
    ASSERT_EQ(t.MeasureSignalNoise(pick, pick + 0.015f, &amp, &ratio), 1);
    EXPECT_NEAR(ratio, 1.0f, 1e-3f);
    EXPECT_FLOAT_EQ(amp, 0.5f);

    // The scan runs from the pick to the last pair of samples: 100 intervals (101 from sample 98).
    float area = 0.0f, duration = 0.0f;
    ASSERT_NE(t.MeasureFirstPulse(&area, &ratio, &duration), 0);
    EXPECT_FLOAT_EQ(duration, 1.0f);
    EXPECT_LT(ratio, 1e4f); // the reference window ends on the step
}

// The new count is the float quotient of the count by the float ratio, like the picks.
TEST_F(WaveTraceTest, ResampleToATenthOfTheIntervalGivesTenTimesTheSamples) {
    QZ_WaveTrace t(1000);
    t.GetHeader().PICKUP = 400;
    // Stored as a float, the ratio 0.1 is slightly too large. In double, 1000 / ratio is about
    // 9999.9999 and would be cut to 9999; the float quotient rounds to 10000.
    ASSERT_TRUE(t.Resample(0.001f));
    EXPECT_EQ(t.GetSampleCount(), 10000);
    EXPECT_EQ(t.GetHeader().CAPACITY, 10000);
    EXPECT_EQ(t.GetPickP(), 4000);
}
