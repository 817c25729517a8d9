// Hypocentre location from the picks of the current record: weighted Geiger passes for a cylinder, a
// block and a block with one horizontal coordinate fixed, with channel rejection and re-admission;
// the coarse grid start; the direct method for six sensors on opposite faces.
#include "ae/ae_hypo.h"

#include "core/linalg.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Shared by the linear start and the Geiger steps, so that both judge a degenerate system alike.
constexpr float kSolveTolerance = 1e-5f;

} // namespace

// An explicit velocity wins, then the override, then the event's own. Only the x component decides
// whether the override is in force, though all three are taken. It must run before any travel
// time, which reads current_.velocity.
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

// A draw of 0 gives -halfWidth and 16384 gives 0; the result stays below halfWidth as long as
// Next() stays below 32768. The callers pass half a cell, which keeps the point in its cell.
double CAEHypo::Jitter(double halfWidth) {
    return -halfWidth + 2.0 * halfWidth * random_.Next() / 32768.0;
}

// j is a slot, and the sensor comes through current_.order. V is the speed along the ray when the
// horizontal and vertical speeds differ: 5 and 6 over 3 across and 4 up give V = sqrt(225 + 576) /
// 5 = 5.66 and a time of 5 / 5.66 = 0.88.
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

// Travel time and its derivatives by source coordinate. T equals d squared over sqrt(vz^2 dz^2 +
// vh^2 c^2), and differentiating that gives the factor 2 - v^2 / V^2, which becomes 1 when the
// speeds are equal. The added 0.001 keeps the divisors c and d above zero for a source at the
// sensor.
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
    // The signed height of the source from the end face that the ray crosses; its sign carries
    // into tz.
    const double w = s.z < 0 ? current_.z + L / 2 : current_.z - L / 2;
    double lo = 0, hi = c, E = 0, P = 0, Q = 0, V = 0;
    // E is the horizontal distance from the sensor to the crossing point, P the path in the end
    // piece and Q the path in the specimen. The return value is the derivative of the total time
    // by E: negative at E = 0, positive at E = c.
    auto evaluate = [&](double e) {
        E = e;
        P = std::sqrt(E * E + t * t);
        Q = std::sqrt((E - c) * (E - c) + w * w);
        V = std::sqrt(w * w * vz * vz + (E - c) * (E - c) * vh * vh) / Q;
        return (E - c) / (Q * V) * (2 - vh * vh / (V * V)) + E / (P * ve);
    };
    // Needed even though the loop evaluates the same point: with c at 0.1 or less the loop does
    // not run, and P, Q and V would stay zero for the divisions below.
    evaluate((lo + hi) / 2);
    while (hi - lo > 0.1) {
        const double H = evaluate((lo + hi) / 2);
        if (H == 0)
            break;
        // A positive slope means the shortest time lies at a smaller E. Halving the interval takes
        // c = 10 down to 0.08 in seven rounds.
        if (H > 0)
            hi = E;
        else
            lo = E;
    }
    T = static_cast<float>(Q / V + P / ve);
    // At the stationary crossing a small shift of E leaves the time unchanged, so the derivatives
    // hold E fixed and take in only the part of the path inside the specimen. The share dx (1 - E
    // / c) is that part's x extent.
    tx = static_cast<float>(dx * (1 - E / c) / (Q * V) * (2 - vh * vh / (V * V)));
    ty = static_cast<float>(dy * (1 - E / c) / (Q * V) * (2 - vh * vh / (V * V)));
    tz = static_cast<float>(w / (Q * V) * (2 - vz * vz / (V * V)));
}

// Like the cylinder's direct ray, but with a speed for each axis, so each derivative carries the
// factor of its own axis.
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

// Leaves out the y derivative, since y is no unknown here, while dy still counts in the distance.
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

// Gives ty and tz in the order in which GeigerStepOf applies its two steps for this method.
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

// The searching modes come before the shape is looked at. A fixed x takes precedence over a fixed
// y, and reference has an effect for the cylinder only. The null velocity leaves the choice to
// TakeVelocity.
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

// For callers that need only the location in current_: the residuals are dropped, and -1 makes the
// earliest arrival the reference.
int CAEHypo::LocateCurrent() {
    float residuals[kAeMaxChannels] = {};
    return Locate(residuals, -1);
}

