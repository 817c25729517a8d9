// Point sampling, profiles and flow paths. The cells come from a GeoTIFF written by gdal_translate and
// read back; the values at points are gdallocationinfo's on that file
// (tests/tools/grid_index_reference.py).

#include "maps/dem.h"

#include "grid_reference_support.h"
#include "maps/geo_proj.h"
#include "tables/multi_var.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

using gridref::MakeGrid;
using gridref::Numbers;
using gridref::Reference;
using kelmu_test::TempFolder;

namespace {

// 40 x 30 cells of 0.1 degree from 10 E, 40 N; whole numbers, so that a 16-bit GeoTIFF holds them.
float Cell(int r, int c) {
    return static_cast<float>((r * 41 + c * 17) % 500 - 120);
}

class GridSampling : public ::testing::Test {
protected:
    void SetUp() override {
        QZ_Dem source;
        MakeGrid(source, 40, 30, 10, 14, 40, 43, Cell);
        gridref::WriteAsc(source, folder / "g.asc", 10, 40, 0.1);
        tif = folder / "g.tif";
        Reference({"tif", folder / "g.asc", tif, "Int16"});
        ASSERT_EQ(dem.ReadGeoTiff(tif), 1);
        ASSERT_EQ(dem.GetXdim(), 40);
        ASSERT_EQ(dem.GetYdim(), 30);
        proj.SetMapBox(10, 14, 40, 43, 0, 0);
    }

    // gdallocationinfo's values at the points (nan off the raster).
    std::vector<double> Located(const std::vector<Point2D>& points) {
        std::ofstream out(folder / "points.txt");
        out.precision(12);
        for (const Point2D& p : points)
            out << p.x << " " << p.y << "\n";
        out.close();
        return Numbers(Reference({"locate", tif, folder / "points.txt"}));
    }

    Point2D Geo(double x, double y) const {
        Point2D p;
        proj.InverseFromCentre(x, y, p);
        return p;
    }

    TempFolder folder;
    std::string tif;
    QZ_Dem dem;
    QZ_GeoProj proj{12.0, 41.5, ""};
};

} // namespace

TEST_F(GridSampling, TheGeoTiffHoldsTheCells) {
    for (int r = 0; r < 30; r += 7)
        for (int c = 0; c < 40; c += 9)
            EXPECT_EQ(dem.GetRows()[r][c], Cell(r, c)) << r << ", " << c;
}

TEST_F(GridSampling, ValueAtMatchesGdal) {
    std::vector<Point2D> points;
    for (int i = 0; i < 60; ++i)
        points.push_back(Point2D{10.013 + 0.0661 * i, 40.007 + 0.0497 * i - (i > 30 ? 1.5 : 0.0)});
    const std::vector<double> want = Located(points);
    ASSERT_EQ(want.size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        float v = -1.0f;
        ASSERT_EQ(dem.ValueAt(points[i].x, points[i].y, &v), 1) << i;
        EXPECT_EQ(v, want[i]) << points[i].x << " " << points[i].y;
    }
}

TEST_F(GridSampling, ValueAtEdges) {
    struct Case {
        double lon, lat;
        int result;
        float value;
    } cases[] = {
        {14.0, 41.05, 1, Cell(10, 39)},                         // the east edge is inside: the last column
        {10.0, 40.0, 1, Cell(0, 0)},    {12.05, 43.0, 0, 0.0f}, // the north edge is not
        {9.99, 41.0, 0, 0.0f},          {12.0, 39.99, 0, 0.0f}, {14.01, 41.0, 0, 0.0f},
    };
    for (const Case& k : cases) {
        float v = -1.0f;
        EXPECT_EQ(dem.ValueAt(k.lon, k.lat, &v), k.result) << k.lon << " " << k.lat;
        EXPECT_EQ(v, k.value) << k.lon << " " << k.lat;
    }
    QZ_Dem narrow;
    MakeGrid(narrow, 9, 9, 0, 9, 0, 9, [](int, int) { return 3.0f; });
    float v = -1.0f;
    EXPECT_EQ(narrow.ValueAt(4.5, 4.5, &v), 0);
    EXPECT_EQ(v, 0.0f);
}

