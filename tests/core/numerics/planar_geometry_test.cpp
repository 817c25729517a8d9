// Planar predicates, intersections and polygon operations. Polygon numbers from
// tests/tools/planar_reference.py (shapely).

#include "core/numerics/planar_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using V = QZ_Vector2D;
using Poly = std::vector<V>;

// Counter-clockwise from the lower left corner, which gives a positive signed area.
Poly Square(double x, double y, double s) {
    return {V(x, y), V(x + s, y), V(x + s, y + s), V(x, y + s)};
}

// PolygonArea2 returns twice the signed area, so a clockwise polygon comes out negative here too.
double Area(const Poly& p) {
    return PolygonArea2(p) / 2;
}

// Every vertex of expected appears in got (order and start free).
void ExpectSameVertices(const Poly& got, const Poly& expected) {
    // Looks for the expected vertices in got and not the other way round, so an additional vertex
    // in got goes unnoticed; the callers check the area beside it.
    for (const V& e : expected) {
        bool found = false;
        for (const V& g : got)
            found = found || (std::fabs(g.x - e.x) < 1e-6 && std::fabs(g.y - e.y) < 1e-6);
        EXPECT_TRUE(found) << e.x << " " << e.y;
    }
}

TEST(PlanarGeometry, PredicateTable) {
    // The calls run while the table is being built, and the loop below merely compares; the label
    // names the failing row.
    struct Case {
        const char* what;
        int got, expected;
    };
    // Orient2D is tried on the segment from (0, 0) to (1, 0). Points on its line are told apart by
    // place: 0 within the segment, 2 behind the start, -2 beyond the end; points off the line give
    // 1 on the left and -1 on the right.
    const V o(0, 0), e(1, 0);
    const Poly unit = Square(0, 0, 1);
    const Case cases[] = {
        {"orient beyond b", Orient2D(o, e, V(2, 0)), -2},
        {"orient behind a", Orient2D(o, e, V(-1, 0)), 2},
        {"orient on segment", Orient2D(o, e, V(0.5, 0)), 0},
        {"orient left", Orient2D(o, e, V(0, 1)), 1},
        {"orient right", Orient2D(o, e, V(0.3, -1)), -1},
        {"incircle on circle", InCircle(V(0, 0), V(1, 0), V(1, 1), V(0, 1)), 1},
        {"incircle inside", InCircle(V(0, 0), V(1, 0), V(1, 1), V(0.5, 0.6)), 1},
        {"incircle outside", InCircle(V(0, 0), V(1, 0), V(1, 1), V(2, 2)), 0},
        {"convex inside", PointInConvexPolygon(unit, V(0.5, 0.5)), 2},
        {"convex on edge", PointInConvexPolygon(unit, V(1, 0.5)), 1},
        {"convex outside", PointInConvexPolygon(unit, V(2, 0.5)), 0},
        {"near segment", PointNearSegment(V(0, 0), V(10, 0), V(5, 0.05)), 1},
        {"off segment", PointNearSegment(V(0, 0), V(10, 0), V(5, 0.2)), 0},
        {"beyond segment", PointNearSegment(V(0, 0), V(10, 0), V(11, 0)), 0},
        {"right turn", IsRightTurn(0, 0, 1, 0, 1, -1), 1},
        {"left turn", IsLeftTurn(0, 0, 1, 0, 1, 1), 1},
        {"not left turn", IsLeftTurn(0, 0, 1, 0, 2, 0), 0},
        {"in triangle", PointInTriangle(0, 0, 4, 0, 0, 4, 1, 1), 1},
        {"on triangle", PointInTriangle(0, 0, 4, 0, 0, 4, 2, 2), 1},
        {"off triangle", PointInTriangle(0, 0, 4, 0, 0, 4, 3, 3), 0},
        {"segments cross", SegmentsIntersect({V(0, 0), V(2, 2)}, {V(0, 2), V(2, 0)}), 1},
        {"segments touch", SegmentsIntersect({V(0, 0), V(1, 0)}, {V(1, 0), V(1, 1)}), 1},
        {"segments apart", SegmentsIntersect({V(0, 0), V(1, 0)}, {V(2, -1), V(2, 1)}), 0},
        {"parallel lines", LinesMeet({V(0, 0), V(1, 0)}, {V(0, 1), V(1, 1)}), 0},
        {"same line", LinesMeet({V(0, 0), V(1, 0)}, {V(2, 0), V(3, 0)}), 1},
        {"crosses line", SegmentCrossesLine({V(0, 0), V(1, 0)}, {V(5, -1), V(5, 1)}), 1},
        {"one side of line", SegmentCrossesLine({V(0, 0), V(1, 0)}, {V(5, 1), V(6, 2)}), 0},
        {"on line", PointOnLine({V(0, 0), V(1, 1)}, V(5, 5)), 1},
        {"off line", PointOnLine({V(0, 0), V(1, 1)}, V(5, 5.1)), 0},
        {"diametral inside", PointInDiametralCircle({V(0, 0), V(2, 0)}, V(1, 0.5)), 1},
        {"diametral outside", PointInDiametralCircle({V(0, 0), V(2, 0)}, V(1, 1.5)), 0},
        {"simple square",
         IsSimplePolygon(std::vector<std::pair<double, double>>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}.data(), 4),
         1},
        {"bow tie",
         IsSimplePolygon(std::vector<std::pair<double, double>>{{0, 0}, {1, 1}, {1, 0}, {0, 1}}.data(), 4),
         0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST(PlanarGeometry, CircleThroughThreePoints) {
    // The angle at (0, 0) is right, so the other two points are the ends of a diameter: centre (1,
    // 1), radius sqrt(2).
    const Circle2D c = CircleThroughPoints(V(0, 0), V(2, 0), V(0, 2));
    EXPECT_DOUBLE_EQ(c.centre.x, 1);
    EXPECT_DOUBLE_EQ(c.centre.y, 1);
    EXPECT_DOUBLE_EQ(c.radius, std::sqrt(2.0));
}

TEST(PlanarGeometry, AreaAndCentroidMatchShapely) {
    // A 4 by 3 rectangle with a triangle of base 4 and height 1.5 cut from its top: 12 - 3 = 9,
    // doubled 18. The centroid height follows as (12 * 1.5 - 3 * 2.5) / 9 = 1.1667.
    const Poly concave{V(0, 0), V(4, 0), V(4, 3), V(2, 1.5), V(0, 3)};
    const Poly pentagon{V(1, 1), V(6, 2), V(7, 5), V(3, 7), V(0, 4)};
    EXPECT_DOUBLE_EQ(PolygonArea2(concave), 18.0);
    EXPECT_DOUBLE_EQ(PolygonArea2(pentagon), 54.0);
    // The unit square run the other way round: same size, opposite sign.
    const Poly clockwise{V(0, 0), V(0, 1), V(1, 1), V(1, 0)};
    EXPECT_DOUBLE_EQ(PolygonArea2(Square(0, 0, 1)), 2.0);
    EXPECT_DOUBLE_EQ(PolygonArea2(clockwise), -2.0);
    V c;
    PolygonCentroid(concave, c);
    EXPECT_NEAR(c.x, 2.0, 1e-12);
    EXPECT_NEAR(c.y, 1.1666666666666667, 1e-12);
    PolygonCentroid(pentagon, c);
    EXPECT_NEAR(c.x, 3.4074074074074074, 1e-12);
    EXPECT_NEAR(c.y, 3.82716049382716, 1e-12);
}

TEST(PlanarGeometry, PointInPolygonMatchesShapely) {
    const Poly concave{V(0, 0), V(4, 0), V(4, 3), V(2, 1.5), V(0, 3)};
    // The same polygon as coordinate pairs, so that both overloads face the same points.
    std::vector<std::pair<double, double>> pairs;
    for (const V& v : concave)
        pairs.emplace_back(v.x, v.y);
    struct Case {
        double x, y;
        int expected;
    };
    // shapely: (1, 1) inside, (1, 2.25) and (3, 0) on an edge, (2, 2.5) and (5, 1) outside.
    const Case cases[] = {{1, 1, 1}, {1, 2.25, 0}, {3, 0, 0}, {2, 2.5, -1}, {5, 1, -1}};
    // The results are 1 inside, 0 on the boundary and -1 outside. (1, 2.25) tests a sloping edge:
    // it is the midpoint between (2, 1.5) and (0, 3).
    for (const Case& c : cases) {
        EXPECT_EQ(PointInPolygon(concave, c.x, c.y), c.expected) << c.x << " " << c.y;
        EXPECT_EQ(PointInPolygon(pairs, c.x, c.y), c.expected) << c.x << " " << c.y;
    }
    // Two vertices enclose nothing, yet the answer is 1 even for a distant point, so a caller who
    // needs a real test must pass at least three.
    EXPECT_EQ(PointInPolygon(Poly{V(0, 0), V(1, 0)}, 50, 50), 1);
    // The middle of every side of the unit square, whatever direction the side runs.
    for (const V& m : {V(0.5, 0), V(1, 0.5), V(0.5, 1), V(0, 0.5), V(0, 0)})
        EXPECT_EQ(PointInPolygon(Square(0, 0, 1), m.x, m.y), 0) << m.x << " " << m.y;
}

TEST(PlanarGeometry, SegmentIntersectionsMatchShapely) {
    V p;
    ASSERT_TRUE(SegmentIntersection(V(0, 0), V(4, 4), V(0, 4), V(4, 0), p));
    EXPECT_NEAR(p.x, 2, 1e-6);
    EXPECT_NEAR(p.y, 2, 1e-6);
    // Off-centre crossing: (1 + t, -2 + 7t) meets y = x / 3 at t = 0.35, which gives (1.35, 0.45).
    ASSERT_TRUE(SegmentIntersection(V(0, 0), V(3, 1), V(1, -2), V(2, 5), p));
    EXPECT_NEAR(p.x, 1.35, 1e-6);
    EXPECT_NEAR(p.y, 0.45, 1e-6);
    // The lines would meet at (2, 0), but that is past the end of the first segment.
    // LineIntersection below takes the same four points and does return it.
    EXPECT_FALSE(SegmentIntersection(V(0, 0), V(1, 0), V(2, -1), V(2, 1), p));

    ASSERT_EQ(SegmentIntersectionV(V(0, 0), V(3, 1), V(1, -2), V(2, 5), p), 1);
    // The same crossing as above, held to 1e-12 here instead of 1e-6.
    EXPECT_NEAR(p.x, 1.35, 1e-12);
    EXPECT_NEAR(p.y, 0.45, 1e-12);
    std::pair<double, double> xy;
    ASSERT_EQ(SegmentIntersectionXY(0, 0, 4, 4, 0, 4, 4, 0, &xy), 1);
    EXPECT_NEAR(xy.first, 2, 1e-12);
    EXPECT_NEAR(xy.second, 2, 1e-12);
    // The output pointer may be left out when the yes or no is enough.
    EXPECT_EQ(SegmentIntersectionXY(0, 0, 1, 0, 2, -1, 2, 1), 0);
    EXPECT_EQ(SegmentIntersectionXY(0, 0, 1, 0, 0, 1, 1, 1), 0); // parallel

    EXPECT_EQ(LineIntersection({V(0, 0), V(1, 0)}, {V(2, -1), V(2, 1)}, p), 1);
    EXPECT_NEAR(p.x, 2, 1e-6);
    EXPECT_NEAR(p.y, 0, 1e-6);
    // The codes are 1 for a single point, -1 for parallel lines and 0 for the same line, so a
    // plain truth test would take -1 for a hit.
    EXPECT_EQ(LineIntersection({V(0, 0), V(1, 0)}, {V(0, 1), V(1, 1)}, p), -1);
    EXPECT_EQ(LineIntersection({V(0, 0), V(1, 0)}, {V(3, 0), V(5, 0)}, p), 0);
}

TEST(PlanarGeometry, ConvexIntersectMatchesShapely) {
    Poly r = ConvexIntersect(Square(0, 0, 2), Square(1, 0.5, 2));
    // The overlap runs from 1 to 2 in x and from 0.5 to 2 in y: 1 * 1.5.
    EXPECT_NEAR(Area(r), 1.5, 1e-6);
    ExpectSameVertices(r, {V(2, 2), V(2, 0.5), V(1, 0.5), V(1, 2)});

    EXPECT_TRUE(ConvexIntersect(Square(0, 0, 1), Square(3, 3, 1)).empty());

    // One polygon lies inside the other, so no edges cross and the inner one has to be returned,
    // whichever argument it is.
    r = ConvexIntersect(Square(0, 0, 4), Square(1, 1, 1));
    EXPECT_NEAR(Area(r), 1.0, 1e-12);
    ExpectSameVertices(r, Square(1, 1, 1));
    r = ConvexIntersect(Square(1, 1, 1), Square(0, 0, 4));
    EXPECT_NEAR(Area(r), 1.0, 1e-12);

    r = ConvexIntersect(Poly{V(0, -1), V(3, 1.5), V(-1, 2)}, Square(0, 0, 2));
    EXPECT_NEAR(Area(r), 3.2333333333333334, 1e-5);
    // The corner (0, 0) of the square lies inside the triangle and is kept; the points at x = 1.2
    // and at x = 2 are where triangle edges cut the square's sides.
    ExpectSameVertices(r, {V(1.2, 0), V(0, 0), V(0, 1.875), V(2, 1.625), V(2, 0.6666666666666666)});

    // A triangle touching a quadrilateral along part of its edge only: the walk used to go on for ever,
    // restarting its counts at every touch.
    r = ConvexIntersect(Poly{V(0, 3), V(1, 1), V(4, 2), V(2, 4)}, Poly{V(3, 3), V(4, 2), V(3, 4)});
    // Two convex polygons with 4 and 3 vertices cannot share a region with more than 7. Getting
    // here at all shows that the walk ended.
    EXPECT_LE(r.size(), 7u);
}

TEST(PlanarGeometry, SortPointsIsLexicographic) {
    // (2, 0) appears twice, so the check below asks that no point is less than the one before it,
    // not that the order is strictly rising.
    std::vector<V> p{V(2, 1), V(1, 5), V(2, 0), V(-1, 3), V(1, 4), V(2, 0)};
    SortPoints(p);
    for (std::size_t i = 1; i < p.size(); ++i)
        EXPECT_FALSE(PointLess(p[i], p[i - 1])) << i;
    EXPECT_EQ(p[0].x, -1);
    EXPECT_EQ(p[5].y, 1);
}

// Compares each pair once and serves as the reference for ClosestPair. With fewer than two points
// it returns the starting value 1e300.
double BruteClosest(const std::vector<V>& p) {
    double best = 1e300;
    for (std::size_t i = 0; i < p.size(); ++i)
        for (std::size_t j = i + 1; j < p.size(); ++j)
            best = std::min(best, (p[i] - p[j]).Length());
    return best;
}

// Points spaced well below 1: a gap compared with a squared distance would drop the closest pair.
TEST(PlanarGeometry, ClosestPairAgreesWithBruteForceBelowUnitDistance) {
    const std::vector<V> fixture{V(0, 0), V(0.3, 0.9), V(0.5, 0.0), V(0.6, 0.5), V(0.9, 0.92)};
    Segment2D s = ClosestPair(fixture);
    // Distances are compared, not end points, because two pairs tie at 0.5: (0, 0) with (0.5, 0),
    // and (0.3, 0.9) with (0.6, 0.5).
    EXPECT_NEAR((s.a - s.b).Length(), BruteClosest(fixture), 1e-15);

    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(0.0, 0.2);
    // The points fill a strip 0.2 wide and 2 high, so many of them are close in x but far apart in
    // y. The fixed seed keeps a failing trial repeatable.
    for (int trial = 0; trial < 20; ++trial) {
        std::vector<V> p;
        for (int i = 0; i < 60; ++i)
            p.emplace_back(u(gen), u(gen) * 10);
        s = ClosestPair(p);
        EXPECT_DOUBLE_EQ((s.a - s.b).Length(), BruteClosest(p)) << trial;
    }
}

TEST(PlanarGeometry, VectorOperators) {
    V a(1, 2);
    a += V(1, 1);
    a -= V(0.5, 0);
    EXPECT_EQ(a.x, 1.5);
    EXPECT_EQ(a.y, 3);
    const V h = a / 2;
    EXPECT_EQ(h.x, 0.75);
    const V f = 0.1f * V(1, 1);
    // The factor is a float widened to double, and 0.1f is not the double 0.1, so the expected
    // value needs the same conversion for an exact match.
    EXPECT_EQ(f.x, static_cast<double>(0.1f));
}

} // namespace
