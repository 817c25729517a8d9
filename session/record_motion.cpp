// The particle-motion window's arithmetic over the target's three components.
#include "core/vector3d.h"
#include "session/record_session.h"
#include "wave/wave_data.h"
#include "wave/wave_display.h"
#include "wave/wave_trace.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The order matters: callers use only the first UsedComponents entries, so a count of 2 takes x
// and y and never looks at z.
std::array<int, 3> Components(const MotionSettings& m) {
    return {m.xTrace, m.yTrace, m.zTrace};
}

// Set above the 1e-20 of a flat trace so that rounding cannot make such a trace look like one with
// a signal.
constexpr double kFlatBound = 2e-20;

// The clamp keeps loops over the three-element array in bounds whatever the settings hold.
int UsedComponents(const MotionSettings& m) {
    return std::clamp(m.componentCount, 0, 3);
}

} // namespace

// The other motion methods call this before they touch a trace. The index is tested before
// GetTrace is dereferenced, and only for the components in use; the same trace may serve for
// several of them. A count of 0 is refused, so GetMotionSpan's end cannot stay at INT64_MAX.
bool RecordSession::MotionTracesValid(const MotionSettings& m) const {
    const int count = GetTraceCount();
    const int used = UsedComponents(m);
    if (used == 0)
        return false;
    const std::array<int, 3> traces = Components(m);
    for (int k = 0; k < used; ++k)
        if (traces[k] < 0 || traces[k] >= count || !GetTrace(traces[k])->GetSamples())
            return false;
    return true;
}

MotionSpan RecordSession::GetMotionSpan(const MotionSettings& m) const {
    MotionSpan span;
    const WaveDisplay* display = GetDisplay();
    if (!display || !MotionTracesValid(m))
        return span;
    std::int64_t end = INT64_MAX;
    const std::array<int, 3> traces = Components(m);
    for (int k = 0; k < UsedComponents(m); ++k)
        end = std::min<std::int64_t>(end, GetTraceSampleCount(traces[k]));
    // A window starting before the traces begins at their first sample; its end stays where it was.
    const std::int64_t wanted = display->firstSample + m.position;
    // With 1000 samples and a length of 200, a wanted start of -50 gives samples 0 to 149 (count
    // 150), and one of 950 gives the last 50. A start past the end gives a count of 0.
    const std::int64_t first = std::clamp<std::int64_t>(wanted, 0, end);
    const std::int64_t last = std::clamp<std::int64_t>(wanted + std::max(0, m.length), first, end);
    span.first = first;
    span.count = static_cast<int>(last - first);
    return span;
}

double RecordSession::MotionRangeBound() const {
    if (!MotionTracesValid(motionSettings_))
        return 0.0;
    double bound = 0.0;
    const std::array<int, 3> traces = Components(motionSettings_);
    for (int k = 0; k < UsedComponents(motionSettings_); ++k) {
        const QZ_WaveTrace* t = GetTrace(traces[k]);
        const double top = t->GetRangeMax();
        // The maximum needs no fabs: if it is negative, the minimum lies further from zero and
        // wins. A range of -8 to 5 gives 8.
        const double bottom = std::fabs(t->GetRangeMin());
        bound = std::max(bound, bottom >= top ? bottom : top);
    }
    // A flat trace's range is the +-1e-20 its range update writes: no scale.
    return bound > kFlatBound ? bound : 0.0;
}

// Averages the unit vectors of the samples, each turned to the side where Z is positive, and takes
// the angles of the sum. Both outputs stay untouched when the result is false.
bool RecordSession::MotionPolarization(const MotionSettings& m, float& azimuth, float& dip) const {
    if (m.componentCount != 3 || !MotionTracesValid(m))
        return false;
    // Over the window the view shows, so that the direction found is that of the motion drawn.
    const MotionSpan span = GetMotionSpan(m);
    const QZ_WaveTrace* x = GetTrace(m.xTrace);
    const QZ_WaveTrace* y = GetTrace(m.yTrace);
    const QZ_WaveTrace* z = GetTrace(m.zTrace);
    const auto dx = static_cast<float>(x->GetDescale());
    const auto dy = static_cast<float>(y->GetDescale());
    const auto dz = static_cast<float>(z->GetDescale());
    QZ_Vector3D sum(0.0, 0.0, 0.0);
    int counted = 0;
    for (std::int64_t k = span.first; k < span.first + span.count; ++k) {
        const float X = x->GetSamples()[k] * dx;
        const float Y = y->GetSamples()[k] * dy;
        const float Z = z->GetSamples()[k] * dz;
        const float length = std::sqrt(X * X + Y * Y + Z * Z);
        // Very short vectors have no usable direction and would bring the division near zero; with
        // Z close to zero the side to turn to is undecided.
        if (length < 0.001f || std::fabs(Z) < 0.001f)
            continue;
        // Motion along one axis points both ways, and opposite samples would cancel. Turned over,
        // (0.6, 0, -0.8) becomes (-0.6, 0, 0.8) and supports its counterpart.
        const float sign = Z < 0.0f ? -1.0f : 1.0f;
        sum.x += sign * X / length;
        sum.y += sign * Y / length;
        sum.z += sign * Z / length;
        ++counted;
    }
    if (counted == 0)
        return false;
    sum.Normalize();
    double phi = 0.0;
    double theta = 0.0;
    sum.GetAnglesDeg(phi, theta);
    azimuth = static_cast<float>(phi);
    dip = static_cast<float>(theta);
    return true;
}

// Turns the samples in place, first about z by the azimuth and then in the plane of the new x and
// z by the dip. A second call turns the already turned samples again.
ViewUpdateHint RecordSession::RotateMotionTraces() {
    const MotionSettings& m = motionSettings_;
    if (m.componentCount != 3 || !MotionTracesValid(m))
        return kHintNone;
    float* x = GetTrace(m.xTrace)->GetSamples();
    float* y = GetTrace(m.yTrace)->GetSamples();
    float* z = GetTrace(m.zTrace)->GetSamples();
    const int n = std::min(
        {GetTraceSampleCount(m.xTrace), GetTraceSampleCount(m.yTrace), GetTraceSampleCount(m.zTrace)});
    constexpr float kRadian = 3.14159265f / 180.0f;
    const float ca = std::cos(m.azimuth * kRadian);
    const float sa = std::sin(m.azimuth * kRadian);
    const float ce = std::cos(m.dip * kRadian);
    const float se = std::sin(m.dip * kRadian);
    for (int i = 0; i < n; ++i) {
        // All three values are read before any is overwritten, since each output mixes several
        // inputs. For (1, 2, 3), azimuth 90 and dip 0 give (2, -1, 3), while azimuth 0 and dip 90
        // give (3, 2, -1).
        const float X = x[i];
        const float Y = y[i];
        const float Z = z[i];
        const float x1 = X * ca + Y * sa;
        y[i] = Y * ca - X * sa;
        x[i] = x1 * ce + Z * se;
        z[i] = Z * ce - x1 * se;
    }
    return kHintMotionEdit;
}
