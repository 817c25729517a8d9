// Reference numbers from tests/tools/source_model_reference.py (numpy).
#include "ae/source_model.h"

#include "formats/sac.h"
#include "formats/sac_set.h"
#include "support/support.h"
#include "wave/station.h"
#include "wave/wave_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

using kelmu_test::TempFolder;

namespace {

// Angles are in degrees. For a vertical strike-slip fault the values can be checked by hand: with
// strike 30, takeoff 20 and azimuth 10, P = sin²(20) sin(2 x -20) = 0.11698 x -0.64279 = -0.07519,
// and SH = sin(20) cos(2 x -20) = 0.26200.
struct RadiationCase {
    double strike, dip, rake, takeoff, azimuth, P, SV, SH;
};

// Strike-slip, dip-slip, 45-degree thrust and 45-degree normal fault.
const RadiationCase kRadiation[] = {
    {30, 90, 0, 20, 10, -0.075191866590, -0.206587955583, 0.262002630229},
    {30, 90, 0, 50, 75, 0.586824088833, 0.492403876506, 0.000000000000},
    {30, 90, 0, 80, 200, -0.331706974084, -0.058488889220, 0.925416578398},
    {30, 90, 0, 35, 300, 0.000000000000, 0.000000000000, -0.573576436351},
    {30, 90, 0, 65, 135, -0.410696902422, -0.191511110780, -0.784885567221},
    {30, 90, 90, 20, 10, 0.219846310393, 0.262002630229, -0.883022221559},
    {30, 90, 90, 50, 75, -0.696364240320, 0.122787803969, -0.454519477672},
    {30, 90, 90, 80, 200, -0.059391174614, 0.163175911167, 0.171010071663},
    {30, 90, 90, 35, 300, 0.939692620786, 0.342020143326, 0.000000000000},
    {30, 90, 90, 65, 135, -0.739942111694, 0.620885153015, 0.109381654947},
    {30, 45, 90, 20, 10, 0.869338420911, -0.358989738138, 0.109923155196},
    {30, 45, 90, 50, 75, 0.119763866750, -0.738605814759, -0.383022221559},
    {30, 45, 90, 80, 200, 0.000909244997, -0.176166656283, 0.168412044417},
    {30, 45, 90, 35, 300, 0.342020143326, -0.939692620786, -0.000000000000},
    {30, 45, 90, 65, 135, -0.587764658018, -0.740386819381, 0.226576946759},
    {110, 45, -90, 20, 10, -0.769571754741, 0.633096400654, 0.058488889220},
    {110, 45, -90, 50, 75, -0.220116696235, 0.654399792551, -0.359923155196},
    {110, 45, -90, 80, 200, 0.939692620786, 0.342020143326, 0.000000000000},
    {110, 45, -90, 35, 300, -0.661089811480, 0.484013910200, 0.098087347485},
    {110, 45, -90, 65, 135, -0.031900172948, 0.451432363213, 0.347136022007},
};

// Eigenvalues are in ascending order, and row k of the eigenvectors belongs to eigenvalue k.
// nullValue is the eigenvalue along nullAxis and can be any of the three: with clvd 0.6 it is the
// largest. Example for iso 0.5, clvd 0: the null value is 0.5 x sqrt(2/3) = 0.40825, and the other
// two lie sqrt(1 - 0.25) = 0.86603 below and above it, at -0.45778 and 1.27427.
struct TensorCase {
    double source[5];   // iso, clvd, strike, dip, rake
    double elements[6]; // M11 M12 M13 M22 M23 M33
    double eigenvalues[3];
    double eigenvectors[9]; // one vector per row
    double nullValue;
    double nullAxis[3];
};

const TensorCase kTensors[] = {
    {{0, 0, 40, 60, 88},
     {-0.387367543036, 0.431422810343, 0.307830737663, -0.478130301472, -0.394005376803, 0.865497844508},
     {-1.000000000000, 0.000000000000, 1.000000000000},
     {-0.639650905091, 0.723914623727, 0.258446004360, 0.754361307510, 0.655763323601, 0.030223850724,
      -0.147599923266, 0.214294379241, -0.965552785547},
     0.000000000000,
     {-0.754361307510, -0.655763323601, -0.030223850724}},
    {{1, 0, 40, 60, 88},
     {0.816496580928, 0.000000000000, 0.000000000000, 0.816496580928, 0.000000000000, 0.816496580928},
     {0.816496580928, 0.816496580928, 0.816496580928},
     {1, 0, 0, 0, 1, 0, 0, 0, 1},
     0.816496580928,
     {-0.754361307510, -0.655763323601, -0.030223850724}},
    {{0.5, 0, 120, 30, -70},
     {1.065082943403, 0.231124597325, 0.480642286542, 0.456183103114, -0.018699179207, -0.296521175126},
     {-0.457777113321, 0.408248290464, 1.274273694248},
     {-0.313083431768, 0.098499474024, 0.944603947890, 0.213331202899, -0.961896747712, 0.171010071663,
      -0.925455867463, -0.255053916569, -0.280140923501},
     0.408248290464,
     {-0.213331202899, 0.961896747712, -0.171010071663}},
    {{0, 0.6, 40, 60, 88},
     {-0.064918675607, 0.859227359797, 0.269958737098, -0.282018755947, -0.294607072488, 0.346937431553},
     {-1.146410161514, 0.453589838486, 0.692820323028},
     {-0.639650905091, 0.723914623727, 0.258446004360, -0.147599923266, 0.214294379241, -0.965552785547,
      0.754361307510, 0.655763323601, 0.030223850724},
     0.692820323028,
     {-0.754361307510, -0.655763323601, -0.030223850724}},
    {{0.3, -0.4, 200, 75, 150},
     {0.712402161222, -0.475701138647, -0.615776335992, -0.198904969554, 0.310628501372, 0.221349731167},
     {-0.409047923606, -0.195656669505, 1.339551515946},
     {-0.310540741536, -0.937253546836, 0.158493649054, 0.546508028266, -0.039616267131, 0.836516303738,
      -0.777748945925, 0.346390444907, 0.524519052838},
     -0.195656669505,
     {0.546508028266, -0.039616267131, 0.836516303738}},
};

// |M v - lambda v|, largest component.
double EigenResidual(const double m[3][3], const double* v, double lambda) {
    // Checking the product instead of comparing vectors leaves the sign of an eigenvector free,
    // and also the choice of vectors where eigenvalues coincide, as in the purely isotropic case.
    double worst = 0;
    for (int i = 0; i < 3; ++i) {
        double mv = 0;
        for (int j = 0; j < 3; ++j)
            mv += m[i][j] * v[j];
        worst = std::max(worst, std::fabs(mv - lambda * v[i]));
    }
    return worst;
}

// The small Green's set of the reference script: 12 traces (ZDD .. TEX) of 8 samples,
// g_k[i] = sin(0.7 (k + 1) i + 0.3 k) / (k + 1), TDD and TEX zero.
constexpr int kGreenSamples = 8;
// Frequency, phase and size all depend on k, so a mix-up of two nonzero traces changes the result.
// Indices 2 and 11 are the two zero traces, TDD and TEX. Example: k = 1, i = 1 gives sin(1.4 +
// 0.3) / 2 = 0.4958.
double GreenSample(int k, int i) {
    if (k == 2 || k == 11)
        return 0.0;
    return std::sin(0.7 * (k + 1) * i + 0.3 * k) / (k + 1);
}

// Together with the begin time this gives the offset of 0.1 / 0.05 = 2 samples that the synthesis
// tests use as their shift.
constexpr double kGreenDelta = 0.05;
constexpr float kGreenBegin = 0.1f; // two samples

// traces below 12 gives an incomplete set. longer is the index of one trace that gets a ninth
// sample, which makes the lengths unequal; -1 matches no index and keeps them equal. The caller
// owns the set, and the models take only a raw pointer to it, so it has to outlive them.
std::unique_ptr<QZ_WaveData> MakeGreens(int traces = 12, int longer = -1) {
    auto d = std::make_unique<QZ_WaveData>();
    for (int k = 0; k < traces; ++k) {
        const int n = k == longer ? kGreenSamples + 1 : kGreenSamples;
        auto t = std::make_unique<QZ_WaveTrace>(n);
        t->SetSampleInterval(kGreenDelta);
        // With a descale of 1 the stored samples are the plain values of GreenSample.
        t->SetDescale(1.0);
        for (int i = 0; i < n; ++i)
            t->GetSamples()[i] = static_cast<float>(GreenSample(k, i));
        SacHeader h = InitSacHeader(static_cast<float>(kGreenDelta), n, kGreenBegin);
        // The two pick times and the distance are there to be carried over into the synthetics,
        // where the tests look for the pick labels and the distance.
        h.t1 = 0.15f;
        h.t2 = 0.25f;
        h.dist = 12.5f;
        t->SetSacHeader(h);
        d->AddTrace(std::move(t));
    }
    return d;
}

// Symmetric, with trace 0.3 - 0.5 + 0.9 = 0.7. As the trace is not zero, the explosion traces of
// the set contribute as well as the nine double-couple ones.
const double kTensor[3][3] = {{0.3, -0.7, 0.2}, {-0.7, -0.5, 0.4}, {0.2, 0.4, 0.9}};
// The coefficient form of kTensor at azimuth 37 on the Green's set: Z, R, T.
const double kCoefficientForm[3][kGreenSamples] = {
    {0.009824227436, 0.293981780605, 0.221278338304, 0.194955509614, 0.186158796380, -0.115357523274,
     -0.201038979516, -0.484506350572},
    {0.038307478493, 0.294566106270, -0.030541786390, -0.080883153942, -0.128282760222, 0.072622514206,
     0.044563969245, -0.171090593951},
    {-0.010239784735, -0.060809677581, -0.056905145129, -0.007738849826, -0.057391962092, -0.055377809100,
     -0.005171365335, -0.053852730739},
};

// SAC text fields have a fixed width and need not end in a null character, so they are turned into
// strings before a comparison.
std::string Text(const char* field, int n) {
    return SacFieldText(field, n);
}

} // namespace

