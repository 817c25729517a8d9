/*
 * Reads, writes and holds the float cell grid behind the native grid file. A read clears the grid,
 * decodes and normalises the header, checks that the file can supply the claimed cells, allocates
 * them and only then converts the stored values, so header_, cells_, rows_ and cellCount_ stay in
 * step. The writers work on a copy of the header and pass through a temporary file, so the grid
 * keeps its own scale and form while the file gets others. Bulk cell data moves in bounded chunks
 * or single rows, and a short read ends the loop that met it. After ReadNative the cells are real
 * values and Zs is 1, whereas ReadPlain leaves stored values and the stored scale.
 */
#include "maps/dem.h"
#include "maps/dem_internal.h"

#include "core/array_alloc.h"
#include "core/byte_order.h"
#include "core/grid_file.h"
#include "core/paths.h"
#include "core/save_file.h"
#include "core/url_file.h"
#include "maps/geo_proj.h"
#include "platform/prompt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

constexpr float kVoid = -30000.0f;
// Values handled per pass; each buffer is this count times the bytes a value or pair needs, so
// memory use does not grow with the grid.
constexpr std::size_t kChunkValues = 1 << 15;

// Values per cell as the block is sized: 1 to 10.
int ValueCount(const DemHeader& h) {
    // An out-of-range count becomes 1 instead of being clamped: 12 gives 1, not 10.
    return (h.Vals < 1 || h.Vals > 10) ? 1 : h.Vals;
}

std::uint64_t CellsOf(const DemHeader& h, int values) {
    // The first factor is widened before multiplying, so the whole product is taken in 64 bits.
    return static_cast<std::uint64_t>(h.Xdim) * h.Ydim * static_cast<std::uint64_t>(values);
}

// The low 16 bits of trunc(v); the product of a cell and its factor is taken in single precision.
std::uint16_t Low16(float v) {
    // Converting a float outside the int32 range is undefined in C++, so only values inside it are
    // cast directly; not-a-number fails both comparisons and goes on to ScaledSample. Inside the
    // range the high bits drop away: 70000 gives 4464 and -1.7 gives 65535, the bits of -1.
    if (v > -2147483648.0f && v < 2147483648.0f)
        return static_cast<std::uint16_t>(static_cast<std::uint32_t>(static_cast<std::int32_t>(v)));
    return static_cast<std::uint16_t>(ScaledSample(v, 1.0f));
}

bool WriteAll(std::FILE* f, const void* data, std::size_t n) {
    return std::fwrite(data, 1, n, f) == n;
}

bool WriteHeader(std::FILE* f, const DemHeader& h) {
    unsigned char bytes[kDemHeaderSize];
    StoreDemHeader(h, bytes);
    return WriteAll(f, bytes, kDemHeaderSize);
}

// Comp goes to 0 because WriteNative, which follows, emits plain cells whatever form the grid was
// read from.
void MarkNative(DemHeader& h, int bytes) {
    h.Mark1 = kGridMark1;
    h.Mark2 = kGridMark2;
    h.Ver = kGridVersion;
    h.Bytes = static_cast<std::int16_t>(bytes);
    h.Comp = 0;
}

// Version-1 files carry their box in the name: e100n40 is 100 east, 40 north, and a box of 40
// degrees of longitude by 50 of latitude south-east of that corner.
void BoxFromVersion1Name(const std::string& path, DemHeader& h) {
    // The second letter must stand at index 4, so the longitude needs exactly three digits, and
    // only lower-case letters match. For e100n40 the box is west 100, east 140, north 40, south
    // -10; for w180s60 the south edge would be -110 and is held to -90. A name that does not fit
    // leaves the box as it was.
    const std::string name = GetFileNameOfPath(path);
    if (name.size() < 5)
        return;
    const char c0 = name[0];
    const char c4 = name[4];
    if ((c0 != 'w' && c0 != 'e') || (c4 != 'n' && c4 != 's'))
        return;
    int lon = 0;
    int lat = 0;
    if (std::sscanf(name.c_str() + 1, "%d", &lon) != 1)
        lon = 0;
    if (name.size() < 6 || std::sscanf(name.c_str() + 5, "%d", &lat) != 1)
        lat = 0;
    if (c0 == 'w')
        lon = -lon;
    if (c4 == 's')
        lat = -lat;
    h.West = static_cast<float>(lon);
    h.North = static_cast<float>(lat);
    h.East = h.West + 40.0f;
    h.South = std::max(h.North - 50.0f, -90.0f);
}

