#pragma once
// The point-source model: a single force, a double couple or a full moment tensor (with isotropic
// and CLVD parts) turned into three-component synthetic seismograms from a set of precomputed
// Green's functions, the radiation patterns and moment tensors of such sources, and the searches
// that find a focal mechanism from first motions, amplitudes and S/P amplitude ratios.
//
// Green's functions follow the fundamental-fault scheme: for one distance and depth the vertical
// (Z), radial (R) and transverse (T) responses to a 45-degree dip-slip (DD), a vertical dip-slip
// (DS), a vertical strike-slip (SS) and an explosion (EX), for a moment of 1e20 dyne cm. A set holds
// its traces in coefficient order, group g and component c (0 Z, 1 R, 2 T) at 3 g + c.
//
// Angles are in degrees at the interfaces; coordinates are x north, y east, z down. Moment tensors
// are symmetric 3 x 3 matrices, [0] = x.

#include "wave/sac_header.h"

#include <string>
#include <vector>

class CStationObj;
class QZ_WaveData;

// One observation at one sensor.
struct MechanismDataPoint {
    char phase = 'P';      // 'P' or 'S'
    char component = 0;    // 'v' SV; another letter or 0 SH for an S phase; 'P' an S/P amplitude-ratio point
    float time = 0.0f;     // after origin (not used by the searches)
    float polarity = 0.0f; // observed polarity or signed amplitude: its sign is the first motion
    float value = 0.0f;    // observed amplitude, or the log10 amplitude ratio of a ratio point
    float takeoff = 0.0f;  // degrees from down
    float azimuth = 0.0f;  // degrees from north
};

// One extra parameter of the source-parameter search: 0 the magnitude term of the moment scale,
// 1 the isotropic fraction, 2 the CLVD fraction. A step of 0.001 or less keeps the parameter fixed.
struct SourceParameterRange {
    float value = 0.0f; // current, then best value
    float error = 0.0f; // half-width found by the line search
    float minimum = 0.0f;
    float maximum = 0.0f;
    float step = 0.0f;
};

struct MechanismResult {
    float strike = 0.0f;
    float dip = 0.0f;
    float rake = 0.0f;
    // d2/dstrike2, d2/ddip2, d2/drake2, d2/dstrike ddip, d2/dstrike drake, d2/ddip drake, per
    // degree squared; 1 each when not refined.
    double curvature[6] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
    double misfit = 0.0;
    // What the refinement over the grid found (FindGridMinima3D).
    int minimaCount = 0;
    int minima[10] = {};
    int neighbourCode = 0;
};

// The double-couple grid of the source-parameter search: strike fastest, then dip, then rake.
struct MechanismGrid {
    float strikeStart = 0.0f, strikeStep = 10.0f;
    float dipStart = 0.0f, dipStep = 5.0f;
    float rakeStart = 180.0f, rakeStep = 10.0f;
    int strikeCount = 37, dipCount = 19, rakeCount = 1;
    std::vector<double> cells; // strikeCount x dipCount x rakeCount misfits
};

// Synthetic files without a station are named by a four-digit number that every model shares: it
// counts up after each use and wraps from 9999 to 0.
class SyntheticStationNumbers {
public:
    // The number to use now; the next call gives the one after it.
    int Take();
    void Reset(int next = 0) { next_ = next; }

private:
    int next_ = 0;
};
SyntheticStationNumbers& SharedSyntheticStationNumbers();

class QZ_SourceModel {
public:
    QZ_SourceModel();
    ~QZ_SourceModel() = default;
    QZ_SourceModel(const QZ_SourceModel&) = delete;
    QZ_SourceModel& operator=(const QZ_SourceModel&) = delete;

    // ---- Configuration ----
    // Butterworth band-pass of the filter order, corners f1 and f2 Hz, for interval dt. The synthetics
    // are filtered only while filterFlag is also set. A failed design leaves no filter.
    void SetBandPass(float f1, float f2, float dt);
    // The user source-time function becomes the trapezoid of the two boxcar lengths (s), begin 0.
    // Returns its samples.
    const double* SetTrapezoid(float first, float second, double dt);
    // The user source-time function from a SAC file. Null when it cannot be read: the model then has
    // no user source-time function at all (not the one it had before).
    const double* LoadSourceTimeFunction(const std::string& path);
    const std::vector<double>& GetSourceTimeFunction() const { return stf_; }
    const SacHeader& GetSourceTimeHeader() const { return stfHeader_; }
    // The two boxcar lengths (s) of the directivity source-time functions; 0 and 0 by default.
    void SetDirectivityDurations(double first, double second);
    const double* GetCoefficients() const { return coefficients_; }
    int GetSourceKind() const { return sourceKind_; }
    double GetScale() const { return scale_; }

