/*
 * Compares S with P amplitudes at a station, using windows that start at the SAC times t1 and t2
 * of its first three traces. For each trace it measures waveform amplitude and signal-to-noise and
 * takes an autoregressive spectrum of both windows; the three components are then combined per
 * frequency and the S/P ratios averaged over a band. AmplitudeRatios does this for one station and
 * fills a spectrum table. AmplitudeRatioTable repeats it for the marked stations, one row each,
 * and gets four of its values by parsing a title of that spectrum table. The picks must be in the
 * headers beforehand.
 */
#include "ae/amplitude_ratios.h"

#include "ae/source_spectra.h"
#include "ae/strain_support.h"
#include "core/numerics/great_circle.h"
#include "core/spline.h"
#include "core/text.h"
#include "core/text_scan.h"
#include "tables/multi_var.h"
#include "wave/auto_pick.h"
#include "wave/trace_ops.h"
#include "wave/wave_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using strain_detail::IsVelocity;
using strain_detail::SetColumn;
using strain_detail::TracesOf;

namespace {

constexpr int kFrequencies = 100;

// Converts a trace to the wanted motion for the life of the object and then gives it back its
// samples, unit, descaling factor, range and SAC idep exactly as they were.
class MotionOf {
public:
    // Does nothing when the trace already has the wanted motion or when no backup could be saved;
    // changed_ then stays false and the destructor leaves the trace alone.
    MotionOf(QZ_WaveTrace& t, bool displacement) : t_(t) {
        const bool velocity = IsVelocity(t);
        const bool integrate = displacement && velocity;
        const bool differentiate = !displacement && !velocity;
        if (!(integrate || differentiate) || !t.SaveBackup())
            return;
        const TraceHeader& h = t.GetHeader();
        std::memcpy(unit_, h.UNIT, sizeof unit_);
        descale_ = h.DESCALING_FACTOR;
        max_ = h.MAX;
        min_ = h.MIN;
        avg_ = h.AVG;
        if (const SacHeader* s = t.GetSacHeader())
            idep_ = s->idep;
        changed_ = true;
        if (integrate)
            Integrate(t);
        else
            Differentiate(t);
    }
    ~MotionOf() {
        if (!changed_)
            return;
        // The samples come back first and the header fields after them, so the saved values stand
        // whatever the restore does to the header.
        t_.RestoreBackup();
        TraceHeader& h = t_.GetHeader();
        std::memcpy(h.UNIT, unit_, sizeof unit_);
        h.DESCALING_FACTOR = descale_;
        h.MAX = max_;
        h.MIN = min_;
        h.AVG = avg_;
        if (SacHeader* s = t_.GetSacHeader())
            s->idep = idep_;
    }
    // A copy would restore the same trace a second time.
    MotionOf(const MotionOf&) = delete;
    MotionOf& operator=(const MotionOf&) = delete;

private:
    QZ_WaveTrace& t_;
    bool changed_ = false;
    char unit_[sizeof(TraceHeader::UNIT)] = {};
    double descale_ = 1.0, max_ = 0.0, min_ = 0.0, avg_ = 0.0;
    int idep_ = 0;
};

// Evenly spaced up to the Nyquist frequency: with delta 0.01 s, index 0 is 0.5 Hz and index 99 is
// 50 Hz.
double Frequency(int i, double delta) {
    return (i + 1) * 0.5 / (kFrequencies * delta);
}

// Half the log10 AR power (log10 amplitude) at the 100 frequencies above 0 of the window from
// time t (SAC time base) of the given length (s) into column c.
void WindowSpectrum(const QZ_WaveTrace& t, float time, float length, float taperStart, float taperEnd,
                    double* column) {
    const SacHeader& h = *t.GetSacHeader();
    const double first = std::trunc((time - h.b) / h.delta);
    // The end is counted from the unclamped start, so a window beginning before the trace is
    // shortened, not shifted. With delta 0.5, a 3 s window starting 1 s early gives first -2, end
    // 4 and start 0, hence 4 samples.
    double end = std::trunc(first + length / h.delta);
    const double start = first <= 0 ? 0 : first;
    end = std::min(end, static_cast<double>(h.npts));
    // One entry more than the table has rows, because entry 0 belongs to zero frequency and is
    // skipped below.
    std::vector<double> power(kFrequencies + 1, 0.0);
    const int n = static_cast<int>(end - start);
    ArSpectrum(t, power.data(), static_cast<int>(start), n, kFrequencies, 0, taperStart, taperEnd);
    for (int i = 0; i < kFrequencies; ++i)
        column[i] = 0.5 * power[i + 1];
}

} // namespace

