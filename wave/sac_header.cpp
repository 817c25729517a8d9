/*
 * Maps the 632 bytes of a SAC header to native numbers and back, and gives access to its fields by
 * word index or by name. The pointer-to-member tables fix the file order once; the word and text
 * accessors read them, and the default fills and both byte conversions loop over those accessors.
 * Named lookup goes through SacHeaderFieldTable, whose numbers count from 1 while the accessors
 * count from 0, so callers subtract 1. The byte order is a parameter of the conversions, so it has
 * to be settled first, from the version word or the path. The array helpers at the end work on
 * sample values and share nothing with the header.
 */
#include "wave/sac_header.h"

#include "core/byte_order.h"

#include <algorithm>
#include <cstring>

// Header layout (offsets in bytes; every word 4 bytes, in the file's byte order):
//   0 .. 276   70 float32 words: delta depmin depmax scale odelta b e o a (internal) t0..t9 f resp0..resp9
//              stla stlo stel stdp evla evlo evel evdp mag user0..user9 dist az baz gcarc (internal x2)
//              depmen cmpaz cmpinc xminimum xmaximum yminimum ymaximum (unused x7)
//   280 .. 436 40 int32 words: nzyear nzjday nzhour nzmin nzsec nzmsec nvhdr norid nevid npts (internal)
//              nwfid nxsize nysize (unused) iftype idep iztype (unused) iinst istreg ievreg ievtyp iqual
//              isynth imagtyp imagsrc (unused x8) leven lpspol lovrok lcalda (unused)
//   440 .. 631 24 text slots of 8 bytes: kstnm kevnm(2 slots) khole ko ka kt0..kt9 kf kuser0..kuser2
//              kcmpnm knetwk kdatrd kinst

namespace {

using H = SacHeader;

// The position in this table is the word's index in the file, so entry k is decoded from byte 4 *
// k. Moving an entry would make reading and writing agree with each other but not with the format.
constexpr float H::*kFloatWords[kSacFloatWords] = {
    &H::delta,   &H::depmin,  &H::depmax,    &H::scale,    &H::odelta,   &H::b,         &H::e,
    &H::o,       &H::a,       &H::internal1, &H::t0,       &H::t1,       &H::t2,        &H::t3,
    &H::t4,      &H::t5,      &H::t6,        &H::t7,       &H::t8,       &H::t9,        &H::f,
    &H::resp0,   &H::resp1,   &H::resp2,     &H::resp3,    &H::resp4,    &H::resp5,     &H::resp6,
    &H::resp7,   &H::resp8,   &H::resp9,     &H::stla,     &H::stlo,     &H::stel,      &H::stdp,
    &H::evla,    &H::evlo,    &H::evel,      &H::evdp,     &H::mag,      &H::user0,     &H::user1,
    &H::user2,   &H::user3,   &H::user4,     &H::user5,    &H::user6,    &H::user7,     &H::user8,
    &H::user9,   &H::dist,    &H::az,        &H::baz,      &H::gcarc,    &H::internal2, &H::internal3,
    &H::depmen,  &H::cmpaz,   &H::cmpinc,    &H::xminimum, &H::xmaximum, &H::yminimum,  &H::ymaximum,
    &H::unused1, &H::unused2, &H::unused3,   &H::unused4,  &H::unused5,  &H::unused6,   &H::unused7,
};

// Same rule as the float table, counted from byte 280: npts is entry 9, hence 280 + 4 * 9 = 316.
constexpr std::int32_t H::*kIntWords[kSacIntWords] = {
    &H::nzyear,   &H::nzjday,   &H::nzhour,   &H::nzmin,     &H::nzsec,    &H::nzmsec,   &H::nvhdr,
    &H::norid,    &H::nevid,    &H::npts,     &H::internal4, &H::nwfid,    &H::nxsize,   &H::nysize,
    &H::unused8,  &H::iftype,   &H::idep,     &H::iztype,    &H::unused9,  &H::iinst,    &H::istreg,
    &H::ievreg,   &H::ievtyp,   &H::iqual,    &H::isynth,    &H::imagtyp,  &H::imagsrc,  &H::unused10,
    &H::unused11, &H::unused12, &H::unused13, &H::unused14,  &H::unused15, &H::unused16, &H::unused17,
    &H::leven,    &H::lpspol,   &H::lovrok,   &H::lcalda,    &H::unused18,
};

// The 8-byte text slots; slots 1 and 2 are the two halves of kevnm.
using Text8 = char (H::*)[8];
// kevnm is a char[16] and cannot be named by a pointer to char[8], so its two slots are null here.
// SacTextByte must handle slots 1 and 2 before it uses this table.
constexpr Text8 kTextSlots[24] = {
    &H::kstnm, nullptr,    nullptr,    &H::khole,  &H::ko,     &H::ka,     &H::kt0,    &H::kt1,
    &H::kt2,   &H::kt3,    &H::kt4,    &H::kt5,    &H::kt6,    &H::kt7,    &H::kt8,    &H::kt9,
    &H::kf,    &H::kuser0, &H::kuser1, &H::kuser2, &H::kcmpnm, &H::knetwk, &H::kdatrd, &H::kinst,
};

// Integer word 6, nvhdr: 280 + 4 * 6.
constexpr std::int32_t kVersionWordOffset = 304;

// Accepts 1 to 19, so both zero and the undefined value -12345 are rejected.
bool PlausibleVersion(std::int32_t v) {
    return v > 0 && v < 20;
}

} // namespace

