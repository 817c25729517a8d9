// The focal-mechanism searches of the point-source model: first motions over a fixed grid, a
// weighted misfit grid with its volume file, and the least-squares source-parameter search.
#include "ae/grid_minima.h"
#include "ae/source_model.h"
#include "core/grid_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

int PhaseKind(const MechanismDataPoint& p) {
    if (p.phase == 'P')
        return 1;
    return p.component == 'v' ? 2 : 3;
}

// Zero and NaN give 0, so a reading without polarity makes the sign products below 0 and never
// counts as a contradiction.
int Sign(double x) {
    return x > 0 ? 1 : x < 0 ? -1 : 0;
}

// Every search takes the radiation along the point's own ray: take-off angle, then azimuth.
double PointRadiation(const double m[3][3], const MechanismDataPoint& p, int kind) {
    return QZ_SourceModel::Radiation(m, p.takeoff, p.azimuth, kind);
}

bool IsRatioPoint(const MechanismDataPoint& p) {
    return p.component == 'P';
}

} // namespace

// Tries 90 strikes, 30 dips and 90 rakes (243000 orientations) and averages those that no polarity
// contradicts. Returns how many were averaged, or -1 when there are none. mechanism doubles as the
// trial orientation, so after -1 it holds the last trial (356, 0, 356) and not the caller's
// values.
int QZ_SourceModel::PolaritySearch(const MechanismDataPoint* points, int count, float mechanism[3],
                                   float criterion) const {
    const double limit = std::fabs(criterion);
    int agreeing = 0;
    double sum[3] = {0, 0, 0};
    float reference = 0.0f;
    for (int d = 29; d >= 0; --d)
        for (int s = 0; s < 90; ++s)
            for (int r = 0; r < 90; ++r) {
                mechanism[0] = s * 4.0f;
                mechanism[1] = d * 3.0f;
                mechanism[2] = r * 4.0f;
                double m[3][3];
                MomentTensorFromSource(0, 0, mechanism[0], mechanism[1], mechanism[2], m);
                bool agrees = true;
                for (int k = 0; k < count && agrees; ++k) {
                    const MechanismDataPoint& p = points[k];
                    if (IsRatioPoint(p))
                        continue;
                    const double a = PointRadiation(m, p, PhaseKind(p));
                    // A reading near a nodal plane, with radiation below the limit, cannot reject
                    // an orientation; from the limit up, one opposite sign does. With a limit of
                    // 0.1 and an upward polarity, a = -0.05 passes and a = -0.2 rejects.
                    if (std::fabs(a) >= limit && a * Sign(p.polarity) < 0)
                        agrees = false;
                }
                if (!agrees)
                    continue;
                // The first accepted strike fixes the group to average, and strikes more than 90
                // degrees from it are left out, so that widely separated solutions are not
                // blended. With a reference of 40, a strike of 128 is added and 132 is not.
                if (agreeing == 0)
                    reference = mechanism[0];
                else if (std::fabs(mechanism[0] - reference) > 90.0f)
                    continue;
                for (int i = 0; i < 3; ++i)
                    sum[i] += mechanism[i];
                ++agreeing;
            }
    if (agreeing == 0)
        return -1;
    for (int i = 0; i < 3; ++i)
        mechanism[i] = static_cast<float>(sum[i] / agreeing);
    return agreeing;
}

