/*
 * Holds elastic earth models as arrays of layer records and computes the displacements that
 * surface point loads cause in a homogeneous half-space. The base class owns the records; the
 * half-space class fills them from three numbers, lambda, mu and density. DeriveConstants turns
 * these into the ratios that the load formulas use and into the wave velocities that the model
 * table shows. Changing one of the three therefore calls for another DeriveConstants. The load
 * methods return three displacements followed by their nine derivatives, from which a strain for
 * ComputeStress can be formed.
 */
#include "maps/earth_model.h"

#include "core/math_constants.h"
#include "core/spline.h"
#include "tables/multi_var.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

namespace {

// Entry of dU_c/dx_i in a deformation vector.
constexpr int Gradient(int i, int c) {
    // Slots 0 to 2 hold the displacement, and the derivatives follow grouped by direction: dUx/dz
    // is Gradient(2, 0) = 9.
    return 3 + 3 * i + c;
}

} // namespace

// ---- QZ_Earth ----

QZ_Earth::QZ_Earth() = default;

QZ_Earth::~QZ_Earth() = default;

int QZ_Earth::GetModelKind() const {
    return 0;
}

// The counts go to zero together with the array, so that GetLayer answers null for every index and
// GetLimits does not touch a record.
void QZ_Earth::FreeLayers() {
    layers_.reset();
    layerCapacity_ = 0;
    layerCount = 0;
}

// Returns n, or -1 with the model left empty, as the old records are released first. Records 0 to
// n inclusive are filled from the current density, lambda and mu, so these have to be set before
// the call. For n = 1 there are 5 records, of which 0 and 1 are filled.
int QZ_Earth::AllocLayers(int n) {
    FreeLayers();
    // A count that cannot be allocated leaves the model without layers rather than with a count that
    // points past a missing array.
    if (n < 0)
        return -1;
    // Added as long long because n + 4 would overflow an int close to its maximum.
    const long long records = static_cast<long long>(n) + 4;
    layers_.reset(new (std::nothrow) EarthLayer[static_cast<size_t>(records)]);
    if (!layers_)
        return -1;
    layerCapacity_ = records;
    layerCount = n;
    for (int i = 0; i <= n; ++i) {
        EarthLayer& layer = layers_[i];
        std::fill(std::begin(layer.value), std::end(layer.value), 0.0);
        layer.value[EarthLayer::kDensity] = density;
        layer.value[EarthLayer::kLambda] = lambda;
        layer.value[EarthLayer::kMu] = mu;
    }
    return n;
}

// Gives the largest P value, and 0.8 and 0.6 of the smallest S value, over records 0 to layerCount
// inclusive: a smallest S of 3000 gives 2400 and 1800. AllocLayers zeroes these slots, so a single
// record left unfilled brings b and c to 0. Without layers all three are 0.
int QZ_Earth::GetLimits(float* a, float* b, float* c) const {
    double largestP = 0.0;
    double smallestS = 0.0;
    if (layers_) {
        largestP = layers_[0].value[EarthLayer::kPGroup];
        smallestS = layers_[0].value[EarthLayer::kSGroup];
        for (int i = 1; i <= layerCount; ++i) {
            largestP = std::max(largestP, layers_[i].value[EarthLayer::kPGroup]);
            smallestS = std::min(smallestS, layers_[i].value[EarthLayer::kSGroup]);
        }
    }
    *a = static_cast<float>(largestP);
    *b = static_cast<float>(0.8 * smallestS);
    *c = static_cast<float>(0.6 * smallestS);
    return 1;
}

// The bound is the allocated size, not layerCount, so the extra records past the last layer can be
// reached too.
EarthLayer* QZ_Earth::GetLayer(int i) {
    return i >= 0 && i < layerCapacity_ ? &layers_[i] : nullptr;
}

const EarthLayer* QZ_Earth::GetLayer(int i) const {
    return i >= 0 && i < layerCapacity_ ? &layers_[i] : nullptr;
}

