#pragma once
// The SAC header: the 632-byte header of the published SAC binary format, its table of named fields, the
// defaults of a new header, conversion to and from the file's bytes, and small array helpers.
//
// In memory the header holds native numbers; the bytes of a file are decoded and encoded field by field
// at their offsets (SacHeaderFromBytes, SacHeaderToBytes). The member order mirrors the file.

#include <cstddef>
#include <cstdint>
#include <string>

constexpr int kSacHeaderBytes = 632;
constexpr int kSacFloatWords = 70;
constexpr int kSacIntWords = 40;
constexpr int kSacTextBytes = 192;
constexpr int kSacTextOffset = 440;
constexpr int kSacIntOffset = 280;

constexpr float kSacUndefinedFloat = -12345.0f;
constexpr std::int32_t kSacUndefinedInt = -12345;

struct SacHeader {
    // Float words, offsets 0 .. 276.
    float delta, depmin, depmax, scale, odelta;
    float b, e, o, a, internal1;
    float t0, t1, t2, t3, t4, t5, t6, t7, t8, t9;
    float f;
    float resp0, resp1, resp2, resp3, resp4, resp5, resp6, resp7, resp8, resp9;
    float stla, stlo, stel, stdp, evla, evlo, evel, evdp, mag;
    float user0, user1, user2, user3, user4, user5, user6, user7, user8, user9;
    float dist, az, baz, gcarc, internal2, internal3;
    float depmen, cmpaz, cmpinc;
    float xminimum, xmaximum, yminimum, ymaximum;
    float unused1, unused2, unused3, unused4, unused5, unused6, unused7; // 252, 256, 260: station response
    // Integer words, offsets 280 .. 436.
    std::int32_t nzyear, nzjday, nzhour, nzmin, nzsec, nzmsec;
    std::int32_t nvhdr, norid, nevid, npts, internal4, nwfid, nxsize, nysize, unused8;
    std::int32_t iftype, idep, iztype, unused9, iinst, istreg, ievreg, ievtyp, iqual, isynth;
    std::int32_t imagtyp, imagsrc;
    std::int32_t unused10, unused11, unused12, unused13, unused14, unused15, unused16, unused17;
    std::int32_t leven, lpspol, lovrok, lcalda, unused18;
    // Text fields, offsets 440 .. 631: blank-padded, not necessarily zero-terminated.
    char kstnm[8];
    char kevnm[16];
    char khole[8], ko[8], ka[8];
    char kt0[8], kt1[8], kt2[8], kt3[8], kt4[8], kt5[8], kt6[8], kt7[8], kt8[8], kt9[8];
    char kf[8];
    char kuser0[8], kuser1[8], kuser2[8];
    char kcmpnm[8], knetwk[8], kdatrd[8], kinst[8];
};
static_assert(sizeof(SacHeader) == kSacHeaderBytes);
static_assert(offsetof(SacHeader, nzyear) == kSacIntOffset);
static_assert(offsetof(SacHeader, kstnm) == kSacTextOffset);
static_assert(offsetof(SacHeader, kcmpnm) == 600 && offsetof(SacHeader, npts) == 316);

// Word k (0-based, file order) of the float and integer parts, and the text field that holds text
// byte k (0 .. 191) with the byte's position inside it. Out-of-range k gives null.
float* SacFloatWord(SacHeader& h, int k);
const float* SacFloatWord(const SacHeader& h, int k);
std::int32_t* SacIntWord(SacHeader& h, int k);
const std::int32_t* SacIntWord(const SacHeader& h, int k);
char* SacTextByte(SacHeader& h, int k);
const char* SacTextByte(const SacHeader& h, int k);

// ---- Named fields ----
enum SacFieldType : std::int32_t {
    kSacFieldNone = 0,
    kSacFieldFloat = 1,
    kSacFieldInt = 2,
    kSacFieldText8 = 3,
    kSacFieldText16 = 4
};

