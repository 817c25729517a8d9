// Model text sections (QZ_Model1D, QZ_Model2D) and the text and grid outputs of a model grid.

#include "plot/gridded_model.h"

#include "core/byte_order.h"
#include "core/file_io.h"
#include "core/grid_header.h"
#include "core/numeric_grid.h"
#include "core/numeric_var.h"
#include "core/numerics/planar_geometry.h"
#include "core/text_scan.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Fills model arrays from text sections and writes model grids out as text or as a binary grid
// file. The readers apply each line to the array at once, so a later line overwrites an earlier
// one and smoothing affects only what is there by then. NodeRange and Ramp do the range and
// interpolation work for both 1-D and 2-D lines. With cellMode set, n nodes give n - 1 values, one
// for each interval. In a grid the first index runs along x and the second along y, which both
// writers rely on.
constexpr int kLineCapacity = 256;
// An absolute margin in axis units: a node at 9.99995 still counts for a range that starts at 10.
constexpr double kNodeTolerance = 0.0001;

// The nodes of a[0 .. m-1] from p0 to p1 (within the tolerance): i0 .. i1, empty when i1 < i0.
void NodeRange(const std::vector<double>& a, int m, double p0, double p1, int* i0, int* i1) {
    *i0 = m - 1;
    // The axis must rise. For nodes 0, 10, 20, 30 and the range 10 to 25, the first node not below
    // p0 gives i0 = 1.
    for (int i = 0; i <= m - 2; ++i) {
        if (a[static_cast<std::size_t>(i)] >= p0 - kNodeTolerance) {
            *i0 = i;
            break;
        }
    }
    *i1 = *i0 - 1;
    // Searched from the top end, giving i1 = 2 in that case. For 12 to 18, i0 is 2 and i1 stays 1,
    // so the callers' loops do nothing.
    for (int i = m - 1; i >= *i0 && i >= 0; --i) {
        if (a[static_cast<std::size_t>(i)] <= p1 + kNodeTolerance) {
            *i1 = i;
            break;
        }
    }
}

// z0 .. z1 over x0 .. x1 at x; a ramp of no length holds z0.
double Ramp(double x, double x0, double x1, double z0, double z1) {
    // With x from 0 to 10 and z from 5 to 15, x = 4 gives 9. The equality test keeps a
    // single-point range from dividing by zero.
    return x1 == x0 ? z0 : z0 + (z1 - z0) * (x - x0) / (x1 - x0);
}

const char* SkipBlanks(const char* s, bool tabs) {
    while (*s == ' ' || (tabs && *s == '\t'))
        ++s;
    return s;
}

void SmoothSeries(double* values, int m, int passes) {
    QZ_Var1D temp;
    temp.AttachData("temp", "temp", values, nullptr, m, kVarReal, 0, 1, 1, 0, 0);
    temp.Smooth(passes, 0);
}

// One 1-D line that is neither a closing line nor empty.
void ApplyLine1D(const QZ_Model1D& model, const char* line, double* values, int m) {
    if (line[0] == 'S' && line[1] == ' ') {
        int passes = 0;
        if (std::sscanf(line + 2, "%d", &passes) == 1)
            SmoothSeries(values, m, passes);
        return;
    }
    double x0 = 0, x1 = 0, z0 = 0, z1 = 0;
    // The count of numbers picks the meaning: one fills the whole series, three set a constant
    // over x0 to x1, four a ramp. Other counts, text included, are ignored.
    const int got = std::sscanf(line, "%lf %lf %lf %lf", &x0, &x1, &z0, &z1);
    if (got == 1) {
        for (int j = 0; j < m; ++j)
            values[j] = x0;
        return;
    }
    if (got < 3)
        return;
    if (got == 3)
        z1 = z0;
    int i0 = 0, i1 = 0;
    NodeRange(model.axis, m, x0, x1, &i0, &i1);
    for (int j = i0; j <= i1; ++j)
        values[j] = Ramp(model.axis[static_cast<std::size_t>(j)], x0, x1, z0, z1);
}

} // namespace

// Returns '<' at a closing line and 0 when the stream runs out first. Only spaces are skipped and
// only </ closes; the QZ_TextFile form also skips tabs and stops at a line starting with any <.
int QZ_Model1D::ReadSections(std::FILE* stream, double* values, int cellMode) const {
    const int m = cellMode ? n - 1 : n;
    char buffer[64];
    while (std::fgets(buffer, sizeof buffer, stream)) {
        const char* line = SkipBlanks(buffer, false);
        if (line[0] == '<' && line[1] == '/')
            return '<';
        ApplyLine1D(*this, line, values, m);
    }
    return 0;
}

int QZ_Model1D::ReadSections(QZ_TextFile& file, double* values, int cellMode) const {
    const int m = cellMode ? n - 1 : n;
    char buffer[kLineCapacity];
    while (ReadDataLine(buffer, file, kLineCapacity)) {
        const char* line = SkipBlanks(buffer, true);
        if (line[0] == '<')
            return '<';
        ApplyLine1D(*this, line, values, m);
    }
    return 0;
}

