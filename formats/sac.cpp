/*
 * Turns SAC files into headers and sample arrays and back, and works out the distances, directions
 * and great-circle points that go with them. Reads go through ReadHeader, which settles the byte
 * order once from the header; the samples are then decoded in that same order. The sample count in
 * the header is checked against the file size before a buffer is sized from it. Whole files are
 * written little-endian, while a single header field is patched in the file's own order. No state
 * is kept between calls, so functions taking a path open the file anew.
 */
#include "formats/sac.h"

#include "core/array_alloc.h"
#include "core/byte_order.h"
#include "core/file_io.h"
#include "core/math_constants.h"
#include "core/save_file.h"
#include "core/text.h"
#include "formats/reader_kit.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

// File layout: 632 header bytes (wave/sac_header.cpp), then npts float32 samples (2 x npts when
// iftype is 4: x-y pairs), in the byte order of the header.

namespace {

// These are rounded values, kRad to seven significant digits and the others to ten. The code below
// mixes them with kPi, so replacing one changes the last digits of computed distances and
// positions.
constexpr double kRad = 0.01745329;
constexpr double kDeg = 57.29577951;
constexpr double kHalfPi = 1.570796327;
constexpr double kTwoPi = 6.283185307;

// The fields the readers check before they trust the header (the whole table is formats/sac_header.cpp).
constexpr LayoutField kNptsField{"npts", 316, FieldType::Int32, 4};

// A header read from a file: its bytes decoded, the order it was read in, the file size.
struct HeaderRead {
    // Holds native values whichever order the file was in; bigEndian has to be kept beside it
    // because the samples still lie undecoded in the file.
    SacHeader header;
    bool bigEndian = false;
    std::int64_t fileSize = 0;
};

// Fails on a file shorter than the header. It checks nothing inside the header: npts, delta and b
// may still be negative, huge or not finite, so callers test them before they size or index
// anything.
bool ReadHeader(const ByteSource& source, HeaderRead& out) {
    unsigned char bytes[kSacHeaderBytes];
    out.fileSize = static_cast<std::int64_t>(source.Size());
    if (!source.ReadAt(0, bytes, sizeof bytes))
        return false;
    out.bigEndian = SacFileIsBigEndian(source.Name(), bytes);
    SacHeaderFromBytes(bytes, out.bigEndian, out.header);
    return true;
}

// Samples the file holds after its header.
std::int64_t SamplesInFile(const HeaderRead& r) {
    // Whole samples only: a file of 1035 bytes gives (1035 - 632) / 4 = 100, and the 3 bytes left
    // over are ignored. A file no longer than the header gives 0.
    return r.fileSize > kSacHeaderBytes ? (r.fileSize - kSacHeaderBytes) / 4 : 0;
}

// The whole series can be read: the file holds npts samples and delta makes a time axis.
bool SamplesReadable(const HeaderRead& r) {
    // The comparison delta > 0 is also false for NaN, so the finite test is left to exclude
    // infinity. An empty series counts as not readable here, although ReadSacSourceInto accepts
    // one.
    const SacHeader& h = r.header;
    return h.npts > 0 && h.npts <= SamplesInFile(r) && h.delta > 0.0f && std::isfinite(h.delta) &&
           std::isfinite(h.b);
}

// Reads count float32 values at offset in the file's order into values; false (nothing read) when
// they are not all in the file.
bool ReadFloats(const ByteSource& source, std::uint64_t offset, bool bigEndian, float* values,
                std::int64_t count) {
    // Holds is asked first, so the byte count computed below is known to lie within the file.
    if (!source.Holds(offset, count, 4))
        return false;
    // The raw bytes are read straight into the caller's array and decoded in place. That works
    // because value i comes from exactly the four bytes it then overwrites, so no later value is
    // disturbed.
    auto* bytes = reinterpret_cast<unsigned char*>(values);
    if (!source.ReadAt(offset, bytes, 4 * static_cast<std::uint64_t>(count)))
        return false;
    for (std::int64_t i = 0; i < count; ++i)
        values[i] = bigEndian ? LoadBEFloat(bytes + 4 * i) : LoadLEFloat(bytes + 4 * i);
    return true;
}

// Gives null when the allocation fails, which callers have to test. The memory comes from
// PlainAlloc, so ownership must stay with SacBufferRelease and not pass to a plain delete.
template <class T> std::unique_ptr<T[], SacBufferRelease> NewBuffer(std::int64_t count) {
    // One element at least, so that an empty series is still a valid (non-null) result.
    void* p =
        kelmu_alloc::PlainAlloc(static_cast<std::uint64_t>(std::max<std::int64_t>(count, 1)), sizeof(T));
    return std::unique_ptr<T[], SacBufferRelease>(static_cast<T*>(p));
}

// Copies the field's value out of a decoded header.
void CopyField(const SacHeader& h, const SacHeaderField& field, SacFieldValue& value) {
    // Field numbers count from 1 within their own type, hence the - 1. Text is counted in 8-byte
    // units: number 3 starts at text byte 16. The caller must read the member of value that
    // matches the field's type.
    switch (field.type) {
    case kSacFieldFloat:
        value.f = *SacFloatWord(h, field.number - 1);
        break;
    case kSacFieldInt:
        value.i = *SacIntWord(h, field.number - 1);
        break;
    default:
        // Clearing first leaves zeros after a field shorter than the value's text array.
        std::memset(value.text, 0, sizeof value.text);
        std::memcpy(value.text, SacTextByte(h, 8 * (field.number - 1)),
                    static_cast<std::size_t>(SacFieldSize(field)));
        break;
    }
}

bool OpenAndReadHeader(const std::string& path, HeaderRead& r) {
    ByteSource source;
    return source.OpenFile(path) && ReadHeader(source, r);
}

// An offset of -1 goes with failures that have no place in the file, such as an open error or an
// unknown field name.
void Report(const std::string& file, std::int64_t offset, const std::string& field, const std::string& text) {
    ReadReporter(file).Fail(offset, field, text);
}

void ReportOpenError(const std::string& path) {
    Report(path, -1, "", path + "  FILE OPEN ERROR");
}

void ReportUnknownName(const std::string& path, const std::string& name) {
    Report(path, -1, name, name + " IS NOT A CORRECT HEAD VARIABLE NAME  !!");
}

} // namespace