TEST_F(GridSampling, ValueAtXYAndSampleLineMatchGdal) {
    const float x0 = -141234.0f, y0 = -120321.0f, x1 = 139876.0f, y1 = 101234.0f;
    const int n = 25;
    std::vector<Point2D> points;
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / (n - 1);
        points.push_back(Geo(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t));
    }
    const std::vector<double> want = Located(points);
    ASSERT_EQ(want.size(), static_cast<std::size_t>(n));
    // The third coordinate lengthens the step, not the places sampled.
    std::vector<double> got(n, -1.0);
    ASSERT_EQ(dem.SampleLine(x0, y0, 500.0f, x1, y1, -2500.0f, got.data(), n, &proj), n);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(got[i], want[i]) << i;
        EXPECT_EQ(dem.ValueAtXY(static_cast<float>(x0 + (x1 - x0) * i / (n - 1.0)),
                                static_cast<float>(y0 + (y1 - y0) * i / (n - 1.0)), 0.0f, &proj),
                  want[i])
            << i;
    }
    // Two samples are the end points; a line leaving the grid reads 0 there.
    double two[2] = {-1, -1};
    ASSERT_EQ(dem.SampleLine(x0, y0, 0, 900000.0f, y1, 0, two, 2, &proj), 2);
    EXPECT_EQ(two[0], want[0]);
    EXPECT_EQ(two[1], 0.0);
    EXPECT_EQ(dem.ValueAtXY(900000.0f, 0.0f, 0.0f, &proj), 0.0f);
}

TEST_F(GridSampling, BoxStatisticsMatchGdal) {
    const double x = 12345.0, y = -23456.0;
    const float hw = 61000.0f, hh = 43000.0f;
    float result[3] = {0, 0, 0};
    ASSERT_EQ(dem.BoxStatistics(&proj, x, y, hw, hh, result), 1);
    // The cells from the north-west corner's to the south-east corner's, read by gdal at their centres.
    const Point2D a = Geo(x - hw, y + hh);
    const Point2D b = Geo(x + hw, y - hh);
    const int c0 = static_cast<int>((a.x - 10) / 0.1), c1 = static_cast<int>((b.x - 10) / 0.1);
    const int r0 = static_cast<int>((b.y - 40) / 0.1), r1 = static_cast<int>((a.y - 40) / 0.1);
    std::vector<Point2D> centres;
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            centres.push_back(Point2D{10.05 + 0.1 * c, 40.05 + 0.1 * r});
    const std::vector<double> values = Located(centres);
    ASSERT_EQ(values.size(), centres.size());
    ASSERT_GT(values.size(), 20u);
    double lo = 1e10, hi = -1e10, sum = 0;
    for (double v : values) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        sum += v;
    }
    EXPECT_EQ(result[0], lo);
    EXPECT_EQ(result[1], hi);
    EXPECT_NEAR(result[2], sum / values.size(), 1e-4);

    // Voids are left out; a box of voids alone has no mean.
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            dem.GetRows()[r][c] = -30000.0f;
    ASSERT_EQ(dem.BoxStatistics(&proj, x, y, hw, hh, result), 1);
    EXPECT_EQ(result[0], 1e10f);
    EXPECT_EQ(result[1], -1e10f);
    EXPECT_TRUE(std::isnan(result[2]));
    // Boxes that leave the grid are refused.
    EXPECT_EQ(dem.BoxStatistics(&proj, x, y, 400000.0f, hh, result), 0);
    EXPECT_EQ(dem.BoxStatistics(&proj, x, y, hw, 300000.0f, result), 0);
}

