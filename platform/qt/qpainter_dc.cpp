#include "platform/qt/qpainter_dc.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPolygonF>
#include <QRegion>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>
#include <vector>

namespace platform {

namespace {

constexpr std::int64_t kMaxImagePixels = std::int64_t{1} << 26;
constexpr int kDefaultFontPixels = 16;
// Longer image polylines are drawn by PixelPolyline; shorter ones cost Qt little.
constexpr int kDirectPolylinePoints = 64;

QColor ToQColor(ColorRef c) {
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

ColorRef FromQRgb(QRgb v) {
    return Rgb(qRed(v), qGreen(v), qBlue(v));
}

Qt::BrushStyle HatchPattern(HatchStyle h) {
    switch (h) {
    case HatchStyle::Horizontal:
        return Qt::HorPattern;
    case HatchStyle::Vertical:
        return Qt::VerPattern;
    case HatchStyle::ForwardDiagonal:
        return Qt::FDiagPattern;
    case HatchStyle::BackwardDiagonal:
        return Qt::BDiagPattern;
    case HatchStyle::Cross:
        return Qt::CrossPattern;
    case HatchStyle::DiagonalCross:
        return Qt::DiagCrossPattern;
    }
    return Qt::SolidPattern;
}

QBrush ToQBrush(const Brush& b) {
    switch (b.style) {
    case BrushStyle::Solid:
        return QBrush(ToQColor(b.color));
    case BrushStyle::Hollow:
        return QBrush(Qt::NoBrush);
    case BrushStyle::Hatched:
        return QBrush(ToQColor(b.color), HatchPattern(b.hatch));
    }
    return QBrush(Qt::NoBrush);
}

QPainter::CompositionMode BlitMode(RasterOp op) {
    switch (op) {
    case RasterOp::SrcAnd:
        return QPainter::RasterOp_SourceAndDestination;
    case RasterOp::SrcPaint:
        return QPainter::RasterOp_SourceOrDestination;
    case RasterOp::SrcInvert:
    case RasterOp::PatInvert:
        return QPainter::RasterOp_SourceXorDestination;
    case RasterOp::NotSrcCopy:
        return QPainter::RasterOp_NotSource;
    case RasterOp::DstInvert:
        return QPainter::RasterOp_NotDestination;
    case RasterOp::Blackness:
        return QPainter::RasterOp_ClearDestination;
    case RasterOp::Whiteness:
        return QPainter::RasterOp_SetDestination;
    case RasterOp::SrcCopy:
    case RasterOp::PatCopy:
        return QPainter::CompositionMode_Source;
    }
    return QPainter::CompositionMode_Source;
}

bool IsRasterOp(QPainter::CompositionMode m) {
    return m >= QPainter::RasterOp_SourceOrDestination;
}

// The image bits as a 32-bit Qt image, rows from the top; monochrome bitmaps take the text colour
// for 0 bits and the background colour for 1 bits.
QImage ToQImage(const ImageBits& bits, ColorRef text, ColorRef background) {
    if (!bits.IsValid() || static_cast<std::int64_t>(bits.width) * bits.height > kMaxImagePixels)
        return QImage();
    QImage img(bits.width, bits.height, QImage::Format_RGB32);
    if (img.isNull())
        return img;
    const bool mono = bits.bitsPerPixel == 1 && bits.palette == nullptr;
    const QRgb zero = qRgb(RedOf(text), GreenOf(text), BlueOf(text));
    const QRgb one = qRgb(RedOf(background), GreenOf(background), BlueOf(background));
    for (int y = 0; y < bits.height; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < bits.width; ++x) {
            if (mono) {
                row[x] = bits.PixelValue(x, y) ? one : zero;
            } else {
                const ColorRef c = bits.PixelColor(x, y);
                row[x] = qRgb(RedOf(c), GreenOf(c), BlueOf(c));
            }
        }
    }
    return img;
}

} // namespace

QPainterDC::QPainterDC(QPaintDevice* device, int dpi) : device_(device) {
    ownedPainter_ = std::make_unique<QPainter>(device);
    painter_ = ownedPainter_.get();
    Init(dpi, false, false);
}

QPainterDC::QPainterDC(QPaintDevice* device, int dpi, bool printing) : device_(device) {
    ownedPainter_ = std::make_unique<QPainter>(device);
    painter_ = ownedPainter_.get();
    Init(dpi, printing, true);
}

QPainterDC::QPainterDC(QPainter* painter, int dpi) : painter_(painter), device_(painter->device()) {
    if (painter_->hasClipping())
        initialClip_ = std::make_unique<QRegion>(painter_->clipRegion());
    Init(dpi, false, false);
}

QPainterDC::QPainterDC(std::unique_ptr<QImage> image, int dpi) : ownedImage_(std::move(image)) {
    device_ = ownedImage_.get();
    ownedPainter_ = std::make_unique<QPainter>(device_);
    painter_ = ownedPainter_.get();
    Init(dpi, false, true);
}

std::unique_ptr<QPainterDC> QPainterDC::CreateImageDC(int widthPixels, int heightPixels, int dpi) {
    if (widthPixels <= 0 || heightPixels <= 0 ||
        static_cast<std::int64_t>(widthPixels) * heightPixels > kMaxImagePixels)
        return nullptr;
    auto image = std::make_unique<QImage>(widthPixels, heightPixels, QImage::Format_RGB32);
    if (image->isNull())
        return nullptr;
    image->fill(Qt::white);
    return std::unique_ptr<QPainterDC>(new QPainterDC(std::move(image), dpi > 0 ? dpi : 96));
}

QPainterDC::~QPainterDC() {
    if (ownedPainter_ && ownedPainter_->isActive())
        ownedPainter_->end();
}

void QPainterDC::Init(int dpi, bool printing, bool printingGiven) {
    const bool isImage = device_ && device_->devType() == QInternal::Image;
    const bool isPrinter = device_ && device_->devType() == QInternal::Printer;
    printing_ = printingGiven ? printing : isPrinter;
    const int type = device_ ? device_->devType() : 0;
    rasterDevice_ = type == QInternal::Image || type == QInternal::Pixmap || type == QInternal::Widget;
    if (dpi > 0) {
        dpiX_ = dpiY_ = dpi;
    } else if (isImage || device_ == nullptr) {
        dpiX_ = dpiY_ = 96;
    } else {
        dpiX_ = device_->logicalDpiX() > 0 ? device_->logicalDpiX() : 96;
        dpiY_ = device_->logicalDpiY() > 0 ? device_->logicalDpiY() : 96;
    }
    rasterOps_ = painter_->isActive() && painter_->paintEngine() &&
                 painter_->paintEngine()->hasFeature(QPaintEngine::RasterOpModes);
    painter_->setRenderHint(QPainter::Antialiasing, false);
}

Size QPainterDC::DeviceSize() const {
    if (!device_)
        return {};
    return {device_->width(), device_->height()};
}

const QImage* QPainterDC::Image() const {
    if (ownedImage_)
        return ownedImage_.get();
    if (device_ && device_->devType() == QInternal::Image)
        return static_cast<const QImage*>(device_);
    return nullptr;
}

void QPainterDC::ApplyPen() {
    const Pen& p = GetPen();
    if (p.style == PenStyle::Null) {
        painter_->setPen(Qt::NoPen);
        return;
    }
    const double width = p.width == 0 ? 0.0 : std::max(1.0, std::fabs(p.width * ScaleX()));
    Qt::PenStyle style = Qt::SolidLine;
    // Styled pens wider than a pixel are drawn solid on screen, as a device context draws them; a
    // printer's pixels are so small that every pen is wider, and its dotted lines stay dotted.
    if (width <= 1.0 || printing_) {
        switch (p.style) {
        case PenStyle::Dash:
            style = Qt::DashLine;
            break;
        case PenStyle::Dot:
            style = Qt::DotLine;
            break;
        case PenStyle::DashDot:
            style = Qt::DashDotLine;
            break;
        case PenStyle::DashDotDot:
            style = Qt::DashDotDotLine;
            break;
        default:
            break;
        }
    }
    QPen pen(ToQColor(p.color), width, style, width > 1.0 ? Qt::RoundCap : Qt::FlatCap,
             width > 1.0 ? Qt::RoundJoin : Qt::MiterJoin);
    if (width == 0.0)
        pen.setCosmetic(true);
    painter_->setPen(pen);
}

void QPainterDC::ApplyBrush() {
    painter_->setBrush(ToQBrush(GetBrush()));
    painter_->setBackground(QBrush(ToQColor(GetBkColor())));
    painter_->setBackgroundMode(GetBkMode() == BackgroundMode::Opaque ? Qt::OpaqueMode : Qt::TransparentMode);
}

void QPainterDC::ApplyRop2() {
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    switch (GetROP2()) {
    case Rop2::CopyPen:
        mode = QPainter::CompositionMode_SourceOver;
        break;
    case Rop2::XorPen:
        mode = QPainter::RasterOp_SourceXorDestination;
        break;
    case Rop2::Not:
        mode = QPainter::RasterOp_NotDestination;
        break;
    case Rop2::MaskNotPen:
        mode = QPainter::RasterOp_NotSourceAndDestination;
        break;
    case Rop2::MaskPen:
        mode = QPainter::RasterOp_SourceAndDestination;
        break;
    case Rop2::MergePen:
        mode = QPainter::RasterOp_SourceOrDestination;
        break;
    case Rop2::NotXorPen:
        mode = QPainter::RasterOp_NotSourceXorDestination;
        break;
    case Rop2::Black:
        mode = QPainter::RasterOp_ClearDestination;
        break;
    case Rop2::White:
        mode = QPainter::RasterOp_SetDestination;
        break;
    }
    if (IsRasterOp(mode) && !rasterOps_)
        mode = QPainter::CompositionMode_SourceOver;
    painter_->setCompositionMode(mode);
}

namespace {
// The logical to device mapping, taken once, by the same arithmetic as DC::LPtoDP.
struct Mapping {
    double sx, sy, wx, wy, vx, vy;
    QPointF operator()(const Point& p) const { return QPointF((p.x - wx) * sx + vx, (p.y - wy) * sy + vy); }
};

Mapping MappingOf(const DC& dc) {
    const Point window = dc.GetWindowOrg(), viewport = dc.GetViewportOrg();
    return Mapping{dc.ScaleX(),
                   dc.ScaleY(),
                   static_cast<double>(window.x),
                   static_cast<double>(window.y),
                   static_cast<double>(viewport.x),
                   static_cast<double>(viewport.y)};
}

QPointF Device(const DC& dc, Point p) {
    double x, y;
    dc.LPtoDP(p.x, p.y, x, y);
    return QPointF(x, y);
}

// Qt's rasteriser leaves the upper halves of the AVX registers dirty, which halves the speed of the
// SSE code that runs next until they are cleared.
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx"))) void ClearUpperAvx() {
    __builtin_ia32_vzeroupper();
}
void AfterQtDrawing() {
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx)
        ClearUpperAvx();
}
#else
void AfterQtDrawing() {}
#endif
} // namespace

