// Elevation grids of other programs: ESRI ASCII and float grids, SRTM and GTOPO30 tiles, the global
// 30-arc-second grid, global raw-value grids and PDS images.
//
// The sizes the float, GTOPO30, raw-value and PDS headers state are checked against the file's
// length before any cell is allocated, so a damaged header fails instead of asking for gigabytes. Offsets are
// 64-bit: the default raw-value grid alone is 14.9 GB.

#include "maps/dem.h"
#include "maps/dem_internal.h"

#include "core/byte_order.h"
#include "core/paths.h"
#include "core/text_scan.h"
#include "core/url_file.h"
#include "maps/geo_proj.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr float kVoid = -30000.0f;
constexpr int kMaxSide = std::numeric_limits<std::uint16_t>::max();

bool SideFits(long long n) {
    return n > 0 && n <= kMaxSide;
}

// Header fields every reader sets alike.
void PlainGridFields(DemHeader& h, int ver, int bytes) {
    h.Mark1 = kGridMark1;
    h.Mark2 = kGridMark2;
    h.Ver = static_cast<std::int16_t>(ver);
    h.Bytes = static_cast<std::int16_t>(bytes);
    h.Comp = 0;
    h.Zs = 1.0f;
    h.Pages = 1;
    h.Vals = 1;
}

// The path with its last three characters replaced by the ending, tried as given and in upper case.
QZ_TextFile* OpenSidecar(QZ_UrlFile& url, const std::string& path, const char* ending, unsigned flags) {
    if (path.size() < 3)
        return nullptr;
    const std::string stem = path.substr(0, path.size() - 3);
    if (QZ_TextFile* f = url.Open(stem + ending, flags))
        return f;
    std::string upper = ending;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return url.Open(stem + upper, flags);
}

// A binary grid file and its text sidecar (the name with another ending).
struct SidecarPair {
    QZ_UrlFile data, text;
    QZ_TextFile* file = nullptr;
    QZ_TextFile* sidecar = nullptr;

    // False when either does not open.
    bool Open(const std::string& path, const char* ending) {
        file = data.Open(path, kOpenRead | kOpenBinary);
        sidecar = file ? OpenSidecar(text, path, ending, kOpenRead) : nullptr;
        return sidecar != nullptr;
    }
};

std::int64_t LengthOf(QZ_TextFile* file) {
    return file ? file->GetLength() : -1;
}

// n int16 values from the file's position, big- or little-endian, into floats; the values a short
// read misses are left as they were.
void ReadInt16Row(QZ_UrlFile& url, std::vector<unsigned char>& buffer, float* out, std::size_t n,
                  bool bigEndian) {
    buffer.resize(n * 2);
    const std::size_t got = url.Read(buffer.data(), buffer.size()) / 2;
    for (std::size_t i = 0; i < got; ++i) {
        const std::uint16_t u = bigEndian ? LoadBE16(&buffer[2 * i]) : LoadLE16(&buffer[2 * i]);
        out[i] = static_cast<float>(static_cast<std::int16_t>(u));
    }
}

// The file opened for binary reading with its length; null when it does not open or has no length.
QZ_TextFile* OpenBinary(QZ_UrlFile& url, const std::string& path, std::int64_t& length) {
    QZ_TextFile* file = url.Open(path, kOpenRead | kOpenBinary);
    length = file ? file->GetLength() : -1;
    return length < 0 ? nullptr : file;
}

// The number after the first blank of a header line.
double NumberAfterBlank(const char* line) {
    const char* blank = std::strchr(line, ' ');
    if (!blank)
        return 0.0;
    return std::atof(blank + 1);
}

// The box actually read: the sub-box (east, west, north, south) cut to the source.
struct Box {
    double west, east, south, north;
};

Box Intersect(const float* subBox, const Box& source, const Box& byDefault) {
    if (!subBox)
        return byDefault;
    Box b;
    b.east = std::min<double>(subBox[0], source.east);
    b.west = std::max<double>(subBox[1], source.west);
    b.north = std::min<double>(subBox[2], source.north);
    b.south = std::max<double>(subBox[3], source.south);
    return b;
}

