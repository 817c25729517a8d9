// Hypocentre location from the picks of the current record: weighted Geiger passes for a cylinder, a
// block and a block with one horizontal coordinate fixed, with channel rejection and re-admission;
// the coarse grid start; the direct method for six sensors on opposite faces.
#include "ae/ae_hypo.h"

#include "core/linalg.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr float kSolveTolerance = 1e-5f;

struct Unknowns {
    double x = 0, y = 0, z = 0, t0 = 0;
};

} // namespace

void CAEHypo::TakeVelocity(const float* velocity) {
    if (velocity != nullptr) {
        current_.velocity = {velocity[0], velocity[1], velocity[2]};
    } else if (velocityOverride_.x >= 0.1) {
        current_.velocity = {static_cast<float>(velocityOverride_.x), static_cast<float>(velocityOverride_.y),
                             static_cast<float>(velocityOverride_.z)};
    } else {
        UpdateEventVelocity();
    }
}

double CAEHypo::Jitter(double halfWidth) {
    return -halfWidth + 2.0 * halfWidth * random_.Next() / 32768.0;
}

float CAEHypo::EllipticTime(int j, double x, double y, double z, float addDistance) const {
    const Point3D& s = sensors_.positions[current_.order[j]];
    const double dx = x - s.x, dy = y - s.y, dz = z - s.z;
    const double c2 = dx * dx + dy * dy;
    const double d = std::sqrt(c2 + dz * dz) + addDistance;
    const double vh = current_.velocity.x, vz = current_.velocity.z;
    const double V = std::sqrt(vh * vh * c2 + vz * vz * dz * dz) / d;
    return static_cast<float>(d / V);
}

float CAEHypo::TravelTimeElliptic(int j) const {
    return EllipticTime(j, current_.x, current_.y, current_.z, 1e-5f);
}

void CAEHypo::TravelTimeCylinder(int j, float& T, float& tx, float& ty, float& tz) const {
    const Point3D& s = sensors_.positions[current_.order[j]];
    const double dx = current_.x - s.x, dy = current_.y - s.y, dz = current_.z - s.z;
    const double vh = current_.velocity.x, vz = current_.velocity.z;
    const double L = sensors_.length;
    const double c = std::sqrt(dx * dx + dy * dy) + 0.001;
    if (std::fabs(s.z) <= L / 2) {
        const double d = std::sqrt(c * c + dz * dz) + 0.001;
        const double V = std::sqrt(vz * vz * dz * dz + vh * vh * c * c) / d;
        T = static_cast<float>(d / V);
        tx = static_cast<float>(dx / (d * V) * (2 - vh * vh / (V * V)));
        ty = static_cast<float>(dy / (d * V) * (2 - vh * vh / (V * V)));
        tz = static_cast<float>(dz / (d * V) * (2 - vz * vz / (V * V)));
        return;
    }
    // Beyond an end face: the ray crosses the face where the travel time is stationary.
    const double ve = sensors_.endPieceVelocity;
    const double t = std::fabs(s.z) - L / 2;
    const double w = s.z < 0 ? current_.z + L / 2 : current_.z - L / 2;
    double lo = 0, hi = c, E = 0, P = 0, Q = 0, V = 0;
    auto evaluate = [&](double e) {
        E = e;
        P = std::sqrt(E * E + t * t);
        Q = std::sqrt((E - c) * (E - c) + w * w);
        V = std::sqrt(w * w * vz * vz + (E - c) * (E - c) * vh * vh) / Q;
        return (E - c) / (Q * V) * (2 - vh * vh / (V * V)) + E / (P * ve);
    };
    evaluate((lo + hi) / 2);
    while (hi - lo > 0.1) {
        const double H = evaluate((lo + hi) / 2);
        if (H == 0)
            break;
        if (H > 0)
            hi = E;
        else
            lo = E;
    }
    T = static_cast<float>(Q / V + P / ve);
    tx = static_cast<float>(dx * (1 - E / c) / (Q * V) * (2 - vh * vh / (V * V)));
    ty = static_cast<float>(dy * (1 - E / c) / (Q * V) * (2 - vh * vh / (V * V)));
    tz = static_cast<float>(w / (Q * V) * (2 - vz * vz / (V * V)));
}

