/*
 * Holds the node axes of one-, two- and three-dimensional models and, for the two-dimensional one,
 * draws the model on a page. Setting the axes stores the limits and fills node arrays that the
 * constructor sized; locating, picking and drawing then read those arrays and limits. The drawing
 * methods work from PageOf, which turns a top left corner and two scales into a page rectangle, so
 * calls given the same corner and scales line up. Field values pass from DrawVar through DrawCells
 * to plain or spline-interpolated rectangles, directly or by way of an off-screen bitmap. Profiles
 * are curves laid over that rectangle, with their own axes outside it.
 */
#include "plot/gridded_model.h"

#include "core/array_alloc.h"
#include "core/numeric_grid.h"
#include "core/numeric_var.h"
#include "core/signal.h"
#include "core/spline.h"
#include "plot/axes.h"
#include "plot/packed_dib.h"
#include "plot/palette.h"

#include <algorithm>
#include <cmath>
#include <memory>

using platform::DC;
using platform::Pen;
using platform::PenStyle;
using platform::Point;
using platform::Rect;

namespace {

// Nodes a + i step for i < count, the step (b - a) / (requested - 1) in single precision.
void FillAxis(std::vector<double>& axis, float a, float b, int requested, int count) {
    // The step follows the requested count, not the limited one, so limiting the count shortens
    // the axis instead of widening its spacing. 16 nodes from 0 to 1500 lie 1500 / 15 = 100 apart.
    // A request for one node gives step 0 rather than a division by zero.
    const float step = requested > 1 ? (b - a) / static_cast<float>(requested - 1) : 0.0f;
    for (int i = 0; i < count; ++i)
        axis[i] = a + i * step;
}

// A negative request becomes 0, an empty axis that the loops over nodes pass by.
int LimitNodes(int n) {
    return std::clamp(n, 0, kModelMaxNodes);
}

// Index of the interval that holds x, found by walking down from the last interval, so the nodes
// must ascend. The fraction is not clamped: x outside the axis uses the end interval and
// extrapolates. With nodes 0, 100 .. 1500, x = 250 gives index 2 and fraction 0.5, x = 1600 gives
// 14 and 2.0, and x = -50 gives 0 and -0.5.
int LocateOnAxis(const std::vector<double>& axis, int n, float x, float* fraction) {
    // With fewer than two nodes there is no interval to divide by; index 0 then doesn't promise
    // that a node exists.
    if (n < 2) {
        if (fraction)
            *fraction = 0.0f;
        return 0;
    }
    // The last interval starts at node n - 2, which keeps axis[i + 1] below a valid for the
    // result.
    int i = n - 2;
    while (i > 0 && x < axis[i])
        --i;
    if (fraction)
        *fraction = static_cast<float>((x - axis[i]) / (axis[i + 1] - axis[i]));
    return i;
}

// Reads node i + 1, so i may be at most the node count minus 2; the callers keep to that by their
// loop bounds or by a test of their own.
double Midpoint(const std::vector<double>& axis, int i) {
    return (axis[i] + axis[i + 1]) / 2.0;
}

} // namespace

QZ_Model0D::QZ_Model0D() = default;
QZ_Model0D::~QZ_Model0D() = default;

// ---------------------------------------------------------------------------------------------
// Axes

QZ_Model1D::QZ_Model1D() : axis(kModelAxisCapacity, 0.0) {
    SetAxis(0, 1500, 16, "m", "null");
}

QZ_Model1D::~QZ_Model1D() = default;

int QZ_Model1D::SetAxis(float a, float b, int count, const std::string& unitText,
                        const std::string& titleText) {
    unit = unitText;
    title = titleText;
    x0 = a;
    x1 = b;
    // The axis has room for kModelMaxNodes nodes; a larger count would write past it.
    n = LimitNodes(count);
    FillAxis(axis, a, b, count, n);
    return 1;
}

int QZ_Model1D::Locate(float x, float* fraction) const {
    return LocateOnAxis(axis, n, x, fraction);
}

// The node arrays get their full size here and SetAxes only overwrites their front part, so nx and
// ny, not the vector sizes, tell how many entries count.
QZ_Model2D::QZ_Model2D() : xAxis(kModelAxisCapacity, 0.0), yAxis(kModelAxisCapacity, 0.0) {
    SetAxes(0, 1500, 16, -4000, -2800, 21, "m", "m", "null");
}

