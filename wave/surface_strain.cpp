/*
 * Strain per unit of observed surface displacement is computed from closed formulas for two wave
 * types, one depth and period at a time, and tabulated over a range of either. The public table
 * calls choose which of the two varies and hand the other to a private routine as a fixed value.
 * That routine checks the table's room, converts km to m, fills the rows, then sets up columns and
 * titles. The velocities are plain members read at each call, so a changed value shows in the next
 * table.
 */
#include "wave/surface_strain.h"

#include "core/math_constants.h"
#include "core/text.h"
#include "tables/multi_var.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Room for the rows of the range and the columns; the table's shape is kept.
bool HasRoom(QZ_MultiVarObj& table, int columns, int rows) {
    return table.GetData() != nullptr && table.GetAllocatedColumns() >= columns &&
           table.GetAllocatedRows() >= rows;
}

void SetupColumns(QZ_MultiVarObj& table, const QZ_Var1D& range, bool byDepth, const char* const* names,
                  int count, int rows) {
    QZ_Var1D* vars = table.GetVars();
    vars[0].Setup(rows, range.min, range.max, byDepth ? "Depth" : "T", byDepth ? "km" : "s", 1);
    // Column 0 belongs to the range, so names[c] labels column c + 1 and columnsInUse is one more
    // than count. The caller has to fill its data in the same order as its names.
    for (int c = 0; c < count; ++c)
        vars[c + 1].Setup(rows, -100.0, 100.0, names[c], "1e-6", 2);
    table.columnsInUse = count + 1;
    table.rowsInUse = rows;
}

} // namespace

// Needs a nonzero T and Vr below both Vs and Vp: above either, a square root below is NaN, and at
// Vs itself qb is 0 and divides. The defaults of 3500, 5000 and 8700 m/s meet this.
std::array<double, 4> QZ_RayleighWave::StrainRatios(float z, float T) const {
    const double alpha = Vp, beta = Vs, c = Vr;
    const double omega = 2.0 * kPi / T;
    const double k = 2.0 * kPi / (c * T);
    const double qa = std::sqrt(1.0 / (c * c) - 1.0 / (alpha * alpha));
    const double qb = std::sqrt(1.0 / (c * c) - 1.0 / (beta * beta));
    const double g = c * c / (beta * beta) - 2.0;
    // Both terms decay with depth, faster for short periods. With the default velocities and T =
    // 20 s, qa is about 2.62e-4 s/m, so at z = 10000 m ea is exp(-0.82), about 0.44.
    const double ea = std::exp(-omega * qa * z);
    const double eb = std::exp(-omega * qb * z);
    const double A = (g / 2.0) * eb;
    const double D = k * (qa * c + (g / 2.0) / (qb * c));
    const double h = beta * beta / (c * c);
    const double err = -k * k * (A + ea) / D;
    const double ezz = k * omega * (ea * qa * qa * c + A / c) / D;
    const double erz =
        0.5 * (omega * 2.0 * h * (qa * ea + eb * g * qb / 2.0) + h * 2.0 * k * (ea * qa * c + A / (qb * c)));
    return {err, erz, ezz, err + ezz};
}

int QZ_RayleighWave::Table(QZ_MultiVarObj& table, const QZ_Var1D& range, bool byDepth, float fixed) const {
    const int n = range.count;
    // Checked before anything is written, so a refusal leaves the table as it was. A count of 0 is
    // not refused: no row is filled, but columns and titles are still replaced, although the
    // return value is 0 too.
    if (n < 0 || range.data == nullptr || !HasRoom(table, 5, n))
        return 0;
    static const char* const names[] = {"Err~", "Ezz~", "Ev~", "Erz~"};
    double** data = table.GetData();
    for (int i = 0; i < n; ++i) {
        const float value = static_cast<float>(range.data[i]);
        // StrainRatios takes metres while ranges and fixed depths are in km: a depth of 10 becomes
        // 10000. A period passes unscaled.
        const auto r = byDepth ? StrainRatios(value * 1000.0f, fixed) : StrainRatios(fixed * 1000.0f, value);
        data[0][i] = byDepth ? range.data[i] : static_cast<double>(value);
        data[1][i] = r[0] * 1e6;
        // StrainRatios returns Erz~ second but the table shows it last, hence the index order 0,
        // 2, 3, 1. It must stay in step with names, or values land under the wrong heading.
        data[2][i] = r[2] * 1e6;
        data[3][i] = r[3] * 1e6;
        data[4][i] = r[1] * 1e6;
    }
    SetupColumns(table, range, byDepth, names, 4, n);
    const char* first = byDepth ? "Rayleigh wave strain, Vp=%.2f km/s, Vs=%.2f km/s, Vr=%.2f km/s, T=%.1f s"
                                : "Rayleigh wave strain, Vp=%.2f km/s, Vs=%.2f km/s, Vr=%.2f km/s, D=%.1f km";
    table.titles[0] = Format(first, Vp / 1000.0, Vs / 1000.0, Vr / 1000.0, fixed);
    table.titles[1] = "(Err,Ezz, Ev) = [(Err~, Ezz~, Ev~)] * Uz_obs";
    table.titles[2] = " Erz = Erz~ * Ur_obs";
    table.titleCount = 3;
    return n;
}