TEST_F(GridSampling, ProfilesToTableKeepsToTheTable) {
    QZ_MultiVarObj table;
    ASSERT_EQ(table.Resize(3, 100), 1);
    ASSERT_EQ(table.GetAllocatedColumns(), 3);
    // Thousandths of metres: the box from about 50 km west and 40 km south of the centre to 60 km
    // east and 31 km north.
    const double x0 = -50321e3, x1 = 60123e3, y0 = -40321e3, y1 = 31234e3;
    ASSERT_EQ(dem.ProfilesToTable(&proj, x0, x1, y0, y1, &table), 1);
    const Point2D a = Geo(x0 * 0.001, y1 * 0.001);
    const Point2D b = Geo(x1 * 0.001, y0 * 0.001);
    const int c0 = static_cast<int>((a.x - 10) / 0.1);
    const int r0 = static_cast<int>((b.y - 40) / 0.1), r1 = static_cast<int>((a.y - 40) / 0.1);
    // Three table columns keep two grid columns, c0 and c0 + 1.
    EXPECT_EQ(table.columnsInUse, 3);
    QZ_Var1D* vars = table.GetVars();
    EXPECT_EQ(vars[0].name, "J");
    EXPECT_EQ(vars[0].count, r1 - r0);
    EXPECT_EQ(vars[1].name, "I=" + std::to_string(c0));
    EXPECT_EQ(vars[2].name, "I=" + std::to_string(c0 + 1));
    EXPECT_EQ(vars[2].tag, 2);
    EXPECT_EQ(table.titles[0], "DEM profile(S-N)");
    double** col = table.GetData();
    for (int r = r0; r < r1; ++r) {
        EXPECT_EQ(col[0][r - r0], r + 1);
        EXPECT_EQ(col[1][r - r0], Cell(r, c0));
        EXPECT_EQ(col[2][r - r0], Cell(r, c0 + 1));
    }
    EXPECT_EQ(dem.ProfilesToTable(&proj, x0, 600000e3, y0, y1, &table), 0);
    QZ_MultiVarObj unshaped;
    EXPECT_EQ(dem.ProfilesToTable(&proj, x0, x1, y0, y1, &unshaped), 0);
}

TEST_F(GridSampling, PolylineProfile) {
    QZ_MultiVarObj table;
    // Ten cells along row 12, from column 5 up to (not including) column 15.
    ASSERT_EQ(dem.PolylineProfile({Point2D{10.55, 41.25}, Point2D{11.55, 41.25}}, &table), 1);
    QZ_Var1D* vars = table.GetVars();
    ASSERT_EQ(vars[0].count, 10);
    EXPECT_EQ(vars[0].name, "L");
    EXPECT_EQ(vars[0].unit, "pix");
    EXPECT_EQ(vars[1].name, "H");
    EXPECT_EQ(table.titles[0], "Elevation distribution");
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(table.GetData()[0][k], k);
        EXPECT_EQ(table.GetData()[1][k], Cell(12, 5 + k));
    }
    // Two segments: the second starts where the first ends, the last point is not sampled.
    ASSERT_EQ(
        dem.PolylineProfile({Point2D{10.55, 41.25}, Point2D{10.85, 41.25}, Point2D{10.85, 41.65}}, &table),
        1);
    ASSERT_EQ(table.GetVars()[0].count, 7);
    EXPECT_EQ(table.GetData()[1][2], Cell(12, 7));
    EXPECT_EQ(table.GetData()[1][3], Cell(12, 8));
    EXPECT_EQ(table.GetData()[1][6], Cell(15, 8));
}

TEST_F(GridSampling, PolylineProfileLeavesOutSamplesOffTheGrid) {
    QZ_MultiVarObj table;
    // From 9.55 E (five cells west of the grid) to 10.55 E along row 12: only the five cells inside.
    ASSERT_EQ(dem.PolylineProfile({Point2D{9.55, 41.25}, Point2D{10.55, 41.25}}, &table), 1);
    ASSERT_EQ(table.GetVars()[0].count, 5);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(table.GetData()[0][k], 5 + k);
        EXPECT_EQ(table.GetData()[1][k], Cell(12, k));
    }
    // A line wholly beyond the grid, north and far east.
    ASSERT_EQ(dem.PolylineProfile({Point2D{10.5, 45.0}, Point2D{300.0, 47.0}}, &table), 1);
    EXPECT_EQ(table.GetVars()[0].count, 0);
    EXPECT_EQ(dem.PolylineProfile({Point2D{10.5, 41.0}, Point2D{3e12, 41.0}}, &table), 0);
}