TEST(SourceModelRadiation, DoubleCouplesAgainstTextbookPatterns) {
    for (const RadiationCase& c : kRadiation) {
        double m[3][3];
        // iso and clvd are zero, which leaves a pure double couple, the only source the
        // closed-form patterns describe.
        MomentTensorFromSource(0, 0, c.strike, c.dip, c.rake, m);
        SCOPED_TRACE(testing::Message() << c.strike << "/" << c.dip << "/" << c.rake << " at " << c.takeoff
                                        << ", " << c.azimuth);
        // The last argument picks the wave: 1 for P, 2 for SV, 3 for SH.
        EXPECT_NEAR(QZ_SourceModel::Radiation(m, c.takeoff, c.azimuth, 1), c.P, 1e-9);
        EXPECT_NEAR(QZ_SourceModel::Radiation(m, c.takeoff, c.azimuth, 2), c.SV, 1e-9);
        EXPECT_NEAR(QZ_SourceModel::Radiation(m, c.takeoff, c.azimuth, 3), c.SH, 1e-9);
    }
    double m[3][3];
    // In this direction the mechanism has nonzero P, SV and SH (0.869, -0.359, 0.110), so a zero
    // can only come from the unknown kind and not from a node of the pattern.
    MomentTensorFromSource(0, 0, 30, 45, 90, m);
    for (int kind : {0, 4, -1})
        EXPECT_EQ(QZ_SourceModel::Radiation(m, 20, 10, kind), 0.0) << kind;
}

