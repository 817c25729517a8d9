// Changing a grid's extent or sampling: thinned copies, resampling, crops, joins, projection onto a
// map-sized grid, pasting, and loading into a 2-D variable.
//
// Every operation that takes new cell memory builds the new block first and replaces the old one
// only when all of it is there; refused arguments and failed reads leave the grid as it was.

#include "maps/dem.h"

#include "core/array_alloc.h"
#include "core/numeric_grid.h"
#include "maps/geo_proj.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// The header keeps both sides as 16-bit unsigned numbers, so a side above 65535 would wrap when
// AdoptCells stores it.
constexpr long kMaxSide = std::numeric_limits<std::uint16_t>::max();

// The cell count is multiplied in 64 bits, so two sides near the limit cannot overflow it. The
// caller owns the block until it hands it to AdoptCells.
float* NewBlock(long nx, long ny) {
    if (nx <= 0 || ny <= 0)
        return nullptr;
    return static_cast<float*>(kelmu_alloc::ZeroAlloc(static_cast<std::uint64_t>(nx) * ny, sizeof(float)));
}

bool HasCells(QZ_Dem& dem) {
    return dem.GetData() && dem.GetXdim() > 0 && dem.GetYdim() > 0;
}

} // namespace

// Takes ownership of block in every case: on failure it is released here, so callers only return
// 0. The row table is allocated before a member changes, which leaves the grid whole when that
// fails. The bounds and Res are not touched; callers adjust them afterwards.
int QZ_Dem::AdoptCells(float* block, int nx, int ny) {
    auto* table = block ? static_cast<float**>(kelmu_alloc::ZeroAlloc(ny, sizeof(float*))) : nullptr;
    if (!table) {
        kelmu_alloc::Release(block);
        return 0;
    }
    for (int i = 0; i < ny; ++i)
        table[i] = block + static_cast<std::size_t>(i) * nx;
    // The old cells go away here, so a caller must have copied what it needs from them. The row
    // table points into the block, so the two are replaced together.
    cells_.reset(block);
    rows_.reset(table);
    cellCount_ = static_cast<std::size_t>(nx) * ny;
    header_.Xdim = static_cast<std::uint16_t>(nx);
    header_.Ydim = static_cast<std::uint16_t>(ny);
    // Only the first value of each cell moves into a new block.
    header_.Vals = 1;
    return 1;
}

// Builds a thinned copy and saves that; this grid keeps its own cells and header. With an empty
// path nothing is written and the result is 1.
int QZ_Dem::DecimateToFile(int k, std::string path) {
    if (k <= 1)
        return path.empty() ? 1 : Save(path, 0);
    DemHeader h = header_;
    // The division drops the remainder: 100 columns with k = 3 give 33, the last one read from
    // column 1 + 32 * 3 = 97.
    h.Xdim = static_cast<std::uint16_t>(header_.Xdim / k);
    h.Ydim = static_cast<std::uint16_t>(header_.Ydim / k);
    h.Res = static_cast<std::int16_t>(header_.Res * k);
    h.Comp = 0;
    h.Vals = 1;
    QZ_Dem thinned;
    if (!thinned.Create(&h) || !rows_)
        return path.empty() ? 1 : 0;
    // The value taken is the middle cell of each k by k block, not a mean: for k = 3, thinned row
    // 2 comes from row 7 of rows 6 to 8.
    for (int i = 0; i < h.Ydim; ++i)
        for (int j = 0; j < h.Xdim; ++j)
            thinned.rows_[i][j] = rows_[k / 2 + i * k][k / 2 + j * k];
    if (path.empty())
        return 1;
    // A byte count other than 1, 2 or 4 is passed as 0, the kind the unthinned save above uses.
    const int kind = (h.Bytes == 1 || h.Bytes == 2 || h.Bytes == 4) ? h.Bytes : 0;
    return thinned.Save(path, kind);
}

