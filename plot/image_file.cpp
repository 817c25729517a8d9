// The image-file table, whole files as kit images and DIBs, and files with a geographic box.

#include "plot/image_file.h"

#include "core/paths.h"
#include "core/text.h"
#include "platform/dc.h"
#include "platform/prompt.h"
#include "plot/image_bif.h"
#include "plot/image_bmp.h"
#include "plot/image_eps.h"
#include "plot/image_gif.h"
#include "plot/image_io.h"
#include "plot/image_jpeg.h"
#include "plot/image_pcx.h"
#include "plot/image_png.h"
#include "plot/image_tga.h"
#include "plot/image_tiff.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

// ---------------------------------------------------------------------------------------------
// The table

namespace {

// Loads, saves, describes and draws picture files by choosing a row of function pointers from the
// name's ending. Small adapters give the savers one common signature and, where a format uses the
// shared option number, turn it into that format's own setting. LoadImageFile, SaveImageFile and
// ImageFileSummaryText find a row and call through it, and the DIB, geographic and drawing
// functions build on them with their own ways of reporting failure. Geographic loads also fill a
// title and box from a sidecar or, in LoadGeoImage, a box from the name. The table is constant, so
// no state passes between calls.
int SaveTiffRow(const std::string& path, const ImageDesc& image, int option) {
    // Options 1 to 4 pass through unchanged and anything else becomes 4, so 0 and 7 both save as
    // 4.
    return SaveTiff(path, image, option >= 1 && option <= 4 ? option : 4);
}
int SavePcxRow(const std::string& path, const ImageDesc& image, int) {
    return SavePcx(path, image);
}
int SaveGifRow(const std::string& path, const ImageDesc& image, int) {
    return SaveGif(path, image, 9, -1);
}
// Options 7 and 8 become 0 and 1 for SaveTga; any other option counts as 7 and so gives 0.
int SaveTgaRow(const std::string& path, const ImageDesc& image, int option) {
    return SaveTga(path, image, (option == 7 || option == 8 ? option : 7) - 7);
}
// Works like the TGA adapter with its own pair of numbers: 9 gives 0, 10 gives 1, and the rest
// fall back to 0.
int SaveBmpRow(const std::string& path, const ImageDesc& image, int option) {
    return SaveBmp(path, image, (option == 9 || option == 10 ? option : 9) - 9);
}
// An option above 5 is passed on as it stands, and 5 or less is replaced by 75. So 6 stays 6,
// while 0 and 5 both give 75.
int SaveJpegRow(const std::string& path, const ImageDesc& image, int option) {
    return SaveJpeg(path, image, option > 5 ? option : 75, 2);
}
int SaveBifRow(const std::string& path, const ImageDesc& image, int) {
    return SaveBif(path, image);
}
int SavePngRow(const std::string& path, const ImageDesc& image, int) {
    return SavePng(path, image, 0);
}
int SaveEpsRow(const std::string& path, const ImageDesc& image, int) {
    return SaveEps(path, image);
}

// The order of the tests matters: a one-bit, one-sample file with photometric 0 or 1 also meets
// the grayscale test, so the bitmapped test has to come first. Other combinations, such as
// photometric 5 with four samples, give an empty class.
const char* TiffClass(const TiffFileInfo& info) {
    if (info.photometric == 2 && info.samplesPerPixel == 3)
        return "RGB";
    if (info.photometric == 3 && info.samplesPerPixel == 1)
        return "Palette color";
    if ((info.photometric == 0 || info.photometric == 1) && info.bitsPerSample == 1)
        return "Bitmapped";
    if ((info.photometric == 0 || info.photometric == 1) && info.samplesPerPixel == 1)
        return "Grayscale";
    return "";
}

// The text is assigned only after the header has been read, so on failure the caller's string
// keeps its old content and the reader's code is returned. The other builders below follow the
// same pattern.
int TiffText(const std::string& path, std::string& text) {
    TiffFileInfo info;
    const int result = ReadTiffInfo(path, info);
    if (result != kImageOk)
        return result;
    text = Format("File name: %s\nImage width: %d, Image length: %d\nBits per sample: %d\nCompression: %u\n"
                  "ByteOrder: %x, Samples per pixel: %d\nPhoto interp: %d, Planar config: %d\n"
                  "Victor bits per pixel: %d\nPages: %d\n\nClass: %s",
                  path.c_str(), info.width, info.length, info.bitsPerSample, info.compression, info.byteOrder,
                  info.samplesPerPixel, info.photometric, info.planarConfig, info.kitBits, info.pages,
                  TiffClass(info));
    return kImageOk;
}

int PcxText(const std::string& path, std::string& text) {
    PcxFileInfo info;
    const int result = ReadPcxInfo(path, info);
    if (result != kImageOk)
        return result;
    text = Format("File name: %s\nImage width: %d, Image length: %d\nPlanes: %d\nBits per pixel: %d\n"
                  "Version: %d, Bytes per line: %d\nPalette interp: %d\nVictor bits per pixel: %d",
                  path.c_str(), info.width, info.length, info.planes, info.bitsPerPixel, info.version,
                  info.bytesPerLine, info.paletteInterp, info.kitBits);
    return kImageOk;
}

int GifText(const std::string& path, std::string& text) {
    GifFileInfo info;
    const int result = ReadGifInfo(path, info);
    if (result != kImageOk)
        return result;
    text = Format("File name: %s\nImage width: %d, Image length: %d\nBits per pixel: %d, Code size: %u\n"
                  "Interlace flag: %x, GIF version: %d\nTransparent color: %d, Victor bits per pixel: %d",
                  path.c_str(), info.width, info.length, info.bitsPerPixel, info.codeSize, info.interlace,
                  info.version, info.transparentColor, info.kitBits);
    return kImageOk;
}

int TgaText(const std::string& path, std::string& text) {
    TgaFileInfo info;
    const int result = ReadTgaInfo(path, info);
    if (result != kImageOk)
        return result;
    text = Format("File name: %s\nImage width: %d, Image length: %d\nBits per sample: %d\nScreen origin: %d\n"
                  "Image type: %d\nVictor bits per pixel: %d",
                  path.c_str(), info.width, info.length, info.bitsPerSample, info.screenOrigin,
                  info.imageType, info.kitBits);
    return kImageOk;
}

int BmpText(const std::string& path, std::string& text) {
    BmpFileInfo info;
    const int result = ReadBmpInfo(path, info);
    if (result != kImageOk)
        return result;
    // The casts to long make each argument match its %ld, since a variable argument list does not
    // convert integer widths by itself.
    text = Format(
        "File name: %s\nImage width: %ld, Image length: %ld\nPlanes: %d\nBitCount: %d\nHeader size: %ld\n"
        "Compression: %ld, Image size: %ld\nColors used: %ld, Colors Important: %ld",
        path.c_str(), static_cast<long>(info.width), static_cast<long>(info.length), info.planes,
        info.bitCount, static_cast<long>(info.headerSize), static_cast<long>(info.compression),
        static_cast<long>(info.imageSize), static_cast<long>(info.colorsUsed),
        static_cast<long>(info.colorsImportant));
    return kImageOk;
}

int JpegText(const std::string& path, std::string& text) {
    JpegFileInfo info;
    const int result = ReadJpegInfo(path, info);
    if (result != kImageOk)
        return result;
    // A negative frameType means no frame type is known; otherwise the number is appended, so 2
    // reads "SOF2".
    const std::string type = info.frameType < 0 ? std::string("Unknown") : Format("SOF%d", info.frameType);
    text = Format("File name: %s\nFile type: %s\nImage width: %d, Image length: %d\nComponents: %d\n"
                  "Sample precision: %d\nVictor bits per pixel: %d\nSampling factors",
                  path.c_str(), type.c_str(), info.width, info.length, info.components, info.precision,
                  info.kitBits);
    // At most four sampling entries are read, whatever component count the file claims. They print
    // in hexadecimal, so a value of 34 reads 22.
    for (int i = 0; i < std::min(info.components, 4); ++i)
        text += Format("\n\tComp %d:  %x", i + 1, info.sampling[i]);
    return kImageOk;
}

int PngText(const std::string& path, std::string& text) {
    PngFileInfo info;
    const int result = ReadPngInfo(path, info);
    if (result != kImageOk)
        return result;
    text = Format("File name: %s\nImage width: %d, Image length: %d\nImageId: %d\n"
                  "Color type: %d, bit depth: %d, channels: %d\nInterlace: %d\nVictor bits per pixel: %d",
                  path.c_str(), info.width, info.length, info.imageId, info.colorType, info.bitDepth,
                  info.channels, info.interlace, info.kitBits);
    return kImageOk;
}

// Checks only that the file exists and never opens it as a raster, so success here does not mean
// that LoadBif will accept it.
int BifText(const std::string& path, std::string& text) {
    if (!FileExists(path))
        return kImageCannotOpen;
    text = Format("No information is available for %s", path.c_str());
    return kImageOk;
}

// Row order is part of the lookup. The .eps row has null load and information pointers and must
// stay last, because the load and information paths search only the first 10 rows while saving
// searches all 11. A new loadable format therefore goes before it, with those limits and
// kImageFormatCount raised together. Endings must be lower case, since the lookup lowers the name
// before comparing.
const ImageFormatEntry kTable[kImageFormatCount] = {
    {".cb", LoadTiff, SaveTiffRow, TiffText},  {".ct", LoadTiff, SaveTiffRow, TiffText},
    {".tif", LoadTiff, SaveTiffRow, TiffText}, {".pcx", LoadPcx, SavePcxRow, PcxText},
    {".gif", LoadGif, SaveGifRow, GifText},    {".tga", LoadTga, SaveTgaRow, TgaText},
    {".bmp", LoadBmp, SaveBmpRow, BmpText},    {".jpg", LoadJpeg, SaveJpegRow, JpegText},
    {".bif", LoadBif, SaveBifRow, BifText},    {".png", LoadPng, SavePngRow, PngText},
    {".eps", nullptr, SaveEpsRow, nullptr},
};

} // namespace

