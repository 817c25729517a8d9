// Values read out of a grid: at points, along segments and polylines, over rectangles, as south-north
// profiles and along the path of steepest descent.

#include "maps/dem.h"

#include "core/spline.h"
#include "maps/geo_proj.h"
#include "tables/multi_var.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

// trunc(v) as a cell index; values beyond the int range (and not-a-number) give -1.
int CellIndex(double v) {
    if (!(v > -2.0e9 && v < 2.0e9))
        return -1;
    // Truncation goes toward zero, so positions between -1 and 0 give cell 0: a point less than
    // one cell west or south of the grid still counts as inside.
    return static_cast<int>(v);
}

// The cell box of two corners, truncated as the box operations take it.
struct CellBox {
    // BoxStatistics reads c1 and r1 as the last cells of the box, while ProfilesToTable stops
    // before them.
    int c0, c1, r0, r1;
};

// a is the north-west corner and b the south-east one. Rows count from the south, so the first row
// comes from b and the last from a.
CellBox BoxCells(const DemHeader& h, const Point2D& a, const Point2D& b) {
    const double dx = (h.East - h.West) / static_cast<double>(h.Xdim);
    const double dy = (h.North - h.South) / static_cast<double>(h.Ydim);
    return CellBox{CellIndex((a.x - h.West) / dx), CellIndex((b.x - h.West) / dx),
                   CellIndex((b.y - h.South) / dy), CellIndex((a.y - h.South) / dy)};
}

} // namespace

// Gives the raw value of the cell that holds the point, without interpolation, Zs or a void test.
// The return value tells a height of 0 from a failure, and grids under 10 columns are refused.
int QZ_Dem::ValueAt(double lon, double lat, float* value) const {
    *value = 0.0f;
    const int nx = header_.Xdim;
    const int ny = header_.Ydim;
    if (nx < 10 || !rows_)
        return 0;
    // The east edge belongs to the grid but the north edge does not. A not-a-number fails the
    // comparisons and is refused as well.
    if (!(lon >= header_.West && lon <= header_.East && lat >= header_.South && lat < header_.North))
        return 0;
    // With West 100, East 110 and 100 columns, longitude 103.27 gives 32.7 and so column 32. A
    // point on the east edge gives 100, which the limit below brings back to column 99.
    const double c = (lon - header_.West) * nx / (header_.East - header_.West);
    const double r = (lat - header_.South) * ny / (header_.North - header_.South);
    // A box of no width or height gives no number: its first cell.
    const int column = c > 0.0 ? static_cast<int>(std::min(c, nx - 1.0)) : 0;
    const int row = r > 0.0 ? static_cast<int>(std::min(r, ny - 1.0)) : 0;
    *value = rows_[row][column];
    return 1;
}

// Returns 0 both for a point off the grid and for a real height of 0; a caller that must tell them
// apart needs ValueAt.
float QZ_Dem::ValueAtXY(float x, float y, float /*unused*/, const QZ_GeoProj* projection) const {
    if (!projection)
        return 0.0f;
    Point2D p;
    projection->InverseFromCentre(static_cast<double>(x), static_cast<double>(y), p);
    float v = 0.0f;
    return ValueAt(p.x, p.y, &v) ? v : 0.0f;
}

// Takes n evenly spaced samples with both ends included, and writes 0 where the grid has no value
// or there is no projection. From (0, 0, 0) to (30, 40, 0) with n = 6 the step is 10, so sample 2
// lies at (12, 16).
int QZ_Dem::SampleLine(float x0, float y0, float z0, float x1, float y1, float z1, double* values, int n,
                       const QZ_GeoProj* projection) const {
    if (n <= 0 || !values)
        return n;
    const QZ_Vector3D start(x0, y0, z0);
    QZ_Vector3D d(static_cast<double>(x1) - x0, static_cast<double>(y1) - y0, static_cast<double>(z1) - z0);
    // The length has to be taken before Normalize reduces the vector to a bare direction.
    const double length = d.Length();
    d.Normalize();
    // One sample is the start alone.
    const double step = n > 1 ? length / (n - 1) : 0.0;
    double distance = 0.0;
    for (int i = 0; i < n; ++i, distance += step) {
        values[i] = 0.0;
        if (!projection)
            continue;
        Point2D p;
        projection->InverseFromCentre(start.x + d.x * distance, start.y + d.y * distance, p);
        float v = 0.0f;
        if (ValueAt(p.x, p.y, &v))
            values[i] = v;
    }
    return n;
}

