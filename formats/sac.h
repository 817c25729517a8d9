#pragma once
// Single SAC files: whole-file reads and writes, header values by name (read and patched in place),
// sample windows, and the station-to-event distance and azimuth of the SAC tools.
//
// Byte order: files are written little-endian. A file is read big-endian when its version word
// (nvhdr, 1 .. 19) reads right only byte-swapped; a header plausible in both orders or in neither is
// big-endian when its path holds "BIGENDIAN" (SacFileIsBigEndian). Every routine here reads (and
// patches) a file in that order.
// Messages go to the report sink (formats/reader_kit.h: the standard error stream unless a caller
// installed another); nothing here shows a message box.

#include "core/buffer.h"
#include "core/time_calendar.h"
#include "wave/sac_header.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using SacBufferRelease = kelmu_alloc::BlockRelease;
// Sample arrays handed out by the readers (released with the library's allocator).
using SacFloatBuffer = Buffer<float>;
using SacDoubleBuffer = Buffer<double>;

// The byte order rule above, for a file's first 632 bytes and its path.
bool SacFileIsBigEndian(const std::string& path, const unsigned char* headerBytes);

class ByteSource;

// 1 when the first bytes (size of them) can start a binary SAC file: a whole header whose version word
// is plausible in one byte order or the other; else 0. Silent.
int IdentifySacFile(const unsigned char* head, std::size_t size, const std::string& name);

// ---- Whole files ----
// The header and npts samples. A blank fourth character of kcmpnm becomes a zero byte; an origin time
// below -12340 (undefined) becomes 0. Null when the file cannot be opened, is shorter than its header or
// than npts samples (checked before anything is allocated), npts is negative, or memory runs out.
SacFloatBuffer ReadSacFile(const std::string& path, SacHeader& header);
// The same from a source that is already open (its name stands for the path in the byte order rule).
SacFloatBuffer ReadSacSource(const ByteSource& source, SacHeader& header);
// ReadSacSource with the samples read straight into place(npts), room for npts floats that the caller
// owns (null when memory runs out); false where ReadSacSource gives null.
bool ReadSacSourceInto(const ByteSource& source, SacHeader& header,
                       const std::function<float*(std::int64_t)>& place);
// 1 when the 632 header bytes were read (header decoded in the file's byte order), else 0.
int ReadSacHeaderFile(const std::string& path, SacHeader& header);
// ReadSacFile converted to doubles; null when it fails.
SacDoubleBuffer ReadSacAsDoubles(const std::string& path, SacHeader& header);

// Writes the header and npts values samples[i] x factor (2 x npts values when iftype is 4, the second
// half 0) little-endian, through a temporary file renamed over the path. 0, or -1 on failure (message
// on stderr; an old file of that name is then kept).
int WriteSacFile(const std::string& path, const SacHeader& header, const float* samples, float factor);
int WriteSacFromDoubles(const std::string& path, const SacHeader& header, const double* samples,
                        float factor);
// A header from InitSacHeader(delta, npts, b) with dist set, then WriteSacFile.
int WriteSacSeries(const std::string& path, float delta, int npts, float b, float dist, const float* samples,
                   float factor);
int WriteSacSeriesFromDoubles(const std::string& path, float delta, int npts, float b, float dist,
                              const double* samples, float factor);

// ---- Header values by name ----
// From a file; the name is lower-cased in place first; depmin, depmax, depmen, e, dist, az, baz and
// gcarc are computed from the samples and coordinates. Returns (and sets status to) 0 on success,
// 1 for an unknown name, -1 when the file cannot be opened or its header read, or when depmin, depmax
// or depmen cannot be computed (a file shorter than npts, a delta that is not positive): value then
// holds the header's stored value.
int GetSacHeaderValue(const std::string& path, std::string& name, SacFieldValue& value, int* status);
// Computed value k (1 .. 8: depmin, depmax, depmen, e, dist, az, baz, gcarc); 0 for another k. The
// sample statistics are the header's stored values when the samples cannot be read.
float ComputeSacHeaderValue(const std::string& path, int k);
// Like GetSacHeaderValue without computed fields; status 0, or -1 for an unknown name or a file that
// cannot be read. Returns the status.
int GetSacHeaderValueStrict(const std::string& path, std::string& name, SacFieldValue& value, int* status);
// The 70 floats, 40 integers and 192 text bytes of the header; status 0 or -1.
void ReadSacHeaderParts(const std::string& path, float (&floats)[kSacFloatWords],
                        std::int32_t (&integers)[kSacIntWords], char (&text)[kSacTextBytes], int* status);
// 0, -1 when the file cannot be opened, -2 when the 632 bytes cannot be read.
int ReadSacHeaderRaw(const std::string& path, SacHeader& header);
// Overwrites one field of an existing file in place, in the file's byte order. value.f for a float
// field, value.i for an integer, value.text for a text field (its last byte written as 0; kevnm's
// zero eighth byte becomes a blank). 1 when written, 0 when the file cannot be opened for update, its
// header cannot be read or the name is unknown (the file unchanged).
int SetSacHeaderValueInFile(const std::string& path, const std::string& name, const SacFieldValue& value);

// ---- Sample windows ----
// The samples of the time window [t0, t1] (mode 1: the whole file; t0 and t1 receive the window
// actually read, clamped to the file's b .. e). samples is sized to the window, count = its length
// (0 when the file cannot be read). Returns count.
int ReadSacSampleWindow(const std::string& path, int mode, float* t0, float* t1, std::vector<float>& samples,
                        int* count);
// The window [t0, t0 + length]; mode 1 normalises it to its peak after removing its mean, mode 2
// scales by the file's depmin, depmax, depmen (computed from the whole file when undefined), any other
// mode leaves it. Returns count.
int ReadSacSampleWindowScaled(const std::string& path, float t0, float length, int mode, int* count,
                              std::vector<float>& samples);

// ---- Reference times ----
// The civil fields of a Julian day (offset hours east of UTC) to the nearest millisecond: whole seconds
// and milliseconds beside the fields (fields.second is their sum).
void SplitJulianDay(double jd, float offset, DateTimeFields& fields, int& second, int& msec);
// nzyear, nzjday, nzhour, nzmin, nzsec and nzmsec from a Julian day (UTC).
void SetSacReferenceTime(SacHeader& h, double jd);
// nzyear, nzjday, nzhour and nzmin from the civil fields, nzsec and nzmsec as given.
void SetSacReferenceFields(SacHeader& h, const DateTimeFields& f, int second, int msec);
// The reference time of a header read from a file as a Julian day, with its month and day; a
// two-digit nzyear is taken as 19xx (and so corrected in h).
double SacReferenceDays(SacHeader& h, int& month, int& day);

// ---- Geometry ----
// Degrees in; gcarc, az, baz in degrees, dist in km (geocentric latitudes). Coincident points and
// antipodes give az = baz = 0.
void ComputeSacDistance(float stla, float stlo, float evla, float evlo, float* gcarc, float* dist, float* az,
                        float* baz);
// dist and az of a header read from a file, where they are unset (negative), from its coordinates.
void FillSacDistance(SacHeader& h);
// Midpoint and trunc(gcarc) + 1 points along the great circle from point 1 to point 2 (the last being
// point 2); lats and lons are sized to count.
void GreatCirclePoints(float lat1, float lon1, float lat2, float lon2, float* midLat, float* midLon,
                       std::vector<float>& lats, std::vector<float>& lons, int* count);
// Point 2 turned by angle degrees about the axis through point 1 (spherical, no geocentric correction).
void RotateAboutPole(float lat1, float lon1, float lat2, float lon2, float angle, float* lat, float* lon);