const ImageFormatEntry* ImageFormatTable() {
    return kTable;
}

int ImageFormatRow(const std::string& path, int rowCount) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: "maps.tif/sheet" has no ending and gives
    // -1. Both slash styles count as separators.
    if (dot == std::string::npos || dot < start)
        return -1;
    // Only the last ending counts, with its dot kept: "a.png.TIF" becomes ".tif" and finds row 2.
    const std::string ending = ToLowerAscii(path.substr(dot));
    // The smaller limit wins, so a rowCount above the table size cannot read past its end.
    for (int row = 0; row < std::min(rowCount, kImageFormatCount); ++row)
        if (ending == kTable[row].ending)
            return row;
    return -1;
}

int LoadImageFile(const std::string& path, ImageDesc& image) {
    // Ten rows leave out .eps, so such a name gets kImageUnknownEnding instead of a call through a
    // null pointer.
    const int row = ImageFormatRow(path, 10);
    if (row < 0)
        return kImageUnknownEnding;
    return kTable[row].load(path, image);
}

int SaveImageFile(const std::string& path, const ImageDesc& image, int option) {
    // All 11 rows can be saved. The ending is checked before the image, so an unknown ending is
    // the code returned when both are bad.
    const int row = ImageFormatRow(path, 11);
    if (row < 0)
        return kImageUnknownEnding;
    if (!image.IsAllocated())
        return kImageBadRange;
    return kTable[row].save(path, image, option);
}

