#pragma once
// The elevation grid: one rectangular grid of float values over a longitude/latitude box, described
// by the 512-byte DemHeader (core/grid_header.h) that also heads the native grid file.
//
// Cells: Xdim x Ydim x Vals floats, row after row, row 0 the southern edge, each row west to east; the
// row table covers the first value of every cell (a grid of two values a cell, as complex variables
// save it, holds its second values as a second block of Xdim x Ydim after the first). A value of
// -30000 is a void. After any read Zs is 1.0: every cell is the real value.
//
// Native grid file (little-endian):
//   version 1: the 20 header bytes (Mark1 .. Zs), then the cells; the box may come from the name;
//   versions 2, 3: the 512 header bytes, then page 0, page 1, ...; version 3 with Pages > 1 puts an
//   8-byte float64 stamp before each page. A one-page file written by the variable and model grid
//   writers also carries a stamp: it is told by its size, 512 + 8 + Xdim Ydim Vals Bytes.
//   Plain page: Xdim Ydim Vals values of Bytes (1 uint8, 2 int16, 4 float32, 8 float64) each.
//   Run-length page (Comp > 0, Bytes 1 or 2): (value, count) pairs, uint8 counts 1..251 or int16
//   counts 1..30001. In int16 files a stored value below -29000 reads as a void.
//   A header that claims more cells than the rest of its file can give is refused (a message, no
//   cells allocated): a plain page may have at most 64 times the cells the rest of the file fills
//   (the others read as voids, or zeros), a run-length page at most what its pairs expand to.
//
// Files are read through QZ_UrlFile (a path or an internet address); every writer writes a
// temporary file beside the target and renames it over the target only when the write succeeded.
// Messages go through the prompter (platform/prompt.h).

#include "core/grid_header.h"
#include "core/vector3d.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QZ_GeoPal;
class QZ_GeoProj;
class QZ_MultiVarObj;
class QZ_Pal1C;
class QZ_Pal3C;
class QZ_UrlFile;
class QZ_Rand_Fract_BM;
class QZ_Var2D;
struct DemDrawContext;
struct ImageDesc;
struct MeshViewSettings;
struct PackedDib;
struct ShadeSettings;

// The five terrain-index grids of QZ_Dem::TerrainIndices, owned by the caller: each indexed
// [column][row] with at least Xdim x Ydim entries, values in degrees.
struct TerrainIndexGrids {
    float** positiveOpenness = nullptr;
    float** negativeOpenness = nullptr;
    float** meanOpenness = nullptr;
    float** slope = nullptr;
    float** aspect = nullptr; // atan2(north, east) of the gradient: 0 east, 90 north
};
namespace platform {
class DC;
}

// trunc(v) held to the int16 range; not-a-number gives 0.
std::int16_t TruncToInt16(double v);

class QZ_Dem {
public:
    QZ_Dem();
    virtual ~QZ_Dem();
    QZ_Dem(const QZ_Dem&) = delete;
    QZ_Dem& operator=(const QZ_Dem&) = delete;

    // ---- Virtual operations ----
    // Header zeroed, cells and row table released.
    virtual void Clear();
    // Clear, take the header, then Alloc; Alloc's result.
    virtual int Create(const DemHeader* header);
    // Xdim x Ydim x Vals zeroed cells (Vals taken as 1..10) and the Ydim row starts: 1, or 0 with the
    // header zeroed when they cannot be had (a grid without cells included).
    virtual int Alloc();
    // ReadFile of page 0 without a stamp.
    virtual int Open(const std::string& path, const float* subBox);
    // Kind 1: one-byte cells; 2: two-byte cells, scale from the range; 4: float cells; any other: two
    // byte cells when every cell lies strictly inside -30000 .. 30000, else float. 1 written, 0 not
    // (empty path, no cells, or the file cannot be written).
    virtual int Save(const std::string& path, int kind);