// The part of a thinned cut the raw-value and PDS readers share.
struct Cut {
    long long nc = 0, nr = 0, k = 1, c0 = 0;
};

bool ThinnedCut(const Box& box, const Box& source, long long columns, long long rows, int largestSide,
                Cut& cut) {
    cut.nc = static_cast<long long>(columns * (box.east - box.west) / (source.east - source.west));
    cut.nr = static_cast<long long>(rows * (box.north - box.south) / (source.north - source.south));
    if (cut.nc <= 0 || cut.nr <= 0)
        return false;
    const long long side = std::max<long long>(largestSide, 1);
    cut.k = 1;
    while (std::max(cut.nc, cut.nr) / cut.k > side)
        ++cut.k;
    cut.c0 = static_cast<long long>(columns * (box.west - source.west) / (source.east - source.west));
    return SideFits(cut.nc / cut.k) && SideFits(cut.nr / cut.k);
}

// The header of a cut out of a global grid: version 2, two-byte cells, the preset range.
DemHeader CutHeader(const Box& box, long long xdim, long long ydim) {
    DemHeader h = ZeroDemHeader();
    PlainGridFields(h, 2, 2);
    h.West = static_cast<float>(box.west);
    h.East = static_cast<float>(box.east);
    h.South = static_cast<float>(box.south);
    h.North = static_cast<float>(box.north);
    h.Zmin = -14000.0f;
    h.Zmax = 10000.0f;
    h.Xdim = static_cast<std::uint16_t>(xdim);
    h.Ydim = static_cast<std::uint16_t>(ydim);
    QZ_Dem::SetProjection(&h);
    return h;
}

// How a global grid stores its cells.
enum class CellKind { kInt16LE, kInt16BE, kFloatBE };

std::uint64_t CellBytes(CellKind kind) {
    return kind == CellKind::kFloatBE ? 4 : 2;
}

float DecodeCell(CellKind kind, const unsigned char* p) {
    switch (kind) {
    case CellKind::kInt16LE:
        return static_cast<float>(static_cast<std::int16_t>(LoadLE16(p)));
    case CellKind::kInt16BE:
        return static_cast<float>(static_cast<std::int16_t>(LoadBE16(p)));
    case CellKind::kFloatBE:
        break;
    }
    return LoadBEFloat(p);
}

// A thinned cut out of a global grid of columns x rows cells whose rows run from the north edge down
// (northFirst) or from the south edge up.
struct CutPlan {
    Box box;
    Cut cut;
    long long xdim = 0, ydim = 0;
    long long first = 0; // the source row of the cut's first row from the file's first edge
    long long columns = 0, rows = 0;
    bool northFirst = false;
};

bool PlanCut(const float* subBox, const Box& source, long long columns, long long rows, int largestSide,
             bool northFirst, CutPlan& plan) {
    plan.box = Intersect(subBox, source, source);
    if (!ThinnedCut(plan.box, source, columns, rows, largestSide, plan.cut))
        return false;
    const double height = source.north - source.south;
    plan.first = northFirst ? static_cast<long long>(rows * (source.north - plan.box.north) / height)
                            : static_cast<long long>(rows * (plan.box.south - source.south) / height);
    plan.xdim = plan.cut.nc / plan.cut.k;
    plan.ydim = plan.cut.nr / plan.cut.k;
    plan.columns = columns;
    plan.rows = rows;
    plan.northFirst = northFirst;
    return true;
}