// Takes the cell at the truncated position, without interpolation, so new heights are always
// existing ones. The bounds stay, since the same area is only divided differently.
int QZ_Dem::Resample(int nx, int ny) {
    if (!HasCells(*this) || nx <= 0 || ny <= 0 || nx > kMaxSide || ny > kMaxSide)
        return 0;
    // Going from 100 rows to 40 gives ry = 2.5, so new row 3 reads old row 7 and the last, 39,
    // reads row 97. A ratio below 1 repeats rows.
    const double ry = static_cast<double>(header_.Ydim) / ny;
    const double rx = static_cast<double>(header_.Xdim) / nx;
    float* block = NewBlock(nx, ny);
    if (!block)
        return 0;
    for (int j = 0; j < ny; ++j) {
        const float* from = rows_[static_cast<int>(ry * j)];
        for (int k = 0; k < nx; ++k)
            block[static_cast<std::size_t>(j) * nx + k] = from[static_cast<int>(k * rx)];
    }
    // Res follows the row ratio alone: going from 100 rows to 50 doubles it, whatever happens to
    // the columns.
    const std::int16_t res = static_cast<std::int16_t>(ry * header_.Res);
    if (!AdoptCells(block, nx, ny))
        return 0;
    header_.Res = res;
    return 1;
}

// The window is half open: c1 and r1 are the first column and row left out, so (10, 0, 20, 5)
// keeps 10 by 5 cells. Rows count northward from the south edge.
int QZ_Dem::CropCells(int c0, int r0, int c1, int r1) {
    // Windows outside the grid, or empty, are refused.
    if (!HasCells(*this) || c0 < 0 || r0 < 0 || c1 <= c0 || r1 <= r0 || c1 > header_.Xdim ||
        r1 > header_.Ydim)
        return 0;
    const int nx = c1 - c0, ny = r1 - r0;
    float* block = NewBlock(nx, ny);
    if (!block)
        return 0;
    for (int j = 0; j < ny; ++j)
        std::copy_n(rows_[r0 + j] + c0, nx, block + static_cast<std::size_t>(j) * nx);
    // The old sides and the cell size have to be taken now, because AdoptCells overwrites Xdim and
    // Ydim.
    const int oldX = header_.Xdim, oldY = header_.Ydim;
    const float m = (header_.East - header_.West) / oldX;
    const float o = (header_.North - header_.South) / oldY;
    if (!AdoptCells(block, nx, ny))
        return 0;
    // Each edge moves inward by the cells cut there. With West 100, East 110 and 100 columns, m is
    // 0.1; keeping columns 10 to 59 gives West 101 and East 110 - 40 * 0.1 = 106.
    header_.West += c0 * m;
    header_.East -= (oldX - c1) * m;
    header_.South += r0 * o;
    header_.North -= (oldY - r1) * o;
    return 1;
}

// Turns the box into a cell window by truncation and leaves the copying to CropCells.
int QZ_Dem::CropToBox(float west, float east, float south, float north) {
    if (!HasCells(*this))
        return 0;
    const float f = (header_.North - header_.South) / header_.Ydim;
    const float h = (header_.East - header_.West) / header_.Xdim;
    const double rowEnd = std::trunc((north - header_.South) / f);
    const double colEnd = std::trunc((east - header_.West) / h);
    const double row0 = std::trunc((south - header_.South) / f);
    const double col0 = std::trunc((west - header_.West) / h);
    // The comparisons are negated so that a not-a-number is refused too. Truncation lets an edge
    // less than one cell outside pass: -0.4 becomes -0 and 100.4 becomes 100.
    if (!(col0 >= 0) || !(row0 >= 0) || !(colEnd <= header_.Xdim) || !(rowEnd <= header_.Ydim))
        return 0;
    if (!CropCells(static_cast<int>(col0), static_cast<int>(row0), static_cast<int>(colEnd),
                   static_cast<int>(rowEnd)))
        return 0;
    // These replace the bounds CropCells worked out from whole cells, so the header holds the box
    // asked for, which can differ from the kept cells' edges by a fraction of a cell.
    header_.West = west;
    header_.East = east;
    header_.South = south;
    header_.North = north;
    return 1;
}

// Row 0 is the southern row, so the other grid's rows simply follow this grid's own. Only the
// column counts are compared: the caller has to pick a file that adjoins the north edge and shares
// the cell size.
int QZ_Dem::AppendNorth(std::string path) {
    QZ_Dem other;
    other.Open(path, nullptr);
    // A grid whose read failed has no cells to join, whatever its header says.
    if (!HasCells(other) || !HasCells(*this) || other.GetXdim() != header_.Xdim)
        return 0;
    const long ny = static_cast<long>(header_.Ydim) + other.GetYdim();
    if (ny > kMaxSide)
        return 0;
    const int nx = header_.Xdim;
    float* block = NewBlock(nx, ny);
    if (!block)
        return 0;
    // Rows lie back to back, so each grid goes over in one copy: with 100 columns and 50 own rows,
    // the other grid starts at cell 5000.
    const std::size_t own = static_cast<std::size_t>(nx) * header_.Ydim;
    std::copy_n(cells_.get(), own, block);
    std::copy_n(other.GetData(), static_cast<std::size_t>(nx) * other.GetYdim(), block + own);
    if (!AdoptCells(block, nx, static_cast<int>(ny)))
        return 0;
    header_.North = other.GetHeader()->North;
    return 1;
}

