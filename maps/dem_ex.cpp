/*
 * Keeps a stack of equally sized float grids in memory, reads it from two binary layouts, writes
 * it back in one of them and turns pages into 24-bit images. Both readers compare the announced
 * size with the file length, let Create build the storage, fill the planes and then select page 0
 * twice. A page owns Vals consecutive planes, addressed as [plane][x][y], while the files store
 * row after row, so reading and writing swap the loops. Selecting a page copies its first plane
 * into one of two double work grids that a single shared var_ refers to. Create has to succeed
 * before var_, the work grids or the planes can be used.
 */
#include "maps/dem_ex.h"

#include "core/array_alloc.h"
#include "core/byte_order.h"
#include "core/grid_header.h"
#include "core/numeric_grid.h"
#include "core/paths.h"
#include "core/save_file.h"
#include "core/text_scan.h"
#include "core/url_file.h"
#include "platform/prompt.h"
#include "plot/palette.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

namespace {

// Compared with pages times columns times rows, without counting Vals. 1000 pages of 256 x 256
// cells reach the limit exactly and are still read in full.
constexpr std::uint64_t kThinningCells = 65536000;
constexpr int kFrameHeadSize = 16;
constexpr int kFrameSpacingSize = 12;

// Text longer than the field is cut to leave room for the terminator, and the zero fill keeps
// leftovers of a longer earlier text out of the record.
void SetPageText(DemPageMeta& meta, const std::string& text) {
    std::memset(meta.PageText, 0, sizeof meta.PageText);
    std::memcpy(meta.PageText, text.data(), std::min<std::size_t>(text.size(), kDemPageTextSize - 1));
}

// The part of the file name that labels the pages: after the last '_', else the last 8 characters.
std::string NamePart(const std::string& path) {
    // A base "x_e130n40" gives "e130n40", and one that ends in '_' gives an empty part.
    const std::string base = GetFileNameOfPath(path, true);
    const std::size_t cut = base.rfind('_');
    if (cut != std::string::npos)
        return base.substr(cut + 1);
    return base.size() <= 8 ? base : base.substr(base.size() - 8);
}

// Version-1 edges from a name part like e130n40 (lower case only); other names leave them zero.
void EdgesFromNamePart(const std::string& part, DemHeader& h) {
    // The letters sit at fixed places, so the longitude needs exactly three digits: in e130n40,
    // part[0] is 'e' and part[4] is 'n'. Six characters are the least that leave a digit position
    // after the second letter.
    if (part.size() < 6)
        return;
    const char ew = part[0];
    const char ns = part[4];
    if ((ew != 'w' && ew != 'e') || (ns != 'n' && ns != 's'))
        return;
    // atoi stops at the first character that is not a digit, so "130n40" yields 130 and the second
    // letter needs no cutting off.
    double lon = std::atoi(part.c_str() + 1);
    double lat = std::atoi(part.c_str() + 5);
    if (ew == 'w')
        lon = -lon;
    if (ns == 's')
        lat = -lat;
    h.West = static_cast<float>(lon);
    h.North = static_cast<float>(lat);
    h.East = h.West + 40.0f;
    // The name gives the north-west corner of a box 40 degrees wide and 50 high: e130n40 spans 130
    // to 170 and -10 to 40. For s60 the south edge would be -110, so it stops at the pole, -90.
    h.South = std::max(h.North - 50.0f, -90.0f);
}

// The title tells which block precedes each page: a full metadata record if it contains this word,
// else a bare 8-byte stamp. WritePages sets it for that reason. strnlen copes with a title that
// fills its field without a terminator.
bool HasMetaStruct(const DemHeader& h) {
    const std::size_t n = strnlen(h.Title, kDemTitleSize);
    return std::string(h.Title, n).find("meta_struct") != std::string::npos;
}

// A null exception or an empty message falls back to the fixed text, so the prompt is not blank.
void ShowReadError(const std::exception* e) {
    platform::PromptRequest request;
    request.text = e && e->what() && *e->what() ? e->what() : "Error !";
    request.icon = platform::PromptIcon::Error;
    platform::CurrentPrompter().Ask(request);
}

// Sizes other than 8 and 4 are decoded as signed 16-bit, so the caller must have refused odd sizes
// beforehand, as ReadPagesBody does.
double StoredValue(const unsigned char* p, int bytes) {
    switch (bytes) {
    case 8:
        return LoadLEDouble(p);
    case 4:
        return LoadLEFloat(p);
    default:
        return static_cast<std::int16_t>(LoadLE16(p));
    }
}

} // namespace

