/*
 * Draws one-dimensional variables on a recording surface and compares the polylines with
 * coordinates worked out by hand. DrawSeries plots a variable's one or two data arrays against its
 * sample position, while DrawXY plots one variable against another. Each test attaches local
 * arrays to a QZ_Var1D, which must stay alive while drawing, and then reads the records back.
 */
#include "plot/series_draw.h"

#include "core/numeric_var.h"
#include "platform/recording_dc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

TEST(SeriesDraw, SeriesCurvesAndAxes) {
    double a[3] = {0, 1, 2};
    double b[3] = {2, 1, 0};
    QZ_Var1D v;
    v.AttachData("amp", "mV", a, b, 3, kVarReal, 0.0, 2.0, 1.0, 0, 0);
    platform::RecordingDC dc;
    DrawSeries(v, dc, 1000, 2000, 3000, 1000, 0.0f, 2.0f, 0, 0, 0, 0x0000ff, 0, "time");
    const auto lines = dc.OfKind(platform::RecordKind::Polyline);
    ASSERT_EQ(lines.size(), 2u);
    // The second series first, in the complementary colour.
    EXPECT_EQ(lines[0]->pen.color, 0xffff00u);
    EXPECT_EQ(lines[0]->pen.width, 20);
    EXPECT_EQ(lines[1]->pen.color, 0x0000ffu);
    // The range 0 to 2 covers 1000 units upwards from 2000, so the value 1 lies at 2500.
    const std::vector<platform::Point> expected = {{1000, 2000}, {2000, 2500}, {3000, 3000}};
    EXPECT_EQ(lines[1]->points, expected);

    platform::RecordingDC axes;
    // Equal limits leave no range to scale by, and both axis labels must still appear.
    DrawSeries(v, axes, 1000, 2000, 3000, 1000, 1.0f, 1.0f, 0, 0, 0, 0x0000ff, 3, "time");
    const auto texts = axes.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "time"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "amp, mV"), texts.end());
}

TEST(SeriesDraw, SeriesLogZeroStaysOnSurface) {
    double a[2] = {0.0, 10.0};
    QZ_Var1D v;
    v.AttachData("a", "", a, nullptr, 2, kVarReal, 0.1, 10.0, 1.0, kLogDecimal, 0);
    platform::RecordingDC dc;
    // On a logarithmic axis the limits are exponents: -1 and 1 stand for 0.1 and 10.
    DrawSeries(v, dc, 0, 0, 1000, 1000, -1.0f, 1.0f, 0, 0, 0, 0, 0, nullptr);
    const auto lines = dc.OfKind(platform::RecordKind::Polyline);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_LT(lines[0]->points[0].y, -100000); // minus infinity held at the coordinate bound
}

TEST(SeriesDraw, XYAgainstAnotherSeries) {
    double u[3] = {0, 5, 10};
    double w[3] = {0, 50, 100};
    QZ_Var1D x, y;
    x.AttachData("x", "m", u, nullptr, 3, kVarReal, 0.0, 10.0, 1.0, 0, 0);
    y.AttachData("y", "s", w, nullptr, 3, kVarReal, 0.0, 100.0, 1.0, 0, 0);
    platform::RecordingDC dc;
    DrawXY(x, dc, 100, 1100, 1000, 1000, y, 0x00ff00, 0);
    const auto lines = dc.OfKind(platform::RecordKind::Polyline);
    ASSERT_EQ(lines.size(), 1u);
    // 5 of 10 and 50 of 100 are both halfway: 100 + 500 = 600.
    const std::vector<platform::Point> expected = {{100, 100}, {600, 600}, {1100, 1100}};
    EXPECT_EQ(lines[0]->points, expected);

    QZ_Var1D shorter;
    shorter.AttachData("s", "", w, nullptr, 2, kVarReal, 0.0, 100.0, 1.0, 0, 0);
    platform::RecordingDC none;
    // Three samples against two cannot be paired, so nothing is recorded.
    DrawXY(x, none, 0, 0, 1000, 1000, shorter, 0, 15);
    EXPECT_TRUE(none.Records().empty());
}
