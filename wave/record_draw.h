#pragma once
// A record drawing itself: every shown trace as a wiggle in display order with the record's display
// settings, colour-filled ("hatch") and contoured bands between neighbouring traces, the reference
// record as an overlay, the time axis, labels, per-trace amplitude bars and the drawn-trace table
// that the waveform view's hit test reads; and the three components of a station with their
// horizontal-to-vertical spectral ratio for the spectrum view. Logical units of 0.01 mm, y up.
//
// These are the record's drawing operations, written beside the record class: DrawTraces,
// DrawComponentSpectra and DrawHVSpectralRatio of a QZ_WaveData.

#include "platform/dc.h"
#include "wave/spectrum_settings.h"

#include <cstdint>

class ColorRankTable;
class QZ_WaveData;
class QZ_WaveTrace;

// Line colours of lineColor 16, by display position modulo 11 (stored colour values).
constexpr platform::ColorRef kTraceColorCycle[11] = {0x9F1D1D, 0xFF8C00, 0xFFD700, 0x32CD32,
                                                     0x00CED1, 0x0047AB, 0x4B0082, 0xFF00FF,
                                                     0x8B4513, 0x2F4F4F, 0xFF69B4};
// The colour of the trace at a display position for a lineColor mode: 16 the cycle, 2 alternating
// 0x0000FF (even) and 0xFF0000 (odd), otherwise black.
platform::ColorRef TraceLineColor(int lineColor, int position);

// Draws the record at the page origin (x0, y0). order gives the trace index of each display position
// (null: the list order), show one flag per display position (null: all shown); both must hold one
// entry per trace. A reference record, when given, has its trace of the same list index drawn over each
// trace. Fills the record's drawn-trace table from row 0 with {display position, y of the zero line}
// of every drawn trace and returns the number of rows; 0 without traces. The rank table's bounds are
// set to the record's amplitude range when a hatch or contour plot is drawn.
int DrawTraces(QZ_WaveData& data, platform::DC& dc, int x0, int y0, ColorRankTable& table, bool surfaceMap,
               const QZ_WaveData* reference, const int* order, const std::uint8_t* show);

// The three components of a station: first horizontal, second horizontal (may be null), vertical.
struct ComponentTriple {
    const QZ_WaveTrace* horizontal1 = nullptr;
    const QZ_WaveTrace* horizontal2 = nullptr;
    const QZ_WaveTrace* vertical = nullptr;
};

// Finds the components belonging to trace `trace` (by the number in its LINE_ID and the channel names,
// else by component letters) and, when a vertical exists, draws them with DrawHVSpectralRatio.
void DrawComponentSpectra(QZ_WaveData& data, platform::DC& dc, int x, int y, int trace,
                          SpectrumSettings& settings);

// The components over the shown window, then below them the H/V ratio of their AR spectra in a log-log
// (or semi-log) frame. When the highest frequency of the settings lies below one spectrum step of the
// first horizontal it becomes that trace's Nyquist frequency; the range is written back.
void DrawHVSpectralRatio(QZ_WaveData& data, platform::DC& dc, int x, int y, const ComponentTriple& components,
                         SpectrumSettings& settings);