// Fields go to fixed little-endian offsets rather than as a copy of the struct, which keeps the
// file independent of padding and byte order. LoadDemPageMeta must use the same offsets. The
// text's last byte stays zero from the initial fill.
void StoreDemPageMeta(const DemPageMeta& meta, unsigned char* out) {
    std::memset(out, 0, kDemPageMetaSize);
    std::memcpy(out, meta.PageText, kDemPageTextSize - 1);
    StoreLEDouble(out + 64, meta.PageStamp);
    StoreLEFloat(out + 72, meta.PageMin);
    StoreLEFloat(out + 76, meta.PageMax);
    StoreLEFloat(out + 80, meta.PageNoData);
    StoreLE32(out + 84, meta.Reserved);
}

void LoadDemPageMeta(const unsigned char* bytes, DemPageMeta& meta) {
    std::memcpy(meta.PageText, bytes, kDemPageTextSize);
    // A file may fill the whole text field, so the terminator is forced here.
    meta.PageText[kDemPageTextSize - 1] = '\0';
    meta.PageStamp = LoadLEDouble(bytes + 64);
    meta.PageMin = LoadLEFloat(bytes + 72);
    meta.PageMax = LoadLEFloat(bytes + 76);
    meta.PageNoData = LoadLEFloat(bytes + 80);
    meta.Reserved = LoadLE32(bytes + 84);
}

QZ_DemEx::QZ_DemEx() {
    header_ = ZeroDemHeader();
}

QZ_DemEx::~QZ_DemEx() {
    QZ_DemEx::Clear();
}

// var_ was handed raw pointers to both work grids, so the three are dropped together. Pointers
// obtained earlier from GetPage, GetPageMeta or the select methods are invalid afterwards.
void QZ_DemEx::Clear() {
    if (planes_)
        FreeArray3D(planes_, planeCount_);
    planes_ = nullptr;
    planeCount_ = 0;
    workA_.reset();
    workB_.reset();
    metas_.clear();
    var_.reset();
    QZ_Dem::Clear();
    header_ = ZeroDemHeader();
}

// Each factor is clamped before multiplying; otherwise -2 pages of -3 values would count as 6
// planes.
int QZ_DemEx::PlaneCount() const {
    return std::max<int>(header_.Pages, 0) * std::max<int>(header_.Vals, 0);
}

bool QZ_DemEx::HasPage(int page) const {
    return planes_ && page >= 0 && page < header_.Pages;
}

// The argument must not be this object's own header, because Clear zeroes that before the copy is
// taken. On failure the object is left empty with a zero header.
int QZ_DemEx::Create(const DemHeader* header) {
    Clear();
    if (!header)
        return 0;
    header_ = *header;
    const int planes = PlaneCount();
    if (planes < 1 || header_.Xdim < 1 || header_.Ydim < 1) {
        header_ = ZeroDemHeader();
        return 0;
    }
    // There is one record per page, not per plane: 4 pages of 3 values have 4 records and 12
    // planes.
    metas_.assign(static_cast<std::size_t>(header_.Pages), DemPageMeta{});
    var_ = std::make_unique<QZ_Var2D>();
    workA_.reset(AllocDouble2D(header_.Xdim, header_.Ydim));
    workB_.reset(AllocDouble2D(header_.Xdim, header_.Ydim));
    planes_ = AllocFloat3D(planes, header_.Xdim, header_.Ydim);
    if (!planes_ || !workA_ || !workB_) {
        Clear();
        return 0;
    }
    planeCount_ = planes;
    return 1;
}

