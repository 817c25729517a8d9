// The amplitude spectra of one component of every used station, side by side by distance.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ae/source_spectra.h"
#include "ae/source_spectra_detail.h"
#include "tables/multi_var.h"
#include "wave/auto_pick.h"
#include "wave/sac_header.h"
#include "wave/station.h"
#include "wave/wave_data.h"
#include "wave/wave_display.h"
#include "wave/wave_trace.h"

using namespace source_spectra_detail;

namespace {

// The third letter of the channel name decides, so BHZ passes for choice 3 and BHE for choice 1. A
// shorter name yields '\0' and passes only when choice is none of 1, 2 and 3, which takes every
// trace.
bool Matches(const QZ_WaveTrace& t, int choice) {
    const char* name = t.GetHeader().CHANNEL_NAME;
    const char letter = std::strlen(name) >= 3 ? name[2] : '\0';
    switch (choice) {
    case 1:
        return letter == 'E' || letter == 'R';
    case 2:
        return letter == 'N' || letter == 'T';
    case 3:
        return letter == 'U' || letter == 'Z';
    default:
        return true;
    }
}

} // namespace

int BuildStationSpectra(QZ_WaveData& record, const SourceAnalysisSettings& settings, QZ_MultiVarObj& table) {
    const SpectrumSettings& sp = settings.spectrum;
    const int choice = settings.componentChoice;
    const WaveDisplay* display = record.GetDisplay();
    const int first = static_cast<int>(display->firstSample);
    const int length = static_cast<int>(display->sampleCount);
    // The traces that will be used, in station-list order; a trace without a SAC header is left out.
    std::vector<const QZ_WaveTrace*> used;
    std::vector<float> distances;
    // Stations form the outer loop, so columns follow the station list and are not sorted by
    // distance. used and distances grow together; column c + 1 relies on both having the same
    // index c.
    for (int k = 0; k < record.GetStationCount(); ++k) {
        const CStationObj* station = record.GetStation(k);
        if (!station || !station->marked)
            continue;
        for (int i = 0; i < record.GetTraceCount(); ++i) {
            const QZ_WaveTrace* t = record.GetTrace(i);
            if (t && t->GetStation() == station && t->GetSacHeader() && t->GetSacHeader()->delta > 0 &&
                Matches(*t, choice)) {
                used.push_back(t);
                distances.push_back(station->distance);
            }
        }
    }
    // Sized for either method: the AR spectrum asks for 1000 values, while the FFT works on length
    // samples. A length of 400 gives 1002 entries, 8192 gives 8194.
    std::vector<double> buffer(static_cast<size_t>(std::max(length, 1000)) + 2);
    int nf = 1000;
    if (!sp.psdByAr) {
        nf = 0;
        // The table has to be sized before it is filled, so an extra FFT run on the first trace
        // finds the row count.
        if (!used.empty())
            nf = FftSpectrum(*used.front(), buffer.data(), sp.fftWindow, sp.normalize, first, length, 0.0f,
                             0.0f);
    }
    const int columns = static_cast<int>(used.size());
    table.Resize(columns + 1, nf + 16);
    double** d = table.GetData();
    QZ_Var1D* v = table.GetVars();
    const QZ_WaveTrace* t0 = record.GetTrace(0);
    const std::string unit0 = t0 ? t0->GetHeader().UNIT : "";
    const float taper = settings.options.taper;
    for (int c = 0; c < columns; ++c) {
        const QZ_WaveTrace& t = *used[c];
        int m = 0;
        if (sp.psdByAr) {
            m = ArSpectrum(t, buffer.data(), first, length, 1000, sp.normalize, taper, taper);
            // AR values arrive as log10 power, so halving gives log10 amplitude: 4 becomes 2. The
            // FFT branch takes the logarithm itself.
            for (int i = 0; i < m; ++i)
                d[c + 1][i] = 0.5 * buffer[i];
        } else {
            m = FftSpectrum(t, buffer.data(), sp.fftWindow, sp.normalize, first, length, 0.0f, 0.0f);
            // Rows were counted on the first trace; a longer spectrum from a later one is cut at
            // nf.
            for (int i = 0; i < m && i < nf; ++i)
                d[c + 1][i] = 0.5 * std::log10(buffer[i]);
        }
        v[c + 1].Setup(nf, sp.psdMinDecade, sp.psdMaxDecade,
                       Format("PSD(%.0f), %s s", distances[c], unit0.c_str()), " ", 2);
        v[c + 1].plotFlags = 2;
    }
    const SacHeader* last = used.empty() ? nullptr : used.back()->GetSacHeader();
    const double delta = last ? last->delta : 1.0;
    // Frequencies run from one step above zero, which a log axis needs, up to the Nyquist
    // frequency: nf 1000 and delta 0.01 give 0.05 to 50 Hz. One column serves all spectra, so the
    // traces must share the sampling interval of the last one.
    for (int i = 0; i < nf; ++i)
        d[0][i] = (i + 1) * 0.5 / (nf * delta);
    v[0].Setup(nf, sp.minFrequency, sp.maxFrequency, "f", " ", 1);
    v[0].plotFlags = 2;
    v[0].logMode = kLogDecimal;
    if (columns > 0) {
        std::vector<double> axis(distances.begin(), distances.end());
        if (QZ_Var1D* a = table.SetColumnAxis(axis.data(), columns, "R", "km")) {
            a->Setup(columns, axis.front(), axis.back(), "R", "km", 0);
        }
    }
    table.columnsInUse = 1 + columns;
    table.rowsInUse = nf;
    table.titles[0] = Format("EQ: %s, M%.2f, H%.2f", RecordStem(record).c_str(), last ? last->user0 : 0.0f,
                             last ? last->evdp : 0.0f);
    if (used.empty()) {
        table.titles[1] = "No matching components, ";
    } else {
        const char* name = used.back()->GetHeader().CHANNEL_NAME;
        table.titles[1] = Format("%c-components, ", std::strlen(name) >= 3 ? name[2] : '?');
    }
    table.titleCount = 2;
    // Also 1 when nothing matched; the table then holds just the frequency column and says so in
    // its title.
    return 1;
}
