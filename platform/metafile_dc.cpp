// Record layouts written here, field by field, little-endian (offsets in bytes from the record's
// start; EMF records begin with type u32 @0 and size in bytes u32 @4, WMF records with size in 16-bit
// words u32 @0 and function u16 @4).
//
// EMF (sizes padded to 4 bytes)
// | record                  | type | fields (type @offset)                                            |
// |-------------------------|------|------------------------------------------------------------------|
// | HEADER                  | 1    | bounds 4xi32 @8, frame 4xi32 @24 (0.01 mm), signature u32 @40     |
// |                         |      | (" EMF"), version u32 @44, bytes u32 @48, records u32 @52,        |
// |                         |      | handles u16 @56, reserved u16 @58, description chars u32 @60,     |
// |                         |      | description offset u32 @64, palette u32 @68, device px 2xi32 @72, |
// |                         |      | device mm 2xi32 @80, pixel format u32 @88 @92, OpenGL u32 @96,    |
// |                         |      | device um 2xi32 @100; UTF-16 description @108                     |
// | POLYGON / POLYLINE      | 3/4  | bounds 4xi32 @8, count u32 @24, points 2xi32 @28                  |
// | SETWINDOWEXTEX/ORGEX    | 9/10 | x i32 @8, y i32 @12                                               |
// | SETVIEWPORTEXTEX/ORGEX  |11/12 | x i32 @8, y i32 @12                                               |
// | EOF                     | 14   | palette u32 @8, palette offset u32 @12, size again u32 @16        |
// | SETPIXELV               | 15   | x i32 @8, y i32 @12, colour u32 @16                               |
// | SETMAPMODE, SETBKMODE,  |17-20,| value u32 @8                                                      |
// | SETPOLYFILLMODE, ROP2,  |22,24,|                                                                   |
// | TEXTALIGN, TEXTCOLOR,   |25    |                                                                   |
// | BKCOLOR                 |      |                                                                   |
// | MOVETOEX / LINETO       |27/54 | x i32 @8, y i32 @12                                               |
// | INTERSECTCLIPRECT       | 30   | left, top, right, bottom i32 @8..@20                              |
// | SAVEDC / RESTOREDC      |33/34 | (none) / relative i32 @8 (-1)                                     |
// | SELECTOBJECT, DELETE    |37/40 | handle u32 @8 (stock objects have the top bit set)                |
// | CREATEPEN               | 38   | handle u32 @8, style u32 @12, width i32 @16 (@20 unused), colour  |
// |                         |      | u32 @24                                                           |
// | CREATEBRUSHINDIRECT     | 39   | handle u32 @8, style u32 @12, colour u32 @16, hatch u32 @20       |
// | ELLIPSE / RECTANGLE     |42/43 | left, top, right, bottom i32 @8..@20                              |
// | BITBLT (pattern only)   | 76   | bounds @8, x,y,cx,cy i32 @24..@36, rop u32 @40, source fields 0   |
// |                         |      | @44..@96 (transform 1,0,0,1,0,0 f32 @52)                          |
// | STRETCHDIBITS           | 81   | bounds @8, x,y i32 @24, src x,y @32, src cx,cy @40, header offset |
// |                         |      | u32 @48, size @52, bits offset @56, size @60, usage u32 @64 (0),  |
// |                         |      | rop u32 @68, cx,cy i32 @72; info header (40 bytes) @80, then bits |
// | EXTCREATEFONTINDIRECTW  | 82   | handle u32 @8, height,width,escapement,orientation,weight i32     |
// |                         |      | @12..@28, italic,underline,strike,charset,precisions,quality,     |
// |                         |      | pitch u8 @32..@39, face 32 UTF-16 @40                             |
// | EXTTEXTOUTW             | 84   | bounds @8, graphics mode u32 @24 (1), x/y scale f32 @28/@32,      |
// |                         |      | reference i32 @36/@40, chars u32 @44, string offset u32 @48,     |
// |                         |      | options u32 @52, rectangle 4xi32 @56, dx offset u32 @72; string   |
// |                         |      | @76, then advances u32                                            |
//
// WMF (placeable header, then the standard one; 16-bit coordinates; sizes in words)
// | record            | function | parameters (after @6)                                          |
// |-------------------|----------|----------------------------------------------------------------|
// | placeable header  | -        | key u32 @0 (0x9AC6CDD7), handle u16 @4, box 4xi16 @6 (left,    |
// |                   |          | top, right, bottom), units per inch u16 @14 (2540), reserved   |
// |                   |          | u32 @16, checksum u16 @20 (XOR of the ten words before)         |
// | header            | -        | type u16 @0 (1), header words u16 @2 (9), version u16 @4       |
// |                   |          | (0x300), size in words u32 @6, objects u16 @10, largest record |
// |                   |          | u32 @12, members u16 @16                                       |
// | SAVEDC            | 0x001E   | -                                                              |
// | SETBKMODE, MAPMODE| 0x0102/3 | value u16                                                      |
// | SETROP2, FILLMODE | 0x0104/6 | value u16                                                      |
// | RESTOREDC         | 0x0127   | relative i16 (-1)                                              |
// | SELECTOBJECT      | 0x012D   | index u16                                                      |
// | SETTEXTALIGN      | 0x012E   | value u16                                                      |
// | DELETEOBJECT      | 0x01F0   | index u16                                                      |
// | SETBKCOLOR, TEXTCO| 0x0201/9 | colour u32                                                     |
// | SETWINDOWORG/EXT  | 0x020B/C | y i16, x i16                                                   |
// | SETVIEWPORTORG/EXT| 0x020D/E | y i16, x i16                                                   |
// | LINETO / MOVETO   | 0x0213/4 | y i16, x i16                                                   |
// | CREATEPENINDIRECT | 0x02FA   | style u16, width i16, (unused i16), colour u32                 |
// | CREATEFONTINDIRECT| 0x02FB   | height,width,escapement,orientation,weight i16, 8 bytes as the |
// |                   |          | EMF font, face 32 bytes (Latin-1)                              |
// | CREATEBRUSHINDIR. | 0x02FC   | style u16, colour u32, hatch u16                               |
// | POLYGON / POLYLINE| 0x0324/5 | count i16, points x,y i16                                      |
// | ELLIPSE, RECTANGLE| 0x0418/B | bottom, right, top, left i16                                   |
// | INTERSECTCLIPRECT | 0x0416   | bottom, right, top, left i16                                   |
// | SETPIXEL          | 0x041F   | colour u32, y i16, x i16                                       |
// | TEXTOUT           | 0x0521   | length i16, Latin-1 bytes padded to 2, y i16, x i16            |
// | PATBLT            | 0x061D   | rop u32, height, width, y, x i16                               |
// | STRETCHDIB        | 0x0F43   | rop u32, usage u16 (0), src height, width, y, x i16, dest      |
// |                   |          | height, width, y, x i16, info header and bits                  |
// | EOF               | 0x0000   | -                                                              |