void CAEHypo::TravelTimeBox(int j, float& T, float& tx, float& ty, float& tz) const {
    const Point3D& s = sensors_.positions[current_.order[j]];
    const double dx = current_.x - s.x, dy = current_.y - s.y, dz = current_.z - s.z;
    const double vh = current_.velocity.x, vy = current_.velocity.y, vz = current_.velocity.z;
    const double r = std::sqrt(dx * dx + dy * dy + dz * dz) + 0.001;
    const double V = std::sqrt(vh * vh * dx * dx + vy * vy * dy * dy + vz * vz * dz * dz) / r;
    T = static_cast<float>(r / V);
    tx = static_cast<float>(dx / (r * V) * (2 - vh * vh / (V * V)));
    ty = static_cast<float>(dy / (r * V) * (2 - vy * vy / (V * V)));
    tz = static_cast<float>(dz / (r * V) * (2 - vz * vz / (V * V)));
}

void CAEHypo::TravelTimeFixedY(int j, float& T, float& tx, float& tz) const {
    const Point3D& s = sensors_.positions[current_.order[j]];
    const double dx = current_.x - s.x, dy = current_.y - s.y, dz = current_.z - s.z;
    const double vh = current_.velocity.x, vz = current_.velocity.z;
    const double c = std::sqrt(dx * dx + dy * dy) + 0.001;
    const double d = std::sqrt(c * c + dz * dz) + 0.001;
    const double V = std::sqrt(vz * vz * dz * dz + vh * vh * c * c) / d;
    T = static_cast<float>(d / V);
    tx = static_cast<float>(dx / (d * V) * (2 - vh * vh / (V * V)));
    tz = static_cast<float>(dz / (d * V) * (2 - vz * vz / (V * V)));
}

void CAEHypo::TravelTimeFixedX(int j, float& T, float& ty, float& tz) const {
    const Point3D& s = sensors_.positions[current_.order[j]];
    const double dy = current_.y - s.y, dz = current_.z - s.z;
    const double vy = current_.velocity.y, vz = current_.velocity.z;
    const double c = std::fabs(dy) + 0.001;
    const double d = std::sqrt(c * c + dz * dz) + 0.001;
    const double V = std::sqrt(vz * vz * dz * dz + vy * vy * c * c) / d;
    T = static_cast<float>(d / V);
    ty = static_cast<float>(dy / (d * V) * (2 - vy * vy / (V * V)));
    tz = static_cast<float>(dz / (d * V) * (2 - vz * vz / (V * V)));
}

int CAEHypo::Locate(float* residuals, int reference) {
    const LocationOptions& o = locationOptions_;
    if (o.mode == 3 || o.mode == 5)
        return LocateGridSearch(residuals);
    if (o.mode == 8)
        return LocateOnFaults(residuals);
    if (sensors_.shape <= 0)
        return LocateCylinder(residuals, nullptr, reference);
    if (o.xFixed)
        return LocateFixedX(residuals, nullptr, o.fixedX);
    if (o.yFixed)
        return LocateFixedY(residuals, nullptr, o.fixedY);
    return LocateBox(residuals, nullptr);
}

int CAEHypo::LocateCurrent() {
    float residuals[kAeMaxChannels] = {};
    return Locate(residuals, -1);
}

int CAEHypo::LocateCylinder(float* residuals, const float* velocity, int reference) {
    return Iterate(Method::Cylinder, residuals, velocity, reference, 0.0f);
}

int CAEHypo::LocateBox(float* residuals, const float* velocity) {
    return Iterate(Method::Box, residuals, velocity, -1, 0.0f);
}

int CAEHypo::LocateFixedX(float* residuals, const float* velocity, float X) {
    return Iterate(Method::FixedX, residuals, velocity, -1, X);
}

int CAEHypo::LocateFixedY(float* residuals, const float* velocity, float Y) {
    return Iterate(Method::FixedY, residuals, velocity, -1, Y);
}

int CAEHypo::CoarseGridStart(int n, const float* weights) {
    const LocationOptions& o = locationOptions_;
    const double h = o.hDim;
    const double a = sensors_.sizeX, b = sensors_.sizeY, L = sensors_.length;
    const int nx = std::max(o.nx, 1), ny = std::max(o.ny, 1), nz = std::max(o.nz, 1);
    const double dx = 2 * a * h / nx, dy = 2 * b * h / ny, dz = 2 * L * h / nz;
    double sw = 0;
    for (int j = 0; j < n; ++j)
        sw += weights[current_.order[j]];
    if (!(sw > 0))
        sw = 1;
    double best = 1e10;
    std::vector<double> lag(n);
    for (int i = 0; i < nx; ++i)
        for (int jj = 0; jj < ny; ++jj)
            for (int k = 0; k < nz; ++k) {
                const double x = -a * h + (i + 0.5) * dx, y = -b * h + (jj + 0.5) * dy,
                             z = -L * h + (k + 0.5) * dz;
                double st = 0;
                for (int j = 0; j < n; ++j) {
                    lag[j] = current_.arrival[j] - EllipticTime(j, x, y, z, 0.0f);
                    st += lag[j] * weights[current_.order[j]];
                }
                const double t0 = st / sw;
                double cost = 0;
                for (int j = 0; j < n; ++j)
                    cost += (lag[j] - t0) * (lag[j] - t0) * weights[current_.order[j]];
                if (cost < best) {
                    best = cost;
                    current_.x = static_cast<float>(x);
                    current_.y = static_cast<float>(y);
                    current_.z = static_cast<float>(z);
                    current_.t0 = static_cast<float>(t0);
                }
            }
    current_.x = static_cast<float>(current_.x + Jitter(dx / 2));
    current_.y = static_cast<float>(current_.y + Jitter(dy / 2));
    current_.z = static_cast<float>(current_.z + Jitter(dz / 2));
    return 1;
}

