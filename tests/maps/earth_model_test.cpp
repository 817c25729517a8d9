/*
 * Checks a uniform elastic half-space from its derived constants up to its surface loads. Point
 * loads are tested in three independent ways: against tabulated reference solutions, against
 * finite differences, and by the absence of traction on the free surface. A load result holds
 * three displacements followed by nine gradients, with x and y measured from the load and z
 * negative below the surface. A new layer allocation has no velocities until DeriveConstants runs,
 * so the order of those two calls matters.
 */
#include "maps/earth_model.h"

#include "tables/multi_var.h"

#include "maps/deformation_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kGPa = 1e9;

using deformation_checks::ExpectGradientMatchesDifferences;
using deformation_checks::Traction;

// The framework builds a fresh fixture for each test, so one that reallocates the layers does not
// affect the next. Equal Lame constants give round results such as a Poisson ratio of 0.25.
class HalfSpace : public testing::Test {
protected:
    QZ_Earth_EHS model{30 * kGPa, 30 * kGPa, 2700.0};
};

} // namespace

// ---- Constants and simple operations ----

TEST_F(HalfSpace, DerivedConstantsOfEqualLameConstants) {
    // With lambda = mu = 30 GPa, alpha is (lambda + mu) / (lambda + 2 mu) = 60 / 90 and Poisson's
    // ratio is lambda / (2 (lambda + mu)) = 30 / 120. Young's modulus is mu (3 lambda + 2 mu) /
    // (lambda + mu) = 30 * 150 / 60 = 75 GPa, and the bulk modulus is lambda + 2/3 mu = 50 GPa.
    EXPECT_DOUBLE_EQ(model.alpha, 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(model.poisson, 0.25);
    EXPECT_NEAR(model.youngModulus, 75 * kGPa, 1e-3);
    EXPECT_NEAR(model.bulkModulus, 50 * kGPa, 1e-3);
    EXPECT_DOUBLE_EQ(model.muOverLambdaMu, 0.5);
    EXPECT_DOUBLE_EQ(model.lambda2Mu, 90 * kGPa);
    EXPECT_DOUBLE_EQ(model.lambda2MuOverLambdaMu, 1.5);
    EXPECT_DOUBLE_EQ(model.lambda2MuOverLambdaMuMu, 1.5 / (30 * kGPa));
    EXPECT_EQ(model.status, 0);
    EXPECT_EQ(model.GetModelKind(), 1);
    // sqrt((lambda + 2 mu) / rho), sqrt(mu / rho) (tests/tools/halfspace_reference.py).
    for (int i = 0; i < 2; ++i) {
        // Records run from 0 to layerCount inclusive, so a count of 1 has two to fill.
        const EarthLayer* layer = model.GetLayer(i);
        ASSERT_NE(layer, nullptr);
        EXPECT_NEAR(layer->value[EarthLayer::kVp], 5773.502691896, 1e-8);
        EXPECT_NEAR(layer->value[EarthLayer::kVs], 3333.333333333, 1e-8);
        EXPECT_DOUBLE_EQ(layer->value[EarthLayer::kWeight], 1.0);
        EXPECT_DOUBLE_EQ(layer->value[EarthLayer::kDensity], 2700.0);
        EXPECT_DOUBLE_EQ(layer->value[EarthLayer::kLambda], 30 * kGPa);
        EXPECT_DOUBLE_EQ(layer->value[EarthLayer::kMu], 30 * kGPa);
    }
    EXPECT_EQ(model.layerCount, 1);
}

TEST_F(HalfSpace, DescribePrintsLambdaInGigapascalWithTwoDecimals) {
    // "%.2G" made 30 GPa read "Lamda=30Pa".
    EXPECT_EQ(model.Describe(0), "HEHS: Lamda=30.00GPa, G=30.00GPa, Ro=2700kg/m^3\n");
    QZ_Earth_EHS soft(12.5 * kGPa, 7.25 * kGPa, 2210.4);
    EXPECT_EQ(soft.Describe(3), "HEHS: Lamda=12.50GPa, G=7.25GPa, Ro=2210kg/m^3\n");
}

TEST_F(HalfSpace, HookesLawOnShearAndIsotropicStrain) {
    const double eps = 1e-6;
    double stress[6];
    // The strains are tensor components, so entry 3 gives 2 mu eps = 60000 Pa; an engineering
    // shear strain would take mu alone.
    const double shear[6] = {0, 0, 0, eps, 0, 0};
    model.ComputeStress(shear, stress);
    for (int i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ(stress[i], i == 3 ? 2.0 * model.mu * eps : 0.0) << i;
    const double isotropic[6] = {eps, eps, eps, 0, 0, 0};
    model.ComputeStress(isotropic, stress);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(stress[i], 3.0 * model.bulkModulus * eps, 1e-6);
    // The trace is 1 - 2 + 3 = 2 microstrain, so entry 1 is 60000 - 120000 = -60000 Pa.
    const double mixed[6] = {1e-6, -2e-6, 3e-6, 4e-6, -5e-6, 6e-6};
    model.ComputeStress(mixed, stress);
    EXPECT_NEAR(stress[1], model.lambda * 2e-6 + 2.0 * model.mu * -2e-6, 1e-6);
    EXPECT_NEAR(stress[5], 2.0 * model.mu * 6e-6, 1e-6);
}

TEST_F(HalfSpace, LayerRecordLimitsAndIgnoredOperations) {
    EarthLayer layer;
    // Preset values tell written slots from untouched ones: the top is overwritten with 0, while
    // slot 3 has to keep its 7.
    layer.value[3] = 7.0;
    layer.value[EarthLayer::kTop] = 5.0;
    EXPECT_EQ(model.GetLayerAt(1234.0, &layer), 0);
    EXPECT_DOUBLE_EQ(layer.value[EarthLayer::kTop], 0.0);
    EXPECT_DOUBLE_EQ(layer.value[EarthLayer::kAlpha], 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(layer.value[EarthLayer::kWeight], 1.0);
    EXPECT_DOUBLE_EQ(layer.value[EarthLayer::kDensity], 2700.0);
    EXPECT_DOUBLE_EQ(layer.value[3], 7.0); // untouched
    float a = -1, b = -1, c = -1;
    EXPECT_EQ(model.GetLimits(&a, &b, &c), 1);
    EXPECT_EQ(a, 0.0f);
    EXPECT_EQ(b, 0.0f);
    EXPECT_EQ(c, 0.0f);
    EXPECT_EQ(model.LoadModel("anything"), 0);
    EXPECT_EQ(model.QueryModel(), 0);
}

TEST_F(HalfSpace, AllocLayersKeepsRecordsZeroToNAndFailsCleanly) {
    EXPECT_EQ(model.AllocLayers(0), 0);
    EXPECT_EQ(model.layerCount, 0);
    ASSERT_NE(model.GetLayer(0), nullptr);
    EXPECT_DOUBLE_EQ(model.GetLayer(0)->value[EarthLayer::kMu], 30 * kGPa);
    // Allocation puts the elastic constants into the record, but the velocity stays 0 until
    // DeriveConstants runs.
    EXPECT_DOUBLE_EQ(model.GetLayer(0)->value[EarthLayer::kVp], 0.0);
    EXPECT_NE(model.GetLayer(3), nullptr); // spare records
    EXPECT_EQ(model.GetLayer(4), nullptr);
    // Record 3 is now within the count and carries the density, while record 4 is spare and
    // zeroed.
    EXPECT_EQ(model.AllocLayers(3), 3);
    EXPECT_EQ(model.GetLayer(3)->value[EarthLayer::kDensity], 2700.0);
    EXPECT_EQ(model.GetLayer(4)->value[EarthLayer::kDensity], 0.0);
    model.DeriveConstants();
    EXPECT_NEAR(model.GetLayer(1)->value[EarthLayer::kVs], 3333.333333333, 1e-8);

    // A count that cannot be allocated leaves no layers rather than a count over a missing array.
    EXPECT_EQ(model.AllocLayers(-2), -1);
    EXPECT_EQ(model.layerCount, 0);
    EXPECT_EQ(model.GetLayer(0), nullptr);
    float a = -1, b = -1, c = -1;
    EXPECT_EQ(model.GetLimits(&a, &b, &c), 1);
    EXPECT_EQ(a, 0.0f);
    model.DeriveConstants(); // no layers to write: must not touch memory
    // The failed request is not final: a valid count builds the records again, and DeriveConstants
    // refills the velocities.
    EXPECT_EQ(model.AllocLayers(1), 1);
    model.DeriveConstants();
    EXPECT_NEAR(model.GetLayer(0)->value[EarthLayer::kVp], 5773.502691896, 1e-8);
}

// ---- Velocity table ----

TEST_F(HalfSpace, FillModelTableSizesAnEmptyTable) {
    QZ_MultiVarObj table;
    model.modelName = "granite";
    ASSERT_EQ(model.FillModelTable(&table), 1);
    ASSERT_GE(table.GetAllocatedColumns(), 4);
    ASSERT_GE(table.GetAllocatedRows(), 10);
    EXPECT_EQ(table.columnsInUse, 4);
    // The first index is the column and the second the row.
    double** data = table.GetData();
    // Depths in km, velocities in km/s, as their labels say.
    for (int i = 0; i < 10; ++i) {
        EXPECT_DOUBLE_EQ(data[0][i], 10.0 * i);
        EXPECT_NEAR(data[1][i], 5.773502691896, 1e-11);
        EXPECT_NEAR(data[2][i], 3.333333333333, 1e-11);
        EXPECT_NEAR(data[3][i], 1.732050808, 1e-9);
    }
    QZ_Var1D* vars = table.GetVars();
    const char* names[] = {"Dep", "fVp", "fVs", "fVp/fVs"};
    const char* units[] = {"km", "km/s", "km/s", " "};
    // Depth has 90 as min and 0 as max, so a reader of these ranges must not assume that min is
    // the smaller.
    const double mins[] = {90.0, 3.0, 3.0, 1.0};
    const double maxs[] = {0.0, 8.0, 8.0, 3.0};
    const int tags[] = {2, 1, 1, 1};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(vars[c].name, names[c]);
        EXPECT_EQ(vars[c].unit, units[c]);
        EXPECT_EQ(vars[c].count, 10);
        EXPECT_DOUBLE_EQ(vars[c].min, mins[c]);
        EXPECT_DOUBLE_EQ(vars[c].max, maxs[c]);
        EXPECT_EQ(vars[c].tag, tags[c]);
    }
    // The velocities lie inside the display range they are given.
    EXPECT_GT(data[1][0], vars[1].min);
    EXPECT_LT(data[1][0], vars[1].max);
    EXPECT_EQ(table.titles[0], "Model: granite");
    EXPECT_EQ(table.titleCount, 1);
}

TEST_F(HalfSpace, FillModelTableKeepsALargerShapeAndClearsTheRest) {
    QZ_MultiVarObj table;
    ASSERT_EQ(table.Resize(6, 20), 1);
    // The allocated shape need not equal the requested one, so it is read back here and compared
    // after the fill.
    const int columns = table.GetAllocatedColumns();
    const int rows = table.GetAllocatedRows();
    table.columnsInUse = 6;
    table.titleCount = 3;
    // Leftover values show that cells outside the four columns and ten rows in use are cleared.
    for (int c = 0; c < 6; ++c)
        for (int r = 0; r < 20; ++r)
            table.GetData()[c][r] = 7.0;
    ASSERT_EQ(model.FillModelTable(&table), 1);
    EXPECT_EQ(table.GetAllocatedColumns(), columns);
    EXPECT_EQ(table.GetAllocatedRows(), rows);
    EXPECT_EQ(table.columnsInUse, 4);
    EXPECT_EQ(table.titleCount, 1);
    EXPECT_EQ(table.titles[0], "Model: ");
    double** data = table.GetData();
    for (int c = 0; c < 6; ++c)
        for (int r = 0; r < 20; ++r)
            if (c >= 4 || r >= 10) {
                EXPECT_EQ(data[c][r], 0.0) << c << "," << r;
            }
    EXPECT_DOUBLE_EQ(data[0][9], 90.0);
    EXPECT_EQ(model.FillModelTable(nullptr), 0);
}

// ---- Surface point loads ----

namespace {

// sympy's Boussinesq and Cerruti solutions and their derivatives, lambda = mu = 30 GPa, F = 1 MN
// (tests/tools/halfspace_reference.py).
struct LoadCase {
    double x, y, z;
    // Entries 0 to 2 are the displacements along x, y and z; 3 to 5 are their derivatives by x, 6
    // to 8 by y and 9 to 11 by z. In the first vertical case the settlement falls off as 1 / x, so
    // 3.98e-9 at 1000 gives a slope of 3.98e-12 in entry 5.
    double u[12];
};
// At 1000 on the surface, F / (4 pi mu R) is 2.653e-9 and the factor 2 (1 - nu) = 1.5 makes the
// settlement 3.979e-9. The second case lies straight below the load, where both horizontal
// displacements vanish by symmetry.
const LoadCase kVerticalLoad[] = {
    {1000,
     0,
     0,
     {-1.326291192e-09, 0.000000000e+00, -3.978873577e-09, 1.326291192e-12, 0.000000000e+00, 3.978873577e-12,
      0.000000000e+00, -1.326291192e-12, 0.000000000e+00, -3.978873577e-12, 0.000000000e+00,
      0.000000000e+00}},
    {0,
     0,
     -1000,
     {0.000000000e+00, 0.000000000e+00, -6.631455962e-09, 1.989436789e-12, 0.000000000e+00, 0.000000000e+00,
      0.000000000e+00, 1.989436789e-12, 0.000000000e+00, 0.000000000e+00, 0.000000000e+00, -6.631455962e-12}},
    {300,
     -400,
     -200,
     {1.865205006e-11, -2.486940008e-11, -8.067992653e-09, -1.310954929e-12, 1.830837905e-12, 9.751874967e-12,
      1.830837905e-12, -2.378943707e-12, -1.300249996e-11, -5.534847954e-12, 7.379797272e-12,
      2.928490981e-13}},
    {-700,
     250,
     0,
     {1.680368932e-09, -6.001317613e-10, -5.352960012e-09, 1.857421379e-12, -1.520695866e-12,
      -6.782030785e-12, -1.520695866e-12, -1.857421379e-12, 2.422153852e-12, 6.782030785e-12,
      -2.422153852e-12, 0.000000000e+00}},
    {150,
     80,
     -900,
     {3.464418736e-10, 1.847689992e-10, -7.140483506e-09, 2.091787697e-12, -1.161732230e-13, 2.276757523e-12,
      -1.161732230e-13, 2.247653438e-12, 1.214270679e-12, 7.232401893e-13, 3.857281010e-13,
      -7.446475804e-12}},
};
// The force acts along positive x, so the surface sinks ahead of it, at x = 1000, and rises behind
// it, at x = -700.
const LoadCase kHorizontalLoad[] = {
    {1000,
     0,
     0,
     {5.305164770e-09, 0.000000000e+00, -1.326291192e-09, -5.305164770e-12, 0.000000000e+00, 1.326291192e-12,
      0.000000000e+00, 1.326291192e-12, 0.000000000e+00, -1.326291192e-12, 0.000000000e+00, 1.326291192e-12}},
    {0,
     0,
     -1000,
     {3.315727981e-09, 0.000000000e+00, 0.000000000e+00, 0.000000000e+00, 0.000000000e+00, -3.315727981e-12,
      0.000000000e+00, 0.000000000e+00, 0.000000000e+00, 3.315727981e-12, 0.000000000e+00, 0.000000000e+00}},
    {300,
     -400,
     -200,
     {7.843872050e-09, -1.496352683e-09, -2.019577673e-09, -2.679104913e-12, -4.037371524e-14,
      -1.779513486e-12, 1.354782444e-11, -2.855743041e-12, -6.603216120e-12, 8.105054005e-12,
      -1.830837905e-12, 4.392736471e-13}},
    {-700,
     250,
     0,
     {6.935433862e-09, -5.651692321e-10, 1.680368932e-09, 8.275509661e-12, -1.340769930e-12, 1.857421379e-12,
      -4.570308399e-12, -1.493478876e-12, -1.520695866e-12, -1.857421379e-12, 1.520695866e-12,
      -2.260676928e-12}},
    {150,
     80,
     -900,
     {3.694267793e-09, 3.615757226e-11, -5.856685268e-10, 2.821129335e-13, 2.207209865e-13, -3.622282020e-12,
      -3.316407323e-13, 4.411272558e-13, 1.504932403e-13, 4.122281639e-12, 1.161732230e-13,
      -1.241079301e-12}},
};

void ExpectLoadCase(const double* got, const LoadCase& c) {
    // Displacements are near 1e-9 and gradients near 1e-12, so each group has its own scale. The
    // largest entry of the group sets the tolerance, since entries that should be zero allow no
    // relative comparison.
    double displacement = 0.0, gradient = 0.0;
    for (int i = 0; i < 3; ++i)
        displacement = std::max(displacement, std::fabs(c.u[i]));
    for (int i = 3; i < 12; ++i)
        gradient = std::max(gradient, std::fabs(c.u[i]));
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(got[i], c.u[i], 1e-8 * (i < 3 ? displacement : gradient)) << "entry " << i;
}

} // namespace

TEST_F(HalfSpace, PointLoadsMatchSympyBoussinesqAndCerruti) {
    double u[12];
    for (const LoadCase& c : kVerticalLoad) {
        SCOPED_TRACE(testing::Message() << "vertical at " << c.x << " " << c.y << " " << c.z);
        EXPECT_EQ(model.VerticalPointLoad(1e6, c.x, c.y, c.z, u), u);
        ExpectLoadCase(u, c);
    }
    for (const LoadCase& c : kHorizontalLoad) {
        SCOPED_TRACE(testing::Message() << "horizontal at " << c.x << " " << c.y << " " << c.z);
        EXPECT_EQ(model.HorizontalPointLoad(1e6, c.x, c.y, c.z, u), u);
        ExpectLoadCase(u, c);
    }
    // The surface moves down and toward a load that presses on it.
    model.VerticalPointLoad(1e6, -500, 0, 0, u);
    EXPECT_LT(u[2], 0.0);
    EXPECT_GT(u[0], 0.0);
}

TEST_F(HalfSpace, PointLoadDerivativesMatchCentralDifferences) {
    const double points[][3] = {
        {300, -400, -200}, {-700, 250, -35}, {20, 15, -900}, {5, -3, -2}, {1200, 40, -60}};
    for (const auto& p : points) {
        SCOPED_TRACE(testing::Message() << "at " << p[0] << " " << p[1] << " " << p[2]);
        // The step follows the distance from the load, over which the field varies. At -700, 250,
        // -35 it is about 0.074, so no difference point rises above the surface.
        const double step = 1e-4 * std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        ExpectGradientMatchesDifferences(
            [&](double x, double y, double z, double* out) { model.VerticalPointLoad(1e6, x, y, z, out); },
            p[0], p[1], p[2], step, 1e-6);
        ExpectGradientMatchesDifferences(
            [&](double x, double y, double z, double* out) { model.HorizontalPointLoad(1e6, x, y, z, out); },
            p[0], p[1], p[2], step, 1e-6);
    }
}

TEST(HalfSpacePointLoads, SurfaceIsFreeOfTraction) {
    // Unequal constants, so that a lambda or mu term put in the wrong place shows.
    QZ_Earth_EHS model(18 * kGPa, 33 * kGPa, 2600.0);
    // The origin is left out, as the solution is singular where the load acts.
    const double points[][2] = {{1000, 0}, {-250, 600}, {3, -4}, {0, 77}};
    for (const auto& p : points) {
        SCOPED_TRACE(testing::Message() << "at " << p[0] << " " << p[1]);
        double u[12], traction[3];
        for (int kind = 0; kind < 2; ++kind) {
            if (kind == 0)
                model.VerticalPointLoad(1e6, p[0], p[1], 0.0, u);
            else
                model.HorizontalPointLoad(1e6, p[0], p[1], 0.0, u);
            Traction(u, model.lambda, model.mu, traction);
            // Traction is a sum of terms of about this size that cancel, so rounding error grows
            // with it and a fixed tolerance would not fit.
            double scale = 0.0;
            for (int i = 3; i < 12; ++i)
                scale = std::max(scale, model.mu * std::fabs(u[i]));
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(traction[i], 0.0, 1e-12 * scale) << "load " << kind << " component " << i;
        }
    }
}

TEST_F(HalfSpace, ColumnLoadIsAVerticalLoadOfItsWeight) {
    double u[12], v[12];
    EXPECT_EQ(model.ColumnLoad(400, -300, -50, 0, 20, 0, 10, 5, u), 1);
    // The sides 20 and 10 and the last argument 5 give a force of 0.098 * 1000 = 98, applied as
    // one point load.
    model.VerticalPointLoad(0.098 * 20 * 10 * 5, 400, -300, -50, v);
    for (int i = 0; i < 12; ++i)
        EXPECT_DOUBLE_EQ(u[i], v[i]) << i;
    // Each row makes one factor zero: the x extent, the y extent, then the last argument. The call
    // still succeeds and has to overwrite the earlier nonzero result with zeros.
    const double empty[][5] = {{3, 3, 0, 10, 5}, {0, 20, 4, 4, 5}, {0, 20, 0, 10, 0}};
    for (const auto& e : empty) {
        EXPECT_EQ(model.ColumnLoad(400, -300, -50, e[0], e[1], e[2], e[3], e[4], u), 1);
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(u[i], 0.0) << i;
    }
}