// Gives the time as whole seconds and milliseconds that agree with each other. For 11.99998 s the
// added half millisecond makes 12.00048, so second is 12 and msec 0; a plain cut would have given
// 11 and 999. The clamp keeps msec within 0 to 999 when the float subtraction rounds, and
// fields.second is rebuilt from the two parts so that all three describe the same instant.
void SplitJulianDay(double jd, float offset, DateTimeFields& fields, int& second, int& msec) {
    // Half a millisecond on, then cut: one ulp of a Julian date (tens of microseconds) never turns
    // a whole second into the one before.
    JulianDayToFields(jd + 0.0005 / 86400.0, fields, offset);
    second = static_cast<int>(std::floor(fields.second));
    msec = std::clamp(static_cast<int>((fields.second - second) * 1000.0f), 0, 999);
    fields.second = static_cast<float>(second + msec * 0.001);
}

void SetSacReferenceTime(SacHeader& h, double jd) {
    DateTimeFields f;
    int second = 0, msec = 0;
    SplitJulianDay(jd, 0.0f, f, second, msec);
    SetSacReferenceFields(h, f, second, msec);
}

// The header stores a day of the year instead of month and day, so 1 February becomes nzjday 32.
// Second and msec are taken from the arguments, and f.second is not looked at; SplitJulianDay
// supplies a matching set.
void SetSacReferenceFields(SacHeader& h, const DateTimeFields& f, int second, int msec) {
    h.nzyear = f.year;
    h.nzjday = DayOfYear(f.year, f.month, f.day);
    h.nzhour = f.hour;
    h.nzmin = f.minute;
    h.nzsec = second;
    h.nzmsec = msec;
}

double SacReferenceDays(SacHeader& h, int& month, int& day) {
    // A two-digit year is completed in the caller's header too, not just for this result: 95
    // becomes 1995 and stays so if the header is written later.
    if (h.nzyear < 100)
        h.nzyear += 1900;
    MonthDayOfYear(h.nzjday, h.nzyear, month, day);
    return JulianDay(h.nzyear, month, day, h.nzhour, h.nzmin, static_cast<float>(h.nzsec + 0.001 * h.nzmsec),
                     0.0f);
}

// Only negative fields are filled, which covers the undefined mark -12345, so a distance or
// azimuth already in the header wins over the computed one. The arc and back azimuth are worked
// out but not stored.
void FillSacDistance(SacHeader& h) {
    float gcarc, dist, az, baz;
    ComputeSacDistance(h.stla, h.stlo, h.evla, h.evlo, &gcarc, &dist, &az, &baz);
    if (h.dist < 0.0f)
        h.dist = dist;
    if (h.az < 0.0f)
        h.az = az;
}