QZ_Model2D::~QZ_Model2D() = default;

int QZ_Model2D::SetAxes(float ax0, float ax1, int countX, float ay0, float ay1, int countY,
                        const std::string& xUnitText, const std::string& yUnitText,
                        const std::string& titleText) {
    xUnit = xUnitText;
    yUnit = yUnitText;
    title = titleText;
    x0 = ax0;
    x1 = ax1;
    y0 = ay0;
    y1 = ay1;
    nx = LimitNodes(countX);
    ny = LimitNodes(countY);
    FillAxis(xAxis, ax0, ax1, countX, nx);
    FillAxis(yAxis, ay0, ay1, countY, ny);
    // The selected node starts in the middle, 8 and 10 for the default 16 by 21 nodes. PickCell
    // moves it later, and every change of axes resets it, since an old index could lie beyond the
    // new count.
    cx = nx / 2;
    cy = ny / 2;
    return 1;
}

int QZ_Model2D::SetAxes(float ax1, int countX, float ay1, int countY, const std::string& xUnitText,
                        const std::string& yUnitText, const std::string& titleText) {
    return SetAxes(0.0f, ax1, countX, 0.0f, ay1, countY, xUnitText, yUnitText, titleText);
}

namespace {

// The display value of sample i: the display copy when there is one, else value x scale (log10 of
// that in log mode), as UpdateScaledValues makes it.
double DisplayValue(const QZ_Var1D& v, int i) {
    if (v.display)
        return v.display[i];
    const double d = v.GetMagnitude(i) * v.scale;
    // The absolute value lets negative samples have a logarithm; a sample of 0 gives minus
    // infinity.
    return v.logMode != kLogNone ? std::log10(std::fabs(d)) : d;
}

// Copies the display values into the axis and returns how many nodes it now has: 0 when the
// variable holds neither raw nor display values, and no more than the node limit when it is
// longer.
int NodesFromVar(const QZ_Var1D& v, std::vector<double>& axis) {
    const int count = v.data || v.display ? LimitNodes(v.count) : 0;
    for (int i = 0; i < count; ++i)
        axis[i] = DisplayValue(v, i);
    return count;
}

} // namespace

// Takes the nodes as they come from the variables, so their spacing may be uneven. The limits come
// from the display range and not from the first and last node, so nodes can lie outside them;
// DrawCellsPlain tests its cells against the limits for that reason. In log mode both are
// logarithms.
int QZ_Model2D::SetAxesFromVars(const QZ_Var1D& vx, const QZ_Var1D& vy, const std::string& titleText) {
    title = titleText;
    xUnit = vx.unit;
    yUnit = vy.unit;
    x0 = vx.displayMin;
    x1 = vx.displayMax;
    y0 = vy.displayMin;
    y1 = vy.displayMax;
    nx = NodesFromVar(vx, xAxis);
    ny = NodesFromVar(vy, yAxis);
    cx = nx / 2;
    cy = ny / 2;
    return 1;
}

// The limits themselves count as inside. A NaN coordinate fails each comparison and so is reported
// as inside too.
int QZ_Model2D::IsOutside(float x, float y) const {
    return x < x0 || x > x1 || y < y0 || y > y1 ? 1 : 0;
}

int QZ_Model2D::LocateX(float x, float* fraction) const {
    return LocateOnAxis(xAxis, nx, x, fraction);
}

int QZ_Model2D::LocateY(float y, float* fraction) const {
    return LocateOnAxis(yAxis, ny, y, fraction);
}

QZ_Model3D::QZ_Model3D()
    : xAxis(kModelAxisCapacity, 0.0), yAxis(kModelAxisCapacity, 0.0), zAxis(kModelAxisCapacity, 0.0) {
    SetAxes(0, 1500, 16, 0, 1500, 16, -4000, -2800, 21, "m", "m", "m", "null");
}

QZ_Model3D::~QZ_Model3D() = default;