// Requires a successful Create, since var_ and both work grids are used unchecked. The range given
// here is the header's; SelectPage replaces it with that of the page.
void QZ_DemEx::AttachPageVar(const std::string& name) {
    var_->AttachGrid(name, " ", workA_.get(), workB_.get(), header_.Xdim, header_.Ydim, 0, header_.Zmin,
                     header_.Zmax, 1.0, 0, 0);
}

int QZ_DemEx::ReadPages(const std::string& path) {
    std::string ext = GetFileExtension(path);
    // The lambda takes unsigned char because tolower is undefined for negative char values, which
    // non-ASCII names can contain.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == "lm3")
        return ReadFrames(path);
    Clear();
    QZ_UrlFile url;
    if (!url.Open(path, kOpenRead | kOpenBinary))
        return 0;
    fileName_ = path;
    return ReadPagesBody(url, path);
}

int QZ_DemEx::ReadPagesBody(QZ_UrlFile& url, const std::string& path) {
    unsigned char head[kDemHeaderSize] = {};
    std::size_t got = 0;
    try {
        // Only the version-1 part is read at first: the version number inside it decides whether
        // the rest of the longer header follows or the cells begin.
        got = url.Read(head, kDemHeaderV1Size);
    } catch (const std::exception& e) {
        ShowReadError(&e);
        header_ = ZeroDemHeader();
        return 0;
    }
    if (got != static_cast<std::size_t>(kDemHeaderV1Size))
        return 0;
    const std::string part = NamePart(path);
    const int ver = static_cast<std::int16_t>(LoadLE16(head + 4));
    DemHeader h = ZeroDemHeader();
    std::uint64_t headBytes = kDemHeaderV1Size;
    if (ver >= 2) {
        if (url.Read(head + kDemHeaderV1Size, kDemHeaderSize - kDemHeaderV1Size) !=
            static_cast<std::size_t>(kDemHeaderSize - kDemHeaderV1Size))
            return 0;
        LoadDemHeader(head, kDemHeaderSize, h);
        headBytes = kDemHeaderSize;
    } else {
        LoadDemHeader(head, kDemHeaderV1Size, h);
        EdgesFromNamePart(part, h);
    }
    // A header that leaves these counts at zero is read as one page with one value per cell.
    if (h.Pages < 1)
        h.Pages = 1;
    if (h.Vals < 1)
        h.Vals = 1;
    const int bytes = h.Bytes;
    if (bytes != 8 && bytes != 4 && bytes != 2)
        return 0; // no cells to read: a grid of announced but unreadable planes is refused
    const bool records = HasMetaStruct(h);

    // The pages must fit in the file before anything is allocated.
    const std::uint64_t fullX = h.Xdim;
    const std::uint64_t fullY = h.Ydim;
    // These sizes use the full dimensions, before thinning. For 100 x 50 cells of 2 bytes and 3
    // values, a plane takes 10000 bytes and a page without a record 30008.
    const std::uint64_t planeBytes = fullX * fullY * static_cast<std::uint64_t>(bytes);
    const std::uint64_t pageBytes =
        (records ? kDemPageMetaSize : 8) + planeBytes * static_cast<std::uint64_t>(h.Vals);
    // An unknown length becomes -1 and is refused below. A file longer than needed is accepted.
    const std::int64_t length = url.File() ? url.File()->GetLength() : -1;
    if (fullX == 0 || fullY == 0 || length < 0 ||
        headBytes + pageBytes * static_cast<std::uint64_t>(h.Pages) > static_cast<std::uint64_t>(length))
        return 0;

    int step = 1;
    // Two pages of 8000 x 8000 make 128000000 cells, so every second column and row is kept,
    // giving 4000 x 4000. The halving happens once, however large the grid, and the edges stay as
    // they were. A dimension of 1 becomes 0, which Create refuses.
    if (static_cast<std::uint64_t>(h.Pages) * fullX * fullY > kThinningCells) {
        step = 2;
        h.Xdim = static_cast<std::uint16_t>(h.Xdim / 2);
        h.Ydim = static_cast<std::uint16_t>(h.Ydim / 2);
    }
    if (!Create(&h))
        return 0;

    // The buffer holds a full plane even when thinning, because the file must be consumed at its
    // stored size to reach the next plane.
    std::vector<unsigned char> plane(planeBytes);
    const float floorScale = 0.8f;
    for (int p = 0; p < header_.Pages; ++p) {
        DemPageMeta& meta = metas_[static_cast<std::size_t>(p)];
        if (records) {
            unsigned char rec[kDemPageMetaSize] = {};
            if (url.Read(rec, kDemPageMetaSize) != static_cast<std::size_t>(kDemPageMetaSize))
                break;
            LoadDemPageMeta(rec, meta);
        } else {
            unsigned char st[8] = {};
            if (url.Read(st, 8) != 8)
                break;
            meta.PageStamp = LoadLEDouble(st);
            SetPageText(meta, part);
            meta.PageNoData = bytes == 2 ? -32000.0f : -1e10f;
        }
        // Cells below this bound stay out of the page's range. With the defaults set above it is
        // -31999 for 2-byte cells and about -8e9 for the others, where the 0.8 leaves room for
        // rounding of a large negative marker.
        const double floorValue =
            bytes == 2 ? static_cast<double>(meta.PageNoData) + 1.0 : meta.PageNoData * floorScale;
        double lo = 1e30;
        double hi = -1e30;
        bool complete = true;
        for (int k = 0; k < header_.Vals; ++k) {
            if (url.Read(plane.data(), plane.size()) != plane.size()) {
                complete = false;
                break;
            }
            // With 3 values per page, value 1 of page 2 is plane 2 * 3 + 1 = 7.
            float** dst = planes_[p * header_.Vals + k];
            for (int y = 0; y < header_.Ydim; ++y) {
                // Offsets count in file rows: with step 2, 100 columns and 2-byte cells, y = 3
                // starts at byte 1200. The cast comes first so that the product is formed in 64
                // bits.
                const unsigned char* row =
                    plane.data() + static_cast<std::uint64_t>(y) * step * fullX * bytes;
                for (int x = 0; x < header_.Xdim; ++x) {
                    const float v = static_cast<float>(
                        header_.Zs * StoredValue(row + static_cast<std::uint64_t>(x) * step * bytes, bytes));
                    dst[x][y] = v;
                    // A NaN passes this test but changes neither bound, since min and max keep
                    // their first argument when the comparison is false.
                    if (!(v < floorValue)) {
                        lo = std::min<double>(lo, v);
                        hi = std::max<double>(hi, v);
                    }
                }
            }
        }
        // The range spans the page's values together. A page without a usable cell keeps 1e30 and
        // -1e30, a minimum above its maximum.
        meta.PageMin = static_cast<float>(lo);
        meta.PageMax = static_cast<float>(hi);
        // A short read ends the loading, yet the pages read so far stay and the method still
        // returns 1.
        if (!complete)
            break;
    }
    // The variable must be attached before the first selection, which then puts the page's own
    // text and range in place of the ones given here.
    AttachPageVar(part);
    SelectPageA(0);
    SelectPageB(0);
    return 1;
}

