/*
 * Turns the ground motion of the current station into strain at depth, using the ratios that the
 * wave models give between strain and displacement. Two functions work on spectra: Spectra fills
 * the period and the three log10 amplitude columns, and the caller multiplies the plain amplitudes
 * by ratios for the period of each row. The third works sample by sample with ratios for one fixed
 * period. Velocity traces are integrated under a guard that gives the samples back afterwards.
 */
#include "ae/surface_strain.h"

#include "ae/strain_support.h"
#include "core/text.h"
#include "tables/multi_var.h"
#include "wave/auto_pick.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace strain_detail;

namespace {

// The station's R, T, Z traces; empty when there is no current station with three traces whose third
// has a SAC header.
std::vector<QZ_WaveTrace*> Components(QZ_WaveData& record) {
    std::vector<QZ_WaveTrace*> t = TracesOf(record, record.GetCurrentStation());
    if (t.size() < 3 || !t[2]->GetSacHeader())
        return {};
    // The first three traces are taken as R, T, Z by position, without a look at their names;
    // further ones are dropped.
    t.resize(3);
    return t;
}

// Steps 1 to 3 of the spectral tables: periods, window and the three log10 amplitude spectra.
// Returns the row count nf.
int Spectra(QZ_WaveData& record, const std::vector<QZ_WaveTrace*>& traces, QZ_MultiVarObj& table,
            double arrivalVelocity, float* start, float* length) {
    const SacHeader& sac = *traces[2]->GetSacHeader();
    const double delta = sac.delta;
    // nf * delta is about 100 s, so df is about 0.005 Hz: with delta 0.01 there are 10000 rows,
    // from a period of 200 s down to 0.02 s, twice the sampling interval.
    const int nf = static_cast<int>(100.0 / delta);
    table.Resize(10, nf);
    double** col = table.GetData();
    const double df = 0.5 / (nf * delta);
    for (int i = 0; i < nf; ++i)
        col[0][i] = 1.0 / ((i + 1) * df);

    // Kilometres become metres to match a velocity in m/s: 3500 km at 3500 m/s opens the window at
    // 1000 s. Since the values are written back, a later call with the same variables keeps this
    // start.
    if (*start < 1.0f) {
        *start = static_cast<float>(record.GetCurrentStation()->distance * 1000.0 / arrivalVelocity);
        *length = 2000.0f;
    }
    // start counts on the SAC time axis, where sample 0 lies at b. With b 0, delta 0.01 and length
    // 2000, a start of 1000 gives samples 100000 to 300000, before they are clipped to the trace.
    long long first = static_cast<long long>((*start - sac.b) / delta);
    long long end = static_cast<long long>(first + *length / delta);
    if (first <= 0)
        first = 0;
    end = std::min<long long>(end, sac.npts);
    *length = static_cast<float>((end - first) * delta);

    std::vector<double> out(static_cast<std::size_t>(nf) + 1);
    for (int c = 0; c < 3; ++c) {
        QZ_WaveTrace& t = *traces[c];
        // The guard lives for one pass of the loop, so a trace is restored before the next is
        // touched; each trace is judged by its own unit.
        Displacement keep(t, IsVelocity(t));
        // An empty window skips ArSpectrum, and the fill then leaves zeros instead of the previous
        // trace's spectrum.
        std::fill(out.begin(), out.end(), 0.0);
        if (end > first)
            ArSpectrum(t, out.data(), static_cast<int>(first), static_cast<int>(end - first), nf, 0, 0.0f,
                       0.0f);
        // Row i is frequency (i + 1) df, value i + 1 of the spectrum; half the log10 power is the
        // log10 amplitude.
        for (int i = 0; i < nf; ++i)
            col[1 + c][i] = out[i + 1] / 2.0;
    }
    SetColumn(table, 0, nf, 0, 50, "T", "s", 1);
    const char* names[] = {"Ar_R", "Ar_T", "Ar_Z"};
    for (int c = 0; c < 3; ++c)
        SetColumn(table, 1 + c, nf, -8, 2, names[c], "mm*s", 0);
    return nf;
}

} // namespace

