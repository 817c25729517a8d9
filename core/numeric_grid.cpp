/*
 * Attaches caller-owned grids and volumes, reduces each cell to one magnitude for display, and
 * writes the raw cells out as text or binary. Attaching stores the attributes first, because the
 * sample kind decides how cells are read and the scale decides how a missing range is worked out;
 * then it builds the display arrays and fills them. Later changes to the data, scale or log mode
 * show only after UpdateScaledValues runs again. The range stays in the units of the data, while
 * the display bounds are derived from it. Saving works on the raw cells, and the native grid
 * header is built from the current attributes.
 */
#include "core/numeric_grid.h"

#include "core/array_alloc.h"
#include "core/byte_order.h"
#include "core/grid_header.h"
#include "core/save_file.h"

#include <cmath>
#include <limits>

namespace {

// Bytes go out little-endian whatever the host uses. A size other than 8 is written as a 4-byte
// float, so callers settle the size before they get here.
bool WriteValue(std::FILE* f, double v, int bytes) {
    unsigned char b[8];
    if (bytes == 8) {
        StoreLEDouble(b, v);
        return std::fwrite(b, 1, 8, f) == 8;
    }
    StoreLEFloat(b, static_cast<float>(v));
    return std::fwrite(b, 1, 4, f) == 4;
}

// The log10 display of a value, -30 at and below 1e-30.
double LogDisplay(double v) {
    // The test is also false for NaN, so zero, negative and NaN values all end up at -30.
    return v > 1e-30 ? std::log10(v) : -30.0;
}

// The display bounds of the grid and the volume (log mode: decades widened by half and truncated).
void DisplayBounds(double min, double max, double scale, bool logMode, double& lo, double& hi, double& base) {
    // With scale 1, a log range of 0.02 to 500 gives -1.70 and 2.70, which become -2 and 3. When
    // neither bound is positive, the substitutes -30 and -28 become -30 and -27, so the span never
    // collapses to nothing.
    lo = min * scale;
    hi = max * scale;
    base = min - max;
    if (logMode) {
        lo = lo > 1e-30 ? std::log10(lo) : -30.0;
        hi = hi > 1e-28 ? std::log10(hi) : -28.0;
        base = -30.0;
        lo = std::trunc(lo - 0.5);
        hi = std::trunc(hi + 0.5);
    }
}

// Positions are kept and restored around a header patch, so that a writer can go on appending.
int PatchAt(std::FILE* f, long offset, const unsigned char* bytes, std::size_t n) {
    // The stream must be seekable. The way back is tried even when the write came up short, so a
    // failed patch does not by itself leave later appends landing inside the header.
    if (!f)
        return 0;
    const long here = std::ftell(f);
    if (here < 0 || std::fseek(f, offset, SEEK_SET) != 0)
        return 0;
    const bool ok = std::fwrite(bytes, 1, n, f) == n;
    const bool back = std::fseek(f, here, SEEK_SET) == 0;
    return ok && back ? 1 : 0;
}

// The lowest and highest of a grid's cell magnitudes, and their sum.
struct CellExtent {
    double lo, hi, sum;
};

// forEach(take) hands every cell magnitude to take; the extent starts from lo and hi.
template <class ForEach> CellExtent ExtentOf(double lo, double hi, ForEach&& forEach) {
    CellExtent e{lo, hi, 0.0};
    forEach([&](double v) {
        // A NaN fails both comparisons and leaves the bounds alone, but it still enters the sum
        // and makes the mean NaN.
        e.lo = v < e.lo ? v : e.lo;
        e.hi = v > e.hi ? v : e.hi;
        e.sum += v;
    });
    return e;
}

// The range of a grid attached without one: its cells' extent, in decimal logs for a negative scale;
// 0 to 1 when the cells are all alike.
void TakeAttachedRange(const CellExtent& e, double scale, double& min, double& max) {
    // Written as a negation so that it also catches a grid where no cell moved the starting
    // bounds, which are then still the wrong way round.
    if (!(e.lo < e.hi)) {
        min = 0.0;
        max = 1.0;
        return;
    }
    min = e.lo;
    max = e.hi;
    if (scale < 0.0) {
        // The added 1e-30 keeps the logarithm of a zero bound finite, at -30.
        min = std::log10(min + 1e-30);
        max = std::log10(max + 1e-30);
    }
}

// The range and mean FindRange gives over count cells; a flat grid gets a range about its value.
void TakeFoundRange(const CellExtent& e, double count, double& min, double& max, double& mean) {
    min = e.lo;
    max = e.hi;
    // The callers return early on empty data, so count is at least 1 here.
    mean = e.sum / count;
    if (min >= max) {
        min = max / 2.0;
        max = 1.5 * min;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// QZ_Var2D

double QZ_Var2D::CellMagnitude(double** grid, int i, int j) const {
    // Real cells keep their sign; only complex cells are turned into a length. A complex row holds
    // 2 x cols doubles, with cell j at 2j and 2j + 1.
    if (!IsComplex())
        return grid[i][j];
    const double re = grid[i][2 * j];
    const double im = grid[i][2 * j + 1];
    return std::sqrt(re * re + im * im);
}

// Keeps the caller's row pointers without copying the cells, so they must outlive their use here.
// Passing a minimum that is not below the maximum asks for the range to be taken from the cells.
// Display arrays hold one double per cell, for complex grids too.
void QZ_Var2D::AttachGrid(const std::string& nameText, const std::string& unitText, double** values,
                          double** secondValues, int rowCount, int colCount, int sampleKind, double minValue,
                          double maxValue, double scaleValue, int logModeValue, int displayFlagValue) {
    // This has to come first: CellMagnitude depends on the kind and TakeAttachedRange on the
    // scale, and both are set here.
    SetAttributes(nameText, unitText, sampleKind, minValue, maxValue, scaleValue, logModeValue,
                  displayFlagValue);
    rows = rowCount;
    cols = colCount;
    data = values;
    second = secondValues;
    // The old arrays go before the new sizes are looked at, so attaching an empty grid leaves both
    // display pointers null rather than pointing at cells of the previous one.
    displayBlock_.reset();
    display2Block_.reset();
    if (rows > 0 && cols > 0) {
        displayBlock_.reset(AllocDouble2D(rows, cols));
        if (secondValues)
            display2Block_.reset(AllocDouble2D(rows, cols));
    }
    display = displayBlock_.get();
    display2 = display2Block_.get();
    if (minValue >= maxValue && data && rows > 0 && cols > 0)
        TakeAttachedRange(ExtentOf(std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                                   [&](auto&& take) {
                                       for (int i = 0; i < rows; ++i)
                                           for (int j = 0; j < cols; ++j)
                                               take(CellMagnitude(data, i, j));
                                   }),
                          scale, min, max);
    // No range search here: it would replace the range the caller gave, or the one just worked
    // out, with the plain cell extent.
    UpdateScaledValues(false);
}

// An empty or unattached grid keeps its previous range and mean.
void QZ_Var2D::FindRange() {
    if (!data || rows <= 0 || cols <= 0)
        return;
    const CellExtent e = ExtentOf(1e30, -1e30, [&](auto&& take) {
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j)
                take(CellMagnitude(data, i, j));
    });
    // The cast comes before the product, so large counts are multiplied as doubles and cannot
    // overflow an int.
    TakeFoundRange(e, static_cast<double>(rows) * cols, min, max, mean);
}

// Rebuilds the display bounds and both display arrays from the raw cells, so it can be repeated
// without the scale or the logarithm piling up. With rangeSearch the range is measured first,
// since the bounds are derived from it.
void QZ_Var2D::UpdateScaledValues(bool rangeSearch) {
    if (rangeSearch)
        FindRange();
    DisplayBounds(min, max, scale, logMode != kLogNone, gridDisplayMin, gridDisplayMax, gridDisplayBase);
    auto fill = [&](double** source, double** target) {
        if (!source || !target)
            return;
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j) {
                // The scale is applied before the logarithm, so in log mode a cell whose scaled
                // value is negative is shown as -30.
                double v = CellMagnitude(source, i, j) * scale;
                if (logMode != kLogNone)
                    v = LogDisplay(v);
                target[i][j] = v;
            }
    };
    fill(data, display);
    fill(second, display2);
}

// Real grids ignore im. The range and the display arrays keep their old contents until
// UpdateScaledValues is called.
void QZ_Var2D::Fill(double re, double im) {
    if (!data)
        return;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            if (IsComplex()) {
                data[i][2 * j] = re;
                data[i][2 * j + 1] = im;
            } else {
                data[i][j] = re;
            }
        }
}