#include "platform/metafile_dc.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace platform {

namespace {

// EMF record types.
constexpr std::uint32_t kEmrHeader = 1, kEmrPolygon = 3, kEmrPolyline = 4, kEmrSetWindowExt = 9,
                        kEmrSetWindowOrg = 10, kEmrSetViewportExt = 11, kEmrSetViewportOrg = 12, kEmrEof = 14,
                        kEmrSetPixel = 15, kEmrSetMapMode = 17, kEmrSetBkMode = 18, kEmrSetPolyFillMode = 19,
                        kEmrSetRop2 = 20, kEmrSetTextAlign = 22, kEmrSetTextColor = 24, kEmrSetBkColor = 25,
                        kEmrMoveTo = 27, kEmrIntersectClipRect = 30, kEmrSaveDc = 33, kEmrRestoreDc = 34,
                        kEmrSelectObject = 37, kEmrCreatePen = 38, kEmrCreateBrush = 39,
                        kEmrDeleteObject = 40, kEmrEllipse = 42, kEmrRectangle = 43, kEmrLineTo = 54,
                        kEmrBitBlt = 76, kEmrStretchDib = 81, kEmrCreateFont = 82, kEmrExtTextOut = 84;
// WMF functions.
constexpr std::uint32_t kMetaSaveDc = 0x001E, kMetaSetBkMode = 0x0102, kMetaSetMapMode = 0x0103,
                        kMetaSetRop2 = 0x0104, kMetaSetPolyFillMode = 0x0106, kMetaRestoreDc = 0x0127,
                        kMetaSelectObject = 0x012D, kMetaSetTextAlign = 0x012E, kMetaDeleteObject = 0x01F0,
                        kMetaSetBkColor = 0x0201, kMetaSetTextColor = 0x0209, kMetaSetWindowOrg = 0x020B,
                        kMetaSetWindowExt = 0x020C, kMetaSetViewportOrg = 0x020D,
                        kMetaSetViewportExt = 0x020E, kMetaLineTo = 0x0213, kMetaMoveTo = 0x0214,
                        kMetaCreatePen = 0x02FA, kMetaCreateFont = 0x02FB, kMetaCreateBrush = 0x02FC,
                        kMetaPolygon = 0x0324, kMetaPolyline = 0x0325, kMetaIntersectClipRect = 0x0416,
                        kMetaEllipse = 0x0418, kMetaRectangle = 0x041B, kMetaSetPixel = 0x041F,
                        kMetaTextOut = 0x0521, kMetaPatBlt = 0x061D, kMetaStretchDib = 0x0F43,
                        kMetaEof = 0x0000;
// Stock objects selected before our own are deleted at the end.
constexpr std::uint32_t kStockWhiteBrush = 0x80000000, kStockBlackPen = 0x80000007,
                        kStockSystemFont = 0x8000000D;

constexpr std::uint32_t kEmfHeaderSize = 108;

std::uint32_t RopCode(RasterOp op) {
    switch (op) {
    case RasterOp::SrcCopy:
        return 0x00CC0020;
    case RasterOp::SrcAnd:
        return 0x008800C6;
    case RasterOp::SrcPaint:
        return 0x00EE0086;
    case RasterOp::SrcInvert:
        return 0x00660046;
    case RasterOp::NotSrcCopy:
        return 0x00330008;
    case RasterOp::DstInvert:
        return 0x00550009;
    case RasterOp::PatCopy:
        return 0x00F00021;
    case RasterOp::PatInvert:
        return 0x005A0049;
    case RasterOp::Whiteness:
        return 0x00FF0062;
    case RasterOp::Blackness:
        return 0x00000042;
    }
    return 0x00CC0020;
}

int Clamp16(int v) {
    return std::clamp(v, -32768, 32767);
}

std::string Latin1(const std::u16string& text) {
    std::string out;
    for (char16_t c : text)
        out.push_back(c < 0x100 ? static_cast<char>(c) : '?');
    return out;
}

} // namespace

