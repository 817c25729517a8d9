// The header as key texts and the grid as one-degree tile files.

#include "maps/dem.h"

#include "core/byte_order.h"
#include "core/grid_file.h"
#include "core/paths.h"
#include "core/save_file.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Writes the key, a tab, the value and a CR LF, as in "West=", tab, "138.000000". The key brings
// its own equals sign, and format must take exactly one double.
void AppendLine(std::string& text, const char* key, const char* format, double value) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, value);
    text += key;
    text += '\t';
    text += buffer;
    text += "\r\n";
}

void AppendLine(std::string& text, const char* key, int value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d", value);
    text += key;
    text += '\t';
    text += buffer;
    text += "\r\n";
}

// The whole degree at or below an edge: an edge a rounding step short of a whole degree counts as
// that degree.
int CornerDegree(float edge) {
    const double v = edge;
    const double nearest = std::round(v);
    // Floats near 138 are about 1.5e-5 apart, so an edge computed as 34.99999 is still taken as
    // 35, where floor alone would name the tile one degree too low.
    if (std::fabs(v - nearest) < 1e-4)
        return static_cast<int>(nearest);
    // A plain cast would round towards zero: -0.5 has to give -1, not 0.
    return static_cast<int>(std::floor(v));
}

// "N35E138.lem" for a tile whose south-west corner is 35 north, 138 east; "S01W001" just south and
// west of 0, 0.
std::string TileName(float south, float west) {
    const int t = CornerDegree(south);
    const int o = CornerDegree(west);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%c%02d%c%03d.lem", t < 0 ? 'S' : 'N', t < 0 ? -t : t,
                  o < 0 ? 'W' : 'E', o < 0 ? -o : o);
    return buffer;
}

} // namespace

// ParseHeaderValue can read these lines back, since its number scan skips the tab. It stores
// nothing for Ver=, Comp=, Xdim= and Ydim=, so those four go out only.
int QZ_Dem::HeaderToText(std::string& text) const {
    const DemHeader& h = header_;
    text.clear();
    AppendLine(text, "Ver=", h.Ver);
    AppendLine(text, "Comp=", h.Comp);
    AppendLine(text, "Xdim=", h.Xdim);
    AppendLine(text, "Ydim=", h.Ydim);
    AppendLine(text, "West=", "%f", h.West);
    AppendLine(text, "East=", "%f", h.East);
    AppendLine(text, "North=", "%f", h.North);
    AppendLine(text, "South=", "%f", h.South);
    AppendLine(text, "Res=", h.Res);
    AppendLine(text, "Zs=", "%f", h.Zs);
    AppendLine(text, "Zmin=", "%f", h.Zmin);
    AppendLine(text, "Zmax=", "%f", h.Zmax);
    AppendLine(text, "Pages=", h.Pages);
    return 1;
}

int QZ_Dem::BoxText(std::string& text) const {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "W=%f E=%f S=%f N=%f", static_cast<double>(header_.West),
                  static_cast<double>(header_.East), static_cast<double>(header_.South),
                  static_cast<double>(header_.North));
    text = buffer;
    return 1;
}

// Reads one value per call into the header field that belongs to the key. The result is 1 in all
// cases, so a caller cannot tell from it whether anything was stored.
int QZ_Dem::ParseHeaderValue(const char* key, const char* text) {
    if (!key || !text)
        return 1;
    // A key the text lacks, or one without a number after it, leaves the header as it is.
    const char* found = std::strstr(text, key);
    // This search respects case although the comparisons below ignore it: key "west=" does not
    // find "West=" in the text. The first occurrence counts, and the key must include its equals
    // sign for the number to follow directly.
    if (!found)
        return 1;
    float value = 0.0f;
    if (std::sscanf(found + std::strlen(key), "%f", &value) != 1)
        return 1;
    DemHeader& h = header_;
    static const struct {
        const char* key;
        float DemHeader::*field;
    } kFloats[] = {{"West=", &DemHeader::West},   {"East=", &DemHeader::East}, {"North=", &DemHeader::North},
                   {"South=", &DemHeader::South}, {"Zs=", &DemHeader::Zs},     {"Zmin=", &DemHeader::Zmin},
                   {"Zmax=", &DemHeader::Zmax}};
    for (const auto& f : kFloats)
        if (strcasecmp(key, f.key) == 0) {
            h.*f.field = value;
            return 1;
        }
    if (strcasecmp(key, "Res=") == 0)
        h.Res = TruncToInt16(value);
    else if (strcasecmp(key, "Pages=") == 0)
        h.Pages = TruncToInt16(value);
    return 1;
}

