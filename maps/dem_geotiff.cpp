// GeoTIFF grids through libtiff and libgeotiff. Image row 0 is the northern row (grid row Ydim - 1),
// column 0 the western one; the model coordinates of the image corners are taken as longitude and
// latitude. A "ZS<number>" in the file name scales the samples (dem_ZS0.1.tif: tenths). An image whose
// samples would take more than 64 times its file's bytes (4096 times when compressed) is refused.

#include "maps/dem.h"

#include "core/paths.h"
#include "core/save_file.h"
#include "core/text_scan.h"
#include "platform/prompt.h"

#include <geotiff/geo_normalize.h>
#include <geotiff/geotiffio.h>
#include <geotiff/xtiffio.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The open image and its key handle, released in the right order.
class GeoTiffReader {
public:
    explicit GeoTiffReader(const std::string& path) {
        tif_ = XTIFFOpen(path.c_str(), "r");
        if (tif_)
            gtif_ = GTIFNew(tif_);
    }
    ~GeoTiffReader() {
        if (gtif_)
            GTIFFree(gtif_);
        if (tif_)
            XTIFFClose(tif_);
    }
    GeoTiffReader(const GeoTiffReader&) = delete;
    GeoTiffReader& operator=(const GeoTiffReader&) = delete;

    bool IsOpen() const { return tif_ && gtif_; }
    TIFF* Tif() const { return tif_; }

    bool HasDefinition() const {
        GTIFDefn defn;
        return GTIFGetDefn(gtif_, &defn) != 0;
    }
    // The model coordinates of an image position; false (with the fallback) when there are none.
    bool Corner(double column, double row, double fallbackX, double fallbackY, double& x, double& y) const {
        x = column;
        y = row;
        if (GTIFImageToPCS(gtif_, &x, &y))
            return true;
        x = fallbackX;
        y = fallbackY;
        return false;
    }
    std::uint32_t Width() const {
        std::uint32_t w = 0;
        TIFFGetField(tif_, TIFFTAG_IMAGEWIDTH, &w);
        return w;
    }
    std::uint32_t Length() const {
        std::uint32_t h = 0;
        TIFFGetField(tif_, TIFFTAG_IMAGELENGTH, &h);
        return h;
    }
    int BytesPerSample() const {
        const std::uint32_t w = Width();
        return w ? static_cast<int>(TIFFRasterScanlineSize64(tif_) / w) : 0;
    }
    bool Compressed() const {
        std::uint16_t scheme = COMPRESSION_NONE;
        TIFFGetFieldDefaulted(tif_, TIFFTAG_COMPRESSION, &scheme);
        return scheme != COMPRESSION_NONE;
    }

private:
    TIFF* tif_ = nullptr;
    GTIF* gtif_ = nullptr;
};

float SampleAt(const unsigned char* p, int bytes) {
    switch (bytes) {
    case 1:
        return static_cast<float>(*p);
    case 2: {
        std::int16_t v;
        std::memcpy(&v, p, 2);
        return static_cast<float>(v);
    }
    default: {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    }
}

// The grid header of an image: two-byte cells, one page, an empty range (30000 .. -30000), the box
// from the corners and the projected box from the lon/lat box.
DemHeader ImageHeader(std::uint32_t width, std::uint32_t length, double x0, double y0, double x1, double y1) {
    DemHeader h = ZeroDemHeader();
    h.Mark1 = kGridMark1;
    h.Mark2 = kGridMark2;
    h.Ver = kGridVersion;
    h.Bytes = 2;
    h.Comp = 0;
    h.Pages = 1;
    h.Vals = 1;
    h.Zmin = 30000.0f;
    h.Zmax = -30000.0f;
    h.Xdim = static_cast<std::uint16_t>(width);
    h.Ydim = static_cast<std::uint16_t>(length);
    h.West = static_cast<float>(x0);
    h.North = static_cast<float>(y0);
    h.East = static_cast<float>(x1);
    h.South = static_cast<float>(y1);
    h.Zs = 1.0f;
    QZ_Dem::SetProjection(&h);
    return h;
}

// Whether the file can hold the samples of its image: plain samples may take at most 64 times the
// file's bytes (the cells of missing strips stay zero), compressed ones 4096 times (deflate and LZW
// stay below 1500). Refused with a message before the cells are sized.
bool FileHoldsImage(const std::string& path, const GeoTiffReader& image, std::uint32_t width,
                    std::uint32_t length) {
    struct stat st {};
    const std::uint64_t fileBytes =
        ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    const std::uint64_t sampleBytes = static_cast<std::uint64_t>(width) * length *
                                      static_cast<std::uint64_t>(std::max(image.BytesPerSample(), 1));
    if (sampleBytes <= fileBytes * (image.Compressed() ? 4096u : 64u))
        return true;
    platform::ShowMessage(path + ": an image of " + std::to_string(width) + " x " + std::to_string(length) +
                              " samples is far more than the file holds",
                          platform::PromptIcon::Warning);
    return false;
}

} // namespace

