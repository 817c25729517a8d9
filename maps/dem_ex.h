#pragma once
// The paged grid: a stack of pages over one box, each page Xdim x Ydim floats (times Vals
// components) with its own 88-byte record (label, stamp, valid range, no-data marker).
//
// Paged native file (little-endian):
//   header   512 bytes, the DemHeader of core/grid_header.h (version 1: only its first 20 bytes)
//   page p   the 88-byte DemPageMeta when Title contains "meta_struct" (record form), otherwise an
//            8-byte float64 stamp (stamp form); then Vals planes of Ydim rows (south first) of Xdim
//            cells (west first) of Bytes bytes: 8 float64, 4 float32 or 2 int16, times Zs.
//
// DemPageMeta (88 bytes):
//   offset  0  char[64]  PageText     zero-terminated label (at most 63 characters)
//   offset 64  float64   PageStamp    time or parameter value
//   offset 72  float32   PageMin      smallest valid value
//   offset 76  float32   PageMax      largest valid value
//   offset 80  float32   PageNoData   no-data marker
//   offset 84  4 bytes   reserved     zero
//
// Frame file (".lm3", any case; read only):
//   offset  0 int16 20; 2 int16 37; 4 int16 version; 6 int16 unused; 8 uint16 Xdim; 10 uint16 Ydim;
//   12 int16 frames; 14 int16 unused; version 2 on: 16 float32 dx, 20 float32 dy, 24 float32 dt;
//   then the frames (16 or 28 on), each Ydim rows of Xdim uint16 values, row 0 first.
//
// Planes are addressed plane[x][y]; page p, component k is plane p x Vals + k.

#include "core/buffer.h"
#include "maps/dem.h"
#include "plot/image_kit.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QZ_UrlFile;
class QZ_Pal1C;
class QZ_Rand_Fract_BM;
class QZ_Rand_SpatialCorrelated;

inline constexpr int kDemPageMetaSize = 88;
inline constexpr int kDemPageTextSize = 64;

struct DemPageMeta {
    char PageText[kDemPageTextSize] = {};
    double PageStamp = 0.0;
    float PageMin = 0.0f;
    float PageMax = 0.0f;
    float PageNoData = 0.0f;
    std::uint32_t Reserved = 0;
};

// The 88 record bytes, field by field.
void StoreDemPageMeta(const DemPageMeta& meta, unsigned char* out);
// Decodes 88 bytes; the text always ends in a zero byte.
void LoadDemPageMeta(const unsigned char* bytes, DemPageMeta& meta);

class QZ_DemEx : public QZ_Dem {
public:
    QZ_DemEx();
    ~QZ_DemEx() override;

    // ---- Virtual operations (slots 0 and 1 overridden, 8 to 10 new) ----
    // Planes, work grids, page records and page variable released; header zeroed.
    void Clear() override;
    // Clear, take the header, allocate Pages records, the page variable, work grids A and B (Xdim x
    // Ydim) and Pages x Vals planes. 1, or 0 with the header zeroed when they cannot be had.
    int Create(const DemHeader* header) override;
    // A name ending in "lm3" (any case) goes to ReadFrames. 1 read; 0 when the file does not open,
    // a read error stops the header ("Error !" or the error's text through the prompter), the file
    // cannot hold the pages its header announces, the cell size is not 2, 4 or 8, or the planes
    // cannot be had (the grid empty in each case). More than 65,536,000 cells over all pages are
    // read thinned by two in both directions.
    virtual int ReadPages(const std::string& path);
    // kind 4 or more: float32 cells, below 4: int16 cells with the multiplier from the range. Pages
    // first .. last when last > first (cut to the grid's pages), otherwise all. The pages go to a
    // temporary file beside the target, which replaces it only when the whole write succeeded; the
    // grid takes the path and the written header fields then. 1 written; 0, the old file and the grid
    // as they were, when the file cannot be created or written (a full disk), the page range is empty
    // after the cut, or int16 cells are asked of a grid whose Zmin or Zmax is not finite.
    virtual int WritePages(const std::string& path, int kind, int first, int last);
    // WritePages of the grid's own file, float cells, all pages.
    virtual int ResavePages();

    // The frame file: 1, or 0 when it does not open, its marks are not 20 and 37, it has no frames,
    // or it cannot hold the frames it announces (header zeroed).
    int ReadFrames(const std::string& path);

