#pragma once
// A selected trace against a reference trace over two windows of one length that may start at
// different samples: the curves the comparison pane draws, the cross-plot of one against the other
// with its straight-line fit (whose slope gives the amplitude ratio As/Ar), and the scaled reference
// taken off the selected trace. A window may start before a trace or run past its end (the reference
// window keeps its start while the selection moves): only the samples inside a trace take part.
// Values are stored samples; the descaling factors enter only the amplitude ratio.

#include "platform/dc.h"

#include <cstdint>
#include <vector>

class QZ_WaveTrace;

// The largest |value| of samples first .. first + length - 1 that lie inside the trace; 0 when none
// does (or all are 0).
float WindowPeak(const QZ_WaveTrace& trace, std::int64_t first, std::int64_t length);

// The polyline of a window: (x0, y0), then for each i in 0 .. length - 1 whose sample first + i lies
// inside the trace the point (x0 + i x xScale, y0 + sample x yScale). Coordinates are pinned like the
// trace drawing's. Only the start point when no sample lies inside.
std::vector<platform::Point> WindowCurve(const QZ_WaveTrace& trace, std::int64_t first, std::int64_t length,
                                         int x0, int y0, float xScale, float yScale);

// The cross-plot pairs (r[referenceFirst + i], s[selectedFirst + i]) for i in 0 .. length - 1 where
// both samples lie inside their traces, and the least-squares line s = a + b r through them.
struct CrossPlot {
    std::vector<float> reference;
    std::vector<float> selected;
    // At least two pairs and a reference that is not flat (its samples differ and its descaling
    // factor is not 0): only then do a, b and the ratio mean anything.
    bool fitted = false;
    double a = 0.0;
    double b = 0.0;
    // As/Ar: b x the selected trace's descaling factor / the reference's; 0 unless fitted.
    double ratio = 0.0;
};
CrossPlot MakeCrossPlot(const QZ_WaveTrace& reference, std::int64_t referenceFirst, const QZ_WaveTrace& selected,
                        std::int64_t selectedFirst, std::int64_t length);

// Remove Waves using Ref.: A_s and A_r are the sums (single precision) of |s| over the selected
// window and of |r| over the reference window (samples inside each trace); then every sample k of the
// selected trace whose partner j = k + referenceFirst - selectedFirst lies inside the reference loses
// r[j] x A_s / A_r. The reference is read as it was before the subtraction, also when it is the
// selected trace itself. False, nothing changed, when A_r < 0.00001.
bool RemoveScaledReference(QZ_WaveTrace& selected, std::int64_t selectedFirst, const QZ_WaveTrace& reference,
                           std::int64_t referenceFirst, std::int64_t length);
