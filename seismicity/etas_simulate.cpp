/*
 * Simulates self-exciting event sequences and computes how likely it is that an event was
 * triggered by earlier ones. Both rest on one intensity: a background of base rate, cubic trend
 * and periodic terms, plus a power-law kernel summed over the earlier events. The simulator takes
 * ready magnitudes and finds the times by thinning, so the catalogue functions sample magnitudes
 * first and then pass them on. Event times must ascend, and the probability functions expect
 * magnitudes relative to Mc. The samplers keep their seed words at file level, so concurrent calls
 * would share them.
 */
#include "seismicity/etas_simulate.h"

#include "core/numeric_var.h"
#include "core/signal.h"
#include "core/spline.h"
#include "core/time_calendar.h"
#include "core/vector3d.h"
#include "seismicity/random.h"
#include "tables/multi_var.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr int kPairLoopMin = 1024; // parallel probability loops only where waking threads pays

// Seed words of the samplers: each restarts the shared sequence on its first call.
int grSeed = -1;
int grOneSeed = -1;
int omoriSeed = -1;
int omoriOneSeed = -1;
int simulateSeed = -1;

// The per-event array takes precedence over R0. Indexes past its end reuse the last rate, so a
// simulation can run on beyond the events the array covers.
double BaseRate(int k, const EtasParameters& r) {
    if (r.bgRate && r.n > 0)
        return r.bgRate[std::clamp(k, 0, r.n - 1)];
    return r.R0;
}

double TrendAt(double t, const EtasParameters& r) {
    return ((r.p3 * t + r.p2) * t + r.p1) * t;
}

// Weights of the four tidal constituents (periods 0.5, 0.52, 1.0, 1.08 days) of a tidal set, or null.
const double* TidalWeights(int set) {
    static const double w0[4] = {0.6, 1.0, 0.4, 0.6};
    static const double w1[4] = {1.0, 0.6, 0.6, 0.4};
    static const double w2[4] = {0.65, 0.65, 0.65, 0.65};
    switch (set) {
    case 0:
        return w0;
    case -1:
        return w1;
    case -2:
        return w2;
    default:
        return nullptr;
    }
}

double PeriodicAt(double t, const EtasParameters& r) {
    const double x = 2.0 * std::numbers::pi * t;
    // A period below 0.0001 is a selector, not a length: after rounding, 0, -1 and -2 pick a tidal
    // weight set, and other values give no periodic term.
    if (r.period < 0.0001) {
        const double* w = TidalWeights(RoundToInt(r.period));
        if (!w)
            return 0.0;
        return r.A1 * (w[0] * std::sin(x / 0.5) + w[1] * std::sin(x / 0.52) + w[2] * std::sin(x / 1.0) +
                       w[3] * std::sin(x / 1.08));
    }
    double v = r.A1 * std::sin(x / r.period) + r.B1 * std::cos(x / r.period);
    if (r.period2 != 0.0)
        v += r.A2 * std::sin(x / r.period2) + r.B2 * std::cos(x / r.period2);
    return v;
}

// Largest value the periodic terms can take.
double PeriodicBound(const EtasParameters& r) {
    if (r.period < 0.0001) {
        const double* w = TidalWeights(RoundToInt(r.period));
        return w ? std::fabs(r.A1) * (w[0] + w[1] + w[2] + w[3]) : 0.0;
    }
    // A sine and a cosine of one period together peak at hypot(A, B), which is 5 for 3 and 4. The
    // sum over both periods may exceed the true maximum, which a bound allows.
    double v = std::hypot(r.A1, r.B1);
    if (r.period2 != 0.0)
        v += std::hypot(r.A2, r.B2);
    return v;
}