TEST(SourceModelTensor, ElementsAndEigenDecompositionAgainstNumpy) {
    for (const TensorCase& c : kTensors) {
        SCOPED_TRACE(testing::Message() << "iso " << c.source[0] << " clvd " << c.source[1]);
        double m[3][3];
        MomentTensorFromSource(c.source[0], c.source[1], c.source[2], c.source[3], c.source[4], m);
        // The upper triangle row by row, in the order of TensorCase::elements.
        const double elements[6] = {m[0][0], m[0][1], m[0][2], m[1][1], m[1][2], m[2][2]};
        for (int e = 0; e < 6; ++e)
            EXPECT_NEAR(elements[e], c.elements[e], 1e-7) << e;
        // The mirrored elements must be equal bit for bit, so they should be copies and not
        // separate computations.
        EXPECT_EQ(m[1][0], m[0][1]);
        EXPECT_EQ(m[2][0], m[0][2]);
        EXPECT_EQ(m[2][1], m[1][2]);
        for (int k = 0; k < 3; ++k)
            EXPECT_LT(EigenResidual(m, c.eigenvectors + 3 * k, c.eigenvalues[k]), 1e-7) << k;
        // The CLVD's symmetry axis lies on the double couple's null axis.
        EXPECT_LT(EigenResidual(m, c.nullAxis, c.nullValue), 1e-7);
    }
}

TEST(SourceModelTensor, TensorCoefficientsOfADoubleCoupleAreItsDoubleCoupleCoefficients) {
    QZ_SourceModel model;
    const double mechanisms[3][3] = {{40, 60, 88}, {200, 75, 150}, {110, 45, -90}};
    for (const auto& sdr : mechanisms) {
        // Azimuth 0 with strike 200 gives a relative azimuth of -200, so negative angles are
        // covered too.
        for (double azimuth : {0.0, 37.0, 250.0}) {
            double m[3][3];
            MomentTensorFromSource(0, 0, sdr[0], sdr[1], sdr[2], m);
            double fromTensor[12];
            TensorCoefficients(azimuth, m, fromTensor);
            // This way takes the azimuth relative to the strike, whereas TensorCoefficients takes
            // the azimuth itself because the strike is already in the tensor.
            model.SetDoubleCoupleCoefficients(azimuth - sdr[0], sdr[1], sdr[2]);
            // A double couple has nine coefficients, three for each of its three fault types.
            for (int k = 0; k < 9; ++k)
                EXPECT_NEAR(fromTensor[k], model.GetCoefficients()[k], 1e-7) << k << " at " << azimuth;
            // Coefficient 9 belongs to the isotropic part. A double couple has trace zero, so only
            // rounding may remain.
            EXPECT_NEAR(fromTensor[9], 0.0, 1e-12);
        }
    }
}

TEST(SourceModelSeries, ConvolutionAgainstNumpy) {
    const double filter[] = {0.2, 0.5, 0.3, -0.1};
    double series[] = {1.0, -2.0, 0.5, 3.0, 0.0, 0.0, 1.5, -1.0, 2.0, 0.25};
    // The result is cut to the length of the series, and each sum needs the original samples
    // although the output replaces them. Sample 1 is 0.2 x -2 + 0.5 x 1 = 0.1; with the already
    // replaced sample 0 it would be -0.3.
    const double expected[] = {0.2, 0.1, -0.6, 0.15, 1.85, 0.85, 0.0, 0.55, 0.35, 0.6};
    ConvolveInPlace(filter, 4, series, 10);
    for (int k = 0; k < 10; ++k)
        EXPECT_NEAR(series[k], expected[k], 1e-12) << k;
    // A filter longer than the series reads nothing before sample 0.
    double two[] = {1.0, 2.0};
    // Only the first two filter values reach the series: 0.2 x 1 = 0.2, then 0.2 x 2 + 0.5 x 1 =
    // 0.9.
    ConvolveInPlace(filter, 4, two, 2);
    EXPECT_NEAR(two[0], 0.2, 1e-12);
    EXPECT_NEAR(two[1], 0.9, 1e-12);
}

