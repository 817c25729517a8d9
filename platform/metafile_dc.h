#pragma once
// Drawing surfaces that write what is drawn on them as an enhanced metafile (EmfDC) or a plain
// Windows metafile (WmfDC), record by record, in memory. Finish() closes the picture and hands out
// the file bytes. Text extents and metrics come from the attribute surface given at construction
// (the view's client surface), so that the layout in the file matches the screen; that surface's
// resolution is the reference device's.
//
// The drawing state is kept by the DC base; before each primitive the writer brings the picture's
// state (mapping, pen, brush, font, colours, modes, clip) up to the base's, creating the new object,
// selecting it and deleting the one it replaces, so that no object is left behind.

#include "platform/dc.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class MetafileDC : public DC {
public:
    ~MetafileDC() override;

    int LogPixelsX() const override { return attribute_.LogPixelsX(); }
    int LogPixelsY() const override { return attribute_.LogPixelsY(); }

    void Polyline(const Point* points, int count) override;
    void Polygon(const Point* points, int count) override;
    void Rectangle(int left, int top, int right, int bottom) override;
    void Ellipse(int left, int top, int right, int bottom) override;
    void FillRect(const Rect& r, const Brush& brush) override;
    void TextOut(int x, int y, const std::string& text) override;
    Size GetTextExtent(const std::string& text) override;
    TextMetrics GetTextMetrics() override;
    ColorRef SetPixel(int x, int y, ColorRef c) override;
    void PatBlt(const Rect& r, RasterOp op) override;
    void StretchImage(const ImageBits& image, const Rect& destination, const Rect& source,
                      RasterOp op = RasterOp::SrcCopy) override;
    void DrawImage(const ImageBits& image, int x, int y, const Rect& source,
                   RasterOp op = RasterOp::SrcCopy) override;
    using DC::DrawImage;
    using DC::Polygon;
    using DC::Polyline;
    using DC::Rectangle;
    // Metafiles cannot hand out pixels: no memory surfaces.
    std::unique_ptr<DC> CreateCompatibleDC(int, int) override { return nullptr; }

    // Deletes the objects still alive, writes the end record and fills the header. Empty when the
    // picture was finished already.
    std::vector<std::uint8_t> Finish();

protected:
    enum class Format { Emf, Wmf };
    MetafileDC(Format format, DC& attribute);
    void DrawLine(Point from, Point to) override;
    void OnStateRestored() override;
    void OnClipChanged() override;

    // Little-endian writers at the end of the record stream.
    void U8(std::uint8_t v) { bytes_.push_back(v); }
    void U16(std::uint32_t v);
    void U32(std::uint32_t v);
    void I16(int v);
    void I32(int v) { U32(static_cast<std::uint32_t>(v)); }
    void F32(float v);
    void PutU32At(std::size_t offset, std::uint32_t v);
    void PutU16At(std::size_t offset, std::uint32_t v);
    // Starts a record; EndRecord pads it to 4 (EMF) or 2 (WMF) bytes and writes its size.
    void BeginRecord(std::uint32_t type);
    void EndRecord();

    Format format_;
    DC& attribute_;
    std::vector<std::uint8_t> bytes_;
    std::size_t recordStart_ = 0;
    std::uint32_t records_ = 0;
    std::uint32_t largestRecord_ = 0; // WMF, in 16-bit words
    std::size_t headerEnd_ = 0;       // where the records start
    bool finished_ = false;
    int slotsUsed_ = 0; // the handle table's high-water mark

    // Device-pixel bounds of what was drawn (EMF header).
    bool haveBounds_ = false;
    Rect bounds_;
    Size framePixels_; // EMF: the frame in reference-device pixels

private:
    struct Emitted {
        bool known = false;
        MapMode mapMode = MapMode::Text;
        Point windowOrg;
        Size windowExt{1, 1};
        Point viewportOrg;
        Size viewportExt{1, 1};
        ColorRef textColor = kBlack;
        ColorRef backgroundColor = kWhite;
        BackgroundMode backgroundMode = BackgroundMode::Opaque;
        int textAlign = 0;
        Rop2 rop2 = Rop2::CopyPen;
        FillMode fillMode = FillMode::Alternate;
    };
    struct Selected {
        int handle = -1; // -1: none of ours selected
        Pen pen;
        Brush brush;
        Font font;
    };

    void SyncState();
    void SyncModes();
    void EnsurePen(const Pen& pen);
    void EnsureBrush(const Brush& brush);
    void EnsureFont(const Font& font);
    int AllocateSlot();
    void SelectAndReplace(Selected& selected, int handle);
    void DeleteObject(int handle);
    void ApplyClip();
    void SaveRecord();
    void RestoreRecord();
    void Points(std::uint32_t emfType, std::uint32_t wmfType, const Point* points, int count);
    void BoxRecord(std::uint32_t emfType, std::uint32_t wmfType, int left, int top, int right, int bottom);
    void Grow(Point logical);
    void GrowRect(int left, int top, int right, int bottom);
    void WriteImage(const ImageBits& image, int x, int y, int cx, int cy, const Rect& source, RasterOp op);
    void Position(int x, int y); // WMF: y then x, 16 bits

    std::vector<bool> slots_;
    Selected pen_, brush_, font_;
    Emitted emitted_;
    bool clipSaved_ = false;
};

class EmfDC : public MetafileDC {
public:
    // frame: the picture's size in 0.01 mm; title: the picture title beside the application name.
    EmfDC(DC& attribute, Size frame, const std::string& title);
};

// The WMF is written with a placeable header whose box is (0, 0)-(frame) at 2540 units per inch
// (the logical units of the page), followed by the standard header.
class WmfDC : public MetafileDC {
public:
    explicit WmfDC(DC& attribute, Size frame);
};

// The page mapping of a WMF picture of `extent` page units (0.01 mm; the page's y runs from 0 down
// to minus its height): anisotropic, the window (0, 0) by (width, -height) so that y points up as on
// the screen and the page lands upright inside the picture, onto a viewport of the extent in
// device pixels at the surface's resolution (so that fonts scaled to device pixels keep their size).
void MapWmfPage(DC& dc, Size extent);

// Text as UTF-16 code units (the EMF text records); invalid bytes become U+FFFD.
std::u16string Utf8ToUtf16(const std::string& text);

} // namespace platform