std::u16string Utf8ToUtf16(const std::string& text) {
    std::u16string out;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned c = s[i];
        std::uint32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 6 && i + 1 < n && (s[i + 1] & 0xC0) == 0x80) {
            cp = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F);
            len = 2;
            if (cp < 0x80)
                cp = 0xFFFD;
        } else if ((c >> 4) == 14 && i + 2 < n && (s[i + 1] & 0xC0) == 0x80 && (s[i + 2] & 0xC0) == 0x80) {
            cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
            len = 3;
            if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))
                cp = 0xFFFD;
        } else if ((c >> 3) == 30 && i + 3 < n && (s[i + 1] & 0xC0) == 0x80 && (s[i + 2] & 0xC0) == 0x80 &&
                   (s[i + 3] & 0xC0) == 0x80) {
            cp =
                ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
            len = 4;
            if (cp < 0x10000 || cp > 0x10FFFF)
                cp = 0xFFFD;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

void MapWmfPage(DC& dc, Size extent) {
    dc.SetMapMode(MapMode::Anisotropic);
    dc.SetWindowOrg(0, 0);
    dc.SetWindowExt(extent.cx, -extent.cy);
    dc.SetViewportOrg(0, 0);
    dc.SetViewportExt(std::max(1, static_cast<int>(extent.cx * dc.LogPixelsX() / 2540.0 + 0.5)),
                      std::max(1, static_cast<int>(extent.cy * dc.LogPixelsY() / 2540.0 + 0.5)));
}

// --- byte writing ---

void MetafileDC::U16(std::uint32_t v) {
    bytes_.push_back(static_cast<std::uint8_t>(v & 0xff));
    bytes_.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
}

void MetafileDC::U32(std::uint32_t v) {
    U16(v & 0xffff);
    U16(v >> 16);
}

void MetafileDC::I16(int v) {
    U16(static_cast<std::uint32_t>(static_cast<std::uint16_t>(Clamp16(v))));
}

void MetafileDC::F32(float v) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    U32(bits);
}

void MetafileDC::PutU32At(std::size_t offset, std::uint32_t v) {
    PutU16At(offset, v & 0xffff);
    PutU16At(offset + 2, v >> 16);
}

void MetafileDC::PutU16At(std::size_t offset, std::uint32_t v) {
    bytes_[offset] = static_cast<std::uint8_t>(v & 0xff);
    bytes_[offset + 1] = static_cast<std::uint8_t>((v >> 8) & 0xff);
}

void MetafileDC::BeginRecord(std::uint32_t type) {
    recordStart_ = bytes_.size();
    if (format_ == Format::Emf) {
        U32(type);
        U32(0);
    } else {
        U32(0);
        U16(type);
    }
}

void MetafileDC::EndRecord() {
    const std::size_t pad = format_ == Format::Emf ? 4 : 2;
    while ((bytes_.size() - recordStart_) % pad != 0)
        U8(0);
    const auto size = static_cast<std::uint32_t>(bytes_.size() - recordStart_);
    if (format_ == Format::Emf) {
        PutU32At(recordStart_ + 4, size);
    } else {
        PutU32At(recordStart_, size / 2);
        largestRecord_ = std::max(largestRecord_, size / 2);
    }
    ++records_;
}

// --- construction and the end ---

MetafileDC::MetafileDC(Format format, DC& attribute) : format_(format), attribute_(attribute) {}

MetafileDC::~MetafileDC() = default;

EmfDC::EmfDC(DC& attribute, Size frame, const std::string& title) : MetafileDC(Format::Emf, attribute) {
    const int dpiX = std::max(1, attribute.LogPixelsX());
    const int dpiY = std::max(1, attribute.LogPixelsY());
    // The reference device: the frame's size in millimetres and in pixels at the screen's DPI.
    const Size mm{std::max(1, (frame.cx + 99) / 100), std::max(1, (frame.cy + 99) / 100)};
    const Size px{static_cast<int>(mm.cx * dpiX / 25.4 + 0.5), static_cast<int>(mm.cy * dpiY / 25.4 + 0.5)};
    std::u16string description = u"Kelmu";
    description.push_back(0);
    description += Utf8ToUtf16(title);
    description.push_back(0);
    description.push_back(0);

    framePixels_ = Size{static_cast<int>(frame.cx * dpiX / 2540.0 + 0.5),
                        static_cast<int>(frame.cy * dpiY / 2540.0 + 0.5)};
    BeginRecord(kEmrHeader);
    for (int i = 0; i < 4; ++i)
        I32(0); // bounds, filled at the end
    I32(0);
    I32(0);
    I32(frame.cx);
    I32(frame.cy);
    U32(0x464D4520); // " EMF"
    U32(0x00010000);
    U32(0); // bytes
    U32(0); // records
    U16(0); // handles
    U16(0);
    U32(static_cast<std::uint32_t>(description.size()));
    U32(kEmfHeaderSize);
    U32(0); // palette entries
    I32(px.cx);
    I32(px.cy);
    I32(mm.cx);
    I32(mm.cy);
    U32(0);
    U32(0);
    U32(0);
    I32(mm.cx * 1000);
    I32(mm.cy * 1000);
    for (char16_t c : description)
        U16(c);
    EndRecord();
    headerEnd_ = bytes_.size();
}

