// The searching location modes: the weighted travel-time misfit on a regular grid over the specimen
// (refined by FindGridMinima3D) and on the vertical planes of the fault traces.
#include "ae/ae_hypo.h"
#include "ae/grid_minima.h"

#include "core/array_alloc.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

// Follows the cycles of the permutation: each exchange brings the channel found in slot j to its
// own slot, so the while loop ends once slot j holds channel j. Order {2, 0, 1} becomes {1, 0, 2}
// after the first exchange and {0, 1, 2} after the second.
void CAEHypo::RestoreIdentityOrder() {
    const int C = std::min(sensors_.channelCount, kAeMaxChannels);
    // Put every slot back under its own channel; an order that is no permutation is simply renumbered.
    bool seen[kAeMaxChannels] = {};
    // A channel out of range or seen twice would send the exchanges outside the arrays or keep
    // them from ending, so they run for a true permutation only.
    bool permutation = true;
    for (int j = 0; j < C; ++j) {
        const int c = current_.order[j];
        if (c < 0 || c >= C || seen[c])
            permutation = false;
        else
            seen[c] = true;
    }
    if (permutation)
        for (int j = 0; j < C; ++j)
            while (current_.order[j] != j) {
                const int c = current_.order[j];
                SwapSlots(j, c);
                std::swap(current_.travelTime[j], current_.travelTime[c]);
            }
    for (int j = 0; j < C; ++j)
        current_.order[j] = static_cast<std::int8_t>(j);
}

// Costs the centre of each cell, then puts the event into the cell of the refined minimum. Returns
// 1 on success; with fewer than four usable channels, an empty grid axis or no memory it returns 0
// with M at 0.
int CAEHypo::LocateGridSearch(float* residuals) {
    const LocationOptions& o = locationOptions_;
    AEEventRecord& r = current_;
    const int C = std::min(sensors_.channelCount, kAeMaxChannels);
    UpdateEventVelocity();
    float weights[kAeMaxChannels] = {};
    ComputeChannelWeights(weights);
    const int n = CompactByQuality(o.minQuality);
    const int nx = o.nx, ny = o.ny, nz = o.nz;
    if (n < 4 || nx < 1 || ny < 1 || nz < 1) {
        r.M = 0;
        return 0;
    }
    // Allocated as [nz][ny][nx], so that grid[0][0] starts the block with x fastest that
    // FindGridMinima3D reads.
    double*** grid = AllocDouble3D(nz, ny, nx);
    if (grid == nullptr) {
        r.M = 0;
        return 0;
    }
    const double h = o.hDim, a = sensors_.sizeX, b = sensors_.sizeY, L = sensors_.length;
    // The grid spans -a h to a h: a = 50, h = 0.6 and nx = 10 give cells 6 wide with centres from
    // -27 to 27.
    const double dx = 2 * a * h / nx, dy = 2 * b * h / ny, dz = 2 * L * h / nz;
    std::vector<double> w(n);
    double sum = 0;
    for (int j = 0; j < n; ++j)
        sum += w[j] = weights[r.order[j]];
    const double W = sum > 0 ? 1.0 / sum : 0.0;
    // Cells are independent; the result does not depend on how they are shared out.
#pragma omp parallel for collapse(2) schedule(static)
    for (int k = 0; k < nz; ++k)
        for (int jj = 0; jj < ny; ++jj) {
            // Declared inside the shared loop, so that no two threads write the same lags.
            std::vector<double> lag(n);
            for (int i = 0; i < nx; ++i) {
                const double x = -a * h + (i + 0.5) * dx, y = -b * h + (jj + 0.5) * dy,
                             z = -L * h + (k + 0.5) * dz;
                double S = 0;
                for (int j = 0; j < n; ++j) {
                    lag[j] = r.arrival[j] - EllipticTime(j, x, y, z, 0.0f);
                    S += lag[j] * w[j];
                }
                // S W is the weighted mean lag, the best origin time for this cell, so the origin
                // time needs no grid axis. Lags 1, 2 and 3 of equal weight have mean 2 and cost (1
                // + 0 + 1) / 3 = 0.67.
                double cost = 0;
                for (int j = 0; j < n; ++j)
                    cost += (lag[j] - S * W) * (lag[j] - S * W) * w[j] * W;
                grid[k][jj][i] = cost;
            }
        }
    double refined[9] = {};
    int code = 1, count = 0, minima[10];
    const double value = FindGridMinima3D(grid[0][0], nx, ny, nz, refined, code, count, minima);
    FreeArray3D(grid, nz);
    if (value == -1.0 && code == 1) {
        // No local minimum (a grid of equal costs): the centre of the box.
        refined[0] = nx / 2;
        refined[1] = ny / 2;
        refined[2] = nz / 2;
    }
    // Whole indices are cell centres: the refined position belongs to the nearest one.
    const int ci = std::clamp(static_cast<int>(std::lround(refined[0])), 0, nx - 1);
    const int cj = std::clamp(static_cast<int>(std::lround(refined[1])), 0, ny - 1);
    const int ck = std::clamp(static_cast<int>(std::lround(refined[2])), 0, nz - 1);
    r.x = static_cast<float>(-a * h + (ci + 0.5) * dx);
    r.y = static_cast<float>(-b * h + (cj + 0.5) * dy);
    r.z = static_cast<float>(-L * h + (ck + 0.5) * dz);
    // TravelTimeElliptic reads the position just stored, so this origin time belongs to the cell
    // centre; the random shift within the cell follows after it.
    double st = 0;
    for (int j = 0; j < n; ++j)
        st += (r.arrival[j] - TravelTimeElliptic(j)) * w[j];
    r.t0 = static_cast<float>(W * st);
    r.x = static_cast<float>(r.x + Jitter(dx / 2));
    r.y = static_cast<float>(r.y + Jitter(dy / 2));
    r.z = static_cast<float>(r.z + Jitter(dz / 2));
    for (int j = 0; j < C; ++j)
        residuals[j] = r.arrival[j] - r.t0 - TravelTimeElliptic(j);
    r.M = static_cast<std::int8_t>(n);
    return 1;
}