void QZ_Var2D::ExtendEdges() {
    if (!data || rows < 2 || cols < 2)
        return;
    const int parts = IsComplex() ? 2 : 1;
    const int width = cols * parts;
    for (int i = 0; i < rows; ++i)
        for (int p = 0; p < parts; ++p)
            data[i][(cols - 1) * parts + p] = data[i][(cols - 2) * parts + p];
    // Runs after the column copy, so the whole last row, including its final cell, is taken from a
    // row whose last column is already extended.
    for (int k = 0; k < width; ++k)
        data[rows - 1][k] = data[rows - 2][k];
    for (int p = 0; p < parts; ++p)
        data[rows - 1][(cols - 1) * parts + p] = data[rows - 2][(cols - 2) * parts + p];
}

// Replaces each interior cell by the mean of itself and its four direct neighbours. One pass turns
// a lone 5 among zeros into 1 in that cell and 1 in each interior neighbour. Complex parts are
// averaged separately, not as moduli.
void QZ_Var2D::Smooth(int passes, int option) {
    (void)option;
    if (!data || rows < 3 || cols < 3)
        return;
    // One double per cell is enough, because the real and imaginary parts take turns in it.
    // Without this buffer the grid is left unsmoothed.
    Array2DBuffer<double> work(AllocDouble2D(rows, cols));
    if (!work)
        return;
    const int parts = IsComplex() ? 2 : 1;
    const int n = passes >= 2 ? passes : 1;
    for (int pass = 0; pass < n; ++pass)
        for (int p = 0; p < parts; ++p) {
            auto at = [&](int i, int j) -> double& { return data[i][j * parts + p]; };
            // Results are collected in work and copied back only when the sweep is complete.
            // Writing straight into the grid would mix new neighbours with old ones and make the
            // result depend on the scan direction.
            for (int i = 1; i < rows - 1; ++i)
                for (int j = 1; j < cols - 1; ++j)
                    work[i][j] = 0.2 * (at(i, j) + at(i - 1, j) + at(i + 1, j) + at(i, j - 1) + at(i, j + 1));
            for (int i = 1; i < rows - 1; ++i)
                for (int j = 1; j < cols - 1; ++j)
                    at(i, j) = work[i][j];
        }
}