    // ---- Synthesis ----
    // Each sets the source kind, its coefficients and the scale, then Synthesize. 3 when the three
    // synthetics were made, 0 when the Green's-function set cannot be read or does not suit (fewer
    // than 3 x kind traces, traces of unequal lengths or without SAC headers), or when the target
    // record cannot take them: nothing is written or changed then.
    int SynthesizeResponse(float azimuth, float amplitude, QZ_WaveData* set = nullptr);
    int SynthesizeForce(float azimuth, float amplitude, float forceAzimuth, float forcePlunge,
                        QZ_WaveData* set = nullptr);
    int SynthesizeDoubleCouple(float azimuth, float Mw, float strike, float dip, float rake,
                               QZ_WaveData* set = nullptr);
    int SynthesizeMomentTensor(float azimuth, float Mw, const double tensor[3][3],
                               QZ_WaveData* set = nullptr);
    // Reads the set "%s%s.sacs" (Green's folder, set name), or takes greenSet when one is given, and
    // synthesises from it: without a set record the SAC files or the target record's traces
    // (WriteSynthetics), with one three traces appended to it (R, T, Z at its trace count + 0, 1, 2).
    int Synthesize(float azimuth, QZ_WaveData* set);
    int WriteSynthetics(float azimuth) { return Synthesize(azimuth, nullptr); }

    void SetDoubleCoupleCoefficients(double phi, double dip, double rake);
    void SetForceCoefficients(double phi, double plunge);
    void SetTensorCoefficients(double azimuth, const double tensor[3][3]);

    // P (kind 1), SV (2) or SH (3) radiation of the tensor along the ray leaving at the take-off
    // angle and azimuth; 0 for another kind.
    static double Radiation(const double tensor[3][3], double takeoff, double azimuth, int kind);
    // The eighteen moment-tensor-element seismograms (M11, M12, M13, M22, M23, M33, each Z, R, T at
    // out[3 e + c]) of n samples from the Green's functions ZDD, RDD, TDD (not read), ZDS, RDS, TDS,
    // ZSS, RSS, TSS, ZEX, REX.
    static void TensorElementSeismograms(double azimuth, int n, const double* const green[11],
                                         double* const out[18]);

    // ---- Focal-mechanism searches (ae/focal_mechanism.cpp) ----
    // Double couples of a fixed grid that agree with every first motion (points whose |radiation| is
    // below |criterion| are not counted): their number and mean strike, dip and rake (mechanism[3]);
    // -1 when none agrees (mechanism then holds the last grid point).
    int PolaritySearch(const MechanismDataPoint* points, int count, float mechanism[3],
                       float criterion) const;
    // Weighted misfit of first motions and S/P ratios over a 5 x 2.5 x 5 degree double-couple grid,
    // written as a volume file when misfitVolumePath is set; the refined minimum into mechanism, its
    // misfit and curvatures (MechanismResult order). Returns the neighbour code of the refinement.
    // A ratio point's value is its log10 S/P ratio, as in SourceParameterSearch.
    int MisfitGridSearch(const MechanismDataPoint* points, int count, float mechanism[3], double* misfit,
                         double curvature[6], float criterion) const;
    // Least-squares fit of amplitudes and log10 S/P ratios over strike and dip (rake 180), with line
    // searches over the magnitude term (magnitudeFrom .. magnitudeTo), the isotropic fraction and the
    // CLVD fraction. ranges receive the best values and their half-widths.
    MechanismResult& SourceParameterSearch(MechanismResult& result, const MechanismDataPoint* points,
                                           int count, SourceParameterRange ranges[3], float magnitudeFrom,
                                           float magnitudeTo) const;
    // Level 0 evaluates the grid; level k > 0 line-searches parameter k - 1 over level k - 1.
    MechanismResult NestedParameterSearch(int level, const MechanismDataPoint* points, int count,
                                          SourceParameterRange ranges[3], MechanismGrid& grid,
                                          bool refine) const;

