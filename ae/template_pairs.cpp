// Pair correlation of candidate template events, its table and its matrix file.
#include "ae/template_pairs.h"

#include "core/grid_file.h"
#include "core/paths.h"
#include "core/save_file.h"
#include "core/text_scan.h"
#include "core/url_file.h"
#include "formats/seg2.h"
#include "wave/trace_ops.h"
#include "wave/wave_data.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

// Records need at least this many traces; further ones are ignored.
constexpr int kChannels = 6;
// Lines of the table are read whole up to this length, so long folder names stay one line.
constexpr int kLineCapacity = 4096;

// Sample positions for one pair of records: a0 and b0 are the unshifted window starts per channel.
// Once FindWindows has returned true, every shift stays inside both traces, so the correlation
// loop needs no bounds test.
struct PairWindows {
    int S = 0; // shifts -S .. S - 1
    int W = 0; // window samples
    int a0[kChannels] = {};
    int b0[kChannels] = {};
};

// The windows of every channel and every shift inside both records' traces; false when they are not.
bool FindWindows(const QZ_WaveData& a, const QZ_WaveData& b, const MatchLocateParams& p, PairWindows& w) {
    if (a.GetTraceCount() < kChannels || b.GetTraceCount() < kChannels)
        return false;
    const float dt = static_cast<float>(a.GetTrace(0)->GetSampleInterval());
    if (!(dt > 0.0f))
        return false;
    // With dt 0.01, a shift of 0.5 s gives S = 50, and 0.5 s before plus 1.5 s after P give W =
    // 200. The limits below keep the values fit for int; S = 0 passes but leaves no shift to try,
    // so the result is 0.
    const double S = std::trunc(p.timeShift / dt);
    const double W = std::trunc((p.timeAfterP + p.timeBeforeP) / dt);
    if (!(S >= 0 && S < 1e7 && W >= 1 && W < 1e8))
        return false;
    w.S = static_cast<int>(S);
    w.W = static_cast<int>(W);
    for (int c = 0; c < kChannels; ++c) {
        const QZ_WaveTrace& ta = *a.GetTrace(c);
        const QZ_WaveTrace& tb = *b.GetTrace(c);
        if (!ta.GetSamples() || !tb.GetSamples())
            return false;
        // The pick sample less the samples before P, in single precision as the windows were always cut.
        const float fa = static_cast<float>(ta.GetPickP()) - p.timeBeforeP / dt;
        const float fb = static_cast<float>(tb.GetPickP()) - p.timeBeforeP / dt;
        if (!(std::fabs(fa) < 1e9f && std::fabs(fb) < 1e9f))
            return false;
        w.a0[c] = static_cast<int>(std::trunc(fa));
        w.b0[c] = static_cast<int>(std::trunc(fb));
        // A starts at a0 .. a0 + S (negative shifts), B at b0 .. b0 + S - 1 (positive ones).
        const std::int64_t aEnd = static_cast<std::int64_t>(w.a0[c]) + w.S + w.W;
        // With those numbers a pick at sample 1000 gives a start of 950, so A must hold 950 + 50 +
        // 200 = 1200 samples and B 1199. The sums are 64-bit so that they cannot overflow.
        const std::int64_t bEnd = static_cast<std::int64_t>(w.b0[c]) + std::max(w.S - 1, 0) + w.W;
        if (w.a0[c] < 0 || w.b0[c] < 0 || aEnd > ta.GetSampleCount() || bEnd > tb.GetSampleCount())
            return false;
    }
    return true;
}

void WritePairLine(std::FILE* table, double mean, double largest, double smallest, int stations,
                   double shift) {
    if (table)
        std::fprintf(table, "CC_mean=%.4f, CC_max=%.4f, CC_min=%.4f, numSta=%d, Tshift=%.4f\n", mean, largest,
                     smallest, stations, shift);
}