void QPainterDC::DrawLine(Point from, Point to) {
    ApplyPen();
    ApplyRop2();
    painter_->setBackgroundMode(GetBkMode() == BackgroundMode::Opaque ? Qt::OpaqueMode : Qt::TransparentMode);
    painter_->setBackground(QBrush(ToQColor(GetBkColor())));
    painter_->drawLine(Device(*this, from), Device(*this, to));
}

// The points mapped into the buffer kept between calls.
const QPolygonF& QPainterDC::MapPoints(const Point* points, int count) {
    const Mapping map = MappingOf(*this);
    points_.resize(count);
    QPointF* out = points_.data();
    for (int i = 0; i < count; ++i)
        out[i] = map(points[i]);
    return points_;
}

namespace {
// Keeps, of every run of points in one half of a device column, the first, the lowest, the highest and
// the last, in the order they came. Qt lights a one-pixel line's pixels where it crosses a column's
// centre (shallow steps) or in the column its x falls in (steep steps), so within a half column no
// shallow step lights anything and every steep step lights the same column: a path through the four
// kept points covers the rows the whole run covered, and the steps between the halves are the original
// segments. The points are mapped on the way, by the same arithmetic as the unreduced path.
void ReduceByColumn(const Point* in, int n, const Mapping& map, QPolygonF& out) {
    out.resize(n);
    QPointF* o = out.data();
    int kept = 0;
    int i = 0;
    QPointF first = map(in[0]);
    while (i < n) {
        const double start = std::floor(2.0 * first.x());
        const double end = start + 1.0;
        QPointF lo = first;
        QPointF hi = first;
        int ilo = i;
        int ihi = i;
        QPointF last = first;
        int j = i + 1;
        QPointF next;
        for (; j < n; ++j) {
            next = map(in[j]);
            const double c = 2.0 * next.x();
            if (c < start || c >= end)
                break;
            if (next.y() < lo.y()) {
                lo = next;
                ilo = j;
            }
            if (next.y() > hi.y()) {
                hi = next;
                ihi = j;
            }
            last = next;
        }
        o[kept++] = first;
        const bool loFirst = ilo <= ihi;
        const int a = loFirst ? ilo : ihi;
        const int b = loFirst ? ihi : ilo;
        if (a != i)
            o[kept++] = loFirst ? lo : hi;
        if (b != a && b != i)
            o[kept++] = loFirst ? hi : lo;
        if (j - 1 != b && j - 1 != i)
            o[kept++] = last;
        i = j;
        first = next;
    }
    out.resize(kept);
}
// Logical bounds of points: the corners of least and of greatest x and y.
struct Bounds {
    Point least, greatest;
};

// The points mapped into out, and their bounds. Selects written out, which the compiler takes a register
// of points at a time, in a function of its own.
[[gnu::noinline]] Bounds MapAndBound(const Point* p, int n, const Mapping& map, QPointF* out) {
    int x0 = p[0].x, x1 = x0, y0 = p[0].y, y1 = y0;
    for (int i = 0; i < n; ++i) {
        const Point q = p[i];
        out[i] = map(q);
        x0 = q.x < x0 ? q.x : x0;
        x1 = q.x > x1 ? q.x : x1;
        y0 = q.y < y0 ? q.y : y0;
        y1 = q.y > y1 ? q.y : y1;
    }
    return Bounds{Point{x0, y0}, Point{x1, y1}};
}

// A device point in the raster engine's 26.6 fixed point.
struct Fixed26 {
    int x, y;
};

int To26Dot6(double v) {
    return static_cast<int>(v * 64.0);
}

// The points in 26.6; a function of its own, where the compiler keeps its loop free of branches.
[[gnu::noinline]] void ToFixed(const QPointF* p, int n, Fixed26* out) {
    for (int i = 0; i < n; ++i)
        out[i] = Fixed26{To26Dot6(p[i].x()), To26Dot6(p[i].y())};
}

// One-pixel solid lines written straight into 32-bit image bits, lighting exactly the pixels the raster
// paint engine lights for an aliased cosmetic polyline drawn over what is there: points in 26.6 fixed
// point, each step x-major or y-major, pixels where the line crosses the centre of a column (rows for
// y-major steps), and its dropout control between steps: a pixel the step before lit is not lit twice
// (the step moves on by one), one missing at a turn is added, and a step shorter than a pixel that lights
// nothing leaves its start for the next. Only for polylines that stay within a pixel of the image, which
// the engine does not clip.
class PixelPolyline {
public:
    // The bits are those the painter draws into: taken without a detach.
    PixelPolyline(const QImage& image, QRgb color)
        : bits_(const_cast<QRgb*>(reinterpret_cast<const QRgb*>(image.constBits()))),
          stride_(image.bytesPerLine() / 4), width_(image.width()), height_(image.height()),
          color_(color | 0xff000000u) {}