int CAEHypo::Iterate(Method method, float* residuals, const float* velocity, int reference,
                     float fixedValue) {
    const LocationOptions& o = locationOptions_;
    AEEventRecord& r = current_;
    const int C = std::min(sensors_.channelCount, kAeMaxChannels);
    const double D = sensors_.largestSize, a = sensors_.sizeX, b = sensors_.sizeY, L = sensors_.length;
    const bool fixed = method == Method::FixedX || method == Method::FixedY;
    const int k = fixed ? 2 : 3;
    struct Rule {
        int fewest, passMinimum, K;
    };
    const Rule rule = method == Method::Cylinder ? Rule{1, 5, 250}
                      : method == Method::Box    ? Rule{4, 1, 50}
                      : method == Method::FixedY ? Rule{1, 3, 50}
                                                 : Rule{1, 5, 50};
    bool& latch = method == Method::Cylinder ? latches_.cylinder
                  : method == Method::Box    ? latches_.box
                  : method == Method::FixedY ? latches_.fixedY
                                             : latches_.fixedX;

    TakeVelocity(velocity);
    float weights[kAeMaxChannels] = {};
    ComputeChannelWeights(weights);
    int n = CompactByQuality(o.minQuality);
    if (n < rule.fewest) {
        r.M = 0;
        return 0;
    }
    auto w = [&](int j) { return static_cast<double>(weights[r.order[j]]); };
    auto weightedT0 = [&](int count) {
        double st = 0, sw = 0;
        for (int j = 0; j < count; ++j) {
            st += (r.arrival[j] - EllipticTime(j, r.x, r.y, r.z, 0.0f)) * w(j);
            sw += w(j);
        }
        return sw > 0 ? st / sw : 0.0;
    };
    auto setPosition = [&](const Unknowns& u) {
        r.x = static_cast<float>(u.x);
        r.y = static_cast<float>(u.y);
        r.z = static_cast<float>(u.z);
        r.t0 = static_cast<float>(u.t0);
    };
    auto earliest = [&](int count) {
        int index = 0;
        FindSmallest(r.arrival, count, index);
        return index;
    };

    // ---- the start ----
    const bool coarse = !fixed && o.mode % 10 == 3;
    if (coarse) {
        CoarseGridStart(n, weights);
        r.M = static_cast<std::int8_t>(n);
        if (n < o.np)
            return 1;
    } else if (method == Method::Cylinder) {
        int ref = reference;
        double tr = 0;
        if (ref < 0) {
            ref = earliest(n);
            tr = r.arrival[ref];
        } else {
            tr = residuals[ref];
        }
        const Point3D& s = sensors_.positions[r.order[ref]];
        Unknowns u = std::fabs(s.z) <= L / 2 || n < 2 ? Unknowns{0.9 * s.x, 0.9 * s.y, s.z, tr - 1.0}
                                                      : Unknowns{0, 0, s.z > 0 ? L / 2 : -L / 2, tr - 3.0};
        if (n > 6) {
            const double v = (r.velocity.x + r.velocity.z) / 2;
            std::vector<float> A(static_cast<std::size_t>(n) * 5), rhs(n), work(n), x(5);
            for (int j = 0; j < n; ++j) {
                const Point3D& p = sensors_.positions[r.order[j]];
                const double t = r.arrival[j];
                A[0 * n + j] = static_cast<float>(-2 * p.x);
                A[1 * n + j] = static_cast<float>(-2 * p.y);
                A[2 * n + j] = static_cast<float>(-2 * p.z);
                A[3 * n + j] = static_cast<float>(2 * t * v * v);
                A[4 * n + j] = 1.0f;
                rhs[j] = static_cast<float>(t * t * v * v - (p.x * p.x + p.y * p.y + p.z * p.z));
            }
            if (SolveLeastSquaresFlat(A.data(), x.data(), rhs.data(), n, 5, kSolveTolerance, work.data()))
                u = {x[0], x[1], x[2], x[3]};
        }
        if (u.x * u.x + u.y * u.y > 0.64 * D * D || std::fabs(u.z) > 0.8 * L)
            u = {};
        setPosition(u);
        r.t0 = static_cast<float>(weightedT0(n));
    } else if (method == Method::Box) {
        setPosition({});
        r.t0 = static_cast<float>(weightedT0(n));
    } else {
        setPosition({method == Method::FixedX ? fixedValue : 0.0, method == Method::FixedY ? fixedValue : 0.0,
                     0.0, r.arrival[earliest(n)] - 1.0});
    }
    const Unknowns start{r.x, r.y, r.z, r.t0};

    auto travel = [&](int j, float* row) {
        float T = 0;
        switch (method) {
        case Method::Cylinder:
            TravelTimeCylinder(j, T, row[0], row[1], row[2]);
            break;
        case Method::Box:
            TravelTimeBox(j, T, row[0], row[1], row[2]);
            break;
        case Method::FixedY:
            TravelTimeFixedY(j, T, row[0], row[1]);
            break;
        case Method::FixedX:
            TravelTimeFixedX(j, T, row[0], row[1]);
            break;
        }
        return T;
    };
    auto residualAt = [&](int j) {
        float row[3];
        return r.arrival[j] - r.t0 - travel(j, row);
    };
    auto outside = [&](double inner) {
        switch (method) {
        case Method::Cylinder:
            return r.x * r.x + r.y * r.y > inner * inner * D * D ||
                   std::fabs(r.z) > (inner == 0.6 ? 0.7 : 0.8) * L;
        case Method::Box:
            return std::fabs(r.x) > 0.75 * a || std::fabs(r.y) > 0.75 * b || std::fabs(r.z) > 0.75 * L;
        case Method::FixedY:
            return std::fabs(r.x) > 0.6 * a || std::fabs(r.z) > 0.6 * L;
        case Method::FixedX:
            return std::fabs(r.y) > 0.6 * b || std::fabs(r.z) > 0.6 * L;
        }
        return false;
    };
    auto drop = [&](int j) {
        SwapSlots(j, n - 1);
        std::swap(residuals[j], residuals[n - 1]);
        --n;
    };
    auto dropSmallestQuality = [&]() {
        int index = 0;
        FindSmallest(r.quality, n, index);
        drop(index);
    };

    std::vector<float> A, rhs, work, rows;
    bool retry = false, readmitted = false;
    int passes = 0;
    while (true) {
        if (++passes > 50)
            n = 0;
        if (n < rule.passMinimum) {
            if (fixed) {
                setPosition(start);
                r.M = 1;
                return 1;
            }
            r.M = method == Method::Cylinder ? static_cast<std::int8_t>(std::max(n, 0)) : 0;
            return 0;
        }
        if (method == Method::Box)
            setPosition(start);

        double limit = 0;
        bool check = false;
        double stepSize = 0;
        bool restart = false;
        for (int it = 0; it < rule.K && !check && !restart; ++it) {
            A.assign(static_cast<std::size_t>(n) * k, 0.0f);
            rhs.assign(n, 0.0f);
            work.assign(n, 0.0f);
            rows.assign(static_cast<std::size_t>(n) * k, 0.0f);
            double sw = 0, meanRow[3] = {}, meanB = 0;
            for (int j = 0; j < n; ++j) {
                float row[3] = {};
                const float T = travel(j, row);
                const double res = r.arrival[j] - r.t0 - T;
                residuals[j] = static_cast<float>(res);
                for (int e = 0; e < k; ++e) {
                    rows[j * k + e] = static_cast<float>(row[e] * w(j));
                    meanRow[e] += rows[j * k + e];
                }
                rhs[j] = static_cast<float>(res * w(j));
                meanB += rhs[j];
                sw += w(j);
            }
            if (!(sw > 0))
                sw = 1;
            for (int e = 0; e < k; ++e)
                meanRow[e] /= sw;
            meanB /= sw;
            for (int j = 0; j < n; ++j) {
                for (int e = 0; e < k; ++e)
                    A[e * n + j] = static_cast<float>((rows[j * k + e] - meanRow[e]) * w(j));
                rhs[j] = static_cast<float>((rhs[j] - meanB) * w(j));
            }
            float s[3] = {};
            // A rank failure gives no step: the pass then ends as converged.
            if (n < k || !SolveLeastSquaresFlat(A.data(), s, rhs.data(), n, k, kSolveTolerance, work.data()))
                s[0] = s[1] = s[2] = 0;
            double dt0 = meanB;
            for (int e = 0; e < k; ++e)
                dt0 -= meanRow[e] * s[e];
            if (method == Method::FixedY) {
                r.x += s[0];
                r.z += s[1];
            } else if (method == Method::FixedX) {
                r.y += s[0];
                r.z += s[1];
            } else {
                r.x += s[0];
                r.y += s[1];
                r.z += s[2];
            }
            r.t0 = static_cast<float>(r.t0 + dt0);
            stepSize = std::sqrt(static_cast<double>(s[0]) * s[0] + s[1] * s[1] + s[2] * s[2]);
            const bool testBounds = method != Method::Box || it >= 6;
            if (testBounds && outside(0.8)) {
                setPosition(start);
                if (method == Method::Cylinder) {
                    limit = retry ? 0 : o.residualLimit;
                    check = true;
                } else {
                    retry = false;
                    dropSmallestQuality();
                    restart = true;
                }
                break;
            }
            if (stepSize < 0.0001) {
                limit = retry ? 0 : o.residualLimit;
                check = true;
            }
        }
        if (restart)
            continue;
        if (!check) {
            if (stepSize < 0.1) {
                limit = 0;
            } else if (!retry) {
                retry = true;
                continue;
            } else {
                retry = false;
                dropSmallestQuality();
                continue;
            }
        }

        // Residual check: the largest residual in size.
        int lowIndex = 0, highIndex = 0;
        float low = 0, high = 0;
        FindExtremes(residuals, n, lowIndex, low, highIndex, high);
        const int worst = std::fabs(low) > std::fabs(high) ? lowIndex : highIndex;
        if (std::fabs(residuals[worst]) > limit) {
            drop(worst);
            retry = false;
            continue;
        }

        if (!readmitted) {
            bool any = false;
            for (int j = n; j < C; ++j) {
                const float res = residualAt(j);
                if (std::fabs(res) <= limit && !(r.quality[j] < o.minQuality)) {
                    SwapSlots(j, n);
                    residuals[n] = res;
                    ++n;
                    any = true;
                }
            }
            if (any) {
                readmitted = true;
                continue;
            }
        }

        if (outside(0.6)) {
            setPosition(start);
            if (!latch) {
                drop(earliest(n));
                latch = true;
            } else {
                retry = false;
                dropSmallestQuality();
            }
            continue;
        }

        for (int j = n; j < C; ++j)
            residuals[j] = residualAt(j);
        r.M = static_cast<std::int8_t>(n);
        return 1;
    }
}