float* SacFloatWord(SacHeader& h, int k) {
    return k >= 0 && k < kSacFloatWords ? &(h.*kFloatWords[k]) : nullptr;
}
const float* SacFloatWord(const SacHeader& h, int k) {
    return k >= 0 && k < kSacFloatWords ? &(h.*kFloatWords[k]) : nullptr;
}
std::int32_t* SacIntWord(SacHeader& h, int k) {
    return k >= 0 && k < kSacIntWords ? &(h.*kIntWords[k]) : nullptr;
}
const std::int32_t* SacIntWord(const SacHeader& h, int k) {
    return k >= 0 && k < kSacIntWords ? &(h.*kIntWords[k]) : nullptr;
}
char* SacTextByte(SacHeader& h, int k) {
    if (k < 0 || k >= kSacTextBytes)
        return nullptr;
    // For k = 20 the slot is 2 and the result is kevnm + 12; for k = 27 the slot is 3 and the
    // result is khole + 3.
    const int slot = k / 8;
    if (slot == 1 || slot == 2)
        return h.kevnm + (k - 8);
    return (h.*kTextSlots[slot]) + (k % 8);
}
const char* SacTextByte(const SacHeader& h, int k) {
    // The cast only lets the non-const overload compute the address; nothing is written, and the
    // result is const again.
    return SacTextByte(const_cast<SacHeader&>(h), k);
}

