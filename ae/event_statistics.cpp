// Up/down ratios, mechanism classes, magnitude-frequency and up/down tables, axis velocities, symbol
// sizes and the station and phase files of the double-difference relocation program.
#include "ae/event_statistics.h"

#include "ae/source_model.h"
#include "core/linalg.h"
#include "core/numerics/statistics.h"
#include "core/path_dialogs.h"
#include "core/paths.h"
#include "core/save_file.h"
#include "core/text.h"
#include "core/time_calendar.h"
#include "core/vector3d.h"
#include "formats/format_parts.h"
#include "tables/multi_var.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// Must equal the length of the counts array passed to MagnitudeFrequency, which clears that many
// entries.
constexpr int kBins = 30;
constexpr int kMaxVelocityRows = 16384;

// Points from b to a; with the sensor first and the hypocentre second it is the ray leaving the
// source.
QZ_Vector3D Minus(const Point3D& a, const Point3D& b) {
    return QZ_Vector3D(a.x - b.x, a.y - b.y, a.z - b.z);
}

Point3D Hypocentre(const AEEventRecord& r) {
    return Point3D{r.x, r.y, r.z};
}

// The event passes the window and channel tests of the list operations: -1 past the end (stop),
// 0 skip, 1 use.
int WindowTest(const AEEventEntry& e, double start, double end, int minimumChannels) {
    // Callers leave their loop on -1, so the entries have to be in ascending time order; otherwise
    // events behind the first late one would be missed. Both limits belong to the window.
    if (e.time < start)
        return 0;
    if (e.time > end)
        return -1;
    return e.channels < minimumChannels ? 0 : 1;
}

} // namespace

void FitLineSimple(const double* x, const double* y, int n, double* a, double* b, double* errorA,
                   double* errorB) {
    FitLine(x, y, n, nullptr, a, b, errorA, errorB, nullptr, nullptr, nullptr);
}

// Share of upward first motions among the channels of current_ that have a polarity. Zero
// polarities count on neither side, and fewer than nine readings give -1, on which
// BuildUpDownTable leaves the event out. Six up, four down and three zero give 0.6; five up and
// three down give -1.
float CAEHypo::GetUpDownRatio() const {
    int up = 0, down = 0;
    const int m = std::clamp<int>(current_.M, 0, kAeMaxChannels);
    for (int j = 0; j < m; ++j) {
        if (current_.polarity[j] > 0)
            ++up;
        else if (current_.polarity[j] < 0)
            ++down;
    }
    if (up + down < 9)
        return -1.0f;
    return static_cast<float>(up) / static_cast<float>(up + down);
}

// Finds the outward normal of the face the sensor sits on and its cosine with the ray from the
// hypocentre of current_. Returns 0, with cosine and distance untouched, for fewer than five
// channels, an index out of range or a block sensor on no face.
int CAEHypo::GetIncidence(int c, float& cosine, float& distance) const {
    if (current_.M < 5 || c < 0 || c >= kAeMaxSensors)
        return 0;
    const Point3D& s = sensors_.positions[c];
    const double L = sensors_.length;
    QZ_Vector3D n;
    auto sign = [](double v) { return v > 0 ? 1.0 : -1.0; };
    // In a block a sensor is on a face when it lies beyond 0.49 of the full size from the centre:
    // for L = 100 above |z| = 49, a margin of 1 below the face at 50. The ends are tested first
    // and win at an edge.
    if (sensors_.shape != 0) {
        if (std::fabs(s.z) > 0.49 * L)
            n = QZ_Vector3D(0.0, 0.0, sign(s.z));
        else if (std::fabs(s.x) > 0.49 * sensors_.sizeX)
            n = QZ_Vector3D(sign(s.x), 0.0, 0.0);
        else if (std::fabs(s.y) > 0.49 * sensors_.sizeY)
            n = QZ_Vector3D(0.0, sign(s.y), 0.0);
        else
            return 0; // inside the block: no face, no normal
    } else if (std::fabs(s.z) > 0.49 * L) {
        n = QZ_Vector3D(0.0, 0.0, sign(s.z));
    } else {
        // The side is taken as a cylinder about the z axis, whose normal is the sensor's
        // horizontal direction.
        n = QZ_Vector3D(s.x, s.y, 0.0);
        n.Normalize();
    }
    QZ_Vector3D r = Minus(s, Hypocentre(current_));
    // The length has to be read before Normalize scales the vector.
    distance = static_cast<float>(r.Length());
    r.Normalize();
    cosine = static_cast<float>(n.Dot(r));
    return 1;
}

