/*
 * Turns the ground motion of three-component stations into strain time series in a result table.
 * One path divides the velocities of a single station by phase velocities chosen by the picks; the
 * other first fills the table with the displacements of several stations and then differences
 * those same columns between neighbours. Both settle the sample window with Rows before reading
 * samples, since row i stands for sample first + i, and both set titleCount before SetStartTime,
 * which places its line by it.
 */
#include "ae/dynamic_strain.h"

#include "ae/strain_support.h"
#include "core/time_calendar.h"
#include "tables/multi_var.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>

using namespace strain_detail;

namespace {

// The record's start (FileHeader date and time, microseconds when above 0) plus first samples of
// delta, as FormatJulianDay prints it.
std::string StartTimeLine(const QZ_WaveData& record, double delta, int first) {
    const FileHeader& fh = *record.GetFileHeader();
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    float second = 0.0f;
    std::sscanf(fh.ACQUISITION_DATE, "%4d/%2d/%2d", &year, &month, &day);
    std::sscanf(fh.ACQUISITION_TIME, "%2d:%2d:%f", &hour, &minute, &second);
    // A positive microsecond field replaces the fraction parsed from the text: 12.34 with 345678
    // becomes 12.345678.
    if (fh.TIME_SEC_USEC[1] > 0)
        second = static_cast<float>(std::trunc(second) + fh.TIME_SEC_USEC[1] * 1e-6);
    // The offset is in seconds and the day number in days: first 1000 at delta 0.01 moves the
    // start by 10 s.
    const double jd = JulianDay(year, month, day, hour, minute, second, 0.0f) + delta * first / 86400.0;
    return "START_TIME: " + FormatJulianDay(jd, 0.0f);
}

// Fills the slot just after the counted titles and leaves titleCount as it is; with all slots
// taken nothing is written.
void SetStartTime(QZ_MultiVarObj& table, const QZ_WaveData& record, double delta, int first) {
    if (table.titleCount < QZ_MultiVarObj::kTitleLines)
        table.titles[table.titleCount] = StartTimeLine(record, delta, first);
}

// first below 1 becomes 0, end limited to npts; the row count (0 when end is not beyond first).
int Rows(int& first, int& end, int npts) {
    // The limits are corrected in the caller's variables, because pick rows, sample indices and
    // the start time are later counted from first. With npts 1500, limits of -5 and 2000 become 0
    // and 1500, giving 1500 rows.
    if (first < 1)
        first = 0;
    end = std::min(end, npts);
    return std::max(0, end - first);
}

} // namespace

int PlaneWaveStrainSeries(QZ_WaveData& record, QZ_MultiVarObj& table, int first, int end, float c0, float c1,
                          float c2, float c3) {
    const std::vector<QZ_WaveTrace*> traces = TracesOf(record, record.GetCurrentStation());
    if (traces.size() < 3 || !traces[2]->GetSacHeader())
        return 0;
    const SacHeader& sac = *traces[2]->GetSacHeader();
    const double delta = sac.delta;
    const int n = Rows(first, end, sac.npts);
    table.Resize(10, n);
    double** col = table.GetData();
    // Pick times become row numbers, so first must already be corrected: t1 12.0 at delta 0.01
    // with first 1000 gives row 200.
    const long long iP = static_cast<long long>(sac.t1 / delta - first);
    const long long iS = static_cast<long long>(sac.t2 / delta - first);
    const long long i3 = static_cast<long long>(sac.t3 / delta - first);
    const long long i4 = static_cast<long long>(sac.t4 / delta - first);
    for (int i = 0; i < n; ++i) {
        const double vR = Descaled(*traces[0], first + i);
        const double vT = Descaled(*traces[1], first + i);
        const double vZ = Descaled(*traces[2], first + i);
        double err = 0, ert = 0, erz = 0, ezz = 0, etz = 0;
        // Tested from the last pick back, so a sample takes the latest window that has begun; a
        // row that has reached none of the picks keeps strains of 0. A velocity in mm/s over a
        // phase velocity in km/s is a strain in 1e-6, the unit of the strain columns.
        if (i >= i4) {
            err = vR / c3;
            ert = vT / (2.0 * c3);
        } else if (i >= i3) {
            err = vR / c2;
            ert = vT / (2.0 * c2);
        } else if (i >= iS) {
            ezz = vZ / c1;
            etz = vT / (2.0 * c1);
            erz = vR / (2.0 * c1);
        } else if (i >= iP) {
            // Only the vertical strain uses c0 here; the two shear terms already use c1.
            ezz = vZ / c0;
            etz = vT / (2.0 * c1);
            erz = vR / (2.0 * c1);
        }
        const double row[9] = {i * delta, vR, vT, vZ, err, ert, erz, ezz, etz};
        for (int c = 0; c < 9; ++c)
            col[c][i] = row[c];
    }
    SetColumn(table, 0, n, 0, n * delta, "Time", "s", 1);
    const char* names[] = {"Vr", "Vt", "Vz", "Err", "Ert", "Erz", "Ezz", "Etz"};
    for (int c = 1; c < 9; ++c) {
        if (c < 4)
            SetColumn(table, c, n, -1, 1, names[c - 1], "mm/s", 0);
        else
            SetColumn(table, c, n, -50, 50, names[c - 1], "1e-6", 2);
    }
    table.columnsInUse = 9;
    table.titles[0] = "Dynamic strain estimated for single remote station";
    table.titleCount = 1;
    SetStartTime(table, record, record.GetTrace(0)->GetSampleInterval(), first);
    return 9;
}