// For text fields the number counts 8-byte slots, so kevnm, at 2, also takes up slot 3 and khole
// follows at 4. Members without a row, such as mag or user0, cannot be reached by name. The rows
// not listed are zero-initialised, which makes their type kSacFieldNone.
const SacHeaderField SacHeaderFieldTable[kSacHeaderFieldRows] = {
    {"delta", 1, 1},   {"depmin", 1, 2},  {"depmax", 1, 3},  {"scale", 1, 4},   {"odelta", 1, 5},
    {"b", 1, 6},       {"e", 1, 7},       {"o", 1, 8},       {"a", 1, 9},       {"t0", 1, 11},
    {"t1", 1, 12},     {"t2", 1, 13},     {"t3", 1, 14},     {"t4", 1, 15},     {"t5", 1, 16},
    {"t6", 1, 17},     {"t7", 1, 18},     {"t8", 1, 19},     {"t9", 1, 20},     {"f", 1, 21},
    {"stla", 1, 32},   {"stlo", 1, 33},   {"stel", 1, 34},   {"stdp", 1, 35},   {"evla", 1, 36},
    {"evlo", 1, 37},   {"evel", 1, 38},   {"evdp", 1, 39},   {"dist", 1, 51},   {"az", 1, 52},
    {"baz", 1, 53},    {"gcarc", 1, 54},  {"depmen", 1, 57}, {"cmpaz", 1, 58},  {"cmpinc", 1, 59},
    {"nzyear", 2, 1},  {"nzjday", 2, 2},  {"nzhour", 2, 3},  {"nzmin", 2, 4},   {"nzsec", 2, 5},
    {"nzmsec", 2, 6},  {"nvhdr", 2, 7},   {"npts", 2, 10},   {"iftype", 2, 16}, {"idep", 2, 17},
    {"iztype", 2, 18}, {"iinst", 2, 20},  {"ievtyp", 2, 23}, {"iqual", 2, 24},  {"isynth", 2, 25},
    {"leven", 2, 36},  {"lpspol", 2, 37}, {"lovrok", 2, 38}, {"lcalda", 2, 39}, {"kstnm", 3, 1},
    {"kevnm", 4, 2},   {"khole", 3, 4},   {"ko", 3, 5},      {"ka", 3, 6},      {"kf", 3, 17},
    {"kcmpnm", 3, 21}, {"knetwk", 3, 22}, {"kdatrd", 3, 23}, {"kinst", 3, 24},
    // Rows 64 .. 133 stay empty.
};

// Float field numbers counted from 1 as in the table above: 57 is depmen, which is word 56 for
// SacFloatWord.
const std::int32_t SacComputedFieldNumbers[kSacComputedFieldCount] = {2, 3, 57, 7, 51, 52, 53, 54};

const SacHeaderField* FindSacHeaderField(const std::string& name) {
    for (const SacHeaderField& row : SacHeaderFieldTable) {
        // A name under 16 characters has its terminator inside the compared range, so a prefix
        // such as "kuse" or "t" does not match a longer name. The type test keeps an empty name
        // from matching the empty rows.
        if (name.size() < sizeof row.name && std::strncmp(row.name, name.c_str(), sizeof row.name) == 0 &&
            row.type != kSacFieldNone)
            return &row;
    }
    return nullptr;
}

int SacFieldOffset(const SacHeaderField& field) {
    switch (field.type) {
    case kSacFieldFloat:
        // For example b, number 6, lies at 20; npts, integer number 10, at 316; kcmpnm, text
        // number 21, at 440 + 160 = 600.
        return 4 * (field.number - 1);
    case kSacFieldInt:
        return kSacIntOffset + 4 * (field.number - 1);
    case kSacFieldText8:
    case kSacFieldText16:
        return kSacTextOffset + 8 * (field.number - 1);
    default:
        return -1;
    }
}

int SacFieldSize(const SacHeaderField& field) {
    return field.type == kSacFieldText16 ? 16 : field.type == kSacFieldText8 ? 8 : 4;
}

std::string SacValueText(const SacFieldValue& value) {
    // The bound of 16 ends the scan even when all 16 bytes are in use.
    return std::string(value.text, strnlen(value.text, 16));
}

namespace {
// Setting the slots one by one leaves "-12345" in both halves of kevnm.
void FillUndefined(SacHeader& h, bool zeroEighthByte) {
    for (int k = 0; k < kSacFloatWords; ++k)
        *SacFloatWord(h, k) = kSacUndefinedFloat;
    for (int k = 0; k < kSacIntWords; ++k)
        *SacIntWord(h, k) = kSacUndefinedInt;
    for (int slot = 0; slot < 24; ++slot) {
        char* p = SacTextByte(h, 8 * slot);
        std::memcpy(p, "-12345  ", 8);
        if (zeroEighthByte)
            p[7] = '\0';
    }
}
} // namespace