    // The whole polyline of device points, taken to 26.6 a run at a time (in whole registers, apart from
    // the steps, which depend on each other).
    void Draw(const QPointF* p, int n) {
        constexpr int kRun = 256;
        Fixed26 run[kRun];
        QPointF from = p[0];
        Fixed26 a{To26Dot6(from.x()), To26Dot6(from.y())};
        for (int start = 1; start < n; start += kRun) {
            const int count = std::min(kRun, n - start);
            ToFixed(p + start, count, run);
            for (int k = 0; k < count; ++k) {
                const int i = start + k;
                const Fixed26 b = run[k];
                if ((!Quiet(a, b) && Step(a, b)) ||
                    std::fabs(p[i].x() - from.x()) + std::fabs(p[i].y() - from.y()) >= 1.0 || i == 1 ||
                    i == n - 1) {
                    from = p[i];
                    a = b;
                }
            }
        }
    }

private:
    using Fixed = std::int64_t; // 16.16
    enum : int { kDown = 1, kUp = 2, kRight = 4, kLeft = 8, kVertical = 3, kHorizontal = 12 };
    enum : int { kCapBegin = 1, kCapEnd = 2 };
    struct Pixel {
        int x, y;
    };

    void Plot(int x, int y) const {
        if (static_cast<unsigned>(x) < static_cast<unsigned>(width_) &&
            static_cast<unsigned>(y) < static_cast<unsigned>(height_))
            bits_[static_cast<std::ptrdiff_t>(y) * stride_ + x] = color_;
    }
    // a * 2^16 / b truncated toward zero, as the integer division gives it, by a floating division
    // (far faster) and a correction of the one unit its rounding may be off.
    static Fixed Divide(int a, int b) {
        const Fixed n = Fixed(a) * (1 << 16);
        Fixed q = static_cast<Fixed>(static_cast<double>(n) / static_cast<double>(b));
        const Fixed r = n - q * b;
        const Fixed toward = (n < 0) != (b < 0) ? -1 : 1;
        if (r != 0 && (r < 0) != (n < 0))
            q -= toward;
        else if (std::abs(r) >= std::abs(Fixed(b)))
            q += toward;
        return q;
    }

