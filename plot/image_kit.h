#pragma once
// A small imaging kit of our own: kit images are packed DIBs of 1, 4, 8 or 24 bits described by an
// ImageDesc, with pixel access, resampling, cropping, padding, undo and conversion to and from DIBs.
// The files of each format are read and written by plot/image_<format>.h; plot/image_file.h
// chooses among them by the name's ending.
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