// With a reference of 0 or more, residuals is an input too: StartCylinder reads the reference time
// from it before the passes overwrite it.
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

// The same cell-centre cost as LocateGridSearch, but only the best cell so far is kept, so no grid
// is stored and nothing is refined. Axis counts below 1 are taken as 1. The result is then moved
// at random within its cell, while t0 remains that of the centre.
int CAEHypo::CoarseGridStart(int n, const float* weights) {
    const LocationOptions& o = locationOptions_;
    const double h = o.hDim;
    const double a = sensors_.sizeX, b = sensors_.sizeY, L = sensors_.length;
    const int nx = std::max(o.nx, 1), ny = std::max(o.ny, 1), nz = std::max(o.nz, 1);
    const double dx = 2 * a * h / nx, dy = 2 * b * h / ny, dz = 2 * L * h / nz;
    double sw = 0;
    for (int j = 0; j < n; ++j)
        sw += weights[current_.order[j]];
    // Without any weight the sum becomes 1, so that the division below stays defined.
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

// What one location by Geiger passes carries from step to step.
struct CAEHypo::IterateState {
    // How a method iterates: the fewest channels it starts with, the fewest a pass runs with, and the
    // linearised steps of a pass.
    struct Rule {
        // fewest is tested once before the start, passMinimum before every pass. A cylinder with
        // three channels therefore gets a start position, and then ends as having too few.
        int fewest, passMinimum, K;
    };
    Method method;
    bool fixed;
    Rule rule;
    // Indexed by channel and not by slot, so the weights stay right while slots are exchanged;
    // W(r, j) goes through the order.
    float weights[kAeMaxChannels] = {};
    int n = 0; // channels in use: the first n slots
    // retry is set when a pass fails to converge and cleared when a bad channel goes. readmitted
    // lets left-out channels return once per location, since dropping and readmitting the same
    // channel could otherwise alternate.
    bool retry = false, readmitted = false;
    int passes = 0;
    Unknowns start;
    // Buffers kept across steps, so that a pass of up to 250 steps does not allocate anew for each
    // one.
    std::vector<float> A, rhs, work, rows;

    explicit IterateState(Method m)
        : method(m), fixed(m == Method::FixedX || m == Method::FixedY),
          rule(m == Method::Cylinder ? Rule{1, 5, 250}
               : m == Method::Box    ? Rule{4, 1, 50}
               : m == Method::FixedY ? Rule{1, 3, 50}
                                     : Rule{1, 5, 50}) {}
    double W(const AEEventRecord& r, int j) const { return static_cast<double>(weights[r.order[j]]); }
};

// Returns a reference into a member, so a latch set by DropAfterLeavingSpecimen outlives the
// location that set it.
bool& CAEHypo::LatchOf(Method method) {
    return method == Method::Cylinder ? latches_.cylinder
           : method == Method::Box    ? latches_.box
           : method == Method::FixedY ? latches_.fixedY
                                      : latches_.fixedX;
}

void CAEHypo::SetPosition(const Unknowns& u) {
    current_.x = static_cast<float>(u.x);
    current_.y = static_cast<float>(u.y);
    current_.z = static_cast<float>(u.z);
    current_.t0 = static_cast<float>(u.t0);
}

// Searches only the first count slots, the channels in use, and returns a slot, not a channel.
int CAEHypo::EarliestSlot(int count) const {
    int index = 0;
    FindSmallest(current_.arrival, count, index);
    return index;
}

// The origin time that makes the weighted residuals at the current position sum to zero, so the
// position must be set first. Arrivals 12 and 15 with travel times 10 and 11 and weights 1 and 3
// give (2 + 12) / 4 = 3.5. Without weight it is 0.
double CAEHypo::WeightedOriginTime(const IterateState& s, int count) const {
    const AEEventRecord& r = current_;
    double st = 0, sw = 0;
    for (int j = 0; j < count; ++j) {
        st += (r.arrival[j] - EllipticTime(j, r.x, r.y, r.z, 0.0f)) * s.W(r, j);
        sw += s.W(r, j);
    }
    return sw > 0 ? st / sw : 0.0;
}

// row needs room for three values. The fixed methods fill two, x and z or y and z, in the order in
// which GeigerStepOf adds its steps.
float CAEHypo::TravelTimeOf(Method method, int j, float* row) const {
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
}

// Positive when the pick is later than the location predicts. The derivatives are computed along
// the way and discarded.
float CAEHypo::ResidualOf(Method method, int j) const {
    float row[3];
    return current_.arrival[j] - current_.t0 - TravelTimeOf(method, j, row);
}

// The specimen reaches L / 2 from its centre, so these bounds leave a margin around it. Only the
// cylinder uses inner: 0.8 during a pass and 0.6 for the final check, a radius of 40 and then 30
// for D = 50. The comparison with 0.6 works because the caller passes that very literal; a
// computed value might miss it.
bool CAEHypo::OutsideSpecimen(Method method, double inner) const {
    const AEEventRecord& r = current_;
    const double D = sensors_.largestSize, a = sensors_.sizeX, b = sensors_.sizeY, L = sensors_.length;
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
}

// Keeps the channels in use packed in the first n slots. Dropping slot 2 of 8 moves slot 7 into
// its place and leaves the dropped channel in slot 7, where ReadmitChannels can find it. The
// residuals move along, or they would belong to other channels.
void CAEHypo::DropSlot(IterateState& s, float* residuals, int j) {
    SwapSlots(j, s.n - 1);
    std::swap(residuals[j], residuals[s.n - 1]);
    --s.n;
}

void CAEHypo::DropSmallestQuality(IterateState& s, float* residuals) {
    int index = 0;
    FindSmallest(current_.quality, s.n, index);
    DropSlot(s, residuals, index);
}

void CAEHypo::StartCylinder(const IterateState& s, const float* residuals, int reference) {
    // Near the reference sensor (the earliest arrival unless one is given, with its time in residuals), or
    // by the linear least-squares solution of the squared travel-time equations when enough channels are
    // there; a start far outside the specimen falls back to its centre.
    const AEEventRecord& r = current_;
    const int n = s.n;
    const double D = sensors_.largestSize, L = sensors_.length;
    int ref = reference;
    double tr = 0;
    if (ref < 0) {
        ref = EarliestSlot(n);
        tr = r.arrival[ref];
    } else {
        tr = residuals[ref];
    }
    const Point3D& p0 = sensors_.positions[r.order[ref]];
    // A sensor on the specimen gives a start a tenth of the way in towards the axis. One beyond an
    // end face gives the point on the axis at that face, with an earlier provisional origin time.
    Unknowns u = std::fabs(p0.z) <= L / 2 || n < 2 ? Unknowns{0.9 * p0.x, 0.9 * p0.y, p0.z, tr - 1.0}
                                                   : Unknowns{0, 0, p0.z > 0 ? L / 2 : -L / 2, tr - 3.0};
    // Squaring the travel-time equation leaves the terms -2 p.x x and 2 t v^2 t0 linear; the
    // squares of the unknowns gather in a fifth unknown that is solved for and ignored. With p =
    // (10, 0, 0), v = 5 and t = 4 the row is -20, 0, 0, 200, 1 and the right side 400 - 100 = 300.
    // Columns lie one after another.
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
        // If the solver fails, the start near the sensor stands.
        if (SolveLeastSquaresFlat(A.data(), x.data(), rhs.data(), n, 5, kSolveTolerance, work.data()))
            u = {x[0], x[1], x[2], x[3]};
    }
    // The same bounds as OutsideSpecimen at 0.8, so that a pass does not begin at a point it would
    // reject.
    if (u.x * u.x + u.y * u.y > 0.64 * D * D || std::fabs(u.z) > 0.8 * L)
        u = {};
    SetPosition(u);
    // Replaces the provisional origin time by the weighted one, which depends on the position just
    // set.
    current_.t0 = static_cast<float>(WeightedOriginTime(s, n));
}