    // ---- Rendering into images (maps/dem_render.cpp) ----
    // 24-bit images of Xdim x Ydim pixels, pixel row r showing grid row r (bottom-up). Each returns a
    // zeroed descriptor for a grid without columns or when the image cannot be had.
    // One pixel per interior cell: white, or the palette's colour at the cell's shade (0.999; with
    // settings the light's shade held to floor .. 0.999, the cell size divided by the exaggeration and
    // every byte times the brightness). Voids (a cell or one of its two northern diagonal neighbours
    // below -29000) are white, black for a grid named "Mandelbrot". Rows 0 and Ydim - 1 repeat their
    // neighbours; columns 0 and Xdim - 1 stay white.
    virtual ImageDesc RenderColor(const QZ_Pal1C* palette, const ShadeSettings* settings);
    // RenderColor through a three-channel palette: hue 0 .. 360 over Zmin .. Zmax.
    virtual ImageDesc RenderRelief();
    // The red-cyan stereo pair of RenderColor: each pixel of column j + 30 takes blue and green from
    // t pixels to the right and red from t pixels to the left, t = z Zs 30 / (Zmax - Zmin) held to
    // -30 .. 29. Columns 0 .. 29 and the last row stay black.
    virtual ImageDesc RenderShade(const QZ_Pal1C* palette, const ShadeSettings* settings);

    // ---- Reading ----
    // The path's ending (case ignored) chooses the reader: "ASC", "FLT", "HGT", "DEM", "NC", "TIF",
    // "GRD", "IMG" in that order (only the NC, GRD and IMG readers use the sub-box); any other path is
    // a native grid file. page: the page of a multi-page file, negative for the last; a page beyond
    // the last is refused. stamp (may be null): the page's stamp, 0 when the file has none.
    // 1 read; 0 when the file does not open, is not a grid file, the page does not exist, the file
    // cannot give the cells its header claims (above) or the cells cannot be allocated (the header
    // zeroed for bad marks, cells the file cannot give and allocation failure).
    int ReadFile(const std::string& path, const float* subBox, int page, double* stamp);
    // Header zeroed, then ReadDemHeader into it; its result.
    int ReadHeader(const std::string& path);
    // The next page of the grid's own file, after the last one the first; its stamp.
    double NextPage();
    // The native file without scale, void mapping, run-length or pages: 1, or 0 when the file does
    // not open, cannot give the cells its header claims or the cells cannot be allocated. Zs stays as
    // read.
    int ReadPlain(const std::string& path);

    // Px0, Py0, Px1, Py1 (projected box about its centre, metres, transverse Mercator on WGS 84 with
    // the central meridian from the centre longitude) and Res (projected width / Xdim) of the box.
    static void SetProjection(DemHeader* header);

    // ---- Writing the native file (version 3) ----
    int WriteU8(const std::string& path);
    int WriteI16(const std::string& path, int rangeFlag);
    int WriteI16Raw(const std::string& path);
    int WriteFloat(const std::string& path, int rangeFlag);
    // Run-length form of Bytes 1 or 2 into the grid's file name; when the pairs take more room than
    // the plain cells, plain cells of that size. 1 written, 0 when the file cannot be written.
    int WriteCompressed();
    // The header in place at the start of the grid's file (a version-1 file is written again whole);
    // the file's own z scale is kept, since its cells are stored in it. 1, or 0 when the file cannot
    // be opened.
    int RewriteHeader();
    int Resave();

    // ---- GeoTIFF (16-bit signed samples, geographic WGS 84) ----
    // 1 read; 0 when the file or its GeoTIFF directory cannot be opened, the image's samples would
    // take more than 64 times the file's bytes (4096 times compressed; a message) or the cells cannot
    // be had.
    int ReadGeoTiff(const std::string& path);
    // 1 written; 0 when the file cannot be written or the grid has no cells.
    int WriteGeoTiff(const std::string& path);

    // ---- Grids of other programs (ReadFile picks them by the ending) ----
    // Each clears the grid first; 1 read, 0 when the file or its text header does not open, the
    // sizes it states do not fit the header or the file, or the cells cannot be had. Sub-box: east,
    // west, north, south in degrees, cut to the source; null for the reader's default box. The
    // raw-value and PDS readers thin large boxes to at most GetLargestSide() cells a side.
    // ESRI ASCII grid: corner and cell size in degrees, or metres from (135 E, 36 N) in zone 53
    // when nrows x cellsize exceeds 180.
    int ReadAsc(const std::string& path);
    // ESRI float grid with its ".hdr" text header (tried as "hdr" and "HDR").
    int ReadFlt(const std::string& path);
    // SRTM tile of 1201 or 3601 a side named like N35E139; void cells stay -32768.
    int ReadHgt(const std::string& path);
    // GTOPO30 tile with its ".hdr" text header.
    int ReadGtopo30(const std::string& path);
    // Global 30-arc-second grid (612 header bytes, 21600 x 43200 big-endian int16); default box 90 to
    // 150 east, 0 to 50 north; never thinned.
    int ReadNc(const std::string& path, const float* subBox);
    // Global raw-value grid: 86401 x 43201 big-endian float32, or for names containing "short" a
    // 24-byte header (int32 columns, rows; float32 west, east, south, north) and int16 cells, in
    // the last bytes of the file, rows south to north.
    int ReadGrd(const std::string& path, const float* subBox);
    // PDS image of big-endian int16 lines, northern first, with its ".lbl" label.
    int ReadPdsImg(const std::string& path, const float* subBox);