// ---- QZ_Earth_EHS: constants and simple operations ----

QZ_Earth_EHS::QZ_Earth_EHS(double lambdaValue, double muValue, double densityValue) {
    // The order matters: AllocLayers copies the three values into the records, and DeriveConstants
    // then adds the velocities to records that must already exist.
    lambda = lambdaValue;
    mu = muValue;
    density = densityValue;
    QZ_Earth::AllocLayers(1);
    QZ_Earth_EHS::DeriveConstants();
}

QZ_Earth_EHS::~QZ_Earth_EHS() {
    QZ_Earth::FreeLayers();
}

int QZ_Earth_EHS::GetModelKind() const {
    return 1;
}

void QZ_Earth_EHS::FreeLayers() {
    QZ_Earth::FreeLayers();
}

// Needs non-zero mu, lambda + mu, lambda + 2 mu and density. With lambda = mu = 30 GPa, alpha is
// 2/3, Poisson's ratio 0.25, Young's modulus 75 GPa and the bulk modulus 50 GPa; a density of 2700
// then gives velocities of about 5774 and 3333 m/s.
void QZ_Earth_EHS::DeriveConstants() {
    status = 0;
    alpha = (lambda + mu) / (lambda + 2.0 * mu);
    poisson = lambda / (2.0 * (lambda + mu));
    youngModulus = mu * (3.0 * lambda + 2.0 * mu) / (lambda + mu);
    bulkModulus = youngModulus / (3.0 * (1.0 - 2.0 * poisson));
    muOverLambdaMu = mu / (lambda + mu);
    invLambdaMu = 1.0 / (lambda + mu);
    invMu = 1.0 / mu;
    lambda2Mu = lambda + 2.0 * mu;
    lambda2MuOverLambdaMu = lambda2Mu / (lambda + mu);
    lambda2MuOverLambdaMuMu = lambda2MuOverLambdaMu * invMu;
    // A failed allocation costs only the velocities; the constants above are already set.
    if (!layers_)
        return;
    EarthLayer& top = layers_[0];
    top.value[EarthLayer::kVp] = std::sqrt(lambda2Mu / density);
    top.value[EarthLayer::kVs] = std::sqrt(mu / density);
    top.value[EarthLayer::kWeight] = 1.0;
    // Record 1 exists whenever layers_ is set, since AllocLayers makes at least 4 records.
    layers_[1] = top;
}

// Hooke's law with the normal components first. The factor 2 mu on the last three expects tensor
// shear, half the engineering shear. The trace is taken before the first write, so stress may be
// the same array as strain. With lambda = mu = 30 GPa, a lone strain[0] of 1e-6 gives 90 kPa in
// stress[0] and 30 kPa in stress[1] and stress[2].
void QZ_Earth_EHS::ComputeStress(const double strain[6], double stress[6]) const {
    const double trace = strain[0] + strain[1] + strain[2];
    for (int i = 0; i < 3; ++i)
        stress[i] = lambda * trace + 2.0 * mu * strain[i];
    for (int i = 3; i < 6; ++i)
        stress[i] = 2.0 * mu * strain[i];
}

std::string QZ_Earth_EHS::Describe(int /*option*/) const {
    char text[160];
    std::snprintf(text, sizeof text, "HEHS: Lamda=%.2fGPa, G=%.2fGPa, Ro=%.0fkg/m^3\n", lambda * 1e-9,
                  mu * 1e-9, density);
    return text;
}

// The medium is the same everywhere, so the position is ignored. Only the slots listed here are
// written: the others, the velocities among them, keep what the caller had in the record.
int QZ_Earth_EHS::GetLayerAt(double /*position*/, EarthLayer* layer) const {
    layer->value[EarthLayer::kLambda] = lambda;
    layer->value[EarthLayer::kMu] = mu;
    layer->value[EarthLayer::kAlpha] = alpha;
    layer->value[EarthLayer::kTop] = 0.0;
    layer->value[EarthLayer::kDensity] = density;
    layer->value[23] = 0.0;
    layer->value[24] = 0.0;
    layer->value[EarthLayer::kWeight] = 1.0;
    return 0;
}

