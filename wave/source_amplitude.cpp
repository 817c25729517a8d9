/*
 * The modelled amplitude is a product of five factors worked out in double precision: source
 * level, corner shape, path attenuation, site term and spreading. QualityFactor first settles the
 * Q at 1 Hz, and the main function then narrows the product and the two factors it hands back to
 * float.
 */
#include "wave/source_amplitude.h"

#include "core/math_constants.h"
#include "wave/sac_header.h"
#include "wave/wave_data.h"

#include <cmath>

static_assert(sizeof(SourceSpectrumOptions) == 33 * 4);

namespace {

// Q at 1 Hz for the wave the options name.
double QualityFactor(const QZ_WaveData& record, const SourceSpectrumOptions& o, const QZ_WaveTrace* trace) {
    const bool sWave = (o.phase & 2) != 0;
    double q0 = std::fabs(o.Qp0);
    if (sWave)
        q0 /= o.QpQs;
    if (o.Qp0 >= 0)
        return q0;
    if (trace == nullptr)
        trace = record.GetTrace(0);
    const SacHeader* sac = trace != nullptr ? trace->GetSacHeader() : nullptr;
    if (sac == nullptr)
        return q0;
    // A positive header word is taken as it stands, without the division by QpQs that the fallback
    // value q0 has already had.
    const float word = *SacFloatWord(*sac, sWave ? 64 : 63);
    return word > 0 ? word : q0;
}

} // namespace

float SourceModelAmplitude(const QZ_WaveData& record, const SourceSpectrumOptions& o, float Mw, float fc,
                           float n, float R, float f, float& attenuation, float& shape,
                           const QZ_WaveTrace* trace) {
    const bool sWave = (o.phase & 2) != 0;
    const double m0 = std::pow(10.0, 1.5 * Mw + 9.05);
    const double q0 = QualityFactor(record, o, trace);
    const double beta = (sWave ? o.Vs : o.Vp) * 1000.0;
    const double level = 1000.0 * m0 / (10.430087609918113 * o.density * beta * beta * beta);
    const double r0 = o.R0 * 1000.0;
    // Both branches give 1 / r0 at R = r0, so the curve has no step there. With r0 = 10000 m and R
    // = 40000 m, S waves get 1 / 20000 and P waves 1 / 40000.
    const double spreading = sWave && R > r0 ? 1.0 / std::sqrt(static_cast<double>(R) * r0) : 1.0 / R;
    const double travel = R / (o.Vg * 1000.0);
    const double att = std::exp(-kPi * travel * f / (q0 * std::pow(f, o.alfa)));
    const double site = std::exp(-kPi * o.kappa * f);
    const double sh = std::pow(std::pow(f / fc, n * o.gamma) + 1.0, -1.0 / o.gamma);
    attenuation = static_cast<float>(att);
    shape = static_cast<float>(sh);
    return static_cast<float>(sh * level * att * site * spreading);
}