    // Divide(minor, major) of a step's run; level steps need no division, and the runs of a dense
    // polyline repeat, so the last slopes are kept.
    Fixed Slope(int minor, int major) {
        if (minor == 0)
            return 0;
        Kept& k = kept_[static_cast<unsigned>(minor * 7 + major) % kKept];
        if (k.minor != minor || k.major != major)
            k = Kept{minor, major, Divide(minor, major)};
        return k.inc;
    }

    // Whether Step(a, b) would light nothing and change nothing, found early (most steps of a dense
    // polyline): its ends round to one pixel along its major axis, and it does not turn back, which would
    // cap them.
    bool Quiet(Fixed26 a, Fixed26 b) const {
        const int dx = std::abs(b.x - a.x), dy = std::abs(b.y - a.y);
        if (dx < dy)
            return ((a.y + 32) >> 6) == ((b.y + 32) >> 6) &&
                   (lastDir_ ^ kVertical) != (a.y > b.y ? kUp : kDown);
        if (dx == 0)
            return false;
        return ((a.x + 32) >> 6) == ((b.x + 32) >> 6) &&
               (lastDir_ ^ kHorizontal) != (a.x > b.x ? kLeft : kRight);
    }

    // One step; true when it lit pixels (a step shorter than a pixel that lit none leaves its start
    // for the next).
    bool Step(Fixed26 a, Fixed26 b) {
        const int dx = std::abs(b.x - a.x), dy = std::abs(b.y - a.y);
        if (dx < dy)
            return Run<true>(a.y, a.x, b.y, b.x);
        if (dx == 0)
            return true; // a point: the next step starts at the next point
        return Run<false>(a.x, a.y, b.x, b.y);
    }