int QZ_DemEx::ReadFrames(const std::string& path) {
    Clear();
    QZ_UrlFile url;
    if (!url.Open(path, kOpenRead | kOpenBinary))
        return 0;
    fileName_ = path;
    return ReadFramesBody(url);
}

// The short head has no edges, title or cell size, so those header fields are filled in here.
// Unlike the page layout, no stamp or record stands between frames.
int QZ_DemEx::ReadFramesBody(QZ_UrlFile& url) {
    unsigned char head[kFrameHeadSize] = {};
    std::size_t got = 0;
    try {
        got = url.Read(head, kFrameHeadSize);
    } catch (const std::exception& e) {
        ShowReadError(&e);
        header_ = ZeroDemHeader();
        return 0;
    }
    if (got != static_cast<std::size_t>(kFrameHeadSize))
        return 0;
    DemHeader h = ZeroDemHeader();
    h.Mark1 = static_cast<std::int16_t>(LoadLE16(head));
    h.Mark2 = static_cast<std::int16_t>(LoadLE16(head + 2));
    h.Ver = static_cast<std::int16_t>(LoadLE16(head + 4));
    h.Xdim = LoadLE16(head + 8);
    h.Ydim = LoadLE16(head + 10);
    h.Res = static_cast<std::int16_t>(LoadLE16(head + 12));
    h.Comp = static_cast<std::int16_t>(LoadLE16(head + 14));
    if (h.Mark1 != kGridMark1 || h.Mark2 != kGridMark2)
        return 0;
    // In this layout the field at offset 12 carries the number of frames.
    h.Pages = h.Res;
    h.Bytes = 2;
    h.Vals = 1;
    // These spacings apply to files below version 2, which store none.
    float dx = 300.0f;
    float dy = 300.0f;
    float dt = 1000.0f;
    std::uint64_t headBytes = kFrameHeadSize;
    if (h.Ver >= 2) {
        unsigned char sp[kFrameSpacingSize] = {};
        if (url.Read(sp, kFrameSpacingSize) != static_cast<std::size_t>(kFrameSpacingSize))
            return 0;
        dx = LoadLEFloat(sp);
        dy = LoadLEFloat(sp + 4);
        dt = LoadLEFloat(sp + 8);
        headBytes += kFrameSpacingSize;
    }
    const std::uint64_t frameBytes = std::uint64_t{h.Xdim} * h.Ydim * 2;
    const std::int64_t length = url.File() ? url.File()->GetLength() : -1;
    if (h.Pages < 1 || frameBytes == 0 || length < 0 ||
        headBytes + frameBytes * static_cast<std::uint64_t>(h.Pages) > static_cast<std::uint64_t>(length))
        return 0;
    // The box is centred on the origin: 200 columns at 300 give -30000 to 30000. The 16-bit
    // unsigned Xdim is promoted to int before the minus, so the edge does turn negative.
    h.West = -h.Xdim * dx / 2.0f;
    h.East = h.Xdim * dx / 2.0f;
    h.South = -h.Ydim * dy / 2.0f;
    h.North = h.Ydim * dy / 2.0f;
    if (!Create(&h))
        return 0;

    std::vector<unsigned char> frame(frameBytes);
    double lo = 1e30;
    double hi = -1e30;
    for (int p = 0; p < header_.Pages; ++p) {
        // Set before the read, so a frame that turns out short still has its time: with a dt of
        // 1000, frame 3 gets 3000. The loop over the records further down leaves it alone.
        metas_[static_cast<std::size_t>(p)].PageStamp = static_cast<double>(dt) * p;
        if (url.Read(frame.data(), frame.size()) != frame.size())
            break;
        float** dst = planes_[p];
        for (int y = 0; y < header_.Ydim; ++y) {
            for (int x = 0; x < header_.Xdim; ++x) {
                // Cells are unsigned here, 0 to 65535, whereas 2-byte cells of the page layout are
                // signed.
                const float v =
                    LoadLE16(frame.data() + (static_cast<std::uint64_t>(y) * header_.Xdim + x) * 2);
                dst[x][y] = v;
                lo = std::min<double>(lo, v);
                hi = std::max<double>(hi, v);
            }
        }
    }
    // Frames share one range taken over the whole stack, so a value means the same in each of
    // them; the page reader keeps a range per page. The no-data mark of -1e10 lies below anything
    // a frame can hold.
    header_.Zmin = static_cast<float>(lo);
    header_.Zmax = static_cast<float>(hi);
    const std::string title(header_.Title, strnlen(header_.Title, kDemTitleSize));
    for (DemPageMeta& meta : metas_) {
        SetPageText(meta, title);
        meta.PageNoData = -1e10f;
        meta.PageMin = header_.Zmin;
        meta.PageMax = header_.Zmax;
    }
    AttachPageVar(std::string(header_.Name, strnlen(header_.Name, kDemNameSize)));
    SelectPageA(0);
    SelectPageB(0);
    return 1;
}