bool SacFileIsBigEndian(const std::string& path, const unsigned char* headerBytes) {
    // The version word decides when it reads right in exactly one order; the name only settles a
    // header that is plausible both ways or neither.
    const auto little = static_cast<std::int32_t>(LoadLE32(headerBytes + 304));
    // Version 6 stored little-endian is the bytes 06 00 00 00: read little it is 6, read big it is
    // 100663296, so only one order falls within 1 to 19. A version of 0 fails both ways and leaves
    // the choice to the name.
    const auto big = static_cast<std::int32_t>(LoadBE32(headerBytes + 304));
    const bool littleOk = little > 0 && little < 20;
    const bool bigOk = big > 0 && big < 20;
    if (littleOk != bigOk)
        return bigOk;
    return SacPathIsBigEndian(path);
}

// Accepts either byte order and ignores the name. The caller must pass at least the full 632
// header bytes; a shorter head is refused even when the version word lies inside it.
int IdentifySacFile(const unsigned char* head, std::size_t size, const std::string&) {
    if (!head || size < static_cast<std::size_t>(kSacHeaderBytes))
        return 0;
    const auto little = static_cast<std::int32_t>(LoadLE32(head + 304));
    const auto big = static_cast<std::int32_t>(LoadBE32(head + 304));
    return (little > 0 && little < 20) || (big > 0 && big < 20) ? 1 : 0;
}

// The shared core of the sample readers. The callback place is called once, with the checked
// sample count, and must return room for that many floats, or null to stop. It must return
// non-null for a count of 0 as well, or an empty file fails. The caller's header is assigned only
// after the samples are in, so a failure leaves it as it was, though the placed memory may already
// have been written.
bool ReadSacSourceInto(const ByteSource& source, SacHeader& header,
                       const std::function<float*(std::int64_t)>& place) {
    HeaderRead r;
    if (!ReadHeader(source, r))
        return false;
    const std::int64_t n = r.header.npts;
    if (n < 0 || n > SamplesInFile(r))
        return false;
    float* samples = place(n);
    if (!samples)
        return false;
    if (!ReadFloats(source, kSacHeaderBytes, r.bigEndian, samples, n))
        return false;
    // A three-letter component name padded with a blank is ended there, so "BHZ " compares equal
    // to "BHZ". This and the origin time change below are made by the sample readers only;
    // ReadSacHeaderFile and ReadSacHeaderRaw return the header as decoded.
    if (r.header.kcmpnm[3] == ' ')
        r.header.kcmpnm[3] = '\0';
    // Only the undefined origin time (-12345) reads as 0; real ones, negative included, stay.
    if (r.header.o < -12340.0f)
        r.header.o = 0.0f;
    header = r.header;
    return true;
}

SacFloatBuffer ReadSacSource(const ByteSource& source, SacHeader& header) {
    SacFloatBuffer samples;
    // The lambda keeps ownership in samples, so if the read fails after the allocation the buffer
    // is released on return.
    if (!ReadSacSourceInto(source, header, [&](std::int64_t n) {
            samples = NewBuffer<float>(n);
            return samples.get();
        }))
        return nullptr;
    return samples;
}

SacFloatBuffer ReadSacFile(const std::string& path, SacHeader& header) {
    ByteSource source;
    if (!source.OpenFile(path))
        return nullptr;
    return ReadSacSource(source, header);
}

int ReadSacHeaderFile(const std::string& path, SacHeader& header) {
    HeaderRead r;
    if (!OpenAndReadHeader(path, r))
        return 0;
    header = r.header;
    return 1;
}

// Reads as floats and widens each value, so both arrays exist at once and no precision is gained.
// The header goes out only when the second allocation has also succeeded.
SacDoubleBuffer ReadSacAsDoubles(const std::string& path, SacHeader& header) {
    SacHeader h;
    SacFloatBuffer floats = ReadSacFile(path, h);
    if (!floats)
        return nullptr;
    SacDoubleBuffer values = NewBuffer<double>(h.npts);
    if (!values)
        return nullptr;
    for (std::int64_t i = 0; i < h.npts; ++i)
        values[i] = floats[i];
    header = h;
    return values;
}