    // ---- Resampling, cropping and joining ----
    // Every k-th cell from half a step in (Res x k) saved with the kind of Bytes; k <= 1 saves the
    // grid unchanged. An empty path writes nothing and gives 1.
    int DecimateToFile(int k, std::string path);
    // The cell at or below each scaled position; the box stays, Res scales with the rows. 0 for
    // sizes of no cells or a grid without cells.
    int Resample(int nx, int ny);
    // Columns c0 .. c1 - 1 and rows r0 .. r1 - 1 (row 0 south), the box moved to their edges. 0 and
    // nothing changed unless 0 <= c0 < c1 <= Xdim and 0 <= r0 < r1 <= Ydim.
    int CropCells(int c0, int r0, int c1, int r1);
    // The cells of the box, the box itself as the new edges; 0 and nothing changed when the box
    // does not lie in the grid.
    int CropToBox(float west, float east, float south, float north);
    // The other grid file's rows on top (same width) or its columns to the east (same height). 0 and
    // nothing changed when the sizes differ, the other grid has no cells or memory is short.
    int AppendNorth(std::string path);
    int AppendEast(std::string path);
    // Valid cells into the target, whose sizes span the projection's map box.
    int ProjectInto(QZ_Dem* target, const QZ_GeoProj* projection);
    // The cells that overlap an (equally fine) target; 0 when the grids do not overlap strictly.
    int PasteInto(QZ_Dem* target);
    // Reads the file into this grid and the variable (first index along the rows; complex: the
    // second block of values into the imaginary parts). 0, grid and variable unchanged, when the
    // variable has no table, the read fails or the variable holds more values than the file.
    int LoadIntoVariable(QZ_Var2D* variable, std::string path, int page, double* stamp);

    // ---- Cleaning and smoothing (in place) ----
    // Void cells (not above -29990) take the mean of their valid neighbours: the west and east
    // columns, the south and north rows, then the interior with four neighbours; corners never.
    // With a path the grid is then saved (kind 0) and that is the result; else 1.
    int FillVoids(std::string path);
    // The same for interior cells from their row or column neighbours only.
    int FillVoidsAlongRows(std::string path);
    int FillVoidsAlongColumns(std::string path);
    // FillVoids' passes over the valid cells, each replaced by its neighbours' mean. 0 for fewer
    // than 10 columns.
    int SmoothValidCells();
    // Edge cells more than 100 from their inner neighbour take its value. 0 for fewer than 10
    // columns.
    int FixEdgeSpikes();
    // Interior cells below all eight neighbours are raised to the lowest, pass after pass until
    // none is raised; the count of the first pass (0 for fewer than 10 columns).
    int FillPits();
    // The least-squares tensor-product B-spline of k coefficients and the order in each direction
    // (uniform knots over Px0 .. Px1 and Py0 .. Py1, voids taken as values) replaces the cells. 0
    // without columns; 1 otherwise, the cells unchanged when the fit cannot be made.
    int SmoothSpline(int k, int order);
    // Zmin, Zmax over the cells not below -29900 (from 1e10 and -1e10), times Zs. 0 without cells.
    int UpdateZRange();
    // Range of the block (cells inside the grid, not below -29900, times Zs) through the outputs;
    // 1 all land (smallest above 0.01), 2 all sea, 3 coast, 0 otherwise or without cells.
    int ClassifyBlock(int c0, int r0, int w, int h, float* smallest, float* largest);

    // ---- Outputs for other tools (1 written, 0 when the file cannot be written) ----
    // Box, sizes and range lines, then every cell with "%8.1f ", row 0 (south) first.
    int WriteSummary(const std::string& path);
    // Mesh file, little-endian: int16 1, int32 n, n vertices (x, y, z float32; vertex k is cell k);
    // optionally int16 2, int32 n, n colours of three bytes (the palette's, else the image's pixels);
    // int16 3, int32 t, t triangles of three int32 vertex indices over the valid cells.
    int WritePoints(const std::string& path, const ImageDesc* image, const QZ_Pal3C* palette);
    // int16 11, width, height, then the rows top first of three bytes a pixel, lowest first.
    int WriteImageRaw(const ImageDesc& image, const std::string& path);
    // A KML 2.2 ground overlay of the grid's box naming the picture beside the file (map.kml:
    // map.jpg); the description is escaped for XML.
    int WriteKml(const std::string& path, const std::string& description);