TEST(SourceModelSeries, ElementSeismogramsCombineToTheCoefficientForm) {
    // Eleven traces are enough, as the twelfth, TEX, is zero. The pointers in green refer to these
    // vectors, so g must not be resized after they are taken.
    std::vector<std::vector<double>> g(11, std::vector<double>(kGreenSamples));
    const double* green[11];
    for (int k = 0; k < 11; ++k) {
        for (int i = 0; i < kGreenSamples; ++i)
            g[k][i] = GreenSample(k, i);
        green[k] = g[k].data();
    }
    // Six tensor elements with three components each; component c of element el is at 3 * el + c.
    std::vector<std::vector<double>> e(18, std::vector<double>(kGreenSamples));
    double* out[18];
    for (int k = 0; k < 18; ++k)
        out[k] = e[k].data();
    QZ_SourceModel::TensorElementSeismograms(37.0, kGreenSamples, green, out);
    // Each off-diagonal element is weighted once, not twice. The seismogram of M12 must therefore
    // already hold the share of M21, and the same goes for M13 and M23.
    const double weights[6] = {kTensor[0][0], kTensor[0][1], kTensor[0][2],
                               kTensor[1][1], kTensor[1][2], kTensor[2][2]};
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < kGreenSamples; ++i) {
            double sum = 0;
            for (int el = 0; el < 6; ++el)
                sum += weights[el] * e[3 * el + c][i];
            EXPECT_NEAR(sum, kCoefficientForm[c][i], 1e-12) << c << ", " << i;
        }
}

TEST(SourceModelStf, Trapezoids) {
    // The trapezoid is the convolution of two boxcars, scaled to sum 1, after one leading zero.
    // Durations 0.02 and 0.03 at 0.01 are 2 and 3 samples, which give 1, 2, 2, 1 over 6. Swapping
    // the durations changes nothing, and a duration shorter than one interval still counts as one
    // sample, so 0.001 twice gives a single spike.
    struct Case {
        double first, second, dt;
        std::vector<double> expected;
    } cases[] = {
        {0.001, 0.001, 0.01, {0, 1}},
        {0.02, 0.03, 0.01, {0, 1.0 / 6, 2.0 / 6, 2.0 / 6, 1.0 / 6}},
        {0.03, 0.02, 0.01, {0, 1.0 / 6, 2.0 / 6, 2.0 / 6, 1.0 / 6}},
        {0.02, 0.05, 0.01, {0, 0.1, 0.2, 0.2, 0.2, 0.2, 0.1}},
        {0.03, 0.03, 0.01, {0, 1.0 / 9, 2.0 / 9, 3.0 / 9, 2.0 / 9, 1.0 / 9}},
    };
    for (const Case& c : cases) {
        const std::vector<double> s = MakeTrapezoidStf(c.first, c.second, c.dt);
        ASSERT_EQ(s.size(), c.expected.size()) << c.first << ", " << c.second;
        for (std::size_t i = 0; i < s.size(); ++i)
            EXPECT_NEAR(s[i], c.expected[i], 1e-12) << i;
        // Unit sum means that convolving with the function keeps the area of a seismogram.
        EXPECT_NEAR(std::accumulate(s.begin(), s.end(), 0.0), 1.0, 1e-12);
    }
    TempFolder folder;
    const std::string path = folder / "stf.sac";
    // With a path the same samples are also written as a SAC file; the result returned is not
    // needed here.
    MakeTrapezoidStf(0.02, 0.03, 0.01, &path);
    SacHeader h{};
    SacFloatBuffer back = ReadSacFile(path, h);
    ASSERT_TRUE(back);
    EXPECT_EQ(h.npts, 5);
    EXPECT_EQ(Text(h.kcmpnm, 8), "s.time");
    EXPECT_FLOAT_EQ(back[2], 2.0f / 6);
}

TEST(SourceModelStf, DurationsFromMagnitude) {
    // T grows by a factor of 10 for two units of magnitude: 0.1 at 3, 1 at 5, 10 at 7. The rise is
    // T / 2 in the Mw 3 row and T / 4 at 6 and 7. dt = 0 means no rounding. With dt = 0.5 at Mw 6,
    // T = 3.162 becomes 7 intervals, or 3.5, and the rise of 0.79 becomes 2 intervals, or 1.0.
    struct Case {
        float Mw, dt, T, rise;
    } cases[] = {
        {3.0f, 0.0f, 0.1f, 0.05f},   {7.0f, 0.0f, 10.0f, 2.5f}, {6.0f, 0.0f, 3.1622777f, 0.7905694f},
        {6.0f, 0.5f, 3.5f, 1.0f}, // rounded up to whole intervals
        {3.0f, 0.04f, 0.12f, 0.08f},
    };
    for (const Case& c : cases) {
        // A value no rise can have, so a result left unset is noticed.
        float rise = -1;
        EXPECT_NEAR(DurationFromMagnitude(c.Mw, &rise, c.dt), c.T, 1e-5) << c.Mw << ", " << c.dt;
        EXPECT_NEAR(rise, c.rise, 1e-5) << c.Mw << ", " << c.dt;
    }
    // The rise is optional; a null pointer skips it.
    EXPECT_NEAR(DurationFromMagnitude(5.0f, nullptr, 0.0f), 1.0f, 1e-6);
}