int ImageFileSummaryText(const std::string& path, std::string& text) {
    const int row = ImageFormatRow(path, 10);
    if (row < 0)
        return kImageUnknownEnding;
    return kTable[row].information(path, text);
}

// The box appears only on success; on failure nothing is shown and the caller has to act on the
// returned code.
int ShowImageFileSummary(void* /*owner*/, const std::string& path) {
    std::string text;
    const int result = ImageFileSummaryText(path, text);
    if (result == kImageOk) {
        platform::PromptRequest request;
        request.text = text;
        request.caption = "File information";
        platform::CurrentPrompter().Ask(request);
    }
    return result;
}

DibHandle LoadImageFileAsDib(const std::string& path) {
    ImageDesc image;
    if (LoadImageFile(path, image) != kImageOk)
        return nullptr;
    // The explicit move is needed because a member of a local object is not moved implicitly on
    // return. Ownership of the DIB passes to the caller and the rest of the descriptor is dropped.
    return std::move(image.dib);
}

// The result is reversed from the kit codes, where 0 means success: here 1 is success, and both a
// failed conversion and a failed save give 0.
int SaveDibAsImageFile(const std::string& path, const PackedDib* dib, int option) {
    ImageDesc image;
    if (DibToImage(dib, image) != kImageOk)
        return 0;
    // A failed save (no permission, a full disk, a folder in the way) must reach the caller's message.
    return SaveImageFile(path, image, option) == kImageOk ? 1 : 0;
}