// The range counts only when last is greater than first; equal or reversed bounds, such as 3 and
// 3, write the whole stack. A range starting beyond the last page, such as 5 to 9 of 4 pages,
// returns 0. A kind of 4 or more stores floats, a smaller one scaled 16-bit integers.
int QZ_DemEx::WritePages(const std::string& path, int kind, int first, int last) {
    const int pages = header_.Pages;
    if (last > first) {
        first = std::max(first, 0);
        last = std::min(last, pages - 1);
    } else {
        first = 0;
        last = pages - 1;
    }
    // An empty range (pages cut away, or no pages at all) has nothing to write.
    if (!planes_ || first > last)
        return 0;
    const bool asFloat = kind >= 4;
    float m = 10000.0f;
    if (!asFloat) {
        // The multiplier loop has no end for a range that is not a finite number.
        if (!std::isfinite(header_.Zmin) || !std::isfinite(header_.Zmax))
            return 0;
        // Finds the largest power of ten, from 10000 down, that fits the header's range into 16
        // bits with some margin. For -100 to 2500 it passes 1000 and 100 and stops at 10, as 25000
        // is below 32500. Zs then becomes about 0.1, and reading multiplies by it.
        while (!(header_.Zmin * m > -30000.0f && header_.Zmax * m < 32500.0f))
            m *= 0.1f;
    }
    // The header the file gets; the grid takes it (and the path) only when the file was written.
    DemHeader written = header_;
    written.Mark1 = kGridMark1;
    written.Mark2 = kGridMark2;
    written.Ver = 3;
    written.Bytes = asFloat ? 4 : 2;
    written.Zs = asFloat ? 1.0f : 1.0f / m;
    SetDemTitle(written, "meta_struct");
    const int result = SaveThroughTemporary(path, [&](std::FILE* f) {
        DemHeader out = written;
        // Only the file gets the reduced page count. The grid still holds its full stack in
        // memory, so the header it adopts afterwards must keep the old number.
        out.Pages = static_cast<std::int16_t>(last - first + 1);
        unsigned char head[kDemHeaderSize] = {};
        StoreDemHeader(out, head);
        bool ok = std::fwrite(head, 1, kDemHeaderSize, f) == kDemHeaderSize;
        const int cell = asFloat ? 4 : 2;
        // Cells are gathered into one row at a time because memory is ordered by column first and
        // the file by row.
        std::vector<unsigned char> row(static_cast<std::size_t>(written.Xdim) * cell);
        for (int p = first; ok && p <= last; ++p) {
            unsigned char rec[kDemPageMetaSize];
            StoreDemPageMeta(metas_[static_cast<std::size_t>(p)], rec);
            ok = std::fwrite(rec, 1, kDemPageMetaSize, f) == kDemPageMetaSize;
            for (int k = 0; ok && k < written.Vals; ++k) {
                float** src = planes_[p * written.Vals + k];
                for (int y = 0; ok && y < written.Ydim; ++y) {
                    for (int x = 0; x < written.Xdim; ++x) {
                        if (asFloat)
                            StoreLEFloat(row.data() + x * 4, src[x][y]);
                        else
                            StoreLE16(row.data() + x * 2,
                                      static_cast<std::uint16_t>(TruncToInt16(src[x][y] * m)));
                    }
                    ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
                }
            }
        }
        return ok ? 1 : 0;
    });
    if (!result)
        return 0;
    fileName_ = path;
    header_ = written;
    return 1;
}

