// A selected trace against a reference trace over windows that may reach outside either trace: the
// window's peak and curve, the cross-plot fit with its amplitude ratio, and the scaled reference taken
// off the selected trace.
#include "wave/trace_compare.h"

#include "wave/wave_trace.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

std::unique_ptr<QZ_WaveTrace> TraceOf(const std::vector<float>& v, double descale = 1.0) {
    auto t = std::make_unique<QZ_WaveTrace>(static_cast<int>(v.size()));
    for (std::size_t i = 0; i < v.size(); ++i)
        t->GetSamples()[i] = v[i];
    t->SetDescale(descale);
    return t;
}

std::vector<float> Samples(const QZ_WaveTrace& t) {
    return {t.GetSamples(), t.GetSamples() + t.GetSampleCount()};
}

} // namespace

TEST(TraceCompare, WindowsReachingOutsideTheTraceUseOnlyTheSamplesInside) {
    const auto t = TraceOf({1, -7, 3, 2, -4});
    struct Case {
        std::int64_t first;
        std::int64_t length;
        float peak;
        std::vector<platform::Point> curve; // after the start point (1000, -500)
    };
    const Case cases[] = {
        {0, 5, 7.0f, {{1000, -490}, {1010, -570}, {1020, -470}, {1030, -480}, {1040, -540}}},
        {-2, 4, 7.0f, {{1020, -490}, {1030, -570}}}, // starts before sample 0
        {3, 10, 4.0f, {{1000, -480}, {1010, -540}}}, // runs past the end
        {-10, 5, 0.0f, {}},
        {7, 3, 0.0f, {}},
        {1, 0, 0.0f, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WindowPeak(*t, c.first, c.length), c.peak) << c.first;
        std::vector<platform::Point> expected{{1000, -500}};
        expected.insert(expected.end(), c.curve.begin(), c.curve.end());
        EXPECT_EQ(WindowCurve(*t, c.first, c.length, 1000, -500, 10.0f, 10.0f), expected) << c.first;
    }
}

TEST(TraceCompare, TheCrossPlotFitsALineWhoseSlopeGivesTheAmplitudeRatio) {
    const auto r = TraceOf({0, 1, 2, 3, 4, 5, 6, 7}, 0.5);
    // A trace against itself: the 45-degree line and the ratio 1.
    CrossPlot self = MakeCrossPlot(*r, 2, *r, 2, 4);
    ASSERT_TRUE(self.fitted);
    EXPECT_EQ(self.reference, (std::vector<float>{2, 3, 4, 5}));
    EXPECT_EQ(self.selected, self.reference);
    EXPECT_NEAR(self.a, 0.0, 1e-9);
    EXPECT_NEAR(self.b, 1.0, 1e-9);
    EXPECT_NEAR(self.ratio, 1.0, 1e-9);
    // s = 3 r - 2, the descaling factors 2 and 0.5: As/Ar = 3 x 2 / 0.5. The windows run past the
    // reference's end: only the pairs inside both traces count.
    const auto s = TraceOf({-99, 1, 4, 7, 10, 13, 16, 19, 22}, 2.0);
    CrossPlot shifted = MakeCrossPlot(*r, 5, *s, 5, 6);
    EXPECT_EQ(shifted.reference, (std::vector<float>{5, 6, 7}));
    EXPECT_EQ(shifted.selected, (std::vector<float>{13, 16, 19}));
    ASSERT_TRUE(shifted.fitted);
    EXPECT_NEAR(shifted.a, -2.0, 1e-6);
    EXPECT_NEAR(shifted.ratio, 12.0, 1e-6);

    // No line through fewer than two points or a flat reference (no division by zero).
    const auto flat = TraceOf({3, 3, 3, 3});
    const auto zeroDescale = TraceOf({1, 2, 3, 4}, 0.0);
    struct Case {
        const QZ_WaveTrace* reference;
        std::int64_t referenceFirst;
        std::int64_t length;
        std::size_t points;
    };
    for (const Case& c : {Case{r.get(), 7, 5, 1}, Case{r.get(), -4, 4, 0}, Case{flat.get(), 0, 4, 4},
                          Case{zeroDescale.get(), 0, 4, 4}, Case{r.get(), 0, 0, 0}}) {
        const CrossPlot plot = MakeCrossPlot(*c.reference, c.referenceFirst, *s, 1, c.length);
        EXPECT_FALSE(plot.fitted) << c.referenceFirst;
        EXPECT_EQ(plot.reference.size(), c.points) << c.referenceFirst;
        EXPECT_EQ(plot.ratio, 0.0);
    }
}

TEST(TraceCompare, TheScaledReferenceComesOffTheWholeSelectedTraceWhereItReaches) {
    // The same trace and window: zero everywhere the reference covers, here all of it.
    auto same = TraceOf({1, -2, 3, -4, 5});
    EXPECT_TRUE(RemoveScaledReference(*same, 1, *same, 1, 3));
    EXPECT_EQ(Samples(*same), (std::vector<float>{0, 0, 0, 0, 0}));

    // The reference window starts two samples later: A_s = 2 + 4 = 6 over s[1], s[2]; A_r = 1 + 1 = 2
    // over r[3], r[4]; s[k] loses 3 r[k + 2] while k + 2 lies inside the reference (k = 0, 1, 2).
    auto s = TraceOf({10, 2, 4, 10, 10, 10});
    const auto r = TraceOf({0, 0, 0, 1, -1});
    EXPECT_TRUE(RemoveScaledReference(*s, 1, *r, 3, 2));
    EXPECT_EQ(Samples(*s), (std::vector<float>{10, -1, 7, 10, 10, 10}));

    // A trace against itself shifted: the reference is read as it was before the subtraction.
    auto shifted = TraceOf({1, 2, 3, 4});
    EXPECT_TRUE(RemoveScaledReference(*shifted, 1, *shifted, 0, 3));
    // A_s = 2 + 3 + 4, A_r = 1 + 2 + 3: s[k] -= 1.5 s[k - 1].
    EXPECT_EQ(Samples(*shifted), (std::vector<float>{1, 0.5f, 0, -0.5f}));

    // A reference window without signal, or outside its trace, changes nothing.
    auto untouched = TraceOf({1, 2, 3});
    const auto silent = TraceOf({0, 0, 0, 0});
    EXPECT_FALSE(RemoveScaledReference(*untouched, 0, *silent, 0, 3));
    EXPECT_FALSE(RemoveScaledReference(*untouched, 0, *r, 8, 3));
    EXPECT_FALSE(RemoveScaledReference(*untouched, 0, *r, -5, 3));
    EXPECT_EQ(Samples(*untouched), (std::vector<float>{1, 2, 3}));
}