// Returns 0 when written and -1 on failure. Samples are multiplied by factor on the way out, but
// header is written as given, so extremes stored in it are not rescaled with them.
int WriteSacFile(const std::string& path, const SacHeader& header, const float* samples, float factor) {
    const std::int64_t npts = header.npts;
    const std::int64_t values = header.iftype == 4 ? 2 * npts : npts;
    if (npts < 0 || (npts > 0 && !samples)) {
        std::fprintf(stderr, "Error in allocating memory for writing %s\n", path.c_str());
        return -1;
    }
    // The sample block is built before the output is opened, so a failed allocation never touches
    // the target path. At least one value is allocated so that an empty series does not look like
    // a failure.
    Buffer<unsigned char> block =
        MakeBuffer<unsigned char>(4 * static_cast<std::uint64_t>(std::max<std::int64_t>(values, 1)));
    if (!block) {
        std::fprintf(stderr, "Error in allocating memory for writing %s\n", path.c_str());
        return -1;
    }
    for (std::int64_t i = 0; i < npts; ++i)
        StoreLEFloat(block.get() + 4 * i, samples[i] * factor);

    SaveFile out(path);
    if (!out.File()) {
        std::fprintf(stderr, "Error in opening file for writing %s\n", path.c_str());
        return -1;
    }
    unsigned char bytes[kSacHeaderBytes];
    SacHeaderToBytes(header, false, bytes);
    if (std::fwrite(bytes, 1, sizeof bytes, out.File()) != sizeof bytes) {
        std::fprintf(stderr, "Error in writing SAC header for writing %s\n", path.c_str());
        return -1;
    }
    if (values > 0 && std::fwrite(block.get(), 4, static_cast<std::size_t>(values), out.File()) !=
                          static_cast<std::size_t>(values)) {
        std::fprintf(stderr, "Error in writing SAC data for writing %s\n", path.c_str());
        return -1;
    }
    // The written bytes count as saved only if Commit succeeds; the early returns above leave
    // without calling it.
    return out.Commit() ? 0 : -1;
}

int WriteSacFromDoubles(const std::string& path, const SacHeader& header, const double* samples,
                        float factor) {
    const std::int64_t npts = header.npts;
    if (npts < 0 || (npts > 0 && !samples)) {
        std::fprintf(stderr, "Error in allocating memory for writing %s\n", path.c_str());
        return -1;
    }
    SacFloatBuffer floats = NewBuffer<float>(npts);
    if (!floats) {
        std::fprintf(stderr, "Error in allocating memory for writing %s\n", path.c_str());
        return -1;
    }
    // Values are narrowed to float before WriteSacFile applies factor, so a double beyond the
    // float range is not brought back by a small factor.
    for (std::int64_t i = 0; i < npts; ++i)
        floats[i] = static_cast<float>(samples[i]);
    return WriteSacFile(path, header, floats.get(), factor);
}

int WriteSacSeries(const std::string& path, float delta, int npts, float b, float dist, const float* samples,
                   float factor) {
    SacHeader h = InitSacHeader(delta, npts, b);
    h.dist = dist;
    return WriteSacFile(path, h, samples, factor);
}

int WriteSacSeriesFromDoubles(const std::string& path, float delta, int npts, float b, float dist,
                              const double* samples, float factor) {
    SacHeader h = InitSacHeader(delta, npts, b);
    h.dist = dist;
    return WriteSacFromDoubles(path, h, samples, factor);
}

// Looks a field up by name and, for the float fields that follow from other data, replaces the
// stored value with a computed one. Returns 0 on success, -1 when the file cannot be opened or its
// statistics cannot be had, and 1 for an unknown name; status, which may be null, gets the same
// number. The caller's name is lower-cased in place once the header has been read.
int GetSacHeaderValue(const std::string& path, std::string& name, SacFieldValue& value, int* status) {
    HeaderRead r;
    if (!OpenAndReadHeader(path, r)) {
        ReportOpenError(path);
        if (status)
            *status = -1;
        return -1;
    }
    name = ToLowerAscii(name);
    const SacHeaderField* field = FindSacHeaderField(name);
    if (!field) {
        ReportUnknownName(path, name);
        if (status)
            *status = 1;
        return 1;
    }
    CopyField(r.header, *field, value);
    int result = 0;
    if (field->type == kSacFieldFloat) {
        // The position in SacComputedFieldNumbers selects the formula: k counts from 0 here and
        // ComputeSacHeaderValue from 1, so k < 3 means its cases 1 to 3, the sample statistics.
        // The others need only the header.
        for (int k = 0; k < kSacComputedFieldCount; ++k)
            if (SacComputedFieldNumbers[k] == field->number) {
                // depmin, depmax and depmen need every sample: without them the stored value stays
                // and the failure is reported.
                if (k < 3 && !SamplesReadable(r))
                    result = -1;
                else
                    value.f = ComputeSacHeaderValue(path, k + 1);
            }
    }
    if (status)
        *status = result;
    return result;
}