// Largest value of the cubic trend over [a, b]: the ends and the turning points inside.
double TrendBound(double a, double b, const EtasParameters& r) {
    double best = std::max(TrendAt(a, r), TrendAt(b, r));
    // Coefficients of the trend's derivative, whose roots are the turning points. With p1 = 4, p2
    // = -1, p3 = 0 on [0, 5] the ends give 0 and -5, and the root t = 2 gives 4.
    const double qa = 3.0 * r.p3, qb = 2.0 * r.p2, qc = r.p1;
    auto consider = [&](double t) {
        if (t > a && t < b)
            best = std::max(best, TrendAt(t, r));
    };
    if (qa != 0.0) {
        const double disc = qb * qb - 4.0 * qa * qc;
        if (disc >= 0.0) {
            const double s = std::sqrt(disc);
            consider((-qb + s) / (2.0 * qa));
            consider((-qb - s) / (2.0 * qa));
        }
    } else if (qb != 0.0) {
        consider(-qc / qb);
    }
    return best;
}

// The per-event base rate is not tested: it changes with the event index, not with the clock, so
// it is constant while the simulator looks for one event.
bool BackgroundVaries(const EtasParameters& r) {
    return r.p1 != 0.0 || r.p2 != 0.0 || r.p3 != 0.0 || PeriodicBound(r) > 0.0;
}

double KernelWeight(double m, const EtasParameters& r) {
    return r.K0 * std::exp(r.alfa * m);
}

// Uses the first k events as parents; t - times[j] + c must be positive for the power to be
// defined.
double KernelSum(int k, double t, const double* times, const double* mags, const EtasParameters& r) {
    double sum = 0.0;
    for (int j = 0; j < k; ++j)
        sum += KernelWeight(mags[j], r) * std::pow(t - times[j] + r.c, -r.p);
    return sum;
}

float Uniform(int* seed) {
    // Ran3 may give exactly 0; its logarithm would stop the clock at infinity.
    return std::max(Ran3(seed), std::numeric_limits<float>::min());
}

} // namespace

double EtasBackgroundAt(int k, double t, const EtasParameters& record) {
    return BaseRate(k, record) + TrendAt(t, record) + PeriodicAt(t, record);
}

double EtasIntensity(int k, double t, const double* times, const double* mags, const EtasParameters& record) {
    return EtasBackgroundAt(k, t, record) + KernelSum(k, t, times, mags, record);
}

int SampleGRMagnitudes(float* out, int n, float b, float mMin) {
    if (!out || n < 2 || !(b > 0.0f))
        return 0;
    // Cut where about one of n events is expected to lie higher: n = 1000, b = 1 and mMin = 3 give
    // 6. With n = 1 the range would be empty, hence the n < 2 test.
    const float mMax = mMin + std::log10(static_cast<float>(n)) / b;
    for (int i = 0; i < n; ++i) {
        float m;
        do {
            // Inverts the exponential law: for b = 1 a draw of 0.01 gives mMin + 2. Redrawing
            // above mMax, rather than clipping, avoids a pile-up at the limit.
            m = mMin - std::log10(Uniform(&grSeed)) / b;
        } while (m > mMax);
        out[i] = m;
    }
    return n;
}

float SampleGRMagnitude(float b, float mMin, float mMax) {
    if (!(mMax > mMin) || !(b > 0.0f))
        return mMin;
    float m;
    do {
        m = mMin - std::log10(Uniform(&grOneSeed)) / b;
    } while (m > mMax);
    return m;
}

namespace {

// Inverts the cumulative law of (t + c)^-p between tMin and tMax; u = 0 gives tMin and u = 1 gives
// tMax. With p = 2, c = 1 and delays of 0 to 3, u = 0.5 gives 1 / 0.625 - 1 = 0.6. Near p = 1 the
// integral is a logarithm and is inverted by exp.
float OmoriInverse(float u, float p, float c, float tMin, float tMax) {
    if (std::fabs(p - 1.0f) > 1e-6f) {
        const float q = 1.0f - p;
        const float hi = std::pow(tMax + c, q);
        const float lo = std::pow(tMin + c, q);
        return static_cast<float>(std::pow(static_cast<double>(u * hi + (1.0f - u) * lo), 1.0 / q) - c);
    }
    const float hi = std::log(tMax + c);
    const float lo = std::log(tMin + c);
    return static_cast<float>(std::exp(static_cast<double>(u * hi + (1.0f - u) * lo)) - c);
}

} // namespace

