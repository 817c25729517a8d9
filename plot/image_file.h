#pragma once
// Raster image files chosen by the name's ending: the table of the formats (TIFF, PNG, JPEG and GIF
// through libtiff, libpng, libjpeg and giflib; BMP, PCX, TGA, the kit's own BIF raster and EPS (save
// only) written here from the published formats), whole files as kit images or DIBs, their
// information texts, and files with a geographic box.
//
// Results are kit codes: 0 for success, a negative code otherwise.

#include "plot/image_kit.h"
#include "plot/packed_dib.h"

#include <cstdint>
#include <string>

namespace platform {
class DC;
}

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
// 1 when the DIB was converted and saved; 0 when it could not be converted or the save failed.
int SaveDibAsImageFile(const std::string& path, const PackedDib* dib, int option);
ImageDesc DibToImageDesc(const PackedDib* dib);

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

// ---- DIBs of image files ----
// ".BMP" names through DibReadFile (the image-file table when that cannot keep the file as a
// block), others through the image-file table; 1 when a DIB was made.
int LoadImageAsDib(DibHandle& out, const std::string& path);
// The image and its geographic box from the ".hdr" beside it (first line title, second line
// "west north east south"), or from a "(E1353015N354530E1360000N350000" style box in the name.
// 0 when the image cannot be loaded, else 1.
int LoadGeoImage(DibHandle& out, const std::string& path, char title[128], double& west, double& east,
                 double& south, double& north);
void DrawDibFile(platform::DC& dc, const std::string& path, int left, int top, int right, int bottom);
