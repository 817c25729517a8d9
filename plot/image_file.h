#pragma once
// Raster image files chosen by the name's ending, over a small imaging kit of our own: kit images
// are packed DIBs of 1, 4, 8 or 24 bits described by an ImageDesc. TIFF, PNG, JPEG and GIF go
// through libtiff, libpng, libjpeg and giflib; BMP, PCX, TGA, the kit's own BIF raster and EPS
// (save only) are written here from the published formats.
//
// Results are kit codes: 0 for success, a negative code otherwise.

#include "plot/packed_dib.h"

#include <cstdint>
#include <string>

namespace platform {
class DC;
}

constexpr int kImageOk = 0;
constexpr int kImageBadRange = -1; // impossible size, depth or argument
constexpr int kImageNoMemory = -2;
constexpr int kImageWriteError = -3;  // the file could not be written
constexpr int kImageCannotOpen = -4;  // the file does not exist or cannot be opened
constexpr int kImageBadFormat = -5;   // not a file of this kind, or damaged or truncated
constexpr int kImageUnsupported = -6; // a variant of the format this kit does not read
constexpr int kImageUnknownEnding = -11;
constexpr int kImageUndoEmpty = -159;
constexpr int kImageResizeFailed = -7;

// A kit image. The pixels live in the image's own DIB block (dib); the pointers point into it and
// stay valid while the descriptor is moved. Free with FreeImage (or let it go out of scope).
struct ImageDesc {
    std::uint8_t* pixels = nullptr;                 // first pixel row in memory: the bottom row
    int startX = 0, startY = 0, endX = 0, endY = 0; // working area, inclusive
    int bufferWidth = 0;                            // bytes per row
    std::uint8_t* palette = nullptr;                // 4-byte entries blue, green, red, 0
    int paletteColors = 0;
    int imageType = 0; // bit 0: grey scale
    std::uint8_t* bitmapHeader = nullptr;
    DibHandle dib;

    int Width() const;
    int Height() const;
    int BitsPerPixel() const;
    bool IsAllocated() const { return dib != nullptr; }
};

// --- the kit ---
// Frees the image first; 0, kImageBadRange or kImageNoMemory. The palette of a new 1-, 4- or
// 8-bit image is a grey ramp.
int AllocImage(ImageDesc& image, int width, int height, int bits);
void FreeImage(ImageDesc& image);
// As AllocImage, at the file's own size (a small picture is not padded out to 16 x 16, so it keeps
// its size through a load); when that fails a 512 x 480 x 8 image is made and the failure returned,
// so the descriptor always describes an image.
int AllocImageForLoad(ImageDesc& image, int width, int height, int bits);
// Colour of pixel (x, y), y from the top row (0x00BBGGRR); 0 outside.
platform::ColorRef GetImagePixel(const ImageDesc& image, int x, int y);
// Sets the pixel (nearest palette entry on indexed images); nothing outside.
void SetImagePixel(ImageDesc& image, int x, int y, platform::ColorRef color);
// Sets bit 0 of the image type when the palette is a full grey ramp.
void UpdateImageType(ImageDesc& image);
// Resamples source into the allocated target (averaging for grey and true colour, nearest entry
// for indexed images).
int ResizeImageInto(const ImageDesc& source, ImageDesc& target);
// A kit image of the DIB (converted to an info header and a kit depth).
int DibToImage(const PackedDib* dib, ImageDesc& image);
// A packed DIB with the image's pixels (null when memory is short or the image is empty).
DibHandle ImageToDib(const ImageDesc& image);

// --- per-format header readers, loaders and savers ---
struct TiffFileInfo {
    int width = 0, length = 0, bitsPerSample = 0, samplesPerPixel = 0;
    unsigned compression = 0;
    int byteOrder = 0, photometric = 0, planarConfig = 0, kitBits = 0, pages = 0;
};
struct PcxFileInfo {
    int width = 0, length = 0, planes = 0, bitsPerPixel = 0, version = 0, bytesPerLine = 0;
    int paletteInterp = 0, kitBits = 0;
};
struct GifFileInfo {
    int width = 0, length = 0, bitsPerPixel = 0;
    unsigned codeSize = 0;
    int interlace = 0, version = 0, transparentColor = -1, kitBits = 0;
};
struct TgaFileInfo {
    int width = 0, length = 0, bitsPerSample = 0, screenOrigin = 0, imageType = 0, kitBits = 0;
};
struct BmpFileInfo {
    std::int32_t width = 0, length = 0;
    int planes = 0, bitCount = 0;
    std::uint32_t headerSize = 0, compression = 0, imageSize = 0, colorsUsed = 0, colorsImportant = 0;
};
struct JpegFileInfo {
    int frameType = -1; // SOF marker number, -1 when unknown
    int width = 0, length = 0, components = 0, precision = 0, kitBits = 0;
    int sampling[4] = {0, 0, 0, 0}; // per component: horizontal factor x 16 + vertical factor
};
struct PngFileInfo {
    int width = 0, length = 0, imageId = 0, colorType = 0, bitDepth = 0, channels = 0, interlace = 0;
    int kitBits = 0;
};

int ReadTiffInfo(const std::string& path, TiffFileInfo& info);
int ReadPcxInfo(const std::string& path, PcxFileInfo& info);
int ReadGifInfo(const std::string& path, GifFileInfo& info);
int ReadTgaInfo(const std::string& path, TgaFileInfo& info);
int ReadBmpInfo(const std::string& path, BmpFileInfo& info);
int ReadJpegInfo(const std::string& path, JpegFileInfo& info);
int ReadPngInfo(const std::string& path, PngFileInfo& info);