// The conversion code is dropped, so the caller must check the returned descriptor itself before
// using it.
ImageDesc DibToImageDesc(const PackedDib* dib) {
    ImageDesc image;
    DibToImage(dib, image);
    return image;
}

// ---------------------------------------------------------------------------------------------
// Loading with geography, drawing files, descriptor text

ImageDesc LoadImageDesc(const std::string& path) {
    ImageDesc image;
    // The load code is ignored too; the descriptor is all the caller gets to judge the result by.
    LoadImageFile(path, image);
    return image;
}

namespace {

void ReadGeoSidecar(const std::string& path, char title[128], double& west, double& east, double& south,
                    double& north) {
    // The image_io qualifier is essential, as the bare name would call this function again without
    // end. When no sidecar can be read, the title carries the message and this wrapper sets no box
    // values of its own, so callers should give the four doubles starting values.
    if (!image_io::ReadGeoSidecar(path, title, west, east, south, north))
        std::snprintf(title, 128, "%s", "Head File not found");
}

} // namespace

// The sidecar is read even when the image fails to load, so a null handle can come back with a
// valid title and box. The handle and the title have to be checked separately.
DibHandle LoadGeoImageFile(const std::string& path, char title[128], double& west, double& east,
                           double& south, double& north) {
    DibHandle dib = LoadImageFileAsDib(path);
    ReadGeoSidecar(path, title, west, east, south, north);
    return dib;
}

ImageDesc LoadGeoImageDesc(const std::string& path, char title[128], double& west, double& east,
                           double& south, double& north) {
    ImageDesc image = LoadImageDesc(path);
    ReadGeoSidecar(path, title, west, east, south, north);
    return image;
}

void DrawImageFile(platform::DC& dc, const std::string& path, const platform::Rect& rectangle) {
    ImageDesc image;
    if (LoadImageFile(path, image) == kImageOk)
        DrawImageDesc(dc, rectangle, image);
}

std::string ShowImageDescriptor(void* /*owner*/, const ImageDesc& image) {
    // Pointers pass through an integer type so that they match the %lx fields.
    const auto address = [](const void* p) {
        return static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(p));
    };
    const std::string text = Format(
        "Buffer address: %lx\nBuffer width: %d\nStart X: %d, start Y: %d, end X: %d, end Y: %d\nImage width: "
        "%d\n"
        "Image length: %d\nPalette address: %lx, palette colors: %d\nBits per pixel: %d\nImage type: %x "
        "(%s)\n"
        "DIB address: %lx\nDIB handle: %x",
        address(image.pixels), image.bufferWidth, image.startX, image.startY, image.endX, image.endY,
        image.Width(), image.Height(), address(image.palette), image.paletteColors, image.BitsPerPixel(),
        static_cast<unsigned>(image.imageType), (image.imageType & 1) ? "grayscale" : "not grayscale",
        address(image.bitmapHeader), static_cast<unsigned>(address(image.dib.get())));
    platform::PromptRequest request;
    request.text = text;
    request.caption = "Image descriptor";
    platform::CurrentPrompter().Ask(request);
    return text;
}