// The box is centred on x, y in projected coordinates, and its two corners are turned into a range
// of cells. The result holds the smallest, the largest and the mean height, scaled by Zs.
int QZ_Dem::BoxStatistics(const QZ_GeoProj* projection, double x, double y, float halfWidth, float halfHeight,
                          float result[3]) const {
    if (!projection || header_.Xdim == 0 || !rows_)
        return 0;
    Point2D a;
    Point2D b;
    projection->InverseFromCentre(x - halfWidth, y + halfHeight, a);
    projection->InverseFromCentre(x + halfWidth, y - halfHeight, b);
    const CellBox box = BoxCells(header_, a, b);
    // A box reaching past the grid is refused as a whole, not cut to the part inside.
    if (box.c0 < 0 || box.r0 < 0 || box.c1 >= header_.Xdim || box.r1 >= header_.Ydim)
        return 0;
    // If the box holds only voids these limits stay as they are: the result is then 1e10, -1e10
    // and not-a-number, still with a return of 1.
    float smallest = 1e10f;
    float largest = -1e10f;
    double sum = 0.0;
    long count = 0;
    for (int r = box.r0; r <= box.r1; ++r)
        for (int c = box.c0; c <= box.c1; ++c) {
            // The void test has to see the raw value, before Zs changes its size.
            if (rows_[r][c] < -29900.0f)
                continue;
            const float v = rows_[r][c] * header_.Zs;
            smallest = std::min(smallest, v);
            largest = std::max(largest, v);
            sum += v;
            ++count;
        }
    result[0] = smallest;
    result[1] = largest;
    result[2] = count > 0 ? static_cast<float>(sum / count) : std::numeric_limits<float>::quiet_NaN();
    return 1;
}

// Fills column 0 with row numbers and each further column with the south-north heights of one grid
// column. The coordinates come in units a thousandth of those the projection takes.
int QZ_Dem::ProfilesToTable(const QZ_GeoProj* projection, double x0, double x1, double y0, double y1,
                            QZ_MultiVarObj* table) {
    if (!projection || !table || header_.Xdim == 0 || !rows_)
        return 0;
    // The table is filled within its present shape; one without a shape has no room at all.
    if (!table->GetData() || table->GetAllocatedColumns() < 2 || table->GetAllocatedRows() < 1)
        return 0;
    Point2D a;
    Point2D b;
    projection->InverseFromCentre(x0 * 0.001, y1 * 0.001, a);
    projection->InverseFromCentre(x1 * 0.001, y0 * 0.001, b);
    CellBox box = BoxCells(header_, a, b);
    if (box.c0 < 0 || box.r0 < 0 || box.c1 >= header_.Xdim || box.r1 >= header_.Ydim)
        return 0;
    // Column 0 is taken by the row numbers, so one grid column fewer fits: a table of 5 columns
    // with c0 = 20 limits c1 to 24, and grid columns 20 to 23 go to table columns 1 to 4.
    box.c1 = std::min(box.c1, box.c0 + table->GetAllocatedColumns() - 1);
    box.r1 = std::min(box.r1, box.r0 + table->GetAllocatedRows());
    table->columnsInUse = box.c1 - box.c0 + 1;
    double** col = table->GetData();
    for (int r = box.r0; r < box.r1; ++r) {
        col[0][r - box.r0] = r + 1;
        for (int c = box.c0; c < box.c1; ++c)
            col[c - box.c0 + 1][r - box.r0] = rows_[r][c] * header_.Zs;
    }
    // A box whose corners come out in reverse order gives no rows rather than a negative count.
    const int count = std::max(0, box.r1 - box.r0);
    QZ_Var1D* vars = table->GetVars();
    vars[0].Setup(count, box.r0 + 1, box.r1, "J", "", 1);
    for (int c = box.c0; c < box.c1; ++c) {
        char name[24];
        std::snprintf(name, sizeof name, "I=%d", c);
        vars[c - box.c0 + 1].Setup(count, 0.0, 5000.0, name, "", 2);
    }
    table->titles[0] = "DEM profile(S-N)";
    table->titleCount = 1;
    return 1;
}

