#pragma once
// Gridded models: rectangular 1-D, 2-D and 3-D sets of axis nodes (ends, node counts, node
// coordinates, units, a title) on which separate value grids are laid. QZ_Model2D also draws a
// section of such a grid (a cross-section or a map view): frame, grid lines, axes, coloured cells,
// profiles and a bitmap form of the cell drawing.
//
// Section drawings take the page position of the corner (x0, y1) (left, top) and the scales sx, sy in
// page units per model unit. The section spans W = trunc((x1 - x0) sx) by H = trunc((y1 - y0) sy)
// page units, from (left, top - H) to (left + W, top); model point (u, v) lands on
// (left + (u - x0) sx, top - H + (v - y0) sy), truncated. Page units are the surface's logical units
// (0.01 mm, y up, on the plot views and in the bitmap forms).
//
// Value grids are row-pointer arrays grid[i][j], i along x, j along y, owned by the caller. A grid of
// nx x ny values holds one value per node; a smaller one holds cell values between node midpoints.

#include "platform/dc.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

class ColorRankTable;
class QZ_Pal1C;
class QZ_Pal3C;
class QZ_TextFile;
class QZ_Var1D;
class QZ_Var2D;

// Every axis holds room for kModelAxisCapacity entries, of which at most kModelMaxNodes are nodes.
constexpr int kModelAxisCapacity = 60001;
constexpr int kModelMaxNodes = 60000;

// One end of a 1-D model: kind 0 gives the coefficients a, b, c, kind 1 the value q.
struct BoundaryCondition {
    int kind = 0;
    double a = 0, b = 0, c = 0, q = 0;

    BoundaryCondition() = default;
    BoundaryCondition(float ca, float cb, float cc) : kind(0), a(ca), b(cb), c(cc) {}
    explicit BoundaryCondition(float value) : kind(1), q(value) {}
};

class QZ_Model0D {
public:
    QZ_Model0D();
    virtual ~QZ_Model0D();

    std::string name; // empty; nothing in the family sets it
    std::string title;
};

class QZ_Model1D : public QZ_Model0D {
public:
    // 16 nodes from 0 to 1500 m, title "null".
    QZ_Model1D();
    ~QZ_Model1D() override;

    // Nodes x0 + i (x1 - x0) / (n - 1) for i < n (the step in single precision); n is limited to
    // 0 .. kModelMaxNodes, and a single node sits at x0. Returns 1.
    int SetAxis(float x0, float x1, int n, const std::string& unit, const std::string& title);
    // The node index i whose interval [axis[i], axis[i + 1]] holds x, searched down from n - 2 (0 below
    // axis[1]), and the fraction of x in it (below 0 or above 1 outside the axis). 0 and fraction 0
    // with fewer than 2 nodes.
    int Locate(float x, float* fraction) const;

    // ---- Profile drawings in the box (left, top) of w x h page units ----
    // va (and vb, blue, with its axis on the right) over the nodes, values up, with the box's axes.
    // Returns the x scale w / (x1 - x0); nothing is drawn without va.
    double DrawProfile(platform::DC& dc, int left, int top, int w, int h, const QZ_Var1D* va,
                       const QZ_Var1D* vb) const;
    // The axis downwards, values across. Returns the y scale h / (x1 - x0).
    double DrawProfileVertical(platform::DC& dc, int left, int top, int w, int h, const QZ_Var1D* va,
                               const QZ_Var1D* vb) const;

    // ---- Model text sections ----
    // Lines painting the values (n of them, n - 1 in cell mode; node coordinates in both modes):
    // "S n" smooths n times; one number sets every value; x0 x1 z0 [z1] ramps z0 to z1 (z1 = z0 when
    // absent) over the nodes from x0 to x1 (0.0001 tolerance). The stream form reads lines of at most
    // 63 characters and ends at "</", the text-file form reads data lines and ends at any line
    // starting with '<' (blanks and tabs skipped first). '<' when a closing line ended the section, 0
    // at the end of the input.
    int ReadSections(std::FILE* stream, double* values, int cellMode) const;
    int ReadSections(QZ_TextFile& file, double* values, int cellMode) const;
    // Lines until one containing "</bound": "bo" or "lef" selects end 0, "up" or "rig" end 1; "q=" v
    // gives kind 1, else kind 0 with "a=" (0), "b=" (1), "c=" (0). Entries 0 and 1 are used.
    void ReadBoundaries(QZ_TextFile& file, BoundaryCondition conditions[6]) const;

    std::string unit;
    int n = 0;
    double x0 = 0, x1 = 0;
    std::vector<double> axis;
};

class QZ_Model2D : public QZ_Model0D {
public:
    // x: 16 nodes 0 .. 1500, y: 21 nodes -4000 .. -2800, units "m", title "null"; cx = 8, cy = 10.
    QZ_Model2D();
    ~QZ_Model2D() override;