// The "T_*.*" files of the folder in name order (names beginning '.' and folders passed over).
std::vector<std::string> ListTemplateNames(const std::string& folder, int capacity) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name[0] == '.' || entry.is_directory(ec))
            continue;
        if (WildcardMatchNoCase(name, "T_*.*"))
            names.push_back(name);
    }
    // Directory order is unspecified; sorting fixes which events the numbers i and j stand for and
    // which ones survive the cut. A negative capacity means no limit.
    std::sort(names.begin(), names.end());
    if (capacity >= 0 && static_cast<int>(names.size()) > capacity)
        names.resize(static_cast<std::size_t>(capacity));
    return names;
}

} // namespace

float CorrelateRecords(const QZ_WaveData& a, const QZ_WaveData& b, const MatchLocateParams& params,
                       std::FILE* table) {
    PairWindows w;
    if (!FindWindows(a, b, params, w)) {
        WritePairLine(table, 0, 0, 0, 0, 0);
        return 0.0f;
    }
    // Starting at 0 means that a channel with negative correlation at every shift reports 0 with
    // shift 0.
    float best[kChannels] = {};
    int bestShift[kChannels] = {};
    for (int s = -w.S; s < w.S; ++s) {
        for (int c = 0; c < kChannels; ++c) {
            // A negative shift moves the window in A, a positive one the window in B: with both
            // starts at 950, s = -50 reads A from 1000 and B from 950, s = 49 reads A from 950 and
            // B from 999.
            const float* x = a.GetTrace(c)->GetSamples() + w.a0[c] + (s < 0 ? -s : 0);
            const float* y = b.GetTrace(c)->GetSamples() + w.b0[c] + (s > 0 ? s : 0);
            double sab = 0, saa = 0, sbb = 0;
            for (int k = 0; k < w.W; ++k) {
                sab += static_cast<double>(x[k]) * y[k];
                saa += static_cast<double>(x[k]) * x[k];
                sbb += static_cast<double>(y[k]) * y[k];
            }
            const float d = static_cast<float>(std::sqrt(saa * sbb));
            // Near-silent windows count as 0, which avoids a division by zero.
            const float coefficient = d > 0.00001f ? static_cast<float>(sab / std::sqrt(saa * sbb)) : 0.0f;
            // Channels pick their best shift independently; among equal values the most negative
            // shift wins, as it comes first.
            if (coefficient > best[c]) {
                best[c] = coefficient;
                bestShift[c] = s;
            }
        }
    }
    float sorted[kChannels];
    std::copy(best, best + kChannels, sorted);
    std::sort(sorted, sorted + kChannels);
    float sum = 0.0f;
    int shiftSum = 0;
    for (int c = 0; c < kChannels; ++c) {
        sum += sorted[c];
        shiftSum += bestShift[c];
    }
    const float mean = sum / kChannels;
    // Tshift is the mean shift in samples, not seconds: 3, 3, 4, 4, 5, 5 give 4.0000.
    WritePairLine(table, mean, sorted[kChannels - 1], sorted[0], kChannels,
                  static_cast<float>(shiftSum) / kChannels);
    return mean;
}

float CorrelatePair(const std::string& pathA, const std::string& pathB, const MatchLocateParams& params,
                    std::FILE* table) {
    QZ_WaveDataSeg2 a, b;
    if (a.Read(pathA, 1, 0, 0) <= 0 || b.Read(pathB, 1, 0, 0) <= 0) {
        // A pair that cannot be read still gets a line of zeros, so the table keeps one result per
        // pair.
        WritePairLine(table, 0, 0, 0, 0, 0);
        return 0.0f;
    }
    // Equal or reversed corners switch the filter off.
    if (params.lowerCorner < params.upperCorner) {
        BandPassAll(a, params.lowerCorner, params.upperCorner);
        BandPassAll(b, params.lowerCorner, params.upperCorner);
    }
    return CorrelateRecords(a, b, params, table);
}

