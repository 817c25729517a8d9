#pragma once
// Self-exciting point-process models of an earthquake (or AE) catalogue: 21 models from a constant-rate
// Poisson process to ETAS with a time-varying background, their log-likelihoods and Akaike objectives
// (-2 ln L + 2k), the fit driver over the minimisers of core/numerics/optimiz.h, the transformed time
// (integrated intensity at each event) and a grid search over the Omori offset c.
//
// ETAS triggering: event j adds K0 exp(alfa m_j) (t - t_j + c)^-p to the intensity at t > t_j, m_j
// being the magnitude above Mc.
//
// Every fit keeps its data and parameters in an EtasFitState that the objective is bound to; each
// QZ_SelfExcite owns one, so fits in two objects share nothing (one fit per object at a time). The event
// sums run as OpenMP loops inside one evaluation and only read the state.

#include "core/numerics/optimiz.h"
#include "platform/dc.h"

#include <string>
#include <vector>

class QZ_MultiVarObj;

constexpr int kEtasModelCount = 21;

// The model names as reports and result tables show them; "" outside 0 .. 20.
const char* EtasModelName(int model);

// Model parameters, fit settings and the latest objective. A fresh record is all zero with no
// background-rate array; QZ_SelfExcite presets its own record (see its constructor).
struct EtasParameters {
    double R0 = 0; // background rate, events per time unit
    double fs = 0; // percentage of background events
    double p1 = 0; // cubic trend of the background in normalised time
    double p2 = 0;
    double p3 = 0;
    double a0 = 0; // exponential kernel (a0 + a1 s) exp(-beta s) of models 2-5
    double a1 = 0;
    double beta = 0;
    double K0 = 0;     // ETAS productivity
    double alfa = 0;   // magnitude sensitivity
    double c = 0;      // Omori-Utsu offset
    double p = 0;      // Omori-Utsu exponent
    float Mc = 0;      // magnitude threshold
    double A1 = 0;     // periodic sine amplitude; injection amplitude of model 20
    double B1 = 0;     // periodic cosine amplitude
    double period = 0; // period of model 19; stop time of the injection of model 20
    double A2 = 0;     // second periodic term (simulation only)
    double B2 = 0;
    double period2 = 0;
    double* bgRate = nullptr; // per-event background rate; observes the owning object's array
    // Simulation settings, carried for the simulation and the inter-event analyses.
    double s1 = 0, s2 = 0, s3 = 0, s4 = 0, s5 = 0, s6 = 0, s7 = 0;
    int s8 = 0, s9 = 0, s10 = 0;
    int n = 0; // events taken in by SetCatalog
    double s11 = 0, s12 = 0;
    int model = 0;  // 0 .. 20
    int neHalf = 0; // half-width (events) of the moving background window last used
    int neHalfBest = 0;
    int splineDim = 0;
    int splineOrder = 0;
    double aic = 0; // objective (-2 ln L + 2k) at the end of the latest fit
    double tolerance = 0;
};

// Clears the whole record (bgRate included) and loads preset 0, 1 or 2 (another value: preset 0).
void InitEtasParameters(EtasParameters& record, int preset);

// The report: "<name>\nN=<n> ", the background line, the model's parameter lines, "AIC=<aic>".
std::string FormatEtasReport(const EtasParameters& record);

// What the objectives read. t, m, angle and bg view the fitted events (from position first of the
// owning object's arrays). The objectives write the parameters from their variable vector.
struct EtasFitState {
    int n = 0;
    const double* t = nullptr;
    const double* m = nullptr;
    const double* angle = nullptr;
    const double* bg = nullptr;
    double S = 0;       // time of the first fitted event: start of the target interval
    double tLast = 0;   // time of the last fitted event
    double T = 0;       // span of the fitted events
    int nHist = 0;      // events before S (history)
    int noGradient = 1; // the fit method; 0 selects the gradient cores
    double R0 = 0, K0 = 0, alfa = 0, c = 0, p = 0;
    double p1 = 0, p2 = 0, p3 = 0;
    double a0 = 0, a1 = 0, beta = 0;
    double A1 = 0, B1 = 0, period = 0;
    double A2 = 0, B2 = 0;
};