// Returns false when the coarse grid result is already the final location, as there are fewer
// channels than o.np; Iterate then returns 1 without a pass.
bool CAEHypo::StartPosition(IterateState& s, const float* residuals, int reference, float fixedValue) {
    const LocationOptions& o = locationOptions_;
    AEEventRecord& r = current_;
    // Locate sends mode 3 itself to the full grid search, so through Locate this branch is reached
    // by modes such as 13.
    if (!s.fixed && o.mode % 10 == 3) {
        CoarseGridStart(s.n, s.weights);
        r.M = static_cast<std::int8_t>(s.n);
        if (s.n < o.np)
            return false;
    } else if (s.method == Method::Cylinder) {
        StartCylinder(s, residuals, reference);
    } else if (s.method == Method::Box) {
        SetPosition({});
        r.t0 = static_cast<float>(WeightedOriginTime(s, s.n));
    } else {
        SetPosition({s.method == Method::FixedX ? fixedValue : 0.0,
                     s.method == Method::FixedY ? fixedValue : 0.0, 0.0, r.arrival[EarliestSlot(s.n)] - 1.0});
    }
    // The point that later passes return to after leaving the specimen.
    s.start = {r.x, r.y, r.z, r.t0};
    return true;
}

template <CAEHypo::Method M> double CAEHypo::GeigerStepOf(IterateState& s, float* residuals) {
    // The weighted residuals and travel-time derivatives with their weighted means taken off (which
    // removes the origin time from the system), solved by least squares; the origin time follows from
    // the means.
    AEEventRecord& r = current_;
    // The unknowns of the linear system: a fixed coordinate leaves two, and the origin time is not
    // among them.
    constexpr int k = M == Method::FixedX || M == Method::FixedY ? 2 : 3;
    const int n = s.n;
    s.A.assign(static_cast<std::size_t>(n) * k, 0.0f);
    s.rhs.assign(n, 0.0f);
    s.work.assign(n, 0.0f);
    s.rows.assign(static_cast<std::size_t>(n) * k, 0.0f);
    float *A = s.A.data(), *rhs = s.rhs.data(), *rows = s.rows.data();
    double sw = 0, meanRow[3] = {}, meanB = 0;
    for (int j = 0; j < n; ++j) {
        const double w = s.W(r, j);
        float row[3] = {};
        const float T = TravelTimeOf(M, j, row);
        const double res = r.arrival[j] - r.t0 - T;
        // Taken before the step is applied. In a converged pass the difference is small, since the
        // last step was shorter than 0.0001.
        residuals[j] = static_cast<float>(res);
        for (int e = 0; e < k; ++e) {
            rows[j * k + e] = static_cast<float>(row[e] * w);
            meanRow[e] += rows[j * k + e];
        }
        rhs[j] = static_cast<float>(res * w);
        meanB += rhs[j];
        sw += w;
    }
    if (!(sw > 0))
        sw = 1;
    for (int e = 0; e < k; ++e)
        meanRow[e] /= sw;
    meanB /= sw;
    for (int j = 0; j < n; ++j) {
        const double w = s.W(r, j);
        for (int e = 0; e < k; ++e)
            A[e * n + j] = static_cast<float>((rows[j * k + e] - meanRow[e]) * w);
        rhs[j] = static_cast<float>((rhs[j] - meanB) * w);
    }
    float step[3] = {};
    // A rank failure gives no step: the pass then ends as converged.
    if (n < k || !SolveLeastSquaresFlat(A, step, rhs, n, k, kSolveTolerance, s.work.data()))
        step[0] = step[1] = step[2] = 0;
    // The shift that brings the weighted mean of the linearised residuals to zero: a mean residual
    // of 0.5 with a mean derivative of 0.1 and a step of 2 gives 0.3.
    double dt0 = meanB;
    for (int e = 0; e < k; ++e)
        dt0 -= meanRow[e] * step[e];
    // The fixed coordinate is left untouched, so it keeps the value from StartPosition through all
    // passes.
    if constexpr (M == Method::FixedY) {
        r.x += step[0];
        r.z += step[1];
    } else if constexpr (M == Method::FixedX) {
        r.y += step[0];
        r.z += step[1];
    } else {
        r.x += step[0];
        r.y += step[1];
        r.z += step[2];
    }
    r.t0 = static_cast<float>(r.t0 + dt0);
    // Measures the move in space only; the change of origin time does not count towards
    // convergence.
    return std::sqrt(static_cast<double>(step[0]) * step[0] + step[1] * step[1] + step[2] * step[2]);
}