// Returns 0 on failure and 8 on success. A null station means the record's current one. An early
// failure leaves the outputs untouched, while an empty band sets both means to 0 after the window
// lengths have been written.
int AmplitudeRatios(QZ_WaveData& record, CStationObj* station, const SourceAnalysisSettings& settings,
                    QZ_MultiVarObj& table, float* meanTP, float* meanSP, float* pWindow, float* sWindow,
                    int displacement) {
    if (!station)
        station = record.GetCurrentStation();
    if (!station)
        return 0;
    const std::vector<QZ_WaveTrace*> traces = TracesOf(record, station);
    if (traces.size() < 3)
        return 0;
    QZ_WaveTrace* c3[3] = {traces[0], traces[1], traces[2]};
    // Written as a negated comparison so that a NaN interval is rejected along with zero and
    // negative ones.
    for (QZ_WaveTrace* t : c3)
        if (!t->GetSacHeader() || !(t->GetSacHeader()->delta > 0.0f))
            return 0;

    const TraceHeader& h1 = c3[1]->GetHeader();
    const float d = static_cast<float>((h1.PICKUP_S - h1.PICKUP) * h1.SAMPLE_INTERVAL);
    // The P window is half the S-P pick separation, held between 1 and 10, and the S window is a
    // fifth longer: a separation of 8 gives 4 and 4.8, and one of 1 gives 1 and 1.2.
    const float pw = std::clamp(0.5f * d, 1.0f, 10.0f);
    const float sw = 1.2f * pw;
    if (pWindow)
        *pWindow = pw;
    if (sWindow)
        *sWindow = sw;

    // The second trace's interval sets the frequency axis for all three, so the rows of the
    // components match only when their intervals agree.
    const double delta = c3[1]->GetSacHeader()->delta;
    const float fmin = settings.options.fmin, fmax = settings.options.fmax;
    int inBand = 0;
    // Both limits are exclusive, as in the summing loop below, so this count is the right divisor
    // for the means. With delta 0.01, a band of 0.75 to 2.75 Hz holds 1, 1.5, 2 and 2.5 Hz.
    for (int i = 0; i < kFrequencies; ++i)
        inBand += fmin < Frequency(i, delta) && Frequency(i, delta) < fmax;
    if (inBand == 0) {
        // No mean over an empty band.
        if (meanTP)
            *meanTP = 0.0f;
        if (meanSP)
            *meanSP = 0.0f;
        return 0;
    }

    // Resized only after the band check, so an empty band leaves the caller's table as it was.
    if (!table.Resize(12, kFrequencies))
        return 0;
    double** col = table.GetData();
    for (int i = 0; i < kFrequencies; ++i)
        col[0][i] = Frequency(i, delta);

    float ampP[3] = {}, snP[3] = {}, ampS[3] = {}, snS[3] = {};
    for (int c = 0; c < 3; ++c) {
        QZ_WaveTrace& t = *c3[c];
        // Lives for one pass of the loop: both measurements and both spectra see the converted
        // trace, which is restored before the next component.
        MotionOf motion(t, displacement != 0);
        const SacHeader& h = *t.GetSacHeader();
        t.MeasureSignalNoise(h.t1, h.t1 + pw, &ampP[c], &snP[c]);
        t.MeasureSignalNoise(h.t2, h.t2 + sw, &ampS[c], &snS[c]);
        WindowSpectrum(t, h.t1, pw, 0.15f, 0.15f, col[1 + c]);
        WindowSpectrum(t, h.t2, sw, 0.1f, 0.25f, col[4 + c]);
    }

    double sumT = 0.0, sumS = 0.0;
    for (int i = 0; i < kFrequencies; ++i) {
        double p2 = 0.0, s2 = 0.0;
        for (int c = 0; c < 3; ++c) {
            // The columns hold log10 amplitudes, so doubling the exponent gives squared amplitudes
            // to add. Three components at 0 (amplitude 1 each) combine to the square root of 3,
            // stored as about 0.239.
            p2 += std::pow(10.0, 2.0 * col[1 + c][i]);
            s2 += std::pow(10.0, 2.0 * col[4 + c][i]);
        }
        // AsT is the S amplitude of the second trace alone, yet it is divided by the P amplitude
        // of all three components.
        const double Ap = std::sqrt(p2), As = std::sqrt(s2), AsT = std::pow(10.0, col[5][i]);
        col[7][i] = std::log10(Ap);
        col[8][i] = std::log10(As);
        col[9][i] = std::log10(AsT / Ap);
        col[10][i] = std::log10(As / Ap);
        const double f = col[0][i];
        if (fmin < f && f < fmax) {
            // Averages the linear ratios, not their logarithms: ratios of 1 and 100 give 50.5, not
            // 10.
            sumT += AsT / Ap;
            sumS += As / Ap;
        }
    }
    const float tp = static_cast<float>(sumT / inBand), sp = static_cast<float>(sumS / inBand);
    if (meanTP)
        *meanTP = tp;
    if (meanSP)
        *meanSP = sp;
    auto norm = [](const float* a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); };
    // Amplitudes combine as a vector length, signal-to-noise as a plain mean: 1, 2, 2 gives 3,
    // while 3, 6, 9 gives 6.
    const float pAmp = norm(ampP), sAmp = norm(ampS);
    const float pSn = (snP[0] + snP[1] + snP[2]) / 3.0f, sSn = (snS[0] + snS[1] + snS[2]) / 3.0f;

    table.columnsInUse = 11;
    table.rowsInUse = kFrequencies;
    SetColumn(table, 0, kFrequencies, col[0][0], NiceCeil(col[0][kFrequencies - 1]), "f", " ", 1);
    const char* names[10] = {"Ap_R", "Ap_T", "Ap_Z", "As_R", "As_T", "As_Z", "Ap", "As", "As_T/Ap", "As/Ap"};
    const int tags[10] = {0, 0, 0, 0, 2, 0, 2, 0, 2, 2};
    for (int k = 0; k < 10; ++k) {
        SetColumn(table, 1 + k, kFrequencies, -8.0, 2.0, names[k], " ", tags[k]);
        // The values are already logarithms, so the column's own log mode is turned off.
        table.GetColumn(1 + k)->logMode = kLogNone;
    }
    const char* unit = displacement ? "mm" : "mm/s";
    table.titleCount = 3;
    table.titles[0] =
        Format("<T/P>=%.4f, <S/P>=%.4f, mean amplitude (%s) ratio within frequency range [%.2f, %.2f] "
               "from AR PSD.",
               tp, sp, unit, fmin, fmax);
    // AmplitudeRatioTable finds these numbers by the keys P-AMP=, S-AMP=, P-SN= and S-SN=, so a
    // changed key must be changed there too. The values pass on at the printed precision: 0.00123
    // arrives as 0.0012.
    table.titles[1] =
        Format("  P-AMP=%.4f, S-AMP=%.4f, P-SN=%.2f, S-SN=%.2f from waveform", pAmp, sAmp, pSn, sSn);
    table.titles[2] = Format("  Station: %s", station->GetIdText().c_str());
    return 8;
}

