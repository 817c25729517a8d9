#pragma once
// Strain at depth from observed surface-wave displacement: a Rayleigh wave in a homogeneous
// half-space and a Love wave in a low-velocity layer over a half-space. Ratios are strain per unit
// observed displacement; the tables give them in units of 1e-6.
#include <array>

class QZ_MultiVarObj;
class QZ_Var1D;

class QZ_RayleighWave {
public:
    virtual ~QZ_RayleighWave() = default;

    // Err~, Erz~, Ezz~, Ev~ (Ev~ = Err~ + Ezz~) at depth z (m) for period T (s).
    std::array<double, 4> StrainRatios(float z, float T) const;
    // One row per value of the range (depths in km, or periods in s): column 0 the range value, then
    // "Err~", "Ezz~", "Ev~", "Erz~" x 1e6. Returns the rows written; 0 when the table has fewer than 5
    // columns or fewer rows than the range (the table is then untouched).
    int TableByDepth(QZ_MultiVarObj& table, float T, const QZ_Var1D& depths) const;
    int TableByPeriod(QZ_MultiVarObj& table, float depthKm, const QZ_Var1D& periods) const;

    double rigidity = 3.5e10; // not used by the ratios
    double Vp = 8700.0;
    double Vs = 5000.0;
    double Vr = 3500.0;

private:
    int Table(QZ_MultiVarObj& table, const QZ_Var1D& range, bool byDepth, float fixed) const;
};

class QZ_LoveWave {
public:
    virtual ~QZ_LoveWave() = default;

    // Etr~, Etz~ at depth z (m) for period T (s).
    std::array<double, 2> StrainRatios(float z, float T) const;
    // As for the Rayleigh wave with the columns "Etr~", "Etz~"; needs 3 columns.
    int TableByDepth(QZ_MultiVarObj& table, float T, const QZ_Var1D& depths) const;
    int TableByPeriod(QZ_MultiVarObj& table, float depthKm, const QZ_Var1D& periods) const;

    float H = 30000.0f;            // layer thickness (m)
    double layerRigidity = 2.8e10; // rigidities and P velocities are not used by the ratios
    double layerVp = 7500.0;
    double layerVs = 4200.0;
    double halfSpaceRigidity = 3.5e10;
    double halfSpaceVp = 8700.0;
    double halfSpaceVs = 5000.0;
    double Vl = 4600.0;

private:
    int Table(QZ_MultiVarObj& table, const QZ_Var1D& range, bool byDepth, float fixed) const;
};