struct SacHeaderField {
    char name[16];
    std::int32_t type;   // SacFieldType
    std::int32_t number; // from 1 within its type
};
constexpr int kSacHeaderFieldRows = 134;
extern const SacHeaderField SacHeaderFieldTable[kSacHeaderFieldRows];

// Float fields whose file-level value is computed: depmin, depmax, depmen, e, dist, az, baz, gcarc.
constexpr int kSacComputedFieldCount = 8;
extern const std::int32_t SacComputedFieldNumbers[kSacComputedFieldCount];

// The first row whose name equals the name exactly (case counts), or null.
const SacHeaderField* FindSacHeaderField(const std::string& name);
// Byte offset of a field in the header (-1 for a row without a type).
int SacFieldOffset(const SacHeaderField& field);
int SacFieldSize(const SacHeaderField& field); // 4, 8 or 16

// A value taken from or given to a named field: f for a float field, i for an integer field, the
// 8 (16) bytes of a text field in text (text[16] is always zero).
struct SacFieldValue {
    float f = 0.0f;
    std::int32_t i = 0;
    char text[17] = {};
};
// The text of the value as a string (up to the first zero byte).
std::string SacValueText(const SacFieldValue& value);

// ---- Construction ----
// Every float -12345.0, every integer -12345, every text "-12345  "; then delta, b, o = 0,
// e = b + (npts - 1) x delta, npts, nvhdr 6, iftype 1, iztype 11, leven 1.
SacHeader InitSacHeader(float delta, int npts, float b);
// Undefined everywhere, each of the 24 text slots "-12345" with a zero eighth byte, then nvhdr 6,
// norid 0, nevid 0, iftype 1, leven 1, lpspol 0, lovrok 1, lcalda 1 and the last integer word 0.
void ClearSacHeader(SacHeader& h);

// ---- Bytes of a file ----
// Decodes / encodes the 632 header bytes in the given byte order; text bytes are copied unchanged.
void SacHeaderFromBytes(const unsigned char* bytes, bool bigEndian, SacHeader& h);
void SacHeaderToBytes(const SacHeader& h, bool bigEndian, unsigned char* bytes);
// A published header's version word (nvhdr, 6) is a small positive number. True when the word at
// offset 304 is plausible only when read big-endian.
bool SacBytesAreBigEndian(const unsigned char* bytes);
// A path holding "BIGENDIAN" names a big-endian file.
bool SacPathIsBigEndian(const std::string& path);

// Field value by name from a header in memory (text fields get a zero in their last byte in the header
// first). 1 when no row has the name (value untouched), else 0.
int GetSacHeaderValueFromBuffer(SacHeader& h, const std::string& name, SacFieldValue& value);

// The text of a fixed text field without trailing blanks and zero bytes (stops at the first zero byte).
std::string SacFieldText(const char* field, int width);
template <std::size_t N> std::string SacFieldText(const char (&field)[N]) {
    return SacFieldText(field, static_cast<int>(N));
}
// Writes text into a fixed field, blank-padded to its width (cut to the width).
void SetSacFieldText(char* field, int width, const std::string& text);
template <std::size_t N> void SetSacFieldText(char (&field)[N], const std::string& text) {
    SetSacFieldText(field, static_cast<int>(N), text);
}

// ---- Array helpers ----
// min and max start at values[0]; the mean is the sum of values[i] / n. n < 1 gives zeros.
void ArrayMinMaxMean(const float* values, int n, float* min, float* max, float* mean);
// 1-based positions of the first smallest and the first largest value (0 and 0 for n < 1).
void ArrayMinMaxIndex(const float* values, int n, int* minPos, int* maxPos);
// Subtracts the mean; returns n.
int ArrayDemean(float* values, int n, float* mean);
// Demeans, then divides by the larger of max and -min when that is not 0; returns n.
int ArrayNormalizePeak(float* values, int n);
// Reverses the byte order of every whole 4-byte group of a buffer of length bytes.
void SwapWords32(void* bytes, std::size_t length);