// Computes value k from the file: 1 to 3 are minimum, maximum and mean, 4 the end time, 5 to 8
// distance, azimuth, back azimuth and arc. An open failure and a k out of range both give 0, which
// cannot be told from a real 0.
float ComputeSacHeaderValue(const std::string& path, int k) {
    if (k < 1 || k > kSacComputedFieldCount)
        return 0.0f;
    HeaderRead r;
    if (!OpenAndReadHeader(path, r))
        return 0.0f;
    const SacHeader& h = r.header;
    float gcarc, dist, az, baz;
    ComputeSacDistance(h.stla, h.stlo, h.evla, h.evlo, &gcarc, &dist, &az, &baz);
    // The last sample lies npts - 1 steps after the first: 101 samples at 0.01 s from b = 5 end at
    // 6.0, not 6.01.
    const float e = (static_cast<float>(h.npts) - 1.0f) * h.delta + h.b;
    switch (k) {
    case 4:
        return e;
    case 5:
        return dist;
    case 6:
        return az;
    case 7:
        return baz;
    case 8:
        return gcarc;
    default:
        break;
    }
    // The sample statistics read the whole series into a buffer sized for it. Samples that cannot be
    // read (a file shorter than npts, no valid delta) leave the header's own values.
    float t0 = 0.0f, t1 = 0.0f;
    int count = 0;
    std::vector<float> samples;
    ReadSacSampleWindow(path, 1, &t0, &t1, samples, &count);
    if (count <= 0)
        return k == 1 ? h.depmin : k == 2 ? h.depmax : h.depmen;
    float lo, hi, mean;
    ArrayMinMaxMean(samples.data(), count, &lo, &hi, &mean);
    return k == 1 ? lo : k == 2 ? hi : mean;
}

// Returns the value stored in the header even for fields that GetSacHeaderValue would compute, and
// answers an unknown name with -1, where that function gives 1.
int GetSacHeaderValueStrict(const std::string& path, std::string& name, SacFieldValue& value, int* status) {
    HeaderRead r;
    int result = 0;
    if (!OpenAndReadHeader(path, r)) {
        ReportOpenError(path);
        result = -1;
    } else {
        name = ToLowerAscii(name);
        const SacHeaderField* field = FindSacHeaderField(name);
        if (!field) {
            ReportUnknownName(path, name);
            result = -1;
        } else {
            CopyField(r.header, *field, value);
        }
    }
    if (status)
        *status = result;
    return result;
}

// Copies the header out as three flat arrays, numbered from 0 within each type. If the file cannot
// be read the arrays are left untouched and only the report and status tell, so a caller passing a
// null status cannot see the failure from here.
void ReadSacHeaderParts(const std::string& path, float (&floats)[kSacFloatWords],
                        std::int32_t (&integers)[kSacIntWords], char (&text)[kSacTextBytes], int* status) {
    HeaderRead r;
    if (!OpenAndReadHeader(path, r)) {
        ReportOpenError(path);
        if (status)
            *status = -1;
        return;
    }
    for (int k = 0; k < kSacFloatWords; ++k)
        floats[k] = *SacFloatWord(r.header, k);
    for (int k = 0; k < kSacIntWords; ++k)
        integers[k] = *SacIntWord(r.header, k);
    for (int k = 0; k < kSacTextBytes; ++k)
        text[k] = *SacTextByte(r.header, k);
    if (status)
        *status = 0;
}

// Separates the two ways of failing: -1 when the file does not open, -2 when it opens but holds
// less than a full header.
int ReadSacHeaderRaw(const std::string& path, SacHeader& header) {
    ByteSource source;
    if (!source.OpenFile(path)) {
        Report(path, -1, "", "get_shd_: " + path + "  FILE OPEN ERROR");
        return -1;
    }
    HeaderRead r;
    if (!ReadHeader(source, r)) {
        Report(path, 0, "", "get_shd_: read error");
        return -2;
    }
    header = r.header;
    return 0;
}