    // ---- Grids without a paged file (Vals 1, Ver 3; "Geometry Terrain" grids hold the x
    // coordinate, the y coordinate and the height of every node in pages 0, 1 and 2) ----
    // Zeroed pages over the box, name and title cut to 63 characters: Create's result.
    int CreateGrid(float west, float east, int columns, float south, float north, int rows, float lowest,
                   float highest, int pages, const char* name, const char* title);
    // One page from a text file of '<' header lines (x, y and z axes: min=, max=, elt=, scl=), one
    // line that is skipped, then "x y z" points binned into cells, voids filled (up to 10 passes of
    // the mean of the valid neighbours), the best-fitting plane removed. 1 read; 0 when the file does
    // not open, or when its axes give no cells or more than 65535 in a direction (a cell width of 0
    // or below, a maximum not above the minimum, a value that is not a finite number).
    int ReadPointFile(const std::string& path);
    // Three-page terrains over a fixed box: heights from the correlated field, or from a fractional
    // Brownian surface as (s + 1) x 1000 held to 0 .. 8000. 1, or 0 when the sizes give no cells or
    // the planes cannot be had.
    int SynthCorrelated(QZ_Rand_SpatialCorrelated* generator, float width, int columns, float height,
                        int rows);
    int SynthFractal(QZ_Rand_Fract_BM* generator, double scale, double hurst, double width, int columns,
                     double height, int rows);
    // Over the projected map box (the twelve floats of QZ_GeoProj::GetMapBox: east, west, north,
    // south, x span, y span, x0, x1, y0, y1, value minimum, maximum), heights held to the value range.
    int SynthFractalBox(QZ_Rand_Fract_BM* generator, double scale, double hurst, const float* mapBox,
                        int columns, int rows);

    // ---- Page images ----
    // Page a in a new 24-bit image of Xdim x Ydim pixels (pixel row 0 = grid row 0, rows padded to
    // four bytes, blue, green, red), coloured by the palette at brightness 1, or, for b >= 0, at the
    // brightness (page b - lo) / (hi - lo) held to 0 .. 1. A zeroed descriptor for an empty grid, a
    // page a or b that does not exist, no palette, or an image that cannot be had.
    ImageDesc RenderPage(int a, const QZ_Pal1C* palette, int b, float lo, float hi) const;
    // The grid view's form: the same image into out, lo given as an integer.
    void RenderPage(ImageDesc& out, int a, const QZ_Pal1C* palette, int b, int lo, float hi) const;

    // A page outside 0 .. Pages - 1 is ignored.
    void SetPageMeta(int page, double minValue, double maxValue, double noData, double stamp,
                     const char* text);
    // The page copied into work grid A (B) and the page variable renamed and re-ranged; the page
    // variable, or null (nothing changed) for a page outside 0 .. Pages - 1.
    QZ_Var2D* SelectPageA(int page);
    QZ_Var2D* SelectPageB(int page);

    int GetPageCount() const { return header_.Pages; }
    // The plane of the page's first component, rows [x][y]; null for a page that does not exist.
    float** GetPage(int page);
    const float* const* GetPage(int page) const;
    // The page's record; null for a page that does not exist.
    DemPageMeta* GetPageMeta(int page);
    DemPageMeta* GetPageMetas() { return metas_.empty() ? nullptr : metas_.data(); }
    QZ_Var2D* GetPageVar() { return var_.get(); }
    double** GetWorkA() { return workA_.get(); }
    double** GetWorkB() { return workB_.get(); }
    int GetPageA() const { return page_; }
    int GetPageB() const { return pageB_; }
    bool HasPage(int page) const;

private:
    int ReadPagesBody(QZ_UrlFile& url, const std::string& path);
    int ReadFramesBody(QZ_UrlFile& url);
    void AttachPageVar(const std::string& name);
    QZ_Var2D* SelectPage(int page, double** work, int& index);
    int PlaneCount() const;
    int CreateTerrainHeader(int columns, int rows, float west, float south, float east, float north,
                            float zmin, float zmax);

    int pageB_ = 0;
    float*** planes_ = nullptr;
    int planeCount_ = 0;
    Array2DBuffer<double> workA_;
    Array2DBuffer<double> workB_;
    std::vector<DemPageMeta> metas_;
    std::unique_ptr<QZ_Var2D> var_;
};