int QZ_Model3D::SetAxes(float ax0, float ax1, int countX, float ay0, float ay1, int countY, float az0,
                        float az1, int countZ, const std::string& xUnitText, const std::string& yUnitText,
                        const std::string& zUnitText, const std::string& titleText) {
    title = titleText;
    xUnit = xUnitText;
    yUnit = yUnitText;
    zUnit = zUnitText;
    // One routine serves the three axes, so limits, count, step and nodes are set together. It
    // works in double precision and keeps the step in the model, unlike FillAxis; here too the
    // step follows the requested count.
    auto fill = [](std::vector<double>& axis, double a, double b, int requested, int& count, double& start,
                   double& end, double& step) {
        start = a;
        end = b;
        count = LimitNodes(requested);
        step = requested > 1 ? (b - a) / (requested - 1) : 0.0;
        for (int i = 0; i < count; ++i)
            axis[i] = a + i * step;
    };
    fill(xAxis, ax0, ax1, countX, nx, x0, x1, dx);
    fill(yAxis, ay0, ay1, countY, ny, y0, y1, dy);
    fill(zAxis, az0, az1, countZ, nz, z0, z1, dz);
    cx = nx / 2;
    cy = ny / 2;
    cz = nz / 2;
    return 1;
}

int QZ_Model3D::IsOutside(float x, float y, float z) const {
    return x < x0 || x > x1 || y < y0 || y > y1 || z < z0 || z > z1 ? 1 : 0;
}

int QZ_Model3D::LocateX(float x, float* fraction) const {
    return LocateOnAxis(xAxis, nx, x, fraction);
}

int QZ_Model3D::LocateY(float y, float* fraction) const {
    return LocateOnAxis(yAxis, ny, y, fraction);
}

int QZ_Model3D::LocateZ(float z, float* fraction) const {
    return LocateOnAxis(zAxis, nz, z, fraction);
}

// ---------------------------------------------------------------------------------------------
// Page mapping and picking

QZ_Model2D::Page QZ_Model2D::PageOf(int left, int top, double sx, double sy) const {
    Page p;
    p.left = left;
    p.top = top;
    p.sx = sx;
    p.sy = sy;
    p.x0 = x0;
    p.y0 = y0;
    // Width and height are cut to whole page units. With y from -4000 to -2800 and sy = 10 the
    // height is 12000, so a top of 0 puts the bottom at -12000: page y grows upward.
    p.W = static_cast<int>((x1 - x0) * sx);
    p.H = static_cast<int>((y1 - y0) * sy);
    p.bottom = top - p.H;
    return p;
}

namespace {

// The page band of node k of count nodes: from its midpoint with the node before (the first node
// itself) to its midpoint with the node after (the last node itself); lo <= hi.
template <class Map>
void NodeBand(const std::vector<double>& axis, int count, int k, Map map, int& lo, int& hi) {
    // The outer nodes have no neighbour on one side, so their band stops at the node. With nodes
    // 0, 100, 200 the bands before mapping are 0 to 50, 50 to 150 and 150 to 200.
    const int a = map(k == 0 ? axis[0] : Midpoint(axis, k - 1));
    const int b = map(k == count - 1 ? axis[count - 1] : Midpoint(axis, k));
    lo = std::min(a, b);
    hi = std::max(a, b);
}

} // namespace