template <CAEHypo::Method M> CAEHypo::PassResult CAEHypo::GeigerPassOf(IterateState& s, float* residuals) {
    // Up to the method's count of steps: converged when a step becomes tiny; leaving the specimen sends a
    // cylinder location to the residual check from its start, and drops the poorest channel of the others.
    const double residualLimit = locationOptions_.residualLimit;
    PassResult pass;
    for (int it = 0; it < s.rule.K; ++it) {
        pass.stepSize = GeigerStepOf<M>(s, residuals);
        // The box may stray outside during its first six steps, as it starts from the centre and
        // can still come back.
        const bool testBounds = M != Method::Box || it >= 6;
        if (testBounds && OutsideSpecimen(M, 0.8)) {
            SetPosition(s.start);
            if constexpr (M == Method::Cylinder) {
                // A limit of 0 on a retry makes DropWorstResidual take out the worst channel even
                // when its residual is within the normal limit.
                pass.limit = s.retry ? 0 : residualLimit;
                pass.end = PassEnd::Converged;
            } else {
                s.retry = false;
                DropSmallestQuality(s, residuals);
                pass.end = PassEnd::Restart;
            }
            return pass;
        }
        if (pass.stepSize < 0.0001) {
            pass.limit = s.retry ? 0 : residualLimit;
            pass.end = PassEnd::Converged;
            return pass;
        }
    }
    pass.end = PassEnd::Unconverged;
    return pass;
}