int QZ_Earth_EHS::LoadModel(std::string /*text*/) {
    return 0;
}

int QZ_Earth_EHS::QueryModel() {
    return 0;
}

int QZ_Earth_EHS::FillModelTable(QZ_MultiVarObj* table) {
    constexpr int kColumns = 4;
    constexpr int kRows = 10;
    if (!table)
        return 0;
    // A table too small for the four columns of ten rows is sized first; a larger one keeps its shape.
    if (table->GetAllocatedColumns() < kColumns || table->GetAllocatedRows() < kRows) {
        if (!table->Resize(std::max(kColumns, table->GetAllocatedColumns()),
                           std::max(kRows, table->GetAllocatedRows())))
            return 0;
    }
    table->Resize(0, 0);
    // Depths and velocities are written in the units of their labels (km, km/s), inside the display
    // ranges 3 to 8 km/s that the velocity columns are given.
    const double vp = layers_ ? layers_[0].value[EarthLayer::kVp] : 0.0;
    const double vs = layers_ ? layers_[0].value[EarthLayer::kVs] : 0.0;
    double** data = table->GetData();
    for (int i = 0; i < kRows; ++i) {
        data[0][i] = i * 10000.0 * 1e-3;
        data[1][i] = vp * 1e-3;
        data[2][i] = vs * 1e-3;
        data[3][i] = vp / vs;
    }
    table->columnsInUse = kColumns;
    QZ_Var1D* vars = table->GetVars();
    // The limits are given deepest first, so that the depth axis runs downwards from the surface.
    vars[0].Setup(kRows, NiceCeil(data[0][kRows - 1]), 0.0, "Dep", "km", 2);
    vars[1].Setup(kRows, 3.0, 8.0, "fVp", "km/s", 1);
    vars[2].Setup(kRows, 3.0, 8.0, "fVs", "km/s", 1);
    vars[3].Setup(kRows, 1.0, 3.0, "fVp/fVs", " ", 1);
    table->titles[0] = "Model: " + modelName;
    table->titleCount = 1;
    return 1;
}

// ---- Surface point loads ----

double* QZ_Earth_EHS::VerticalPointLoad(double force, double x, double y, double z, double out[12]) const {
    // The load acts at the origin and z points up, so points in the ground have z <= 0 and a
    // positive force pushes down. The origin itself is excluded, as the terms there divide by
    // zero.
    const double t = force / (4.0 * kPi);
    const double pos[3] = {x, y, z};
    const double r2 = x * x + y * y + z * z;
    const double r = std::sqrt(r2);
    const double r3 = r * r2;
    const double r5 = r3 * r2;
    // For z <= 0 this adds two non-negative terms, so it loses no digits and vanishes only at the
    // origin.
    const double rz = r - z;
    // ux = -t x G, uy = -t y G, uz = -t W with
    // G = z / (mu R^3) + B / (lambda + mu), B = 1 / (R (R - z)), W = z^2 / (mu R^3) + c / R.
    const double p3 = 1.0 / r3;
    const double b = 1.0 / (r * rz);
    const double g = z * p3 * invMu + b * invLambdaMu;
    const double c = lambda2MuOverLambdaMuMu;
    const double w = z * z * p3 * invMu + c / r;
    double dg[3], dw[3];
    for (int i = 0; i < 3; ++i) {
        const double dp3 = -3.0 * pos[i] / r5;
        const double dp1 = -pos[i] / r3;
        // dB/dz reduces to 1 / R^3.
        const double db = i == 2 ? p3 : -pos[i] * (2.0 * r - z) / (r3 * rz * rz);
        dg[i] = ((i == 2 ? p3 : 0.0) + z * dp3) * invMu + db * invLambdaMu;
        dw[i] = ((i == 2 ? 2.0 * z * p3 : 0.0) + z * z * dp3) * invMu + c * dp1;
    }
    out[0] = -t * x * g;
    out[1] = -t * y * g;
    out[2] = -t * w;
    for (int i = 0; i < 3; ++i) {
        // Product rule: G on its own appears only where the derivative runs along the coordinate
        // that multiplies it.
        out[Gradient(i, 0)] = -t * ((i == 0 ? g : 0.0) + x * dg[i]);
        out[Gradient(i, 1)] = -t * ((i == 1 ? g : 0.0) + y * dg[i]);
        out[Gradient(i, 2)] = -t * dw[i];
    }
    return out;
}