// Overwrites one header field in place and leaves every other byte alone. Returns 1 on success and
// 0 otherwise. The name is looked up as given, without the lower-casing the reading functions do,
// and an unknown one returns before anything is written.
int SetSacHeaderValueInFile(const std::string& path, const std::string& name, const SacFieldValue& value) {
    FileHandle f = OpenFile(path, "r+b");
    if (!f)
        return 0;
    unsigned char bytes[kSacHeaderBytes];
    if (std::fread(bytes, 1, sizeof bytes, f.get()) != sizeof bytes)
        return 0;
    const SacHeaderField* field = FindSacHeaderField(name);
    if (!field)
        return 0;
    // The new value must take the order the file already has, or this one field would read back
    // scrambled among the others.
    const bool big = SacFileIsBigEndian(path, bytes);
    unsigned char out[16];
    const int size = SacFieldSize(*field);
    if (field->type == kSacFieldFloat) {
        if (big)
            StoreBEFloat(out, value.f);
        else
            StoreLEFloat(out, value.f);
    } else if (field->type == kSacFieldInt) {
        if (big)
            StoreBE32(out, static_cast<std::uint32_t>(value.i));
        else
            StoreLE32(out, static_cast<std::uint32_t>(value.i));
    } else {
        // The last byte is always made NUL, so an 8-byte field keeps at most 7 characters. In a
        // 16-byte field a NUL at byte 7 would end the text halfway and hide the second half, so it
        // becomes a blank.
        std::memcpy(out, value.text, static_cast<std::size_t>(size));
        if (size == 16 && out[7] == '\0')
            out[7] = ' ';
        out[size - 1] = '\0';
    }
    // Besides finding the field, this seek is required between the read above and the write below:
    // C does not allow a stream opened for update to switch directly.
    if (std::fseek(f.get(), SacFieldOffset(*field), SEEK_SET) != 0)
        return 0;
    if (std::fwrite(out, 1, static_cast<std::size_t>(size), f.get()) != static_cast<std::size_t>(size))
        return 0;
    // Buffered bytes may reach the disk only at the close, so its result decides success.
    // Releasing the handle first keeps it from being closed twice.
    return std::fclose(f.release()) == 0 ? 1 : 0;
}

// Mode 1 reads the whole series and returns its limits in t0 and t1. Any other mode takes t0 and
// t1 as the wanted window and narrows them to the data. Returns the sample count, also in count; 0
// means nothing was read. An unreadable header or an oversized npts is reported, while an unusable
// time axis, an empty series or a window outside the data gives 0 silently.
int ReadSacSampleWindow(const std::string& path, int mode, float* t0, float* t1, std::vector<float>& samples,
                        int* count) {
    samples.clear();
    *count = 0;
    ByteSource source;
    HeaderRead r;
    if (!source.OpenFile(path) || !ReadHeader(source, r)) {
        ReportOpenError(path);
        return 0;
    }
    const SacHeader& h = r.header;
    if (h.npts < 0 || h.npts > SamplesInFile(r)) {
        Report(path, kNptsField.offset, kNptsField.name,
               path + ": npts " + std::to_string(h.npts) + " exceeds the " +
                   std::to_string(SamplesInFile(r)) + " samples of the file");
        return 0;
    }
    if (!(h.delta > 0.0f) || !std::isfinite(h.delta) || !std::isfinite(h.b) || h.npts == 0)
        return 0;
    const float end = static_cast<float>(h.npts - 1) * h.delta + h.b;
    if (mode == 1) {
        *t0 = h.b;
        *t1 = end;
    } else {
        *t0 = std::max(*t0, h.b);
        *t1 = std::min(*t1, end);
    }
    if (!std::isfinite(*t0) || !std::isfinite(*t1))
        return 0;
    std::int64_t n = h.npts, first = 0;
    // The whole file is npts samples; only a window is measured in time, where b + (npts - 1) delta
    // rounded in single precision can fall short of the last sample.
    if (mode != 1) {
        // Both ends of the window count. With b = 0 and delta = 0.5, the window 2 to 3 spans 2
        // steps; the small addition lifts 2.0003 to 3 samples, starting at index 4: 2.0, 2.5 and
        // 3.0. Equal limits give one sample, and a window wholly outside the data has t1 below t0
        // after narrowing and ends here.
        const double span = std::ceil((static_cast<double>(*t1) - *t0) / h.delta + 0.0003);
        if (!(span > 0.0))
            return 0;
        // The span is capped while still a double, because converting one too large for a 64-bit
        // integer is undefined.
        n = std::min<std::int64_t>(static_cast<std::int64_t>(std::min(span, 1e12)), h.npts);
        first = static_cast<std::int64_t>((static_cast<double>(*t0) - h.b) / h.delta + 0.5);
    }
    samples.assign(static_cast<std::size_t>(n), 0.0f);
    // A window reaching past the last sample keeps zeros there.
    const std::int64_t readable = std::max<std::int64_t>(0, std::min<std::int64_t>(n, h.npts - first));
    if (readable > 0)
        ReadFloats(source, static_cast<std::uint64_t>(kSacHeaderBytes + 4 * first), r.bigEndian,
                   samples.data(), readable);
    *count = static_cast<int>(n);
    return *count;
}