int QZ_Var2D::WriteGrid(std::FILE* f, char mode, int bytesPerValue) {
    if (!f || !data || rows <= 0 || cols <= 0)
        return 0;
    bool ok = true;
    // Anything but binary with 4 or 8 bytes falls back to text, including mode 'b' with another
    // size. Text keeps a row on one line and the two parts of a complex cell side by side, unlike
    // the binary layout below.
    if (mode != 'b' || (bytesPerValue != 4 && bytesPerValue != 8)) {
        for (int i = 0; ok && i < rows; ++i) {
            for (int j = 0; ok && j < cols; ++j) {
                if (IsComplex())
                    ok = std::fprintf(f, "%f %f ", data[i][2 * j], data[i][2 * j + 1]) > 0;
                else
                    ok = std::fprintf(f, "%f ", data[i][j]) > 0;
            }
            ok = ok && std::fputc('\n', f) != EOF;
        }
        return ok ? 1 : 0;
    }
    // For each Y index all X indices: X runs fastest, as the native grid rows do.
    const int parts = IsComplex() ? 2 : 1;
    // A real grid of 2 rows and 3 columns is written as [0][0], [1][0], [0][1], [1][1], [0][2],
    // [1][2]. For complex grids the whole sweep is repeated for the imaginary parts.
    for (int p = 0; ok && p < parts; ++p)
        for (int j = 0; ok && j < cols; ++j)
            for (int i = 0; ok && i < rows; ++i)
                ok = WriteValue(f, data[i][j * parts + p], bytesPerValue);
    return ok ? 1 : 0;
}