// Chooses the method once per pass, so the steps inside run with the count of unknowns fixed at
// compile time.
CAEHypo::PassResult CAEHypo::GeigerPass(IterateState& s, float* residuals) {
    switch (s.method) {
    case Method::Cylinder:
        return GeigerPassOf<Method::Cylinder>(s, residuals);
    case Method::Box:
        return GeigerPassOf<Method::Box>(s, residuals);
    case Method::FixedY:
        return GeigerPassOf<Method::FixedY>(s, residuals);
    case Method::FixedX:
        return GeigerPassOf<Method::FixedX>(s, residuals);
    }
    return PassResult{};
}

// Compares the two extremes by size: -3 and 2 make the channel with -3 the worst. Clearing retry
// gives the reduced set of channels a fresh first attempt. False means all channels in use passed.
bool CAEHypo::DropWorstResidual(IterateState& s, float* residuals, double limit) {
    int lowIndex = 0, highIndex = 0;
    float low = 0, high = 0;
    FindExtremes(residuals, s.n, lowIndex, low, highIndex, high);
    const int worst = std::fabs(low) > std::fabs(high) ? lowIndex : highIndex;
    if (!(std::fabs(residuals[worst]) > limit))
        return false;
    DropSlot(s, residuals, worst);
    s.retry = false;
    return true;
}

bool CAEHypo::ReadmitChannels(IterateState& s, float* residuals, double limit) {
    // Channels left out whose residual from this location falls within the limit, of enough quality.
    const int C = std::min(sensors_.channelCount, kAeMaxChannels);
    bool any = false;
    for (int j = s.n; j < C; ++j) {
        const float res = ResidualOf(s.method, j);
        if (std::fabs(res) <= limit && !(current_.quality[j] < locationOptions_.minQuality)) {
            // Slot n is the first one left out, so the exchange extends the block in use by one.
            // The channel moved to slot j was tested earlier in this loop or is j itself, so none
            // is skipped.
            SwapSlots(j, s.n);
            residuals[s.n] = res;
            ++s.n;
            any = true;
        }
    }
    return any;
}

// Goes back to the start because, apart from the box, the next pass continues from wherever
// current_ stands.
void CAEHypo::DropAfterLeavingSpecimen(IterateState& s, float* residuals) {
    // The first time for the method the earliest channel goes, after that the poorest.
    SetPosition(s.start);
    bool& latch = LatchOf(s.method);
    if (!latch) {
        DropSlot(s, residuals, EarliestSlot(s.n));
        latch = true;
    } else {
        s.retry = false;
        DropSmallestQuality(s, residuals);
    }
}