int SpatialDifferenceStrain(QZ_WaveData& record, QZ_MultiVarObj& table, int first, int end) {
    if (record.GetStationCount() < 2 || record.GetTraceCount() < 1 || !record.GetTrace(0)->GetSacHeader())
        return 0;
    const SacHeader& ref = *record.GetTrace(0)->GetSacHeader();
    const double delta = ref.delta;
    const int n = Rows(first, end, ref.npts);

    // The stations taken: used, with three traces; at most 10.
    struct Taken {
        const CStationObj* station;
        std::vector<QZ_WaveTrace*> traces;
    };
    std::vector<Taken> taken;
    // List order decides which stations become neighbours, and the limit of ten counts stations
    // taken, not stations looked at.
    for (int k = 0; k < record.GetStationCount() && taken.size() < 10; ++k) {
        const CStationObj* s = record.GetStation(k);
        if (!s || !s->marked)
            continue;
        std::vector<QZ_WaveTrace*> traces = TracesOf(record, s);
        if (traces.size() < 3)
            continue;
        traces.resize(3);
        taken.push_back({s, traces});
    }
    const int m = static_cast<int>(taken.size());
    const int pairs = std::max(0, m - 1);
    // Time, three components per station, four strains per pair: three stations need 1 + 9 + 8 =
    // 18 columns.
    const int columns = 1 + 3 * m + 4 * pairs;
    table.Resize(columns, n);
    double** col = table.GetData();
    for (int i = 0; i < n; ++i)
        col[0][i] = i * delta;
    SetColumn(table, 0, n, 0, n * delta, "Time", "s", 1);

    for (int k = 0; k < m; ++k) {
        // The guards last for one pass of this loop, so the samples are copied into the columns
        // before it ends.
        std::vector<std::unique_ptr<Displacement>> guards;
        const bool velocity = IsVelocity(*taken[k].traces[0]);
        for (QZ_WaveTrace* t : taken[k].traces)
            guards.push_back(std::make_unique<Displacement>(*t, velocity));
        for (int c = 0; c < 3; ++c) {
            const QZ_WaveTrace& t = *taken[k].traces[c];
            for (int i = 0; i < n; ++i)
                col[3 * k + 1 + c][i] = Descaled(t, first + i);
            std::string name;
            if (const SacHeader* h = t.GetSacHeader())
                name = SacText(h->kstnm, 8) + SacText(h->kcmpnm, 8);
            SetColumn(table, 3 * k + 1 + c, n, -10, 10, name, "mm", 0);
        }
    }

    for (int k = 0; k < pairs; ++k) {
        auto position = [](const CStationObj& s) {
            const double az = s.azimuth * std::numbers::pi / 180.0;
            return std::array<double, 2>{s.distance * std::sin(az), s.distance * std::cos(az)};
        };
        const auto pa = position(*taken[k].station);
        const auto pb = position(*taken[k + 1].station);
        // The pair's radial direction is that of the sum of both position vectors, the bearing of
        // their midpoint. Stations at (0, 100) and (0, 110) give u = (0, 1), v = (1, 0), dR = 10
        // and dT = 0.
        double ux = pa[0] + pb[0], uy = pa[1] + pb[1];
        const double len = std::hypot(ux, uy);
        if (len > 0) {
            ux /= len;
            uy /= len;
        } else {
            // Positions that cancel give no direction to normalise, so y is taken as radial.
            ux = 0;
            uy = 1;
        }
        const double vx = uy, vy = -ux;
        const double dx = pb[0] - pa[0], dy = pb[1] - pa[1];
        const double dR = dx * ux + dy * uy;
        const double dT = dx * vx + dy * vy;
        // First columns of the two stations and of the pair's strains; m = 3 and k = 1 give 4, 7
        // and 14.
        const int a = 3 * k + 1, b = 3 * (k + 1) + 1, out = 3 * m + 4 * k + 1;
        for (int i = 0; i < n; ++i) {
            const double dr = col[b][i] - col[a][i];         // R difference
            const double dt = col[b + 1][i] - col[a + 1][i]; // T difference
            const double err = dR != 0 ? dr / dR : 0.0;
            const double ett = dT != 0 ? dt / dT : 0.0;
            // The sum of both cross terms, not halved; a term drops out by itself when its
            // separation is 0.
            const double ert = (dR != 0 ? dt / dR : 0.0) + (dT != 0 ? dr / dT : 0.0);
            col[out][i] = err;
            col[out + 1][i] = ett;
            col[out + 2][i] = ert;
            col[out + 3][i] = err + ett;
        }
        const char* names[] = {"Err", "Ett", "Ert", "Ea"};
        for (int c = 0; c < 4; ++c)
            SetColumn(table, out + c, n, -50, 50, names[c], "1e-6", 2);
    }
    table.columnsInUse = columns;
    table.titles[0] = "Dynamic strain by spatial difference";
    table.titleCount = 1;
    SetStartTime(table, record, record.GetTrace(0)->GetSampleInterval(), first);
    return m < 2 ? 0 : 8;
}