// Returns the number of rows filled; 0 means either that no station gave a result or that the
// table could not be resized.
int AmplitudeRatioTable(QZ_WaveData& record, const SourceAnalysisSettings& settings, QZ_MultiVarObj& table,
                        int displacement) {
    const int stations = record.GetStationCount();
    // At least one row is requested even when the record has no stations.
    if (!table.Resize(10, std::max(1, stations)))
        return 0;
    // One scratch table serves all stations; each successful call overwrites it, so its title must
    // be read before the next.
    auto spectra = std::make_unique<QZ_MultiVarObj>();
    spectra->Resize(12, 120);
    double** col = table.GetData();
    int rows = 0;
    for (int k = 0; k < stations; ++k) {
        CStationObj* s = record.GetStation(k);
        if (!s || !s->marked)
            continue;
        float tp = 0, sp = 0, pw = 0, sw = 0;
        if (AmplitudeRatios(record, s, settings, *spectra, &tp, &sp, &pw, &sw, displacement) == 0)
            continue;
        const std::vector<QZ_WaveTrace*> traces = TracesOf(record, s);
        if (traces.empty())
            continue;
        // The header can be dereferenced unchecked because AmplitudeRatios has just succeeded,
        // which requires a SAC header on each of the first three traces.
        const SacHeader& h = *traces[0]->GetSacHeader();
        const char* line = spectra->titles[1].c_str();
        col[0][rows] = BackAzimuth(h.evlo, h.evla, h.stlo, h.stla);
        col[1][rows] = GreatCircleDistance(h.evlo, h.evla, h.stlo, h.stla) / 1000.0;
        col[2][rows] = sp;
        col[3][rows] = tp;
        col[4][rows] = ScanFloatAfterKey(line, "P-AMP=", 0.0f);
        col[5][rows] = ScanFloatAfterKey(line, "S-AMP=", 0.0f);
        col[6][rows] = ScanFloatAfterKey(line, "P-SN=", 0.0f);
        col[7][rows] = ScanFloatAfterKey(line, "S-SN=", 0.0f);
        // Advances only for a station that gave a result, so skipped ones leave no gaps.
        ++rows;
    }
    spectra.reset();

    struct Column {
        const char* name;
        const char* unit;
        double min, max;
        int tag;
        bool log;
    } columns[8] = {
        {"Az", "deg", 0, 360, 1, false},     {"Dist", "km", 0, 300, 0, false},
        {"S/P_ar", " ", 0.01, 100, 2, true}, {"T/P_ar", " ", 0.01, 100, 0, true},
        {"P_amp", " ", 0.0001, 1, 2, true},  {"S_amp", " ", 0.0001, 1, 0, true},
        {"P_sn", " ", 0.1, 1000, 0, true},   {"S_sn", " ", 0.1, 1000, 0, true},
    };
    table.columnsInUse = 8;
    table.rowsInUse = rows;
    for (int c = 0; c < 8; ++c) {
        SetColumn(table, c, rows, columns[c].min, columns[c].max, columns[c].name, columns[c].unit,
                  columns[c].tag);
        // Unlike the spectrum table, these columns hold linear values, so the ratios, amplitudes
        // and signal-to-noise are set to a decimal log scale here.
        table.GetColumn(c)->logMode = columns[c].log ? kLogDecimal : kLogNone;
    }
    table.titleCount = 1;
    table.titles[0] = Format(" mean amplitude ratio (%s) within frequency range [%.2f, %.2f] from AR PSD.",
                             displacement ? "mm" : "mm/s", settings.options.fmin, settings.options.fmax);
    table.SortRows(0, false);
    return rows;
}

// Works in velocity, with default settings apart from the band. Since sp starts at 0, meanSP
// receives 0 on any failure, where AmplitudeRatios itself may leave its output unset.
int AmplitudeListAnalysis(QZ_WaveData& record, CStationObj* station, float fmin, float fmax,
                          QZ_MultiVarObj& table, float* meanSP) {
    SourceAnalysisSettings settings;
    settings.options.fmin = fmin;
    settings.options.fmax = fmax;
    float tp = 0.0f, sp = 0.0f, pw = 0.0f, sw = 0.0f;
    const int result = AmplitudeRatios(record, station, settings, table, &tp, &sp, &pw, &sw, 0);
    if (meanSP)
        *meanSP = sp;
    return result;
}