    // The pixel at a major (the step's longer axis) and minor coordinate.
    template <bool kYMajor> static Pixel At(int major, std::int64_t minor) {
        const int m = static_cast<int>(minor);
        return kYMajor ? Pixel{m, major} : Pixel{major, m};
    }

    // A step along its major axis, from (a1, b1) to (a2, b2) in major, minor 26.6 units.
    template <bool kYMajor> bool Run(int a1, int b1, int a2, int b2) {
        constexpr int kAxis = kYMajor ? kVertical : kHorizontal;
        const bool swapped = a1 > a2;
        if (swapped) {
            std::swap(a1, a2);
            std::swap(b1, b2);
        }
        const int dir = kYMajor ? (swapped ? kUp : kDown) : (swapped ? kLeft : kRight);
        const int runMajor = a2 - a1, runMinor = b2 - b1; // before the caps move the ends
        // A turn back caps the end it turns at: half a pixel longer there.
        int caps = 0;
        if ((lastDir_ ^ kAxis) == dir)
            caps |= swapped ? kCapEnd : kCapBegin;
        if (caps & kCapBegin)
            a1 -= 32;
        if (caps & kCapEnd)
            a2 += 32;
        int m = (a1 + 32) >> 6;
        int ms = (a2 + 32) >> 6;
        if ((caps & kCapBegin) && (kYMajor ? last_.y : last_.x) == m + 1)
            ++m;
        Pixel last = last_;
        bool moved = false;
        if (m != ms) {
            const Fixed inc = Slope(runMinor, runMajor);
            Fixed n = Fixed(b1) * (1 << 10);
            if (caps & kCapBegin)
                n -= inc >> 1;
            const int round = inc > 0 ? 32 : 0;
            n += ((m * (1 << 6)) + round - a1) * inc >> 6;
            Pixel first = At<kYMajor>(m, n >> 16);
            last = At<kYMajor>(ms - 1, (n + (ms - m - 1) * inc) >> 16);
            if (swapped)
                std::swap(first, last);
            const bool axisAligned = std::abs(inc) < (1 << 14);
            if (last_.x > INT_MIN) {
                if (first.x == last_.x && first.y == last_.y) {
                    // Not twice: the step begins one further on.
                    if (swapped) {
                        --ms;
                    } else {
                        ++m;
                        n += inc;
                    }
                } else if (lastDir_ != dir &&
                           (((axisAligned && lastAxisAligned_) && last_.x != first.x && last_.y != first.y) ||
                            (std::abs(last_.x - first.x) > 1 || std::abs(last_.y - first.y) > 1))) {
                    // A pixel missing at the turn: the step begins one before.
                    if (swapped) {
                        ++ms;
                    } else {
                        --m;
                        n -= inc;
                    }
                } else if (lastDir_ == dir &&
                           (std::abs(last_.x - first.x) <= 1 && std::abs(last_.y - first.y) > 1)) {
                    n += inc >> 1;
                    const int minor = static_cast<int>(swapped ? n >> 16 : (n + (ms - m - 1) * inc) >> 16);
                    (kYMajor ? last.x : last.y) = minor;
                }
            }
            lastDir_ = dir;
            lastAxisAligned_ = axisAligned;
            do {
                const Pixel p = At<kYMajor>(m, n >> 16);
                Plot(p.x, p.y);
                n += inc;
            } while (++m < ms);
            moved = true;
        }
        last_ = last;
        return moved;
    }

