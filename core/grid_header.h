#pragma once
// The native grid file header (DemHeader) and the 28-byte volume file header: one serialiser each,
// field by field, little-endian. Both files open with the words 20, 37, version; the identify
// functions tell them apart by the cell size word and the file size, never by the first words alone.
//
// DemHeader, 512 bytes:
//   offset size type     field     meaning
//   0      2    int16    Mark1     20 (a version-1 header is 20 bytes long)
//   2      2    int16    Mark2     37
//   4      2    int16    Ver       1: only bytes 0..19 stored; 2: all 512; 3: as 2, pages of a multi-page
//                                  file each preceded by an 8-byte stamp
//   6      2    int16    Bytes     bytes per stored cell value: 1, 2, 4 or 8
//   8      2    uint16   Xdim      columns (west to east)
//   10     2    uint16   Ydim      rows (south to north)
//   12     2    int16    Res       cell width, truncated to an integer
//   14     2    int16    Comp      0 plain cells, > 0 run-length pairs
//   16     4    float32  Zs        stored value x Zs = cell value
//   20     4    float32  South
//   24     4    float32  West
//   28     4    float32  North
//   32     4    float32  East
//   36     4    float32  Zmin
//   40     4    float32  Zmax
//   44     2    int16    Pages     at least 1
//   46     2    int16    Vals      values per cell, 1..10
//   48     2    int16    NameLen
//   50     64   char     Name      name and unit, zero-terminated
//   114    2    int16    TitleLen
//   116    64   char     Title     zero-terminated
//   180    128  char     Proj      projection description, zero-terminated
//   308    4    float32  Px0, 312 Py0, 316 Px1, 320 Py1: projected box, metres
//   324    188           reserved, zero
//
// Volume file header, 28 bytes, followed directly by nx x ny x nz int16 samples:
//   0 int16 20; 2 int16 37; 4 int16 3; 6 reserved (0); 8 int16 nx; 10 int16 ny; 12 int16 nz;
//   14 reserved (0); 16, 20, 24 float32 1000.0.

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr int kDemHeaderSize = 512;
inline constexpr int kDemHeaderV1Size = 20;
inline constexpr int kDemNameSize = 64;
inline constexpr int kDemTitleSize = 64;
inline constexpr int kDemProjSize = 128;
inline constexpr std::int16_t kGridMark1 = 20;
inline constexpr std::int16_t kGridMark2 = 37;
inline constexpr std::int16_t kGridVersion = 3;

struct DemHeader {
    std::int16_t Mark1 = kGridMark1;
    std::int16_t Mark2 = kGridMark2;
    std::int16_t Ver = kGridVersion;
    std::int16_t Bytes = 4;
    std::uint16_t Xdim = 0;
    std::uint16_t Ydim = 0;
    std::int16_t Res = 0;
    std::int16_t Comp = 0;
    float Zs = 1.0f;
    float South = 0.0f;
    float West = 0.0f;
    float North = 0.0f;
    float East = 0.0f;
    float Zmin = 0.0f;
    float Zmax = 0.0f;
    std::int16_t Pages = 1;
    std::int16_t Vals = 1;
    std::int16_t NameLen = 0;
    char Name[kDemNameSize] = {};
    std::int16_t TitleLen = 0;
    char Title[kDemTitleSize] = {};
    char Proj[kDemProjSize] = {};
    float Px0 = 0.0f;
    float Py0 = 0.0f;
    float Px1 = 0.0f;
    float Py1 = 0.0f;
};

// Every field zero (as a cleared grid holds it).
DemHeader ZeroDemHeader();

// Text into a fixed character field: cut to size - 1 characters, zero-filled; returns the length kept.
int SetDemText(char* field, int size, const std::string& text);
inline int SetDemName(DemHeader& h, const std::string& text) {
    h.NameLen = static_cast<std::int16_t>(SetDemText(h.Name, kDemNameSize, text));
    return h.NameLen;
}
inline int SetDemTitle(DemHeader& h, const std::string& text) {
    h.TitleLen = static_cast<std::int16_t>(SetDemText(h.Title, kDemTitleSize, text));
    return h.TitleLen;
}

// The 512 header bytes; the reserved bytes and every byte after a text's terminator are zero
// (the texts are taken up to their field size and always end in a zero byte).
void StoreDemHeader(const DemHeader& h, unsigned char* out);
// Decodes size bytes (20 for a version-1 header, 512 otherwise): 1, or 0 when fewer than 20 bytes are
// given or the header is of version 2 or more and fewer than 512. Fields past a version-1 header are
// zero; the text fields always end in a zero byte.
int LoadDemHeader(const unsigned char* bytes, std::size_t size, DemHeader& h);

// Identify (strict, silent): the header version 1..3 of a native grid file, or 0. head holds the first
// headBytes bytes of a file of fileSize bytes. A grid file has the marks, a version of 1 to 3, a cell
// size of 1, 2, 4 or 8 and at least its header's bytes; a volume file is never one.
int IdentifyGridFile(const unsigned char* head, std::size_t headBytes, std::uint64_t fileSize);

// ---- Volume files ----
inline constexpr int kVolumeHeaderSize = 28;

struct VolumeFileHeader {
    std::int16_t nx = 0;
    std::int16_t ny = 0;
    std::int16_t nz = 0;
};

// The 28 header bytes: 20, 37, 3, 0, nx, ny, nz, 0, then three floats 1000.0.
void StoreVolumeHeader(const VolumeFileHeader& h, unsigned char* out);
// Identify: 1 when the bytes are a volume header (marks, version 3, positive counts, the three floats
// 1000.0) and the file is exactly 28 + 2 nx ny nz bytes long; else 0. counts receives the counts on 1.
int IdentifyVolumeFile(const unsigned char* head, std::size_t headBytes, std::uint64_t fileSize,
                       VolumeFileHeader* counts = nullptr);