    // ---- Spectra and histogram (maps/dem_spectra.cpp); 1, or 0 for a grid without columns ----
    // Bins of NiceFloor((ceil Zmax - floor Zmin) / 100) from floor Zmin: column 0 the bin centres,
    // column 1 the share of the cells in each bin (cells outside floor Zmin .. ceil Zmax are not
    // counted).
    int ElevationHistogram(QZ_MultiVarObj* table);
    // Mean power spectra (|X|^2 / N) of every fourth row and every fourth column, both padded with
    // zeros to the power of two N >= max(Xdim, Ydim): column 0 the frequency along the rows, 1 PSD_x
    // (rows), 2 PSD_y (columns), 3 the frequency down the columns, in cycles per metre ((k + 1) / (N
    // spacing) for bin k). Spacings: (East - West) 110000 cos(mid-latitude) / Xdim along the rows,
    // (North - South) 110000 / Ydim down the columns.
    int MeanLinePsd(QZ_MultiVarObj* table);
    // log10 of the two-dimensional power spectrum over its zero-frequency power, every P-th
    // frequency of the first quadrant (P a power of two >= 2 that leaves at most 512 a side): table
    // column kx / P + 1, row ky / P; column 0 the frequencies down the columns, the column axis those
    // along the rows (the spacings of MeanLinePsd).
    int Psd2D(QZ_MultiVarObj* table);

    // ---- Sampling, profiles and flow paths (maps/dem_sampling.cpp) ----
    // The cell under the point (the east edge inside, the north edge not): 1 with its value, 0 with
    // value 0 outside or for grids of fewer than 10 columns.
    int ValueAt(double lon, double lat, float* value) const;
    // ValueAt of the projected point (relative to the projection's centre); 0 outside.
    float ValueAtXY(float x, float y, float unused, const QZ_GeoProj* projection) const;
    // n values (0 outside) at equal steps from the first projected point to the second, both
    // included; the steps are taken along the three-dimensional line. Returns n.
    int SampleLine(float x0, float y0, float z0, float x1, float y1, float z1, double* values, int n,
                   const QZ_GeoProj* projection) const;
    // Smallest, largest and mean of the valid cells (not below -29900, times Zs) of the projected
    // rectangle about (x, y): 1, or 0 when the rectangle leaves the grid. Without valid cells the
    // mean is not a number and smallest and largest stay 1e10 and -1e10.
    int BoxStatistics(const QZ_GeoProj* projection, double x, double y, float halfWidth, float halfHeight,
                      float result[3]) const;
    // The south-north profiles of the box (projected thousandths about the projection's centre) as
    // table columns 1.., column 0 the row numbers from 1; within the table's present size (never
    // resized). 1, or 0 when the box leaves the grid, the grid has no columns or the table no shape.
    int ProfilesToTable(const QZ_GeoProj* projection, double x0, double x1, double y0, double y1,
                        QZ_MultiVarObj* table);
    // The cells along the polyline (longitude, latitude), one a cell, each segment from its first
    // point up to its second: column 0 the sample's position along the line, column 1 the value. Samples
    // outside the grid are left out. 1, or 0 for a grid without columns.
    int PolylineProfile(const std::vector<Point2D>& polyline, QZ_MultiVarObj* table);
    // The path of steepest descent from the polyline's first point over unvisited cells, until no
    // neighbour descends, a visited one is clearly lower or the border ring is reached: rows of L
    // (50 a straight, 70.71 a diagonal step), column, row and value. 1, or 0 for a grid without
    // columns, an empty polyline or a start outside the grid.
    int FlowPath(const std::vector<Point2D>& polyline, QZ_MultiVarObj* table);

    // ---- Openness, slope and aspect (maps/dem_terrain_index.cpp) ----
    // The zenith angle of the highest horizon (phi = 90 - atan G) and the nadir angle of the lowest
    // (psi = 90 + atan g) of a profile: h[0] the cell's height, h[i] and d[i] height and distance i cells
    // away, G and g the largest and smallest (h[i] - h[0]) / d[i] from -90 and 90.
    static void HorizonAngles(const float* h, const float* d, int n, float* phi, float* psi);
    // The five index grids of the interior cells above -29000 (voids keep what the grids held):
    // openness from the eight profiles of radius / cell size cells that fit in the grid (the mean
    // over those taken), the height differences over cell size / f; slope and aspect from the
    // central differences over two cells. Nothing for a grid without columns.
    void TerrainIndices(TerrainIndexGrids* result, float radius, float f);