    QRgb* bits_;
    std::ptrdiff_t stride_;
    int width_, height_;
    QRgb color_;
    struct Kept {
        int minor = 0, major = 0; // major 0: empty (a step's major run is never 0)
        Fixed inc = 0;
    };
    static constexpr unsigned kKept = 64;
    Kept kept_[kKept];
    Pixel last_{INT_MIN, INT_MIN};
    int lastDir_ = 0;
    bool lastAxisAligned_ = false;
};
} // namespace

// Only where it cannot change the picture: a raster device that is not printed, a solid pen one
// pixel wide, drawn over what is there (XOR and the other raster operations see overlaps).
bool QPainterDC::CanReducePolyline() const {
    if (!reduce_ || printing_ || !rasterDevice_)
        return false;
    const Pen& p = GetPen();
    if (p.style != PenStyle::Solid && p.style != PenStyle::InsideFrame)
        return false;
    if (p.width != 0 && std::fabs(p.width * ScaleX()) > 1.0)
        return false;
    return GetROP2() == Rop2::CopyPen;
}

bool QPainterDC::DrawPolylineIntoImage(const Point* points, int count) {
    if (!CanReducePolyline() || !device_ || device_->devType() != QInternal::Image || !painter_->isActive())
        return false;
    // The bits the painter draws into, without a detach.
    const QImage& image = *static_cast<const QImage*>(device_);
    if ((image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32_Premultiplied) ||
        image.devicePixelRatio() != 1.0 || painter_->hasClipping() ||
        !painter_->worldTransform().isIdentity())
        return false;
    points_.resize(count);
    const Mapping map = MappingOf(*this);
    const Bounds bounds = MapAndBound(points, count, map, points_.data());
    // The mapping is monotonic along each axis: the points stay near the image when the corners of
    // their logical bounds do.
    const QPointF a = map(bounds.least), b = map(bounds.greatest);
    const double xmax = image.width() + 1.0, ymax = image.height() + 1.0;
    if (!(std::min(a.x(), b.x()) >= -1.0 && std::max(a.x(), b.x()) <= xmax &&
          std::min(a.y(), b.y()) >= -1.0 && std::max(a.y(), b.y()) <= ymax))
        return false;
    PixelPolyline(image, ToQColor(GetPen().color).rgb()).Draw(points_.data(), count);
    return true;
}

void QPainterDC::Polyline(const Point* points, int count) {
    if (points == nullptr || count < 2)
        return;
    if (count > kDirectPolylinePoints && DrawPolylineIntoImage(points, count))
        return;
    const QPolygonF* poly = &points_;
    if (count > 4 && CanReducePolyline()) {
        ReduceByColumn(points, count, MappingOf(*this), reduced_);
        poly = &reduced_;
    } else {
        MapPoints(points, count);
    }
    ApplyPen();
    ApplyRop2();
    painter_->setBackgroundMode(Qt::TransparentMode);
    painter_->drawPolyline(*poly);
    AfterQtDrawing();
}

void QPainterDC::Polygon(const Point* points, int count) {
    if (points == nullptr || count < 2)
        return;
    const QPolygonF& poly = MapPoints(points, count);
    ApplyPen();
    ApplyBrush();
    ApplyRop2();
    painter_->drawPolygon(poly, GetPolyFillMode() == FillMode::Winding ? Qt::WindingFill : Qt::OddEvenFill);
    AfterQtDrawing();
}

void QPainterDC::Rectangle(int left, int top, int right, int bottom) {
    const Rect d = LPtoDP(Rect{left, top, right, bottom}).Normalized();
    ApplyPen();
    ApplyBrush();
    ApplyRop2();
    // The outline runs along the pixels inside the rectangle; right and bottom edges are excluded.
    const QRectF r(d.left, d.top, std::max(0, d.Width() - 1), std::max(0, d.Height() - 1));
    painter_->drawRect(r);
}

void QPainterDC::Ellipse(int left, int top, int right, int bottom) {
    const Rect d = LPtoDP(Rect{left, top, right, bottom}).Normalized();
    ApplyPen();
    ApplyBrush();
    ApplyRop2();
    painter_->drawEllipse(QRectF(d.left, d.top, std::max(0, d.Width() - 1), std::max(0, d.Height() - 1)));
}