// The 20 first header bytes and, from version 2 on, the other 492. 1 with the header decoded, 0 when
// fewer than 20 bytes are there.
int ReadHeaderBytes(QZ_UrlFile& file, DemHeader& h) {
    // Zero-filled because the result of the second read is not checked: a version-2 header cut
    // short decodes its absent bytes as zeros.
    unsigned char bytes[kDemHeaderSize] = {};
    if (file.Read(bytes, kDemHeaderV1Size) != static_cast<std::size_t>(kDemHeaderV1Size))
        return 0;
    // The version has to be known before reading on, since in a version-1 file the cells begin
    // right after the first 20 bytes.
    const int ver = static_cast<std::int16_t>(LoadLE16(bytes + 4));
    if (ver >= 2)
        file.Read(bytes + kDemHeaderV1Size, kDemHeaderSize - kDemHeaderV1Size);
    return LoadDemHeader(bytes, ver >= 2 ? kDemHeaderSize : kDemHeaderV1Size, h);
}

bool HasMarks(const DemHeader& h) {
    return h.Mark1 == kGridMark1 && h.Mark2 == kGridMark2;
}

// The most cells a grid may have when the rest of its file, left bytes from its first cell, holds
// them as values of the given size: for run-length pairs what they expand to at most; for plain
// values 64 times the cells they fill (a short file's other cells read as voids or zeros), a byte a
// cell for a size the reader does not read.
std::uint64_t CellsTheFileMayGive(std::uint64_t left, int bytes, bool runs) {
    // The factors are the longest runs WriteCompressed produces. With 100 bytes left, one-byte
    // pairs may give 50 x 251 = 12550 cells and two-byte pairs 25 x 30001 = 750025.
    if (runs && bytes == 1)
        return left / 2 * 251;
    if (runs && bytes == 2)
        return left / 4 * 30001;
    const bool read = bytes == 1 || bytes == 2 || bytes == 4 || bytes == 8;
    // For example, 100 bytes of int16 fill 50 cells and so allow a grid of up to 3200.
    return left / static_cast<std::uint64_t>(read ? bytes : 1) * 64;
}

// The bytes of the file from offset on; 0 when its length is not known.
std::uint64_t BytesFrom(QZ_TextFile& file, std::uint64_t offset) {
    // An unknown length yields 0, which makes FileGivesCells refuse every grid that has cells.
    const std::int64_t length = file.GetLength();
    return length > 0 && static_cast<std::uint64_t>(length) > offset
               ? static_cast<std::uint64_t>(length) - offset
               : 0;
}

// Refuses, with a message, a grid whose cells the file cannot give.
bool FileGivesCells(const std::string& path, const DemHeader& h, std::uint64_t cells, std::uint64_t mayGive) {
    // A grid of zero cells passes here without a message and is turned down later by Alloc.
    if (cells <= mayGive)
        return true;
    char text[160];
    std::snprintf(text, sizeof text, ": a grid of %u x %u cells (%d a cell) is far more than the file holds",
                  static_cast<unsigned>(h.Xdim), static_cast<unsigned>(h.Ydim), static_cast<int>(h.Vals));
    platform::ShowMessage(path + text, platform::PromptIcon::Warning);
    return false;
}

} // namespace

void DemValidRange(const float* cells, std::uint64_t n, float& zMin, float& zMax) {
    // The range starts inverted, so a grid without valid cells ends with zMin 30000 above zMax
    // -30000. Not-a-number fails every comparison below and leaves the range alone.
    zMin = 30000.0f;
    zMax = -30000.0f;
    for (std::uint64_t i = 0; i < n; ++i) {
        const float v = cells[i];
        if (v < -29999.0f)
            continue;
        if (v < zMin)
            zMin = v;
        if (v > zMax)
            zMax = v;
    }
}

void QZ_Dem::Release::operator()(void* p) const {
    // The block and the row table come from kelmu_alloc::ZeroAlloc, so they must go back to the
    // same allocator and not to delete.
    kelmu_alloc::Release(p);
}

QZ_Dem::QZ_Dem() : header_(ZeroDemHeader()) {}

QZ_Dem::~QZ_Dem() {
    QZ_Dem::Clear();
}

// fileName_ and page_ survive a Clear; only the header and the cell storage go.
void QZ_Dem::Clear() {
    header_ = ZeroDemHeader();
    cells_.reset();
    rows_.reset();
    cellCount_ = 0;
}

// The header passed in must not be this grid's own, because Clear zeroes header_ before it is
// copied. A null header leaves no cells to allocate, so the result is 0.
int QZ_Dem::Create(const DemHeader* header) {
    Clear();
    if (header)
        header_ = *header;
    return Alloc();
}