int QZ_Var2D::SaveGrid(const std::string& path, char mode, int bytesPerValue) {
    // The same refusals as in WriteGrid, made here so that an empty grid does not start a save at
    // all.
    if (!data || rows <= 0 || cols <= 0)
        return 0;
    return SaveThroughTemporary(path, [&](std::FILE* f) { return WriteGrid(f, mode, bytesPerValue); });
}

// Fills the 512 header bytes from the current attributes, or returns 0 and leaves out unwritten.
// The range and scale go in as they stand, so both must be final before this is called.
int QZ_Var2D::BuildHeader(unsigned char* out, float xStart, float xEnd, float yStart, float yEnd,
                          int countValue, const std::string& comment, int bytesPerValue) const {
    // Counts that do not fit the header's 16-bit fields are refused, never wrapped.
    if (rows <= 0 || cols <= 0 || rows > 0xffff || cols > 0xffff)
        return 0;
    if (bytesPerValue != 4 && bytesPerValue != 8)
        return 0;
    if (countValue < 1)
        return 0;
    DemHeader h = ZeroDemHeader();
    h.Mark1 = kGridMark1;
    h.Mark2 = kGridMark2;
    h.Ver = kGridVersion;
    h.Bytes = static_cast<std::int16_t>(bytesPerValue);
    // Rows are the X count and columns the Y count, matching the binary cell order in which the
    // row index runs fastest.
    h.Xdim = static_cast<std::uint16_t>(rows);
    h.Ydim = static_cast<std::uint16_t>(cols);
    // One row has no spacing; a spacing beyond the field is held at its bound. Worked out in single
    // precision, as the box is given.
    double spacing = 0.0;
    // A box from 0 to 105 with 11 rows gives 105 / 10 = 10.5, stored as 10. The test on rows
    // avoids dividing by zero.
    if (rows > 1)
        spacing = std::trunc(static_cast<double>((xEnd - xStart) / static_cast<float>(rows - 1)));
    // NaN would pass both bound checks below and then have no defined conversion to an integer, so
    // it is dealt with first. Infinities are caught by the bounds.
    if (std::isnan(spacing))
        spacing = 0.0;
    if (spacing > 32767.0)
        spacing = 32767.0;
    if (spacing < -32768.0)
        spacing = -32768.0;
    h.Res = static_cast<std::int16_t>(spacing);
    h.Comp = 0;
    h.Zs = static_cast<float>(scale);
    h.South = yStart;
    h.West = xStart;
    h.North = yEnd;
    h.East = xEnd;
    h.Zmin = static_cast<float>(min);
    h.Zmax = static_cast<float>(max);
    // The callers pass 1 or a 16-bit count, so the narrowing loses nothing.
    h.Pages = static_cast<std::int16_t>(countValue);
    h.Vals = IsComplex() ? 2 : 1;
    SetDemName(h, name + " " + unit);
    SetDemTitle(h, comment);
    StoreDemHeader(h, out);
    return 1;
}