// Every k-th cell of every k-th source row of the cut into out (south row first); rows past the file's
// rows, or that do not read, keep what they had.
void ReadCutRows(QZ_UrlFile& url, QZ_TextFile* file, const CutPlan& plan, std::uint64_t dataStart,
                 CellKind kind, float* const* out) {
    const Cut& cut = plan.cut;
    const std::uint64_t cellBytes = CellBytes(kind);
    const std::uint64_t rowBytes = static_cast<std::uint64_t>(plan.columns) * cellBytes;
    const long long runLength = std::min(cut.nc, plan.columns - cut.c0);
    if (runLength <= 0)
        return;
    std::vector<unsigned char> buffer(static_cast<std::size_t>(runLength) * cellBytes);
    for (long long i = 0; i < plan.ydim; ++i) {
        const long long sourceRow = plan.first + (plan.northFirst ? plan.ydim - 1 - i : i) * cut.k;
        if (sourceRow < 0 || sourceRow >= plan.rows)
            continue;
        const std::uint64_t at = dataStart + static_cast<std::uint64_t>(sourceRow) * rowBytes +
                                 static_cast<std::uint64_t>(cut.c0) * cellBytes;
        if (!file->Seek(static_cast<std::int64_t>(at), SEEK_SET))
            continue;
        const std::size_t got = url.Read(buffer.data(), buffer.size()) / cellBytes;
        float* row = out[i];
        for (long long j = 0; j < plan.xdim && static_cast<std::size_t>(j * cut.k) < got; ++j)
            row[j] = DecodeCell(kind, &buffer[static_cast<std::size_t>(j * cut.k) * cellBytes]);
    }
}

} // namespace

int QZ_Dem::TakeForeignHeader(const DemHeader& h, const std::string& path) {
    header_ = h;
    if (!Alloc())
        return 0;
    fileName_ = path;
    return 1;
}

int QZ_Dem::ReadInt16Tile(DemHeader h, const std::string& path, QZ_UrlFile& url, bool bigEndian) {
    h.Zmin = -14000.0f;
    h.Zmax = 10000.0f;
    SetProjection(&h);
    if (!TakeForeignHeader(h, path))
        return 0;
    std::vector<unsigned char> buffer;
    for (int r = h.Ydim - 1; r >= 0; --r)
        ReadInt16Row(url, buffer, rows_[r], h.Xdim, bigEndian);
    DemValidRange(cells_.get(), cellCount_, header_.Zmin, header_.Zmax);
    return 1;
}

int QZ_Dem::ReadForeign(ForeignFormat format, const std::string& path, const float* subBox) {
    switch (format) {
    case ForeignFormat::Asc:
        return ReadAsc(path);
    case ForeignFormat::Flt:
        return ReadFlt(path);
    case ForeignFormat::Hgt:
        return ReadHgt(path);
    case ForeignFormat::Dem:
        return ReadGtopo30(path);
    case ForeignFormat::Nc:
        return ReadNc(path, subBox);
    case ForeignFormat::Tif:
        return ReadGeoTiff(path);
    case ForeignFormat::Grd:
        return ReadGrd(path, subBox);
    case ForeignFormat::Img:
        return ReadPdsImg(path, subBox);
    case ForeignFormat::None:
        break;
    }
    return 0;
}