// The old storage is released before the new is requested, so the two never exist together and a
// failure leaves no cells at all.
int QZ_Dem::Alloc() {
    cells_.reset();
    rows_.reset();
    cellCount_ = 0;
    const std::uint64_t n = CellsOf(header_, ValueCount(header_));
    auto* block = n ? static_cast<float*>(kelmu_alloc::ZeroAlloc(n, sizeof(float))) : nullptr;
    auto* table =
        block ? static_cast<float**>(kelmu_alloc::ZeroAlloc(header_.Ydim, sizeof(float*))) : nullptr;
    // The block can exist without the table but not the reverse, so only the block needs
    // releasing. Zeroing the header keeps it from describing cells that are not there.
    if (!block || !table) {
        kelmu_alloc::Release(block);
        header_ = ZeroDemHeader();
        return 0;
    }
    // Rows step through the first values only. For Xdim 4, Ydim 3 and Vals 2 the block has 24
    // floats, the rows start at 0, 4 and 8, and the second values begin at 12, reachable only
    // through the block.
    for (std::size_t i = 0; i < header_.Ydim; ++i)
        table[i] = block + i * header_.Xdim;
    cells_.reset(block);
    rows_.reset(table);
    cellCount_ = static_cast<std::size_t>(n);
    return 1;
}

std::int16_t TruncToInt16(double v) {
    const double t = std::trunc(v);
    // Written as a negated comparison so that not-a-number enters this branch too. Results: -3.9
    // gives -3, 40000.7 gives 32767, -50000 gives -32768.
    if (!(t > -32768.0))
        return std::isnan(t) ? 0 : -32768;
    return t > 32767.0 ? 32767 : static_cast<std::int16_t>(t);
}

int QZ_Dem::Open(const std::string& path, const float* subBox) {
    return ReadFile(path, subBox, 0, nullptr);
}

// The first match in table order wins, and the endings carry no dot, so a name such as griddem
// also counts as DEM.
QZ_Dem::ForeignFormat QZ_Dem::ForeignFormatOf(const std::string& path) {
    static const struct {
        const char* ending;
        ForeignFormat format;
    } kEndings[] = {{"ASC", ForeignFormat::Asc}, {"FLT", ForeignFormat::Flt}, {"HGT", ForeignFormat::Hgt},
                    {"DEM", ForeignFormat::Dem}, {"NC", ForeignFormat::Nc},   {"TIF", ForeignFormat::Tif},
                    {"GRD", ForeignFormat::Grd}, {"IMG", ForeignFormat::Img}};
    for (const auto& e : kEndings)
        if (EndsWithNoCase(path, e.ending))
            return e.format;
    return ForeignFormat::None;
}

// Only the native reader receives page and stamp; for a foreign format the caller's stamp variable
// is not touched here.
int QZ_Dem::ReadFile(const std::string& path, const float* subBox, int page, double* stamp) {
    const ForeignFormat format = ForeignFormatOf(path);
    if (format != ForeignFormat::None)
        return ReadForeign(format, path, subBox);
    return ReadNative(path, page, stamp);
}

int QZ_Dem::ReadNative(const std::string& path, int page, double* stamp) {
    Clear();
    QZ_UrlFile url;
    QZ_TextFile* file = url.Open(path, kOpenRead | kOpenBinary);
    if (!file)
        return 0;
    // The name and the page are recorded before the header is checked. A request for the last page
    // is stored as the negative number given, so after -1 NextPage computes 0, which is the page
    // that follows the last.
    fileName_ = path;
    page_ = page;

    DemHeader h = ZeroDemHeader();
    if (!ReadHeaderBytes(url, h) || !HasMarks(h)) {
        header_ = ZeroDemHeader();
        return 0;
    }
    // The 20-byte header has no room for the value and page counts, so they are set here. The box
    // from the name must be in place before SetProjection derives the projected box from it.
    if (h.Ver < 2) {
        h.Vals = 1;
        h.Pages = 1;
        BoxFromVersion1Name(path, h);
    }
    SetProjection(&h);
    if (h.Vals < 1 || h.Vals > 10)
        h.Vals = 1;
    if (h.Pages < 1)
        h.Pages = 1;
    // Set before the page check, so a refused page leaves a filled header without cells.
    header_ = h;
    if (stamp)
        *stamp = 0.0;

    const std::uint64_t n = CellsOf(h, h.Vals);
    if (page < 0)
        page = h.Pages - 1;
    // A page past the last would be read from beyond the end of the file as zeros.
    if (page >= h.Pages)
        return 0;

    const std::int64_t headerBytes = h.Ver >= 2 ? kDemHeaderSize : kDemHeaderV1Size;
    // A negative Bytes counts as 0 instead of wrapping to a huge unsigned size.
    const std::uint64_t pageBytes = (h.Bytes > 0 ? static_cast<std::uint64_t>(h.Bytes) : 0) * n;
    std::uint64_t cellsAt = static_cast<std::uint64_t>(headerBytes);
    // Each page is preceded by its 8-byte stamp. For 10 x 10 int16 cells a page takes 200 bytes,
    // so page 2 starts at 512 + 2 x 208 = 928 and its cells at 936. The stamp pointer is tested
    // last, so the 8 bytes are consumed, and the stream reaches the cells, even when the caller
    // wants no stamp.
    if (h.Ver >= 3 && h.Pages > 1) {
        const std::uint64_t offset = headerBytes + static_cast<std::uint64_t>(page) * (pageBytes + 8);
        unsigned char b[8] = {};
        if (file->Seek(static_cast<std::int64_t>(offset), SEEK_SET) && url.Read(b, 8) == 8 && stamp)
            *stamp = LoadLEDouble(b);
        cellsAt = offset + 8;
    } else if (h.Ver >= 3 && h.Pages == 1 && h.Comp == 0 && pageBytes > 0 &&
               file->GetLength() == static_cast<std::int64_t>(kDemHeaderSize + 8 + pageBytes)) {
        // The variable and model grid writers put a stamp before the cells of their one page.
        unsigned char b[8] = {};
        if (url.Read(b, 8) == 8 && stamp)
            *stamp = LoadLEDouble(b);
        cellsAt += 8;
    }
    // Checked before Alloc, so sizes the file cannot back up never lead to an allocation.
    if (!FileGivesCells(path, h, n, CellsTheFileMayGive(BytesFrom(*file, cellsAt), h.Bytes, h.Comp > 0))) {
        header_ = ZeroDemHeader();
        return 0;
    }

    if (!Alloc())
        return 0;
    ReadCells(url, n);
    // Equal limits mean the header gives no usable range, so it is taken from the cells, which
    // already carry the scale at this point.
    if (header_.Zmin == header_.Zmax && header_.Bytes == 2) {
        DemValidRange(cells_.get(), n, header_.Zmin, header_.Zmax);
    }
    // ReadCells has multiplied the scale in for the scaled sizes; keeping the old Zs would make a
    // later write and read apply it twice.
    header_.Zs = 1.0f;
    return 1;
}

