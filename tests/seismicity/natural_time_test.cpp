/*
 * Checks the natural-time analysis of a magnitude series: its power spectrum, the variance kappa1,
 * the entropy and the drawing of them. SetData stores the series, and Compute and Draw then work
 * from it. Unequal magnitudes are compared with reference numbers, equal ones with values that can
 * be worked out by hand. The drawing test finds its curves by pen width and colour among the
 * recorded calls.
 */
#include "seismicity/natural_time.h"

#include "platform/recording_dc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

// Reference numbers: tests/tools/natural_time_reference.py (numpy).

TEST(NaturalTime, SpectrumKappaAndEntropyMatchNumpy) {
    // Event k of 7 sits at k / 7 with weight 10^(1.5 m). The 4.0 event weighs 10^6 out of about
    // 1.189 x 10^6, so the weight gathers around 4 / 7 and kappa1 comes out far below the value
    // for equal magnitudes.
    const double m[] = {2.1, 3.4, 1.7, 4.0, 2.8, 3.1, 1.9};
    QZ_NaturalTime nt;
    EXPECT_EQ(nt.SetData(m, 7), 1);
    const auto result = nt.Compute();
    ASSERT_EQ(result.power.size(), 201u);
    const struct {
        int r;
        double power;
    } cases[] = {{0, 1.0},
                 {1, 0.9999925024433702},
                 {40, 0.9881166988178065},
                 {80, 0.9537901728740322},
                 {120, 0.9007678736824771},
                 {200, 0.7618292073586495}};
    for (const auto& c : cases)
        EXPECT_NEAR(result.power[c.r], c.power, 1e-12) << c.r;
    EXPECT_NEAR(result.kappa1, 0.011996161555525686, 1e-14);
    EXPECT_NEAR(result.entropy, 0.011901098608909533, 1e-14);
}

TEST(NaturalTime, EqualMagnitudesAndOneEvent) {
    const struct {
        int n;
        double kappa1;
    } cases[] = {{1, 0.0}, {2, 0.0625}, {10, 0.0825}, {1000, 0.08333325}};
    // With equal weights kappa1 is (1 - 1/n^2) / 12. For n = 2 the positions are 0.5 and 1, so it
    // is 0.625 - 0.75^2 = 0.0625. A single event sits at 1 with no spread, which gives zero and a
    // flat spectrum.
    for (const auto& c : cases) {
        const std::vector<double> m(static_cast<std::size_t>(c.n), 3.0);
        QZ_NaturalTime nt;
        nt.SetData(m.data(), c.n);
        const auto result = nt.Compute();
        EXPECT_NEAR(result.kappa1, c.kappa1, 1e-12) << c.n;
        if (c.n == 1) {
            EXPECT_EQ(result.entropy, 0.0);
            for (double v : result.power)
                EXPECT_NEAR(v, 1.0, 1e-15);
        }
    }
    // SetData replaces the series.
    QZ_NaturalTime nt;
    const double a[] = {1, 2, 3}, b[] = {5};
    nt.SetData(a, 3);
    nt.SetData(b, 1);
    EXPECT_EQ(nt.Magnitudes(), std::vector<double>{5.0});
}

TEST(NaturalTime, Drawing) {
    const double m[] = {2.1, 3.4, 1.7, 4.0, 2.8, 3.1, 1.9};
    QZ_NaturalTime nt;
    nt.SetData(m, 7);
    platform::RecordingDC dc;
    const int x = 1000, y = 9000, width = 10000, height = 6000;
    nt.Draw(dc, x, y, width, height);
    const platform::DrawRecord* spectrum = nullptr;
    const platform::DrawRecord* reference = nullptr;
    for (const auto* r : dc.OfKind(platform::RecordKind::Polyline)) {
        if (r->pen.width == 20 && r->pen.color == platform::kBlack)
            spectrum = r;
        if (r->pen.width == 20 && r->pen.color == 255)
            reference = r;
    }
    ASSERT_NE(spectrum, nullptr);
    ASSERT_NE(reference, nullptr);
    ASSERT_EQ(spectrum->points.size(), 201u);
    const int bottom = y - height;
    EXPECT_EQ(spectrum->points[0], (platform::Point{x, bottom + height}));
    EXPECT_EQ(spectrum->points[200].x, x + width);
    // Sample 80 is w = 80 x 0.025 = 2, and its height is truncated, not rounded: 3000 + 6000 x
    // 0.95379 = 8722.7 becomes 8722.
    EXPECT_EQ(spectrum->points[80].y, static_cast<int>(bottom + height * 0.9537901728740322));
    // w from 0 in float steps of 0.025 while below 2: 81 points, the last at 1.9999987.
    ASSERT_EQ(reference->points.size(), 81u);
    // In exact arithmetic the 80th step would reach 2.0 and be left out, giving 80 points. The
    // single-precision sum falls just short, so the count and the last x (4999, not 5000) depend
    // on how w is accumulated.
    const double lastW = 1.999998688697815;
    EXPECT_EQ(reference->points.back().x, static_cast<int>(x + lastW * width / 5.0));
    EXPECT_EQ(reference->points.back().y, static_cast<int>(bottom + height * (1 - 0.07 * lastW * lastW)));

    char s[64], k[64];
    std::snprintf(s, sizeof s, "S=%f", 0.011901098608909533);
    std::snprintf(k, sizeof k, "K1=%f", 0.011996161555525686);
    bool sFound = false, kFound = false;
    for (const auto* r : dc.OfKind(platform::RecordKind::Text)) {
        if (r->text == s) {
            sFound = true;
            // Both texts hang from the top edge y at mid-width, the entropy 1000 units down and
            // kappa1 2000 units down.
            EXPECT_EQ(r->points[0], (platform::Point{x + width / 2, y - 1000}));
        }
        if (r->text == k) {
            kFound = true;
            EXPECT_EQ(r->points[0], (platform::Point{x + width / 2, y - 2000}));
        }
    }
    EXPECT_TRUE(sFound);
    EXPECT_TRUE(kFound);
    const auto texts = dc.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Rand"), texts.end());
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "|Fai(w)|^2"), 2);

    // No magnitudes: nothing is drawn.
    QZ_NaturalTime empty;
    platform::RecordingDC blank;
    empty.Draw(blank, x, y, width, height);
    EXPECT_TRUE(blank.Records().empty());
}