// Writes at the current stream position. With a 512-byte header and the 8-byte extra value the
// cells start 520 bytes in, so a real 2 x 3 grid of floats takes 544 bytes. A failure part way
// leaves the stream partly written; SaveGridFile goes through a temporary file instead.
int QZ_Var2D::WriteGridFile(std::FILE* f, float xStart, float xEnd, float yStart, float yEnd,
                            const std::string& comment, double extra, const std::string& label,
                            std::int16_t bytesPerValue) {
    (void)label;
    if (!f || !data)
        return 0;
    unsigned char header[kDemHeaderSize];
    if (!BuildHeader(header, xStart, xEnd, yStart, yEnd, 1, comment, bytesPerValue))
        return 0;
    if (std::fwrite(header, 1, kDemHeaderSize, f) != static_cast<std::size_t>(kDemHeaderSize))
        return 0;
    unsigned char b[8];
    StoreLEDouble(b, extra);
    if (std::fwrite(b, 1, 8, f) != 8)
        return 0;
    // BuildHeader has already refused sizes other than 4 and 8, so this call cannot fall into the
    // text branch of WriteGrid.
    return WriteGrid(f, 'b', bytesPerValue);
}

int QZ_Var2D::SaveGridFile(const std::string& path, float xStart, float xEnd, float yStart, float yEnd,
                           const std::string& comment, double extra, const std::string& label,
                           std::int16_t bytesPerValue) {
    if (!data)
        return 0;
    // Refused before the file is touched, so an old file stays as it was.
    unsigned char header[kDemHeaderSize];
    // Only the verdict is used here; WriteGridFile builds the header again for the stream.
    if (!BuildHeader(header, xStart, xEnd, yStart, yEnd, 1, comment, bytesPerValue))
        return 0;
    return SaveThroughTemporary(path, [&](std::FILE* f) {
        return WriteGridFile(f, xStart, xEnd, yStart, yEnd, comment, extra, label, bytesPerValue);
    });
}

// Rebuilds the header from the attributes as they are now, for instance after the range has
// changed. The extra value and the cells are not touched, so bytesPerValue must be the size the
// cells were written with, and the grid must begin at the start of the stream.
int QZ_Var2D::RewriteGridHeader(std::FILE* f, float xStart, float xEnd, float yStart, float yEnd,
                                std::int16_t countValue, const std::string& comment,
                                std::int16_t bytesPerValue) {
    unsigned char header[kDemHeaderSize];
    if (!f || !BuildHeader(header, xStart, xEnd, yStart, yEnd, countValue, comment, bytesPerValue))
        return 0;
    return PatchAt(f, 0, header, kDemHeaderSize);
}

// Changes just these two bytes, so the box, range and texts already in the file survive. Values
// below 1 are refused before the cast to unsigned.
int QZ_Var2D::SetHeaderCountField(std::FILE* f, std::int16_t value) {
    if (value < 1)
        return 0;
    unsigned char b[2];
    StoreLE16(b, static_cast<std::uint16_t>(value));
    return PatchAt(f, 44, b, 2);
}

// ---------------------------------------------------------------------------------------------
// QZ_Var3D

void QZ_Var3D::ReleaseDisplay() {
    // display and display2 only point into the two blocks, so they are cleared together with them
    // and cannot dangle.
    displayBlock_.reset();
    display2Block_.reset();
    display = nullptr;
    display2 = nullptr;
}