// Classifies the source of event n, or of the record already in current_ when n is negative, and
// stores the outcome there. Channels become data points, one-sided polarity sets are coded
// directly, and only mixed sets go to a search in QZ_SourceModel. The result is 0 unless a search
// succeeds (1 from polarities, 5 from amplitudes), so codes 2 and 3 show only in mechanismCode.
int CAEHypo::DetermineMechanism(int n) {
    if (n >= 0 && !GetAEH(n, nullptr))
        return 0;
    const LocationOptions& o = locationOptions_;
    AEEventRecord& rec = current_;
    if (rec.M < o.mechanismMinChannels) {
        rec.mechanismCode = 0;
        return 0;
    }
    std::vector<MechanismDataPoint> points;
    const int m = std::clamp<int>(rec.M, 0, kAeMaxChannels);
    const Point3D h = Hypocentre(rec);
    for (int j = 0; j < m; ++j) {
        // Readings are indexed by arrival j, sensor data by channel c; the two indices must not be
        // mixed.
        const int c = rec.order[j];
        if (c < 0 || c >= kAeMaxSensors)
            continue;
        const Point3D& s = sensors_.positions[c];
        QZ_Vector3D ray = Minus(s, h);
        ray.Normalize();
        double phi = 0, theta = 0;
        ray.GetAngles(phi, theta);
        // Serves as the face normal for the polarity corrections below; the amplitude branch gets
        // its normal from GetIncidence.
        QZ_Vector3D horizontal(s.x, s.y, 0.0);
        horizontal.Normalize();
        const double cosH = ray.Dot(horizontal);
        MechanismDataPoint p;
        p.phase = 'P';
        p.component = 0;
        p.time = rec.arrival[j] - rec.t0;
        p.takeoff = static_cast<float>(90.0 - theta * 180.0 / M_PI);
        if (o.mechanismData != 0) {
            const float factor = sensors_.factors[c];
            // The negated comparison drops a NaN factor along with the small ones.
            if (!(std::fabs(factor) > 0.1f))
                continue;
            p.azimuth = static_cast<float>(180.0 - phi * 180.0 / M_PI);
            p.polarity = rec.polarity[j];
            float cosine = 0, distance = 0;
            if (!GetIncidence(c, cosine, distance))
                continue;
            // Multiplying by distance undoes the 1/r decay of the amplitude along the ray. The
            // correction below divides by the squared cosine, so a cosine of 0.5 raises the value
            // fourfold.
            double g = sensors_.conversion[c] * 1e6 * distance;
            if (o.mechanismSensorCorrection == 1 || o.mechanismSensorCorrection == 2) {
                // A ray along the face gives no amplitude to correct.
                if (cosine == 0.0f)
                    continue;
                g /= static_cast<double>(cosine) * cosine;
            }
            p.value = static_cast<float>(rec.amplitude[j] * factor * g);
        } else {
            if (rec.polarity[j] == 0)
                continue;
            p.azimuth = static_cast<float>(phi * 180.0 / M_PI);
            p.polarity = rec.polarity[j];
            p.value = p.polarity;
            // For polarity 1 and cosH 0.5, correction 1 gives 2 and correction 2 gives 4; a cosH
            // of 0 leaves the plain polarity.
            if (o.mechanismSensorCorrection == 1 && cosH != 0.0)
                p.value = static_cast<float>(p.polarity / cosH);
            else if (o.mechanismSensorCorrection == 2 && cosH != 0.0)
                p.value = static_cast<float>(p.polarity / (cosH * cosH));
        }
        points.push_back(p);
    }
    const int k = static_cast<int>(points.size());
    int u = 0;
    for (const MechanismDataPoint& p : points)
        if (p.polarity > 0)
            ++u;
    // Readings of one sign cannot place the nodal planes, so no search is run: code 2 for all up,
    // 3 below for none up.
    if (k >= o.mechanismMinChannels && u == k) {
        rec.mechanismCode = 2;
        return 0;
    }
    if (k >= o.mechanismMinChannels && u == 0) {
        rec.mechanismCode = 3;
        return 0;
    }
    // A search needs enough readings on both sides; with minima of 3 up and 3 down, two up among
    // eleven points end here. The record's mechanismCode keeps the value it had.
    if (k < o.mechanismMinChannels || u < o.mechanismMinUp || k - u < o.mechanismMinDown)
        return 0;

    QZ_SourceModel model;
    if (o.mechanismData != 0) {
        SourceParameterRange ranges[3];
        MechanismResult result;
        model.SourceParameterSearch(result, points.data(), k, ranges, rec.magnitude + 10.0f,
                                    rec.magnitude + 12.0f);
        // Negated so that a NaN misfit counts as failure as well as a negative one.
        if (!(result.misfit >= 0.0)) {
            rec.mechanismCode = 0;
            return 0;
        }
        rec.mechanismCode = 5;
        rec.mechanism[0] = result.strike;
        rec.mechanism[1] = result.dip;
        rec.mechanism[2] = result.rake;
        rec.magnitude = ranges[0].value;
        rec.mechanismFit2 = ranges[1].value;
        rec.mechanismFit3 = ranges[2].value;
        return 5;
    }
    // The search writes to a local array, so the record's angles change only on success.
    float mechanism[3] = {};
    if (model.PolaritySearch(points.data(), k, mechanism, o.mechanismRatioCriterion) < 0) {
        rec.mechanismCode = 0;
        return 0;
    }
    rec.mechanismCode = 1;
    std::copy(mechanism, mechanism + 3, rec.mechanism);
    return 1;
}