// Reads length seconds from t0 and scales them: mode 1 by ArrayNormalizePeak over the window
// alone, mode 2 by the mean and extremes of the whole file, so that separate windows of one file
// stay comparable. Any other mode leaves the samples as read.
int ReadSacSampleWindowScaled(const std::string& path, float t0, float length, int mode, int* count,
                              std::vector<float>& samples) {
    float from = t0, to = t0 + length;
    ReadSacSampleWindow(path, 2, &from, &to, samples, count);
    if (mode == 1)
        return ArrayNormalizePeak(samples.data(), *count);
    if (mode != 2)
        return *count;
    SacFieldValue value;
    std::string name = "depmin";
    GetSacHeaderValue(path, name, value, nullptr);
    float depmin = value.f;
    name = "depmax";
    GetSacHeaderValue(path, name, value, nullptr);
    float depmax = value.f;
    name = "depmen";
    GetSacHeaderValue(path, name, value, nullptr);
    float depmen = value.f;
    // GetSacHeaderValue has already tried to compute these from the samples, so an undefined mark
    // here means a stored value came back. The statistics are then taken directly from whatever
    // the whole-series read gives.
    if (depmin == kSacUndefinedFloat || depmax == kSacUndefinedFloat || depmen == kSacUndefinedFloat) {
        float a = 0.0f, b = 0.0f;
        int all = 0;
        std::vector<float> whole;
        ReadSacSampleWindow(path, 1, &a, &b, whole, &all);
        ArrayDemean(whole.data(), all, &depmen);
        float mean;
        ArrayMinMaxMean(whole.data(), all, &depmin, &depmax, &mean);
    } else {
        depmin -= depmen;
        depmax -= depmen;
    }
    // Both extremes are now relative to the mean. With minimum -2, maximum 6 and mean 1 they are
    // -3 and 5, so the scale is 5: a sample of 6 becomes 1 and one of -2 becomes -0.6. A scale of
    // 0 leaves the samples unchanged.
    const float scale = std::max(std::fabs(depmin), depmax);
    if (scale != 0.0f)
        for (int i = 0; i < *count; ++i)
            samples[static_cast<std::size_t>(i)] = (samples[static_cast<std::size_t>(i)] - depmen) / scale;
    return *count;
}

void ComputeSacDistance(float stla, float stlo, float evla, float evlo, float* gcarc, float* dist, float* az,
                        float* baz) {
    // ts and te are angles from the pole, not latitudes, taken after the latitude's tangent is
    // scaled for the flattened Earth. That is why sines and cosines look exchanged in the formulas
    // below.
    const double ts = kHalfPi - std::atan(0.99330524 * std::tan(stla * kRad));
    const double te = kHalfPi - std::atan(0.99330524 * std::tan(evla * kRad));
    double ps = stlo * kRad, pe = evlo * kRad;
    if (ps < 0.0)
        ps += kTwoPi;
    if (pe < 0.0)
        pe += kTwoPi;
    const double lonTerm = std::cos(pe) * std::cos(ps) + std::sin(pe) * std::sin(ps);
    // Rounding can push the cosine just past 1 for nearly equal points, and acos would then return
    // NaN; the clamps further down serve the same purpose.
    const double c =
        std::clamp(std::sin(te) * std::sin(ts) * lonTerm + std::cos(te) * std::cos(ts), -1.0, 1.0);
    const double arc = std::acos(c) * kDeg;
    *gcarc = static_cast<float>(arc);
    *dist = static_cast<float>(arc * 0.01745329252 * 6371.0);
    const double s = std::sqrt(1.0 - c * c);
    if (!(s > 1e-12)) {
        // Coincident points and antipodes have no direction.
        *az = 0.0f;
        *baz = 0.0f;
        return;
    }
    double a = std::acos(
        std::clamp((std::sin(te) * std::cos(ts) - std::cos(te) * std::sin(ts) * lonTerm) / s, -1.0, 1.0));
    // acos yields only 0 to 180 degrees, so the sign of the sine of the longitude difference picks
    // the side. For an event at 0, 0 and a station at 0, -90 it is negative and 90 becomes 270;
    // the opposite test leaves baz at 90.
    if (std::cos(pe) * std::sin(ps) - std::cos(ps) * std::sin(pe) < 0.0)
        a = 2.0 * kPi - a;
    double ba = std::acos(
        std::clamp((std::cos(te) * std::sin(ts) - std::sin(te) * std::cos(ts) * lonTerm) / s, -1.0, 1.0));
    if (std::cos(ps) * std::sin(pe) - std::cos(pe) * std::sin(ps) < 0.0)
        ba = 2.0 * kPi - ba;
    *az = static_cast<float>(a * kDeg);
    *baz = static_cast<float>(ba * kDeg);
}