// Equal bounds select the whole stack and kind 4 stores floats, so no precision is lost to
// scaling. The path passed is fileName_ itself, which the final assignment leaves unchanged.
int QZ_DemEx::ResavePages() {
    return WritePages(fileName_, 4, 0, 0);
}

// Changes the record alone: var_ shows the new text and range only after the page is selected
// again. A null text clears the label.
void QZ_DemEx::SetPageMeta(int page, double minValue, double maxValue, double noData, double stamp,
                           const char* text) {
    if (page < 0 || page >= static_cast<int>(metas_.size()))
        return;
    DemPageMeta& meta = metas_[static_cast<std::size_t>(page)];
    meta.PageMin = static_cast<float>(minValue);
    meta.PageMax = static_cast<float>(maxValue);
    meta.PageNoData = static_cast<float>(noData);
    meta.PageStamp = stamp;
    SetPageText(meta, text ? text : "");
}

// Copies the page's first plane, so later edits to the plane reach the work grid only with another
// selection. Both selections share var_, whose name and range therefore belong to the page
// selected last. The result stays owned by this object; on failure it is null and index is
// untouched.
QZ_Var2D* QZ_DemEx::SelectPage(int page, double** work, int& index) {
    if (!HasPage(page) || !work || !var_)
        return nullptr;
    float** src = planes_[page * header_.Vals];
    for (int x = 0; x < header_.Xdim; ++x)
        for (int y = 0; y < header_.Ydim; ++y)
            work[x][y] = src[x][y];
    index = page;
    const DemPageMeta& meta = metas_[static_cast<std::size_t>(page)];
    var_->name = std::string(meta.PageText, strnlen(meta.PageText, kDemPageTextSize));
    var_->SetRange(meta.PageMin, meta.PageMax);
    return var_.get();
}

