// Diagrams of the self-exciting model on the recording surface.

#include "seismicity/etas_simulate.h"

#include "platform/recording_dc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

int CountText(const platform::RecordingDC& dc, const std::string& text) {
    const auto texts = dc.Texts();
    return static_cast<int>(std::count(texts.begin(), texts.end(), text));
}

// Thirty events of a small ETAS sequence, loaded and evaluated under the given model.
void Load(QZ_SelfExcite& se, int model) {
    const double t[30] = {0.0,  0.4,  0.45, 0.5,  1.3,  2.0,  2.02, 2.1,  3.5,  4.0,
                          4.8,  5.5,  5.51, 5.6,  6.9,  7.7,  8.0,  8.02, 9.4,  10.1,
                          11.0, 11.2, 12.5, 13.0, 13.1, 14.8, 15.5, 16.0, 17.2, 18.0};
    std::vector<double> m(30);
    for (int i = 0; i < 30; ++i)
        m[i] = 1.0 + 0.1 * ((i * 7) % 25);
    se.SetCatalog(2460000.5, 86400.0, t, m.data(), nullptr, 30, 0, 0, 1);
    se.params.model = model;
    se.params.a0 = 0.5;
    se.params.beta = 2.0;
    se.Fit(0, 1);
}

} // namespace

TEST(EtasDiagram, TwoPanelsAgainstTimeAndTransformedTime) {
    QZ_SelfExcite se;
    Load(se, 13);
    platform::RecordingDC dc;
    se.Draw(dc, 1000, 20000);
    EXPECT_EQ(CountText(dc, "N"), 2);
    EXPECT_EQ(CountText(dc, "Ramda"), 2);
    EXPECT_EQ(CountText(dc, "M"), 4);
    EXPECT_EQ(CountText(dc, "Transformed time"), 1);
    EXPECT_EQ(CountText(dc, "g(t)"), 0); // model 13 has no kernel diagram
    // Per panel one black count line of width 30; the second panel lies wholly below the first.
    std::vector<const platform::DrawRecord*> counts;
    for (const auto* r : dc.OfKind(platform::RecordKind::Polyline))
        if (r->pen.width == 30)
            counts.push_back(r);
    ASSERT_EQ(counts.size(), 2u);
    int lowestFirst = 1 << 30, highestSecond = -(1 << 30);
    for (const auto& p : counts[0]->points)
        lowestFirst = std::min(lowestFirst, p.y);
    for (const auto& p : counts[1]->points)
        highestSecond = std::max(highestSecond, p.y);
    EXPECT_LT(highestSecond, lowestFirst);
    EXPECT_EQ(counts[0]->points.size(), 30u);
    // The report stands below, one text line per report line.
    std::string report;
    se.GetReport(report);
    EXPECT_EQ(CountText(dc, report.substr(0, report.find('\n'))), 1);
    // The intensity lines in red, the background in dark red.
    int red = 0, darkRed = 0;
    for (const auto* r : dc.OfKind(platform::RecordKind::Polyline)) {
        red += r->pen.color == platform::Rgb(255, 0, 0) && r->pen.style == platform::PenStyle::Solid;
        darkRed += r->pen.color == platform::Rgb(128, 0, 0);
    }
    EXPECT_EQ(red, 2);
    EXPECT_EQ(darkRed, 2);
}

TEST(EtasDiagram, KernelOfTheExponentialModels) {
    QZ_SelfExcite se;
    Load(se, 3);
    platform::RecordingDC dc;
    se.Draw(dc, 1000, 20000);
    EXPECT_EQ(CountText(dc, "g(t)"), 1);
    EXPECT_EQ(CountText(dc, "Time"), 1);
    // The kernel curve starts at the mid-line raised by g(0) = a0 in units of height / 4.
    const platform::DrawRecord* curve = nullptr;
    for (const auto* r : dc.OfKind(platform::RecordKind::Polyline))
        if (r->pen.width == 2)
            curve = r;
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->points.front().x, 11500);
    EXPECT_EQ(curve->points.front().y, 20000 - 4000 + static_cast<int>(std::lround(se.params.a0 * 2000)));
    EXPECT_EQ(curve->points.size(), 161u);
}

TEST(EtasDiagram, NoEventsDrawNothing) {
    QZ_SelfExcite se;
    platform::RecordingDC dc;
    se.DrawIntensity(dc, 0, 10000, 8000, 8000, 0, 8);
    EXPECT_TRUE(dc.Records().empty());
}