int CAEHypo::LocateByOppositePairs(float* out) {
    AEEventRecord& r = current_;
    UpdateEventVelocity();
    float weights[kAeMaxChannels] = {};
    ComputeChannelWeights(weights);
    for (int c = 0; c < 6; ++c)
        if (!(weights[c] >= 0.5f)) {
            r.M = 0;
            return 0;
        }
    const double vx = r.velocity.x, vy = r.velocity.y, vz = r.velocity.z;
    const double a = sensors_.sizeX, b = sensors_.sizeY, L = sensors_.length;
    const double* p = nullptr;
    double t[6];
    for (int k = 0; k < 6; ++k)
        t[k] = r.arrival[k];
    p = t;
    // Slot 0 of each pair faces the positive end of its axis: p1 - p0 grows with the coordinate.
    const double x = (p[1] - p[0]) * vx / 2, y = (p[3] - p[2]) * vy / 2, z = (p[5] - p[4]) * vz / 2;
    if (std::fabs(x) > a / 2 || std::fabs(y) > b / 2 || std::fabs(z) > L / 2) {
        r.M = 0;
        return 0;
    }
    r.x = static_cast<float>(x);
    r.y = static_cast<float>(y);
    r.z = static_cast<float>(z);
    out[0] = static_cast<float>((a / 2 - x) / vx);
    out[1] = static_cast<float>((a / 2 + x) / vx);
    out[2] = static_cast<float>((b / 2 - y) / vy);
    out[3] = static_cast<float>((b / 2 + y) / vy);
    out[4] = static_cast<float>((L / 2 - z) / vz);
    out[5] = static_cast<float>((L / 2 + z) / vz);
    r.t0 = static_cast<float>(((p[1] - out[1]) + (p[3] - out[3]) + (p[5] - out[5])) / 3);
    r.M = 6;
    return 1;
}