SacHeader InitSacHeader(float delta, int npts, float b) {
    SacHeader h;
    FillUndefined(h, false);
    // Replaces the second "-12345" that the slot-wise fill left in kevnm, so the event name reads
    // as one undefined value.
    std::memcpy(h.kevnm, "-12345          ", 16);
    h.delta = delta;
    h.b = b;
    h.o = 0.0f;
    // Time of the last sample, not one past it: b = 5, delta = 0.5 and npts = 11 give e = 10. With
    // npts = 0 it falls one delta before b.
    h.e = b + (static_cast<float>(npts) - 1.0f) * delta;
    h.npts = npts;
    h.nvhdr = 6;
    h.iftype = 1;
    h.iztype = 11;
    h.leven = 1;
    return h;
}

void ClearSacHeader(SacHeader& h) {
    // Must come first, since it overwrites every word that is set below.
    FillUndefined(h, true);
    h.nvhdr = 6;
    h.norid = 0;
    h.nevid = 0;
    h.iftype = 1;
    h.leven = 1;
    h.lpspol = 0;
    h.lovrok = 1;
    h.lcalda = 1;
    h.unused18 = 0;
}

// bytes must hold all 632 bytes, and every member of h is replaced. Nothing is validated here, so
// a wrong bigEndian yields scrambled numbers without an error.
void SacHeaderFromBytes(const unsigned char* bytes, bool bigEndian, SacHeader& h) {
    for (int k = 0; k < kSacFloatWords; ++k)
        *SacFloatWord(h, k) = bigEndian ? LoadBEFloat(bytes + 4 * k) : LoadLEFloat(bytes + 4 * k);
    for (int k = 0; k < kSacIntWords; ++k) {
        const unsigned char* p = bytes + kSacIntOffset + 4 * k;
        *SacIntWord(h, k) = static_cast<std::int32_t>(bigEndian ? LoadBE32(p) : LoadLE32(p));
    }
    // Text has no byte order. Copying by slot also covers kevnm, because slots 1 and 2 are
    // adjacent in it.
    for (int slot = 0; slot < 24; ++slot)
        std::memcpy(SacTextByte(h, 8 * slot), bytes + kSacTextOffset + 8 * slot, 8);
}

void SacHeaderToBytes(const SacHeader& h, bool bigEndian, unsigned char* bytes) {
    for (int k = 0; k < kSacFloatWords; ++k) {
        if (bigEndian)
            StoreBEFloat(bytes + 4 * k, *SacFloatWord(h, k));
        else
            StoreLEFloat(bytes + 4 * k, *SacFloatWord(h, k));
    }
    for (int k = 0; k < kSacIntWords; ++k) {
        unsigned char* p = bytes + kSacIntOffset + 4 * k;
        // The unsigned cast keeps the bit pattern, so negative values such as -12345 survive the
        // round trip.
        const auto v = static_cast<std::uint32_t>(*SacIntWord(h, k));
        if (bigEndian)
            StoreBE32(p, v);
        else
            StoreLE32(p, v);
    }
    for (int slot = 0; slot < 24; ++slot)
        std::memcpy(bytes + kSacTextOffset + 8 * slot, SacTextByte(h, 8 * slot), 8);
}

bool SacBytesAreBigEndian(const unsigned char* bytes) {
    const auto little = static_cast<std::int32_t>(LoadLE32(bytes + kVersionWordOffset));
    const auto big = static_cast<std::int32_t>(LoadBE32(bytes + kVersionWordOffset));
    // A version of 6 stored big-endian reads as 100663296 in little-endian order, so only one
    // reading can be plausible. When neither is, the answer is false and the bytes count as
    // little-endian.
    return !PlausibleVersion(little) && PlausibleVersion(big);
}

bool SacPathIsBigEndian(const std::string& path) {
    // The whole path is searched, directories included, and case counts.
    return path.find("BIGENDIAN") != std::string::npos;
}