namespace {

struct AscHeader {
    int ncols = 0, nrows = 0, nodata = 0;
    bool hasNodata = false;
    double x = 0.0, y = 0.0, cellsize = 0.0;
};

// The six header lines, each with its format, the rest of the line skipped.
void ReadAscLines(std::FILE* f, AscHeader& a) {
    auto line = [f](const char* format, auto* value) {
        if (std::fscanf(f, format, value) != 1) {
            // A line that does not match leaves the field; its text is skipped all the same.
        }
        int c;
        while ((c = std::fgetc(f)) != EOF && c != '\n') {
        }
    };
    line(" ncols %d", &a.ncols);
    line(" nrows %d", &a.nrows);
    line(" xllcorner %lf", &a.x);
    line(" yllcorner %lf", &a.y);
    line(" cellsize %lf", &a.cellsize);
    // The NODATA line is optional: when the next text is a number it is the first row of cells and
    // stays for the cell reader, and no value is void (zero, sea level, included).
    int c;
    while ((c = std::fgetc(f)) == ' ' || c == '\t' || c == '\r' || c == '\n') {
    }
    if (c != EOF)
        std::ungetc(c, f);
    if (std::isalpha(c)) {
        a.hasNodata = true;
        line(" NODATA_value %d", &a.nodata);
    }
}

void AscToHeader(const AscHeader& a, DemHeader& h) {
    PlainGridFields(h, 3, 2);
    h.Zmin = -14000.0f;
    h.Zmax = 10000.0f;
    h.Xdim = static_cast<std::uint16_t>(a.ncols);
    h.Ydim = static_cast<std::uint16_t>(a.nrows);
    if (a.nrows * a.cellsize > 180.0) {
        // Metres from the transverse Mercator position of (135 E, 36 N), zone 53.
        QZ_GeoProj_UTM proj(135.0, 36.0, 53, "WGS 84");
        Point2D p, sw, ne;
        proj.Forward(135.0, 36.0, p);
        const double xEnd = a.x + (a.ncols - 1) * a.cellsize;
        const double yEnd = a.y + (a.nrows - 1) * a.cellsize;
        proj.Inverse(a.x + p.x, a.y + p.y, sw);
        proj.Inverse(xEnd + p.x, yEnd + p.y, ne);
        h.West = static_cast<float>(sw.x);
        h.South = static_cast<float>(sw.y);
        h.East = static_cast<float>(ne.x);
        h.North = static_cast<float>(ne.y);
        h.Px0 = static_cast<float>(a.x);
        h.Py0 = static_cast<float>(a.y);
        h.Px1 = static_cast<float>(xEnd);
        h.Py1 = static_cast<float>(yEnd);
        h.Res = static_cast<std::int16_t>(a.cellsize);
    } else {
        h.West = static_cast<float>(a.x);
        h.South = static_cast<float>(a.y);
        h.East = static_cast<float>(a.x + a.ncols * a.cellsize);
        h.North = static_cast<float>(a.y + a.nrows * a.cellsize);
        QZ_Dem::SetProjection(&h);
    }
}

// The ASCII grid as a text stream (a path or an internet address); null when it does not open.
std::FILE* OpenAscText(QZ_UrlFile& url, const std::string& path) {
    QZ_TextFile* file = url.Open(path, kOpenRead);
    return file ? file->Stream() : nullptr;
}

} // namespace

int ReadAscHeader(const std::string& path, DemHeader* header) {
    if (!header)
        return 0;
    QZ_UrlFile url;
    std::FILE* f = OpenAscText(url, path);
    if (!f)
        return 0;
    AscHeader a;
    ReadAscLines(f, a);
    DemHeader h = ZeroDemHeader();
    AscToHeader(a, h);
    *header = h;
    return 3;
}

int QZ_Dem::ReadAsc(const std::string& path) {
    Clear();
    QZ_UrlFile url;
    std::FILE* f = OpenAscText(url, path);
    if (!f)
        return 0;
    AscHeader a;
    ReadAscLines(f, a);
    // Sizes the header cannot hold would wrap and make a grid of other sizes than the file's.
    if (!SideFits(a.ncols) || !SideFits(a.nrows))
        return 0;
    DemHeader h = ZeroDemHeader();
    AscToHeader(a, h);
    if (!TakeForeignHeader(h, path))
        return 0;
    float zMin = 30000.0f, zMax = -30000.0f;
    const float nodata = static_cast<float>(a.nodata);
    for (int r = a.nrows - 1; r >= 0; --r) {
        float* row = rows_[r];
        for (int c = 0; c < a.ncols; ++c) {
            float v = 0.0f;
            if (std::fscanf(f, "%f", &v) != 1)
                break;
            if (a.hasNodata && v == nodata) {
                row[c] = kVoid;
                continue;
            }
            row[c] = v;
            zMin = std::min(zMin, v);
            zMax = std::max(zMax, v);
        }
        int ch;
        while ((ch = std::fgetc(f)) != EOF && ch != '\n') {
        }
    }
    header_.Zmin = std::trunc(zMin);
    header_.Zmax = std::trunc(zMax);
    return 1;
}