void QZ_Model1D::ReadBoundaries(QZ_TextFile& file, BoundaryCondition conditions[6]) const {
    char line[kLineCapacity];
    // Lines before the first side name are ignored; once chosen, an end holds for the lines after
    // it.
    int end = -1;
    while (ReadDataLine(line, file, kLineCapacity)) {
        // Must come before the side test, because </bound itself contains bo.
        if (std::strstr(line, "</bound"))
            return;
        if (std::strstr(line, "bo") || std::strstr(line, "lef"))
            end = 0;
        else if (std::strstr(line, "up") || std::strstr(line, "rig"))
            end = 1;
        if (end < 0)
            continue;
        BoundaryCondition& bc = conditions[end];
        // q= selects kind 1, so left q=0.5 gives conditions[0] kind 1 and q 0.5. Another line for
        // a chosen end selects kind 0, with missing keys set to a = 0, b = 1, c = 0.
        if (std::strstr(line, "q=")) {
            bc.kind = 1;
            bc.q = ScanFloatAfterKey(line, "q=", 0.0f);
        } else {
            bc.kind = 0;
            bc.a = ScanFloatAfterKey(line, "a=", 0.0f);
            bc.b = ScanFloatAfterKey(line, "b=", 1.0f);
            bc.c = ScanFloatAfterKey(line, "c=", 0.0f);
        }
    }
}

// Returns '<' for a closing line and for the end of the file alike.
int QZ_Model2D::ReadSections(QZ_TextFile& file, double** grid, int cellMode) const {
    const int mx = cellMode ? nx - 1 : nx, my = cellMode ? ny - 1 : ny;
    char line[kLineCapacity];
    while (ReadDataLine(line, file, kLineCapacity)) {
        if (line[0] == '<' && line[1] == '/')
            break;
        if (line[0] == '<' && line[1] == 'P') {
            double v = 0;
            if (std::strlen(line) > 3)
                std::sscanf(line + 3, "%lf", &v);
            std::vector<QZ_Vector2D> polygon;
            char vertex[kLineCapacity];
            // The line that ends the vertices is consumed here, so the outer loop does not take it
            // for the end of the section.
            while (ReadDataLine(vertex, file, kLineCapacity) && vertex[0] != '<') {
                double x = 0, y = 0;
                if (std::sscanf(vertex, "%lf %lf", &x, &y) == 2)
                    polygon.emplace_back(x, y);
            }
            for (int i = 0; i < mx; ++i) {
                for (int j = 0; j < my; ++j) {
                    const std::size_t si = static_cast<std::size_t>(i), sj = static_cast<std::size_t>(j);
                    // In cell mode polygons and circles test the cell's centre, while the X, Y and
                    // rectangle lines go by the node at its lower end.
                    const double x = cellMode ? (xAxis[si] + xAxis[si + 1]) / 2 : xAxis[si];
                    const double y = cellMode ? (yAxis[sj] + yAxis[sj + 1]) / 2 : yAxis[sj];
                    if (PointInPolygon(polygon, x, y) >= 0)
                        grid[i][j] = v;
                }
            }
            continue;
        }
        ApplySectionLine(line, grid, cellMode);
    }
    return '<';
}