    // ---- Header text and tiles ----
    // Thirteen "key\tvalue\r\n" lines: Ver=, Comp=, Xdim=, Ydim=, West=, East=, North=, South=, Res=,
    // Zs=, Zmin=, Zmax=, Pages=. Returns 1.
    int HeaderToText(std::string& text) const;
    // "W=%f E=%f S=%f N=%f". Returns 1.
    int BoxText(std::string& text) const;
    // The float after the first occurrence of the key in the text goes to the field the key names
    // (case ignored): West=, East=, North=, South=, Res=, Zs=, Zmin=, Zmax=, Pages=. A key the text
    // lacks, or another key, changes nothing. Returns 1.
    int ParseHeaderValue(const char* key, const char* text);
    // nTx x nTy tile files of the native format (version 2, plain cells) beside the grid's file, named
    // after their south-west corner ("N35E138.lem"; latitude and longitude by the floor of the edges).
    // A grid whose file name begins with N or S takes its box from that name, one degree per tile.
    // 1, or 0 when a tile cannot be written (the tiles before it remain).
    int WriteLemTiles(int nTx, int nTy);

    // ---- Synthetic terrain (maps/dem_terrain.cpp) ----
    // A new grid "Geometry Terrain" of nx x ny cells (ny 0: nx) over the box (east, west, north, south),
    // Zmin -a, Zmax a, then FillTerrain; its result.
    int CreateTerrain(QZ_Rand_Fract_BM* source, double a, const float* box, int nx, int ny, int correlated);
    // The cells from a fractional Brownian surface of the source's Hurst exponent and amplitude a, or
    // (correlated) from a spatially correlated field with a uniform amplitude -a .. a and the source's
    // fractal correlation, over the smallest power of two n >= 2 that covers both sides. The projected
    // box is set first: the field's correlation length is a tenth of its north-south extent. Returns 1.
    int FillTerrain(QZ_Rand_Fract_BM* source, double a, int correlated);
    // "Geometry Terrain (Mandelbrot)": 1000 log10 of the escape count of the kind (2, 3, 4 Mandelbrot
    // powers, any other Julia) over the window (re min, re max, im min, im max; null -2, 2, -2, 2); a
    // count of 0 gives -infinity. nx, ny >= 2. Returns 1.
    int CreateFractalTerrain(const float* box, const double* window, int nx, int ny, int kind);

    // ---- Drawing onto a map (maps/dem_draw.cpp) ----
    // Every cell is a filled rectangle at its projected place, in logical units x origin +
    // scale x projected metres; the surface's background colour is white afterwards. The cell
    // drawings "in box" and DrawShadedCellsHsv place the map box's north-west corner at the origin
    // (QZ_GeoProj::ForwardFromCorner), DrawHueShaded and DrawShaded the grid's centre.
    // Interior cells shaded by the normal under the light (exaggeration and light of the settings;
    // cells with a void, below -29000, at them flat), coloured by the three-variable scale's Color3
    // (value, 0.5, shade), one and a half cells wide; the last one of each row drawn again twice as
    // wide. 1, or 0 when the grid has no columns or an argument is missing.
    int DrawShadedCellsHsv(platform::DC& dc, int xOrigin, int yOrigin, const QZ_GeoProj* projection,
                           float scale, const QZ_Pal3C* palette, const ShadeSettings* settings);
    // Interior nodes, coloured by QZ_Pal3C::HueColor at the shade (not below 0.1), 20 units of
    // overlap. 1, or 0 without a surface, projection or three-variable palette.
    int DrawHueShaded(DemDrawContext context);
    // The same coloured by the palette's ValueToColor at the shade held to 0.1 .. 0.999.
    int DrawShaded(DemDrawContext context);
    // DrawShaded through a memory picture of the map box (its north-west corner at the origin,
    // the grid where DrawCellsInBox puts it), drawn onto the surface. 1, or 0 as DrawShaded.
    int DrawShadedViaBitmap(DemDrawContext context);
    // The cells of the map box (not below -29900), coloured by the palette's ValueToColor. 1, or 0
    // when the grid has no columns, no column lies in the box or an argument is missing.
    int DrawCellsInBox(platform::DC& dc, int xOrigin, int yOrigin, const QZ_GeoProj* projection, float scale,
                       const QZ_Pal1C* palette, const ShadeSettings* settings);
    // The same, each cell the legend entry of its value's integer part (black outside the legend).
    int DrawLegendCellsInBox(platform::DC& dc, int xOrigin, int yOrigin, const QZ_GeoProj* projection,
                             float scale, const QZ_GeoPal* palette, const ShadeSettings* settings);
    // The elevations along the segment as a polyline of distance (x) against height x scale x Zs
    // (y) from the origin, one point a cell; points off the grid are left out. 1, or 0 when the grid
    // has no columns or no projection is given.
    int DrawProfile(platform::DC& dc, int xOrigin, int yOrigin, const QZ_GeoProj* projection, float scale,
                    double lon0, double lat0, double lon1, double lat1);

