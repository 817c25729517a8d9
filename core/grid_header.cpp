/*
 * Converts two binary headers between structs and little-endian bytes, and recognises which kind
 * of file a block of leading bytes belongs to. The Put and Get helpers take fixed byte offsets, so
 * the offsets in StoreDemHeader and LoadDemHeader must change in pairs. Both store functions clear
 * their block first and leave the reserved bytes at that zero. The identify functions share the
 * mark test, and IdentifyGridFile asks IdentifyVolumeFile last, so that a volume file is not taken
 * for a grid.
 */
#include "core/grid_header.h"

#include "core/byte_order.h"

#include <cstring>

namespace {

void Put16(unsigned char* out, int offset, std::int16_t v) {
    StoreLE16(out + offset, static_cast<std::uint16_t>(v));
}
void PutU16(unsigned char* out, int offset, std::uint16_t v) {
    StoreLE16(out + offset, v);
}
void PutF(unsigned char* out, int offset, float v) {
    StoreLEFloat(out + offset, v);
}
std::int16_t Get16(const unsigned char* in, int offset) {
    return static_cast<std::int16_t>(LoadLE16(in + offset));
}
float GetF(const unsigned char* in, int offset) {
    return LoadLEFloat(in + offset);
}

// A text field up to its first zero byte, at most size - 1 characters, the rest zero.
void PutText(unsigned char* out, int offset, const char* field, int size) {
    int n = 0;
    while (n < size - 1 && field[n] != '\0')
        ++n;
    // Copies just the text: the terminator and the zeros after it come from the memset in
    // StoreDemHeader, which must run first.
    std::memcpy(out + offset, field, static_cast<std::size_t>(n));
}

void GetText(const unsigned char* in, int offset, char* field, int size) {
    std::memcpy(field, in + offset, static_cast<std::size_t>(size));
    // The bytes come straight from a file and may fill the whole field, so the last one is
    // overwritten to end the string.
    field[size - 1] = '\0';
}

bool HasMarks(const unsigned char* head, std::size_t headBytes) {
    // Six bytes are required although the marks take four. The identify functions read further
    // words and so add their own larger minimum.
    return head && headBytes >= 6 && Get16(head, 0) == kGridMark1 && Get16(head, 2) == kGridMark2;
}

} // namespace

DemHeader ZeroDemHeader() {
    DemHeader h;
    // These are the members whose defaults in DemHeader are not zero; the others start at zero
    // already.
    h.Mark1 = h.Mark2 = h.Ver = h.Bytes = 0;
    h.Zs = 0.0f;
    h.Pages = h.Vals = 0;
    return h;
}

int SetDemText(char* field, int size, const std::string& text) {
    std::memset(field, 0, static_cast<std::size_t>(size));
    std::size_t n = text.size();
    // Cut, never written over the next fields.
    if (n > static_cast<std::size_t>(size - 1))
        n = static_cast<std::size_t>(size - 1);
    // A zero byte inside the text ends it.
    const std::size_t zero = text.find('\0');
    if (zero != std::string::npos && zero < n)
        n = zero;
    std::memcpy(field, text.data(), n);
    return static_cast<int>(n);
}

void StoreDemHeader(const DemHeader& h, unsigned char* out) {
    std::memset(out, 0, kDemHeaderSize);
    Put16(out, 0, h.Mark1);
    Put16(out, 2, h.Mark2);
    Put16(out, 4, h.Ver);
    Put16(out, 6, h.Bytes);
    PutU16(out, 8, h.Xdim);
    PutU16(out, 10, h.Ydim);
    Put16(out, 12, h.Res);
    Put16(out, 14, h.Comp);
    PutF(out, 16, h.Zs);
    PutF(out, 20, h.South);
    PutF(out, 24, h.West);
    PutF(out, 28, h.North);
    PutF(out, 32, h.East);
    PutF(out, 36, h.Zmin);
    PutF(out, 40, h.Zmax);
    Put16(out, 44, h.Pages);
    Put16(out, 46, h.Vals);
    Put16(out, 48, h.NameLen);
    PutText(out, 50, h.Name, kDemNameSize);
    Put16(out, 114, h.TitleLen);
    PutText(out, 116, h.Title, kDemTitleSize);
    PutText(out, 180, h.Proj, kDemProjSize);
    PutF(out, 308, h.Px0);
    PutF(out, 312, h.Py0);
    PutF(out, 316, h.Px1);
    PutF(out, 320, h.Py1);
    // 324 .. 511 reserved: zero.
}

