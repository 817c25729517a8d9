#pragma once
// Array and signal helpers: in-place operations on caller-owned series and grids.
// One-dimensional arrays start at element 0; grids are row-pointer arrays (core/array_alloc.h).
// The grid smoothers take the column count before the row count.

#include <cstdint>
#include <string>

// v = (v - lo) / (hi - lo) for *count values; then v = 1 - v when invert > 0.
void NormalizeToRange(double* values, int* count, double lo, double hi, int invert);

// Copies a srcCols x srcRows block (flat, row-major) into a dstCols x dstRows array with its top-left
// cell at (rowOffset, colOffset); whatever falls outside the destination is left out.
void PasteSubArray(float* dst, int dstCols, int dstRows, const float* src, int colOffset, int rowOffset,
                   int srcCols, int srcRows);
void PasteSubArray(std::int32_t* dst, int dstCols, int dstRows, const std::int32_t* src, int colOffset,
                   int rowOffset, int srcCols, int srcRows);

void CopyArray2D(double** src, double** dst, int rows, int cols);
void CopyArray3D(double*** src, double*** dst, int planes, int rows, int cols);

// Matrix dump: mode 'b' writes int16 nX, int16 nY and nX x nY little-endian doubles row by row;
// any other mode writes "[nX nY]=%d %d" and one text line per row. 1, or 0 when the file cannot be
// written (an old file of that name is then kept).
int DumpMatrix(const std::string& path, double** cells, int nX, int nY, char mode);

// Subtractive uniform generator in [0, 1). A negative *seed (or the first call) restarts the shared
// sequence and sets *seed to 1. One shared state: call from one thread at a time.
float Ran3(int* seed);

// count normal deviates (Box-Muller on KelmuRand), each scale x z + offset.
void GaussianNoise(double* values, int count, double scale, double offset);

// Curve colour 0x00BBGGRR of index mod 7: black, blue, green, red, cyan, yellow, magenta.
std::uint32_t DefaultColor(int index);

// Running three-point means; the plain form keeps both end samples, the periodic form wraps round.
void Smooth3Point(double* values, int count, int passes);
void Smooth3PointPeriodic(double* values, int count, int passes);
// Five-point mean of the interior cells of grid[row][col].
void Smooth2D(double** grid, int cols, int rows, int passes);
void Smooth2D(float** grid, int cols, int rows, int passes);
// Weighted mean of the interior over the neighbours whose mask value lies in [lo, hi].
void SmoothMasked2D(float** grid, int cols, int rows, int passes, float** mask, float lo, float hi);

// From the second value on, a value outside [lo, hi] takes the (corrected) value before it.
void ClipToPrevious(double* values, int count, double lo, double hi);
// Straight lines between successive strict local maxima, up to the last maximum.
void InterpolatePeaks(double* values, int count);
// Smoothed upper envelope: absolute values, a step envelope through the local maxima, then a
// least-squares B-spline of the given order with `segments` coefficients (order 2 and one coefficient
// per sample when segments < order). Without a fit the absolute values stay.
void SmoothEnvelope(float* values, int count, int segments, int order);
void SmoothEnvelope(double* values, int count, int segments, int order);

// v[i] = sum of v[k] x dt for k <= i.
void CumulativeIntegral(double* values, int count, double dt);
void CumulativeIntegral(float* values, int count, float dt);
// v[i] = (v[i] - v[i - 1]) / dt, v[0] = 0.
void Differentiate(double* values, int count, double dt);
void Differentiate(float* values, int count, float dt);
// Subtracts the mean of the first m values (all when m <= 0) from all count values.
void RemoveMean(double* values, int count, int m);
void RemoveMean(float* values, int count, int m);
// The same for 16-bit samples: single-precision mean, results truncated towards zero.
void RemoveMeanShort(std::int16_t* values, int count, int m);

// Cosine tapers over round(count x fraction) samples: weight (1 - cos(i pi / L)) / 2 for sample i
// counted from the tapered end. TaperByFlags: bit 0 the start, bit 1 the end.
void TaperByFlags(double* values, int count, int flags, float fraction);
void TaperEnds(double* values, int count, float startFraction, float endFraction);
void TaperEnds(float* values, int count, float startFraction, float endFraction);

// sum(x y) / sqrt(sum(x x) sum(y y)) without centring; 0 when either mean square is <= 0.00001.
float CorrelationCoefficient(int n, const float* x, const float* y);
float CorrelationCoefficient(int n, const double* x, const double* y);

// A new zero-filled array of count doubles holding source[start .. start + count - 1] where that
// lies inside the source; release with std::free. Null when count <= 0 or out of memory.
double* CopyWindowPadded(const double* source, int sourceLength, int start, int count);

// Turns count centres (mode 1) or widths (other modes) into count + 1 edges in place (the array has
// count + 1 entries); returns count + 1.
int MakeCellEdges(float* values, int count, int mode);

// n -> m samples: sample floor(i n / m) when shrinking, linear interpolation when stretching.
// ResampleSeries works in place (room for max(n, m) values).
void ResampleSeries(float* values, int n, int m);
void ResampleTo(const float* source, float* destination, int n, int m);

// Keeps the middle sample of each block of factor samples; returns count / factor.
int Decimate(float* values, int count, int factor);

// log10 of the fraction of events above magnitude m in the non-extensive magnitude-frequency model
// (scale a as a log10 value, entropic index q); R3: energy proportional to the cube of the size.
float NonextensiveModel(float a, float q, float m);
float NonextensiveModelR3(float a, float q, float m);