void QPainterDC::FillRect(const Rect& r, const Brush& brush) {
    const Rect d = LPtoDP(r).Normalized();
    if (brush.style == BrushStyle::Hollow || d.IsEmpty())
        return;
    painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter_->setBackground(QBrush(ToQColor(GetBkColor())));
    painter_->setBackgroundMode(GetBkMode() == BackgroundMode::Opaque ? Qt::OpaqueMode : Qt::TransparentMode);
    painter_->fillRect(QRect(d.left, d.top, d.Width(), d.Height()), ToQBrush(brush));
}

QFont QPainterDC::MakeFont() const {
    const Font& f = GetFont();
    QFont font;
    if (!f.faceName.empty())
        font.setFamily(QString::fromStdString(f.faceName));
    font.setStyleHint(QFont::AnyStyle, QFont::PreferMatch);
    double pixels = f.height == 0 ? kDefaultFontPixels : std::fabs(f.height * ScaleY());
    if (f.height > 0) {
        // A positive height asks for the cell height (ascent + descent).
        QFont probe = font;
        probe.setPixelSize(100);
        const double cell = QFontMetricsF(probe, device_).height();
        if (cell > 0)
            pixels = pixels * 100.0 / cell;
    }
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
    const int weight = f.weight == 0 ? kFontWeightNormal : std::clamp(f.weight, 100, 900);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setStrikeOut(f.strikeOut);
    return font;
}

void QPainterDC::TextOut(int x, int y, const std::string& text) {
    const int align = GetTextAlign();
    const bool updateCp = (align & TextAlign::UpdateCurrentPosition) != 0;
    const Point reference = updateCp ? GetCurrentPosition() : Point{x, y};
    const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    const QFont font = MakeFont();
    const QFontMetricsF fm(font, device_);
    const double advance = fm.horizontalAdvance(s);

    double dx = 0.0;
    switch (align & TextAlign::HorizontalMask) {
    case TextAlign::Right:
        dx = -advance;
        break;
    case TextAlign::Center:
        dx = -advance / 2.0;
        break;
    default:
        break;
    }
    double dy = 0.0; // baseline offset from the reference point, device y down
    switch (align & TextAlign::VerticalMask) {
    case TextAlign::Baseline:
        dy = 0.0;
        break;
    case TextAlign::Bottom:
        dy = -fm.descent();
        break;
    default:
        dy = fm.ascent();
        break;
    }

    painter_->save();
    painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter_->translate(Device(*this, reference));
    if (GetFont().escapement != 0)
        painter_->rotate(-GetFont().escapement / 10.0);
    if (GetBkMode() == BackgroundMode::Opaque)
        painter_->fillRect(QRectF(dx, dy - fm.ascent(), advance, fm.ascent() + fm.descent()),
                           ToQColor(GetBkColor()));
    painter_->setFont(font);
    painter_->setPen(ToQColor(GetTextColor()));
    painter_->drawText(QPointF(dx, dy), s);
    painter_->restore();

    if (updateCp) {
        const double a = GetFont().escapement / 10.0 * std::numbers::pi / 180.0;
        const double lx = advance / std::fabs(ScaleX());
        MoveTo(reference.x + static_cast<int>(std::lround(lx * std::cos(a))),
               reference.y + static_cast<int>(std::lround(lx * std::sin(a) * (ScaleY() < 0 ? 1 : -1))));
    }
}

Size QPainterDC::GetTextExtent(const std::string& text) {
    const QFontMetricsF fm(MakeFont(), device_);
    const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    const double w = fm.horizontalAdvance(s) / std::fabs(ScaleX());
    const double h = (fm.ascent() + fm.descent()) / std::fabs(ScaleY());
    return Size{static_cast<int>(std::lround(w)), static_cast<int>(std::lround(h))};
}

TextMetrics QPainterDC::GetTextMetrics() {
    const QFontMetricsF fm(MakeFont(), device_);
    const double sy = std::fabs(ScaleY());
    TextMetrics m;
    m.ascent = static_cast<int>(std::lround(fm.ascent() / sy));
    m.descent = static_cast<int>(std::lround(fm.descent() / sy));
    m.height = m.ascent + m.descent;
    m.averageCharWidth = static_cast<int>(std::lround(fm.averageCharWidth() / std::fabs(ScaleX())));
    return m;
}

ColorRef QPainterDC::SetPixel(int x, int y, ColorRef c) {
    const Point d = LPtoDP(Point{x, y});
    const Size s = DeviceSize();
    if (s.cx > 0 && (d.x < 0 || d.y < 0 || d.x >= s.cx || d.y >= s.cy))
        return kInvalidColor;
    painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter_->fillRect(QRect(d.x, d.y, 1, 1), ToQColor(c));
    return c & 0xffffff;
}