// The cells arrive zeroed from Alloc, so whatever a short file does not fill stays 0, except in
// the int16 case, which marks the rest as voids. One-byte cells ignore the scale.
void QZ_Dem::ReadCells(QZ_UrlFile& file, std::uint64_t n) {
    float* cells = cells_.get();
    const float zs = header_.Zs;
    const bool runs = header_.Comp > 0;
    std::vector<unsigned char> buffer;
    switch (header_.Bytes) {
    case 1:
        buffer.resize(kChunkValues * 2);
        if (runs) {
            // Pairs of (value, count) from at most n bytes.
            std::uint64_t out = 0, taken = 0;
            // The byte limit agrees with WriteCompressed, which stores pairs only when they take
            // less room than the plain cells would.
            while (out < n && taken < n) {
                const std::size_t want =
                    static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), n - taken));
                const std::size_t got = file.Read(buffer.data(), want);
                taken += got;
                // A lone last byte without its count is ignored, and each run is cut to the cells
                // still open, so a wrong count cannot write past the block.
                for (std::size_t i = 0; i + 1 < got && out < n; i += 2) {
                    const std::uint64_t count = std::min<std::uint64_t>(buffer[i + 1], n - out);
                    std::fill(cells + out, cells + out + count, static_cast<float>(buffer[i]));
                    out += count;
                }
                if (got < want)
                    break;
            }
        } else {
            for (std::uint64_t done = 0; done < n;) {
                const std::size_t want =
                    static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), n - done));
                const std::size_t got = file.Read(buffer.data(), want);
                for (std::size_t i = 0; i < got; ++i)
                    cells[done + i] = static_cast<float>(buffer[i]);
                done += got;
                // Without this exit a file that ends early would return 0 bytes each time and the
                // loop would never finish.
                if (got < want)
                    break;
            }
        }
        break;
    case 2: {
        // Cells the file does not fill are voids.
        std::uint64_t filled = 0;
        // The void test looks at the stored number, before scaling. With a scale of 0.5, stored
        // 7552 becomes 3776, while stored -32000 becomes -30000 and not -16000.
        auto widen = [zs](std::int16_t v) { return v < -29000 ? kVoid : zs * static_cast<float>(v); };
        buffer.resize(kChunkValues * 4);
        if (runs) {
            // Pairs of int16 (value, count) from at most 2n bytes.
            std::uint64_t out = 0, taken = 0;
            while (out < n && taken < 2 * n) {
                const std::size_t want =
                    static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), 2 * n - taken));
                const std::size_t got = file.Read(buffer.data(), want);
                taken += got;
                for (std::size_t i = 0; i + 3 < got && out < n; i += 4) {
                    const auto value = static_cast<std::int16_t>(LoadLE16(buffer.data() + i));
                    const auto count = static_cast<std::int16_t>(LoadLE16(buffer.data() + i + 2));
                    // Counts are signed here, so a zero or negative one is skipped; converted to
                    // unsigned, a negative count would fill the rest of the grid.
                    if (count <= 0)
                        continue;
                    const std::uint64_t k =
                        std::min<std::uint64_t>(static_cast<std::uint64_t>(count), n - out);
                    std::fill(cells + out, cells + out + k, widen(value));
                    out += k;
                }
                if (got < want)
                    break;
            }
            // Hands the position reached to the fill after the branch, so cells the runs do not
            // cover become voids.
            filled = out;
        } else {
            while (filled < n) {
                const std::size_t want =
                    static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size() / 2, n - filled));
                // The division drops an odd trailing byte, so only whole values are converted.
                const std::size_t got = file.Read(buffer.data(), want * 2) / 2;
                for (std::size_t i = 0; i < got; ++i)
                    cells[filled + i] = widen(static_cast<std::int16_t>(LoadLE16(buffer.data() + 2 * i)));
                filled += got;
                if (got < want)
                    break;
            }
        }
        std::fill(cells + filled, cells + n, kVoid);
        break;
    }
    case 4:
    case 8: {
        const std::size_t size = static_cast<std::size_t>(header_.Bytes);
        buffer.resize(kChunkValues * size);
        for (std::uint64_t done = 0; done < n;) {
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(kChunkValues, n - done));
            const std::size_t got = file.Read(buffer.data(), want * size) / size;
            for (std::size_t i = 0; i < got; ++i) {
                const unsigned char* p = buffer.data() + i * size;
                // A float64 is scaled in double precision and narrowed to float only afterwards.
                cells[done + i] = size == 4 ? zs * LoadLEFloat(p) : static_cast<float>(zs * LoadLEDouble(p));
            }
            done += got;
            if (got < want)
                break;
        }
        break;
    }
    default:
        // Values of any other size are not decoded, and the cells keep the zeros from Alloc.
        break;
    }
}