WmfDC::WmfDC(DC& attribute, Size frame) : MetafileDC(Format::Wmf, attribute) {
    // Placeable header (not a record).
    const std::uint16_t words[10] = {0xCDD7,
                                     0x9AC6,
                                     0,
                                     0,
                                     0,
                                     static_cast<std::uint16_t>(Clamp16(frame.cx)),
                                     static_cast<std::uint16_t>(Clamp16(frame.cy)),
                                     2540,
                                     0,
                                     0};
    std::uint16_t checksum = 0;
    for (std::uint16_t w : words) {
        U16(w);
        checksum ^= w;
    }
    U16(checksum);
    // Standard header, sizes filled at the end.
    U16(1);
    U16(9);
    U16(0x0300);
    U32(0);
    U16(0);
    U32(0);
    U16(0);
    headerEnd_ = bytes_.size();
}

std::vector<std::uint8_t> MetafileDC::Finish() {
    if (finished_)
        return {};
    if (clipSaved_)
        RestoreRecord();
    // Nothing of ours stays selected or alive.
    Selected* kinds[] = {&pen_, &brush_, &font_};
    const std::uint32_t stock[] = {kStockBlackPen, kStockWhiteBrush, kStockSystemFont};
    for (int k = 0; k < 3; ++k) {
        Selected& s = *kinds[k];
        if (s.handle < 0)
            continue;
        if (format_ == Format::Emf) {
            BeginRecord(kEmrSelectObject);
            U32(stock[k]);
            EndRecord();
        }
        DeleteObject(s.handle);
        s.handle = -1;
    }
    if (format_ == Format::Emf) {
        BeginRecord(kEmrEof);
        U32(0);
        U32(16);
        U32(20);
        EndRecord();
        // The bounds hold the whole page (so that readers sizing the picture by them show it all)
        // and whatever was drawn beyond it.
        Rect b{0, 0, framePixels_.cx - 1, framePixels_.cy - 1};
        if (haveBounds_) {
            b.left = std::min(b.left, bounds_.left);
            b.top = std::min(b.top, bounds_.top);
            b.right = std::max(b.right, bounds_.right);
            b.bottom = std::max(b.bottom, bounds_.bottom);
        }
        PutU32At(8, static_cast<std::uint32_t>(b.left));
        PutU32At(12, static_cast<std::uint32_t>(b.top));
        PutU32At(16, static_cast<std::uint32_t>(b.right));
        PutU32At(20, static_cast<std::uint32_t>(b.bottom));
        PutU32At(48, static_cast<std::uint32_t>(bytes_.size()));
        PutU32At(52, records_);
        PutU16At(56, static_cast<std::uint32_t>(slotsUsed_ + 1)); // index 0 is reserved
    } else {
        BeginRecord(kMetaEof);
        EndRecord();
        const std::size_t start = 22;
        PutU32At(start + 6, static_cast<std::uint32_t>((bytes_.size() - start) / 2));
        PutU16At(start + 10, static_cast<std::uint32_t>(slotsUsed_));
        PutU32At(start + 12, largestRecord_);
    }
    finished_ = true;
    return std::move(bytes_);
}

// --- objects ---

int MetafileDC::AllocateSlot() {
    // EMF handle 0 is the metafile itself; WMF indexes start at 0.
    const std::size_t first = format_ == Format::Emf ? 1 : 0;
    if (slots_.size() < first)
        slots_.resize(first, true);
    std::size_t i = first;
    while (i < slots_.size() && slots_[i])
        ++i;
    if (i == slots_.size())
        slots_.push_back(false);
    slots_[i] = true;
    slotsUsed_ = std::max(slotsUsed_, static_cast<int>(i) + (format_ == Format::Emf ? 0 : 1));
    return static_cast<int>(i);
}

void MetafileDC::DeleteObject(int handle) {
    BeginRecord(format_ == Format::Emf ? kEmrDeleteObject : kMetaDeleteObject);
    if (format_ == Format::Emf)
        U32(static_cast<std::uint32_t>(handle));
    else
        U16(static_cast<std::uint32_t>(handle));
    EndRecord();
    slots_[static_cast<std::size_t>(handle)] = false;
}

void MetafileDC::SelectAndReplace(Selected& selected, int handle) {
    BeginRecord(format_ == Format::Emf ? kEmrSelectObject : kMetaSelectObject);
    if (format_ == Format::Emf)
        U32(static_cast<std::uint32_t>(handle));
    else
        U16(static_cast<std::uint32_t>(handle));
    EndRecord();
    if (selected.handle >= 0)
        DeleteObject(selected.handle);
    selected.handle = handle;
}

void MetafileDC::EnsurePen(const Pen& pen) {
    if (pen_.handle >= 0 && pen_.pen == pen)
        return;
    const int h = AllocateSlot();
    if (format_ == Format::Emf) {
        BeginRecord(kEmrCreatePen);
        U32(static_cast<std::uint32_t>(h));
        U32(static_cast<std::uint32_t>(pen.style));
        I32(pen.width);
        I32(0);
        U32(pen.color);
    } else {
        BeginRecord(kMetaCreatePen);
        U16(static_cast<std::uint32_t>(pen.style));
        I16(pen.width);
        I16(0);
        U32(pen.color);
    }
    EndRecord();
    pen_.pen = pen;
    SelectAndReplace(pen_, h);
}

