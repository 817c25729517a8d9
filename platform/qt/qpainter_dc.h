#pragma once
// The drawing surface on a Qt paint device: a QImage, a widget in its paint event, or a printer.
// Lines and fills are drawn without antialiasing, as the plots expect of a device context; raster
// operations (XOR, NOT, AND, OR) work where the paint engine supports them (images and widgets).

#include "platform/dc.h"

#include <QPolygonF>

#include <memory>

class QFont;
class QImage;
class QPaintDevice;
class QPainter;
class QRegion;

namespace platform {

class QPainterDC : public DC {
public:
    // Draws on the device with a painter of its own. dpi 0 takes the device's logical resolution
    // (96 for a QImage, whose stored resolution is only a tag). printing defaults to whether the
    // device is a printer.
    explicit QPainterDC(QPaintDevice* device, int dpi = 0);
    QPainterDC(QPaintDevice* device, int dpi, bool printing);
    // Draws through an active painter (a widget's paint event); the painter stays the caller's.
    explicit QPainterDC(QPainter* painter, int dpi = 0);
    // A memory surface of its own, white.
    static std::unique_ptr<QPainterDC> CreateImageDC(int widthPixels, int heightPixels, int dpi = 96);
    ~QPainterDC() override;

    bool IsPrinting() const override { return printing_; }
    int LogPixelsX() const override { return dpiX_; }
    int LogPixelsY() const override { return dpiY_; }
    Size DeviceSize() const override;
    ColorRef GetNearestColor(ColorRef c) const override { return c & 0xffffff; }

    void Polyline(const Point* points, int count) override;
    void Polygon(const Point* points, int count) override;
    void Rectangle(int left, int top, int right, int bottom) override;
    void Ellipse(int left, int top, int right, int bottom) override;
    void FillRect(const Rect& r, const Brush& brush) override;
    void TextOut(int x, int y, const std::string& text) override;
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

    // Screen and image polylines drawn with a one-pixel solid pen are reduced, per device column, to the
    // points that column can show (entry, lowest, highest, exit) before Qt rasterises them; long ones on
    // an image are written into its bits, the same pixels Qt would light. Printers keep every point. On
    // by default; off draws every point everywhere through Qt (for comparisons).
    void SetPolylineReduction(bool on) { reduce_ = on; }
    bool PolylineReduction() const { return reduce_; }

    // The image drawn on, when the device is an image (null otherwise).
    const QImage* Image() const;
    QPainter* Painter() { return painter_; }

protected:
    void DrawLine(Point from, Point to) override;
    void OnClipChanged() override;

private:
    QPainterDC(std::unique_ptr<QImage> image, int dpi);
    void Init(int dpi, bool printing, bool printingGiven);
    void ApplyPen();
    void ApplyBrush();
    void ApplyRop2();
    QFont MakeFont() const;
    const QPolygonF& MapPoints(const Point* points, int count);
    bool CanReducePolyline() const;
    // The polyline written straight into the bits of the image drawn on, pixel for pixel as the
    // painter would draw it; false, nothing drawn, where that is not possible.
    bool DrawPolylineIntoImage(const Point* points, int count);

    std::unique_ptr<QImage> ownedImage_;
    std::unique_ptr<QPainter> ownedPainter_;
    QPainter* painter_ = nullptr;
    QPaintDevice* device_ = nullptr;
    std::unique_ptr<QRegion> initialClip_;
    int dpiX_ = 96;
    int dpiY_ = 96;
    bool printing_ = false;
    bool rasterOps_ = false;
    bool reduce_ = true;
    bool rasterDevice_ = false;
    QPolygonF points_;  // kept between polylines
    QPolygonF reduced_; // the same
};

} // namespace platform
