/*
 * Keeps a surface's drawing state and does the work that needs no device: mapping between logical
 * units and device pixels, clip lists, saved states, and decoding of bitmap pixels. Setters store
 * into state_ and return the value held before, so a caller can put it back. Clip rectangles
 * become device pixels when they are set, so a later change of mapping does not move them. Clip
 * changes and restores notify the backend through its hooks; the plain setters do not, so a
 * backend has to look at the state when it draws.
 */
#include "platform/dc.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

namespace platform {

Rect Rect::Normalized() const {
    return Rect{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

// Right and bottom edges are outside, so adjoining rectangles share no pixel. The bounds member is
// not consulted.
bool Region::Contains(int x, int y) const {
    for (const Rect& r : rects)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return true;
    return false;
}

int DibStride(int width, int bitsPerPixel) {
    if (width <= 0 || bitsPerPixel <= 0 || bitsPerPixel > 32)
        return 0;
    // Rounds the row's bits up to whole 32-bit words: 10 pixels at 24 bits are 240 bits, 8 words,
    // 32 bytes. The 64-bit product keeps a large width from overflowing before the range test.
    const std::int64_t bytes = ((static_cast<std::int64_t>(width) * bitsPerPixel + 31) / 32) * 4;
    if (bytes > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(bytes);
}

bool ImageBits::IsValid() const {
    if (width <= 0 || height <= 0 || pixels == nullptr)
        return false;
    switch (bitsPerPixel) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        break;
    default:
        return false;
    }
    // The stride only has to hold the used bytes, not the padding: 10 pixels at 1 bit need 2. A
    // negative stride fails here too.
    const std::int64_t rowBytes = (static_cast<std::int64_t>(width) * bitsPerPixel + 7) / 8;
    if (stride < rowBytes)
        return false;
    if (bitsPerPixel <= 8 && palette != nullptr && (paletteEntries <= 0 || paletteEntries > 256))
        return false;
    // Tested even without a palette, so the field must keep 3 or 4 in every image.
    return paletteEntryBytes == 3 || paletteEntryBytes == 4;
}

std::uint32_t ImageBits::PixelValue(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height || pixels == nullptr)
        return 0;
    // y counts from the top, so with height 10 and bottomUp, y 0 reads stored row 9.
    const int row = bottomUp ? height - 1 - y : y;
    const std::uint8_t* p = pixels + static_cast<std::ptrdiff_t>(row) * stride;
    switch (bitsPerPixel) {
    case 1:
        // The leftmost pixel is the highest bit: x 9 is bit 6 of byte 1.
        return (p[x / 8] >> (7 - x % 8)) & 1u;
    case 4:
        return (x % 2 == 0) ? (p[x / 2] >> 4) : (p[x / 2] & 0x0fu);
    case 8:
        return p[x];
    case 16: {
        // Low byte first, five bits per channel with the top bit ignored. Scaling by 255/31 takes
        // 31 to 255 and 16 to 131.
        const unsigned v = p[2 * x] | (p[2 * x + 1] << 8);
        const unsigned r = ((v >> 10) & 31) * 255 / 31, g = ((v >> 5) & 31) * 255 / 31,
                       b = (v & 31) * 255 / 31;
        return (r << 16) | (g << 8) | b;
    }
    case 24:
        return p[3 * x] | (p[3 * x + 1] << 8) | (p[3 * x + 2] << 16);
    case 32:
        return p[4 * x] | (p[4 * x + 1] << 8) | (p[4 * x + 2] << 16);
    default:
        return 0;
    }
}

ColorRef ImageBits::PixelColor(int x, int y) const {
    // Repeats the bounds test of PixelValue, whose 0 for outside could not be told from a real
    // pixel value 0.
    if (x < 0 || y < 0 || x >= width || y >= height || pixels == nullptr)
        return kInvalidColor;
    const std::uint32_t v = PixelValue(x, y);
    // Red is in the high byte here but in the low byte of a ColorRef, so the channels must be
    // repacked.
    if (bitsPerPixel > 8) // 0x00RRGGBB
        return Rgb(static_cast<int>((v >> 16) & 0xff), static_cast<int>((v >> 8) & 0xff),
                   static_cast<int>(v & 0xff));
    if (palette == nullptr) {
        if (bitsPerPixel == 1)
            return v ? kWhite : kBlack;
        // Without a palette the index becomes an even grey ramp: at 4 bits, 7 gives 119 and 15
        // gives 255.
        const int grey = static_cast<int>(v * 255 / ((1u << bitsPerPixel) - 1));
        return Rgb(grey, grey, grey);
    }
    // An index beyond the palette gives black instead of reading past its end.
    if (static_cast<int>(v) >= paletteEntries)
        return kBlack;
    const std::uint8_t* e = palette + static_cast<std::ptrdiff_t>(v) * paletteEntryBytes;
    return Rgb(e[2], e[1], e[0]);
}

bool ImageBuffer::Allocate(int w, int h, int bits, bool rowsBottomUp) {
    const int s = DibStride(w, bits);
    if (s <= 0 || h <= 0)
        return false;
    const std::int64_t total = static_cast<std::int64_t>(s) * h;
    if (total > (std::int64_t{1} << 31))
        return false;
    try {
        pixels.assign(static_cast<std::size_t>(total), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The fields change only once the memory is there, so a failed call leaves the old sizes. The
    // palette is left alone in either case.
    width = w;
    height = h;
    bitsPerPixel = bits;
    stride = s;
    bottomUp = rowsBottomUp;
    return true;
}

// The result borrows this buffer's memory: it must not outlive the buffer or a reallocation of its
// vectors. An empty buffer gives null pixels, which IsValid rejects.
ImageBits ImageBuffer::Bits() const {
    ImageBits b;
    b.width = width;
    b.height = height;
    b.bitsPerPixel = bitsPerPixel;
    b.stride = stride;
    b.bottomUp = bottomUp;
    b.pixels = pixels.empty() ? nullptr : pixels.data();
    b.palette = palette.empty() ? nullptr : palette.data();
    b.paletteEntries = static_cast<int>(palette.size() / 4);
    b.paletteEntryBytes = 4;
    return b;
}

// --- mapping ---

MapMode DC::SetMapMode(MapMode mode) {
    const MapMode old = state_.mapMode;
    state_.mapMode = mode;
    return old;
}

Point DC::SetWindowOrg(int x, int y) {
    const Point old = state_.windowOrg;
    state_.windowOrg = {x, y};
    return old;
}

Point DC::SetViewportOrg(int x, int y) {
    const Point old = state_.viewportOrg;
    state_.viewportOrg = {x, y};
    return old;
}

Size DC::SetWindowExt(int cx, int cy) {
    const Size old = state_.windowExt;
    // A zero extent is ignored, since ScaleX and ScaleY divide by the window extent and DPtoLP
    // divides by the scale.
    if (cx != 0 && cy != 0)
        state_.windowExt = {cx, cy};
    return old;
}

Size DC::SetViewportExt(int cx, int cy) {
    const Size old = state_.viewportExt;
    if (cx != 0 && cy != 0)
        state_.viewportExt = {cx, cy};
    return old;
}

double DC::ScaleX() const {
    switch (state_.mapMode) {
    case MapMode::Text:
        return 1.0;
    case MapMode::LoMetric:
        return LogPixelsX() / 254.0;
    case MapMode::HiMetric:
        return LogPixelsX() / 2540.0;
    case MapMode::Isotropic: {
        const double sx = static_cast<double>(state_.viewportExt.cx) / state_.windowExt.cx;
        const double sy = static_cast<double>(state_.viewportExt.cy) / state_.windowExt.cy;
        // Both axes take the smaller magnitude, each with its own sign: window 100 x 100 on
        // viewport 200 x -50 gives 0.5 across and -0.5 down.
        return std::copysign(std::min(std::fabs(sx), std::fabs(sy)), sx);
    }
    case MapMode::Anisotropic:
        return static_cast<double>(state_.viewportExt.cx) / state_.windowExt.cx;
    }
    return 1.0;
}

double DC::ScaleY() const {
    switch (state_.mapMode) {
    case MapMode::Text:
        return 1.0;
    case MapMode::LoMetric:
        // An inch is 254 units of 0.1 mm; the minus sign turns y up.
        return -LogPixelsY() / 254.0;
    case MapMode::HiMetric:
        return -LogPixelsY() / 2540.0;
    case MapMode::Isotropic: {
        const double sx = static_cast<double>(state_.viewportExt.cx) / state_.windowExt.cx;
        const double sy = static_cast<double>(state_.viewportExt.cy) / state_.windowExt.cy;
        return std::copysign(std::min(std::fabs(sx), std::fabs(sy)), sy);
    }
    case MapMode::Anisotropic:
        return static_cast<double>(state_.viewportExt.cy) / state_.windowExt.cy;
    }
    return 1.0;
}

void DC::LPtoDP(double x, double y, double& dx, double& dy) const {
    // The window origin is taken off before scaling and the viewport origin added after, so the
    // first is in logical units and the second in pixels. In HiMetric at 96 pixels per inch with
    // zero origins, (2540, 2540) becomes (96, -96).
    dx = (x - state_.windowOrg.x) * ScaleX() + state_.viewportOrg.x;
    dy = (y - state_.windowOrg.y) * ScaleY() + state_.viewportOrg.y;
}

void DC::DPtoLP(double x, double y, double& lx, double& ly) const {
    lx = (x - state_.viewportOrg.x) / ScaleX() + state_.windowOrg.x;
    ly = (y - state_.viewportOrg.y) / ScaleY() + state_.windowOrg.y;
}

namespace {
int RoundToInt(double v) {
    // The negated comparison also catches NaN, which fails every comparison. Clamping keeps the
    // cast to int in range.
    if (!(v > -2e9))
        return -2000000000;
    if (!(v < 2e9))
        return 2000000000;
    return static_cast<int>(std::lround(v));
}
} // namespace

Point DC::LPtoDP(Point p) const {
    double dx, dy;
    LPtoDP(p.x, p.y, dx, dy);
    return {RoundToInt(dx), RoundToInt(dy)};
}

Point DC::DPtoLP(Point p) const {
    double lx, ly;
    DPtoLP(p.x, p.y, lx, ly);
    return {RoundToInt(lx), RoundToInt(ly)};
}

Size DC::LPtoDP(Size s) const {
    // The origins play no part in a length, and fabs drops the sign of an upward axis.
    return {RoundToInt(std::fabs(s.cx * ScaleX())), RoundToInt(std::fabs(s.cy * ScaleY()))};
}

Size DC::DPtoLP(Size s) const {
    return {RoundToInt(std::fabs(s.cx / ScaleX())), RoundToInt(std::fabs(s.cy / ScaleY()))};
}

// Corners are mapped one by one, so edges can come out swapped when an axis is flipped; the clip
// functions normalize the result.
Rect DC::LPtoDP(const Rect& r) const {
    const Point a = LPtoDP(Point{r.left, r.top});
    const Point b = LPtoDP(Point{r.right, r.bottom});
    return Rect{a.x, a.y, b.x, b.y};
}

// --- objects ---

Pen DC::SelectPen(const Pen& pen) {
    Pen old = state_.pen;
    state_.pen = pen;
    return old;
}

Brush DC::SelectBrush(const Brush& brush) {
    Brush old = state_.brush;
    state_.brush = brush;
    return old;
}

Font DC::SelectFont(const Font& font) {
    Font old = state_.font;
    state_.font = font;
    return old;
}

ColorRef DC::SetTextColor(ColorRef c) {
    const ColorRef old = state_.textColor;
    // Drops the high byte, so kInvalidColor would be stored as white.
    state_.textColor = c & 0xffffff;
    return old;
}

ColorRef DC::SetBkColor(ColorRef c) {
    const ColorRef old = state_.backgroundColor;
    state_.backgroundColor = c & 0xffffff;
    return old;
}

BackgroundMode DC::SetBkMode(BackgroundMode mode) {
    const BackgroundMode old = state_.backgroundMode;
    state_.backgroundMode = mode;
    return old;
}

int DC::SetTextAlign(int flags) {
    const int old = state_.textAlign;
    state_.textAlign = flags;
    return old;
}

Rop2 DC::SetROP2(Rop2 mode) {
    const Rop2 old = state_.rop2;
    state_.rop2 = mode;
    return old;
}

FillMode DC::SetPolyFillMode(FillMode mode) {
    const FillMode old = state_.fillMode;
    state_.fillMode = mode;
    return old;
}

// --- clipping ---

void DC::SelectClipRect(const Rect& r) {
    state_.clipped = true;
    state_.clip.assign(1, LPtoDP(r).Normalized());
    OnClipChanged();
}

void DC::IntersectClipRect(const Rect& r) {
    // With no clip the area is unbounded, and the intersection is the rectangle itself.
    if (!state_.clipped) {
        SelectClipRect(r);
        return;
    }
    const Rect d = LPtoDP(r).Normalized();
    std::vector<Rect> kept;
    for (const Rect& c : state_.clip) {
        Rect i{std::max(c.left, d.left), std::max(c.top, d.top), std::min(c.right, d.right),
               std::min(c.bottom, d.bottom)};
        // Rectangles that only touch leave nothing. If none is kept, clipped stays true and the
        // empty list shuts out all drawing.
        if (i.left < i.right && i.top < i.bottom)
            kept.push_back(i);
    }
    state_.clip = std::move(kept);
    OnClipChanged();
}

void DC::SelectClipRegion(const Region& region) {
    state_.clipped = true;
    // Taken over without mapping, as regions are already in device pixels.
    state_.clip = region.rects;
    OnClipChanged();
}

void DC::RemoveClip() {
    state_.clipped = false;
    state_.clip.clear();
    OnClipChanged();
}

// --- save and restore ---

int DC::SaveDC() {
    saved_.push_back(state_);
    // The new depth is the handle, so the first save returns 1 and 0 is never valid.
    return static_cast<int>(saved_.size());
}

bool DC::RestoreDC(int saved) {
    std::size_t level;
    if (saved < 0) {
        // Widened before negating, because the lowest int has no positive counterpart. With three
        // states saved, -1 gives level 3 and -2 level 2.
        const std::size_t back = static_cast<std::size_t>(-static_cast<long long>(saved));
        if (back > saved_.size())
            return false;
        level = saved_.size() - back + 1;
    } else {
        if (saved == 0 || static_cast<std::size_t>(saved) > saved_.size())
            return false;
        level = static_cast<std::size_t>(saved);
    }
    // Copied out before the resize destroys it. The restored level and those above it are dropped,
    // so their numbers no longer work.
    state_ = saved_[level - 1];
    saved_.resize(level - 1);
    OnStateRestored();
    OnClipChanged();
    return true;
}

// --- lines ---

Point DC::MoveTo(int x, int y) {
    const Point old = state_.currentPosition;
    state_.currentPosition = {x, y};
    return old;
}

void DC::LineTo(int x, int y) {
    // The backend must get the old position as the start, so the position moves only afterwards.
    DrawLine(state_.currentPosition, Point{x, y});
    state_.currentPosition = {x, y};
}

void DrawLineWith(DC& dc, const Pen& pen, const Point* points, int count) {
    // The destructor puts the old pen back even if Polyline throws.
    ScopedPen scoped(dc, pen);
    dc.Polyline(points, count);
}

} // namespace platform