// Log-likelihood cores of the ETAS family. The box cores return -1e30 outside R0 > 0, 0 <= alfa <= 3,
// 1e-5 <= c <= 1, 0.5 <= p <= 2. The gradient cores fill, when grad is given, 2 sqrt(theta) dlnL/dtheta
// for R0, K0, alfa, p, c (the derivatives in the square-root variables), then the trend (p1, p2, p3,
// not transformed), periodic (A1, B1) or injection (A1) entries. flag is never read or set.
double EtasLogLik(const EtasFitState& s);        // constant background, whole window
double EtasVaryingLogLik(const EtasFitState& s); // background from bg (no box)
double EtasLogLikGrad(const EtasFitState& s, double* grad, int* flag);
double EtasTrendLogLikGrad(const EtasFitState& s, double* grad, int* flag);
double EtasPeriodicLogLikGrad(const EtasFitState& s, double* grad, int* flag);
double EtasInjectionLogLikGrad(const EtasFitState& s, double* grad, int* flag);

// Objectives -2 ln L + 2k in the ObjectiveFunction convention, with the state bound first. Rates,
// productivities, exponents and offsets are carried as square roots (the variable is squared); the
// trend coefficients and the kernel amplitudes a0, a1 directly. Variables, in order:
//  0 AicPoisson            sqrt R0                                   1e10 when R0 <= 0
//  1 AicTrend              sqrt R0, p1, p2, p3                       1e30 when some lambda < 1e-30
//  2 AicSelfExcite         sqrt R0, a0, sqrt beta                    1e30 when some lambda <= 1e-30
//  3 AicSelfExcite2        sqrt R0, a0, a1, sqrt beta                1e30 when some lambda <= 1e-30
//  4 AicTrendSelfExcite    sqrt R0, p1, p2, p3, a0, sqrt beta        1e30 when a trend value <= 0 or
//                                                                    some lambda <= 1e-30
//  5 AicTrendSelfExcite2   sqrt R0, p1, p2, p3, a0, a1, sqrt beta    the same
//  6 AicEtasR0             sqrt R0
//  7 AicEtasR0Ka           sqrt R0, K0, alfa                         1e30: alfa > 4 (no gradient)
//  8 AicEtasR0Kp           sqrt R0, K0, p                            1e30: p > 3 (no gradient)
//  9 AicEtasR0Kap          sqrt R0, K0, alfa, p                      1e30: alfa > 4 or p > 3 (no gradient)
//    AicEtasR0K            sqrt R0, K0
// 10 AicEtasK              sqrt K0                                   (varying background)
// 11 AicEtasKap            sqrt K0, alfa, p                          (varying background)
// 12 AicEtasKacp           sqrt K0, alfa, p, c                       1e30: alfa > 3, p > 3 or c > 0.5
// 13 AicEtasFull           sqrt R0, K0, alfa, p, c                   1e30: alfa > 4, p > 3, c > 1.5 (no
// gradient) 14 AicEtasTrend          sqrt R0, K0, alfa, p, c, then p1, p2, p3 19 AicEtasPeriodic       sqrt
// R0, K0, alfa, p, c, A1, B1 20 AicEtasInjection      sqrt R0, K0, alfa, p, c, A1 Models 7-9, 13 and
// AicEtasR0K use the gradient core while noGradient is 0 (and fill gradient, when given, in variable order),
// EtasLogLik otherwise; 14, 19 and 20 always use their gradient core. The others never fill a gradient.
double AicPoisson(EtasFitState& s, double* x, double* gradient, int* flag);
double AicTrend(EtasFitState& s, double* x, double* gradient, int* flag);
double AicSelfExcite(EtasFitState& s, double* x, double* gradient, int* flag);
double AicSelfExcite2(EtasFitState& s, double* x, double* gradient, int* flag);
double AicTrendSelfExcite(EtasFitState& s, double* x, double* gradient, int* flag);
double AicTrendSelfExcite2(EtasFitState& s, double* x, double* gradient, int* flag);
double AicEtasR0(EtasFitState& s, double* x, double* gradient, int* flag);
double AicEtasR0Ka(EtasFitState& s, double* x, double* gradient, int* flag);
double AicEtasR0Kp(EtasFitState& s, double* x, double* gradient, int* flag);
double AicEtasR0Kap(EtasFitState& s, double* x, double* gradient, int* flag);
double AicEtasR0K(EtasFitState& s, double* x, double* gradient, int* flag);
double AicEtasK(EtasFitState& s, double* x, double* gradient, int* flag);
double AicEtasKap(EtasFitState& s, double* x, double* gradient, int* flag);
double AicEtasKacp(EtasFitState& s, double* x, double* gradient, int* flag);
double AicEtasFull(EtasFitState& s, double* x, double* gradient, int* flag);
double AicEtasTrend(EtasFitState& s, double* x, double* gradient, int* flag);
double AicEtasPeriodic(EtasFitState& s, double* x, double* gradient, int* flag);
double AicEtasInjection(EtasFitState& s, double* x, double* gradient, int* flag);