int ReadGeoTiffHeader(const std::string& path, DemHeader* header) {
    if (!header)
        return 0;
    GeoTiffReader image(path);
    if (!image.IsOpen())
        return 0;
    if (!image.HasDefinition()) {
        platform::ShowMessage("Not a valid GeoTiff file!");
        return 0;
    }
    const std::uint32_t width = image.Width();
    const std::uint32_t length = image.Length();
    double x0, y0, x1, y1;
    image.Corner(0, 0, 0, 1, x0, y0);
    image.Corner(width, length, 1, 0, x1, y1);
    if (image.BytesPerSample() <= 1) {
        platform::ShowMessage("Not a valid GeoTiff(>=16bit) file!");
        return 0;
    }
    // The header's 16-bit sizes cannot describe a larger image.
    if (width > 0xffff || length > 0xffff)
        return 0;
    *header = ImageHeader(width, length, x0, y0, x1, y1);
    return 3;
}

int QZ_Dem::ReadGeoTiff(const std::string& path) {
    Clear();
    GeoTiffReader image(path);
    if (!image.IsOpen())
        return 0;
    if (!image.HasDefinition())
        platform::ShowMessage("Not a valid GeoTiff file!");
    TIFF* tif = image.Tif();
    const std::uint32_t width = image.Width();
    const std::uint32_t length = image.Length();
    double x0, y0, x1, y1;
    if (!image.Corner(0, 0, 0, 1, x0, y0))
        platform::ShowMessage("No geograph coordinates!");
    if (!image.Corner(width, length, 1, 0, x1, y1))
        platform::ShowMessage("No geograph coordinates!");
    if (width > 0xffff || length > 0xffff || !FileHoldsImage(path, image, width, length))
        return 0;

    fileName_ = path;
    header_ = ImageHeader(width, length, x0, y0, x1, y1);
    if (!Alloc()) {
        platform::ShowMessage("Can not alloc enough memory for GeoTiff file!");
        return 0;
    }

    // The scale is the file's own: a folder whose name holds "ZS" must not change or hide it.
    const float scale = ScanFloatAfterKey(GetFileNameOfPath(path).c_str(), "ZS", 1.0f);
    const int bytes = image.BytesPerSample();
    // Samples of one, two or four bytes; other images leave the cells zero.
    if (bytes != 1 && bytes != 2 && bytes != 4)
        return 1;
    auto store = [&](std::uint32_t row, std::uint32_t column, float sample) {
        const float v = sample * scale;
        rows_[length - 1 - row][column] = v;
        if (v >= -29999.0f) {
            if (v < header_.Zmin)
                header_.Zmin = v;
            if (v > header_.Zmax)
                header_.Zmax = v;
        }
    };

    if (TIFFIsTiled(tif)) {
        const tmsize_t tileBytes = TIFFTileSize(tif);
        const tmsize_t tileRow = TIFFTileRowSize(tif);
        if (tileBytes <= 0 || tileRow <= 0)
            return 1;
        const std::uint32_t tileWidth = static_cast<std::uint32_t>(tileRow / bytes);
        const std::uint32_t tileLength = static_cast<std::uint32_t>(tileBytes / bytes / tileWidth);
        if (!tileWidth || !tileLength)
            return 1;
        std::vector<unsigned char> tile(static_cast<std::size_t>(tileBytes));
        const std::uint32_t across = (width + tileWidth - 1) / tileWidth;
        const std::uint32_t down = (length + tileLength - 1) / tileLength;
        for (std::uint32_t ty = 0; ty < down; ++ty)
            for (std::uint32_t tx = 0; tx < across; ++tx) {
                // A tile that does not decode leaves its cells zero.
                if (TIFFReadEncodedTile(tif, ty * across + tx, tile.data(), tileBytes) < 0)
                    continue;
                const std::uint32_t rows = std::min(tileLength, length - ty * tileLength);
                const std::uint32_t columns = std::min(tileWidth, width - tx * tileWidth);
                for (std::uint32_t r = 0; r < rows; ++r)
                    for (std::uint32_t c = 0; c < columns; ++c)
                        store(ty * tileLength + r, tx * tileWidth + c,
                              SampleAt(tile.data() + (static_cast<std::size_t>(r) * tileWidth + c) * bytes,
                                       bytes));
            }
        return 1;
    }

    const tmsize_t lineBytes = TIFFScanlineSize(tif);
    if (lineBytes < static_cast<tmsize_t>(width) * bytes)
        return 1;
    std::vector<unsigned char> line(static_cast<std::size_t>(lineBytes));
    for (std::uint32_t row = 0; row < length; ++row) {
        if (TIFFReadScanline(tif, line.data(), row, 0) < 0)
            continue;
        for (std::uint32_t c = 0; c < width; ++c)
            store(row, c, SampleAt(line.data() + static_cast<std::size_t>(c) * bytes, bytes));
    }
    return 1;
}