ColorRef QPainterDC::GetPixel(int x, int y) {
    const QImage* img = Image();
    if (!img)
        return kInvalidColor;
    const Point d = LPtoDP(Point{x, y});
    if (!img->valid(d.x, d.y))
        return kInvalidColor;
    return FromQRgb(img->pixel(d.x, d.y));
}

void QPainterDC::PatBlt(const Rect& r, RasterOp op) {
    const Rect d = LPtoDP(r).Normalized();
    if (d.IsEmpty())
        return;
    const QRect rect(d.left, d.top, d.Width(), d.Height());
    QPainter::CompositionMode mode = BlitMode(op);
    QBrush brush = ToQBrush(GetBrush());
    if (op == RasterOp::Whiteness) {
        mode = QPainter::CompositionMode_Source;
        brush = QBrush(Qt::white);
    } else if (op == RasterOp::Blackness) {
        mode = QPainter::CompositionMode_Source;
        brush = QBrush(Qt::black);
    } else if (op == RasterOp::DstInvert) {
        brush = QBrush(Qt::white);
    }
    if (IsRasterOp(mode) && !rasterOps_)
        return; // no inversion on this device
    painter_->setCompositionMode(mode);
    painter_->fillRect(rect, brush);
    painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void QPainterDC::StretchImage(const ImageBits& image, const Rect& destination, const Rect& source,
                              RasterOp op) {
    QImage img = ToQImage(image, GetTextColor(), GetBkColor());
    if (img.isNull())
        return;
    const Rect d = LPtoDP(destination);
    const bool mirrorX = d.Width() < 0, mirrorY = d.Height() < 0;
    const Rect n = d.Normalized();
    if (n.IsEmpty() || source.Width() == 0 || source.Height() == 0)
        return;
    QRectF src(source.left, source.top, source.Width(), source.Height());
    if (mirrorX || mirrorY) {
        img = img.mirrored(mirrorX, mirrorY);
        if (mirrorX)
            src.moveLeft(img.width() - source.right);
        if (mirrorY)
            src.moveTop(img.height() - source.bottom);
    }
    const QPainter::CompositionMode mode = BlitMode(op);
    if (IsRasterOp(mode) && !rasterOps_)
        return;
    painter_->setCompositionMode(mode);
    painter_->drawImage(QRectF(n.left, n.top, n.Width(), n.Height()), img, src);
    painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void QPainterDC::DrawImage(const ImageBits& image, int x, int y, const Rect& source, RasterOp op) {
    const QImage img = ToQImage(image, GetTextColor(), GetBkColor());
    if (img.isNull())
        return;
    const Point d = LPtoDP(Point{x, y});
    const QPainter::CompositionMode mode = BlitMode(op);
    if (IsRasterOp(mode) && !rasterOps_)
        return;
    painter_->setCompositionMode(mode);
    painter_->drawImage(QPointF(d.x, d.y), img,
                        QRectF(source.left, source.top, source.Width(), source.Height()));
    painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

std::unique_ptr<DC> QPainterDC::CreateCompatibleDC(int widthPixels, int heightPixels) {
    return CreateImageDC(widthPixels, heightPixels, dpiX_);
}

bool QPainterDC::GetImage(ImageBuffer& out) const {
    const QImage* img = Image();
    if (!img || img->isNull() || !out.Allocate(img->width(), img->height(), 32, true))
        return false;
    const QImage rgb = img->convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb* src = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        std::uint8_t* row = out.pixels.data() + static_cast<std::size_t>(rgb.height() - 1 - y) * out.stride;
        for (int x = 0; x < rgb.width(); ++x) {
            row[4 * x] = static_cast<std::uint8_t>(qBlue(src[x]));
            row[4 * x + 1] = static_cast<std::uint8_t>(qGreen(src[x]));
            row[4 * x + 2] = static_cast<std::uint8_t>(qRed(src[x]));
        }
    }
    return true;
}

void QPainterDC::OnClipChanged() {
    if (!IsClipped()) {
        if (initialClip_)
            painter_->setClipRegion(*initialClip_);
        else
            painter_->setClipping(false);
        return;
    }
    QRegion region;
    for (const Rect& r : State().clip) {
        const Rect n = r.Normalized();
        region += QRect(n.left, n.top, n.Width(), n.Height());
    }
    if (initialClip_)
        region &= *initialClip_;
    painter_->setClipRegion(region);
}

} // namespace platform