double QZ_Var3D::CellMagnitude(double*** volume, int p, int i, int j) const {
    if (!IsVector())
        return volume[p][i][j];
    // A row of a vector volume holds 3 x cols doubles, with the three components of a cell next to
    // each other.
    const double* v = volume[p][i] + 3 * j;
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Follows the same order as AttachGrid: attributes, sizes, fresh display arrays, range, then the
// fill. The cells stay with the caller and must outlive their use here.
void QZ_Var3D::AttachVolume(const std::string& nameText, const std::string& unitText, double*** values,
                            double*** secondValues, int planeCount, int rowCount, int colCount,
                            int sampleKind, double minValue, double maxValue, double scaleValue,
                            int logModeValue, int displayFlagValue) {
    SetAttributes(nameText, unitText, sampleKind, minValue, maxValue, scaleValue, logModeValue,
                  displayFlagValue);
    planes = planeCount;
    rows = rowCount;
    cols = colCount;
    data = values;
    second = secondValues;
    ReleaseDisplay();
    if (planes > 0 && rows > 0 && cols > 0) {
        // The buffer is given the plane count along with the pointer, because releasing the array
        // needs it.
        displayBlock_ = Array3DBuffer<double>(AllocDouble3D(planes, rows, cols), {planes});
        if (secondValues)
            display2Block_ = Array3DBuffer<double>(AllocDouble3D(planes, rows, cols), {planes});
        display = displayBlock_.get();
        display2 = display2Block_.get();
    }
    if (minValue >= maxValue && data && planes > 0 && rows > 0 && cols > 0)
        TakeAttachedRange(ExtentOf(std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                                   [&](auto&& take) {
                                       for (int p = 0; p < planes; ++p)
                                           for (int i = 0; i < rows; ++i)
                                               for (int j = 0; j < cols; ++j)
                                                   take(CellMagnitude(data, p, i, j));
                                   }),
                          scale, min, max);
    UpdateScaledValues(false);
}

void QZ_Var3D::FindRange() {
    if (!data || planes <= 0 || rows <= 0 || cols <= 0)
        return;
    const CellExtent e = ExtentOf(1e30, -1e30, [&](auto&& take) {
        for (int p = 0; p < planes; ++p)
            for (int i = 0; i < rows; ++i)
                for (int j = 0; j < cols; ++j)
                    take(CellMagnitude(data, p, i, j));
    });
    TakeFoundRange(e, static_cast<double>(planes) * rows * cols, min, max, mean);
}

// Works from the raw cells every time, like its grid counterpart, and reduces vectors to their
// lengths before scaling. A missing source or display array is skipped.
void QZ_Var3D::UpdateScaledValues(bool rangeSearch) {
    if (rangeSearch)
        FindRange();
    DisplayBounds(min, max, scale, logMode != kLogNone, volumeDisplayMin, volumeDisplayMax,
                  volumeDisplayBase);
    auto fill = [&](double*** source, double*** target) {
        if (!source || !target)
            return;
        for (int p = 0; p < planes; ++p)
            for (int i = 0; i < rows; ++i)
                for (int j = 0; j < cols; ++j) {
                    double v = CellMagnitude(source, p, i, j) * scale;
                    if (logMode != kLogNone)
                        v = LogDisplay(v);
                    target[p][i][j] = v;
                }
    };
    fill(data, display);
    fill(second, display2);
}

int QZ_Var3D::WriteData(std::FILE* f, char mode) {
    if (!f || !data || planes <= 0 || rows <= 0 || cols <= 0)
        return 0;
    bool ok = true;
    const int parts = IsVector() ? 3 : 1;
    if (mode == 'b') {
        // Two vector cells a and b come out as ax, bx, ay, by, az, bz. Here the column index runs
        // fastest, the reverse of the binary grid layout.
        for (int k = 0; ok && k < parts; ++k)
            for (int p = 0; ok && p < planes; ++p)
                for (int i = 0; ok && i < rows; ++i)
                    for (int j = 0; ok && j < cols; ++j)
                        ok = WriteValue(f, data[p][i][j * parts + k], 8);
        return ok ? 1 : 0;
    }
    for (int p = 0; ok && p < planes; ++p)
        for (int i = 0; ok && i < rows; ++i)
            for (int j = 0; ok && j < cols; ++j) {
                // Text keeps the components of a cell together on its line and carries no indices,
                // so a reader has to know the three sizes.
                const double* v = data[p][i] + j * parts;
                if (parts == 1)
                    ok = std::fprintf(f, "%f\n", v[0]) > 0;
                else
                    ok = std::fprintf(f, "%f %f %f\n", v[0], v[1], v[2]) > 0;
            }
    return ok ? 1 : 0;
}

int QZ_Var3D::SaveData(const std::string& path, char mode) {
    if (!data || planes <= 0 || rows <= 0 || cols <= 0)
        return 0;
    return SaveThroughTemporary(path, [&](std::FILE* f) { return WriteData(f, mode); });
}