// On the native path the result is built in a local header and copied out at the end, so a failure
// there leaves the caller's header zeroed.
int ReadDemHeader(const std::string& path, DemHeader* header) {
    if (!header)
        return 0;
    if (EndsWithNoCase(path, "TIF"))
        return ReadGeoTiffHeader(path, header);
    if (EndsWithNoCase(path, "ASC"))
        return ReadAscHeader(path, header);
    *header = ZeroDemHeader();
    QZ_UrlFile url;
    if (!url.Open(path, kOpenRead | kOpenBinary))
        return 0;
    DemHeader h = ZeroDemHeader();
    if (!ReadHeaderBytes(url, h) || !HasMarks(h))
        return 0;
    if (h.Ver < 2) {
        h.Vals = 1;
        h.Pages = 1;
    }
    QZ_Dem::SetProjection(&h);
    if (h.Vals < 1)
        h.Vals = 1;
    if (h.Pages < 1)
        h.Pages = 1;
    *header = h;
    return h.Ver;
}

// Only the header changes. Cells from an earlier read stay allocated, and StoredCellCount compares
// the new sizes with that older block before a writer uses it.
int QZ_Dem::ReadHeader(const std::string& path) {
    header_ = ZeroDemHeader();
    return ReadDemHeader(path, &header_);
}

double QZ_Dem::NextPage() {
    // With three pages the order is 0, 1, 2, 0. The returned stamp is also 0 when the read fails.
    int next = page_ + 1;
    if (next >= header_.Pages)
        next = 0;
    double stamp = 0.0;
    // A copy, so the name being read stays intact while the reader assigns fileName_.
    const std::string path = fileName_;
    ReadFile(path, nullptr, next, &stamp);
    return stamp;
}