// The array must end with 0xFF, the only thing that stops the scan. For 5, 7, 9, 0xFF and b = 7
// the match is at index 1 and the result is 3. A match on the first byte gives 2, so 1 always
// means not found, which is also the answer when b is 0xFF.
int ScanToByte(const std::uint8_t* bytes, std::uint8_t b) {
    for (int i = 0; bytes[i] != 0xFF; ++i)
        if (bytes[i] == b)
            return i + 2;
    return 1;
}

// ---------------------------------------------------------------------------------------------
// DIBs of image files

int LoadImageAsDib(DibHandle& out, const std::string& path) {
    // Clearing first keeps a DIB from an earlier call from being taken for this file's.
    out.reset();
    // Bit-field BMPs (32-bit files of other programs) are not kept as blocks; the image-file
    // reader converts them.
    if (!EndsWithNoCase(path, ".BMP") || !DibReadFile(out, path))
        out = LoadImageFileAsDib(path);
    return out ? 1 : 0;
}

namespace {

// One corner of a box in a name: letter, degrees, minutes, seconds.
double Degrees(char letter, int degrees, int minutes, int seconds, char positive) {
    // 135 degrees, 30 minutes, 15 seconds give 135 + 0.5 + 0.004167 = 135.504167.
    const double value = degrees + minutes / 60.0 + seconds / 3600.0;
    // Either case of the positive letter keeps the sign, and every other letter negates the value,
    // so W, w and S need no tests of their own.
    return (letter == positive || letter == positive + ('a' - 'A')) ? value : -value;
}

} // namespace

int LoadGeoImage(DibHandle& out, const std::string& path, char title[128], double& west, double& east,
                 double& south, double& north) {
    if (!LoadImageAsDib(out, path))
        return 0;
    // A sidecar takes precedence, and the name is parsed only when reading it fails.
    if (image_io::ReadGeoSidecar(path, title, west, east, south, north))
        return 1;
    const std::size_t open = path.find('(');
    // A missing box is not an error: the result stays 1 because the image did load, and the
    // caller's box is not set from the name.
    if (open == std::string::npos)
        return 1;
    char lon1 = 0, lat1 = 0, lon2 = 0, lat2 = 0;
    int d[12] = {};
    // The field widths split digits that have no separators: "E1353015N354530" yields E, 135, 30,
    // 15, N, 35, 45, 30. Longitudes take three degree digits and latitudes two, so "N035" would
    // shift the fields after it.
    const int fields = std::sscanf(path.c_str() + open, "(%1c%3d%2d%2d%1c%2d%2d%2d%1c%3d%2d%2d%1c%2d%2d%2d",
                                   &lon1, &d[0], &d[1], &d[2], &lat1, &d[3], &d[4], &d[5], &lon2, &d[6],
                                   &d[7], &d[8], &lat2, &d[9], &d[10], &d[11]);
    // Four letters and twelve numbers make 16. Parsing goes into locals, so a partial match
    // changes none of the caller's values.
    if (fields == 16) {
        west = Degrees(lon1, d[0], d[1], d[2], 'E');
        north = Degrees(lat1, d[3], d[4], d[5], 'N');
        east = Degrees(lon2, d[6], d[7], d[8], 'E');
        south = Degrees(lat2, d[9], d[10], d[11], 'N');
        // The corners may name their latitudes in either order; longitudes stay as named, the
        // first being west.
        if (north < south)
            std::swap(north, south);
    }
    return 1;
}

void DrawDibFile(platform::DC& dc, const std::string& path, int left, int top, int right, int bottom) {
    DibHandle dib;
    if (!LoadImageAsDib(dib, path))
        return;
    const platform::ImageBits bits = DibImageBits(*dib);
    // Both early returns come before the DC is touched, so a file that cannot be loaded leaves its
    // drawing mode as it was.
    if (!bits.IsValid())
        return;
    dc.SetROP2(platform::Rop2::MaskNotPen);
    // The whole image is stretched to the target rectangle, so its proportions follow the
    // rectangle and not the picture.
    dc.StretchImage(bits, platform::Rect{left, top, right, bottom},
                    platform::Rect{0, 0, bits.width, bits.height});
}