int RayleighStrainSpectra(QZ_WaveData& record, QZ_MultiVarObj& table, const QZ_RayleighWave& wave,
                          const float* depthKm, float* start, float* length) {
    const std::vector<QZ_WaveTrace*> traces = Components(record);
    if (traces.empty())
        return 0;
    const int nf = Spectra(record, traces, table, wave.Vr, start, length);
    double** col = table.GetData();
    const float depth = *depthKm * 1000.0f;
    for (int i = 0; i < nf; ++i) {
        const auto r = wave.StrainRatios(depth, static_cast<float>(col[0][i]));
        // Undoes the logarithm, so 2 becomes 100: the ratios apply to plain amplitudes. Column 1
        // is R and column 3 is Z.
        const double aR = std::pow(10.0, col[1][i]), aZ = std::pow(10.0, col[3][i]);
        // r[0] and r[2] scale the vertical motion, r[1] the radial one; 1e6 turns the result into
        // the table's unit of 1e-6. Ev is the sum of Err and Ezz, so 3 and -1 give 2.
        col[4][i] = aZ * r[0] * 1e6;
        col[5][i] = aZ * r[2] * 1e6;
        col[6][i] = aR * r[1] * 1e6;
        col[7][i] = col[4][i] + col[5][i];
    }
    SetColumn(table, 4, nf, -50, 50, "Err", "1e-6", 2);
    SetColumn(table, 5, nf, -50, 50, "Ezz", "1e-6", 2);
    SetColumn(table, 6, nf, -50, 50, "Erz", "1e-6", 0);
    SetColumn(table, 7, nf, -50, 50, "Ev", "1e-6", 2);
    table.columnsInUse = 8;
    const CStationObj& s = *record.GetCurrentStation();
    table.titles[0] = "Amp. spect.den. & strains of Rayleigh wave.";
    table.titles[1] =
        Format("Station: %s, R=%.0f km, Az=%.0f, Dep=%.0f m. Vp=%.2f m/s, Vs=%.2f m/s, Vr=%.2f m/s",
               s.CODE.c_str(), s.distance, s.azimuth, depth, wave.Vp, wave.Vs, wave.Vr);
    table.titles[2] = Format("Time window: from %.1f to %.0f s.", *start, *start + *length);
    table.titleCount = 3;
    return 8;
}

int LoveStrainSpectra(QZ_WaveData& record, QZ_MultiVarObj& table, const QZ_LoveWave& wave,
                      const float* depthKm, float* start, float* length) {
    const std::vector<QZ_WaveTrace*> traces = Components(record);
    if (traces.empty())
        return 0;
    const int nf = Spectra(record, traces, table, wave.Vl, start, length);
    double** col = table.GetData();
    const float depth = *depthKm * 1000.0f;
    for (int i = 0; i < nf; ++i) {
        const auto l = wave.StrainRatios(depth, static_cast<float>(col[0][i]));
        const double aT = std::pow(10.0, col[2][i]);
        col[4][i] = aT * l[0] * 1e6;
        col[5][i] = aT * l[1] * 1e6;
    }
    SetColumn(table, 4, nf, -50, 50, "Etr", "1e-6", 2);
    SetColumn(table, 5, nf, -50, 50, "Etz", "1e-6", 2);
    table.columnsInUse = 6;
    const CStationObj& s = *record.GetCurrentStation();
    table.titles[0] = Format("Amp. spect.den. & strains of Love wave. Vl=%.2f", wave.Vl);
    table.titles[1] = Format("Station: %s, R=%.0f km, Az=%.0f, Dep=%.0f m, Time window: from %.1f to %.0f s.",
                             s.CODE.c_str(), s.distance, s.azimuth, depth, *start, *start + *length);
    table.titles[2] = Format(" Low-V layer: Vp=%.2f m/s, Vs=%.2f m/s", wave.layerVp, wave.layerVs);
    table.titles[3] = Format("  Half-space: Vp=%.2f m/s, Vs=%.2f m/s", wave.halfSpaceVp, wave.halfSpaceVs);
    table.titleCount = 4;
    // 8 means success in all three functions and is no column count; this table uses six.
    return 8;
}