    // Stores units, title and ends, nx and ny limited to kModelMaxNodes (the step still divides by
    // the requested count minus 1), the nodes as QZ_Model1D::SetAxis, cx = nx / 2, cy = ny / 2. 1.
    int SetAxes(float x0, float x1, int nx, float y0, float y1, int ny, const std::string& xUnit,
                const std::string& yUnit, const std::string& title);
    // The same with both origins at 0.
    int SetAxes(float x1, int nx, float y1, int ny, const std::string& xUnit, const std::string& yUnit,
                const std::string& title);
    // Axes from two series: units, display ranges (the whole decades in log mode) as ends, counts
    // (limited) and the display values (value x scale, log10 of that in log mode) as nodes. 1.
    int SetAxesFromVars(const QZ_Var1D& vx, const QZ_Var1D& vy, const std::string& title);

    int IsOutside(float x, float y) const;
    int LocateX(float x, float* fraction) const;
    int LocateY(float y, float* fraction) const;

    // The node whose band (between the mapped midpoints with its neighbours) holds the page point:
    // along y the first band containing py (ends included), then along x the first band holding px
    // strictly inside. No band: i = -1, j = ny along y; i = nx along x. With outI and outJ the indices
    // go there; without, a node found becomes the centre (cx, cy). 1 when a node was found, else 0.
    int PickCell(int px, int py, int left, int top, double sx, double sy, int* outI = nullptr,
                 int* outJ = nullptr);

    // ---- Model text sections ----
    // Lines painting the grid (nx x ny, or (nx - 1) x (ny - 1) in cell mode, positions at the nodes or
    // cell centres) until one starting "</" or the end of the input: "<P v" then vertex lines "x y"
    // up to a line starting with '<' fills the polygon (edges included) with v; any other line goes
    // to ApplySectionLine. Returns '<'.
    int ReadSections(QZ_TextFile& file, double** grid, int cellMode) const;
    // "S n" smooths; "X x0 x1 z0 [z1]" and "Y y0 y1 z0 [z1]" ramp along one axis; "C xc yc r z0 [z1]"
    // paints a cone z0 at the centre to z1 at radius r; one number fills the grid; x0 x1 y0 y1 v fills
    // a rectangle.
    void ApplySectionLine(const char* line, double** grid, int cellMode) const;
    // The title, "NAME:name unit", then one line per column from the highest y down, values of the
    // rows in "%f" separated by tabs (magnitudes of a complex grid). 1.
    int WriteText(const QZ_Var2D& var, const std::string& title, std::FILE* stream) const;
    // A native grid file of 8-byte cells: the 512-byte header, the stamp as one double, then the
    // cells for each y index all x indices (real parts of a complex grid). 1, or 0 when the file
    // cannot be written.
    virtual int WriteGrid(const std::string& path, QZ_Var2D& var, const std::string& title,
                          double pageStamp) const;

    // ---- Section overlays ----
    // Circles sized by a real grid (radius at least 5 page units) or arrows of a vector grid, thinned
    // to about 500 page units apart, with a two-entry legend right of the section.
    void DrawSymbols(platform::DC& dc, int left, int top, double sx, double sy, const QZ_Var2D& v,
                     int size) const;
    // The same coloured by one to three variables (c2, c3 may be null) through the palette.
    void DrawColorSymbols(platform::DC& dc, int left, int top, double sx, double sy, const QZ_Var2D& sizes,
                          int size, const QZ_Pal3C& palette, const QZ_Var2D& c1, const QZ_Var2D* c2,
                          const QZ_Var2D* c3) const;
    // Cells coloured by one to three variables; subdivision > 1 from bicubic splines over the model grid.
    void DrawColorImage(platform::DC& dc, int left, int top, double sx, double sy, const QZ_Pal3C& palette,
                        const QZ_Var2D& c1, const QZ_Var2D* c2, const QZ_Var2D* c3, int subdivision) const;
    // Rank-colour bands (flags bit 0) and then iso-lines (bit 1) of the display grid, two triangles per
    // cell. The table takes the variable's title and bounds.
    void DrawRankContours(platform::DC& dc, int left, int top, double sx, double sy, const QZ_Var2D& v,
                          ColorRankTable& table, int flags) const;
    bool DrawRankContoursBitmap(platform::DC& dc, int left, int top, double sx, double sy, const QZ_Var2D& v,
                                ColorRankTable& table, int flags) const;
    // The column cx (and the row mean) plotted across, with axes (withAxes: also the y axes).
    void DrawCentreProfileY(platform::DC& dc, int left, int top, double sx, double sy, const QZ_Var2D& va,
                            const QZ_Var2D* vb, int withAxes) const;
    // The row cy plotted upwards, with axes.
    void DrawCentreProfileX(platform::DC& dc, int left, int top, double sx, double sy, const QZ_Var2D& va,
                            const QZ_Var2D* vb) const;
    // count values (ny when count <= 0) along y in a blue curve.
    void DrawValuesY(platform::DC& dc, int left, int top, double sx, double sy, const double* values,
                     double min, double max, int count) const;