// Walks each segment in steps of one cell and records the position along the line with the height.
// Lengths and positions are in cells, not in map units.
int QZ_Dem::PolylineProfile(const std::vector<Point2D>& polyline, QZ_MultiVarObj* table) {
    const int nx = header_.Xdim;
    const int ny = header_.Ydim;
    if (nx == 0 || !rows_ || !table)
        return 0;
    const double sx = nx / (static_cast<double>(header_.East) - header_.West);
    const double sy = ny / (static_cast<double>(header_.North) - header_.South);
    // Cell positions of a segment: the first point rounded down, the second truncated.
    struct Segment {
        double c0, r0, c1, r1, length;
    };
    std::vector<Segment> segments;
    double total = 0.0;
    // Written as k + 1 < size because size() - 1 would wrap to a huge number for an empty
    // polyline.
    for (std::size_t k = 0; k + 1 < polyline.size(); ++k) {
        Segment s;
        s.c0 = std::floor((polyline[k].x - header_.West) * sx);
        s.r0 = std::floor((polyline[k].y - header_.South) * sy);
        s.c1 = std::trunc((polyline[k + 1].x - header_.West) * sx);
        s.r1 = std::trunc((polyline[k + 1].y - header_.South) * sy);
        s.length = std::hypot(s.c1 - s.c0, s.r1 - s.r0);
        // Truncating at each step makes the total equal to the samples taken below: lengths 5.6
        // and 3.7 give 5, then 8, matching 5 and 3 samples.
        total = std::trunc(total + s.length);
        segments.push_back(s);
    }
    // A line far beyond the grid would ask for more rows than a table can have.
    if (!(total < 1.0e8))
        return 0;
    const int rowsWanted = static_cast<int>(total) + 10;
    if (!table->Resize(2, rowsWanted))
        return 0;
    table->columnsInUse = 2;
    double** col = table->GetData();
    int rows = 0;
    long position = 0;
    for (const Segment& s : segments) {
        const long n = static_cast<long>(s.length);
        // A segment within one cell has no length and no direction; the test avoids dividing zero
        // by zero.
        const double ux = s.length > 0.0 ? (s.c1 - s.c0) / s.length : 0.0;
        const double uy = s.length > 0.0 ? (s.r1 - s.r0) / s.length : 0.0;
        // The end of a segment is not sampled, since the next segment starts there: a length of 5
        // gives samples 0 to 4.
        for (long k = 0; k < n; ++k, ++position) {
            const int c = CellIndex(s.c0 + k * ux);
            const int r = CellIndex(s.r0 + k * uy);
            // Samples off the grid are left out; the positions keep counting along the line.
            if (c < 0 || c >= nx || r < 0 || r >= ny || rows >= rowsWanted)
                continue;
            col[0][rows] = static_cast<double>(position);
            col[1][rows] = rows_[r][c] * header_.Zs;
            ++rows;
        }
    }
    QZ_Var1D* vars = table->GetVars();
    // The count is set before FindRange, and the limits are copied out before Setup gives the
    // variable its rounded range.
    vars[1].count = rows;
    vars[1].FindRange();
    const double lo = vars[1].min;
    const double hi = vars[1].max;
    vars[0].Setup(rows, 0.0, rows, "L", "pix", 1);
    vars[1].Setup(rows, NiceFloor(lo), NiceFloor(hi), "H", "", 2);
    table->titles[0] = "Elevation distribution";
    table->titleCount = 1;
    return 1;
}