TEST(SourceModelStf, RandomSpikesSumToOne) {
    float duration = 0.05f; // raised to 4 spikes x 0.01 x 5 = 0.2 s
    // duration is passed by reference and comes back raised when it is too short for the number of
    // spikes, so the caller has to use the new value afterwards.
    const std::vector<double> s = MakeRandomStf(duration, 0.01f, 4);
    EXPECT_FLOAT_EQ(duration, 0.2f);
    // The expected count uses the same float quotient and the same truncation, since a quotient in
    // double could end just below or above a whole number.
    EXPECT_EQ(s.size(), static_cast<std::size_t>(0.2f / 0.01f));
    EXPECT_NEAR(std::accumulate(s.begin(), s.end(), 0.0), 1.0, 1e-12);
    int spikes = 0;
    for (double v : s)
        spikes += v > 0;
    // Fewer than four nonzero samples are allowed, because spikes that land on the same sample
    // merge.
    EXPECT_GE(spikes, 1);
    EXPECT_LE(spikes, 4);
}

// Mw -2: scale 10^(1.5 x -2 + 16.1 - 20) = 10^-6.9, written x 1e7.
constexpr float kMw = -2.0f;
// About 10^0.1 = 1.259. The expected synthetics are the coefficient form times this number.
const double kWritten = std::pow(10.0, 1.5 * kMw + 16.1 - 20.0) * 1e7;

TEST(SourceModelSynthesis, MomentTensorIntoASetMatchesTheCoefficientForm) {
    const auto greens = MakeGreens();
    QZ_SourceModel model;
    model.greenSet = greens.get();
    model.greenSetName = "model_hs1250";
    QZ_WaveData set;
    set.CreateTraces(1, 4); // appended after what the set holds
    // The return value is the number of components made, 0 on failure.
    ASSERT_EQ(model.SynthesizeMomentTensor(37.0f, kMw, kTensor, &set), 3);
    ASSERT_EQ(set.GetTraceCount(), 4);
    const int shift = 2;           // b = 0.1 s of leading zeros
    // The set already holds one trace, so R, T and Z land at 1, 2 and 3. The horizontals come
    // first, unlike the Z, R, T order of the reference table, and this array translates between
    // the two.
    const int rows[3] = {3, 1, 2}; // Z, R, T at count + 2, + 0, + 1
    for (int c = 0; c < 3; ++c) {
        const QZ_WaveTrace* t = set.GetTrace(rows[c]);
        const SacHeader* h = t->GetSacHeader();
        ASSERT_NE(h, nullptr);
        // In a set the begin time is turned into samples: 8 + 2 leading zeros = 10, and b becomes
        // 0. Files keep 8 samples and b = 0.1 instead.
        ASSERT_EQ(h->npts, kGreenSamples + shift);
        ASSERT_EQ(t->GetSampleCount(), kGreenSamples + shift);
        EXPECT_EQ(h->b, 0.0f);
        // In a set idep is outputKind + 7; in a file the same kind gives outputKind + 6.
        EXPECT_EQ(h->idep, 7);
        EXPECT_DOUBLE_EQ(t->GetDescale(), 1e-6); // a set written back holds the samples as they are
        // The depth comes from the number after "hs" in the set name, divided by 100: 1250 gives
        // 12.5, as 800 gives 8 and 500 gives 5 in the tests below.
        EXPECT_FLOAT_EQ(h->evdp, 12.5f);
        EXPECT_FLOAT_EQ(h->dist, 12.5f);
        EXPECT_EQ(Text(h->kt1, 8), "tp");
        EXPECT_EQ(Text(h->kt2, 8), "ts");
        EXPECT_EQ(Text(h->kcmpnm, 8), std::string("BH") + "ZRT"[c]);
        // T points 90 degrees clockwise from R: 37 + 90 = 127.
        EXPECT_FLOAT_EQ(h->cmpaz, c == 0 ? 0.0f : c == 1 ? 37.0f : 127.0f);
        EXPECT_FLOAT_EQ(h->cmpinc, c == 0 ? 0.0f : 90.0f);
        for (int i = 0; i < shift; ++i)
            EXPECT_EQ(t->GetSample(i), 0.0f);
        for (int i = 0; i < kGreenSamples; ++i)
            EXPECT_NEAR(t->GetSample(i + shift), kWritten * kCoefficientForm[c][i], 1e-6) << c << ", " << i;
    }
}

TEST(SourceModelSynthesis, GivenResponseTakesTheFirstGroupAsIs) {
    const auto greens = MakeGreens();
    QZ_SourceModel model;
    model.greenSet = greens.get();
    model.SetDoubleCoupleCoefficients(30, 40, 50); // not used by a given response
    QZ_WaveData set;
    // The second argument is a moment, not a magnitude. 1e13 / 1e20 x 1e7 = 1, so the samples come
    // out at the size of the Green's traces.
    ASSERT_EQ(model.SynthesizeResponse(10.0f, 1e20f / 1e7f, &set), 3);
    // The set starts empty, so R, T and Z are at 0, 1 and 2.
    const int rows[3] = {2, 0, 1};
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < kGreenSamples; ++i)
            EXPECT_NEAR(set.GetTrace(rows[c])->GetSample(i + 2), GreenSample(c, i), 1e-5) << c << ", " << i;
}