// Counts events cumulatively over 30 magnitude bins and derives b-values and rates from them.
// Returns 30, or 0 when the list has fewer than ten events, the magnitude range is empty or no
// event qualifies; the optional outputs are then untouched. The magnitude comes from the list
// entry, or in mode 1 from the record's amplitude measure.
int CAEHypo::MagnitudeFrequency(int mode, const std::vector<AEEventEntry>& events, double start, double end,
                                int counts[30], float* logN, float* bValue, float* inverseSqrtN,
                                float* intercept, float* fittedB, float* slopeError, float* rate,
                                float* energyRate, float e) {
    if (events.size() < 10)
        return 0;
    std::fill(counts, counts + kBins, 0);
    const double lower = locationOptions_.lowerMagnitude;
    const double upper = locationOptions_.upperMagnitude;
    // Bins of no width hold nothing.
    if (!(upper > lower))
        return 0;
    const double w = (upper - lower) / kBins;
    double energy = 0.0, sum = 0.0;
    int N = 0;
    AEEventRecord r;
    for (const AEEventEntry& entry : events) {
        const int t = WindowTest(entry, start, end, pickOptions_.minimumChannels);
        if (t < 0)
            break;
        if (t == 0 || !GetAEH(entry.recordNumber, &r))
            continue;
        double M = entry.Mw;
        if (mode == 1) {
            // Keeps zero and negative measures away from log10.
            if (r.amplitudeMeasure < 0.01f)
                continue;
            M = std::log10(r.amplitudeMeasure) * locationOptions_.magnitudeSlope +
                locationOptions_.magnitudeConstant;
        }
        if (M < lower || M > upper)
            continue;
        energy += std::pow(10.0, e * M);
        // An event raises the bins that lie wholly below its magnitude, so counts[i] holds the
        // events from the upper edge of bin i on. With lower 0 and w 0.1, M = 0.55 gives I = 5 and
        // raises bins 0 to 4; an event inside the first bin raises none but still counts in N.
        const int I = std::min(kBins, static_cast<int>(std::floor((M - lower) / w)));
        for (int i = 0; i < I; ++i)
            ++counts[i];
        sum += M - lower;
        ++N;
    }
    if (N == 0)
        return 0;
    if (logN)
        *logN = static_cast<float>(std::log10(static_cast<double>(N)));
    // Maximum-likelihood b from the mean excess over lower: a mean excess of 0.434 gives 1 /
    // (2.303 * 0.434), about 1.
    if (bValue)
        *bValue = static_cast<float>(N / std::log(10.0) / sum);
    if (inverseSqrtN)
        *inverseSqrtN = static_cast<float>(1.0 / std::sqrt(static_cast<double>(N)));
    // fittedB and slopeError come from the same line fit, so they are filled only when intercept
    // is requested too.
    if (intercept) {
        double x[kBins], y[kBins];
        int n = 0;
        // Cumulative counts never rise from bin to bin, so the first empty bin ends the data and
        // log10 meets no zero.
        while (n < kBins && counts[n] > 0) {
            x[n] = lower + (n + 0.5) * w;
            y[n] = std::log10(static_cast<double>(counts[n]));
            ++n;
        }
        // A line needs two bins.
        if (n >= 2) {
            double a = 0, b = 0, ea = 0, eb = 0;
            FitLineSimple(x, y, n, &a, &b, &ea, &eb);
            *intercept = static_cast<float>(a);
            if (fittedB)
                *fittedB = static_cast<float>(-b);
            if (slopeError)
                *slopeError = static_cast<float>(eb);
        }
    }
    const double T = end - start;
    // rate is a logarithm while energyRate stays linear: N = 1000 over T = 100 gives a rate of 1.
    if (T > 0) {
        if (rate)
            *rate = static_cast<float>(std::log10(N / T));
        if (energyRate)
            *energyRate = static_cast<float>(energy / T);
    }
    return kBins;
}