// The objective of a model (0-14, 19, 20) bound to s, and its variable count; an empty function and 0
// for the other models.
ObjectiveFunction EtasObjective(EtasFitState& s, int model);
int EtasVariableCount(int model);
// True when the model's objective can fill a gradient (models 7-9, 13, 14, 19, 20).
bool EtasModelHasGradient(int model);

class QZ_SelfExcite {
public:
    // Empty title, labels "day" and "km", no events, method 1, model 13 and the record's defaults:
    // beta 1.0, K0 0.01, alfa 1.0, c 0.001, p 1.123, Mc 1.0, period 0.5, period2 1.0, neHalf 8,
    // splineDim 4, splineOrder 2, tolerance 1e-6, everything else 0.
    QZ_SelfExcite();
    virtual ~QZ_SelfExcite();
    QZ_SelfExcite(const QZ_SelfExcite&) = delete;
    QZ_SelfExcite& operator=(const QZ_SelfExcite&) = delete;

    // Loads the events at or above params.Mc (an event exactly at Mc stays, with magnitude 0). The fit
    // window is input positions winFirst .. winLast (clamped to the input) when winFirst < winLast, else
    // all. Times become relative to the first fitted event; third values become radians of value + 180.
    // R0 takes the window's mean rate; reset then calls ResetStartValues. When no window event reaches
    // Mc the whole kept catalogue is the window. Always 1.
    virtual int SetCatalog(double refDay, double timeUnitSeconds, const double* times, const double* mags,
                           const double* values, int n, int winFirst, int winLast, int reset);
    // Fit window a .. b of the stored events (clamped; the whole catalogue when a >= b); index becomes
    // i - first. Times are not shifted. Always 1.
    int SetFitWindow(int a, int b);
    // Start values from the window's mean rate.
    void ResetStartValues();
    // Turns the catalogue around in time (through single precision); index becomes i.
    void ReverseTime();
    // Magnitude above Mc of event i, 0 outside the events.
    double GetMagnitude(int i) const;
    // title, then FormatEtasReport of params.
    void GetReport(std::string& text) const;
    void FreeArrays();

    // Fits the free parameters of params.model (0-14, 19, 20) by method and returns -2 ln L + 2k at the
    // final parameters (0 without events or for another model). optimise 0 only evaluates.
    // Methods: 0 variable metric with the analytic gradient (refused for the models whose objective
    // fills no gradient: their start is only evaluated), 1 Powell, 2 Hooke-Jeeves, 3 SPSA in the search
    // box, 5 SPSA then Powell, 9 grid scan of the box; any other value evaluates the start.
    // Search box of a variable starting at x: [0.5 x, 2 x] for x > 0 ([0.01 x, 2 x] for the square root
    // of R0 in models 0-9), [2 x, 0.5 x] for x < 0, and [-w, w] for x = 0, w being the top of the R0 box
    // in the variable's units (4 R0 for p1, p2, p3, a0, a1; 2 sqrt R0 for a square-root variable).
    // fillBackground fills bgRate (models 0-9, 13, 14, 19, 20; models 10-12 fit on the array as it is);
    // then fs and the transformed times.
    double Fit(int optimise, int fillBackground);
    // index[i] = integrated intensity from the first fitted event to event i (see TransformedTimeAt).
    void ComputeTransformedTime();
    // The integrated intensity from the first fitted event to time t, so TransformedTimeAt(times[i])
    // matches index[i] for the models 0-2, 4, 6-9 and 11-14. Where ComputeTransformedTime leaves the
    // index alone or stretches it, this is: models 3, 5: R0 (t - t_first) (plus the trend for 5) plus the
    // exact kernel integrals of the events before t; models 10, 15-20: the bgRate integral from the
    // first fitted event (each interval at its left event's rate) plus the ETAS integrals of the fitted
    // events before t, without a stretch.
    double TransformedTimeAt(double t) const;
    // One Fit(1, 1) per c of the range text from the same start; the best fit stays. The table gets
    // the columns c, p0, K, Alfa, p, AIC (grown to 6 columns x the value count when smaller).
    void GridSearchC(const std::string& rangeText, QZ_MultiVarObj* table);