int LoadDemHeader(const unsigned char* in, std::size_t size, DemHeader& h) {
    if (!in || size < static_cast<std::size_t>(kDemHeaderV1Size))
        return 0;
    // The version is read before anything else because it decides how many bytes must be present.
    // Any value below 2 counts as the short 20-byte form.
    const std::int16_t ver = Get16(in, 4);
    if (ver >= 2 && size < static_cast<std::size_t>(kDemHeaderSize))
        return 0;
    // Cleared after the size checks, so h is untouched on failure and a short header leaves no old
    // values in the later fields.
    h = ZeroDemHeader();
    h.Mark1 = Get16(in, 0);
    h.Mark2 = Get16(in, 2);
    h.Ver = ver;
    h.Bytes = Get16(in, 6);
    h.Xdim = LoadLE16(in + 8);
    h.Ydim = LoadLE16(in + 10);
    h.Res = Get16(in, 12);
    h.Comp = Get16(in, 14);
    h.Zs = GetF(in, 16);
    if (ver < 2)
        return 1;
    h.South = GetF(in, 20);
    h.West = GetF(in, 24);
    h.North = GetF(in, 28);
    h.East = GetF(in, 32);
    h.Zmin = GetF(in, 36);
    h.Zmax = GetF(in, 40);
    h.Pages = Get16(in, 44);
    h.Vals = Get16(in, 46);
    h.NameLen = Get16(in, 48);
    GetText(in, 50, h.Name, kDemNameSize);
    h.TitleLen = Get16(in, 114);
    GetText(in, 116, h.Title, kDemTitleSize);
    GetText(in, 180, h.Proj, kDemProjSize);
    h.Px0 = GetF(in, 308);
    h.Py0 = GetF(in, 312);
    h.Px1 = GetF(in, 316);
    h.Py1 = GetF(in, 320);
    return 1;
}

int IdentifyGridFile(const unsigned char* head, std::size_t headBytes, std::uint64_t fileSize) {
    if (!HasMarks(head, headBytes) || headBytes < 8)
        return 0;
    const int ver = Get16(head, 4);
    if (ver < 1 || ver > 3)
        return 0;
    // The volume file's word 6 is reserved; here it is the cell size.
    const int bytes = Get16(head, 6);
    if (bytes != 1 && bytes != 2 && bytes != 4 && bytes != 8)
        return 0;
    // A version-1 file may be as short as 20 bytes; versions 2 and 3 need the full 512.
    const std::uint64_t need = ver == 1 ? kDemHeaderV1Size : kDemHeaderSize;
    if (fileSize < need)
        return 0;
    // A volume whose reserved word 6 happens to hold a valid cell size gets past the test above,
    // so the full volume test has to exclude it.
    if (IdentifyVolumeFile(head, headBytes, fileSize))
        return 0;
    return ver;
}

void StoreVolumeHeader(const VolumeFileHeader& h, unsigned char* out) {
    std::memset(out, 0, kVolumeHeaderSize);
    Put16(out, 0, kGridMark1);
    Put16(out, 2, kGridMark2);
    Put16(out, 4, kGridVersion);
    Put16(out, 8, h.nx);
    Put16(out, 10, h.ny);
    Put16(out, 12, h.nz);
    PutF(out, 16, 1000.0f);
    PutF(out, 20, 1000.0f);
    PutF(out, 24, 1000.0f);
}

int IdentifyVolumeFile(const unsigned char* head, std::size_t headBytes, std::uint64_t fileSize,
                       VolumeFileHeader* counts) {
    if (!HasMarks(head, headBytes) || headBytes < static_cast<std::size_t>(kVolumeHeaderSize))
        return 0;
    if (Get16(head, 4) != kGridVersion)
        return 0;
    const std::int16_t nx = Get16(head, 8);
    const std::int16_t ny = Get16(head, 10);
    const std::int16_t nz = Get16(head, 12);
    if (nx <= 0 || ny <= 0 || nz <= 0)
        return 0;
    // Exact comparison works because 1000.0 has an exact float representation and is stored bit
    // for bit.
    if (GetF(head, 16) != 1000.0f || GetF(head, 20) != 1000.0f || GetF(head, 24) != 1000.0f)
        return 0;
    // Widened before multiplying: three counts of 32767 give about 3.5e13 samples, too many for 32
    // bits.
    const std::uint64_t samples =
        static_cast<std::uint64_t>(nx) * static_cast<std::uint64_t>(ny) * static_cast<std::uint64_t>(nz);
    // A 10 x 20 x 3 volume has 600 samples and must be exactly 28 + 1200 = 1228 bytes long.
    if (fileSize != kVolumeHeaderSize + 2 * samples)
        return 0;
    // Filled in after the last check, so the caller's counts are unchanged when the answer is 0.
    if (counts) {
        counts->nx = nx;
        counts->ny = ny;
        counts->nz = nz;
    }
    return 1;
}