namespace {
struct Vec3 {
    double x, y, z;
};

// Unit vector from the Earth's centre, x towards longitude 0 and z towards the north pole. Its
// factor 0.996647 must match the one ToLatLon divides by, or points would not return to their own
// latitude; ComputeSacDistance uses a different factor.
Vec3 GeocentricUnit(float lat, float lon) {
    const double theta = kHalfPi - std::atan(0.996647 * std::tan(lat * kRad));
    double phi = lon * kRad;
    if (phi < 0.0)
        phi += 2.0 * kPi;
    return {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
}

// Accepts a vector of any length, which lets GreatCirclePoints pass sums and chord points without
// normalizing them. Longitudes come out from 0 to 360, so -10 returns as 350.
void ToLatLon(Vec3 v, float* lat, float* lon) {
    const double norm = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (norm > 0.0) {
        v.x /= norm;
        v.y /= norm;
        v.z /= norm;
    }
    const double z = std::clamp(v.z, -1.0, 1.0);
    *lat = static_cast<float>(std::atan(std::tan(kHalfPi - std::acos(z)) / 0.996647) * kDeg);
    double phi = std::atan2(v.y, v.x);
    if (phi < 0.0)
        phi += 2.0 * kPi;
    *lon = static_cast<float>(phi * kDeg);
}
} // namespace

void GreatCirclePoints(float lat1, float lon1, float lat2, float lon2, float* midLat, float* midLon,
                       std::vector<float>& lats, std::vector<float>& lons, int* count) {
    const Vec3 p = GeocentricUnit(lat1, lon1);
    const Vec3 q = GeocentricUnit(lat2, lon2);
    // The sum of two unit vectors points midway between them, and its length drops out in
    // ToLatLon.
    ToLatLon({p.x + q.x, p.y + q.y, p.z + q.z}, midLat, midLon);
    float gcarc, dist, az, baz;
    ComputeSacDistance(lat2, lon2, lat1, lon1, &gcarc, &dist, &az, &baz);
    // One step per whole degree of arc, the fraction cut off: 3.7 degrees gives n = 3, points at t
    // = 0, 1/3 and 2/3, then the end point, 4 in all. Below 1 degree only the end point is
    // returned. An arc that is not finite counts as 0.
    const int n = std::isfinite(gcarc) ? std::clamp(static_cast<int>(gcarc), 0, 180) : 0;
    lats.assign(static_cast<std::size_t>(n) + 1, 0.0f);
    lons.assign(static_cast<std::size_t>(n) + 1, 0.0f);
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / n;
        // The steps are equal along the straight chord and are then projected outwards, so on a
        // long path the points lie wider apart near the middle than at the ends.
        ToLatLon({p.x + t * (q.x - p.x), p.y + t * (q.y - p.y), p.z + t * (q.z - p.z)},
                 &lats[static_cast<std::size_t>(i)], &lons[static_cast<std::size_t>(i)]);
    }
    // The end point is copied as given, so its longitude may be negative while the points before
    // it run from 0 to 360.
    lats[static_cast<std::size_t>(n)] = lat2;
    lons[static_cast<std::size_t>(n)] = lon2;
    *count = n + 1;
}

// Turns the second point about the axis through the first by angle degrees, counterclockwise seen
// from outside above the axis. The two points are expected to lie 90 degrees apart, since only p2
// and the cross product enter the sum. With the axis at latitude 90, the point 0, 0 and an angle
// of 90, the cross product is (0, 1, 0) and the result is latitude 0, longitude 90. Latitudes are
// taken as spherical, without the flattening used by GeocentricUnit.
void RotateAboutPole(float lat1, float lon1, float lat2, float lon2, float angle, float* lat, float* lon) {
    auto unit = [](float la, float lo) {
        const double a = la * kRad, o = lo * kRad;
        return Vec3{std::cos(a) * std::cos(o), std::cos(a) * std::sin(o), std::sin(a)};
    };
    const Vec3 p1 = unit(lat1, lon1), p2 = unit(lat2, lon2);
    const Vec3 cross{p1.y * p2.z - p1.z * p2.y, p1.z * p2.x - p1.x * p2.z, p1.x * p2.y - p1.y * p2.x};
    const double c = std::cos(angle * kRad), s = std::sin(angle * kRad);
    const Vec3 r{c * p2.x + s * cross.x, c * p2.y + s * cross.y, c * p2.z + s * cross.z};
    *lat = static_cast<float>(90.0 - std::acos(std::clamp(r.z, -1.0, 1.0)) * kDeg);
    double o = std::atan2(r.y, r.x) * kDeg;
    if (o < 0.0)
        o += 360.0;
    *lon = static_cast<float>(o);
}