// Lists the up/down ratio of the events in the window and adds class fractions over blocks of c
// rows. Events without a usable ratio take no row, so the table, sized for the whole list, is used
// only up to the returned k.
int CAEHypo::BuildUpDownTable(QZ_MultiVarObj& table, const std::vector<AEEventEntry>& events, double start,
                              double end, int c) {
    if (events.size() < 10)
        return 0;
    if (!table.Resize(10, static_cast<int>(events.size())))
        return 0;
    table.columnsInUse = 10;
    double** v = table.GetData();
    int k = 0;
    int largestChannels = pickOptions_.minimumChannels;
    for (const AEEventEntry& entry : events) {
        const int t = WindowTest(entry, start, end, pickOptions_.minimumChannels);
        if (t < 0)
            break;
        // GetUpDownRatio reads current_, so this load has to come before it.
        if (t == 0 || !GetAEH(entry.recordNumber, nullptr))
            continue;
        const float ratio = GetUpDownRatio();
        if (ratio < 0)
            continue;
        v[0][k] = k;
        v[1][k] = entry.time - start;
        v[2][k] = entry.channels;
        v[3][k] = ratio;
        v[7][k] = entry.Mw;
        v[8][k] = entry.ISO;
        v[9][k] = entry.LCD;
        largestChannels = std::max<int>(largestChannels, entry.channels);
        ++k;
    }
    // Class fractions per whole block; rows after the last whole block carry the fractions before them
    // (none without a whole block).
    const int blocks = c >= 1 ? k / c : 0;
    // Ratios from 0.75 up are class T, up to 0.25 class C, the rest S. The columns are running
    // sums: 4 T, 5 S and 1 C in a block of ten give 0.4, 0.9 and 1.0.
    for (int b = 0; b < blocks; ++b) {
        int T = 0, S = 0, C = 0;
        for (int i = b * c; i < (b + 1) * c; ++i) {
            if (v[3][i] >= 0.75)
                ++T;
            else if (v[3][i] <= 0.25)
                ++C;
            else
                ++S;
        }
        for (int i = b * c; i < (b + 1) * c; ++i) {
            v[4][i] = static_cast<double>(T) / c;
            v[5][i] = v[4][i] + static_cast<double>(S) / c;
            v[6][i] = v[5][i] + static_cast<double>(C) / c;
        }
    }
    // Runs upward so that a row copies one already filled. With k = 25 and c = 10, rows 20 to 24
    // take the fractions of row 19; without a block, row 0 gets 0 and passes it on.
    for (int i = blocks * c; i < k; ++i)
        for (int col = 4; col <= 6; ++col)
            v[col][i] = i > 0 ? v[col][i - 1] : 0.0;

    struct Column {
        const char* name;
        const char* unit;
        double min, max;
        int tag, style;
    };
    const Column columns[10] = {{"AE#", " ", 0, static_cast<double>(k), 1, -1},
                                {"Time", "s", 0, end - start, 0, -1},
                                {"nM", " ", static_cast<double>(pickOptions_.minimumChannels),
                                 static_cast<double>(largestChannels), 0, 1},
                                {"U/(U+D)", " ", 0, 1, 0, 1},
                                {"T", " ", 0, 1, 2, 2},
                                {"T+S", " ", 0, 1, 2, 2},
                                {"T+S+C", " ", 0, 1, 0, 2},
                                {"Mw", " ", 0, 5, 0, 1},
                                {"ISO", " ", 0, 1, 0, 1},
                                {"LCD", " ", 0, 1, 0, 1}};
    QZ_Var1D* vars = table.GetVars();
    for (int i = 0; i < 10; ++i) {
        vars[i].Setup(k, columns[i].min, columns[i].max, columns[i].name, columns[i].unit, columns[i].tag);
        // A style of -1 leaves plotFlags as it stands after Setup.
        if (columns[i].style >= 0)
            vars[i].plotFlags = static_cast<std::int16_t>(columns[i].style);
    }
    table.rowsInUse = k;
    table.titles[0] =
        Format("Up down ratio. %s, %s", sensors_.title.c_str(), GetFileNameOfPath(padPath_).c_str());
    table.titleCount = 1;
    const std::tm& ref = sensors_.referenceTimes[1];
    // tm counts years from 1900 and months from 0, hence the two additions.
    const double day = JulianDay(ref.tm_year + 1900, ref.tm_mon + 1, ref.tm_mday, ref.tm_hour, ref.tm_min,
                                 static_cast<float>(ref.tm_sec + sensors_.referenceFractions[1]), 0.0f);
    table.titles[1] = "START_TIME: " + FormatJulianDay(day + start / 86400.0, 0.0f);
    return k;
}