// Finds the node whose band contains the page point, first the row, then the column. With both
// output pointers it reports there and leaves the model alone; otherwise a hit becomes the model's
// selected node, which is why the method is not const.
int QZ_Model2D::PickCell(int px, int py, int left, int top, double sx, double sy, int* outI, int* outJ) {
    const Page page = PageOf(left, top, sx, sy);
    int j = 0;
    for (; j < ny; ++j) {
        int lo = 0, hi = 0;
        NodeBand(
            yAxis, ny, j, [&](double v) { return page.Y(v); }, lo, hi);
        // Both ends count, so a point on the edge shared by two rows goes to the one with the
        // lower index.
        if (py >= lo && py <= hi)
            break;
    }
    // Stays -1 when no row matched, which tells this case from a row without a matching column,
    // where i ends at nx.
    int i = -1;
    if (j < ny) {
        for (i = 0; i < nx; ++i) {
            int lo = 0, hi = 0;
            NodeBand(
                xAxis, nx, i, [&](double u) { return page.X(u); }, lo, hi);
            // Both ends are excluded here, unlike for rows: a point exactly on a column edge
            // matches no column.
            if (px > lo && px < hi)
                break;
        }
    }
    const bool found = i >= 0 && i < nx && j >= 0 && j < ny;
    // The outputs are written on a miss as well, as -1 or a count one past the last index, so
    // callers must test the return value before using them. Passing just one pointer counts as
    // passing none.
    if (outI && outJ) {
        *outI = i;
        *outJ = j;
    } else if (found) {
        cx = i;
        cy = j;
    }
    return found ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Frame, grid lines and axes

void QZ_Model2D::DrawFrame(DC& dc, int left, int top, double sx, double sy) const {
    const Page p = PageOf(left, top, sx, sy);
    // The first corner is repeated at the end to close the outline.
    const Point outline[5] = {{p.left, p.bottom},
                              {p.left + p.W, p.bottom},
                              {p.left + p.W, p.top},
                              {p.left, p.top},
                              {p.left, p.bottom}};
    platform::DrawLineWith(dc, Pen{PenStyle::Solid, 20, platform::kBlack}, outline, 5);
}

void QZ_Model2D::DrawGridLines(DC& dc, int left, int top, double sx, double sy) const {
    const Page p = PageOf(left, top, sx, sy);
    {
        // The inner block ends the pen's scope, so the surface has its former pen back before the
        // text alignment is changed.
        platform::ScopedPen pen(dc, Pen{PenStyle::Solid, 10, platform::Rgb(32, 32, 32)});
        // Starts at node 1 because the first node normally lies on the frame's edge.
        for (int j = 1; j < ny; ++j) {
            const int y = p.Y(yAxis[j]);
            dc.MoveTo(p.left, y);
            dc.LineTo(p.left + p.W, y);
        }
        for (int i = 1; i < nx; ++i) {
            const int x = p.X(xAxis[i]);
            dc.MoveTo(x, p.bottom);
            dc.LineTo(x, p.top);
        }
    }
    // This alignment stays on the surface after the return; text drawn next is right-aligned on
    // the baseline unless the caller sets its own.
    dc.SetTextAlign(platform::TextAlign::Right | platform::TextAlign::Baseline);
}

void QZ_Model2D::DrawAxes(DC& dc, int left, int top, double sx, double sy, const std::string& titleText,
                          int flags) const {
    const Page p = PageOf(left, top, sx, sy);
    // Bit 1 draws the x axis 250 units below the frame with the title another 1500 below that, bit
    // 2 the y axis 250 units to the left. The title leaves the surface's text alignment at left
    // and top.
    if (flags & 1) {
        DrawAxisX(dc, p.left, p.bottom - 250, p.W, -1, x0, x1, 10, xUnit.c_str(), platform::kBlack);
        dc.SetTextAlign(platform::TextAlign::Left | platform::TextAlign::Top);
        dc.TextOut(p.left, p.bottom - 250 - 1500, titleText);
    }
    if (flags & 2)
        DrawAxisY(dc, p.left - 250, p.bottom, p.H, 1, y0, y1, 10, yUnit.c_str(), platform::kBlack);
}

// ---------------------------------------------------------------------------------------------
// Cells

int QZ_Model2D::DrawCells(DC& dc, int left, int top, double sx, double sy, const QZ_Pal1C& palette,
                          const double* const* grid, int gx, int gy, int subdivision,
                          const double* const* sign) const {
    if (!grid)
        return 0;
    // The grid is indexed [x][y]. Limiting its size to the node counts keeps the axis lookups in
    // range; a grid larger than the model loses its excess rows and columns.
    gx = std::min(gx, nx);
    gy = std::min(gy, ny);
    const Page page = PageOf(left, top, sx, sy);
    // The spline runs through the whole model grid: a smaller grid is drawn cell by cell.
    if (subdivision >= 2 && gx == nx && gy == ny && nx >= 2 && ny >= 2)
        return DrawCellsSpline(dc, page, palette, grid, gx, gy, subdivision);
    return DrawCellsPlain(dc, page, palette, grid, gx, gy, sign);
}

int QZ_Model2D::DrawCellsPlain(DC& dc, const Page& page, const QZ_Pal1C& palette, const double* const* grid,
                               int gx, int gy, const double* const* sign) const {
    // One test for both axes: a grid shorter than the y axis holds cells between node midpoints.
    const bool cellGrid = gy < ny;
    // Values at or below this floor are left unpainted, so what is already on the surface shows
    // through.
    const double floor = palette.NoValueFloor();
    for (int j = 0; j + 1 < gy; ++j) {
        // On a full grid, cell j reaches from node j to node j + 1 and takes the value of node j.
        // On a shorter one it lies around node j + 1: with nodes 0, 100, 200, cell 0 covers 50 to
        // 150.
        const double va = cellGrid ? Midpoint(yAxis, j) : yAxis[j];
        const double vb = cellGrid ? Midpoint(yAxis, j + 1) : yAxis[j + 1];
        // Skips cells wholly outside the limits; one that straddles a limit is still drawn in
        // full.
        if (va > y1 || vb < y0)
            continue;
        const int ya = page.Y(va), yb = page.Y(vb);
        for (int i = 0; i + 1 < gx; ++i) {
            const double value = grid[i][j];
            // Written as a negated comparison so that NaN is skipped along with the values at or
            // below the floor.
            if (!(value > floor))
                continue;
            // A cell column whose right midpoint would need a node beyond the axis is left out.
            if (cellGrid && i + 2 >= nx)
                continue;
            const double ua = cellGrid ? Midpoint(xAxis, i) : xAxis[i];
            const double ub = cellGrid ? Midpoint(xAxis, i + 1) : xAxis[i + 1];
            if (ua > x1 || ub < x0)
                continue;
            // Cells with a negative sign entry are painted at three quarters brightness, so a grid
            // of magnitudes can still show the sign. The sign grid is read with the same indices
            // as the value grid and must cover the same cells.
            const double brightness = sign && sign[i][j] < 0.0 ? 0.75 : 1.0;
            const int xa = page.X(ua), xb = page.X(ub);
            dc.FillSolidRect(Rect{xa, ya, xb, yb}, palette.ValueToColor(value, brightness));
        }
    }
    return gy - 1;
}

// Splits each cell into subdivision by subdivision rectangles coloured from a spline through all
// nodes. Every rectangle is painted: there is no floor test as in the plain path, so the grid
// should hold usable values throughout. It returns 0 if the work array can't be had.
int QZ_Model2D::DrawCellsSpline(DC& dc, const Page& page, const QZ_Pal1C& palette, const double* const* grid,
                                int gx, int gy, int subdivision) const {
    double** derivatives = AllocDouble2D(nx, ny);
    if (!derivatives)
        return 0;
    std::vector<double> column(static_cast<size_t>(nx)), column2(static_cast<size_t>(nx));
    // Must run before the loops, which read these second derivatives for every sub-row.
    PrepareSpline2D(xAxis.data(), yAxis.data(), grid, nx, ny, derivatives);
    // An axis with more than 1000 nodes is not subdivided, which bounds the number of rectangles.
    const int sxs = gx > 1000 ? 1 : subdivision;
    const int sys = gy > 1000 ? 1 : subdivision;
    for (int j = 0; j + 1 < gy; ++j) {
        const double dy = (yAxis[j + 1] - yAxis[j]) / sys;
        for (int k = 0; k < sys; ++k) {
            const double v = yAxis[j] + k * dy;
            // The strip is centred on v: with nodes 100 apart and 4 sub-rows, dy is 25 and the
            // strip for v = 25 starts at 12.5. In x the rectangle starts at u instead.
            const int ya = static_cast<int>(page.bottom + (v - dy / 2 - y0) * page.sy);
            // The extra unit makes neighbouring strips overlap, since cutting to whole units could
            // otherwise leave thin gaps between them.
            const int yb = static_cast<int>(ya + dy * page.sy + 1);
            // The two-dimensional spline at (u, v): every row's spline along y at v, then the spline
            // through those values along x. The first step depends on v only, so it is done once per
            // sub-row (the values are those of EvalSpline2D).
            for (int i = 0; i < nx; ++i)
                SplineValue(yAxis.data(), grid[i], derivatives[i], ny, v, &column[i]);
            SplineSecondDerivs(xAxis.data(), column.data(), nx, 1e30, 1e30, column2.data());
            for (int i = 0; i + 1 < gx; ++i) {
                const double dx = (xAxis[i + 1] - xAxis[i]) / sxs;
                for (int l = 0; l < sxs; ++l) {
                    const double u = xAxis[i] + l * dx;
                    const int xa = static_cast<int>(page.left + (u - x0) * page.sx);
                    const int xb = static_cast<int>(xa + dx * page.sx + 1);
                    double value = 0.0;
                    SplineValue(xAxis.data(), column.data(), column2.data(), nx, u, &value);
                    dc.FillSolidRect(Rect{xa, ya, xb, yb}, palette.ValueToColor(value, 1.0));
                }
            }
        }
    }
    FreeArray2D(derivatives);
    return gy - 1;
}

// Rows of the variable run along x and columns along y. Real kinds are drawn from their own data;
// the other kinds are reduced to magnitudes first, because the palette needs one number per cell.
void QZ_Model2D::DrawVar(DC& dc, int left, int top, double sx, double sy, const QZ_Pal1C& palette,
                         const QZ_Var2D& var, int subdivision) const {
    if (!var.data || var.rows < 1 || var.cols < 1)
        return;
    if (var.kind <= kVarReal) {
        DrawCells(dc, left, top, sx, sy, palette, var.data, var.rows, var.cols, subdivision);
        return;
    }
    double** magnitude = AllocDouble2D(var.rows, var.cols);
    if (!magnitude)
        return;
    const int rows = var.rows, cols = var.cols;
    // Complex samples lie as pairs, so a row holds 2 * cols numbers and sample j starts at 2 * j;
    // 3 and 4 give the magnitude 5. Each pass of the outer loop writes its own row, so the threads
    // share no output.
    double** data = var.data;
#pragma omp parallel for schedule(static)
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            const double re = data[i][2 * j], im = data[i][2 * j + 1];
            magnitude[i][j] = std::sqrt(re * re + im * im);
        }
    DrawCells(dc, left, top, sx, sy, palette, magnitude, rows, cols, subdivision);
    FreeArray2D(magnitude);
}

