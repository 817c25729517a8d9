// Delaunay triangulation (incremental flips and Bowyer-Watson) and clipped Voronoi cells. Reference
// triangles and cell areas from tests/tools/delaunay_reference.py (scipy.spatial, shapely).

#include "maps/delaunay.h"

#include "core/numerics/planar_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

namespace {

using Tri = std::array<int, 3>;

// The position in this table is the point's index in kTriangles and kCellAreas, so reordering or
// inserting a point invalidates both.
const double kPoints[][2] = {{0.9431, 0.5113}, {0.9762, 0.0808}, {0.6074, 0.3765}, {0.8019, 0.1745},
                             {0.8716, 0.5439}, {0.9022, 0.4772}, {0.4305, 0.7889}, {0.9842, 0.3697},
                             {0.9689, 0.9290}, {0.1777, 0.6089}, {0.7049, 0.9428}, {0.6657, 0.1334},
                             {0.4979, 0.4936}, {0.5002, 0.9586}, {0.3499, 0.2238}, {0.5221, 0.6412},
                             {0.9391, 0.5820}, {0.2678, 0.9298}, {0.4917, 0.6758}, {0.4760, 0.2170},
                             {0.6926, 0.7706}, {0.1908, 0.4599}, {0.3618, 0.1707}, {0.2214, 0.9625}};
// The 38 triangles list their indices in ascending order, the form Sorted produces; an entry in
// another order would never match.
const Tri kTriangles[] = {{0, 4, 5},    {0, 4, 16},   {0, 5, 7},    {0, 7, 16},   {1, 3, 7},    {1, 3, 11},
                          {1, 11, 22},  {2, 3, 5},    {2, 3, 11},   {2, 4, 5},    {2, 4, 15},   {2, 11, 19},
                          {2, 12, 15},  {2, 12, 19},  {3, 5, 7},    {4, 15, 20},  {4, 16, 20},  {6, 9, 17},
                          {6, 9, 18},   {6, 13, 17},  {6, 13, 20},  {6, 18, 20},  {7, 8, 16},   {8, 10, 13},
                          {8, 10, 20},  {8, 16, 20},  {9, 12, 18},  {9, 12, 21},  {9, 17, 23},  {10, 13, 20},
                          {11, 19, 22}, {12, 14, 19}, {12, 14, 21}, {12, 15, 18}, {13, 17, 23}, {14, 19, 22},
                          {14, 21, 22}, {15, 18, 20}};
const double kCellAreas[] = {
    0.00599984411349, 0.0120202744169, 0.0526307412651, 0.0427365983916, 0.0326934413967, 0.0222331652726,
    0.0398758543332,  0.0204319756192, 0.0288232730192, 0.0322626363866, 0.0254542221677, 0.0287829090255,
    0.0473295241604,  0.0207735852065, 0.0396143776156, 0.0266419576882, 0.0248003675301, 0.0283735355148,
    0.0245335151366,  0.0352067516485, 0.0558445309226, 0.0345566995447, 0.0278267059391, 0.00452560417725};
// Slightly more than the bounding box of the points, which is 0.8065 * 0.8817 = 0.7111: the cells
// are clipped to a box with a small margin.
constexpr double kBoxArea = 0.7139720904921999;

QZ_Geometry Fixture(double shiftX = 0) {
    QZ_Geometry g;
    for (const auto& p : kPoints)
        g.points.emplace_back(QZ_Vector2D(p[0] + shiftX, p[1]), 0, 0, 0, 0);
    return g;
}

// Brings the three indices into one fixed order, so that triangles stored from different starting
// corners compare equal. The orientation is lost, which is why tests that care about it call
// Orient2D on the stored corners.
Tri Sorted(const int* idx) {
    Tri t{idx[0], idx[1], idx[2]};
    std::sort(t.begin(), t.end());
    return t;
}

std::set<Tri> TrianglesOf(const QZ_Geometry& g) {
    std::set<Tri> out;
    for (const auto& [t, angle] : g.triangles)
        out.insert(Sorted(t.index));
    return out;
}

TEST(Delaunay, RandomSetMatchesScipy) {
    QZ_Geometry g = Fixture();
    const double smallest = g.Triangulate();
    const std::set<Tri> expected(std::begin(kTriangles), std::end(kTriangles));
    EXPECT_EQ(TrianglesOf(g), expected);
    // Subtracting the two Euler counts removes h: edges = triangles + n - 1, here 38 + 24 - 1 =
    // 61, without having to know the hull.
    EXPECT_EQ(g.points.size(), std::size(kPoints)); // the enclosing points are gone
    // Euler: a triangulation of n points with h on the hull has 3n - 3 - h edges and 2n - 2 - h triangles.
    EXPECT_EQ(g.edges.size(), expected.size() + std::size(kPoints) - 1);
    // Starts above any angle in radians. The stored angles are floats while Triangulate returns a
    // double, hence the tolerance of 1e-6.
    float least = 10;
    for (const auto& [t, angle] : g.triangles)
        least = std::min(least, angle);
    EXPECT_NEAR(smallest, least, 1e-6);
    // There is one fan per point, and without duplicates every point is a corner of some triangle.
    for (const auto& fan : g.fans)
        EXPECT_FALSE(fan.empty());
}

// The enclosing triangle follows the box: a set far from x = 0 triangulates like the same set near it.
TEST(Delaunay, SetFarFromOriginTriangulatesLikeTheSameSetNearIt) {
    // Doubles near 1e6 are about 1e-10 apart, far finer than the four decimals of the table, so
    // the shift must not change any triangle.
    for (const double shift : {1e6, -3e5}) {
        QZ_Geometry g = Fixture(shift);
        EXPECT_GT(g.Triangulate(), 0);
        EXPECT_EQ(TrianglesOf(g), std::set<Tri>(std::begin(kTriangles), std::end(kTriangles))) << shift;
    }
    // A sheared 4 x 3 lattice: its cells are parallelograms, not rectangles, so their corners are
    // not cocircular and the choice of diagonal is unique. With 10 of the 12 points on the border,
    // 2 * 12 - 2 - 10 = 12 triangles result.
    QZ_Geometry wide;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            wide.points.emplace_back(QZ_Vector2D(1e6 + 10 * i / 3.0 + 0.1 * j, 2.0 * j + 0.05 * i), 0, 0, 0,
                                     0);
    // Shifted back from the already rounded points of wide, not computed afresh, so both sets have
    // the same shape to the last bit.
    QZ_Geometry near;
    for (const auto& p : wide.points)
        near.points.emplace_back(p.position - QZ_Vector2D(1e6, 0), 0, 0, 0, 0);
    EXPECT_NEAR(wide.Triangulate(), near.Triangulate(), 1e-6);
    EXPECT_EQ(TrianglesOf(wide), TrianglesOf(near));
    EXPECT_EQ(TrianglesOf(wide).size(), 12u);
}

TEST(Delaunay, UnitSquare) {
    QZ_Geometry g;
    for (const auto& p : {QZ_Vector2D(0, 0), QZ_Vector2D(1, 0), QZ_Vector2D(1, 1), QZ_Vector2D(0, 1)})
        g.points.emplace_back(p, 0, 0, 0, 0);
    EXPECT_NEAR(g.Triangulate(), M_PI / 4, 1e-12);
    // The four corners are cocircular and either diagonal is valid, so only counts and lengths are
    // checked: four sides of 1 and, last after sorting, the diagonal.
    EXPECT_EQ(g.triangles.size(), 2u);
    ASSERT_EQ(g.edges.size(), 5u);
    std::vector<double> lengths;
    for (const auto& [e, l] : g.edges)
        lengths.push_back(l);
    std::sort(lengths.begin(), lengths.end());
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(lengths[static_cast<std::size_t>(i)], 1.0);
    EXPECT_DOUBLE_EQ(lengths[4], std::sqrt(2.0));

    std::set<GeometryTriangle, TriangleLess> bw;
    const float box[4] = {1, 0, 1, 0};
    EXPECT_EQ(TriangulateBowyerWatson(bw, g.points, box).size(), 2u);
}

// A point exactly on the shared edge of two triangles splits them into four.
TEST(Delaunay, PointOnAnEdgeSplitsBothTriangles) {
    // The fifth point is the middle of both diagonals of the other four, so it lies on their
    // shared edge whichever diagonal joins them. All four resulting triangles meet in index 4.
    QZ_Geometry g;
    for (const auto& p :
         {QZ_Vector2D(0, 0), QZ_Vector2D(4, 0), QZ_Vector2D(2, 1), QZ_Vector2D(2, -1), QZ_Vector2D(2, 0)})
        g.points.emplace_back(p, 0, 0, 0, 0);
    g.Triangulate();
    const std::set<Tri> expected{{0, 2, 4}, {0, 3, 4}, {1, 2, 4}, {1, 3, 4}};
    EXPECT_EQ(TrianglesOf(g), expected);
}

TEST(Delaunay, DuplicatePointIsLeftOut) {
    QZ_Geometry g;
    for (const auto& p : {QZ_Vector2D(0, 0), QZ_Vector2D(1, 0), QZ_Vector2D(0, 1), QZ_Vector2D(1, 0)})
        g.points.emplace_back(p, 0, 0, 0, 0);
    EXPECT_GT(g.Triangulate(), 0);
    EXPECT_EQ(TrianglesOf(g), (std::set<Tri>{{0, 1, 2}}));
    // The copy at index 3 keeps its place in the fans but gets no triangle; the first occurrence,
    // index 1, is the corner that is used.
    EXPECT_TRUE(g.fans[3].empty());
}

TEST(Delaunay, BowyerWatsonEqualsIncrementalTriangulation) {
    for (const double shift : {0.0, 1e6}) {
        QZ_Geometry g = Fixture(shift);
        g.Triangulate();
        // The order is xmax, xmin, ymax, ymin. Floats near 1e6 are 1/16 apart, so for the shifted
        // set the box can be off by up to 1/32 while the points keep double precision.
        const float box[4] = {static_cast<float>(g.xmax), static_cast<float>(g.xmin),
                              static_cast<float>(g.ymax), static_cast<float>(g.ymin)};
        std::set<GeometryTriangle, TriangleLess> bw;
        TriangulateBowyerWatson(bw, g.points, box);
        std::set<Tri> got;
        for (const GeometryTriangle& t : bw) {
            got.insert(Sorted(t.index));
            EXPECT_EQ(Orient2D(t.p[0], t.p[1], t.p[2]), 1);
        }
        EXPECT_EQ(got, TrianglesOf(g)) << shift;
    }
}

TEST(Delaunay, CellsAreTheClippedVoronoiRegions) {
    QZ_Geometry g = Fixture();
    g.Triangulate();
    ASSERT_EQ(g.BuildCells(), static_cast<int>(std::size(kPoints)));
    double total = 0;
    int hull = 0;
    for (std::size_t i = 0; i < g.cells.size(); ++i) {
        // PolygonArea2 returns twice the area. Cell i belongs to point i, so the areas can be
        // compared by index.
        const double area = PolygonArea2(g.cells[i]) / 2;
        EXPECT_NEAR(area, kCellAreas[i], 1e-6) << i;
        total += area;
        hull += g.points[i].marker == -1;
    }
    EXPECT_NEAR(total, kBoxArea, 1e-6);
    // Euler solved for the hull: 3 * 24 - 3 - 61 = 8 points must carry the marker -1.
    EXPECT_EQ(hull, static_cast<int>(3 * std::size(kPoints) - 3 - g.edges.size()));

    // An edge shared by two cells is stored once with both, and those cells' points are Delaunay
    // neighbours.
    const int count = g.BuildCellEdges();
    EXPECT_EQ(count, static_cast<int>(g.cellEdges.size()));
    int shared = 0;
    for (const CellEdge& e : g.cellEdges) {
        EXPECT_GE(e.firstCell, 0);
        // A negative second cell means that only one cell has this edge, so there is no neighbour
        // pair to look up.
        if (e.secondCell < 0)
            continue;
        ++shared;
        // The edge may be stored under either order of its two indices, so both keys are tried.
        EXPECT_TRUE(g.edges.count({e.firstCell, e.secondCell}) + g.edges.count({e.secondCell, e.firstCell}))
            << e.firstCell << " " << e.secondCell;
    }
    // Only a lower bound: a Voronoi edge can fall entirely outside the clipping box, so not each
    // of the 61 Delaunay edges needs a shared cell edge.
    EXPECT_GT(shared, 40);
}


// Random clouds of several shapes against the triangulation recorded from insertion in input order: the
// same triangles, edges, fans and smallest angle, the left-out duplicates included.
std::vector<QZ_Vector2D> Cloud(int shape, int n) {
    // The seed is fixed per shape and each draw depends on those before it. Changing the seed, a
    // constant or the number of draws changes the cloud and invalidates the recorded cases.
    std::mt19937 gen(static_cast<unsigned>(17 + shape));
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<QZ_Vector2D> p;
    for (int i = 0; i < n; ++i) {
        switch (shape) {
        case 0: // uniform over a wide box far from the origin
            p.emplace_back(5e5 + 2000 * uniform(gen), 4e6 + 700 * uniform(gen));
            break;
        case 1: // tight clusters
            // Since 7 and 5 have no common factor, i runs through 35 different cluster centres
            // before repeating.
            p.emplace_back(10 * (i % 7) + 0.3 * normal(gen), 3 * (i % 5) + 0.2 * normal(gen));
            break;
        case 2: // a jittered grid
            // The integer division is the row: i = 125 lands in column 5 of row 2. The jitter
            // leaves the grid squares nearly, but not exactly, cocircular.
            p.emplace_back(i % 60 + 1e-3 * uniform(gen), i / 60 + 1e-3 * uniform(gen));
            break;
        default: // uniform, every ninth point a copy of an earlier one
            // Index i / 2 is always earlier than i. Copies can be copied again: i = 8 repeats
            // point 4, and i = 17 repeats point 8, so one position can occur more than twice.
            if (i % 9 == 8)
                p.push_back(p[static_cast<std::size_t>(i / 2)]);
            else
                p.emplace_back(uniform(gen), uniform(gen));
        }
    }
    return p;
}

// Condenses a triangulation into three counts and a hash. The counts show roughly what differs
// when a case fails; the hash catches changes that leave the counts alone. Add mixes in the value
// byte by byte from the low end, so the order of the calls matters.
struct Fingerprint {
    std::size_t triangles = 0, edges = 0, fanEntries = 0;
    std::uint64_t hash = 1469598103934665603ull;
    void Add(std::int64_t v) {
        for (int b = 0; b < 8; ++b) {
            hash ^= static_cast<std::uint64_t>(v >> (8 * b)) & 0xff;
            hash *= 1099511628211ull;
        }
    }
};

Fingerprint FingerprintOf(const QZ_Geometry& g) {
    Fingerprint f;
    f.triangles = g.triangles.size();
    f.edges = g.edges.size();
    // Indices are hashed as stored, not sorted, and in the container's iteration order. A
    // different starting corner or comparison order therefore changes the hash even if the
    // triangles are the same.
    for (const auto& [t, angle] : g.triangles) {
        for (const int i : t.index)
            f.Add(i);
        // Rounded to millionths of a radian, so that tiny differences rarely reach the hash:
        // 0.00096909 becomes 969.
        f.Add(static_cast<std::int64_t>(std::llround(angle * 1e6)));
    }
    for (const auto& [e, length] : g.edges) {
        f.Add(e.first);
        f.Add(e.second);
    }
    for (const auto& fan : g.fans) {
        // The size goes in first, so moving a triangle from one fan to the next changes the hash,
        // and an empty fan still counts.
        f.Add(static_cast<std::int64_t>(fan.size()));
        f.fanEntries += fan.size();
        for (const auto& [key, t] : fan)
            for (const int i : t.index)
                f.Add(i);
    }
    return f;
}

TEST(Delaunay, RandomCloudsTriangulateAsRecorded) {
    struct Case {
        int shape, n;
        std::size_t triangles, edges, fanEntries;
        std::uint64_t hash;
        double smallest;
    };
    // The counts check each other: fan entries are three times the triangles, and edges -
    // triangles + 1 is the number of distinct points. For shape 3 that is 7979 - 5313 + 1 = 2667,
    // the 3000 points less 333 copies.
    const Case cases[] = {
        {0, 4000, 7964, 11963, 23892, 0xbab8db2505da089aull, 0.00096908983387878798},
        {1, 3000, 5973, 8972, 17919, 0xf9aeae520e176137ull, 0.0010248471216667604},
        {2, 3600, 6976, 10575, 20928, 0x9d45f59a4077168ull, 0.0003409115408018059},
        {3, 3000, 5313, 7979, 15939, 0xebb86fbd7018b32bull, 0.00034403858252516343},
    };
    for (const Case& c : cases) {
        QZ_Geometry g;
        for (const QZ_Vector2D& p : Cloud(c.shape, c.n))
            g.points.emplace_back(p, 0, 0, 0, 0);
        const double smallest = g.Triangulate();
        const Fingerprint f = FingerprintOf(g);
        EXPECT_EQ(f.triangles, c.triangles) << c.shape;
        EXPECT_EQ(f.edges, c.edges) << c.shape;
        EXPECT_EQ(f.fanEntries, c.fanEntries) << c.shape;
        EXPECT_EQ(f.hash, c.hash) << c.shape;
        EXPECT_EQ(smallest, c.smallest) << c.shape;
    }
}

// Every triangle's circumcircle is empty of the other points (brute force on a small cloud).
TEST(Delaunay, CircumcirclesAreEmpty) {
    for (const int shape : {0, 1, 3}) {
        QZ_Geometry g;
        for (const QZ_Vector2D& p : Cloud(shape, 600))
            g.points.emplace_back(p, 0, 0, 0, 0);
        g.Triangulate();
        for (const auto& [t, angle] : g.triangles) {
            // Checked first because the sign of an in-circle test depends on the order of the
            // three corners.
            ASSERT_EQ(Orient2D(t.p[0], t.p[1], t.p[2]), 1);
            for (const GeometryPoint& q : g.points) {
                // Compared by position, not index: in shape 3 a copy of a corner has another index
                // but lies on the circle itself.
                if (PointNear(q.position, t.p[0]) || PointNear(q.position, t.p[1]) ||
                    PointNear(q.position, t.p[2]))
                    continue;
                ASSERT_FALSE(InCircle(t.p[0], t.p[1], t.p[2], q.position))
                    << shape << ": " << t.index[0] << " " << t.index[1] << " " << t.index[2];
            }
        }
    }
}

// Cells whose circumcentres lie far out, nearly on top of each other, or beyond triangles that the
// enclosing points took away: a point just below the hull edge of its neighbours near the top of the
// box (its triangle above has a circle reaching an enclosing point; the cell used to come out as
// more than the whole box), and a square grid, cocircular everywhere.
TEST(Delaunay, CellsNearTheHullAndOnAGridAreTheClippedVoronoiRegions) {
    struct Set {
        const char* name;
        std::vector<QZ_Vector2D> points;
        std::vector<double> areas;
        double box;
    };
    std::vector<QZ_Vector2D> grid;
    // Point (i, j) gets index 4 * i + j. The inner cells 5, 6, 9 and 10 are full squares of 0.5 *
    // 0.5 = 0.25; border cells come out slightly above 0.125 and corner cells above 0.0625 because
    // of the box margin.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            grid.emplace_back(0.5 * i, 0.5 * j);
    const Set sets[] = {
        {"near top",
         {{0.6171, 0.9866}, {0.1655, 0.9899}, {0.958, 0.9865}, {0.2669, 0.9888}, {0.8549, 0.5529}},
         {0.0996452486961, 0.0215146748656, 0.0364398996659, 0.0982126336547, 0.0919213579877},
         0.34773381487000005},
        {"grid",
         grid,
         {0.0632526708372, 0.125751668319, 0.125753331648, 0.0632572800972, 0.125751668319, 0.25, 0.25,
          0.12575666833, 0.125753331648, 0.25, 0.25, 0.125758331637, 0.0632572800972, 0.12575666833,
          0.125758331637, 0.0632618895015},
         2.2590691203999995}};
    for (const Set& set : sets) {
        SCOPED_TRACE(set.name);
        QZ_Geometry g;
        for (const QZ_Vector2D& p : set.points)
            g.points.emplace_back(p, 0, 0, 0, 0);
        g.Triangulate();
        ASSERT_EQ(g.BuildCells(), static_cast<int>(set.points.size()));
        double total = 0;
        for (std::size_t i = 0; i < g.cells.size(); ++i) {
            const double area = PolygonArea2(g.cells[i]) / 2;
            EXPECT_NEAR(area, set.areas[i], 1e-10) << i;
            total += area;
        }
        // The cells must tile the box, so a gap or an overlap shows up in the sum.
        EXPECT_NEAR(total, set.box, 1e-10);
    }
}

} // namespace