TEST(SourceModelSynthesis, FilesCarryHeadersNamesAndStationNumbers) {
    const auto greens = MakeGreens();
    TempFolder folder;
    QZ_SourceModel model;
    model.greenSet = greens.get();
    model.greenSetName = "hs800";
    model.outputFolder = folder.Path();
    model.outputName = "syn";
    // Starting at the highest four-digit number makes the second synthesis wrap around to 0000.
    // The number goes up once for each synthesis, not for each file, so Z, R and T of one case
    // share it.
    SharedSyntheticStationNumbers().Reset(9999);
    struct Case {
        int outputKind, idep;
        const char* station;
    } cases[] = {{-1, 5, "9999"}, {0, 6, "0000"}, {1, 7, "0001"}};
    for (const Case& c : cases) {
        model.outputKind = c.outputKind;
        ASSERT_EQ(model.SynthesizeDoubleCouple(300.0f, kMw, 40, 60, 90), 3);
        for (int k = 0; k < 3; ++k) {
            SacHeader h{};
            // Each case writes the same three names, so the files read here have replaced those of
            // the case before.
            const std::string path = folder / (std::string("syn_i_") + "ZRT"[k] + ".sac");
            SacFloatBuffer s = ReadSacFile(path, h);
            ASSERT_TRUE(s) << path;
            EXPECT_EQ(h.idep, c.idep);
            // A file keeps the begin time in its header and gets no leading zeros.
            EXPECT_EQ(h.npts, kGreenSamples);
            EXPECT_FLOAT_EQ(h.b, kGreenBegin);
            EXPECT_FLOAT_EQ(h.az, 300.0f);
            EXPECT_FLOAT_EQ(h.evdp, 8.0f);
            // Without a station the files get a built-in position, the network "GT" and a running
            // number as station name.
            EXPECT_FLOAT_EQ(h.stla, 30.0f);
            EXPECT_FLOAT_EQ(h.stlo, 105.0f);
            EXPECT_EQ(Text(h.knetwk, 8), "GT");
            EXPECT_EQ(Text(h.kstnm, 8), c.station);
            // Azimuth 300: R along 300, T along 30.
            EXPECT_FLOAT_EQ(h.cmpaz, k == 0 ? 0.0f : k == 1 ? 300.0f : 30.0f);
        }
    }
    // A user source-time function names the files without "_i_"; a station fills the station fields.
    CStationObj station("KN", "ABC");
    station.latitude = 35.5f;
    station.longitude = 139.25f;
    station.distance = 42.0f;
    // A raw pointer: the station has to live as long as the model uses it. Its distance of 42
    // takes the place of the 12.5 in the Green's headers.
    model.station = &station;
    model.SetTrapezoid(0.05f, 0.1f, kGreenDelta);
    ASSERT_EQ(model.SynthesizeForce(300.0f, 1.0f, 20.0f, 30.0f), 3);
    SacHeader h{};
    ASSERT_TRUE(ReadSacFile(folder / "syn_T.sac", h));
    EXPECT_EQ(Text(h.kstnm, 8), "ABC");
    EXPECT_EQ(Text(h.knetwk, 8), "KN");
    EXPECT_FLOAT_EQ(h.stla, 35.5f);
    EXPECT_FLOAT_EQ(h.dist, 42.0f);
    // The numbering is shared by the whole process, so it is put back for the tests that run after
    // this one.
    SharedSyntheticStationNumbers().Reset();
}

TEST(SourceModelSynthesis, TargetRecordReceivesTheSeriesAtItsOffset) {
    const auto greens = MakeGreens();
    QZ_WaveData reference, target;
    reference.CreateTraces(4, 4);
    // The selected trace of the reference record sets s, the first of the three target traces that
    // are written.
    reference.SetSelectedIndex(1);
    target.CreateTraces(4, 4); // shorter than the synthetics: lengthened
    for (int i = 0; i < 4; ++i) {
        // Samples are stored divided by the descale, which is where the 2 in the expected factor
        // comes from.
        target.GetTrace(i)->SetDescale(2.0);
        target.GetTrace(i)->SetSacHeader(InitSacHeader(static_cast<float>(kGreenDelta), 4, 0.0f));
    }
    QZ_SourceModel model;
    model.greenSet = greens.get();
    model.referenceRecord = &reference;
    model.targetRecord = &target;
    ASSERT_EQ(model.SynthesizeResponse(10.0f, 1e20f, nullptr), 3);
    // s = 1: Z into trace 3, R into 1, T into 2; offset trunc(0.1 / 0.05) = 2; samples x 10 / 2.
    const int rows[3] = {3, 1, 2};
    for (int c = 0; c < 3; ++c) {
        const QZ_WaveTrace* t = target.GetTrace(rows[c]);
        // The record grows to the 8 samples of the Green's traces, not to 8 + 2. With the offset
        // of 2 the last two samples of the series do not fit and are dropped, hence the bound i +
        // 2 in the loop below.
        ASSERT_EQ(t->GetSampleCount(), kGreenSamples);
        EXPECT_EQ(t->GetSample(0), 0.0f);
        EXPECT_EQ(t->GetSample(1), 0.0f);
        for (int i = 0; i + 2 < kGreenSamples; ++i)
            EXPECT_NEAR(t->GetSample(i + 2), 5.0 * GreenSample(c, i), 1e-5) << c << ", " << i;
    }
    // Trace 0 lies before s and keeps its old length.
    EXPECT_EQ(target.GetTrace(0)->GetSampleCount(), 4);
}