template <class Draw>
void QZ_Model2D::DrawIntoBitmap(DC& dc, int left, int top, double sx, double sy, Draw draw) const {
    const Page page = PageOf(left, top, sx, sy);
    // The bitmap gets the pixel size the page rectangle has on the target, so the picture is made
    // at the target's own resolution.
    const platform::Size device = dc.LPtoDP(platform::Size{page.W, page.H});
    std::unique_ptr<DC> memory = dc.CreateCompatibleDC(device.cx, device.cy);
    if (!memory)
        return;
    // The callback draws in logical units with its top left corner at (0, 0), so the model extends
    // to negative y. It must use the same scales as given here, or the picture won't fill the
    // bitmap.
    memory->SetMapMode(platform::MapMode::HiMetric);
    draw(*memory);
    // The pixels have to be taken out while the memory surface still exists. The source rectangle
    // below is in pixels, the destination in page units.
    DibHandle dib = BitmapToDib(*memory);
    memory.reset();
    const Rect source{0, 0, device.cx, device.cy};
    DrawDib(dc, Rect{left, top, left + page.W, top - page.H}, dib.get(), &source);
}

// The way in for callers with a drawing routine of their own: the template's body is visible only
// in this source, so they pass a std::function instead.
void QZ_Model2D::DrawBitmapWith(DC& dc, int left, int top, double sx, double sy,
                                const std::function<void(DC&)>& draw) const {
    DrawIntoBitmap(dc, left, top, sx, sy, draw);
}