int QZ_Dem::ReadPlain(const std::string& path) {
    Clear();
    QZ_UrlFile url;
    if (!url.Open(path, kOpenRead | kOpenBinary))
        return 0;
    fileName_ = path;
    DemHeader h = ZeroDemHeader();
    // Neither the result nor the marks are checked, so files with other marks are accepted. With
    // fewer than 20 bytes the sizes stay zero and Alloc returns 0.
    ReadHeaderBytes(url, h);
    if (h.Ver < 2)
        BoxFromVersion1Name(path, h);
    SetProjection(&h);
    const std::uint64_t headerBytes = h.Ver >= 2 ? kDemHeaderSize : kDemHeaderV1Size;
    // Only int16 and float32 are decoded below; any other size is passed as 0, which the check
    // counts as one byte a cell.
    const int bytes = h.Bytes == 2 || h.Bytes == 4 ? h.Bytes : 0;
    if (!FileGivesCells(path, h, CellsOf(h, ValueCount(h)),
                        CellsTheFileMayGive(BytesFrom(*url.File(), headerBytes), bytes, false)))
        return 0;
    header_ = h;
    if (!Alloc())
        return 0;
    float* cells = cells_.get();
    std::vector<unsigned char> buffer;
    if (header_.Bytes == 4) {
        // The block holds at most ten values a cell, whatever Vals says.
        const std::uint64_t n =
            std::min<std::uint64_t>(CellsOf(header_, std::max<int>(header_.Vals, 0)), cellCount_);
        buffer.resize(kChunkValues * 4);
        for (std::uint64_t done = 0; done < n;) {
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(kChunkValues, n - done));
            const std::size_t got = url.Read(buffer.data(), want * 4) / 4;
            for (std::size_t i = 0; i < got; ++i)
                cells[done + i] = LoadLEFloat(buffer.data() + 4 * i);
            done += got;
            if (got < want)
                break;
        }
    } else if (header_.Bytes == 2) {
        // Reads the first value of each cell, one row at a time, and keeps the stored numbers, so
        // a void such as -32000 stays -32000. A row cut short keeps the values it received, and
        // later rows stay 0.
        buffer.resize(static_cast<std::size_t>(header_.Xdim) * 2);
        for (int r = 0; r < header_.Ydim; ++r) {
            const std::size_t got = url.Read(buffer.data(), buffer.size()) / 2;
            float* row = rows_[r];
            for (std::size_t i = 0; i < got; ++i)
                row[i] = static_cast<std::int16_t>(LoadLE16(buffer.data() + 2 * i));
            if (got < header_.Xdim)
                break;
        }
    }
    return 1;
}

void QZ_Dem::SetProjection(DemHeader* h) {
    if (!h)
        return;
    // The projection is centred on the middle of the box: west 100 and east 140 give a central
    // longitude of 120. The sum is taken in double so that single-precision rounding does not
    // shift the centre.
    const double lon = (static_cast<double>(h->West) + h->East) / 2.0;
    const double lat = (static_cast<double>(h->South) + h->North) / 2.0;
    QZ_GeoProj_UTM tm(lon, lat, -2, "WGS 84");
    tm.SetCentre(lon, lat);
    tm.SetMapBox(h->West, h->East, h->South, h->North, h->Zmin, h->Zmax);
    double xSpan = 0.0, ySpan = 0.0, xMin = 0.0, yMin = 0.0;
    tm.GetBoxExtent(h->West, h->East, h->South, h->North, xSpan, ySpan, xMin, yMin);
    h->Px0 = static_cast<float>(xMin);
    h->Py0 = static_cast<float>(yMin);
    // The far edges are the near ones plus the spans. Res then drops the fraction of the cell
    // width: 111000 metres over 1200 columns is 92.5 and is stored as 92.
    h->Px1 = static_cast<float>(h->Px0 + xSpan);
    h->Py1 = static_cast<float>(h->Py0 + ySpan);
    // A grid without columns has no cell width.
    h->Res = h->Xdim ? TruncToInt16(((h->Px1 - h->Px0) / h->Xdim)) : 0;
}

// ---------------------------------------------------------------------------------------------
// Writers

std::uint64_t QZ_Dem::StoredCellCount() const {
    // Unlike ValueCount this takes Vals without an upper limit. A 10 x 10 header with Vals 12 asks
    // for 1200 values while Alloc made 100, so the result is 0 and the writers refuse instead of
    // reading past the block.
    const std::uint64_t n = CellsOf(header_, std::max<int>(header_.Vals, 1));
    return (cells_ && n <= cellCount_) ? n : 0;
}

// The caller's copy must already state the form written here: Bytes equal to bytes and, when
// factor is not 1, Zs as its reciprocal, because ReadCells multiplies by Zs.
int QZ_Dem::WriteNative(const std::string& path, const DemHeader& copy, int bytes, float factor) {
    const std::uint64_t n = StoredCellCount();
    if (!n)
        return 0;
    const float* cells = cells_.get();
    return SaveThroughTemporary(path, [&](std::FILE* f) {
        if (!WriteHeader(f, copy))
            return 0;
        std::vector<unsigned char> out(kChunkValues * static_cast<std::size_t>(bytes));
        for (std::uint64_t done = 0; done < n;) {
            const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(kChunkValues, n - done));
            for (std::size_t i = 0; i < k; ++i) {
                const float v = cells[done + i];
                switch (bytes) {
                case 1:
                    // Fractions are dropped, so 3.9 becomes 3; values outside 0 to 255, voids and
                    // not-a-number among them, become 0.
                    out[i] = (v >= 0.0f && v <= 255.0f) ? static_cast<unsigned char>(v) : 0;
                    break;
                case 2:
                    // Voids are recognised before scaling and stored as -32000, which ReadCells
                    // turns back into a void under any scale.
                    StoreLE16(out.data() + 2 * i,
                              v < -29000.0f ? static_cast<std::uint16_t>(-32000) : Low16(v * factor));
                    break;
                default:
                    StoreLEFloat(out.data() + 4 * i, v);
                    break;
                }
            }
            if (!WriteAll(f, out.data(), k * static_cast<std::size_t>(bytes)))
                return 0;
            done += k;
        }
        return 1;
    });
}