TEST(SourceModelSynthesis, UnsuitableSetsAndTargetsChangeNothing) {
    TempFolder folder;
    QZ_WaveData reference, target, shortTarget;
    reference.CreateTraces(3, 4);
    target.CreateTraces(3, 4);
    shortTarget.CreateTraces(2, 4);
    // One case for each reason to refuse. A double couple needs nine traces, so 8 is one too few;
    // longer = 4 gives a single trace 9 samples instead of 8; shortTarget has only two traces
    // where three are written.
    struct Case {
        const char* what;
        int greenTraces, longer;
        bool withReference;
        QZ_WaveData* target;
    } cases[] = {
        {"too few traces for a double couple", 8, -1, true, nullptr},
        {"traces of unequal length", 12, 4, true, nullptr},
        {"a target without a reference record", 12, -1, false, &target},
        {"a target without traces s .. s + 2", 12, -1, true, &shortTarget},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto greens = MakeGreens(c.greenTraces, c.longer);
        QZ_SourceModel model;
        model.greenSet = greens.get();
        model.outputFolder = folder.Path();
        model.outputName = "none";
        model.referenceRecord = c.withReference ? &reference : nullptr;
        model.targetRecord = c.target;
        // Both records are watched in each case, including the one that the model does not point
        // to.
        QZ_WaveData* targets[] = {&target, &shortTarget};
        std::vector<int> before;
        for (QZ_WaveData* t : targets)
            for (int i = 0; i < t->GetTraceCount(); ++i)
                before.push_back(t->GetTrace(i)->GetSampleCount());
        // The checks have to come before any output, as neither a lengthened trace nor a file may
        // be left behind.
        EXPECT_EQ(model.SynthesizeDoubleCouple(0, kMw, 10, 20, 30), 0);
        std::vector<int> after;
        for (QZ_WaveData* t : targets)
            for (int i = 0; i < t->GetTraceCount(); ++i)
                after.push_back(t->GetTrace(i)->GetSampleCount());
        EXPECT_EQ(before, after);
        EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
    }
    // No set file to read (and none given): 0.
    QZ_SourceModel model;
    model.greenFolder = folder.Path();
    model.greenSetName = "missing";
    model.outputFolder = folder.Path();
    // The capture starts after the loop, so the one report counted below belongs to the missing
    // set file.
    kelmu_test::ReportCapture reports;
    EXPECT_EQ(model.SynthesizeDoubleCouple(0, kMw, 10, 20, 30), 0);
    EXPECT_EQ(reports.Reports().size(), 1u);
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

TEST(SourceModelSynthesis, DirectivityOnlyFromDirectionZeroOn) {
    const auto greens = MakeGreens();
    // Runs the same synthesis with only the rupture direction changed. The samples are copied out
    // because the set ends with the lambda; 10 samples are 8 plus the two leading zeros, and trace
    // 2 is Z.
    auto run = [&](float direction) {
        QZ_SourceModel model;
        model.greenSet = greens.get();
        model.strike = 40;
        model.dip = 60;
        model.rake = 90;
        // A negative direction means no directivity, while 0 is a valid direction along the
        // strike.
        model.ruptureDirection = direction;
        model.SetDirectivityDurations(0.1, 0.2);
        QZ_WaveData set;
        EXPECT_EQ(model.SynthesizeDoubleCouple(70.0f, kMw, 40, 60, 90, &set), 3);
        return std::vector<float>(set.GetTrace(2)->GetSamples(), set.GetTrace(2)->GetSamples() + 10);
    };
    const std::vector<float> none = run(-1.0f), along = run(0.0f);
    // Along the strike at azimuth 70: A = 2.4 cos 30; P boxcars of (1 - A / 5.2) x 0.1 and x 0.2 s.
    const double A = 2.4 * std::cos(30.0 * 0.017453292519943295);
    const std::vector<double> p = MakeTrapezoidStf((1 - A / 5.2) * 0.1, (1 - A / 5.2) * 0.2, kGreenDelta);
    std::vector<double> z(none.begin(), none.end());
    // Starts after the two leading zeros, since the source function acts on the series itself
    // before it is shifted.
    ConvolveInPlace(p.data(), static_cast<int>(p.size()), z.data() + 2, kGreenSamples);
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(along[i], z[i], 1e-4) << i;
    // Rules out that both runs ignored the direction.
    EXPECT_NE(none, along);
}

TEST(SourceModelSynthesis, FailedSourceTimeFunctionLoadLeavesNone) {
    const auto greens = MakeGreens();
    TempFolder folder;
    const std::string stf = folder / "stf.sac";
    // 0.05 and 0.1 at an interval of 0.05 are 1 and 2 samples, so the function is 0, 0.5, 0.5,
    // which is the npts of 3 checked below.
    MakeTrapezoidStf(0.05, 0.1, kGreenDelta, &stf);

    QZ_SourceModel plain;
    plain.greenSet = greens.get();
    QZ_WaveData impulse;
    // The reference result without any source-time function, made by a model that never loaded
    // one.
    ASSERT_EQ(plain.SynthesizeResponse(0, 1e20f, &impulse), 3);

    QZ_SourceModel model;
    model.greenSet = greens.get();
    ASSERT_NE(model.LoadSourceTimeFunction(stf), nullptr);
    EXPECT_EQ(model.GetSourceTimeHeader().npts, 3);
    // A failed load must also drop the function loaded before. Otherwise the next synthesis would
    // go on with the old one although the caller was told that loading failed.
    EXPECT_EQ(model.LoadSourceTimeFunction(folder / "missing.sac"), nullptr);
    EXPECT_TRUE(model.GetSourceTimeFunction().empty());
    EXPECT_EQ(model.GetSourceTimeHeader().npts, 0);
    QZ_WaveData after;
    // Exact equality with the run of the plain model: not even a trace of the earlier function may
    // remain.
    ASSERT_EQ(model.SynthesizeResponse(0, 1e20f, &after), 3);
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < after.GetTrace(k)->GetSampleCount(); ++i)
            EXPECT_EQ(after.GetTrace(k)->GetSample(i), impulse.GetTrace(k)->GetSample(i));
}

