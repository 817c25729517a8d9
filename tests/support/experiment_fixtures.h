#pragma once
// Records of the AE experiment in a cube: six sensors, one on each face (traces 0, 2, 4 on the
// positive faces), samples 0.01 us apart, a sample of half size 3 mm and P velocity 7 mm/us. Shared by
// the record operations' tests and the experiment sheets' tests.

#include "core/crand.h"
#include "formats/seg2.h"
#include "wave/wave_data.h"
#include "wave/wave_trace.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kelmu_test {

inline constexpr double kCubeDt = 0.01; // microseconds
inline constexpr int kCubeSamples = 2000;
inline constexpr double kCubeHalf = 3.0;      // sample half size, mm
inline constexpr double kCubeVelocity = 7.0;  // mm/us
inline constexpr double kCubeOrigin = 8.0;    // origin time, us

struct CubeEvent {
    double x, y, z;
};

// P times of the six sensors for an event.
inline std::vector<double> CubePickTimes(CubeEvent e) {
    const double t = kCubeOrigin, h = kCubeHalf, v = kCubeVelocity;
    return {t + (h - e.x) / v, t + (h + e.x) / v, t + (h - e.y) / v,
            t + (h + e.y) / v, t + (h - e.z) / v, t + (h + e.z) / v};
}

// Six traces of weak noise with a strong decaying wavelet from each onset; onset < 0: none. Null when
// the traces cannot be made.
inline std::unique_ptr<QZ_WaveDataSeg2> MakeCubeRecord(const std::vector<double>& onsets, std::uint32_t seed = 1,
                                                       int traces = 6) {
    auto record = std::make_unique<QZ_WaveDataSeg2>();
    QZ_WaveDataSeg2& r = *record;
    if (r.CreateTraces(traces, kCubeSamples) != 1)
        return nullptr;
    KelmuRandom15 g(seed);
    for (int c = 0; c < traces; ++c) {
        QZ_WaveTrace& t = *r.GetTrace(c);
        t.SetSampleInterval(kCubeDt);
        t.SetDescale(1.0);
        const double onsetTime = c < static_cast<int>(onsets.size()) ? onsets[c] : -1.0;
        const double onset = onsetTime / kCubeDt;
        for (int k = 0; k < kCubeSamples; ++k) {
            double v = (g.Next() % 200 - 100) * 0.01;
            if (onsetTime >= 0 && k >= onset)
                v += 200.0 * std::exp(-(k - onset) / 60.0) * std::sin(2 * M_PI * (k - onset) / 25.0);
            t.GetSamples()[k] = static_cast<float>(v);
        }
        t.UpdateRange(false);
    }
    SetHeaderText(r.GetFileHeader()->ACQUISITION_DATE, "2025/06/07");
    SetHeaderText(r.GetFileHeader()->ACQUISITION_TIME, "08:09:10");
    r.SetFileTime(1000, 250000);
    return record;
}

// A location set-up of the six face sensors; extra lines (a FILTER_OPT block) go before its end.
inline std::string CubePadText(const std::string& extra = "") {
    return "Cube\n-\none: 9\n1000000\n1024\n0\n6 0 0\n11 11 11\n5 0 0\n"
           "1 5.5 0 0 1.0 s1\n2 -5.5 0 0 1.0 s2\n3 0 5.5 0 1.0 s3\n4 0 -5.5 0 1.0 s4\n"
           "5 0 0 5.5 1.0 s5\n6 0 0 -5.5 1.0 s6\n0\nX=1\nPEAK= 2025/01/01 00:00:00\n"
           "A= 2025/01/01 00:00:00\nB= 2025/01/01 00:00:00\n-\n" +
           extra;
}

} // namespace kelmu_test