int QZ_Dem::WriteU8(const std::string& path) {
    DemHeader copy = header_;
    MarkNative(copy, 1);
    copy.Zs = 1.0f;
    if (!WriteNative(path, copy, 1, 1.0f))
        return 0;
    // The grid's own range follows its cells; the file keeps the range it had.
    DemValidRange(cells_.get(), StoredCellCount(), header_.Zmin, header_.Zmax);
    return 1;
}

// With rangeFlag 0 the scale rests on the range in the header, which must then cover the cells.
// Low16 wraps what does not fit: under scale 0.001 a cell of 40 becomes 40000 and is stored as
// -25536.
int QZ_Dem::WriteI16(const std::string& path, int rangeFlag) {
    const std::uint64_t n = StoredCellCount();
    if (!n)
        return 0;
    DemHeader copy = header_;
    if (rangeFlag)
        DemValidRange(cells_.get(), n, copy.Zmin, copy.Zmax);
    MarkNative(copy, 2);
    const float m = std::max(std::fabs(copy.Zmin), std::fabs(copy.Zmax));
    // Each limit is 32000 times the scale at the same index, so a magnitude below it fits an
    // int16. The last scale has no limit and takes everything from 32000 up; the two tables must
    // be changed together.
    static const float kScales[] = {0.001f, 0.01f, 0.1f, 0.5f, 1.0f, 10.0f};
    static const float kBelow[] = {32.0f, 320.0f, 3200.0f, 16000.0f, 32000.0f};
    std::size_t k = 0;
    while (k < std::size(kBelow) && !(m < kBelow[k]))
        ++k;
    // A stored value below -29000 reads as a void: a negative minimum that would land there takes
    // the next coarser scale.
    while (k + 1 < std::size(kScales) && copy.Zmin * (1.0f / kScales[k]) < -29000.0f)
        ++k;
    // For a range of 0 to 3776 the first limit above is 16000, so the scale is 0.5 and the top is
    // stored as 7552. For -310 to 100 the first choice of 0.01 would store -31000, a void, so 0.1
    // is taken and -3100 stored.
    copy.Zs = kScales[k];
    if (!WriteNative(path, copy, 2, 1.0f / copy.Zs))
        return 0;
    // The grid takes over the new range only once the file is written. Its Zs is left alone, since
    // the cells in memory were not rescaled.
    if (rangeFlag) {
        header_.Zmin = copy.Zmin;
        header_.Zmax = copy.Zmax;
    }
    return 1;
}

int QZ_Dem::WriteI16Raw(const std::string& path) {
    // The cells as they are, under the grid's own scale.
    DemHeader copy = header_;
    // Zs stays in the copy and the cells are not divided by it, which suits cells still in stored
    // units, as ReadPlain leaves them.
    MarkNative(copy, 2);
    return WriteNative(path, copy, 2, 1.0f);
}

int QZ_Dem::WriteFloat(const std::string& path, int rangeFlag) {
    const std::uint64_t n = StoredCellCount();
    if (!n)
        return 0;
    // A range computed here goes into the file only; the grid's own header keeps its old one.
    DemHeader copy = header_;
    if (rangeFlag)
        DemValidRange(cells_.get(), n, copy.Zmin, copy.Zmax);
    MarkNative(copy, 4);
    return WriteNative(path, copy, 4, 1.0f);
}

int QZ_Dem::Save(const std::string& path, int kind) {
    if (path.empty())
        return 0;
    switch (kind) {
    case 1:
        return WriteU8(path);
    case 2:
        return WriteI16(path, 1);
    case 4:
        return WriteFloat(path, 0);
    default:
        break;
    }
    if (!cells_)
        return 0;
    const std::uint64_t n = static_cast<std::uint64_t>(header_.Xdim) * header_.Ydim;
    float lo = 1e10f, hi = -1e10f;
    const float* cells = cells_.get();
    for (std::uint64_t i = 0; i < n; ++i) {
        if (cells[i] < lo)
            lo = cells[i];
        if (cells[i] > hi)
            hi = cells[i];
    }
    // Voids are not skipped in the scan, so a single cell of -30000 fails this test and sends the
    // whole grid to float cells.
    if (hi < 30000.0f && lo > -30000.0f)
        return WriteI16(path, 1);
    return WriteFloat(path, 0);
}