int QZ_Dem::ReadFlt(const std::string& path) {
    Clear();
    SidecarPair files;
    if (!files.Open(path, "hdr"))
        return 0;

    DemHeader h = ZeroDemHeader();
    int xdim = 0, ydim = 0;
    double cellsize = 0.0;
    float nodata = 0.0f;
    bool little = false;
    std::string line;
    auto next = [&]() {
        line.clear();
        return files.sidecar->ReadString(line);
    };
    if (next())
        std::sscanf(line.c_str(), "ncols %d", &xdim);
    if (next())
        std::sscanf(line.c_str(), "nrows %d", &ydim);
    if (next())
        std::sscanf(line.c_str(), "xllcenter %f", &h.West);
    if (next())
        std::sscanf(line.c_str(), "yllcenter %f", &h.South);
    if (next())
        std::sscanf(line.c_str(), "cellsize %lf", &cellsize);
    if (next())
        std::sscanf(line.c_str(), "NODATA_value %f", &nodata);
    if (next())
        little = line.find("LSBFIRST") != std::string::npos;
    next();
    if (next())
        std::sscanf(line.c_str(), "MIN_VALUE %f", &h.Zmin);
    if (next())
        std::sscanf(line.c_str(), "MAX_VALUE %f", &h.Zmax);

    if (!SideFits(xdim) || !SideFits(ydim))
        return 0;
    const std::uint64_t rowBytes = static_cast<std::uint64_t>(xdim) * 4;
    if (LengthOf(files.file) < 0 || static_cast<std::uint64_t>(LengthOf(files.file)) < rowBytes * ydim)
        return 0;
    PlainGridFields(h, 0, 4);
    h.Xdim = static_cast<std::uint16_t>(xdim);
    h.Ydim = static_cast<std::uint16_t>(ydim);
    h.East = static_cast<float>(h.West + (xdim - 1) * cellsize);
    h.North = static_cast<float>(h.South + (ydim - 1) * cellsize);
    SetProjection(&h);
    if (!TakeForeignHeader(h, path))
        return 0;
    std::vector<unsigned char> buffer(rowBytes);
    for (int r = ydim - 1; r >= 0; --r) {
        const std::size_t got = files.data.Read(buffer.data(), buffer.size()) / 4;
        float* row = rows_[r];
        for (std::size_t i = 0; i < got; ++i)
            row[i] = little ? LoadLEFloat(&buffer[4 * i]) : LoadBEFloat(&buffer[4 * i]);
    }
    return 1;
}

int QZ_Dem::ReadHgt(const std::string& path) {
    Clear();
    QZ_UrlFile url;
    std::int64_t length = 0;
    QZ_TextFile* file = OpenBinary(url, path, length);
    if (!file)
        return 0;
    const int side = length > 2999999 ? 3601 : 1201;

    const std::string name = GetFileNameOfPath(path);
    int lat = 0, lon = 0;
    if (name.size() > 1)
        std::sscanf(name.c_str() + 1, "%d", &lat);
    if (name.size() > 4)
        std::sscanf(name.c_str() + 4, "%d", &lon);
    if (!name.empty() && (name[0] == 'S' || name[0] == 's'))
        lat = -lat;
    if (name.size() > 3 && (name[3] == 'W' || name[3] == 'w'))
        lon = -lon;

    DemHeader h = ZeroDemHeader();
    PlainGridFields(h, 3, 2);
    h.Xdim = h.Ydim = static_cast<std::uint16_t>(side);
    h.West = static_cast<float>(lon);
    h.South = static_cast<float>(lat);
    h.East = h.West + 1.0f;
    h.North = h.South + 1.0f;
    return ReadInt16Tile(h, path, url, true);
}

