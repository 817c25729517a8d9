/*
 * Logs drawing calls as records that carry the drawing state of the moment, and paints a
 * simplified picture beside them when the surface has a raster. Records keep the caller's logical
 * coordinates, while the raster works in device pixels after LPtoDP. Fills, pixels, pattern and
 * image transfers reach the raster; lines, polygons, ellipses and text leave only a record. Memory
 * surfaces share their creator's log under a number of their own but have separate pixels, so the
 * queries take a surface number.
 */
#include "platform/recording_dc.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

namespace platform {

const char* RecordKindName(RecordKind kind) {
    switch (kind) {
    case RecordKind::Line:
        return "Line";
    case RecordKind::Polyline:
        return "Polyline";
    case RecordKind::Polygon:
        return "Polygon";
    case RecordKind::Rectangle:
        return "Rectangle";
    case RecordKind::Ellipse:
        return "Ellipse";
    case RecordKind::FillRect:
        return "FillRect";
    case RecordKind::Text:
        return "Text";
    case RecordKind::Pixel:
        return "Pixel";
    case RecordKind::PatBlt:
        return "PatBlt";
    case RecordKind::StretchImage:
        return "StretchImage";
    case RecordKind::DrawImage:
        return "DrawImage";
    case RecordKind::MemorySurface:
        return "MemorySurface";
    }
    return "?";
}

namespace {
// 67,108,864 pixels, which a surface of 8192 by 8192 just reaches.
constexpr std::int64_t kMaxRasterPixels = std::int64_t{1} << 26;

// Works on all three colour channels at once. The masks drop the high bits that a complement sets:
// NotSrcCopy turns 0x0000ff into 0xffff00. For the pattern operations, src is the brush colour.
ColorRef Combine(ColorRef src, ColorRef dst, RasterOp op) {
    switch (op) {
    case RasterOp::SrcCopy:
        return src;
    case RasterOp::SrcAnd:
        return src & dst;
    case RasterOp::SrcPaint:
        return src | dst;
    case RasterOp::SrcInvert:
        return (src ^ dst) & 0xffffff;
    case RasterOp::NotSrcCopy:
        return ~src & 0xffffff;
    case RasterOp::DstInvert:
        return ~dst & 0xffffff;
    case RasterOp::PatCopy:
        return src;
    case RasterOp::PatInvert:
        return (src ^ dst) & 0xffffff;
    case RasterOp::Whiteness:
        return kWhite;
    case RasterOp::Blackness:
        return kBlack;
    }
    return src;
}

// A filled rectangle excludes its right and bottom edges.
Rect Clamp(const Rect& r, Size s) {
    // Normalizing first handles rectangles that a mapping mode with y upwards has flipped. One
    // wholly outside the surface may come out with left beyond right, which the callers' loops
    // treat as empty.
    Rect n = r.Normalized();
    n.left = std::max(n.left, 0);
    n.top = std::max(n.top, 0);
    n.right = std::min(n.right, s.cx);
    n.bottom = std::min(n.bottom, s.cy);
    return n;
}
} // namespace

RecordingDC::RecordingDC(Size deviceSize, int dpi, bool printing)
    : log_(std::make_shared<Log>()), deviceSize_(deviceSize), dpi_(dpi > 0 ? dpi : 96), printing_(printing) {
    // The product is taken in 64 bits because 70000 by 70000 would overflow an int. A size that is
    // not positive or exceeds the limit leaves the surface without pixels and with an empty size,
    // but calls are still recorded.
    const std::int64_t n = static_cast<std::int64_t>(deviceSize.cx) * deviceSize.cy;
    if (deviceSize.cx > 0 && deviceSize.cy > 0 && n <= kMaxRasterPixels)
        raster_.assign(static_cast<std::size_t>(n), kWhite);
    else
        deviceSize_ = {};
}

// Makes a memory surface on an existing log. The size isn't checked here: CreateCompatibleDC has
// to refuse bad ones first.
RecordingDC::RecordingDC(std::shared_ptr<Log> log, int surface, Size deviceSize, int dpi)
    : log_(std::move(log)), surface_(surface), deviceSize_(deviceSize), dpi_(dpi) {
    raster_.assign(static_cast<std::size_t>(deviceSize.cx) * static_cast<std::size_t>(deviceSize.cy), kWhite);
}

// Copies the state into the record, so later changes of pen, font or mode don't alter what was
// logged. Callers fill in the remaining fields through the returned reference at once, before
// another record is added.
DrawRecord& RecordingDC::Add(RecordKind kind) {
    DrawRecord r;
    r.kind = kind;
    r.surface = surface_;
    const DcState& s = State();
    r.pen = s.pen;
    r.brush = s.brush;
    r.font = s.font;
    r.textColor = s.textColor;
    r.backgroundColor = s.backgroundColor;
    r.backgroundMode = s.backgroundMode;
    r.textAlign = s.textAlign;
    r.rop2 = s.rop2;
    r.fillMode = s.fillMode;
    r.mapMode = s.mapMode;
    log_->records.push_back(std::move(r));
    return log_->records.back();
}

void RecordingDC::DrawLine(Point from, Point to) {
    Add(RecordKind::Line).points = {from, to};
}

// Fewer than two points make no line and leave no record. The points are copied, so the caller's
// array need not outlive the call.
void RecordingDC::Polyline(const Point* points, int count) {
    if (points == nullptr || count < 2)
        return;
    Add(RecordKind::Polyline).points.assign(points, points + count);
}

void RecordingDC::Polygon(const Point* points, int count) {
    if (points == nullptr || count < 2)
        return;
    Add(RecordKind::Polygon).points.assign(points, points + count);
}

void RecordingDC::Rectangle(int left, int top, int right, int bottom) {
    Add(RecordKind::Rectangle).rect = Rect{left, top, right, bottom};
    // Only the interior is painted, and only for a solid brush; the outline exists in the record's
    // pen alone.
    if (HasRaster() && State().brush.style == BrushStyle::Solid)
        RasterFill(LPtoDP(Rect{left, top, right, bottom}), State().brush.color);
}

void RecordingDC::Ellipse(int left, int top, int right, int bottom) {
    Add(RecordKind::Ellipse).rect = Rect{left, top, right, bottom};
}

void RecordingDC::FillRect(const Rect& r, const Brush& brush) {
    DrawRecord& rec = Add(RecordKind::FillRect);
    rec.rect = r;
    // Replaces the selected brush that Add stored, since this call paints with the brush it was
    // given.
    rec.brush = brush;
    rec.color = brush.color;
    if (HasRaster() && brush.style == BrushStyle::Solid)
        RasterFill(LPtoDP(r), brush.color);
}

void RecordingDC::TextOut(int x, int y, const std::string& text) {
    DrawRecord& rec = Add(RecordKind::Text);
    rec.points = {Point{x, y}};
    rec.text = text;
    // The position advances by the estimated width: with a font height of 20, "abc" moves it 30
    // units to the right and leaves y unchanged.
    if (State().textAlign & TextAlign::UpdateCurrentPosition)
        MoveTo(GetCurrentPosition().x + GetTextExtent(text).cx, GetCurrentPosition().y);
}

// The sign of the font height is ignored. A height of zero stands for 16 device pixels converted
// to logical units, so a vertical scale of 0.5 gives 32; the result is at least 1.
int RecordingDC::FontCellHeight() {
    const int h = std::abs(State().font.height);
    if (h > 0)
        return h;
    return std::max(1, static_cast<int>(std::lround(16.0 / std::fabs(ScaleY()))));
}

// Text is measured without a real font, so results don't depend on the installed ones: each byte
// is half a cell wide, and a character of two bytes counts twice.
Size RecordingDC::GetTextExtent(const std::string& text) {
    const int h = FontCellHeight();
    return Size{static_cast<int>(text.size()) * std::max(1, h / 2), h};
}

TextMetrics RecordingDC::GetTextMetrics() {
    TextMetrics m;
    m.height = FontCellHeight();
    m.ascent = m.height * 4 / 5;
    // Taken as the remainder so that both parts add up to the height despite rounding: 16 gives an
    // ascent of 12 and a descent of 4.
    m.descent = m.height - m.ascent;
    m.averageCharWidth = std::max(1, m.height / 2);
    return m;
}

ColorRef RecordingDC::SetPixel(int x, int y, ColorRef c) {
    DrawRecord& rec = Add(RecordKind::Pixel);
    rec.points = {Point{x, y}};
    rec.color = c & 0xffffff;
    if (HasRaster()) {
        const Point d = LPtoDP(Point{x, y});
        // A point outside the surface is refused only after it has been recorded, so the log still
        // shows the attempt.
        if (d.x < 0 || d.y < 0 || d.x >= deviceSize_.cx || d.y >= deviceSize_.cy)
            return kInvalidColor;
        At(d.x, d.y) = c & 0xffffff;
    }
    return c & 0xffffff;
}

// Sees only what reached the raster: a pixel under a recorded line keeps its earlier colour.
ColorRef RecordingDC::GetPixel(int x, int y) {
    if (!HasRaster())
        return kInvalidColor;
    const Point d = LPtoDP(Point{x, y});
    if (d.x < 0 || d.y < 0 || d.x >= deviceSize_.cx || d.y >= deviceSize_.cy)
        return kInvalidColor;
    return At(d.x, d.y);
}

void RecordingDC::PatBlt(const Rect& r, platform::RasterOp op) {
    DrawRecord& rec = Add(RecordKind::PatBlt);
    rec.rect = r;
    rec.rasterOp = op;
    if (HasRaster())
        RasterPattern(LPtoDP(r), op);
}

void RecordingDC::StretchImage(const ImageBits& image, const Rect& destination, const Rect& source,
                               platform::RasterOp op) {
    DrawRecord& rec = Add(RecordKind::StretchImage);
    rec.rect = destination;
    rec.source = source;
    rec.rasterOp = op;
    // Only the image's dimensions and depth are logged, not its bits, and an invalid image is
    // recorded as well.
    rec.imageWidth = image.width;
    rec.imageHeight = image.height;
    rec.imageBitsPerPixel = image.bitsPerPixel;
    if (HasRaster() && image.IsValid())
        RasterImage(image, LPtoDP(destination), source, op);
}

void RecordingDC::DrawImage(const ImageBits& image, int x, int y, const Rect& source, platform::RasterOp op) {
    DrawRecord& rec = Add(RecordKind::DrawImage);
    rec.points = {Point{x, y}};
    rec.source = source;
    rec.rasterOp = op;
    rec.imageWidth = image.width;
    rec.imageHeight = image.height;
    rec.imageBitsPerPixel = image.bitsPerPixel;
    if (HasRaster() && image.IsValid()) {
        const Point d = LPtoDP(Point{x, y});
        // Only the corner goes through the mapping mode; the size is taken as device pixels, one
        // for each source pixel. A 32 by 16 source at device point (10, 20) ends at (42, 36).
        RasterImage(image, Rect{d.x, d.y, d.x + source.Width(), d.y + source.Height()}, source, op);
    }
}

std::unique_ptr<DC> RecordingDC::CreateCompatibleDC(int widthPixels, int heightPixels) {
    if (widthPixels <= 0 || heightPixels <= 0 ||
        static_cast<std::int64_t>(widthPixels) * heightPixels > kMaxRasterPixels)
        return nullptr;
    // The number is drawn from the shared log, so surfaces created from different members of the
    // family never share one. The creation is logged on the creating surface, with the new number
    // in the colour field.
    const int number = ++log_->surfaces;
    DrawRecord& rec = Add(RecordKind::MemorySurface);
    rec.rect = Rect{0, 0, widthPixels, heightPixels};
    rec.color = static_cast<ColorRef>(number);
    try {
        return std::unique_ptr<DC>(new RecordingDC(log_, number, Size{widthPixels, heightPixels}, dpi_));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool RecordingDC::GetImage(ImageBuffer& out) const {
    if (!HasRaster() || !out.Allocate(deviceSize_.cx, deviceSize_.cy, 32, true))
        return false;
    for (int y = 0; y < deviceSize_.cy; ++y) {
        // Rows are stored bottom up: in a picture 10 pixels high, row 0 of the raster goes to row
        // 9 of the buffer.
        std::uint8_t* row = out.pixels.data() + static_cast<std::size_t>(deviceSize_.cy - 1 - y) * out.stride;
        for (int x = 0; x < deviceSize_.cx; ++x) {
            const ColorRef c = raster_[static_cast<std::size_t>(y) * deviceSize_.cx + x];
            row[4 * x] = static_cast<std::uint8_t>(BlueOf(c));
            row[4 * x + 1] = static_cast<std::uint8_t>(GreenOf(c));
            row[4 * x + 2] = static_cast<std::uint8_t>(RedOf(c));
        }
    }
    return true;
}

// The log is shared, so any surface of the family can be queried from here. The pointers lead into
// that log and must not outlive it.
std::vector<const DrawRecord*> RecordingDC::OfKind(RecordKind kind, int surface) const {
    std::vector<const DrawRecord*> out;
    for (const DrawRecord& r : log_->records)
        if (r.kind == kind && r.surface == surface)
            out.push_back(&r);
    return out;
}

int RecordingDC::Count(RecordKind kind, int surface) const {
    return static_cast<int>(OfKind(kind, surface).size());
}

std::vector<std::string> RecordingDC::Texts(int surface) const {
    std::vector<std::string> out;
    for (const DrawRecord& r : log_->records)
        if (r.kind == RecordKind::Text && r.surface == surface)
            out.push_back(r.text);
    return out;
}

void RecordingDC::RasterFill(const Rect& deviceRect, ColorRef c) {
    const Rect r = Clamp(deviceRect, deviceSize_);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            At(x, y) = c & 0xffffff;
}

void RecordingDC::RasterPattern(const Rect& deviceRect, platform::RasterOp op) {
    const Rect r = Clamp(deviceRect, deviceSize_);
    // The brush colour is used whatever the brush style. With DstInvert it plays no part, and a
    // second call over the same rectangle restores the picture.
    const ColorRef pattern = State().brush.color & 0xffffff;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            At(x, y) = Combine(pattern, At(x, y), op);
}

void RecordingDC::RasterImage(const ImageBits& image, const Rect& deviceRect, const Rect& source,
                              platform::RasterOp op) {
    const Rect d = deviceRect.Normalized();
    const Rect s = source;
    // Besides skipping empty work, this keeps the divisions by the destination's size below from
    // dividing by zero.
    if (d.IsEmpty() || s.Width() == 0 || s.Height() == 0)
        return;
    const bool mono = image.bitsPerPixel == 1 && image.palette == nullptr;
    const Rect c = Clamp(d, deviceSize_);
    for (int y = c.top; y < c.bottom; ++y) {
        // Picks the nearest earlier source row: 4 rows stretched over 8 put offset 5 on row 5 * 4
        // / 8 = 2. The offset counts from the unclipped rectangle, so clipping at the surface's
        // edge doesn't shift the picture.
        const int sy =
            s.top + static_cast<int>(static_cast<std::int64_t>(y - d.top) * s.Height() / d.Height());
        for (int x = c.left; x < c.right; ++x) {
            const int sx =
                s.left + static_cast<int>(static_cast<std::int64_t>(x - d.left) * s.Width() / d.Width());
            // Where the source rectangle reaches beyond the image, the destination pixel stays as
            // it was, whatever the operation.
            if (sx < 0 || sy < 0 || sx >= image.width || sy >= image.height)
                continue;
            ColorRef src;
            // A one-bit image without a palette takes its colours from the current state: set bits
            // become the background colour, clear bits the text colour.
            if (mono)
                src = image.PixelValue(sx, sy) ? State().backgroundColor : State().textColor;
            else
                src = image.PixelColor(sx, sy);
            At(x, y) = Combine(src, At(x, y), op);
        }
    }
}

} // namespace platform