void MetafileDC::EnsureBrush(const Brush& brush) {
    if (brush_.handle >= 0 && brush_.brush == brush)
        return;
    const int h = AllocateSlot();
    const auto hatch =
        static_cast<std::uint32_t>(brush.style == BrushStyle::Hatched ? brush.hatch : HatchStyle::Horizontal);
    if (format_ == Format::Emf) {
        BeginRecord(kEmrCreateBrush);
        U32(static_cast<std::uint32_t>(h));
        U32(static_cast<std::uint32_t>(brush.style));
        U32(brush.color);
        U32(hatch);
    } else {
        BeginRecord(kMetaCreateBrush);
        U16(static_cast<std::uint32_t>(brush.style));
        U32(brush.color);
        U16(hatch);
    }
    EndRecord();
    brush_.brush = brush;
    SelectAndReplace(brush_, h);
}

void MetafileDC::EnsureFont(const Font& font) {
    if (font_.handle >= 0 && font_.font == font)
        return;
    const int h = AllocateSlot();
    const std::u16string face = Utf8ToUtf16(font.faceName).substr(0, 31);
    const auto put8 = [&] {
        U8(static_cast<std::uint8_t>(font.italic ? 1 : 0));
        U8(static_cast<std::uint8_t>(font.underline ? 1 : 0));
        U8(static_cast<std::uint8_t>(font.strikeOut ? 1 : 0));
        U8(static_cast<std::uint8_t>(font.charSet));
        U8(static_cast<std::uint8_t>(font.outPrecision));
        U8(static_cast<std::uint8_t>(font.clipPrecision));
        U8(static_cast<std::uint8_t>(font.quality));
        U8(static_cast<std::uint8_t>(font.pitchAndFamily));
    };
    if (format_ == Format::Emf) {
        BeginRecord(kEmrCreateFont);
        U32(static_cast<std::uint32_t>(h));
        I32(font.height);
        I32(font.width);
        I32(font.escapement);
        I32(font.orientation);
        I32(font.weight);
        put8();
        for (int i = 0; i < 32; ++i)
            U16(i < static_cast<int>(face.size()) ? face[static_cast<std::size_t>(i)] : 0);
    } else {
        BeginRecord(kMetaCreateFont);
        I16(font.height);
        I16(font.width);
        I16(font.escapement);
        I16(font.orientation);
        I16(font.weight);
        put8();
        const std::string name = Latin1(face);
        for (int i = 0; i < 32; ++i)
            U8(i < static_cast<int>(name.size())
                   ? static_cast<std::uint8_t>(name[static_cast<std::size_t>(i)])
                   : 0);
    }
    EndRecord();
    font_.font = font;
    SelectAndReplace(font_, h);
}

// --- state ---

void MetafileDC::SyncModes() {
    const DcState& s = State();
    const bool emf = format_ == Format::Emf;
    const auto value = [&](std::uint32_t emfType, std::uint32_t wmfType, std::uint32_t v) {
        BeginRecord(emf ? emfType : wmfType);
        if (emf)
            U32(v);
        else if (wmfType == kMetaSetBkColor || wmfType == kMetaSetTextColor)
            U32(v);
        else
            U16(v);
        EndRecord();
    };
    const auto pair = [&](std::uint32_t emfType, std::uint32_t wmfType, int x, int y) {
        BeginRecord(emf ? emfType : wmfType);
        if (emf) {
            I32(x);
            I32(y);
        } else {
            I16(y);
            I16(x);
        }
        EndRecord();
    };
    const bool all = !emitted_.known;
    if (all || emitted_.mapMode != s.mapMode)
        value(kEmrSetMapMode, kMetaSetMapMode, static_cast<std::uint32_t>(s.mapMode));
    const bool extents = s.mapMode == MapMode::Anisotropic || s.mapMode == MapMode::Isotropic;
    if (extents && (all || emitted_.mapMode != s.mapMode || emitted_.windowExt != s.windowExt))
        pair(kEmrSetWindowExt, kMetaSetWindowExt, s.windowExt.cx, s.windowExt.cy);
    if (extents && (all || emitted_.mapMode != s.mapMode || emitted_.viewportExt != s.viewportExt))
        pair(kEmrSetViewportExt, kMetaSetViewportExt, s.viewportExt.cx, s.viewportExt.cy);
    if (all || emitted_.windowOrg != s.windowOrg)
        pair(kEmrSetWindowOrg, kMetaSetWindowOrg, s.windowOrg.x, s.windowOrg.y);
    if (all || emitted_.viewportOrg != s.viewportOrg)
        pair(kEmrSetViewportOrg, kMetaSetViewportOrg, s.viewportOrg.x, s.viewportOrg.y);
    if (all || emitted_.textColor != s.textColor)
        value(kEmrSetTextColor, kMetaSetTextColor, s.textColor);
    if (all || emitted_.backgroundColor != s.backgroundColor)
        value(kEmrSetBkColor, kMetaSetBkColor, s.backgroundColor);
    if (all || emitted_.backgroundMode != s.backgroundMode)
        value(kEmrSetBkMode, kMetaSetBkMode, static_cast<std::uint32_t>(s.backgroundMode));
    if (all || emitted_.textAlign != s.textAlign)
        value(kEmrSetTextAlign, kMetaSetTextAlign, static_cast<std::uint32_t>(s.textAlign));
    if (all || emitted_.rop2 != s.rop2)
        value(kEmrSetRop2, kMetaSetRop2, static_cast<std::uint32_t>(s.rop2));
    if (all || emitted_.fillMode != s.fillMode)
        value(kEmrSetPolyFillMode, kMetaSetPolyFillMode, static_cast<std::uint32_t>(s.fillMode));
    emitted_ =
        Emitted{true,        s.mapMode,         s.windowOrg,      s.windowExt, s.viewportOrg, s.viewportExt,
                s.textColor, s.backgroundColor, s.backgroundMode, s.textAlign, s.rop2,        s.fillMode};
}