// Computes a weighted misfit at 72 x 36 x 72 orientations and refines the lowest node between grid
// points. The magnitude of criterion is the nodal limit, while its sign picks the weighting.
// misfit and curvature may be null. Without a minimum the outputs stay as they were and the code
// is 1.
int QZ_SourceModel::MisfitGridSearch(const MechanismDataPoint* points, int count, float mechanism[3],
                                     double* misfit, double curvature[6], float criterion) const {
    constexpr int ns = 72, nd = 36, nr = 72;
    constexpr double ss = 5.0, ds = 2.5, rs = 5.0;
    const double limit = std::fabs(criterion);
    std::vector<double> grid(static_cast<std::size_t>(ns) * nd * nr, 0.0);
    for (int s = 0; s < ns; ++s)
        for (int d = 0; d < nd; ++d)
            for (int r = 0; r < nr; ++r) {
                double m[3][3];
                MomentTensorFromSource(0, 0, s * ss, d * ds, r * rs, m);
                double N = 0.0, D = 0.0;
                for (int k = 0; k < count; ++k) {
                    const MechanismDataPoint& p = points[k];
                    if (!IsRatioPoint(p)) {
                        const double a = PointRadiation(m, p, PhaseKind(p));
                        if (std::fabs(a) < limit)
                            continue;
                        double w;
                        // Unless criterion is clearly negative, one P polarity outweighs thousands
                        // of others: two P readings, one contradicted, and a fitting S reading
                        // give 20000 / 40001, about 0.5. Otherwise the size of the value weighs,
                        // so 1000 counts 3.
                        if (criterion > -0.001f)
                            w = p.phase == 'P' ? 20000.0 : 1.0;
                        else
                            w = std::log10(std::fabs(p.value));
                        N += w * (a * Sign(p.polarity) < 0 ? 1.0 : 0.0);
                        D += w;
                    } else {
                        // The value is the log10 ratio, as the source-parameter search reads it (a ratio
                        // near 1 is a value near 0, no point to pass over).
                        const double predicted =
                            std::log10(std::fabs(PointRadiation(m, p, 3) / PointRadiation(m, p, 1)));
                        // If only P or only SH is nodal the logarithm is infinite, and the cap of
                        // 2 bounds what one ratio can add. A predicted 1.0 against a value of 0.3
                        // adds 1.4 to N and 2 to D.
                        const double difference = std::fabs(predicted - p.value);
                        // A nodal direction (0 / 0) counts as the largest penalty.
                        const double penalty = std::isnan(difference) ? 2.0 : std::min(difference, 2.0);
                        N += 2.0 * penalty;
                        D += 2.0;
                    }
                }
                // Rake runs fastest and strike slowest, which is why the volume writer and the
                // minimum search get the sizes as nr, nd, ns. Dividing by D keeps orientations
                // comparable although each may pass over different nodal readings.
                grid[(static_cast<std::size_t>(s) * nd + d) * nr + r] = D != 0.0 ? N / D : 0.0;
            }

    if (!misfitVolumePath.empty()) {
        std::vector<std::int16_t> samples(grid.size());
        for (std::size_t i = 0; i < grid.size(); ++i)
            samples[i] = ScaledSample(grid[i], 10000.0f);
        WriteVolumeShorts(misfitVolumePath, samples.data(), nr, nd, ns);
    }

    double refined[9] = {};
    // minimaCount must start at 0, because FindGridMinima3D leaves it untouched when it finds
    // nothing.
    int code = 1, minimaCount = 0, minima[10] = {};
    const double value = FindGridMinima3D(grid.data(), nr, nd, ns, refined, code, minimaCount, minima);
    if (minimaCount == 0)
        return code;
    if (misfit)
        *misfit = value;
    // The grid's x, y and z are rake, dip and strike, so positions and second derivatives are read
    // in swapped order. Positions are fractional cells: 10.4 along z is a strike of 52 degrees.
    mechanism[0] = static_cast<float>(ss * refined[2]);
    mechanism[1] = static_cast<float>(ds * refined[1]);
    mechanism[2] = static_cast<float>(rs * refined[0]);
    if (curvature) {
        curvature[0] = refined[5] / (ss * ss);
        curvature[1] = refined[4] / (ds * ds);
        curvature[2] = refined[3] / (rs * rs);
        curvature[3] = refined[8] / (ss * ds);
        curvature[4] = refined[7] / (ss * rs);
        curvature[5] = refined[6] / (ds * rs);
    }
    return code;
}