// The result is true even when nothing could be drawn, so it is no test of success.
bool QZ_Model2D::DrawVarBitmap(DC& dc, int left, int top, double sx, double sy, const QZ_Pal1C& palette,
                               const QZ_Var2D& var, int subdivision) const {
    DrawIntoBitmap(dc, left, top, sx, sy,
                   [&](DC& memory) { DrawVar(memory, 0, 0, sx, sy, palette, var, subdivision); });
    return true;
}

bool QZ_Model2D::DrawCellsBitmap(DC& dc, int left, int top, double sx, double sy, const QZ_Pal1C& palette,
                                 const double* const* grid, int gx, int gy, int subdivision) const {
    DrawIntoBitmap(dc, left, top, sx, sy,
                   [&](DC& memory) { DrawCells(memory, 0, 0, sx, sy, palette, grid, gx, gy, subdivision); });
    return true;
}

// ---------------------------------------------------------------------------------------------
// Profiles

namespace {

std::string ProfileTitle(const QZ_Var1D& v) {
    return v.name + ", " + v.unit;
}

// Page positions of the values along one axis: on the nodes, or on the midpoints when there are fewer
// values than nodes (never more points than nodes).
template <class Place>
void DrawProfilePasses(DC& dc, const QZ_Var1D& v, const std::vector<double>& axis, int nodes,
                       platform::ColorRef color, Place place) {
    const int count = std::min(v.count, nodes);
    // 15 values on 16 nodes are taken as interval values and placed between the nodes: with nodes
    // 100 apart from 0, the first goes to 50. Having fewer values than nodes also keeps Midpoint
    // within the axis.
    const bool midpoints = v.count < nodes;
    auto pass = [&](const double* values, PenStyle style) {
        if (!values || count < 1)
            return;
        std::vector<Point> points(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            points[i] = place(midpoints ? Midpoint(axis, i) : axis[i], values[i]);
        platform::DrawLineWith(dc, Pen{style, 10, color}, points.data(), count);
    };
    // The dotted second curve goes first so that the solid main curve lies on top where they
    // cross.
    if (v.second)
        pass(v.display2, PenStyle::Dot);
    pass(v.display, PenStyle::Solid);
}

// Page units per display unit over h; 0 for a flat range (the curve then lies on the base line).
double ProfileScale(int h, const QZ_Var1D& v) {
    // A range of 2 to 5 over a height of 6000 gives 2000 units per display unit, so the value 3
    // lies 2000 above the base line.
    const double span = v.displayMax - v.displayMin;
    return span != 0.0 ? h / span : 0.0;
}

} // namespace

void QZ_Model2D::DrawProfileX(DC& dc, int left, int top, double sx, double sy, const QZ_Var1D& values,
                              int index) const {
    const Page p = PageOf(left, top, sx, sy);
    // The curve takes up at most half the frame's height, and no more than 6000 units. Its axis
    // below is given the same h, so that the ticks match the curve.
    const int h = std::min(p.H / 2, 6000);
    const double k = ProfileScale(h, values);
    const double lo = values.displayMin;
    const platform::ColorRef color = DefaultColor(index);
    const platform::ColorRef previous = dc.SetTextColor(color);
    DrawProfilePasses(dc, values, xAxis, nx, color, [&](double u, double value) {
        return Point{p.X(u), static_cast<int>(p.bottom + (value - lo) * k)};
    });
    const std::string axisTitle = ProfileTitle(values);
    // Each index moves the axis another 1800 units right, so several profiles can stand side by
    // side: index 0 is 250 units from the frame, index 2 is 3850.
    const int ax = p.left + p.W + 250 + 1800 * index;
    // A log axis takes whole decades, so the limits are cut toward zero, while the curve uses them
    // uncut. Curve and ticks agree only when the display limits are whole numbers. Other log modes
    // get a linear axis of the logarithms.
    if (values.logMode == kLogDecimal)
        DrawLogAxisY(dc, ax, p.bottom, h, -1, static_cast<int>(values.displayMin),
                     static_cast<int>(values.displayMax), axisTitle.c_str(), color);
    else
        DrawAxisY(dc, ax, p.bottom, h, -1, values.displayMin, values.displayMax, 10, axisTitle.c_str(),
                  color);
    dc.SetTextColor(previous);
}

// The counterpart of DrawProfileX turned by a quarter: values grow to the right from the frame's
// left edge, and the height limit becomes a limit on width.
void QZ_Model2D::DrawProfileY(DC& dc, int left, int top, double sx, double sy, const QZ_Var1D& values,
                              int index) const {
    const Page p = PageOf(left, top, sx, sy);
    const int h = std::min(p.W / 2, 6000);
    const double k = ProfileScale(h, values);
    const double lo = values.displayMin;
    const platform::ColorRef color = DefaultColor(index);
    const platform::ColorRef previous = dc.SetTextColor(color);
    DrawProfilePasses(dc, values, yAxis, ny, color, [&](double v, double value) {
        return Point{static_cast<int>(p.left + (value - lo) * k), p.Y(v)};
    });
    const std::string axisTitle = ProfileTitle(values);
    // Page y grows upward, so the axes stack above the frame, 1500 units apart.
    const int ay = p.top + 250 + 1500 * index;
    if (values.logMode == kLogDecimal)
        DrawLogAxisX(dc, p.left, ay, h, 1, static_cast<int>(values.displayMin),
                     static_cast<int>(values.displayMax), axisTitle.c_str(), color);
    else
        DrawAxisX(dc, p.left, ay, h, 1, values.displayMin, values.displayMax, 10, axisTitle.c_str(), color);
    dc.SetTextColor(previous);
}