void MetafileDC::SyncState() {
    SyncModes();
    EnsurePen(GetPen());
    EnsureBrush(GetBrush());
    EnsureFont(GetFont());
}

void MetafileDC::OnStateRestored() {}

void MetafileDC::SaveRecord() {
    BeginRecord(format_ == Format::Emf ? kEmrSaveDc : kMetaSaveDc);
    EndRecord();
}

void MetafileDC::RestoreRecord() {
    BeginRecord(format_ == Format::Emf ? kEmrRestoreDc : kMetaRestoreDc);
    if (format_ == Format::Emf)
        I32(-1);
    else
        I16(-1);
    EndRecord();
    clipSaved_ = false;
    // The player's modes and selections went back to those at the save: state them again.
    emitted_.known = false;
    Selected* kinds[] = {&pen_, &brush_, &font_};
    for (Selected* s : kinds) {
        // The objects still exist; they are re-selected (and the older ones deleted) when next needed.
        if (s->handle >= 0) {
            BeginRecord(format_ == Format::Emf ? kEmrSelectObject : kMetaSelectObject);
            if (format_ == Format::Emf)
                U32(static_cast<std::uint32_t>(s->handle));
            else
                U16(static_cast<std::uint32_t>(s->handle));
            EndRecord();
        }
    }
}

// The clip is applied inside a saved state of its own, so that a new clip starts from none.
void MetafileDC::OnClipChanged() {
    if (finished_)
        return;
    if (clipSaved_)
        RestoreRecord();
    if (!IsClipped())
        return;
    SyncModes();
    SaveRecord();
    clipSaved_ = true;
    // The clip's device rectangles as one logical rectangle (their bounds).
    const std::vector<Rect>& rects = State().clip;
    Rect box{0, 0, 0, 0};
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const Rect r = rects[i].Normalized();
        if (i == 0) {
            box = r;
        } else {
            box.left = std::min(box.left, r.left);
            box.top = std::min(box.top, r.top);
            box.right = std::max(box.right, r.right);
            box.bottom = std::max(box.bottom, r.bottom);
        }
    }
    const Point a = DPtoLP(Point{box.left, box.top});
    const Point b = DPtoLP(Point{box.right, box.bottom});
    BeginRecord(format_ == Format::Emf ? kEmrIntersectClipRect : kMetaIntersectClipRect);
    if (format_ == Format::Emf) {
        I32(std::min(a.x, b.x));
        I32(std::min(a.y, b.y));
        I32(std::max(a.x, b.x));
        I32(std::max(a.y, b.y));
    } else {
        I16(std::max(a.y, b.y));
        I16(std::max(a.x, b.x));
        I16(std::min(a.y, b.y));
        I16(std::min(a.x, b.x));
    }
    EndRecord();
}

// --- primitives ---

void MetafileDC::Grow(Point logical) {
    const Point d = LPtoDP(logical);
    if (!haveBounds_) {
        bounds_ = Rect{d.x, d.y, d.x, d.y};
        haveBounds_ = true;
        return;
    }
    bounds_.left = std::min(bounds_.left, d.x);
    bounds_.top = std::min(bounds_.top, d.y);
    bounds_.right = std::max(bounds_.right, d.x);
    bounds_.bottom = std::max(bounds_.bottom, d.y);
}

void MetafileDC::GrowRect(int left, int top, int right, int bottom) {
    Grow(Point{left, top});
    Grow(Point{right, bottom});
}

void MetafileDC::Position(int x, int y) {
    I16(y);
    I16(x);
}

void MetafileDC::DrawLine(Point from, Point to) {
    if (finished_)
        return;
    SyncState();
    GrowRect(from.x, from.y, to.x, to.y);
    if (format_ == Format::Emf) {
        BeginRecord(kEmrMoveTo);
        I32(from.x);
        I32(from.y);
        EndRecord();
        BeginRecord(kEmrLineTo);
        I32(to.x);
        I32(to.y);
    } else {
        BeginRecord(kMetaMoveTo);
        Position(from.x, from.y);
        EndRecord();
        BeginRecord(kMetaLineTo);
        Position(to.x, to.y);
    }
    EndRecord();
}

void MetafileDC::Points(std::uint32_t emfType, std::uint32_t wmfType, const Point* points, int count) {
    if (finished_ || !points || count < 2)
        return;
    SyncState();
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (int i = 0; i < count; ++i) {
        Grow(points[i]);
        const Point d = LPtoDP(points[i]);
        left = std::min(left, d.x);
        top = std::min(top, d.y);
        right = std::max(right, d.x);
        bottom = std::max(bottom, d.y);
    }
    if (format_ == Format::Emf) {
        BeginRecord(emfType);
        I32(left);
        I32(top);
        I32(right);
        I32(bottom);
        U32(static_cast<std::uint32_t>(count));
        for (int i = 0; i < count; ++i) {
            I32(points[i].x);
            I32(points[i].y);
        }
    } else {
        BeginRecord(wmfType);
        I16(std::min(count, 32767));
        for (int i = 0; i < std::min(count, 32767); ++i) {
            I16(points[i].x);
            I16(points[i].y);
        }
    }
    EndRecord();
}