// Also the end after too many passes, where n has been set to 0. A fixed method still reports
// success; a cylinder returns 0 but leaves its remaining channel count in M, and a box leaves 0.
int CAEHypo::EndWithTooFewChannels(const IterateState& s) {
    // A fixed coordinate keeps its start as a location of one channel.
    if (s.fixed) {
        SetPosition(s.start);
        current_.M = 1;
        return 1;
    }
    current_.M = s.method == Method::Cylinder ? static_cast<std::int8_t>(std::max(s.n, 0)) : 0;
    return 0;
}

// Velocity and weights come first, then the compaction that fixes n, then the start. A pass must
// clear the residual limit, the readmission and the final bounds, in that order, before the
// location is accepted.
int CAEHypo::Iterate(Method method, float* residuals, const float* velocity, int reference,
                     float fixedValue) {
    AEEventRecord& r = current_;
    IterateState s(method);
    TakeVelocity(velocity);
    ComputeChannelWeights(s.weights);
    s.n = CompactByQuality(locationOptions_.minQuality);
    if (s.n < s.rule.fewest) {
        r.M = 0;
        return 0;
    }
    if (!StartPosition(s, residuals, reference, fixedValue))
        return 1;
    // Passes until a location keeps every residual within the limit, inside the specimen: each pass that
    // does not ends by dropping or readmitting channels, or by retrying once from the start.
    while (true) {
        // Guarantees an end: n = 0 is below every passMinimum, so the next test leaves the loop.
        if (++s.passes > 50)
            s.n = 0;
        if (s.n < s.rule.passMinimum)
            return EndWithTooFewChannels(s);
        // Only the box begins each pass from its start; the other methods go on from the position
        // reached.
        if (method == Method::Box)
            SetPosition(s.start);
        const PassResult pass = GeigerPass(s, residuals);
        if (pass.end == PassEnd::Restart)
            continue;
        double limit = pass.limit;
        if (pass.end == PassEnd::Unconverged) {
            // A last step of 0.1 or more, or a NaN, is a failure. The first one sets retry and
            // runs another pass with the same channels; the second drops the poorest channel and
            // clears the flag.
            if (!(pass.stepSize < 0.1)) {
                if (s.retry)
                    DropSmallestQuality(s, residuals);
                s.retry = !s.retry;
                continue;
            }
            // Nearly converged: the location goes on to the residual check, where a limit of 0
            // removes the worst channel unless its residual is exactly zero.
            limit = 0;
        }
        if (DropWorstResidual(s, residuals, limit))
            continue;
        if (!s.readmitted && ReadmitChannels(s, residuals, limit)) {
            s.readmitted = true;
            continue;
        }
        if (OutsideSpecimen(method, 0.6)) {
            DropAfterLeavingSpecimen(s, residuals);
            continue;
        }
        // Slots beyond n still hold residuals from earlier positions, so they are computed again
        // from the accepted one.
        const int C = std::min(sensors_.channelCount, kAeMaxChannels);
        for (int j = s.n; j < C; ++j)
            residuals[j] = ResidualOf(method, j);
        r.M = static_cast<std::int8_t>(s.n);
        return 1;
    }
}

// Solves directly, without iteration, from three pairs of sensors on opposite faces. Slot k must
// hold channel k, because weights by channel and arrivals by slot are read with the same index.
// Returns 0 with M at 0 when one of the six weights is below 0.5 or the point falls outside the
// block.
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
    // out receives travel times, not residuals: for a = 100 and the x of 10 above, 8 to the nearer
    // face and 12 to the farther one.
    out[0] = static_cast<float>((a / 2 - x) / vx);
    out[1] = static_cast<float>((a / 2 + x) / vx);
    out[2] = static_cast<float>((b / 2 - y) / vy);
    out[3] = static_cast<float>((b / 2 + y) / vy);
    out[4] = static_cast<float>((L / 2 - z) / vz);
    out[5] = static_cast<float>((L / 2 + z) / vz);
    // One slot of each pair is enough, since x was chosen so that both give the same origin time:
    // 12 - 8 and 16 - 12 are both 4. The three axes are averaged.
    r.t0 = static_cast<float>(((p[1] - out[1]) + (p[3] - out[3]) + (p[5] - out[5])) / 3);
    r.M = 6;
    return 1;
}