int SampleOmoriDelays(float* out, int n, float p, float c, float tMin, float tMax) {
    for (int i = 0; i < n; ++i)
        out[i] = OmoriInverse(Ran3(&omoriSeed), p, c, tMin, tMax);
    return n;
}

float SampleOmoriDelay(float p, float c, float tMin, float tMax) {
    return OmoriInverse(Ran3(&omoriOneSeed), p, c, tMin, tMax);
}

// Fills times from start on by thinning: a candidate is drawn at a constant rate that the
// intensity cannot exceed, then kept with probability intensity / rate. mags must hold n
// magnitudes on entry; times before start are history and stay unchanged. The result is the number
// of events placed, less than n - start if it gives up.
int SimulateEtasTimes(double* times, double* mags, int n, const EtasParameters& record, int start) {
    if (!times || !mags || n <= start)
        return 0;
    start = std::max(start, 0);
    const bool varies = BackgroundVaries(record);
    const double periodicBound = PeriodicBound(record);
    double clock = 0.0;
    double kernel = 0.0; // kernel sum of the events before i at the clock: it only falls until the next event
    // Shifted in place to magnitudes above Mc, so each way out has to add Mc back.
    for (int i = 0; i < n; ++i)
        mags[i] -= record.Mc;
    if (start > 0) {
        clock = times[start - 1];
        // The parents of the next event include event start - 1, whose own term is the largest.
        kernel = KernelSum(start, clock, times, mags, record);
    }
    if (!varies && !(kernel + BaseRate(start, record) > 0.0)) {
        for (int i = 0; i < n; ++i)
            mags[i] += record.Mc;
        return 0;
    }
    // A candidate falls within a horizon over which the background's largest value is bound; a constant
    // background needs no horizon. Nothing bounds a background that never turns positive: give up.
    long long emptyHorizons = 0;
    int i = start;
    while (i < n) {
        const double base = BaseRate(i, record);
        double horizon = std::numeric_limits<double>::infinity();
        double bound = kernel + base + TrendAt(clock, record);
        if (varies) {
            const double now = std::max(kernel + EtasBackgroundAt(i, clock, record), 0.0);
            // The horizon covers about ten expected waits at the current rate: 0.5 per day gives
            // 20 days. A longer one would loosen the bound, a shorter one would cost more
            // restarts.
            horizon = now > 0.0 ? 10.0 / now : 1.0;
            bound = kernel + base + TrendBound(clock, clock + horizon, record) + periodicBound;
        }
        if (!(bound > 0.0)) {
            if (!varies || ++emptyHorizons > 10000000LL)
                break;
            // The kernel is not refreshed on this jump; the old value is still an upper bound,
            // since it can only fall.
            clock += horizon;
            continue;
        }
        const double step = -std::log(Uniform(&simulateSeed)) / bound;
        // Beyond the horizon the bound no longer holds, so the candidate is discarded and the
        // search restarts from the horizon's end. An exponential wait has no memory, so this does
        // not bias the times.
        if (step > horizon) {
            kernel = KernelSum(i, clock + horizon, times, mags, record);
            clock += horizon;
            continue;
        }
        emptyHorizons = 0;
        clock += step;
        // The clock stays advanced even if the candidate is rejected, and the kernel at the later
        // time gives the next candidate a tighter bound.
        kernel = KernelSum(i, clock, times, mags, record);
        const double lambda = kernel + EtasBackgroundAt(i, clock, record);
        if (lambda / bound >= Ran3(&simulateSeed)) {
            times[i] = clock;
            // The new event becomes a parent at zero delay, which needs c > 0. This has to come
            // before i moves on, because it reads the magnitude of the event just placed.
            kernel += KernelWeight(mags[i], record) * std::pow(record.c, -record.p);
            ++i;
        }
    }
    for (int k = 0; k < n; ++k)
        mags[k] += record.Mc;
    return i - start;
}