    // ---- Fields ----
    int filterFlag = 0;       // band-pass the synthetics (with a designed filter)
    int outputKind = 0;       // -1 integrate, 0 as is, 1 differentiate
    std::string greenFolder;  // with its separator
    std::string greenSetName; // holds "hs" and the source depth in hundredths of the distance unit
    // A Green's-function set already read, traces in coefficient order with SAC headers, used instead
    // of the file so that many azimuths come from one reading. Their stored samples are taken as they
    // are, as the set file holds them.
    const QZ_WaveData* greenSet = nullptr;
    std::string outputFolder;
    std::string outputName;
    const CStationObj* station = nullptr;
    const QZ_WaveData* referenceRecord = nullptr;          // its selected trace's SAC header is the template
    QZ_WaveData* targetRecord = nullptr;                   // receives the synthetics instead of files
    float strike = -999.0f, dip = -999.0f, rake = -999.0f; // mechanism of the directivity
    float ruptureDirection = -1.0f; // degrees from the strike in the fault plane; -0.5 and below: none
    float vp = 5.2f;
    float vs = 3.0f;
    float vr = 2.4f;
    int filterOrder = 4;
    // The misfit grid's volume file; empty: none is written.
    std::string misfitVolumePath;

private:
    // The traces of a Green's-function set in coefficient order: header, stored samples and count.
    struct GreenTraces {
        std::vector<const SacHeader*> headers;
        std::vector<const float*> samples;
        std::vector<int> counts;
    };
    static GreenTraces TracesOfRecord(const QZ_WaveData& greens);
    int SynthesizeFromGreens(float azimuth, const GreenTraces& greens, QZ_WaveData* set);
    // Series Z, R, T of the current source from the Green's traces (steps before the headers).
    bool MakeSeries(float azimuth, const GreenTraces& greens, std::vector<double> (&series)[3],
                    double& dt) const;
    // The marks, azimuth, idep, source depth and station fields of a synthetic's header; g is the
    // header of the last Green's trace used.
    void SetSourceFields(SacHeader& h, const SacHeader& g, float azimuth, int idep) const;
    int WriteFiles(float azimuth, const SacHeader& g, const std::vector<double> (&series)[3], double dt);
    int FillTarget(const SacHeader& g, const std::vector<double> (&series)[3], double dt);
    int AppendToSet(float azimuth, const SacHeader& g, const std::vector<double> (&series)[3], double dt,
                    QZ_WaveData& set) const;

    double scale_ = 1.0;
    std::vector<double> stf_;
    double firstDuration_ = 0.0;
    double secondDuration_ = 0.0;
    double coefficients_[12] = {};
    int sourceKind_ = 1;
    SacHeader stfHeader_{};
    double filterNumerator_[30] = {};
    double filterDenominator_[30] = {};
    int filterSections_ = 0;
};

// Moment tensor of a source of isotropic fraction iso and CLVD fraction clvd (the CLVD's axis on
// the null axis of the double couple of strike, dip, rake): each unit part has norm sqrt(2).
void MomentTensorFromSource(double iso, double clvd, double strike, double dip, double rake,
                            double tensor[3][3]);
// The 12 Green's-function weights of a moment tensor at the station azimuth.
void TensorCoefficients(double azimuth, const double tensor[3][3], double coefficients[12]);

// Causal convolution in place: series[k] = sum over j < m of filter[j] series[k - j] (0 before 0).
void ConvolveInPlace(const double* filter, int m, double* series, int n);
// The convolution of two boxcars of RoundToInt(first / dt) and RoundToInt(second / dt) samples (each
// at least 1) behind one leading zero; the samples sum to 1. With a path also written as a SAC file.
std::vector<double> MakeTrapezoidStf(double first, double second, double dt,
                                     const std::string* path = nullptr);
// Duration T = 10^((Mw - 5) / 2) (returned) and rise time (T / 2 below Mw 5, else T / 4), both
// rounded up to whole multiples of dt when dt > 0.
float DurationFromMagnitude(float Mw, float* rise, float dt);
// Spikes at random times and heights within the duration (raised to spikes x dt x 5 when shorter),
// normalised to unit sum. With a path also written as a SAC file.
std::vector<double> MakeRandomStf(float& duration, float dt, int spikes, const std::string* path = nullptr);

// Spherical angles (radians): the azimuth from point 1 to point 2, 90 degrees minus their angular
// distance, and the azimuth with the longitude difference reversed.
void SphericalAzimuths(double lat1, double lon1, double lat2, double lon2, double* azimuth,
                       double* complement, double* third);
void SlipAngles(double a, double b, double c, double* p, double* q, double* p2, double* q2);