// Only the first point of the polyline is used, as the start. From there the path moves cell by
// cell to the steepest unvisited neighbour, and the table receives length, column, row and scaled
// height.
int QZ_Dem::FlowPath(const std::vector<Point2D>& polyline, QZ_MultiVarObj* table) {
    const int nx = header_.Xdim;
    const int ny = header_.Ydim;
    if (nx == 0 || !rows_ || !table || polyline.empty())
        return 0;
    // Rounding down first makes a start just west or south of the grid -1, where plain truncation
    // would put it in cell 0.
    int column = CellIndex(std::floor(nx * (polyline[0].x - header_.West) / (header_.East - header_.West)));
    int row = CellIndex(std::floor(ny * (polyline[0].y - header_.South) / (header_.North - header_.South)));
    // The start's own value is the first row: a start off the grid has none.
    if (column < 0 || column >= nx || row < 0 || row >= ny)
        return 0;
    // This limit also ends the walk, so a path never has more rows than the table.
    const int capacity = nx * 10;
    if (!table->Resize(4, capacity))
        return 0;
    table->columnsInUse = 4;
    double** col = table->GetData();
    std::vector<unsigned char> visited(static_cast<std::size_t>(nx) * ny, 0);
    auto mark = [&](int c, int r) -> unsigned char& { return visited[static_cast<std::size_t>(r) * nx + c]; };

    // Directions 1 to 8 go round the cell in 45 degree turns, starting to the south; entry 0 is no
    // move. Odd numbers are straight steps and even ones diagonal, which spacing relies on.
    static constexpr int kStep[9][2] = {{0, 0}, {0, -1}, {1, -1}, {1, 0},  {1, 1},
                                        {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
    // Cells count as 50 units wide whatever the grid's Res, so a diagonal step is 50 times the
    // root of 2, about 70.7.
    const double diagonal = std::sqrt(5000.0);
    auto spacing = [&](int d) { return d % 2 == 0 ? diagonal : 50.0; };

    double length = 0.0;
    int n = 0;
    // Records the current cell through references, so column, row and length must be up to date
    // before the call.
    auto append = [&] {
        col[0][n] = length;
        col[1][n] = column;
        col[2][n] = row;
        col[3][n] = rows_[row][column] * header_.Zs;
        ++n;
    };
    append();
    int preferred = 1;
    while (n < capacity) {
        // A cell on the rim lacks some neighbours, so the path ends there, with that cell already
        // recorded.
        if (column < 1 || column > nx - 2 || row < 1 || row > ny - 2)
            break;
        const float z = rows_[row][column];
        double slope[9];
        // The steepest slope over all neighbours and over the unvisited ones alone; downhill is
        // negative. If every neighbour has been visited, open stays at 1000 and the test below
        // ends the path.
        double all = 1000.0;
        double open = 1000.0;
        for (int d = 1; d <= 8; ++d) {
            const int c = column + kStep[d][0];
            const int r = row + kStep[d][1];
            slope[d] = (rows_[r][c] - z) / spacing(d);
            all = std::min(all, slope[d]);
            if (!mark(c, r))
                open = std::min(open, slope[d]);
        }
        // Small climbs are allowed so that the path can cross flats: 4 up over a straight step is
        // 0.08 and goes on, 6 up is 0.12 and stops. It also stops when a visited neighbour is
        // steeper by more than 0.01.
        if (open > 0.1 || open - all > 0.01)
            break;
        int taken = 0;
        // Among equal slopes the one nearest to the last direction wins, which keeps the path
        // straight across flats. Turning straight back is not in the list, so the path ends if
        // only that is left.
        static constexpr int kOrder[7] = {0, 1, -1, 2, -2, 3, -3};
        for (int offset : kOrder) {
            // Adding 8 keeps the remainder from going negative: from direction 1, offset -1 gives
            // (0 - 1 + 8) % 8 + 1 = 8.
            const int d = (preferred - 1 + offset + 8) % 8 + 1;
            // Exact comparison works because open is a copy of one of these slopes. The visited
            // test is repeated since a visited neighbour can have the same slope.
            if (slope[d] == open && !mark(column + kStep[d][0], row + kStep[d][1])) {
                taken = d;
                break;
            }
        }
        if (taken == 0)
            break;
        column += kStep[taken][0];
        row += kStep[taken][1];
        mark(column, row) = 1;
        preferred = taken;
        length += spacing(taken);
        append();
    }
    // The start is recorded before the loop, so n is at least 1 here.
    QZ_Var1D* vars = table->GetVars();
    vars[0].Setup(n, 0.0, NiceCeil(length), "L", "pix", 1);
    vars[1].Setup(n, 0.0, nx, "x", "", 0);
    vars[2].Setup(n, 0.0, ny, "y", "", 0);
    vars[3].Setup(n, header_.Zmin, header_.Zmax, "H", "", 2);
    table->titles[0] = "Elevation distribution";
    table->titleCount = 1;
    return 1;
}
