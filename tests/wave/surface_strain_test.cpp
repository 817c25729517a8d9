/*
 * Checks the strain ratios of a Rayleigh and a Love wave against independently computed numbers,
 * then the tables built from the same ratios over a range of depths or periods. The ratio calls
 * take depth in metres and the tables take it in kilometres, with results scaled by 1e6, so the
 * table tests can reuse the reference numbers of the ratio tests. Range supplies the axis values,
 * and the table must be resized to enough columns and rows before a builder is called, or the
 * builder returns 0.
 */
#include "wave/surface_strain.h"

#include "core/numeric_var.h"
#include "tables/multi_var.h"

#include <gtest/gtest.h>

#include <vector>

// Values from the closed-form expressions evaluated in double by an independent script (Python).
TEST(SurfaceStrain, RayleighRatiosWithTheDefaults) {
    const QZ_RayleighWave w;
    struct Case {
        float z;
        double err, erz, ezz, ev;
    } cases[] = {
        {0.0f, 0.00031038353597, 8.59596518369e-05, -0.000105347510095, 0.000205036025875},
        {5000.0f, 5.31518684284e-05, -1.31491370729e-05, 3.69938341946e-05, 9.0145702623e-05},
    };
    for (const Case& c : cases) {
        // The result order is Err, Erz, Ezz, Ev, whereas the table columns further down run Err~,
        // Ezz~, Ev~, Erz~.
        const auto r = w.StrainRatios(c.z, 10.0f);
        EXPECT_NEAR(r[0], c.err, 1e-12) << c.z;
        EXPECT_NEAR(r[1], c.erz, 1e-12) << c.z;
        EXPECT_NEAR(r[2], c.ezz, 1e-12) << c.z;
        EXPECT_NEAR(r[3], c.ev, 1e-12) << c.z;
        EXPECT_DOUBLE_EQ(r[3], r[0] + r[2]);
    }
}

TEST(SurfaceStrain, LoveRatiosAroundTheLayerBottom) {
    const QZ_LoveWave w;
    struct Case {
        float z;
        double etr, etz;
    } cases[] = {
        {30000.0f, 7.68597826087e-05, 8.12076442897e-06}, // z = H: the decay factor is 1
        {0.0f, 0.000153094124333, 1.61754467287e-05},
        {60000.0f, 3.85868903094e-05, 4.07697023871e-06},
    };
    for (const Case& c : cases) {
        const auto r = w.StrainRatios(c.z, 20.0f);
        EXPECT_NEAR(r[0], c.etr, 1e-13) << c.z;
        // Etz is roughly ten times smaller than Etr, hence the ten times tighter tolerance.
        EXPECT_NEAR(r[1], c.etz, 1e-14) << c.z;
    }
}

namespace {

// var points into values, so a Range has to outlive every use of its var.
struct Range {
    std::vector<double> values;
    QZ_Var1D var;
    Range(double lo, double hi, int n) : values(n) {
        // The division by n - 1 puts the last value exactly on hi and needs n of at least 2.
        // Range(0, 50, 11) steps by 5, so index 1 is 5 km.
        for (int i = 0; i < n; ++i)
            values[i] = lo + (hi - lo) * i / (n - 1);
        var.data = values.data();
        var.count = n;
        var.min = lo;
        var.max = hi;
    }
};

} // namespace