int QZ_Dem::ReadGtopo30(const std::string& path) {
    Clear();
    SidecarPair files;
    if (!files.Open(path, "hdr"))
        return 0;

    DemHeader h = ZeroDemHeader();
    bool bigEndian = false;
    double xdimDeg = 0.0, ydimDeg = 0.0;
    long long rows = 0, cols = 0;
    std::string lineText;
    // Lines are taken by position; a line after YDIM (not in the standard header) is not read, so
    // the cells keep the scale 1 every reader gives them.
    for (int n = 1; n <= 14 && files.sidecar->ReadString(lineText); ++n) {
        const std::string line = lineText.substr(0, 63);
        switch (n) {
        case 1:
            bigEndian = line.find('M') != std::string::npos;
            break;
        case 3:
            rows = static_cast<long long>(NumberAfterBlank(line.c_str()));
            break;
        case 4:
            cols = static_cast<long long>(NumberAfterBlank(line.c_str()));
            break;
        case 11:
            h.West = static_cast<float>(NumberAfterBlank(line.c_str()));
            break;
        case 12:
            h.North = static_cast<float>(NumberAfterBlank(line.c_str()));
            break;
        case 13:
            xdimDeg = NumberAfterBlank(line.c_str());
            break;
        case 14:
            ydimDeg = NumberAfterBlank(line.c_str());
            break;
        default:
            break;
        }
    }
    if (!SideFits(rows) || !SideFits(cols))
        return 0;
    const std::int64_t length = files.file->GetLength();
    if (length < 0 || static_cast<std::uint64_t>(length) < static_cast<std::uint64_t>(rows * cols * 2))
        return 0;
    PlainGridFields(h, 3, 2);
    h.Xdim = static_cast<std::uint16_t>(cols);
    h.Ydim = static_cast<std::uint16_t>(rows);
    h.East = static_cast<float>(h.West + cols * xdimDeg);
    h.South = static_cast<float>(h.North - rows * ydimDeg);
    return ReadInt16Tile(h, path, files.data, bigEndian);
}

int QZ_Dem::ReadNc(const std::string& path, const float* subBox) {
    Clear();
    constexpr long long kColumns = 43200, kRows = 21600, kHeaderBytes = 612;
    QZ_UrlFile url;
    std::int64_t length = 0;
    QZ_TextFile* file = OpenBinary(url, path, length);
    if (!file)
        return 0;
    const Box source{-180.0, 180.0, -90.0, 90.0};
    const Box box = Intersect(subBox, source, Box{90.0, 150.0, 0.0, 50.0});
    const long long xdim = static_cast<long long>(kColumns * (box.east - box.west) / 360.0);
    const long long ydim = static_cast<long long>(kRows * (box.north - box.south) / 180.0);
    if (!SideFits(xdim) || !SideFits(ydim))
        return 0;
    const long long skipRows = static_cast<long long>(kRows * (90.0 - box.north) / 180.0);
    const long long c0 = static_cast<long long>(kColumns * (box.west + 180.0) / 360.0);
    const std::uint64_t rowBytes = kColumns * 2;
    const std::uint64_t start = kHeaderBytes + static_cast<std::uint64_t>(skipRows) * rowBytes;
    // A file without the rows of the box is not the 30-arc-second grid; zeros would pass for terrain.
    if (static_cast<std::uint64_t>(length) < start + static_cast<std::uint64_t>(ydim) * rowBytes)
        return 0;

    if (!TakeForeignHeader(CutHeader(box, xdim, ydim), path))
        return 0;
    std::vector<unsigned char> buffer;
    std::vector<float> row(kColumns);
    for (long long r = ydim - 1, n = 0; r >= 0; --r, ++n) {
        if (!file->Seek(static_cast<std::int64_t>(start + n * rowBytes), SEEK_SET))
            break;
        ReadInt16Row(url, buffer, row.data(), kColumns, true);
        std::copy_n(row.begin() + c0, std::min<long long>(xdim, kColumns - c0), rows_[r]);
    }
    return 1;
}