int QZ_Dem::WriteCompressed() {
    header_.Ver = kGridVersion;
    const std::uint64_t n = StoredCellCount();
    if (!n)
        return 0;
    const bool oneByte = header_.Bytes == 1;
    // The pairs may number up to about a third of the cells. For 300 cells the limit is 196, so
    // the 99th closed pair gives up on run-length form.
    const std::int64_t limit = static_cast<std::int64_t>(2 * n) / 3 - 4;
    const float factor = 1.0f / header_.Zs;
    const float* cells = cells_.get();

    std::vector<std::uint16_t> q(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < q.size(); ++i) {
        // Values go back to stored units first, so that equal stored numbers, not equal floats,
        // form the runs. One-byte cells keep the low 8 bits; two-byte voids become -32767, which
        // reads back as a void.
        if (oneByte)
            q[i] = static_cast<std::uint16_t>(Low16(cells[i] * factor) & 0xff);
        else
            q[i] = cells[i] < -29990.0f ? static_cast<std::uint16_t>(-32767) : Low16(cells[i] * factor);
    }

    const std::uint32_t maxRun = oneByte ? 250 : 30000;
    std::vector<std::pair<std::uint16_t, std::uint32_t>> pairs;
    std::uint16_t value = q[0];
    std::uint32_t run = 1;
    bool fits = true;
    for (std::size_t i = 1; i < q.size(); ++i) {
        // The test comes before the increment, so a run reaches maxRun + 1, that is 251 or 30001.
        // In one-byte form 600 equal cells become runs of 251, 251 and 98.
        if (q[i] != value || run > maxRun) {
            pairs.emplace_back(value, run);
            value = q[i];
            run = 1;
        } else {
            ++run;
        }
        if (2 * static_cast<std::int64_t>(pairs.size()) > limit) {
            fits = false;
            break;
        }
    }
    // A single cell never enters the loop, so its limit of -4 has to be tested here.
    if (q.size() == 1 && 0 > limit)
        fits = false;

    DemHeader copy = header_;
    const std::size_t size = oneByte ? 1 : 2;
    return SaveThroughTemporary(fileName_, [&](std::FILE* f) {
        std::vector<unsigned char> out;
        if (fits) {
            // The loop emits a run only when the next one starts, so the last run is still open
            // and is added here.
            pairs.emplace_back(value, run);
            copy.Comp = 1;
            out.resize(pairs.size() * 2 * size);
            for (std::size_t i = 0; i < pairs.size(); ++i) {
                if (oneByte) {
                    out[2 * i] = static_cast<unsigned char>(pairs[i].first);
                    out[2 * i + 1] = static_cast<unsigned char>(pairs[i].second);
                } else {
                    StoreLE16(out.data() + 4 * i, pairs[i].first);
                    StoreLE16(out.data() + 4 * i + 2, static_cast<std::uint16_t>(pairs[i].second));
                }
            }
        } else {
            // More pairs than cells would be worth: the plain cells of the same size instead.
            copy.Comp = 0;
            out.resize(q.size() * size);
            for (std::size_t i = 0; i < q.size(); ++i) {
                if (oneByte)
                    out[i] = static_cast<unsigned char>(q[i]);
                else
                    StoreLE16(out.data() + 2 * i, q[i]);
            }
        }
        return WriteHeader(f, copy) && WriteAll(f, out.data(), out.size()) ? 1 : 0;
    });
}

// A version-1 file has cells from byte 20 on, which a 512-byte header would overwrite, so such a
// file is saved again whole.
int QZ_Dem::RewriteHeader() {
    if (header_.Ver < 2)
        return Resave();
    // This mode updates an existing file without truncating it, so the cells after the header
    // survive.
    std::FILE* f = std::fopen(fileName_.c_str(), "r+b");
    if (!f)
        return 0;
    // The cells in the file are stored in its own scale, which the grid in memory no longer holds.
    DemHeader stored = header_;
    unsigned char head[kDemHeaderV1Size];
    // The scale is the float at byte 16 of the header. If the first 20 bytes cannot be read, the
    // scale in memory is written instead.
    if (std::fread(head, 1, sizeof head, f) == sizeof head)
        stored.Zs = LoadLEFloat(head + 16);
    unsigned char bytes[kDemHeaderSize];
    StoreDemHeader(stored, bytes);
    // C requires a repositioning call between reading and writing on the same update stream; this
    // one also returns to the start of the file.
    bool ok = std::fseek(f, 0, SEEK_SET) == 0 && WriteAll(f, bytes, kDemHeaderSize);
    // Closing comes first in the expression so that it happens even after a failed write, and an
    // error while flushing also counts as failure.
    ok = std::fclose(f) == 0 && ok;
    return ok ? 1 : 0;
}

int QZ_Dem::Resave() {
    return Save(fileName_, 0);
}