void QZ_Model2D::ApplySectionLine(const char* line, double** grid, int cellMode) const {
    const int mx = cellMode ? nx - 1 : nx, my = cellMode ? ny - 1 : ny;
    // Skips the letter and its separator. A lettered line that is too short gives an empty text,
    // so its sscanf matches nothing and the line is ignored.
    const char* operands = std::strlen(line) > 2 ? line + 2 : "";
    double p[5] = {0, 0, 0, 0, 0};
    switch (line[0]) {
    case 'S': {
        int passes = 0;
        if (std::sscanf(operands, "%d", &passes) != 1)
            return;
        QZ_Var2D temp;
        temp.AttachGrid("temp", "temp", grid, nullptr, mx, my, kVarReal, 0, 1, 1, 0, 0);
        temp.Smooth(passes, 0);
        return;
    }
    case 'X':
    case 'Y': {
        const int got = std::sscanf(operands, "%lf %lf %lf %lf", &p[0], &p[1], &p[2], &p[3]);
        if (got < 3)
            return;
        if (got == 3)
            p[3] = p[2];
        const bool alongX = line[0] == 'X';
        int i0 = 0, i1 = 0;
        NodeRange(alongX ? xAxis : yAxis, alongX ? nx : ny, p[0], p[1], &i0, &i1);
        // The search covers all the nodes, but in cell mode the last one has no cell: with 11
        // nodes, i1 = 10 becomes 9.
        i1 = std::min(i1, (alongX ? mx : my) - 1);
        for (int k = i0; k <= i1; ++k) {
            const double v =
                Ramp((alongX ? xAxis : yAxis)[static_cast<std::size_t>(k)], p[0], p[1], p[2], p[3]);
            if (alongX)
                for (int j = 0; j < my; ++j)
                    grid[k][j] = v;
            else
                for (int i = 0; i < mx; ++i)
                    grid[i][k] = v;
        }
        return;
    }
    case 'C': {
        const int got = std::sscanf(operands, "%lf %lf %lf %lf %lf", &p[0], &p[1], &p[2], &p[3], &p[4]);
        if (got < 4)
            return;
        if (got == 4)
            p[4] = p[3];
        for (int i = 0; i < mx; ++i) {
            for (int j = 0; j < my; ++j) {
                const std::size_t si = static_cast<std::size_t>(i), sj = static_cast<std::size_t>(j);
                const double x = cellMode ? (xAxis[si] + xAxis[si + 1]) / 2 : xAxis[si];
                const double y = cellMode ? (yAxis[sj] + yAxis[sj + 1]) / 2 : yAxis[sj];
                const double d = std::hypot(x - p[0], y - p[1]);
                // p[2] is the radius, p[3] the value at the centre and p[4] at the rim: C 0 0 10 1
                // 3 gives 2 at distance 5. A radius of 0 matches only an exact hit and skips the
                // division.
                if (d <= p[2])
                    grid[i][j] = p[2] > 0 ? p[3] + d * (p[4] - p[3]) / p[2] : p[3];
            }
        }
        return;
    }
    default:
        break;
    }
    // Lines without a letter: one number fills the grid, five set the rectangle x0 x1 y0 y1 to the
    // fifth, and other counts are ignored.
    const int got = std::sscanf(line, "%lf %lf %lf %lf %lf", &p[0], &p[1], &p[2], &p[3], &p[4]);
    if (got == 1) {
        for (int i = 0; i < mx; ++i)
            for (int j = 0; j < my; ++j)
                grid[i][j] = p[0];
    } else if (got == 5) {
        int i0 = 0, i1 = 0, j0 = 0, j1 = 0;
        NodeRange(xAxis, mx, p[0], p[1], &i0, &i1);
        NodeRange(yAxis, my, p[2], p[3], &j0, &j1);
        for (int i = i0; i <= i1; ++i)
            for (int j = j0; j <= j1; ++j)
                grid[i][j] = p[4];
    }
}

int QZ_Model2D::WriteText(const QZ_Var2D& var, const std::string& title, std::FILE* stream) const {
    std::fprintf(stream, "%s\n", title.c_str());
    std::fprintf(stream, "NAME:%s %s\n", var.name.c_str(), var.unit.c_str());
    const bool complex = var.kind != kVarReal;
    // Highest y comes first, so the text reads like a map with x rising to the right.
    for (int j = var.cols - 1; j >= 0; --j) {
        for (int i = 0; i < var.rows; ++i) {
            double v = 0;
            if (complex) {
                // Complex values lie in pairs, real then imaginary, so column j starts at 2 * j.
                // The text shows the magnitude: 3 and 4 print as 5.
                const double re = var.data[i][2 * j], im = var.data[i][2 * j + 1];
                v = std::sqrt(re * re + im * im);
            } else {
                v = var.data[i][j];
            }
            std::fprintf(stream, i + 1 < var.rows ? "%f\t" : "%f\n", v);
        }
    }
    return 1;
}

int QZ_Model2D::WriteGrid(const std::string& path, QZ_Var2D& var, const std::string& title,
                          double pageStamp) const {
    FileHandle f = OpenFile(path, "wb");
    if (!f)
        return 0;
    DemHeader h = ZeroDemHeader();
    h.Mark1 = kGridMark1;
    h.Mark2 = kGridMark2;
    h.Ver = 3;
    h.Bytes = 8;
    h.Xdim = static_cast<std::uint16_t>(var.rows);
    h.Ydim = static_cast<std::uint16_t>(var.cols);
    h.Res = static_cast<std::int16_t>(std::trunc((x1 - x0) / nx));
    h.Comp = 0;
    h.Zs = static_cast<float>(var.scale);
    h.South = static_cast<float>(y0);
    h.West = static_cast<float>(x0);
    h.North = static_cast<float>(y1);
    h.East = static_cast<float>(x1);
    h.Zmin = static_cast<float>(var.min);
    h.Zmax = static_cast<float>(var.max);
    h.Pages = 1;
    h.Vals = 1;
    SetDemName(h, var.name + " " + var.unit);
    SetDemTitle(h, title);
    // The page stamp follows the header directly, and both go out in one write.
    unsigned char bytes[kDemHeaderSize + 8];
    StoreDemHeader(h, bytes);
    StoreLEDouble(bytes + kDemHeaderSize, pageStamp);
    std::fwrite(bytes, 1, sizeof bytes, f.get());
    if (var.kind == kVarReal) {
        var.WriteGrid(f.get(), 'b', 8);
    } else {
        unsigned char cell[8];
        // Complex data keeps only its real part here, unlike the magnitude in WriteText, and rows
        // go from the lowest y up. StoreLEDouble fixes the byte order whatever the machine.
        for (int j = 0; j < var.cols; ++j) {
            for (int i = 0; i < var.rows; ++i) {
                StoreLEDouble(cell, var.data[i][2 * j]);
                std::fwrite(cell, 1, 8, f.get());
            }
        }
    }
    return 1;
}