TEST(SourceModelSynthesis, OutputKindsAndBandPassShapeTheSeries) {
    const auto greens = MakeGreens();
    auto run = [&](int kind, bool filter) {
        QZ_SourceModel model;
        model.greenSet = greens.get();
        model.outputKind = kind;
        if (filter) {
            // The corners of 1 and 5 Hz lie below the Nyquist frequency of 1 / (2 x 0.05) = 10 Hz.
            model.SetBandPass(1.0f, 5.0f, static_cast<float>(kGreenDelta));
            model.filterFlag = 1;
        }
        QZ_WaveData set;
        EXPECT_EQ(model.SynthesizeResponse(0, 1e20f / 1e7f, &set), 3);
        EXPECT_EQ(set.GetTrace(0)->GetSacHeader()->idep, kind + 7);
        // Skips the two leading zeros and takes the 8 samples of the series. Trace 0 is R in a set
        // that started empty.
        return std::vector<double>(set.GetTrace(0)->GetSamples() + 2, set.GetTrace(0)->GetSamples() + 10);
    };
    const std::vector<double> asIs = run(0, false), integrated = run(-1, false),
                              differentiated = run(1, false);
    double sum = 0;
    for (int i = 0; i < kGreenSamples; ++i) {
        // Kind -1 is a running sum times the interval that includes the current sample, so the
        // first value is already asIs[0] x 0.05 and not 0.
        sum += asIs[i] * kGreenDelta;
        EXPECT_NEAR(integrated[i], sum, 1e-5) << i;
        // Kind 1 is a backward difference with 0 for the first sample. Dividing by 0.05 multiplies
        // the rounding of the float samples by 20, which is why the tolerance is wider here.
        EXPECT_NEAR(differentiated[i], i == 0 ? 0.0 : (asIs[i] - asIs[i - 1]) / kGreenDelta, 1e-3) << i;
    }
    EXPECT_NE(run(0, true), asIs);
}

TEST(SourceModelSynthesis, FromAGreenSetFileWrittenByTheSetWriter) {
    TempFolder folder;
    std::vector<std::vector<float>> rows(12, std::vector<float>(kGreenSamples));
    const float* samples[12];
    const char* names[12];
    for (int k = 0; k < 12; ++k) {
        for (int i = 0; i < kGreenSamples; ++i)
            rows[k][i] = static_cast<float>(GreenSample(k, i));
        samples[k] = rows[k].data();
        // Each group of three traces runs Z, R, T, the same order as in MakeGreens.
        names[k] = k % 3 == 0 ? "GTSYNBHZ" : k % 3 == 1 ? "GTSYNBHR" : "GTSYNBHT";
    }
    ASSERT_EQ(WriteSacSetFile(folder / "green_hs500.sacs", samples, names, 12, 0, kGreenSamples,
                              static_cast<float>(kGreenDelta), 2451545.0),
              0);
    QZ_SourceModel model;
    model.greenFolder = folder.Path();
    // The name is given without the extension ".sacs"; the model looks for it in greenFolder.
    model.greenSetName = "green_hs500";
    model.outputFolder = folder.Path();
    model.outputName = "mt";
    ASSERT_EQ(model.SynthesizeMomentTensor(37.0f, kMw, kTensor), 3);
    // The set stores its samples x 1e6, and they are taken as stored.
    for (int c = 0; c < 3; ++c) {
        SacHeader h{};
        SacFloatBuffer s = ReadSacFile(folder / (std::string("mt_i_") + "ZRT"[c] + ".sac"), h);
        ASSERT_TRUE(s) << c;
        ASSERT_EQ(h.npts, kGreenSamples);
        // From "hs500" in the set name.
        EXPECT_FLOAT_EQ(h.evdp, 5.0f);
        EXPECT_EQ(h.idep, 6);
        for (int i = 0; i < kGreenSamples; ++i) {
            // The set in memory had a descale of 1, whereas the file holds its samples a million
            // times larger, so the synthetics are larger by the same factor and the tolerance
            // grows with it.
            const double expected = 1e6 * kWritten * kCoefficientForm[c][i];
            EXPECT_NEAR(s[i], expected, 1e-6 * 1e6) << c << ", " << i;
        }
    }
    QZ_WaveData set;
    ASSERT_EQ(model.SynthesizeMomentTensor(37.0f, kMw, kTensor, &set), 3);
    EXPECT_EQ(set.GetTraceCount(), 3);
    // A set file of too few entries for a moment tensor.
    ASSERT_EQ(WriteSacSetFile(folder / "nine_hs500.sacs", samples, names, 9, 0, kGreenSamples,
                              static_cast<float>(kGreenDelta), 2451545.0),
              0);
    // The model has already used another set, so the new name has to make it read again. If it
    // kept the twelve traces of the old set, the next call would return 3.
    model.greenSetName = "nine_hs500";
    EXPECT_EQ(model.SynthesizeMomentTensor(37.0f, kMw, kTensor, &set), 0);
    // The refused synthesis adds no traces; the three are those of the successful call before.
    EXPECT_EQ(set.GetTraceCount(), 3);
}