int GetSacHeaderValueFromBuffer(SacHeader& h, const std::string& name, SacFieldValue& value) {
    const SacHeaderField* field = FindSacHeaderField(name);
    if (!field)
        return 1;
    switch (field->type) {
    case kSacFieldFloat:
        value.f = *SacFloatWord(h, field->number - 1);
        break;
    case kSacFieldInt:
        value.i = *SacIntWord(h, field->number - 1);
        break;
    default: {
        const int size = SacFieldSize(*field);
        char* p = SacTextByte(h, 8 * (field->number - 1));
        // This changes the caller's header: a text that fills its field loses its last character,
        // "ABCDEFGH" becoming "ABCDEFG", and a later SacHeaderToBytes writes the zero out.
        p[size - 1] = '\0';
        // Clearing all 17 bytes removes the rest of a longer earlier value and keeps text[16] zero
        // after a 16-byte copy.
        std::memset(value.text, 0, sizeof value.text);
        std::memcpy(value.text, p, static_cast<std::size_t>(size));
        break;
    }
    }
    return 0;
}

std::string SacFieldText(const char* field, int width) {
    int n = 0;
    while (n < width && field[n] != '\0')
        ++n;
    // Trimming starts from the first zero byte, so blanks in front of it go too, while inner and
    // leading blanks stay. An all-blank field gives an empty string.
    while (n > 0 && (field[n - 1] == ' ' || field[n - 1] == '\t'))
        --n;
    return std::string(field, static_cast<std::size_t>(n));
}

// No terminator is added: a text as long as the field fills it completely, so read it back with
// its width, as SacFieldText does.
void SetSacFieldText(char* field, int width, const std::string& text) {
    const int n = std::min(width, static_cast<int>(text.size()));
    std::memset(field, ' ', static_cast<std::size_t>(width));
    std::memcpy(field, text.data(), static_cast<std::size_t>(n));
}

void ArrayMinMaxMean(const float* values, int n, float* min, float* max, float* mean) {
    if (n < 1) {
        *min = *max = *mean = 0.0f;
        return;
    }
    float lo = values[0], hi = values[0], m = 0.0f;
    for (int i = 0; i < n; ++i) {
        lo = std::min(lo, values[i]);
        hi = std::max(hi, values[i]);
        // Dividing each value before adding keeps the running sum from overflowing for large
        // samples, at the price of one rounding per division.
        m += values[i] / static_cast<float>(n);
    }
    *min = lo;
    *max = hi;
    *mean = m;
}

void ArrayMinMaxIndex(const float* values, int n, int* minPos, int* maxPos) {
    *minPos = *maxPos = 0;
    if (n < 1)
        return;
    int lo = 0, hi = 0;
    for (int i = 1; i < n; ++i) {
        // The strict comparisons keep the first of equal values: 3, 1, 1, 5 gives positions 2 and
        // 4.
        if (values[i] < values[lo])
            lo = i;
        if (values[i] > values[hi])
            hi = i;
    }
    *minPos = lo + 1;
    *maxPos = hi + 1;
}

// Works in place. For n < 1 no value is touched and the reported mean is 0; mean may be null.
int ArrayDemean(float* values, int n, float* mean) {
    float m = 0.0f;
    for (int i = 0; i < n; ++i)
        m += values[i] / static_cast<float>(n);
    for (int i = 0; i < n; ++i)
        values[i] -= m;
    if (mean)
        *mean = m;
    return n;
}

int ArrayNormalizePeak(float* values, int n) {
    ArrayDemean(values, n, nullptr);
    if (n < 1)
        return n;
    float lo, hi, m;
    ArrayMinMaxMean(values, n, &lo, &hi, &m);
    // The largest absolute value, so the result lies within -1 to 1: 1, 2, 6 becomes -2, -1, 3
    // after demeaning, then is divided by 3. A constant array can have a peak of 0 and is then
    // left undivided.
    const float peak = std::max(hi, -lo);
    if (peak != 0.0f)
        for (int i = 0; i < n; ++i)
            values[i] /= peak;
    return n;
}

void SwapWords32(void* bytes, std::size_t length) {
    auto* p = static_cast<unsigned char*>(bytes);
    // Written as k + 4 <= length because length - 4 would wrap round for buffers under 4 bytes.
    // With length 10, bytes 0 to 7 are swapped and the last two stay as they are.
    for (std::size_t k = 0; k + 4 <= length; k += 4)
        SwapBytes32(p + k);
}