    // ---- Section drawing ----
    void DrawFrame(platform::DC& dc, int left, int top, double sx, double sy) const;
    // Leaves the text alignment at baseline-right.
    void DrawGridLines(platform::DC& dc, int left, int top, double sx, double sy) const;
    // flags bit 0: x axis below and the title under it; bit 1: y axis on the left.
    void DrawAxes(platform::DC& dc, int left, int top, double sx, double sy, const std::string& title,
                  int flags) const;
    // Solid cells coloured by the palette. Plain (subdivision < 2): one cell per value (the last node
    // row and column carry none), values at or below the palette's no-value floor left unpainted, cells
    // with a negative sign value at brightness 0.75. Sub-divided: subdivision x subdivision cells per
    // node cell (none along an axis of more than 1000 values) from a bicubic spline through the whole
    // grid, which must then hold nx x ny values; a smaller grid is drawn in plain mode. Returns the
    // number of cell rows, gy - 1.
    int DrawCells(platform::DC& dc, int left, int top, double sx, double sy, const QZ_Pal1C& palette,
                  const double* const* grid, int gx, int gy, int subdivision,
                  const double* const* sign = nullptr) const;
    // The variable's grid (rows along x), the magnitudes of a complex one.
    void DrawVar(platform::DC& dc, int left, int top, double sx, double sy, const QZ_Pal1C& palette,
                 const QZ_Var2D& var, int subdivision) const;
    // The same drawn into a memory surface of the section's device size and put on dc as one bitmap.
    // Nothing reaches dc when the surface cannot be made. Return true.
    bool DrawVarBitmap(platform::DC& dc, int left, int top, double sx, double sy, const QZ_Pal1C& palette,
                       const QZ_Var2D& var, int subdivision) const;
    bool DrawCellsBitmap(platform::DC& dc, int left, int top, double sx, double sy, const QZ_Pal1C& palette,
                         const double* const* grid, int gx, int gy, int subdivision) const;
    // A series along x in the lower part of the section (at most half its height, 6000 page units),
    // on the nodes or, with fewer values than nodes, on the midpoints; its axis right of the section,
    // 1800 page units further for each index. The colour is DefaultColor(index).
    void DrawProfileX(platform::DC& dc, int left, int top, double sx, double sy, const QZ_Var1D& values,
                      int index) const;
    // The same along y from the left edge, its axis above the section.
    void DrawProfileY(platform::DC& dc, int left, int top, double sx, double sy, const QZ_Var1D& values,
                      int index) const;

    std::string xUnit, yUnit;
    int nx = 0, ny = 0;
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    std::vector<double> xAxis, yAxis;
    int cx = 0, cy = 0; // the current node, moved by PickCell

private:
    struct Page {
        int left = 0, top = 0, bottom = 0, W = 0, H = 0;
        double sx = 1, sy = 1, x0 = 0, y0 = 0;
        int X(double u) const { return static_cast<int>(left + (u - x0) * sx); }
        int Y(double v) const { return static_cast<int>(bottom + (v - y0) * sy); }
    };
    Page PageOf(int left, int top, double sx, double sy) const;
    int DrawCellsPlain(platform::DC& dc, const Page& page, const QZ_Pal1C& palette, const double* const* grid,
                       int gx, int gy, const double* const* sign) const;
    int DrawCellsSpline(platform::DC& dc, const Page& page, const QZ_Pal1C& palette,
                        const double* const* grid, int gx, int gy, int subdivision) const;
    void DrawBitmapWith(platform::DC& dc, int left, int top, double sx, double sy,
                        const std::function<void(platform::DC&)>& draw) const;
    template <class Draw>
    void DrawIntoBitmap(platform::DC& dc, int left, int top, double sx, double sy, Draw draw) const;
};

class QZ_Model3D : public QZ_Model0D {
public:
    // x and y: 16 nodes 0 .. 1500, z: 21 nodes -4000 .. -2800, units "m", title "null".
    QZ_Model3D();
    ~QZ_Model3D() override;

    // Ends, counts (limited to kModelMaxNodes), steps (end - start) / (count - 1) in double precision,
    // nodes start + i d, and the centre indices. 1.
    int SetAxes(float x0, float x1, int nx, float y0, float y1, int ny, float z0, float z1, int nz,
                const std::string& xUnit, const std::string& yUnit, const std::string& zUnit,
                const std::string& title);
    int IsOutside(float x, float y, float z) const;
    int LocateX(float x, float* fraction) const;
    int LocateY(float y, float* fraction) const;
    int LocateZ(float z, float* fraction) const;

    std::string xUnit, yUnit, zUnit;
    int nx = 0, ny = 0, nz = 0;
    double x0 = 0, x1 = 0, dx = 0;
    double y0 = 0, y1 = 0, dy = 0;
    double z0 = 0, z1 = 0, dz = 0;
    std::vector<double> xAxis, yAxis, zAxis;
    int cx = 0, cy = 0, cz = 0;
};