int SurfaceWaveStrainSeries(QZ_WaveData& record, QZ_MultiVarObj& table, const QZ_RayleighWave& rayleigh,
                            const QZ_LoveWave& love, const float* depthKm, int first, int end) {
    const std::vector<QZ_WaveTrace*> traces = Components(record);
    if (traces.empty())
        return 0;
    const SacHeader& sac = *traces[2]->GetSacHeader();
    const double delta = sac.delta;
    end = std::min(end, sac.npts);
    if (first < 1)
        first = 0;
    const int n = std::max(0, end - first);
    table.Resize(10, n);
    double** col = table.GetData();

    // The Z trace's unit decides for all three here, so R and T have to be in the same kind of
    // unit.
    const bool velocity = IsVelocity(*traces[2]);
    // The guards are held by pointer as they cannot be copied, and stay alive together because
    // each row reads all three traces.
    std::vector<std::unique_ptr<Displacement>> keep;
    for (QZ_WaveTrace* t : traces)
        keep.push_back(std::make_unique<Displacement>(*t, velocity));
    const float depth = *depthKm * 1000.0f;
    // One set of ratios for 15 s serves every sample, so the series suits motion near that period.
    const auto r = rayleigh.StrainRatios(depth, 15.0f);
    const auto l = love.StrainRatios(depth, 15.0f);
    for (int i = 0; i < n; ++i) {
        const double uR = Descaled(*traces[0], first + i);
        const double uT = Descaled(*traces[1], first + i);
        const double uZ = Descaled(*traces[2], first + i);
        col[0][i] = i * delta;
        col[1][i] = uR;
        col[2][i] = uT;
        col[3][i] = uZ;
        col[4][i] = uZ * r[0] * 1e6;
        col[5][i] = uZ * r[2] * 1e6;
        col[6][i] = uR * r[1] * 1e6;
        col[7][i] = col[4][i] + col[5][i];
        col[8][i] = uT * l[0] * 1e6;
        col[9][i] = uT * l[1] * 1e6;
    }
    // Ends the three guards now that the displacements are in the table, which gives the traces
    // their samples back.
    keep.clear();
    SetColumn(table, 0, n, 0, n * delta, "t", "s", 1);
    const char* names[] = {"A_R", "A_T", "A_Z", "Err", "Ezz", "Erz", "Ev", "Etr", "Etz"};
    const int tags[] = {0, 0, 0, 2, 2, 0, 2, 0, 0};
    for (int c = 1; c < 10; ++c) {
        if (c < 4)
            SetColumn(table, c, n, -10, 10, names[c - 1], "mm", tags[c - 1]);
        else
            SetColumn(table, c, n, -50, 50, names[c - 1], "1e-6", tags[c - 1]);
    }
    table.columnsInUse = 10;
    const CStationObj& s = *record.GetCurrentStation();
    table.titles[0] =
        Format("Dynamic strain for Rayleigh & Love waves. Vr=%.2f, Vl=%.2f", rayleigh.Vr, love.Vl);
    table.titles[1] =
        Format("Station: %s, R=%.0f km, Az=%.0f, Dep=%.0f m", s.CODE.c_str(), s.distance, s.azimuth, depth);
    table.titles[2] = Format(" Low-V layer: Vp=%.2f m/s, Vs=%.2f m/s", love.layerVp, love.layerVs);
    table.titles[3] = Format("  Half-space: Vp=%.2f m/s, Vs=%.2f m/s", love.halfSpaceVp, love.halfSpaceVs);
    table.titleCount = 4;
    return 8;
}