// Cuts the grid into nTx by nTy files named after their south-west corners. The stored heights are
// not rescaled, and each tile header keeps the Zmin and Zmax of the whole grid.
int QZ_Dem::WriteLemTiles(int nTx, int nTy) {
    if (nTx <= 0 || nTy <= 0 || !cells_)
        return 0;
    DemHeader tile = header_;
    tile.Mark1 = kGridMark1;
    tile.Mark2 = kGridMark2;
    tile.Ver = 2;
    tile.Comp = 0;
    tile.Pages = 1;
    tile.Zs = 1.0f;
    // Integer division: 2500 columns over 2 tiles give 1250 each, while a remainder would not be
    // written to a tile.
    tile.Xdim = static_cast<std::uint16_t>(header_.Xdim / nTx);
    tile.Ydim = static_cast<std::uint16_t>(header_.Ydim / nTy);

    const std::string folder = GetFolderOfPath(fileName_);
    const std::string name = GetFileNameOfPath(fileName_);
    if (!name.empty() && (name[0] == 'N' || name[0] == 'S')) {
        char latLetter = 0, lonLetter = 0;
        int lat = 0, lon = 0;
        // A file name such as N35E138.lem overrides the box, at one degree per tile: with 2 by 1
        // tiles it becomes 138 to 140 east and 35 to 36 north. This changes the grid's own header,
        // and the change stays after the call.
        if (std::sscanf(name.c_str(), "%1c%2d%1c%3d", &latLetter, &lat, &lonLetter, &lon) == 4) {
            header_.West = static_cast<float>(lonLetter == 'W' ? -lon : lon);
            header_.South = static_cast<float>(latLetter == 'S' ? -lat : lat);
            header_.East = header_.West + static_cast<float>(nTx);
            header_.North = header_.South + static_cast<float>(nTy);
        }
    }
    const float w = (header_.East - header_.West) / static_cast<float>(nTx);
    const float h = (header_.North - header_.South) / static_cast<float>(nTy);
    const int bytes = header_.Bytes;
    // With another sample width the tiles consist of the header alone, and that still counts as
    // success.
    const std::size_t cellBytes =
        (bytes == 1 || bytes == 2 || bytes == 4) ? static_cast<std::size_t>(bytes) : 0;

    // Tiles run from west to east and, within a column, from north to south. The first failed tile
    // ends the call; this method does not remove the ones written before it.
    for (int e = 0; e < nTx; ++e)
        for (int f = 0; f < nTy; ++f) {
            tile.West = static_cast<float>(e) * w + header_.West;
            tile.North = header_.North - static_cast<float>(f) * h;
            tile.East = tile.West + w;
            tile.South = tile.North - h;
            const std::string path = folder + TileName(tile.South, tile.West);
            const int written = SaveThroughTemporary(path, [&](std::FILE* out) {
                unsigned char head[kDemHeaderSize];
                StoreDemHeader(tile, head);
                if (std::fwrite(head, 1, kDemHeaderSize, out) != static_cast<std::size_t>(kDemHeaderSize))
                    return 0;
                if (!cellBytes)
                    return 1;
                std::vector<unsigned char> line(static_cast<std::size_t>(tile.Xdim) * cellBytes);
                for (int t = 0; t < tile.Ydim; ++t) {
                    // Row 0 of the grid is the southernmost, while f counts from the north. With
                    // nTy = 2 and 1200 rows a tile, f = 0 takes rows 1200 to 2399 and f = 1 rows 0
                    // to 1199.
                    const float* row =
                        rows_[(nTy - f - 1) * tile.Ydim + t] + static_cast<std::size_t>(tile.Xdim) * e;
                    for (int i = 0; i < tile.Xdim; ++i) {
                        unsigned char* p = line.data() + static_cast<std::size_t>(i) * cellBytes;
                        if (bytes == 4) {
                            StoreLEFloat(p, row[i]);
                            continue;
                        }
                        // Low bits of the truncated value.
                        const auto low = static_cast<std::uint16_t>(ScaledSample(row[i], 1.0f));
                        if (bytes == 1)
                            *p = static_cast<unsigned char>(low & 0xff);
                        else
                            StoreLE16(p, low);
                    }
                    if (std::fwrite(line.data(), 1, line.size(), out) != line.size())
                        return 0;
                }
                return 1;
            });
            if (!written)
                return 0;
        }
    return 1;
}