// Sets up three ranges and a coarse orientation grid for the nested search. The caller's ranges
// are overwritten and return the fitted values and errors. Slot 0 is the magnitude; slots 1 and 2
// become the first two arguments of MomentTensorFromSource.
MechanismResult& QZ_SourceModel::SourceParameterSearch(MechanismResult& result,
                                                       const MechanismDataPoint* points, int count,
                                                       SourceParameterRange ranges[3], float magnitudeFrom,
                                                       float magnitudeTo) const {
    const float bounds[3][3] = {{magnitudeFrom, magnitudeTo, 0.1f}, {-1.0f, 1.0f, 0.1f}, {-0.5f, 0.5f, 0.1f}};
    for (int p = 0; p < 3; ++p) {
        ranges[p].minimum = bounds[p][0];
        ranges[p].maximum = bounds[p][1];
        ranges[p].step = bounds[p][2];
        ranges[p].value = 0.5f * (bounds[p][0] + bounds[p][1]);
        ranges[p].error = 0.0f;
    }
    MechanismGrid grid;
    grid.strikeStart = 0.0f;
    grid.strikeStep = 10.0f;
    // Both ends are included: 360 / 10 gives 36 intervals and 37 strikes, and 90 / 5 gives 19
    // dips. The rake has the single value 180, so there are 703 cells and the refinement cannot
    // move the rake.
    grid.strikeCount = static_cast<int>(std::floor(360.0 / 10.0 + 0.5)) + 1;
    grid.dipStart = 0.0f;
    grid.dipStep = 5.0f;
    grid.dipCount = static_cast<int>(std::floor(90.0 / 5.0 + 0.5)) + 1;
    grid.rakeStart = 180.0f;
    grid.rakeStep = 10.0f;
    grid.rakeCount = 1;
    grid.cells.assign(static_cast<std::size_t>(grid.strikeCount) * grid.dipCount * grid.rakeCount, 0.0);
    result = NestedParameterSearch(3, points, count, ranges, grid, false);
    return result;
}