// Tries nodes on the vertical plane of each fault trace and keeps the one of least weighted
// misfit. The identity order comes first because the weights below read quality by slot but are
// stored by channel.
int CAEHypo::LocateOnFaults(float* residuals) {
    const LocationOptions& o = locationOptions_;
    AEEventRecord& r = current_;
    const int C = std::min(sensors_.channelCount, kAeMaxChannels);
    UpdateEventVelocity();
    RestoreIdentityOrder();
    float weights[kAeMaxChannels] = {};
    for (int c = 0; c < C; ++c) {
        // Quality 1 to 10 maps onto 0 to 1, and the weight takes its root: quality 5.5 gives 0.5,
        // then 0.71 times the size of the channel's factor. The negated test also turns a NaN into
        // 0.
        float q = (r.quality[c] - 1.0f) / 9.0f;
        if (!(q > 0.0f))
            q = 0.0f;
        if (q > 1.0f)
            q = 1.0f;
        weights[c] = std::sqrt(q) * std::fabs(sensors_.factors[c]);
    }
    const int n = CompactByQuality(o.minQuality);
    if (n < 4 || !(o.dS > 0) || !(o.dD > 0)) {
        r.M = 0;
        return 0;
    }
    double W = 0;
    for (int j = 0; j < n; ++j)
        W += weights[r.order[j]];
    if (!(W > 0))
        W = 1;
    double best = 1e10;
    std::vector<double> lag(n);
    int first = 0;
    // The start of the next trace is advanced in the loop header, so that a trace skipped by
    // continue still moves it on.
    for (int f = 0; f < std::min(sensors_.faultCount, kAeMaxFaults);
         first += sensors_.faultPointCounts[f], ++f) {
        // A trace needs three points: two along strike and one at its lower end.
        if (sensors_.faultPointCounts[f] < 3 || first + 3 > kAeMaxChannels)
            continue;
        const Point3D& p0 = sensors_.auxPoints[first];
        const Point3D& p1 = sensors_.auxPoints[first + 1];
        const Point3D& p2 = sensors_.auxPoints[first + 2];
        const double l = std::hypot(p1.x - p0.x, p1.y - p0.y);
        // The horizontal unit vector along strike; a trace of no length gets a zero vector and a
        // single column of nodes at p0.
        const double ux = l > 0 ? (p1.x - p0.x) / l : 0, uy = l > 0 ? (p1.y - p0.y) / l : 0;
        const int ns = static_cast<int>(std::ceil(l / o.dS));
        // Depth runs upwards from p2.z towards p1.z. When p1.z lies a whole dD or more below p2.z,
        // nd is negative and the trace yields no node.
        const int nd = static_cast<int>(std::ceil((p1.z - p2.z) / o.dD));
        for (int i = 0; i <= ns; ++i)
            for (int k = 0; k <= nd; ++k) {
                const double s = (i + 0.5) * o.dS;
                const double x = p0.x + s * ux, y = p0.y + s * uy, z = p2.z + (k + 0.5) * o.dD;
                double st = 0;
                for (int j = 0; j < n; ++j) {
                    lag[j] = r.arrival[j] - EllipticTime(j, x, y, z, 1e-5f);
                    st += lag[j] * weights[r.order[j]];
                }
                const double t0 = st / W;
                double cost = 0;
                for (int j = 0; j < n; ++j)
                    cost += (lag[j] - t0) * (lag[j] - t0) * weights[r.order[j]];
                // The cost is not divided by W, a factor common to all nodes that cannot change
                // which one wins. Among equal costs the first node stays.
                if (cost < best) {
                    best = cost;
                    r.x = static_cast<float>(x + Jitter(std::fabs(o.dS * ux) / 2));
                    r.y = static_cast<float>(y + Jitter(std::fabs(o.dS * uy) / 2));
                    r.z = static_cast<float>(z + Jitter(o.dD / 2));
                    r.t0 = static_cast<float>(t0);
                }
            }
    }
    // By slot, the rejected ones beyond n included.
    for (int c = 0; c < C; ++c) {
        r.travelTime[c] = TravelTimeElliptic(c);
        residuals[c] = r.arrival[c] - r.t0 - r.travelTime[c];
    }
    r.M = static_cast<std::int8_t>(n);
    CompactByQualityAndResidual(o.minQuality, o.residualLimit);
    return 1;
}