// Returns n or 0, nothing between. The index numbers written as times are placeholders that remain
// for events the simulator did not reach.
int SimulateEtasCatalog(const EtasParameters& record, float b, float mMax, double* times, double* mags,
                        int n) {
    for (int i = 0; i < n; ++i) {
        times[i] = i;
        mags[i] = SampleGRMagnitude(b, record.Mc, mMax);
    }
    return SimulateEtasTimes(times, mags, n, record, 0) == n ? n : 0;
}

// Existing events act as history and keep their times. A new record copies the last existing one,
// then gets its own magnitude and a provisional time one unit after the previous, which stays if
// the simulator does not reach it. Returns the new list size.
int AppendSimulatedEvents(const EtasParameters& record, float b, float mMax, SimEventList& list, int extra) {
    const int i0 = static_cast<int>(list.size());
    if (extra < 1)
        return i0;
    const int total = i0 + extra;
    std::vector<double> t(static_cast<size_t>(total)), m(static_cast<size_t>(total));
    for (int i = 0; i < i0; ++i) {
        t[i] = list[i]->time;
        m[i] = list[i]->magnitude;
    }
    for (int i = i0; i < total; ++i) {
        auto event = std::make_unique<SimEventRecord>();
        if (i0 > 0)
            *event = *list[i0 - 1];
        event->time = static_cast<float>((i0 > 0 ? list[i0 - 1]->time : 0.0f) + (i - i0));
        event->magnitude = SampleGRMagnitude(b, record.Mc, mMax);
        t[i] = event->time;
        m[i] = event->magnitude;
        list.push_back(std::move(event));
    }
    SimulateEtasTimes(t.data(), m.data(), total, record, i0);
    for (int i = i0; i < total; ++i)
        list[i]->time = static_cast<float>(t[i]);
    return total;
}

int MarkTriggerProbabilities(SimEventList& list, const EtasParameters& record) {
    SeedRandom();
    const int n = static_cast<int>(list.size());
    std::vector<double> t(static_cast<size_t>(n)), m(static_cast<size_t>(n));
    std::vector<float> prob(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        t[i] = list[i]->time;
        m[i] = list[i]->magnitude - record.Mc;
    }
    TriggerProbabilities(t.data(), m.data(), n, record, prob.data());
    for (int i = 0; i < n; ++i)
        list[i]->triggered = prob[i];
    return n;
}

int TriggerProbabilities(const double* times, const double* mags, int n, const EtasParameters& record,
                         float* prob) {
    if (n < 1)
        return n;
    prob[0] = 0.0f;
#pragma omp parallel for schedule(static) if (n > kPairLoopMin)
    for (int i = 1; i < n; ++i) {
        const double kernel = KernelSum(i, times[i], times, mags, record);
        prob[i] = static_cast<float>(kernel / (kernel + EtasBackgroundAt(i, times[i], record)));
    }
    return n;
}

// matrix[j][i] is the share of event i owed to the earlier event j. Entries with j >= i are not
// written, so a caller that reads them has to initialise them.
int TriggerProbabilityMatrix(const double* times, const double* mags, int n, const EtasParameters& record,
                             float* sums, float** matrix) {
    if (n < 1)
        return n;
    sums[0] = 0.0f;
#pragma omp parallel for schedule(static) if (n > kPairLoopMin)
    for (int i = 1; i < n; ++i) {
        const double lambda = EtasIntensity(i, times[i], times, mags, record);
        double sum = 0.0;
        for (int j = 0; j < i; ++j) {
            const double v =
                KernelWeight(mags[j], record) * std::pow(times[i] - times[j] + record.c, -record.p) / lambda;
            matrix[j][i] = static_cast<float>(v);
            sum += v;
        }
        sums[i] = static_cast<float>(sum);
    }
    return n;
}