void MetafileDC::Polyline(const Point* points, int count) {
    Points(kEmrPolyline, kMetaPolyline, points, count);
}

void MetafileDC::Polygon(const Point* points, int count) {
    Points(kEmrPolygon, kMetaPolygon, points, count);
}

void MetafileDC::BoxRecord(std::uint32_t emfType, std::uint32_t wmfType, int left, int top, int right,
                           int bottom) {
    GrowRect(left, top, right, bottom);
    if (format_ == Format::Emf) {
        BeginRecord(emfType);
        I32(left);
        I32(top);
        I32(right);
        I32(bottom);
    } else {
        BeginRecord(wmfType);
        I16(bottom);
        I16(right);
        I16(top);
        I16(left);
    }
    EndRecord();
}

void MetafileDC::Rectangle(int left, int top, int right, int bottom) {
    if (finished_)
        return;
    SyncState();
    BoxRecord(kEmrRectangle, kMetaRectangle, left, top, right, bottom);
}

void MetafileDC::Ellipse(int left, int top, int right, int bottom) {
    if (finished_)
        return;
    SyncState();
    BoxRecord(kEmrEllipse, kMetaEllipse, left, top, right, bottom);
}

// A rectangle with the given brush and no outline.
void MetafileDC::FillRect(const Rect& r, const Brush& brush) {
    if (finished_)
        return;
    SyncModes();
    EnsurePen(Pen{PenStyle::Null, 0, kBlack});
    EnsureBrush(brush);
    EnsureFont(GetFont());
    BoxRecord(kEmrRectangle, kMetaRectangle, r.left, r.top, r.right, r.bottom);
}

void MetafileDC::TextOut(int x, int y, const std::string& text) {
    if (finished_ || text.empty())
        return;
    SyncState();
    const std::u16string units = Utf8ToUtf16(text);
    const Size extent = GetTextExtent(text);
    // The text's box in device pixels by the alignment (unrotated).
    const Point d0 = LPtoDP(Point{x, y});
    const Size de = LPtoDP(extent);
    const int align = GetTextAlign();
    const int left = (align & TextAlign::HorizontalMask) == TextAlign::Center  ? d0.x - de.cx / 2
                     : (align & TextAlign::HorizontalMask) == TextAlign::Right ? d0.x - de.cx
                                                                               : d0.x;
    const int top = (align & TextAlign::VerticalMask) == TextAlign::Baseline ? d0.y - de.cy * 3 / 4
                    : (align & TextAlign::VerticalMask) == TextAlign::Bottom ? d0.y - de.cy
                                                                             : d0.y;
    const Rect box{left, top, left + de.cx, top + de.cy};
    Grow(DPtoLP(Point{box.left, box.top}));
    Grow(DPtoLP(Point{box.right, box.bottom}));
    if (format_ == Format::Wmf) {
        const std::string bytes = Latin1(units).substr(0, 32767);
        BeginRecord(kMetaTextOut);
        I16(static_cast<int>(bytes.size()));
        for (char c : bytes)
            U8(static_cast<std::uint8_t>(c));
        if (bytes.size() % 2 != 0)
            U8(0);
        Position(x, y);
        EndRecord();
        return;
    }
    // Advances of each unit, from the attribute surface (a surrogate pair's advance on its first unit).
    std::vector<std::uint32_t> dx(units.size(), 0);
    {
        int previous = 0;
        std::size_t unit = 0;
        std::size_t i = 0;
        while (i < text.size()) {
            std::size_t len = 1;
            const auto c = static_cast<unsigned char>(text[i]);
            if (c >= 0xF0)
                len = 4;
            else if (c >= 0xE0)
                len = 3;
            else if (c >= 0xC0)
                len = 2;
            i = std::min(text.size(), i + len);
            const int w = GetTextExtent(text.substr(0, i)).cx;
            if (unit < dx.size())
                dx[unit] = static_cast<std::uint32_t>(std::max(0, w - previous));
            previous = w;
            unit += (len == 4) ? 2 : 1;
        }
    }
    const auto n = static_cast<std::uint32_t>(units.size());
    const std::uint32_t stringOffset = 76;
    const std::uint32_t dxOffset = stringOffset + ((n * 2 + 3) / 4) * 4;
    BeginRecord(kEmrExtTextOut);
    I32(box.left);
    I32(box.top);
    I32(box.right);
    I32(box.bottom);
    U32(1); // compatible graphics mode
    F32(0.0f);
    F32(0.0f);
    I32(x);
    I32(y);
    U32(n);
    U32(stringOffset);
    U32(0); // no options
    I32(0);
    I32(0);
    I32(-1);
    I32(-1);
    U32(dxOffset);
    for (char16_t c : units)
        U16(c);
    while (bytes_.size() - recordStart_ < dxOffset)
        U8(0);
    for (std::uint32_t a : dx)
        U32(a);
    EndRecord();
}

Size MetafileDC::GetTextExtent(const std::string& text) {
    const Font previous = attribute_.SelectFont(GetFont());
    const Size s = attribute_.GetTextExtent(text);
    attribute_.SelectFont(previous);
    return s;
}

TextMetrics MetafileDC::GetTextMetrics() {
    const Font previous = attribute_.SelectFont(GetFont());
    const TextMetrics m = attribute_.GetTextMetrics();
    attribute_.SelectFont(previous);
    return m;
}