// Fits one velocity per axis to the arrivals of the recent events. A ray gives an equation linear
// in the squared velocities, with the squared direction cosines as its row and the squared
// apparent speed on the right: a ray of length 60 along x with tau 12 gives (1, 0, 0) and 25,
// hence out.x = 5. With five equations or fewer it returns 1 and leaves out unchanged; 0 means no
// recent events or a failed solution.
int CAEHypo::EstimateVelocities(Point3D& out) const {
    if (recent_.empty())
        return 0;
    const double L = sensors_.length;
    std::vector<double> rows;
    std::vector<double> rhs;
    for (const auto& kept : recent_) {
        // A copy, so that the compaction does not alter the kept event.
        AEEventRecord r = *kept;
        const int k = CompactRecordByQuality(r, 4.0f);
        for (int j = 0; j < k && static_cast<int>(rhs.size()) < kMaxVelocityRows; ++j) {
            double tau = r.arrival[j] - r.t0;
            if (tau < 3.0)
                continue;
            const int c = r.order[j];
            if (c < 0 || c >= kAeMaxSensors)
                continue;
            const Point3D& s = sensors_.positions[c];
            double dz = s.z - r.z;
            if (std::fabs(s.z) > L / 2) {
                if (std::fabs(r.z) < L / 2)
                    continue;
                // Takes off the time spent in the end pieces and keeps the path through the length
                // L. For L = 100, s.z = 60 and r.z = -55, 15 of the 115 lie in the end pieces; at
                // velocity 5 that takes 3 off tau, and dz becomes 100. Its sign may go because
                // only its square is used.
                tau -= (std::fabs(dz) - L) / sensors_.endPieceVelocity;
                dz = L;
            }
            const double dx = s.x - r.x, dy = s.y - r.y;
            const double D2 = dx * dx + dy * dy + dz * dz;
            // Both are divisors below, and tau can reach 0 through the end-piece correction.
            if (!(D2 > 0) || tau == 0)
                continue;
            rows.insert(rows.end(), {dx * dx / D2, dy * dy / D2, dz * dz / D2});
            rhs.push_back(D2 / (tau * tau));
        }
    }
    const int n = static_cast<int>(rhs.size());
    if (n <= 5)
        return 1;
    std::vector<double*> a(static_cast<std::size_t>(n));
    // Row pointers are taken only after the last insert, since growing the vector can move its
    // storage.
    for (int i = 0; i < n; ++i)
        a[i] = rows.data() + 3 * i;
    double x[3] = {};
    if (!SolveLeastSquares(a.data(), x, rhs.data(), n, 3, 1e-6))
        return 0;
    out.x = std::sqrt(x[0]);
    out.y = std::sqrt(x[1]);
    out.z = std::sqrt(x[2]);
    return 1;
}