int TabulateTrendBackground(const EtasParameters& record, QZ_MultiVarObj* table) {
    table->Resize(0, 0);
    table->Resize(3, 100);
    double** data = table->GetData();
    for (int i = 0; i < 100; ++i) {
        // Normalised time in steps of 0.01, ending at 0.99.
        const double u = 0.01 * i;
        data[0][i] = u;
        data[1][i] = record.R0;
        data[2][i] = record.R0 + ((record.p3 * u + record.p2) * u + record.p1) * u;
    }
    QZ_Var1D* vars = table->GetVars();
    vars[0].Setup(100, 0.0, 1.0, "t~", " ", 1);
    vars[1].Setup(100, 0.0, 1.0, "L(p0)", " ", 2);
    vars[2].Setup(100, 0.0, 1.0, "L(p0,p1,p2,p3)", " ", 2);
    table->columnsInUse = 3;
    table->rowsInUse = 100;
    char line[256];
    std::snprintf(line, sizeof line, "Background rate: Lamda_0=%.f + %.f*t + %.f*t^2+%.f*t^3", record.R0,
                  record.p1, record.p2, record.p3);
    table->titles[0] = line;
    table->titleCount = 1;
    return 1;
}

// ---- QZ_SelfExcite: triggering of its own catalogue ----

int QZ_SelfExcite::GetTriggerProbabilities(float* prob) {
    // Called for its effect alone, before params is passed on. The probabilities cover the whole
    // catalogue, so prob needs count elements.
    BackgroundArray();
    return TriggerProbabilities(times.data(), magnitudes.data(), count, params, prob);
}

int QZ_SelfExcite::GetTriggerProbabilityMatrix(float* sums, float** matrix) {
    BackgroundArray();
    return TriggerProbabilityMatrix(times.data(), magnitudes.data(), count, params, sums, matrix);
}

// Returns 1 even when nothing could be written; probOut may be null.
int QZ_SelfExcite::TabulateTriggering(QZ_MultiVarObj* table, float* probOut) {
    if (!table || count < 1 || !table->Resize(5, count))
        return 1;
    std::vector<float> prob(static_cast<size_t>(count));
    GetTriggerProbabilities(prob.data());
    double** data = table->GetData();
    double bare = 0.0, background = 0.0;
    for (int i = 0; i < count; ++i) {
        if (probOut)
            probOut[i] = prob[i];
        data[0][i] = times[i];
        data[1][i] = prob[i];
        data[2][i] = i;
        // The first event is in neither sum, so at event i the two add up to i, the value in
        // column 2.
        if (i > 0) {
            bare += prob[i];
            background += 1.0 - prob[i];
        }
        data[3][i] = bare;
        data[4][i] = background;
    }
    QZ_Var1D* vars = table->GetVars();
    vars[0].Setup(count, 0.0, NiceCeil(fitState.T), "time", timeUnitLabel, 1);
    vars[1].Setup(count, 0.0, 1.0, "Omg", "", 2);
    vars[2].Setup(count, 0.0, count, "N(Tot)", "", 2);
    vars[3].Setup(count, 0.0, count, "N(Bare)", "", 2);
    vars[4].Setup(count, 0.0, count, "N(B.G.)", "", 2);
    for (int c = 0; c < 5; ++c)
        vars[c].plotFlags = 2;
    vars[1].plotFlags = 1;
    table->columnsInUse = 5;
    table->rowsInUse = count;
    table->titles[0] = "Omg: Probability being triggered";
    GetReport(table->titles[1]);
    table->titleCount = 2;
    table->titles[2] = "START_TIME: " + FormatJulianDay(startDay, 0.0f);
    return 1;
}