// Joining side by side changes the row length, so each new row is put together from one row of
// both grids. As in AppendNorth, position and cell size are the caller's concern.
int QZ_Dem::AppendEast(std::string path) {
    QZ_Dem other;
    other.Open(path, nullptr);
    if (!HasCells(other) || !HasCells(*this) || other.GetYdim() != header_.Ydim)
        return 0;
    const long nx = static_cast<long>(header_.Xdim) + other.GetXdim();
    if (nx > kMaxSide)
        return 0;
    const int ny = header_.Ydim;
    float* block = NewBlock(nx, ny);
    if (!block)
        return 0;
    for (int r = 0; r < ny; ++r) {
        float* to = block + static_cast<std::size_t>(r) * nx;
        std::copy_n(rows_[r], header_.Xdim, to);
        std::copy_n(other.GetRows()[r], other.GetXdim(), to + header_.Xdim);
    }
    if (!AdoptCells(block, static_cast<int>(nx), ny))
        return 0;
    header_.East = other.GetHeader()->East;
    return 1;
}

// Walks over the source cells and paints each where it projects to in the target, scaled by Zs.
// Where cells overlap the later one wins, and the result is 1 even if none landed.
int QZ_Dem::ProjectInto(QZ_Dem* target, const QZ_GeoProj* projection) {
    if (header_.Xdim == 0 || !rows_ || !target || !projection || !target->GetRows())
        return 0;
    int W = target->GetXdim(), H = target->GetYdim();
    const double dx = (header_.East - header_.West) / static_cast<double>(header_.Xdim);
    const double dy = (header_.North - header_.South) / static_cast<double>(header_.Ydim);
    const GeoMapBox* box = projection->GetMapBox();
    const double sx = W / static_cast<double>(box->xSpan);
    const double sy = H / static_cast<double>(box->ySpan);
    // The images of the south-west corner and of a point two cells further in give the size of the
    // painted block. Covering two cells makes neighbouring blocks overlap, so no gaps stay open:
    // cells 1.4 target columns wide give fw = 3.
    Point2D a, b;
    projection->ForwardFromCorner(static_cast<double>(header_.West), static_cast<double>(header_.South), a);
    projection->ForwardFromCorner(header_.West + 2 * dx, header_.South + 2 * dy, b);
    const int fw = static_cast<int>(std::ceil((b.x - a.x) * sx));
    const int fh = static_cast<int>(std::ceil((b.y - a.y) * sy));
    const bool single = fw < 2 && fh < 2;
    const int bw = single ? 1 : std::max(fw, 1), bh = single ? 1 : std::max(fh, 1);
    if (!single) {
        // The reduced limits keep a block that starts inside them within the target. H is also the
        // origin of trd below, so the block starts fh rows lower and ends at the projected point.
        W -= fw;
        H -= fh;
    }
    float** to = target->GetRows();
    for (int r = 0; r < header_.Ydim; ++r) {
        const double lat = header_.South + (r - 0.5) * dy;
        for (int c = 0; c < header_.Xdim; ++c) {
            const float z = rows_[r][c];
            // A void cell is skipped, so the target keeps what it already held there.
            if (z < -29990.0f)
                continue;
            Point2D p;
            projection->ForwardFromCorner(header_.West + (c - 0.5) * dx, lat, p);
            const double tcd = p.x * sx;
            // The negated test also drops a not-a-number. Positions between -1 and 0 pass and
            // truncate to column 0.
            if (!(tcd > -1.0))
                continue;
            // Columns run west to east, so past the right limit the rest of the row is given up.
            // This relies on p.x growing with the longitude.
            if (tcd >= W)
                break;
            const int tc = static_cast<int>(tcd);
            const double trd = H + p.y * sy;
            if (!(trd > -1.0) || trd >= H)
                continue;
            const int tr = static_cast<int>(trd);
            if (tr < 0 || tc < 0)
                continue;
            // The test uses the target's full size, because a negative fw or fh would have widened
            // W or H above.
            for (int j = 0; j < bh; ++j)
                for (int i = 0; i < bw; ++i)
                    if (tr + j < target->GetYdim() && tc + i < target->GetXdim())
                        to[tr + j][tc + i] = z * header_.Zs;
        }
    }
    return 1;
}