int QZ_Dem::WriteGeoTiff(const std::string& path) {
    const std::uint32_t width = header_.Xdim;
    const std::uint32_t length = header_.Ydim;
    if (!cells_ || !width || !length)
        return 0;
    const DemHeader h = header_;
    return SaveThroughTemporary(path, [&](std::FILE* f) {
        // libtiff closes the descriptor it is given; the stream keeps its own.
        const int fd = ::dup(::fileno(f));
        if (fd < 0)
            return 0;
        TIFF* tif = XTIFFFdOpen(fd, path.c_str(), "w");
        if (!tif) {
            ::close(fd);
            return 0;
        }
        GTIF* gtif = GTIFNew(tif);
        if (!gtif) {
            XTIFFClose(tif);
            return 0;
        }
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, length);
        // Signed 16-bit samples, one a pixel, so that other programs read the heights back.
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_INT);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
        // The box: the north-west corner as the tie point, the cell size as the pixel scale.
        double tie[6] = {0.0, 0.0, 0.0, h.West, h.North, 0.0};
        double pixel[3] = {(static_cast<double>(h.East) - h.West) / width,
                           (static_cast<double>(h.North) - h.South) / length, 0.0};
        TIFFSetField(tif, TIFFTAG_GEOTIEPOINTS, 6, tie);
        TIFFSetField(tif, TIFFTAG_GEOPIXELSCALE, 3, pixel);

        bool ok = true;
        std::vector<std::int16_t> line(width);
        for (std::uint32_t i = 0; ok && i < length; ++i) {
            const float* row = rows_[length - 1 - i];
            for (std::uint32_t c = 0; c < width; ++c) {
                line[c] = TruncToInt16(row[c]);
            }
            ok = TIFFWriteScanline(tif, line.data(), i, 0) >= 0;
        }
        GTIFKeySet(gtif, GTModelTypeGeoKey, TYPE_SHORT, 1, ModelTypeGeographic);
        GTIFKeySet(gtif, GTRasterTypeGeoKey, TYPE_SHORT, 1, RasterPixelIsArea);
        GTIFKeySet(gtif, GeographicTypeGeoKey, TYPE_SHORT, 1, GCS_WGS_84);
        ok = GTIFWriteKeys(gtif) && ok;
        GTIFFree(gtif);
        ok = TIFFFlush(tif) == 1 && ok;
        XTIFFClose(tif);
        return ok ? 1 : 0;
    });
}