int CorrelateEvents(const std::string& folder, const MatchLocateParams& params) {
    // folder must end with a separator, here and where the names are appended; the table lands in
    // its parent.
    const std::string tablePath = folder + "../CC_templates.txt";
    const std::vector<std::string> names = ListTemplateNames(folder, params.maxEvents);
    const int count = static_cast<int>(names.size());
    SaveFile out(tablePath);
    std::FILE* f = out.File();
    if (!f)
        return 0;
    const MatchLocateParams& p = params;
    std::fprintf(f, "Cross-Correlation of events waveforms in %s\n", folder.c_str());
    std::fprintf(
        f, "Number of events=%d, Tshift=%.2f, Tb=%.2f, Ta=%.2f, Pb=%.2f, Pa=%.2f, fL=%.2f, fH=%.2f\n", count,
        p.timeShift, p.timeBeforeP, p.timeAfterP, p.taperHead, p.taperTail, p.lowerCorner, p.upperCorner);
    std::fprintf(f, "Waveform file path=\"%s\"\n", folder.c_str());
    for (const std::string& name : names)
        std::fprintf(f, "%s\n", name.c_str());
    // Each unordered pair runs once: 4 events give 6 pairs.
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count; ++j) {
            std::fprintf(f, "Events[%d, %d]\n", i, j);
            CorrelatePair(folder + names[i], folder + names[j], params, f);
            std::fprintf(f, "\n");
        }
    // The matrix step reads the table back from its path, so the table has to be committed first.
    if (!out.Commit())
        return 0;
    const std::string matrixPath = tablePath.substr(0, tablePath.size() - 3) + "lm3";
    WriteCorrelationMatrix(tablePath, &matrixPath);
    return count;
}

int WriteCorrelationMatrix(const std::string& tablePath, const std::string* matrixPath) {
    QZ_UrlFile url;
    QZ_TextFile* file = url.Open(tablePath, kOpenRead | kOpenText);
    if (!file)
        return 0;
    std::vector<char> line(kLineCapacity);
    char* buffer = line.data();
    if (!ReadDataLine(buffer, *file, kLineCapacity) || !ReadDataLine(buffer, *file, kLineCapacity))
        return 0;
    // The second line starts with "Number of events=", so the first '=' leads to the count, and
    // atoi stops at the comma.
    const char* eq = std::strchr(buffer, '=');
    const int N = eq ? std::atoi(eq + 1) : 0;
    // Rows of N x N shorts must fit the file header's counts.
    if (N < 1 || N > 32767)
        return 0;
    ReadDataLine(buffer, *file, kLineCapacity); // the folder, not used further
    // Skipping the names by count keeps a file name from being taken for a result line.
    for (int k = 0; k < N; ++k)
        if (!ReadDataLine(buffer, *file, kLineCapacity))
            break;
    std::vector<float> matrix(static_cast<std::size_t>(N) * N, 0.0f);
    int i = -1, j = -1;
    while (ReadDataLine(buffer, *file, kLineCapacity)) {
        if (std::strstr(buffer, "vents[") && std::strlen(buffer) > 7) {
            // A marker without readable numbers leaves -1, and the CC_mean line after it is then
            // passed over. The 7 below is the length of "Events[", which has to open the line.
            i = j = -1;
            std::sscanf(buffer + 7, "%d,%d", &i, &j);
        } else if (const char* m = std::strstr(buffer, "CC_mean")) {
            const char* v = std::strstr(m, "mean=");
            // CorrelateEvents writes pairs with i < j, so its tables fill the part above the
            // diagonal and the rest stays 0.
            if (v && i >= 0 && i < N && j >= 0 && j < N)
                matrix[static_cast<std::size_t>(i) * N + j] = static_cast<float>(std::atof(v + 5));
        }
    }
    if (matrixPath) {
        // The stored value is trunc(value x 10000) in single precision, as the matrix holds floats.
        std::vector<std::int16_t> samples(matrix.size());
        // A coefficient of 0.75 is stored as 7500; a full match of 1 gives 10000, which fits a
        // short.
        for (std::size_t k = 0; k < matrix.size(); ++k)
            samples[k] = ScaledSample(static_cast<double>(matrix[k] * 10000.0f), 1.0f);
        if (!WriteVolumeShorts(*matrixPath, samples.data(), N, N, 1))
            return 0;
    }
    return N;
}
