#pragma once
// The display settings of a waveform record and one row of its drawn-trace table. The settings belong to
// the record, not to a view, so that every view, the utility panel and printing see the same values.
// Lengths are logical units of 0.01 mm with y growing upward. QZ_WaveData::ResetDisplay fills them from
// the traces; the layout functions (QZ_WaveData::GetTraceOffsetY, GetTraceOffsetRange) place the traces.

#include <cstdint>

// Vertical layout of the traces (stored value; the utility panel lists them one-based).
enum WaveLayoutMode : std::int32_t {
    kLayoutChannel = 0,       // -d x display position
    kLayoutReceiverZ = 1,     // -d x receiver z
    kLayoutSqrtReceiverZ = 2, // -d x sqrt(receiver z)
    kLayoutLogReceiverZ = 3,  // -d x log10(receiver z)
    kLayoutPairs = 4,         // two successive traces share one row
    kLayoutDistance = 5,      // -d x receiver-source distance (also any other value)
};

// Bits of WaveDisplay::plotType.
constexpr std::int32_t kPlotWave = 1;
constexpr std::int32_t kPlotHatch = 2;
constexpr std::int32_t kPlotContour = 4;

// Largest sample window that a reset shows.
constexpr std::int64_t kResetMaxSamples = 4096;

// A plain record, copied as a whole between two records. The start values are the reset values of a
// record without traces.
struct WaveDisplay {
    float timeScale = 4.0f;       // logical units per sample
    float ampZoom = 1.0f;         // multiplies every drawn sample
    float reserveScale = 5.0f;    // not read by the drawing
    std::int16_t shade = 0;       // 0 none, 1 fill positive lobes, -1 fill negative lobes
    std::int16_t lineWeight = 10; // pen width; 0 is one device pixel
    std::int16_t lineColor = 0;   // 0 black, 2 red and blue, 16 a cycle of 11 colours
    std::int32_t clipPercent = 0; // clipping in percent of the trace interval; 0 none
    std::int32_t traceInterval = 2000;
    std::int32_t tickInterval = 10; // millimetres
    std::int32_t layoutMode = kLayoutChannel;
    std::int32_t normalize = 0; // 0 none, 1 "Maximum", 2 "Pickup" (drawn like 0)
    std::int32_t plotType = kPlotWave;
    std::int32_t reserveMode = 7;
    std::int32_t reserveFlag = 0;
    std::int64_t firstSample = 0;
    std::int64_t sampleCount = 0;
    std::int64_t compareFirst = 0;
    std::int64_t compareEnd = 100;
    std::int32_t fixedTimeScale = 0; // 0: a new sample count rescales timeScale to keep the width
    std::int32_t leftLabels = 1;
    std::int32_t rightLabels = 1;
    std::int32_t peakLabels = 0;
    std::int32_t zeroLines = 0;
    std::int32_t reserveOption = 0;
    float ampRange = 0.0f; // common amplitude range of normalisation and the surface map
    float ampMax = 0.0f;   // colour-rank range of hatch and contour plots
    float ampMin = 0.0f;
    float reduceVelocity = 0.0f; // km/s; |v| <= 0.001 means no reduction
    float minDelay = 0.0f;       // earliest trace delay, at most 0
    float lastEnd = 0.0f;        // end time of the last trace of the list
    float windowStart = 0.0f;    // seconds
    float windowLength = 0.0f;   // seconds
    std::int32_t pageWidth = 18000;
    std::int32_t totalHeight = 0;
    std::int32_t timerInterval = 50; // auto-loading interval, ms
};

// Where a trace was last drawn: its display position and the y of its zero line.
struct DrawnTraceEntry {
    std::int32_t position = 0;
    std::int32_t y = 0;
};

// The steps of ResetDisplay, usable on their own.
// Logical units per sample for a window of sampleCount samples (16384 / count, rounded down by magnitude).
float ResetTimeScale(std::int64_t sampleCount);
// The trace interval for n traces (by count, then rounded down to one significant digit).
std::int32_t ResetTraceInterval(int n);
// An amplitude range rounded down to 1 x 10^k or 5 x 10^k in single precision (7.3 gives 4.9999995).
float RoundAmplitudeRange(float range);