ColorRef MetafileDC::SetPixel(int x, int y, ColorRef c) {
    if (finished_)
        return kInvalidColor;
    SyncModes();
    Grow(Point{x, y});
    if (format_ == Format::Emf) {
        BeginRecord(kEmrSetPixel);
        I32(x);
        I32(y);
        U32(c);
    } else {
        BeginRecord(kMetaSetPixel);
        U32(c);
        Position(x, y);
    }
    EndRecord();
    return c;
}

void MetafileDC::PatBlt(const Rect& r, RasterOp op) {
    if (finished_)
        return;
    SyncState();
    GrowRect(r.left, r.top, r.right, r.bottom);
    if (format_ == Format::Emf) {
        const Point a = LPtoDP(Point{r.left, r.top});
        const Point b = LPtoDP(Point{r.right, r.bottom});
        BeginRecord(kEmrBitBlt);
        I32(std::min(a.x, b.x));
        I32(std::min(a.y, b.y));
        I32(std::max(a.x, b.x));
        I32(std::max(a.y, b.y));
        I32(r.left);
        I32(r.top);
        I32(r.right - r.left);
        I32(r.bottom - r.top);
        U32(RopCode(op));
        I32(0);
        I32(0);
        const float transform[6] = {1, 0, 0, 1, 0, 0};
        for (float f : transform)
            F32(f);
        U32(0); // background colour of the source
        U32(0); // usage
        for (int i = 0; i < 4; ++i)
            U32(0); // no source bitmap
    } else {
        BeginRecord(kMetaPatBlt);
        U32(RopCode(op));
        I16(r.bottom - r.top);
        I16(r.right - r.left);
        Position(r.left, r.top);
    }
    EndRecord();
}

// The source rectangle as a 24-bit bottom-up DIB (info header, no palette, rows).
void MetafileDC::WriteImage(const ImageBits& image, int x, int y, int cx, int cy, const Rect& source,
                            RasterOp op) {
    const Rect src = source.Normalized();
    const int w = src.Width();
    const int h = src.Height();
    if (finished_ || !image.IsValid() || w <= 0 || h <= 0)
        return;
    const int stride = DibStride(w, 24);
    if (stride <= 0)
        return;
    const std::uint64_t bitsSize = static_cast<std::uint64_t>(stride) * static_cast<std::uint64_t>(h);
    if (bitsSize > 0x7fffffffu)
        return;
    SyncModes();
    GrowRect(x, y, x + cx, y + cy);
    const bool mono = image.bitsPerPixel == 1 && !image.palette;
    const auto color = [&](int px, int py) {
        if (mono)
            return image.PixelValue(px, py) ? GetBkColor() : GetTextColor();
        const ColorRef c = image.PixelColor(px, py);
        return c == kInvalidColor ? kWhite : c;
    };
    const auto infoHeader = [&] {
        U32(40);
        I32(w);
        I32(h);
        U16(1);
        U16(24);
        U32(0);
        U32(static_cast<std::uint32_t>(bitsSize));
        I32(0);
        I32(0);
        U32(0);
        U32(0);
    };
    const auto rows = [&] {
        for (int row = h - 1; row >= 0; --row) {
            for (int col = 0; col < w; ++col) {
                const ColorRef c = color(src.left + col, src.top + row);
                U8(static_cast<std::uint8_t>(BlueOf(c)));
                U8(static_cast<std::uint8_t>(GreenOf(c)));
                U8(static_cast<std::uint8_t>(RedOf(c)));
            }
            for (int pad = w * 3; pad < stride; ++pad)
                U8(0);
        }
    };
    if (format_ == Format::Emf) {
        const Point a = LPtoDP(Point{x, y});
        const Point b = LPtoDP(Point{x + cx, y + cy});
        BeginRecord(kEmrStretchDib);
        I32(std::min(a.x, b.x));
        I32(std::min(a.y, b.y));
        I32(std::max(a.x, b.x));
        I32(std::max(a.y, b.y));
        I32(x);
        I32(y);
        I32(0);
        I32(0);
        I32(w);
        I32(h);
        U32(80);
        U32(40);
        U32(120);
        U32(static_cast<std::uint32_t>(bitsSize));
        U32(0);
        U32(RopCode(op));
        I32(cx);
        I32(cy);
    } else {
        BeginRecord(kMetaStretchDib);
        U32(RopCode(op));
        U16(0);
        I16(h);
        I16(w);
        I16(0);
        I16(0);
        I16(cy);
        I16(cx);
        Position(x, y);
    }
    infoHeader();
    rows();
    EndRecord();
}

void MetafileDC::StretchImage(const ImageBits& image, const Rect& destination, const Rect& source,
                              RasterOp op) {
    WriteImage(image, destination.left, destination.top, destination.right - destination.left,
               destination.bottom - destination.top, source, op);
}

void MetafileDC::DrawImage(const ImageBits& image, int x, int y, const Rect& source, RasterOp op) {
    const Rect src = source.Normalized();
    // One image pixel per device pixel: the size in logical units, in the direction of the axes.
    const Size logical = DPtoLP(Size{src.Width(), src.Height()});
    const int cx = ScaleX() < 0 ? -logical.cx : logical.cx;
    const int cy = ScaleY() < 0 ? -logical.cy : logical.cy;
    WriteImage(image, x, y, cx, cy, src, op);
}

} // namespace platform
