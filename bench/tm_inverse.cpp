// The transverse Mercator projection (QZ_GeoProj_UTM, WGS 84, zone 54) forward and inverse over 10^6 points
// of the zone against PROJ's tmerc of the same ellipsoid, scale and false easting (proj_trans_generic over
// the same arrays), in the same run. Each side is timed five times, alternating, and the best time is kept.
// The largest difference between the two inverses is printed beside the ratios.

#include "maps/geo_proj.h"

#include <proj.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kPoints = 1000000;
constexpr int kRounds = 5;

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main() {
    QZ_GeoProj_UTM tm(141.0, 36.0, 54, "WGS 84");
    PJ_CONTEXT* ctx = proj_context_create();
    PJ* pj = proj_create(ctx, "+proj=tmerc +lat_0=0 +lon_0=141 +k=0.9996 +x_0=500 +y_0=0 +ellps=WGS84");
    if (!pj) {
        std::printf("PROJ could not make the projection\n");
        return 1;
    }
    // Points of the zone (3 degrees either side of 141 E, 20 .. 50 N) and their plane coordinates.
    std::vector<float> lon(kPoints), lat(kPoints), x(kPoints), y(kPoints);
    std::uint32_t seed = 7;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double>(seed >> 8) / 16777216.0;
    };
    for (int i = 0; i < kPoints; ++i) {
        lon[i] = static_cast<float>(138.0 + 6.0 * next());
        lat[i] = static_cast<float>(20.0 + 30.0 * next());
        Point2D p;
        tm.Forward(lon[i], lat[i], p);
        x[i] = static_cast<float>(p.x);
        y[i] = static_cast<float>(p.y);
    }
    std::vector<double> ours(2 * static_cast<std::size_t>(kPoints));
    std::vector<double> px(kPoints), py(kPoints);
    double sink = 0.0;
    auto ourForward = [&] {
        Point2D p;
        for (int i = 0; i < kPoints; ++i) {
            tm.Forward(lon[i], lat[i], p);
            ours[2 * i] = p.x;
            ours[2 * i + 1] = p.y;
        }
    };
    auto ourInverse = [&] {
        Point2D g;
        for (int i = 0; i < kPoints; ++i) {
            tm.Inverse(x[i], y[i], g);
            ours[2 * i] = g.x;
            ours[2 * i + 1] = g.y;
        }
    };
    // PROJ takes radians in and gives radians out for a projection alone.
    auto projForward = [&] {
        for (int i = 0; i < kPoints; ++i) {
            px[i] = lon[i] * (M_PI / 180.0);
            py[i] = lat[i] * (M_PI / 180.0);
        }
        proj_trans_generic(pj, PJ_FWD, px.data(), sizeof(double), kPoints, py.data(), sizeof(double), kPoints,
                           nullptr, 0, 0, nullptr, 0, 0);
    };
    auto projInverse = [&] {
        for (int i = 0; i < kPoints; ++i) {
            px[i] = x[i];
            py[i] = y[i];
        }
        proj_trans_generic(pj, PJ_INV, px.data(), sizeof(double), kPoints, py.data(), sizeof(double), kPoints,
                           nullptr, 0, 0, nullptr, 0, 0);
    };
    double best[4] = {1e30, 1e30, 1e30, 1e30};
    for (int r = 0; r < kRounds; ++r) {
        best[0] = std::min(best[0], Seconds(ourForward));
        sink += ours[0];
        best[1] = std::min(best[1], Seconds(projForward));
        best[2] = std::min(best[2], Seconds(ourInverse));
        sink += ours[0];
        best[3] = std::min(best[3], Seconds(projInverse));
    }
    double worst = 0.0;
    ourInverse();
    projInverse();
    for (int i = 0; i < kPoints; ++i) {
        // Our degrees come from radians by 57.29578: compare in radians.
        const double dLon = (ours[2 * i] - 141.0) / 57.29578 - (px[i] - 141.0 * M_PI / 180.0);
        const double dLat = ours[2 * i + 1] / 57.29578 - py[i];
        worst = std::max({worst, std::fabs(dLon), std::fabs(dLat)});
    }
    std::printf("Transverse Mercator, %d points of zone 54 (WGS 84), best of %d\n", kPoints, kRounds);
    std::printf("  forward: ours %8.2f ms  PROJ %8.2f ms  ratio %.2f\n", 1e3 * best[0], 1e3 * best[1],
                best[0] / best[1]);
    std::printf("  inverse: ours %8.2f ms  PROJ %8.2f ms  ratio %.2f\n", 1e3 * best[2], 1e3 * best[3],
                best[2] / best[3]);
    std::printf("  largest difference of the inverses: %.2e rad (%.3f m)%s\n", worst, worst * 6.4e6,
                sink == 0.12345 ? " " : "");
    proj_destroy(pj);
    proj_context_destroy(ctx);
    return 0;
}
