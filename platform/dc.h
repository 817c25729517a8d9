#pragma once
// The drawing surface every plot routine draws on. Coordinates are logical units under the
// surface's mapping mode: the plot views use HiMetric (0.01 mm, y up); bitmaps and overlays may
// use Text (device pixels, y down). Colours are COLORREF words 0x00BBGGRR (red in the low byte).
//
// The surface keeps the drawing state (mapping, pen, brush, font, colours, alignment, raster
// operation, fill mode, current position, clip, saved states) in this base class; a backend
// (QPainter, recording, metafile writer) only turns the primitives into output.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

using ColorRef = std::uint32_t;

constexpr ColorRef Rgb(int r, int g, int b) {
    return static_cast<ColorRef>((r & 0xff) | ((g & 0xff) << 8) | ((b & 0xff) << 16));
}
constexpr int RedOf(ColorRef c) {
    return static_cast<int>(c & 0xff);
}
constexpr int GreenOf(ColorRef c) {
    return static_cast<int>((c >> 8) & 0xff);
}
constexpr int BlueOf(ColorRef c) {
    return static_cast<int>((c >> 16) & 0xff);
}

constexpr ColorRef kBlack = 0x000000;
constexpr ColorRef kWhite = 0xffffff;
// What GetPixel answers on a surface that cannot read back its pixels.
constexpr ColorRef kInvalidColor = 0xffffffff;

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int cx = 0;
    int cy = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// Edges as given; in HiMetric top is usually greater than bottom.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    // left <= right and top <= bottom.
    Rect Normalized() const;
    bool IsEmpty() const { return left == right || top == bottom; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// A set of device-pixel rectangles (x right, y down), as built from a bitmap.
struct Region {
    std::vector<Rect> rects;
    Rect bounds;
    bool Contains(int x, int y) const;
};

enum class MapMode {
    Text = 1,        // one unit per device pixel, y down
    LoMetric = 2,    // 0.1 mm, y up
    HiMetric = 3,    // 0.01 mm, y up
    Isotropic = 7,   // window/viewport extents, equal scales
    Anisotropic = 8, // window/viewport extents
};

enum class PenStyle { Solid = 0, Dash = 1, Dot = 2, DashDot = 3, DashDotDot = 4, Null = 5, InsideFrame = 6 };

// Width in logical units; 0 draws one device pixel wide.
struct Pen {
    PenStyle style = PenStyle::Solid;
    int width = 0;
    ColorRef color = kBlack;
    friend bool operator==(const Pen&, const Pen&) = default;
};

enum class BrushStyle { Solid = 0, Hollow = 1, Hatched = 2 };
enum class HatchStyle {
    Horizontal = 0,
    Vertical = 1,
    ForwardDiagonal = 2,
    BackwardDiagonal = 3,
    Cross = 4,
    DiagonalCross = 5
};

struct Brush {
    BrushStyle style = BrushStyle::Solid;
    ColorRef color = kWhite;
    HatchStyle hatch = HatchStyle::Horizontal;
    friend bool operator==(const Brush&, const Brush&) = default;
    static Brush SolidBrush(ColorRef c) { return Brush{BrushStyle::Solid, c, HatchStyle::Horizontal}; }
    static Brush HollowBrush() { return Brush{BrushStyle::Hollow, kBlack, HatchStyle::Horizontal}; }
    static Brush HatchBrush(HatchStyle h, ColorRef c) { return Brush{BrushStyle::Hatched, c, h}; }
};

constexpr int kFontWeightNormal = 400;
constexpr int kFontWeightBold = 700;

// A font description in the manner of a logical font record. Height in logical units: negative
// asks for that character (em) height, positive for that cell height, 0 for the surface's default.
// Escapement and orientation in tenths of a degree, counter-clockwise. Weight 0 means normal.
struct Font {
    int height = 0;
    int width = 0;
    int escapement = 0;
    int orientation = 0;
    int weight = 0;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    int charSet = 0;
    int outPrecision = 0;
    int clipPrecision = 0;
    int quality = 0;
    int pitchAndFamily = 0;
    std::string faceName;
    friend bool operator==(const Font&, const Font&) = default;
};

// Text alignment flags (the values the plot routines pass as numbers: 6 centre/top, 30 centre/baseline,
// 24 left/baseline, 26 right/baseline, 2 right/top).
namespace TextAlign {
constexpr int Left = 0;
constexpr int Right = 2;
constexpr int Center = 6;
constexpr int HorizontalMask = 6;
constexpr int Top = 0;
constexpr int Bottom = 8;
constexpr int Baseline = 24;
constexpr int VerticalMask = 24;
constexpr int UpdateCurrentPosition = 1;
} // namespace TextAlign

enum class BackgroundMode { Transparent = 1, Opaque = 2 };

// How lines and fills combine with what is there (binary raster operations).
enum class Rop2 {
    Black = 1,
    MaskNotPen = 3, // destination AND NOT pen
    Not = 6,        // NOT destination
    XorPen = 7,
    MaskPen = 9, // destination AND pen
    NotXorPen = 10,
    MergePen = 15, // destination OR pen
    CopyPen = 13,
    White = 16,
};

enum class FillMode { Alternate = 1, Winding = 2 };

// Block transfers of images and patterns.
enum class RasterOp {
    SrcCopy,    // source
    SrcAnd,     // source AND destination
    SrcPaint,   // source OR destination
    SrcInvert,  // source XOR destination
    NotSrcCopy, // NOT source
    DstInvert,  // NOT destination (no source)
    PatCopy,    // the current brush (no source)
    PatInvert,  // brush XOR destination (no source)
    Whiteness,  // white (no source)
    Blackness,  // black (no source)
};

// Pixels handed to a surface, in the layout of a device-independent bitmap: rows of `stride` bytes
// (bottom row first when bottomUp), 1, 4, 8 or 16 (5-5-5), 24 (blue, green, red) or 32 (blue, green,
// red, unused) bits per pixel. Palette entries are 4 bytes (blue, green, red, unused) or 3 bytes.
// A 1-bit image without a palette is a monochrome bitmap: when drawn, its 0 bits take the surface's
// text colour and its 1 bits the background colour. The caller keeps the memory alive.
struct ImageBits {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    int stride = 0;
    bool bottomUp = true;
    const std::uint8_t* pixels = nullptr;
    const std::uint8_t* palette = nullptr;
    int paletteEntries = 0;
    int paletteEntryBytes = 4;

    // Plausible sizes and a stride that holds a row.
    bool IsValid() const;
    // Colour of pixel (x, y), y counted from the top row; kInvalidColor outside the image.
    ColorRef PixelColor(int x, int y) const;
    // Raw pixel value (palette index, or 0x00RRGGBB for 16..32 bits); 0 outside.
    std::uint32_t PixelValue(int x, int y) const;
};

// Row stride of a device-independent bitmap: rows padded to 4 bytes (0 for impossible sizes).
int DibStride(int width, int bitsPerPixel);

// An image that owns its pixels (made by memory surfaces and the mask helpers).
struct ImageBuffer {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 32;
    int stride = 0;
    bool bottomUp = true;
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint8_t> palette; // 4 bytes per entry

    // Allocates zeroed rows; false for impossible sizes or when memory is short.
    bool Allocate(int w, int h, int bits, bool rowsBottomUp = true);
    ImageBits Bits() const;
};

struct TextMetrics {
    int height = 0; // ascent + descent
    int ascent = 0;
    int descent = 0;
    int averageCharWidth = 0;
};

// The whole drawing state; SaveDC pushes a copy.
struct DcState {
    MapMode mapMode = MapMode::Text;
    Point windowOrg;
    Size windowExt{1, 1};
    Point viewportOrg;
    Size viewportExt{1, 1};
    Pen pen;
    Brush brush;
    Font font;
    ColorRef textColor = kBlack;
    ColorRef backgroundColor = kWhite;
    BackgroundMode backgroundMode = BackgroundMode::Opaque;
    int textAlign = TextAlign::Left | TextAlign::Top;
    Rop2 rop2 = Rop2::CopyPen;
    FillMode fillMode = FillMode::Alternate;
    Point currentPosition;
    bool clipped = false;
    std::vector<Rect> clip; // device pixels; an empty list with clipped set clips everything
};

class DC {
public:
    DC() = default;
    virtual ~DC() = default;
    DC(const DC&) = delete;
    DC& operator=(const DC&) = delete;

    // --- the device ---
    virtual bool IsPrinting() const { return false; }
    // Device pixels per inch (96 off screen).
    virtual int LogPixelsX() const { return 96; }
    virtual int LogPixelsY() const { return 96; }
    // Size of the drawing area in device pixels (0 x 0 when unbounded).
    virtual Size DeviceSize() const { return {}; }
    virtual ColorRef GetNearestColor(ColorRef c) const { return c; }

    // --- mapping ---
    MapMode SetMapMode(MapMode mode);
    MapMode GetMapMode() const { return state_.mapMode; }
    Point SetWindowOrg(int x, int y);
    Point SetViewportOrg(int x, int y);
    Size SetWindowExt(int cx, int cy);
    Size SetViewportExt(int cx, int cy);
    Point GetWindowOrg() const { return state_.windowOrg; }
    Point GetViewportOrg() const { return state_.viewportOrg; }
    // Device units per logical unit (negative when the axis points the other way).
    double ScaleX() const;
    double ScaleY() const;
    Point LPtoDP(Point p) const;
    Point DPtoLP(Point p) const;
    void LPtoDP(double x, double y, double& dx, double& dy) const;
    void DPtoLP(double x, double y, double& lx, double& ly) const;
    // Lengths (always positive), as CDC's size conversion.
    Size LPtoDP(Size s) const;
    Size DPtoLP(Size s) const;
    Rect LPtoDP(const Rect& r) const;

    // --- drawing objects; each returns the one it replaced ---
    Pen SelectPen(const Pen& pen);
    Brush SelectBrush(const Brush& brush);
    Font SelectFont(const Font& font);
    const Pen& GetPen() const { return state_.pen; }
    const Brush& GetBrush() const { return state_.brush; }
    const Font& GetFont() const { return state_.font; }
    ColorRef SetTextColor(ColorRef c);
    ColorRef GetTextColor() const { return state_.textColor; }
    ColorRef SetBkColor(ColorRef c);
    ColorRef GetBkColor() const { return state_.backgroundColor; }
    BackgroundMode SetBkMode(BackgroundMode mode);
    BackgroundMode GetBkMode() const { return state_.backgroundMode; }
    int SetTextAlign(int flags);
    int GetTextAlign() const { return state_.textAlign; }
    Rop2 SetROP2(Rop2 mode);
    Rop2 GetROP2() const { return state_.rop2; }
    FillMode SetPolyFillMode(FillMode mode);
    FillMode GetPolyFillMode() const { return state_.fillMode; }
    const DcState& State() const { return state_; }

    // --- clipping (rectangles in logical units, regions in device pixels) ---
    void SelectClipRect(const Rect& r);
    void IntersectClipRect(const Rect& r);
    void SelectClipRegion(const Region& region);
    void RemoveClip();
    bool IsClipped() const { return state_.clipped; }

    // --- save and restore; RestoreDC(-1) restores the latest, RestoreDC(n) the state SaveDC gave n ---
    int SaveDC();
    bool RestoreDC(int saved);

    // --- primitives, logical coordinates ---
    Point MoveTo(int x, int y);
    Point GetCurrentPosition() const { return state_.currentPosition; }
    void LineTo(int x, int y);
    virtual void Polyline(const Point* points, int count) = 0;
    void Polyline(const std::vector<Point>& points) {
        Polyline(points.data(), static_cast<int>(points.size()));
    }
    // Filled with the brush, outlined with the pen, by the fill mode.
    virtual void Polygon(const Point* points, int count) = 0;
    void Polygon(const std::vector<Point>& points) {
        Polygon(points.data(), static_cast<int>(points.size()));
    }
    virtual void Rectangle(int left, int top, int right, int bottom) = 0;
    void Rectangle(const Rect& r) { Rectangle(r.left, r.top, r.right, r.bottom); }
    virtual void Ellipse(int left, int top, int right, int bottom) = 0;
    // Fills without outline.
    virtual void FillRect(const Rect& r, const Brush& brush) = 0;
    void FillSolidRect(const Rect& r, ColorRef c) { FillRect(r, Brush::SolidBrush(c)); }
    virtual void TextOut(int x, int y, const std::string& text) = 0;
    // Logical width and height of the text in the current font (both positive).
    virtual Size GetTextExtent(const std::string& text) = 0;
    virtual TextMetrics GetTextMetrics() = 0;
    // Returns the colour set, kInvalidColor when the point lies outside.
    virtual ColorRef SetPixel(int x, int y, ColorRef c) = 0;
    // kInvalidColor where the surface cannot read back.
    virtual ColorRef GetPixel(int /*x*/, int /*y*/) { return kInvalidColor; }
    // The rectangle with a pattern operation (DstInvert, PatCopy, PatInvert, Whiteness, Blackness).
    virtual void PatBlt(const Rect& r, RasterOp op) = 0;
    void InvertRect(const Rect& r) { PatBlt(r, RasterOp::DstInvert); }
    // The source rectangle (pixels, y from the image's top row) stretched onto the logical destination.
    virtual void StretchImage(const ImageBits& image, const Rect& destination, const Rect& source,
                              RasterOp op = RasterOp::SrcCopy) = 0;
    // The source rectangle one image pixel per device pixel, its top-left corner at logical (x, y).
    virtual void DrawImage(const ImageBits& image, int x, int y, const Rect& source,
                           RasterOp op = RasterOp::SrcCopy) = 0;
    void DrawImage(const ImageBits& image, int x, int y, RasterOp op = RasterOp::SrcCopy) {
        DrawImage(image, x, y, Rect{0, 0, image.width, image.height}, op);
    }

    // --- memory surfaces ---
    // An off-screen surface of the given device size with this surface's resolution, filled white,
    // in Text mapping. Null when the size is impossible or memory is short (the "bitmap could not be
    // created" case). Memory surfaces can hand out their pixels.
    virtual std::unique_ptr<DC> CreateCompatibleDC(int widthPixels, int heightPixels) = 0;
    // The pixels of a memory surface as a 32-bit bottom-up image; false on other surfaces.
    virtual bool GetImage(ImageBuffer& /*out*/) const { return false; }

protected:
    // Backends: called after the clip or the saved state changed.
    virtual void OnStateRestored() {}
    virtual void OnClipChanged() {}
    // Backends draw the line from the current position; the base moves the position afterwards.
    virtual void DrawLine(Point from, Point to) = 0;
    DcState& MutableState() { return state_; }

private:
    DcState state_;
    std::vector<DcState> saved_;
};

// Draws one polyline with a temporary pen and restores the previous one.
void DrawLineWith(DC& dc, const Pen& pen, const Point* points, int count);

// Selects a pen (or brush, or font) for one scope and restores the previous one.
class ScopedPen {
public:
    ScopedPen(DC& dc, const Pen& pen) : dc_(dc), previous_(dc.SelectPen(pen)) {}
    ~ScopedPen() { dc_.SelectPen(previous_); }
    ScopedPen(const ScopedPen&) = delete;
    ScopedPen& operator=(const ScopedPen&) = delete;

private:
    DC& dc_;
    Pen previous_;
};

class ScopedBrush {
public:
    ScopedBrush(DC& dc, const Brush& brush) : dc_(dc), previous_(dc.SelectBrush(brush)) {}
    ~ScopedBrush() { dc_.SelectBrush(previous_); }
    ScopedBrush(const ScopedBrush&) = delete;
    ScopedBrush& operator=(const ScopedBrush&) = delete;

private:
    DC& dc_;
    Brush previous_;
};

class ScopedFont {
public:
    ScopedFont(DC& dc, const Font& font) : dc_(dc), previous_(dc.SelectFont(font)) {}
    ~ScopedFont() { dc_.SelectFont(previous_); }
    ScopedFont(const ScopedFont&) = delete;
    ScopedFont& operator=(const ScopedFont&) = delete;

private:
    DC& dc_;
    Font previous_;
};

} // namespace platform