// The force acts along x at the origin, with the same axes, limits and output layout as
// VerticalPointLoad.
double* QZ_Earth_EHS::HorizontalPointLoad(double force, double x, double y, double z, double out[12]) const {
    const double k = force / (4.0 * kPi) * invMu;
    const double h = muOverLambdaMu;
    const double pos[3] = {x, y, z};
    const double r2 = x * x + y * y + z * z;
    const double r = std::sqrt(r2);
    const double r3 = r * r2;
    const double r5 = r3 * r2;
    const double c = 1.0 / (r - z);
    // ux = k (1/R + x^2/R^3 + H (C - x^2 C^2/R)), uy = k x y (1/R^3 - H C^2/R), uz = k x (z/R^3 - H C/R)
    // with C = 1 / (R - z); p3 = 1/R^3, q = C^2/R, s = C/R.
    const double p3 = 1.0 / r3;
    const double q = c * c / r;
    const double s = c / r;
    double dp1[3], dp3[3], dc[3], dq[3], ds[3];
    for (int i = 0; i < 3; ++i) {
        dp1[i] = -pos[i] / r3;
        dp3[i] = -3.0 * pos[i] / r5;
        // C depends on z through R and also directly. The two parts combine to dC/dz = C / R,
        // which is why z has its own branch.
        if (i < 2) {
            dc[i] = -c * c * pos[i] / r;
            dq[i] = -2.0 * c * c * c * pos[i] / r2 - c * c * pos[i] / r3;
            ds[i] = -c * c * pos[i] / r2 - c * pos[i] / r3;
        } else {
            dc[i] = c / r;
            dq[i] = 2.0 * c * c / r2 - c * c * z / r3;
            ds[i] = c / r2 - c * z / r3;
        }
    }
    out[0] = k * (1.0 / r + x * x * p3 + h * (c - x * x * q));
    out[1] = k * x * y * (p3 - h * q);
    out[2] = k * x * (z * p3 - h * s);
    for (int i = 0; i < 3; ++i) {
        const double dx = i == 0 ? 1.0 : 0.0;
        const double dy = i == 1 ? 1.0 : 0.0;
        const double dz = i == 2 ? 1.0 : 0.0;
        out[Gradient(i, 0)] = k * (dp1[i] + 2.0 * x * dx * p3 + x * x * dp3[i] +
                                   h * (dc[i] - 2.0 * x * dx * q - x * x * dq[i]));
        out[Gradient(i, 1)] = k * ((dx * y + x * dy) * (p3 - h * q) + x * y * (dp3[i] - h * dq[i]));
        out[Gradient(i, 2)] = k * (dx * (z * p3 - h * s) + x * (dz * p3 + z * dp3[i] - h * ds[i]));
    }
    return out;
}

// Treats the whole column as one vertical point force. The footprint enters only through its area,
// so x, y and z are measured from the load. A 2 by 3 footprint of height 10 gives 0.098 * 60 =
// 5.88.
int QZ_Earth_EHS::ColumnLoad(double x, double y, double z, double x1, double x2, double y1, double y2,
                             double h, double out[12]) const {
    // 0.098 turns footprint times height into the column's force.
    const double force = 0.098 * (x2 - x1) * (y2 - y1) * h;
    VerticalPointLoad(force, x, y, z, out);
    return 1;
}
