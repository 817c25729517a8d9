/*
 * Checks a list of points that draws itself, by painting on a recording surface and reading back
 * the kind of call, the points and the pen and brush in force. The list is filled first and then
 * drawn, and a flag on each draw call decides whether the points survive for another drawing. The
 * rotation and clamping tests change the list in place and need no surface.
 */
#include "plot/poly_plot.h"

#include "platform/dc_printers.h"
#include "platform/recording_dc.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace platform;

TEST(PolyPlot, CollectsPoints) {
    QZ_PolyPlot poly;
    poly.Add(1, 2);
    poly.AddPoint(Point{3, 4});
    ASSERT_EQ(poly.GetCount(), 2);
    EXPECT_EQ(poly.GetPoint(1), (Point{3, 4}));
    EXPECT_EQ(poly.GetPoint(2), (Point{0, 0})); // outside the list
    EXPECT_EQ(poly.GetPoint(-1), (Point{0, 0}));
    poly.Clear();
    EXPECT_EQ(poly.GetCount(), 0);
}

TEST(PolyPlot, CloseAppendsTheFirstPointEachTime) {
    QZ_PolyPlot poly;
    poly.Close(); // an empty list has no first point: ignored
    EXPECT_EQ(poly.GetCount(), 0);
    poly.Add(5, 6);
    poly.Add(7, 8);
    poly.Close();
    poly.Close();
    ASSERT_EQ(poly.GetCount(), 4);
    EXPECT_EQ(poly.GetPoint(2), (Point{5, 6}));
    EXPECT_EQ(poly.GetPoint(3), (Point{5, 6}));
}

TEST(PolyPlot, DrawWithCloseOnOnePointDrawsTwoEqualPoints) {
    RecordingDC dc;
    QZ_PolyPlot poly;
    poly.Add(10, 20);
    // The flags are clear first, then close. Closing works on the stored list and not on a copy,
    // so the extra point is still there after the draw.
    poly.Draw(dc, false, true);
    ASSERT_EQ(dc.Count(RecordKind::Polyline), 1);
    EXPECT_EQ(dc.Records()[0].points, (std::vector<Point>{{10, 20}, {10, 20}}));
    EXPECT_EQ(poly.GetCount(), 2);
}

TEST(PolyPlot, PointsStayForASecondDrawingWithoutTheClearFlag) {
    RecordingDC dc;
    const Pen before{PenStyle::Dot, 7, Rgb(1, 1, 1)};
    const Brush brushBefore = Brush::HollowBrush();
    dc.SelectPen(before);
    dc.SelectBrush(brushBefore);
    QZ_PolyPlot poly;
    poly.Add(0, 0);
    poly.Add(100, 0);
    poly.Add(50, 80);
    poly.FillPolygon(dc, PenStyle::Solid, 20, Rgb(0, 0, 255), Rgb(255, 0, 0), false);
    // FillPolygon kept the three points for this call, which closes the outline with a fourth and
    // then empties the list. The polygon record holds just three, as a polygon needs no repeated
    // first point.
    poly.DrawLine(dc, PenStyle::Dash, 10, Rgb(0, 255, 0), true, true);
    EXPECT_EQ(poly.GetCount(), 0);

    const auto& r = dc.Records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].kind, RecordKind::Polygon);
    EXPECT_EQ(r[0].points.size(), 3u);
    EXPECT_EQ(r[0].pen, (Pen{PenStyle::Solid, 20, Rgb(0, 0, 255)}));
    EXPECT_EQ(r[0].brush, Brush::SolidBrush(Rgb(255, 0, 0)));
    EXPECT_EQ(r[1].kind, RecordKind::Polyline);
    EXPECT_EQ(r[1].points, (std::vector<Point>{{0, 0}, {100, 0}, {50, 80}, {0, 0}}));
    EXPECT_EQ(r[1].pen, (Pen{PenStyle::Dash, 10, Rgb(0, 255, 0)}));
    // The surface's own pen and brush are back.
    EXPECT_EQ(dc.GetPen(), before);
    EXPECT_EQ(dc.GetBrush(), brushBefore);
}

TEST(PolyPlot, DrawAndDrawPolygonUseTheCurrentObjects) {
    RecordingDC dc;
    dc.SelectPen(Pen{PenStyle::Solid, 33, kBlack});
    QZ_PolyPlot poly;
    poly.Add(1, 1);
    poly.Add(2, 2);
    poly.Add(3, 1);
    poly.DrawPolygon(dc, false);
    poly.Draw(dc, true, false);
    ASSERT_EQ(dc.Records().size(), 2u);
    EXPECT_EQ(dc.Records()[0].pen.width, 33);
    EXPECT_EQ(dc.Records()[1].points.size(), 3u);
    EXPECT_EQ(poly.GetCount(), 0);
}

TEST(PolyPlot, RotateTruncatesTowardZero) {
    QZ_PolyPlot poly;
    poly.Add(110, 10);
    poly.Add(10, 110);
    // The offset (100, 0) turns into (70.71, -70.71), so y becomes -60.71 and is cut to -60;
    // rounding down would give -61.
    poly.Rotate(std::atan(1.0), 10, 10);           // 45 degrees, clockwise by the formula's signs
    EXPECT_EQ(poly.GetPoint(0), (Point{80, -60})); // 10 + 70.71, 10 - 70.71
    EXPECT_EQ(poly.GetPoint(1), (Point{80, 80}));
    QZ_PolyPlot quarter;
    quarter.Add(10, 0);
    quarter.Rotate(std::acos(-1.0) / 2, 0, 0);
    EXPECT_EQ(quarter.GetPoint(0), (Point{0, -10}));
}

TEST(PolyPlot, ClampToTheBox) {
    QZ_PolyPlot poly;
    poly.Add(-5, 50);
    poly.Add(500, -50);
    poly.Add(20, 30);
    // The box is left, top, right, bottom, and each coordinate is limited on its own: (-5, 50)
    // moves to (0, 40).
    poly.ClampTo(0, 0, 100, 40);
    EXPECT_EQ(poly.GetPoint(0), (Point{0, 40}));
    EXPECT_EQ(poly.GetPoint(1), (Point{100, 0}));
    EXPECT_EQ(poly.GetPoint(2), (Point{20, 30}));
}