int QZ_RayleighWave::TableByDepth(QZ_MultiVarObj& table, float T, const QZ_Var1D& depths) const {
    return Table(table, depths, true, T);
}

int QZ_RayleighWave::TableByPeriod(QZ_MultiVarObj& table, float depthKm, const QZ_Var1D& periods) const {
    return Table(table, periods, false, depthKm);
}

// Vl has to lie above layerVs and not above halfSpaceVs, or a root is NaN or s1 divides as 0. The
// defaults give 4200 < 4600 < 5000.
std::array<double, 2> QZ_LoveWave::StrainRatios(float z, float T) const {
    const double beta1 = layerVs, beta2 = halfSpaceVs, c = Vl;
    const double omega = 2.0 * kPi / T;
    const double k = 2.0 * kPi / (T * c);
    const double s1 = std::sqrt(1.0 / (beta1 * beta1) - 1.0 / (c * c));
    const double s2 = std::sqrt(1.0 / (c * c) - 1.0 / (beta2 * beta2));
    // The depth factor is measured from the base of the layer: it is 1 at z = H and falls off
    // exponentially below. H divides here, so it must not be 0.
    const double G = std::exp(-0.785398163397448279 * s2 * (z - H) / (H * s1));
    return {0.5 * (0.70711 * k / omega) * G, 0.5 * (0.55536 * s2 / (H * s1)) * G};
}

int QZ_LoveWave::Table(QZ_MultiVarObj& table, const QZ_Var1D& range, bool byDepth, float fixed) const {
    const int n = range.count;
    if (n < 0 || range.data == nullptr || !HasRoom(table, 3, n))
        return 0;
    static const char* const names[] = {"Etr~", "Etz~"};
    double** data = table.GetData();
    for (int i = 0; i < n; ++i) {
        const float value = static_cast<float>(range.data[i]);
        const auto r = byDepth ? StrainRatios(value * 1000.0f, fixed) : StrainRatios(fixed * 1000.0f, value);
        data[0][i] = byDepth ? range.data[i] : static_cast<double>(value);
        data[1][i] = r[0] * 1e6;
        data[2][i] = r[1] * 1e6;
    }
    SetupColumns(table, range, byDepth, names, 2, n);
    // These titles print velocities in m/s as stored, whereas the Rayleigh title divides by 1000
    // to show km/s.
    table.titles[0] = Format(
        byDepth ? "Love wave strain, Vl=%.2f, T=%.1f s" : "Love wave strain, Vl=%.2f, D=%.1f km", Vl, fixed);
    table.titles[1] = Format(" Low-V layer: Vp=%.2f m/s, Vs=%.2f m/s", layerVp, layerVs);
    table.titles[2] = Format("  Half-space: Vp=%.2f m/s, Vs=%.2f m/s", halfSpaceVp, halfSpaceVs);
    table.titles[3] = "(Etr,Etz) = [(Etr~, Ez~)] * Ut_obs";
    table.titleCount = 4;
    return n;
}

int QZ_LoveWave::TableByDepth(QZ_MultiVarObj& table, float T, const QZ_Var1D& depths) const {
    return Table(table, depths, true, T);
}

int QZ_LoveWave::TableByPeriod(QZ_MultiVarObj& table, float depthKm, const QZ_Var1D& periods) const {
    return Table(table, periods, false, depthKm);
}