// Levels 3, 2 and 1 each walk one range, and level 0 fits the orientation for the values then set.
// One probe repeats the whole search of the levels beneath, which start from where the previous
// probe left their values. The last call of a level must therefore be made at its chosen value, or
// ranges and grid would describe another probe.
MechanismResult QZ_SourceModel::NestedParameterSearch(int level, const MechanismDataPoint* points, int count,
                                                      SourceParameterRange ranges[3], MechanismGrid& grid,
                                                      bool refine) const {
    if (level > 0) {
        SourceParameterRange& r = ranges[level - 1];
        r.error = 0.0f;
        // A step this small marks a fixed parameter: it keeps its value with error 0.
        if (r.step <= 0.001f)
            return NestedParameterSearch(level - 1, points, count, ranges, grid, true);
        float h = r.step;
        MechanismResult current = NestedParameterSearch(level - 1, points, count, ranges, grid, false);
        r.value += h;
        MechanismResult next = NestedParameterSearch(level - 1, points, count, ranges, grid, false);
        // The first step went uphill, so the walk turns round. After the swap next is the starting
        // point again and r.value is moved back to match; as next is now the lower one, the loop
        // runs at least once.
        if (current.misfit < next.misfit) {
            h = -h;
            std::swap(current, next);
            r.value += h;
        }
        // The value always sits at next's place, current one step behind, previous two.
        MechanismResult previous = next;
        while (next.misfit < current.misfit) {
            previous = current;
            current = next;
            r.value += h;
            // Nothing is evaluated outside the range. Copying the misfit from two steps back ends
            // the loop and makes the parabola symmetric, which puts its vertex on current.
            if (r.value < r.minimum || r.value > r.maximum)
                next.misfit = previous.misfit;
            else
                next = NestedParameterSearch(level - 1, points, count, ranges, grid, false);
        }
        const double fm = previous.misfit, f0 = current.misfit, fp = next.misfit;
        const double curvature = fp + fm - 2.0 * f0;
        if (curvature > 0.0 && std::isfinite(curvature)) {
            // The parabola runs through three points spaced h, with current at r.value - h. For h
            // = 0.1 and misfits 5, 1, 2 the curvature is 5, the vertex lies 0.03 past current and
            // the error is 0.02 / 5 = 0.004.
            r.error = static_cast<float>(2.0 * h * h / curvature);
            r.value = static_cast<float>(r.value - ((fp - fm) * 0.5 * h / curvature + h));
        } else {
            // A flat misfit has no vertex: keep the best place, the whole range equally good.
            r.value -= h;
            r.error = 0.5f * (r.maximum - r.minimum);
        }
        return NestedParameterSearch(level - 1, points, count, ranges, grid, true);
    }

    MechanismResult result;
    // One unit of magnitude multiplies amplitudes by 10^1.5, about 31.6. The factor cancels in a
    // ratio but still counts in the nodal tests, which compare scaled radiation with 0.0001.
    const double scale = std::pow(10.0, 1.5 * ranges[0].value);
    double best = std::numeric_limits<double>::max();
    const std::size_t cells = static_cast<std::size_t>(grid.strikeCount) * grid.dipCount * grid.rakeCount;
    if (grid.cells.size() < cells || cells == 0)
        return result;
    for (int ir = 0; ir < grid.rakeCount; ++ir)
        for (int id = 0; id < grid.dipCount; ++id)
            for (int is = 0; is < grid.strikeCount; ++is) {
                const float strike_ = is * grid.strikeStep + grid.strikeStart;
                const float dip_ = id * grid.dipStep + grid.dipStart;
                const float rake_ = ir * grid.rakeStep + grid.rakeStart;
                double m[3][3];
                MomentTensorFromSource(ranges[1].value, ranges[2].value, strike_, dip_, rake_, m);
                double e = 0.0;
                for (int k = 0; k < count; ++k) {
                    const MechanismDataPoint& p = points[k];
                    if (p.phase == 'S' && IsRatioPoint(p)) {
                        const double P = scale * PointRadiation(m, p, 1);
                        const double SH = scale * PointRadiation(m, p, 3);
                        // Nodal tests on magnitudes: a dilatational P is no nodal P.
                        const double predicted = std::fabs(P) < 0.0001    ? 4.0
                                                 : std::fabs(SH) < 0.0001 ? -2.0
                                                                          : std::log10(std::fabs(SH / P));
                        e += (p.value - predicted) * (p.value - predicted);
                    } else {
                        const float a = static_cast<float>(scale * PointRadiation(m, p, PhaseKind(p)));
                        e += (p.value - a) * static_cast<double>(p.value - a);
                        // A wrong first motion costs the squared amplitude on top of the residual:
                        // value 2, a = -1 and polarity 1 give 9 + 1 = 10.
                        if (Sign(a) * p.polarity < 0)
                            e += static_cast<double>(a) * a;
                    }
                }
                grid.cells[(static_cast<std::size_t>(ir) * grid.dipCount + id) * grid.strikeCount + is] = e;
                if (e < best) {
                    best = e;
                    result.strike = strike_;
                    result.dip = dip_;
                    result.rake = rake_;
                    result.misfit = e;
                }
            }
    if (!refine)
        return result;
    double refined[9] = {};
    int code = 1, minimaCount = 0, minima[10] = {};
    const double value = FindGridMinima3D(grid.cells.data(), grid.strikeCount, grid.dipCount, grid.rakeCount,
                                          refined, code, minimaCount, minima);
    if (minimaCount == 0)
        return result;
    result.misfit = value;
    // Here strike runs fastest, so x, y, z are strike, dip, rake and nothing is reordered, unlike
    // in MisfitGridSearch; the curvature order comes out the same in both.
    result.strike = static_cast<float>(grid.strikeStep * refined[0] + grid.strikeStart);
    result.dip = static_cast<float>(grid.dipStep * refined[1] + grid.dipStart);
    result.rake = static_cast<float>(grid.rakeStep * refined[2] + grid.rakeStart);
    const double ss = grid.strikeStep, ds = grid.dipStep, rs = grid.rakeStep;
    result.curvature[0] = refined[3] / (ss * ss);
    result.curvature[1] = refined[4] / (ds * ds);
    result.curvature[2] = refined[5] / (rs * rs);
    result.curvature[3] = refined[6] / (ss * ds);
    result.curvature[4] = refined[7] / (ss * rs);
    result.curvature[5] = refined[8] / (ds * rs);
    result.minimaCount = minimaCount;
    std::copy(minima, minima + 10, result.minima);
    result.neighbourCode = code;
    return result;
}