int LoadTiff(const std::string& path, ImageDesc& image);
int LoadPcx(const std::string& path, ImageDesc& image);
int LoadGif(const std::string& path, ImageDesc& image);
int LoadTga(const std::string& path, ImageDesc& image);
int LoadBmp(const std::string& path, ImageDesc& image);
int LoadJpeg(const std::string& path, ImageDesc& image);
int LoadBif(const std::string& path, ImageDesc& image);
int LoadPng(const std::string& path, ImageDesc& image);

// compression: 1 none, 2 PackBits, 3 LZW, 4 Deflate.
int SaveTiff(const std::string& path, const ImageDesc& image, int compression);
int SavePcx(const std::string& path, const ImageDesc& image);
// mode 9: 8-bit colour table, not interlaced; transparent: colour index, -1 for none.
int SaveGif(const std::string& path, const ImageDesc& image, int mode, int transparent);
// variant 0 uncompressed, 1 run-length.
int SaveTga(const std::string& path, const ImageDesc& image, int variant);
// variant 0 uncompressed, 1 run-length (8-bit images; others are written uncompressed).
int SaveBmp(const std::string& path, const ImageDesc& image, int variant);
// subsampling 2: chroma halved in both directions, 1: full chroma.
int SaveJpeg(const std::string& path, const ImageDesc& image, int quality, int subsampling);
int SaveBif(const std::string& path, const ImageDesc& image);
int SavePng(const std::string& path, const ImageDesc& image, int filter);
int SaveEps(const std::string& path, const ImageDesc& image);

// --- the image-file table ---
enum class ImageKind { Tiff, Pcx, Gif, Tga, Bmp, Jpeg, Bif, Png, Eps };
struct ImageFormatEntry {
    const char* ending;
    int (*load)(const std::string& path, ImageDesc& image);
    int (*save)(const std::string& path, const ImageDesc& image, int option);
    int (*information)(const std::string& path, std::string& text);
};
constexpr int kImageFormatCount = 11;
const ImageFormatEntry* ImageFormatTable();
// The row of the name's last ending (the file part's text from its last "."), compared without
// regard to case, among the first rowCount rows; -1 when none matches.
int ImageFormatRow(const std::string& path, int rowCount = kImageFormatCount);

int LoadImageFile(const std::string& path, ImageDesc& image);
int SaveImageFile(const std::string& path, const ImageDesc& image, int option);
// The information text of the file (the text of the message box).
int ImageFileSummaryText(const std::string& path, std::string& text);
// Shows the text in a box titled "File information" when the code is 0.
int ShowImageFileSummary(void* owner, const std::string& path);
DibHandle LoadImageFileAsDib(const std::string& path);
// 1 when the DIB could be converted and handed to SaveImageFile (whose code is not passed on).
int SaveDibAsImageFile(const std::string& path, const PackedDib* dib, int option);
ImageDesc DibToImageDesc(const PackedDib* dib);

// Draws the image into the destination (logical units); scan-line count, 0 for an empty image.
int DrawImageDesc(platform::DC& dc, const platform::Rect& destination, const ImageDesc& image,
                  const platform::Rect* source = nullptr, const LogicalPalette* palette = nullptr);
// 1 when the image has (or was given) that size, 0 on failure.
int ResizeImage(ImageDesc& image, int width, int height);
ImageDesc CropImage(const ImageDesc& image, int x, int y, int width, int height);
ImageDesc PadImage(const ImageDesc& image, int x, int y, int width, int height, int paddedWidth,
                   int paddedHeight);
ImageDesc CopyImageDesc(const ImageDesc& image);
// The working area as a new DIB-backed image; null on any kit error. The image is handed over.
DibHandle ImageAreaToDib(const ImageDesc& image);

struct ImageUndo {
    bool full = false;
    ImageDesc copy;
    int sourceArea[4] = {0, 0, 0, 0};
    int copyArea[4] = {0, 0, 0, 0};
};
int SaveImageUndo(ImageUndo& undo, const ImageDesc& image);
int RestoreImageUndo(ImageUndo& undo, ImageDesc& image);

ImageDesc LoadImageDesc(const std::string& path);
DibHandle LoadGeoImageFile(const std::string& path, char title[128], double& west, double& east,
                           double& south, double& north);
ImageDesc LoadGeoImageDesc(const std::string& path, char title[128], double& west, double& east,
                           double& south, double& north);
void DrawImageFile(platform::DC& dc, const std::string& path, const platform::Rect& rectangle);
// The box titled "Image descriptor"; also returns its text.
std::string ShowImageDescriptor(void* owner, const ImageDesc& image);
// 1-based position after the first byte b in a string ended by 0xFF; 1 when the end comes first.
int ScanToByte(const std::uint8_t* bytes, std::uint8_t b);

// The HTML view the browser may drive while it works.
class ImageBrowserView {
public:
    virtual ~ImageBrowserView() = default;
    virtual void Navigate(const std::string& path) = 0;
    // Command 15: show the current page.
    virtual void SendCommand(int id) = 0;
};
// Thumbnails of every loadable file of the folder (names without "s_"), saved as folder + prefix +
// name, and with the page flag "Index.htm" and "Menu.htm". Returns the thumbnail count, 0 when the
// folder cannot be listed (or "Index.htm" cannot be written).
int WriteImageIndexHtml(const std::string& folder, const std::string& prefix, int width, int height,
                        bool percent, bool pages, ImageBrowserView* view = nullptr);