namespace {

struct FlowCase {
    const char* what;
    std::function<float(int, int)> height;
    double lon, lat;
    // Expected rows: column, row; L grows by the step spacings.
    std::vector<std::pair<int, int>> path;
};

std::vector<std::pair<int, int>> StraightPath(int c, int r, int dc, int dr, int steps) {
    std::vector<std::pair<int, int>> p;
    for (int i = 0; i <= steps; ++i)
        p.emplace_back(c + i * dc, r + i * dr);
    return p;
}

} // namespace

TEST(GridFlowPath, FollowsTheSteepestDescent) {
    const FlowCase cases[] = {
        // Down to the east: direction 3, first reached as preferred + 2, to column Xdim - 1.
        {"plane tilted east", [](int, int c) { return 1000.0f - 10.0f * c; }, 12.25, 10.45,
         StraightPath(12, 10, 1, 0, 7)},
        // Every slope 0: direction 1 toward row 0.
        {"flat plane", [](int, int) { return 5.0f; }, 12.25, 10.45, StraightPath(12, 10, 0, -1, 10)},
        // Every neighbour more than 0.1 a unit of spacing higher.
        {"pit", [](int r, int c) { return r == 8 && c == 9 ? 0.0f : 100.0f; }, 9.5, 8.5,
         StraightPath(9, 8, 0, 0, 0)},
        // Down to the south-west along the diagonal.
        {"valley to the south-west", [](int r, int c) { return 10.0f * (r + c); }, 15.5, 12.5,
         StraightPath(15, 12, -1, -1, 12)},
    };
    for (const FlowCase& k : cases) {
        SCOPED_TRACE(k.what);
        QZ_Dem dem;
        MakeGrid(dem, 20, 16, 0, 20, 0, 16, k.height);
        QZ_MultiVarObj table;
        ASSERT_EQ(dem.FlowPath({Point2D{k.lon, k.lat}, Point2D{1, 1}}, &table), 1);
        EXPECT_EQ(table.columnsInUse, 4);
        QZ_Var1D* vars = table.GetVars();
        ASSERT_EQ(vars[0].count, static_cast<int>(k.path.size()));
        EXPECT_EQ(vars[0].name, "L");
        EXPECT_EQ(vars[3].name, "H");
        EXPECT_EQ(vars[3].tag, 2);
        double** col = table.GetData();
        double length = 0.0;
        for (std::size_t i = 0; i < k.path.size(); ++i) {
            if (i > 0) {
                const bool diagonal =
                    k.path[i].first != k.path[i - 1].first && k.path[i].second != k.path[i - 1].second;
                length += diagonal ? std::sqrt(5000.0) : 50.0;
            }
            EXPECT_NEAR(col[0][i], length, 1e-9) << i;
            EXPECT_EQ(col[1][i], k.path[i].first) << i;
            EXPECT_EQ(col[2][i], k.path[i].second) << i;
            EXPECT_EQ(col[3][i], k.height(k.path[i].second, k.path[i].first)) << i;
        }
    }
}

TEST(GridFlowPath, NeedsAStartOnTheGrid) {
    QZ_Dem dem;
    MakeGrid(dem, 20, 16, 0, 20, 0, 16, [](int, int c) { return -1.0f * c; });
    QZ_MultiVarObj table;
    EXPECT_EQ(dem.FlowPath({}, &table), 0);
    EXPECT_EQ(dem.FlowPath({Point2D{-3, 5}}, &table), 0);
    EXPECT_EQ(dem.FlowPath({Point2D{5, 16.5}}, &table), 0);
    QZ_Dem empty;
    EXPECT_EQ(empty.FlowPath({Point2D{5, 5}}, &table), 0);
}