// Copies cell for cell without resampling, so both grids need the same cell size. Voids are copied
// like other cells, unlike in ProjectInto.
int QZ_Dem::PasteInto(QZ_Dem* target) {
    if (header_.Xdim == 0 || !rows_ || !target || !target->GetRows())
        return 0;
    const DemHeader& t = *target->GetHeader();
    // Boxes that only touch along an edge do not overlap and are refused.
    if (!(t.East > header_.West && t.West < header_.East && t.North > header_.South &&
          t.South < header_.North))
        return 0;
    const double cx = t.Xdim / static_cast<double>(t.East - t.West);
    const double cy = t.Ydim / static_cast<double>(t.North - t.South);
    // For each axis at most one of the two offsets is above zero. At 10 cells per degree, a source
    // starting one degree east of the target gives tc0 = 10 and sc0 = 0; one degree west gives the
    // reverse.
    const long tc0 = static_cast<long>(std::max(0.0, cx * (header_.West - t.West)));
    const long tr0 = static_cast<long>(std::max(0.0, cy * (header_.South - t.South)));
    const long sc0 = static_cast<long>(std::max(0.0, cx * (t.West - header_.West)));
    const long sr0 = static_cast<long>(std::max(0.0, cy * (t.South - header_.South)));
    const long sc1 = static_cast<long>(std::min<double>(header_.Xdim, cx * (t.East - header_.West)));
    const long sr1 = static_cast<long>(std::min<double>(header_.Ydim, cy * (t.North - header_.South)));
    float** to = target->GetRows();
    // Rounding of the offsets must not carry a row or column past the target's edge.
    for (long r = sr0, tr = tr0; r < sr1 && tr < t.Ydim; ++r, ++tr)
        for (long c = sc0, tc = tc0; c < sc1 && tc < t.Xdim; ++c, ++tc)
            to[tr][tc] = rows_[r][c] * header_.Zs;
    return 1;
}

// Reads into a separate grid first, so a failed read or a variable that is too large leaves both
// this grid and the variable as they were.
int QZ_Dem::LoadIntoVariable(QZ_Var2D* variable, std::string path, int page, double* stamp) {
    if (!variable || !variable->data || variable->rows <= 0 || variable->cols <= 0)
        return 0;
    QZ_Dem read;
    double readStamp = 0.0;
    if (!read.ReadFile(path, nullptr, page, &readStamp) || !read.cells_)
        return 0;
    const bool complex = variable->kind >= 1;
    // The variable's first index runs along x, so its rows count grid columns. The cells are taken
    // in sequence with this length, not the file's Xdim, so the two must agree for the values to
    // line up.
    const std::uint64_t nx = static_cast<std::uint64_t>(variable->rows);
    const std::uint64_t ny = static_cast<std::uint64_t>(variable->cols);
    // A variable larger than what the file holds is refused rather than read past the cells.
    if (nx * ny * (complex ? 2 : 1) > read.cellCount_)
        return 0;
    const float* cells = read.cells_.get();
    std::uint64_t n = 0;
    for (std::uint64_t j = 0; j < ny; ++j)
        for (std::uint64_t i = 0; i < nx; ++i)
            variable->data[i][complex ? 2 * j : j] = cells[n++];
    // The imaginary parts follow as a second full block, and n carries on from the first: a 2 by 3
    // variable takes cells 0 to 5 as real parts and 6 to 11 as imaginary ones.
    if (complex)
        for (std::uint64_t j = 0; j < ny; ++j)
            for (std::uint64_t i = 0; i < nx; ++i)
                variable->data[i][2 * j + 1] = cells[n++];
    // The swap gives this grid the file's cells and leaves the old ones to be freed with the local
    // grid.
    std::swap(header_, read.header_);
    std::swap(cells_, read.cells_);
    std::swap(rows_, read.rows_);
    std::swap(cellCount_, read.cellCount_);
    std::swap(fileName_, read.fileName_);
    std::swap(page_, read.page_);
    if (stamp)
        *stamp = readStamp;
    return 1;
}
