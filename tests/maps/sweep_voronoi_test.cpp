// Voronoi edges by the sweep against scipy.spatial.Voronoi ridges clipped to the box
// (tests/tools/sweep_voronoi_reference.py).

#include "maps/sweep_voronoi.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

using Edge = std::array<double, 4>;

// The sweep may give an edge's ends in either order, so both are tried.
bool SameEdge(const VoronoiSegment& s, const Edge& e, double tol) {
    auto near = [&](double ax, double ay, double bx, double by) {
        return std::fabs(ax - bx) < tol && std::fabs(ay - by) < tol;
    };
    return (near(s.start.x, s.start.y, e[0], e[1]) && near(s.end.x, s.end.y, e[2], e[3])) ||
           (near(s.start.x, s.start.y, e[2], e[3]) && near(s.end.x, s.end.y, e[0], e[1]));
}

// Looks each expected edge up among the segments, in no particular order. Equal counts are
// asserted first, so an extra segment fails the test even when each expected one is found.
void ExpectEdges(const std::vector<std::array<double, 2>>& sites, const std::vector<Edge>& expected) {
    SweepVoronoi v;
    for (const auto& s : sites)
        EXPECT_EQ(v.AddSite(s[0], s[1]), 1);
    EXPECT_EQ(v.Compute(), 1);
    EXPECT_EQ(v.remaining, 0);
    ASSERT_EQ(v.Segments().size(), expected.size());
    for (const Edge& e : expected) {
        bool found = false;
        for (const auto& s : v.Segments())
            found = found || SameEdge(*s, e, 1e-5); // box cuts in single precision
        EXPECT_TRUE(found) << e[0] << " " << e[1] << " " << e[2] << " " << e[3];
    }
}

TEST(SweepVoronoi, ThreeSitesMeetAtTheCircumcentre) {
    // The common end is equally far from the three sites. The other ends lie on the widened box:
    // the sites span 1 in x, so it reaches 1 + 1.01 / 1000 = 1.00101.
    ExpectEdges({{0.0, 0.0}, {1.0, 0.2}, {0.3, 1.0}},
                {
                    {0.437234042553, 0.413829787234, 1.00101, 0.90713375},
                    {0.437234042553, 0.413829787234, -0.00101, 0.545303},
                    {0.437234042553, 0.413829787234, 0.520202, -0.00101},
                });
}

TEST(SweepVoronoi, TwoSitesGiveTheirBisector) {
    // The bisector is x + y / 2 = 0.625. At the lower side of the box, y = -0.00051, that gives x
    // = 0.625255.
    ExpectEdges({{0.0, 0.0}, {1.0, 0.5}}, {{0.625255, -0.00051, 0.374745, 0.50051}});
}

TEST(SweepVoronoi, SitesWithEqualX) {
    // The first two sites share x = 0.5, so their bisector is the horizontal line y = 0.5, running
    // from the common point to the left side of the box.
    ExpectEdges({{0.5, 0.0}, {0.5, 1.0}, {1.5, 0.4}}, {
                                                          {0.88, 0.5, 1.180606, 1.00101},
                                                          {0.88, 0.5, 0.49899, 0.5},
                                                          {0.88, 0.5, 1.080404, -0.00101},
                                                      });
}

TEST(SweepVoronoi, BoxIsWidenedOnCompute) {
    SweepVoronoi v;
    v.AddSite(0, 0);
    v.AddSite(10, 20);
    // Until Compute runs, the box is the bare extent of the sites.
    EXPECT_EQ(v.x0, 0);
    EXPECT_EQ(v.y1, 20);
    // Each side moves out by (extent + 0.01) / 1000, which keeps the outermost sites off the
    // border and gives the box a size even when the sites share a coordinate.
    v.Compute();
    EXPECT_DOUBLE_EQ(v.x0, -10.01 / 1000);
    EXPECT_DOUBLE_EQ(v.y1, 20 + 20.01 / 1000);
}

} // namespace

namespace {

// The third site lies level with the breakpoint of the first two arcs: no arc may leave the beach line.
TEST(SweepVoronoi, SiteLevelWithABreakpointKeepsEveryArc) {
    // (0, 1) is at distance 1 from the first three sites, so three edges meet there. The fourth
    // edge separates (1, 1) from (2, 1.5) and crosses the box without meeting them.
    ExpectEdges({{0.0, 0.0}, {0.0, 2.0}, {1.0, 1.0}, {2.0, 1.5}}, {
                                                                      {2.00201, 0.24598, 1.123995, 2.00201},
                                                                      {1.00201, -0.00201, 0, 1},
                                                                      {0, 1, 1.00201, 2.00201},
                                                                      {0, 1, -0.00201, 1},
                                                                  });
}

} // namespace