TEST(SurfaceStrain, RayleighTableByDepthFillsRowsColumnsAndTitles) {
    QZ_MultiVarObj table;
    ASSERT_EQ(table.Resize(5, 20), 1);
    Range depths(0.0, 50.0, 11);
    const QZ_RayleighWave w;
    ASSERT_EQ(w.TableByDepth(table, 10.0f, depths.var), 11);
    EXPECT_EQ(table.columnsInUse, 5);
    EXPECT_EQ(table.GetVars()[0].count, 11);
    EXPECT_STREQ(table.GetVars()[0].GetName(), "Depth");
    EXPECT_STREQ(table.GetVars()[0].GetUnit(), "km");
    const char* names[] = {"Err~", "Ezz~", "Ev~", "Erz~"};
    for (int c = 0; c < 4; ++c) {
        EXPECT_STREQ(table.GetVars()[c + 1].GetName(), names[c]);
        EXPECT_STREQ(table.GetVars()[c + 1].GetUnit(), "1e-6");
        EXPECT_EQ(table.GetVars()[c + 1].min, -100.0);
    }
    // Data is addressed as d[column][row]. The pointer is used again after TableByPeriod, so the
    // test also relies on the table keeping its storage.
    double** d = table.GetData();
    EXPECT_DOUBLE_EQ(d[0][10], 50.0);
    EXPECT_NEAR(d[1][0], 0.00031038353597e6, 1e-6);      // Err~ at the surface
    EXPECT_NEAR(d[4][0], 8.59596518369e-05 * 1e6, 1e-6); // Erz~ last
    EXPECT_NEAR(d[1][1], 5.31518684284e-05 * 1e6, 1e-6); // 5 km
    EXPECT_EQ(table.titles[0], "Rayleigh wave strain, Vp=8.70 km/s, Vs=5.00 km/s, Vr=3.50 km/s, T=10.0 s");
    EXPECT_EQ(table.titles[1], "(Err,Ezz, Ev) = [(Err~, Ezz~, Ev~)] * Uz_obs");
    EXPECT_EQ(table.titles[2], " Erz = Erz~ * Ur_obs");

    // The periods are 5, 10, 15 and 20 s, so row 1 at 5 km is the same case as row 1 of the depth
    // table.
    Range periods(5.0, 20.0, 4);
    ASSERT_EQ(w.TableByPeriod(table, 5.0f, periods.var), 4);
    EXPECT_STREQ(table.GetVars()[0].GetName(), "T");
    EXPECT_NEAR(d[1][1], 5.31518684284e-05 * 1e6, 1e-6); // T = 10 s at 5 km
    EXPECT_EQ(table.titles[0], "Rayleigh wave strain, Vp=8.70 km/s, Vs=5.00 km/s, Vr=3.50 km/s, D=5.0 km");
}

TEST(SurfaceStrain, LoveTablesAndTooSmallTables) {
    QZ_MultiVarObj table;
    ASSERT_EQ(table.Resize(3, 11), 1);
    Range depths(0.0, 60.0, 3);
    const QZ_LoveWave w;
    ASSERT_EQ(w.TableByDepth(table, 20.0f, depths.var), 3);
    EXPECT_EQ(table.columnsInUse, 3);
    // The depths are 0, 30 and 60 km; row 1 is therefore the layer bottom from the ratio test.
    EXPECT_NEAR(table.GetData()[1][1], 7.68597826087e-05 * 1e6, 1e-7);
    EXPECT_EQ(table.titles[0], "Love wave strain, Vl=4600.00, T=20.0 s");
    EXPECT_EQ(table.titles[1], " Low-V layer: Vp=7500.00 m/s, Vs=4200.00 m/s");
    EXPECT_EQ(table.titles[2], "  Half-space: Vp=8700.00 m/s, Vs=5000.00 m/s");
    EXPECT_EQ(table.titles[3], "(Etr,Etz) = [(Etr~, Ez~)] * Ut_obs");

    // Rows or columns missing: nothing is written past the table.
    Range many(0.0, 50.0, table.GetAllocatedRows() + 1);
    EXPECT_EQ(w.TableByPeriod(table, 1.0f, many.var), 0);
    // The Rayleigh table needs five columns and this one has three.
    EXPECT_EQ(QZ_RayleighWave().TableByDepth(table, 10.0f, depths.var), 0);
    // The title of the last successful table is still there, so the refused calls did not touch
    // it.
    EXPECT_EQ(table.titles[0], "Love wave strain, Vl=4600.00, T=20.0 s");
}