// Writes station.dat and then phase.pha into a chosen folder, the second only once the first is
// saved. Returns the number of events written; 0 also stands for no folder or a failed save.
int CAEHypo::ExportHypoDD(double start, double end) {
    const std::string folder = ChooseOutputFolder("Working folder of hypoDD", nullptr, 0);
    if (folder.empty())
        return 0;
    const SensorSet& s = sensors_;
    const int stations = SaveThroughTemporary(folder + "station.dat", [&](std::FILE* f) {
        for (int i = 0; i < s.channelCount && i < kAeMaxSensors; ++i)
            std::fprintf(f, "AE%03d %.4f %.4f %.4f\n", i + 1, s.positions[i].x, s.positions[i].y,
                         s.positions[i].z);
        return 1;
    });
    if (!stations)
        return 0;

    std::tm r1 = s.referenceTimes[0], r2 = s.referenceTimes[1];
    // -1 lets mktime work out daylight saving time. mktime also normalises its argument, which the
    // local copies absorb.
    r1.tm_isdst = r2.tm_isdst = -1;
    const std::time_t t1 = std::mktime(&r1);
    const std::time_t t2 = std::mktime(&r2);
    // start, counted from the first reference time, is re-counted from the second. If the first is
    // 10 s earlier and start is 60, T0 is 50, and an event at 75.5 s gets H = 25.5.
    const double T0 =
        std::trunc(std::difftime(t1, t2)) + s.referenceFractions[0] - s.referenceFractions[1] + start;
    // The zone offset, in hours, is added by hand, and gmtime_r then splits the sum without a
    // local conversion.
    std::time_t shown = t1 + static_cast<std::time_t>(start) + static_cast<std::time_t>(s.timeZone * 3600);
    std::tm utc{};
    gmtime_r(&shown, &utc);

    int written = 0;
    const int events = GetEventCount();
    const int ok = SaveThroughTemporary(folder + "phase.pha", [&](std::FILE* f) {
        std::fprintf(f, "Phase data (AE). START_TIME: %04d/%02d/%02d %02d:%02d:%05.2f\n", utc.tm_year + 1900,
                     utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, static_cast<double>(utc.tm_sec));
        AEEventRecord r;
        for (int n = 0; n < events; ++n) {
            if (!GetAEH(n, &r) || r.M < pickOptions_.minimumChannels)
                continue;
            const double H = r.seconds + r.microseconds * 1e-6 - T0;
            if (H < 0)
                continue;
            // Stopping here relies on record numbers following time.
            if (H > end)
                break;
            std::fprintf(f, "# %.4f %.4f %.4f %.4f %.2f 0 0 0 %d\n", H, r.x, r.y, r.z, r.magnitude, n);
            const int m = std::clamp<int>(r.M, 0, kAeMaxChannels);
            // Stations are numbered from 1 as in station.dat, which ties the two files together.
            // The weight is 0.2 per unit of quality up to 1: quality 3 gives 0.6, 5 or more gives
            // 1.
            for (int j = 0; j < m; ++j)
                std::fprintf(f, "AE%03d %.2f %.2f P\n", r.order[j] + 1, r.arrival[j] - r.t0,
                             std::min(1.0f, 0.2f * r.quality[j]));
            ++written;
        }
        return 1;
    });
    return ok ? written : 0;
}

// Mode 0 grows with the channels but not below S, so up to five channels look alike and 20 give 4
// S. Mode 1 is linear in the magnitude above the reference and 0 below it. Mode 2 grows tenfold
// per two magnitudes up to 1000: S = 2 and M = 2 give 20.
float CAEHypo::EventSymbolSize(const AEEventEntry& entry) const {
    const float S = pickOptions_.symbolSizeScale;
    const float M = entry.Mw - pickOptions_.referenceMagnitude;
    switch (pickOptions_.symbolSizeMode) {
    case 0:
        return S * std::max(1.0f, 0.2f * entry.channels);
    case 1:
        return S * std::max(0.0f, M);
    case 2:
        return std::min(1000.0f, S * std::pow(10.0f, M / 2.0f));
    default:
        return 0.0f;
    }
}