    // ---- Time-varying background (forcing rate). Each needs a previous Fit on this object. ----
    // prob gets each fitted event's background probability; bgRate becomes the moving-window rate of
    // 2 w + 1 events. Returns the penalty 2n / (2w + 1) (integer division).
    double EstimateBackgroundWindow(double* prob, int w);
    // The window estimate (neHalfBest) clipped at twice its median, smoothed by a least-squares B-spline
    // of dim coefficients and the given order (negative values become 0). Returns 2 dim + order.
    double EstimateBackgroundSpline(double* prob, int dim, int order);
    // Alternating fits (model 10-12 with the per-event background) and estimates until fs settles.
    // Return the last criterion.
    double FitWithWindowBackground(double* prob, int w);
    double FitWithSplineBackground(double* prob, int dim);
    // Models 15-18: the whole estimate with window half-width (spline dimension for 15) v; v < 1 leaves
    // everything alone. Returns params.aic.
    double FitVaryingBackground(int v);
    // Tries each value of the range text; the table gets one background curve per value, its linked
    // table the criteria. Returns the best value.
    int SearchBackgroundSmoothing(QZ_MultiVarObj* table, const std::string& rangeText);
    // The background of the fitted events (refitted first when v > 0) and its cumulative count.
    // Returns params.aic.
    double TabulateBackground(QZ_MultiVarObj* table, int v);

    // ---- Triggering ----
    // TriggerProbabilities / TriggerProbabilityMatrix of the stored events. Return count.
    int GetTriggerProbabilities(float* prob);
    int GetTriggerProbabilityMatrix(float* sums, float** matrix);
    // Columns time, Omg, N(Tot), N(Bare), N(B.G.) of every stored event; probOut, when given, gets
    // count probabilities in stored order. Returns 1.
    int TabulateTriggering(QZ_MultiVarObj* table, float* probOut);
    // Magnitude-frequency counts of the stored events (absolute magnitudes, Mc + relative) weighted by
    // their triggering probabilities, in the bins of rangeText (at most 100 values) with option as the
    // completeness magnitude; the report becomes the table's next title line. Returns 1.
    int TabulateMagnitudeFrequency(const std::string& rangeText, float option, QZ_MultiVarObj& table);

    // ---- Diagrams (0.01 mm logical units; (x, y) the top-left corner, y growing upward) ----
    // DrawIntensity 8000 x 8000 over magnitudes 0 .. 8; for models 2-5 also the kernel to its right.
    void Draw(platform::DC& dc, int x, int y);
    // Counts, expected triggered and background counts, the intensity and background on a log scale
    // and a magnitude strip, against time and against transformed time. Nothing without events.
    void DrawIntensity(platform::DC& dc, int x, int y, int width, int height, double mMin, double mMax);
    // The triggering kernel of the model over the kernel time range.
    void DrawKernel(platform::DC& dc, int x, int y, int width, int height);

    int count = 0;
    std::vector<double> times;
    std::vector<double> index;
    std::vector<double> magnitudes;
    std::vector<double> angles;
    std::vector<int> inputIndex;
    double timeUnitSeconds = 1.0;
    double startDay = 0.0;
    int modelCount = kEtasModelCount;
    int first = 0;
    int last = 0;
    int method = 1;
    std::string title;
    std::string timeUnitLabel;
    std::string distanceUnitLabel;
    EtasParameters params;
    // Diagram ranges.
    int indexAxisStart = 0;
    int indexAxisEnd = 0;
    double indexRangeStart = 0.0;
    double indexRangeEnd = 0.0;
    double logRateMin = -3.0;
    double logRateMax = 4.0;
    float kernelRange = 2.0f;
    float kernelTimeRange = 10.0f;
    double timeAxisStart = 0.0;
    double timeAxisEnd = 0.0;

    // The fit state the objectives of this object read.
    EtasFitState fitState;

private:
    double* BackgroundArray();
    void PrepareVaryingModel();
    double RefitVarying(double* prob, int v);
    int FittedCount() const { return last - first + 1; }
    void LoadFitState();
    void StoreFitState(double aic);
    double RawTransformedTime(double t, bool allEvents) const;

    std::vector<double> bgRate_;
    int varyingModel_ = 0; // the varying model (15-18) while its estimate runs under model 10-12
};