    // ---- Access ----
    DemHeader* GetHeader() { return &header_; }
    const DemHeader* GetHeader() const { return &header_; }
    float* GetData() { return cells_.get(); }
    float** GetRows() { return rows_.get(); }
    const float* const* GetRows() const { return rows_.get(); }
    int GetXdim() const { return header_.Xdim; }
    int GetYdim() const { return header_.Ydim; }
    // Cells the block holds.
    std::size_t GetCellCount() const { return cellCount_; }
    const std::string& GetFileName() const { return fileName_; }
    int GetPage() const { return page_; }
    int GetLargestSide() const { return largestSide_; }

protected:
    // Grid files of other formats, chosen by ReadFile from the name's ending.
    enum class ForeignFormat { None, Asc, Flt, Hgt, Dem, Nc, Tif, Grd, Img };
    static ForeignFormat ForeignFormatOf(const std::string& path);
    int ReadForeign(ForeignFormat format, const std::string& path, const float* subBox);

    struct Release {
        void operator()(void* p) const;
    };

    int page_ = 0;
    int largestSide_ = 4096;
    DemHeader header_;
    std::unique_ptr<float[], Release> cells_;
    std::unique_ptr<float*[], Release> rows_;
    std::size_t cellCount_ = 0;
    std::string fileName_;

private:
    // The block (nx x ny, released on failure) with a new row table replaces the cells; 0 when the
    // table cannot be had, the grid unchanged.
    int AdoptCells(float* block, int nx, int ny);
    int FillVoidsBetween(int dr, int dc, const std::string& path);
    // The header of a foreign grid, its cells allocated and the file name kept; 0 (header zeroed)
    // when the cells cannot be had.
    int TakeForeignHeader(const DemHeader& h, const std::string& path);
    // A whole tile of Xdim x Ydim int16 cells from the file's position, north row first, under the
    // preset range (then narrowed to the valid cells); 0 when the cells cannot be had.
    int ReadInt16Tile(DemHeader h, const std::string& path, QZ_UrlFile& url, bool bigEndian);
    int ReadNative(const std::string& path, int page, double* stamp);
    // Cells of one page from the stream's position, n values of the header's kind.
    void ReadCells(QZ_UrlFile& file, std::uint64_t n);
    // The header copy, then every cell in the form of bytes (1, 2 or 4; two-byte cells times factor).
    int WriteNative(const std::string& path, const DemHeader& copy, int bytes, float factor);
    // n values the writers take: Xdim Ydim Vals, 0 when the block does not hold them.
    std::uint64_t StoredCellCount() const;
};

// The header of a grid file without its cells: the native version (1 to 3), the GeoTIFF or ESRI
// ASCII header reader's result for names ending in "TIF" or "ASC", 0 on failure (header zeroed).
int ReadDemHeader(const std::string& path, DemHeader* header);
// The six header lines of an ESRI ASCII grid as ReadAsc takes them: 3, or 0 when the file does not
// open.
int ReadAscHeader(const std::string& path, DemHeader* header);
// The header of a GeoTIFF of at least 16 bits a sample: 3, or 0 (with a message when the file opens
// but is not such a GeoTIFF).
int ReadGeoTiffHeader(const std::string& path, DemHeader* header);

// Darkens the pixels of a 24-bit bottom-up map bitmap over the view projection's map box by the shade
// of the grid cell under each (the settings' light, the cell size divided by the exaggeration, held
// to 0.001 .. 0.999). Nothing when the view's shading is off, the bitmap is not a 24-bit one or no
// pixel row or column falls on the grid's interior.
void ShadeDibWithGrid(PackedDib* dib, const QZ_Dem* grid, const MeshViewSettings* view,
                      const ShadeSettings* settings);
