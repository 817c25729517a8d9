#pragma once
// A drawing surface that keeps a log of what was drawn on it, for tests: every primitive with its
// points in logical units and the pen, brush, font and text state at that moment.
//
// Given a device size it also keeps a small raster of that many pixels (white at the start) in which
// rectangle fills, pattern operations, pixels and images land, so that bitmaps rendered on a memory
// surface carry their colours (the clip is not applied there); lines, polygons, ellipses and text
// are only logged. Memory surfaces made by CreateCompatibleDC share the log of the surface that
// made them, with their own surface number.

#include "platform/dc.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {

enum class RecordKind {
    Line, // points: from, to
    Polyline,
    Polygon,
    Rectangle,     // rect
    Ellipse,       // rect
    FillRect,      // rect, brush = the brush used
    Text,          // points: the reference point; text
    Pixel,         // points: the pixel; color
    PatBlt,        // rect, rasterOp
    StretchImage,  // rect = destination, source, image size, rasterOp
    DrawImage,     // points: the top-left corner; source, image size, rasterOp
    MemorySurface, // a memory surface was made: rect = (0, 0, width, height) in pixels; color = its number
};

const char* RecordKindName(RecordKind kind);

struct DrawRecord {
    RecordKind kind = RecordKind::Line;
    int surface = 0; // 0 the surface the test made, 1.. memory surfaces in the order they were made
    std::vector<Point> points;
    Rect rect;
    Rect source;
    std::string text;
    ColorRef color = 0;
    RasterOp rasterOp = RasterOp::SrcCopy;
    int imageWidth = 0;
    int imageHeight = 0;
    int imageBitsPerPixel = 0;
    // The state at the time of drawing.
    Pen pen;
    Brush brush;
    Font font;
    ColorRef textColor = 0;
    ColorRef backgroundColor = 0;
    BackgroundMode backgroundMode = BackgroundMode::Opaque;
    int textAlign = 0;
    Rop2 rop2 = Rop2::CopyPen;
    FillMode fillMode = FillMode::Alternate;
    MapMode mapMode = MapMode::Text;
};

class RecordingDC : public DC {
public:
    // deviceSize 0 x 0: no raster.
    explicit RecordingDC(Size deviceSize = {}, int dpi = 96, bool printing = false);

    bool IsPrinting() const override { return printing_; }
    int LogPixelsX() const override { return dpi_; }
    int LogPixelsY() const override { return dpi_; }
    Size DeviceSize() const override { return deviceSize_; }

    void Polyline(const Point* points, int count) override;
    void Polygon(const Point* points, int count) override;
    void Rectangle(int left, int top, int right, int bottom) override;
    void Ellipse(int left, int top, int right, int bottom) override;
    void FillRect(const Rect& r, const Brush& brush) override;
    void TextOut(int x, int y, const std::string& text) override;
    // Metrics of a made-up font: cell height |font height| (16 device pixels when 0), characters
    // half as wide.
    Size GetTextExtent(const std::string& text) override;
    TextMetrics GetTextMetrics() override;
    ColorRef SetPixel(int x, int y, ColorRef c) override;
    ColorRef GetPixel(int x, int y) override;
    void PatBlt(const Rect& r, RasterOp op) override;
    void StretchImage(const ImageBits& image, const Rect& destination, const Rect& source,
                      RasterOp op = RasterOp::SrcCopy) override;
    void DrawImage(const ImageBits& image, int x, int y, const Rect& source,
                   RasterOp op = RasterOp::SrcCopy) override;
    using DC::DrawImage;
    using DC::Polygon;
    using DC::Polyline;
    using DC::Rectangle;
    std::unique_ptr<DC> CreateCompatibleDC(int widthPixels, int heightPixels) override;
    bool GetImage(ImageBuffer& out) const override;

    // The log (shared with the memory surfaces made from this one).
    const std::vector<DrawRecord>& Records() const { return log_->records; }
    std::vector<const DrawRecord*> OfKind(RecordKind kind, int surface = 0) const;
    int Count(RecordKind kind, int surface = 0) const;
    std::vector<std::string> Texts(int surface = 0) const;
    void Clear() { log_->records.clear(); }
    int SurfaceNumber() const { return surface_; }

protected:
    void DrawLine(Point from, Point to) override;

private:
    struct Log {
        std::vector<DrawRecord> records;
        int surfaces = 0;
    };
    RecordingDC(std::shared_ptr<Log> log, int surface, Size deviceSize, int dpi);
    DrawRecord& Add(RecordKind kind);
    int FontCellHeight();
    // Raster, device pixels, top row first.
    bool HasRaster() const { return !raster_.empty(); }
    void RasterFill(const Rect& deviceRect, ColorRef c);
    void RasterPattern(const Rect& deviceRect, platform::RasterOp op);
    void RasterImage(const ImageBits& image, const Rect& deviceRect, const Rect& source,
                     platform::RasterOp op);
    ColorRef& At(int x, int y) { return raster_[static_cast<std::size_t>(y) * deviceSize_.cx + x]; }

    std::shared_ptr<Log> log_;
    int surface_ = 0;
    Size deviceSize_;
    int dpi_ = 96;
    bool printing_ = false;
    std::vector<ColorRef> raster_;
};

} // namespace platform