QZ_Var2D* QZ_DemEx::SelectPageA(int page) {
    return SelectPage(page, workA_.get(), page_);
}

QZ_Var2D* QZ_DemEx::SelectPageB(int page) {
    return SelectPage(page, workB_.get(), pageB_);
}

// Hands out the live first plane, not a copy, indexed [x][y] and valid until the next Clear,
// Create or read.
float** QZ_DemEx::GetPage(int page) {
    return HasPage(page) ? planes_[page * header_.Vals] : nullptr;
}

DemPageMeta* QZ_DemEx::GetPageMeta(int page) {
    return HasPage(page) ? &metas_[static_cast<std::size_t>(page)] : nullptr;
}

const float* const* QZ_DemEx::GetPage(int page) const {
    return HasPage(page) ? planes_[page * header_.Vals] : nullptr;
}

// Page a gives the colour and page b the brightness, with lo mapped to 0 and hi to 1; a negative b
// means full brightness. An invalid page or a missing palette gives an empty image. The caller
// releases the result with FreeImage.
ImageDesc QZ_DemEx::RenderPage(int a, const QZ_Pal1C* palette, int b, float lo, float hi) const {
    ImageDesc image;
    const float* const* pa = GetPage(a);
    const float* const* pb = b >= 0 ? GetPage(b) : nullptr;
    if (header_.Xdim == 0 || !pa || !palette || (b >= 0 && !pb))
        return image;
    if (AllocImage(image, header_.Xdim, header_.Ydim, 24) != 0 || !image.pixels) {
        FreeImage(image);
        return ImageDesc{};
    }
    // Rows of 24-bit pixels are padded to a multiple of 4 bytes: 5 columns need 15 and take 16.
    const std::size_t stride = (static_cast<std::size_t>(header_.Xdim) * 3 + 3) / 4 * 4;
    for (int r = 0; r < header_.Ydim; ++r) {
        std::uint8_t* row = image.pixels + r * stride;
        for (int c = 0; c < header_.Xdim; ++c) {
            double brightness = 1.0;
            // With lo 0 and hi 200, a value of 50 gives 0.25. Swapped bounds invert the ramp.
            if (pb)
                brightness = std::clamp((static_cast<double>(pb[c][r]) - lo) / (static_cast<double>(hi) - lo),
                                        0.0, 1.0);
            // Equal bounds divide by zero: a value on the bound gives NaN, which clamp lets
            // through, so it is turned dark here.
            if (std::isnan(brightness))
                brightness = 0.0;
            unsigned char rgb[3] = {};
            palette->ValueToBytes(pa[c][r], rgb, brightness);
            // The pixels are stored blue first, while the palette delivers red first.
            row[3 * c] = rgb[2];
            row[3 * c + 1] = rgb[1];
            row[3 * c + 2] = rgb[0];
        }
    }
    return image;
}

// The previous contents of out are overwritten without a FreeImage here, so a caller reusing a
// descriptor has to release its pixels first.
void QZ_DemEx::RenderPage(ImageDesc& out, int a, const QZ_Pal1C* palette, int b, int lo, float hi) const {
    out = RenderPage(a, palette, b, static_cast<float>(lo), hi);
}