int QZ_Dem::ReadGrd(const std::string& path, const float* subBox) {
    Clear();
    QZ_UrlFile url;
    std::int64_t length = 0;
    QZ_TextFile* file = OpenBinary(url, path, length);
    if (!file)
        return 0;
    long long columns = 86401, rows = 43201;
    Box source{-180.0, 180.0, -90.0, 90.0};
    bool shorts = false;
    std::uint64_t headerBytes = 0;
    if (path.find("short") != std::string::npos) {
        unsigned char b[24];
        if (url.Read(b, sizeof b) != sizeof b)
            return 0;
        columns = static_cast<std::int32_t>(LoadLE32(b));
        rows = static_cast<std::int32_t>(LoadLE32(b + 4));
        source.west = LoadLEFloat(b + 8);
        source.east = LoadLEFloat(b + 12);
        source.south = LoadLEFloat(b + 16);
        source.north = LoadLEFloat(b + 20);
        shorts = true;
        headerBytes = 24;
    }
    if (columns <= 0 || rows <= 0 || !(source.east > source.west) || !(source.north > source.south))
        return 0;
    const std::uint64_t cellBytes = shorts ? 2 : 4;
    const std::uint64_t rowBytes = static_cast<std::uint64_t>(columns) * cellBytes;
    // Rows and columns too large for any file, or more cells than the file has after its header.
    if (static_cast<std::uint64_t>(rows) > (std::numeric_limits<std::uint64_t>::max() / 2) / rowBytes ||
        static_cast<std::uint64_t>(length) < headerBytes + rowBytes * static_cast<std::uint64_t>(rows))
        return 0;
    const std::uint64_t dataStart = static_cast<std::uint64_t>(length) - rowBytes * rows;

    CutPlan plan;
    if (!PlanCut(subBox, source, columns, rows, largestSide_, false, plan))
        return 0;
    if (!TakeForeignHeader(CutHeader(plan.box, plan.xdim, plan.ydim), path))
        return 0;
    ReadCutRows(url, file, plan, dataStart, shorts ? CellKind::kInt16LE : CellKind::kFloatBE, rows_.get());
    return 1;
}

int QZ_Dem::ReadPdsImg(const std::string& path, const float* subBox) {
    Clear();
    SidecarPair files;
    if (!files.Open(path, "lbl"))
        return 0;
    QZ_UrlFile& url = files.data;
    QZ_TextFile* file = files.file;
    QZ_TextFile* label = files.sidecar;
    Box source{-180.0, 180.0, -90.0, 90.0};
    long long lines = 5632, samples = 11520;
    char line[512];
    while (ReadDataLine(line, *label, static_cast<int>(sizeof line))) {
        auto valueAfterEquals = [&line]() -> const char* {
            const char* eq = std::strchr(line, '=');
            return eq ? eq + 1 : nullptr;
        };
        const char* v = valueAfterEquals();
        if (!v)
            continue;
        if (std::strstr(line, "MINIMUM_LATITUDE"))
            source.south = std::atof(v);
        else if (std::strstr(line, "MAXIMUM_LATITUDE"))
            source.north = std::atof(v);
        else if (std::strstr(line, "WESTERNMOST_LONGITUDE"))
            source.west = std::atof(v);
        else if (std::strstr(line, "EASTERNMOST_LONGITUDE"))
            source.east = std::atof(v);
        else if (std::strstr(line, "LINE_LAST_PIXEL"))
            lines = std::atoll(v);
        else if (std::strstr(line, "SAMPLE_LAST_PIXEL"))
            samples = std::atoll(v);
    }
    if (source.east > 180.0) {
        source.east -= 360.0;
        source.west -= 360.0;
    }
    if (lines <= 0 || samples <= 0 || lines > (1LL << 31) || samples > (1LL << 31) ||
        !(source.east > source.west) || !(source.north > source.south))
        return 0;
    const std::uint64_t rowBytes = static_cast<std::uint64_t>(samples) * 2;
    const std::int64_t length = file->GetLength();
    if (length < 0 || static_cast<std::uint64_t>(length) < rowBytes * static_cast<std::uint64_t>(lines))
        return 0;

    CutPlan plan;
    if (!PlanCut(subBox, source, samples, lines, largestSide_, true, plan))
        return 0;
    if (!TakeForeignHeader(CutHeader(plan.box, plan.xdim, plan.ydim), path))
        return 0;
    ReadCutRows(url, file, plan, 0, CellKind::kInt16BE, rows_.get());
    return 1;
}
