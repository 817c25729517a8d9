/*
 * Combines many wave files into one record. BuildTraceSection reads the first file to fix the
 * layout, creates the output traces and runs one of four combiners, which load the further files
 * one after another into the same reader. A combiner expects the first file to be loaded already
 * and stops at the first file that cannot be read or has too few traces; filesCombined counts
 * those that went in. CombineDroppedFiles wraps this for a sorted drop: it thins the names, builds
 * the section and saves it.
 */
#include "formats/trace_section.h"

#include "core/buffer.h"
#include "core/paths.h"
#include "core/text.h"
#include "formats/format_parts.h"
#include "formats/seg2.h"
#include "formats/win.h"
#include "platform/prompt.h"
#include "wave/trace_ops.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <new>

namespace {

// Takes the last three characters, not the part after the dot: "a.ko" gives ".KO", which is why
// two-letter endings are compared with their dot. A name of three characters or fewer is used
// whole.
std::string UpperEnding(const std::string& name) {
    std::string e = name.size() > 3 ? name.substr(name.size() - 3) : name;
    for (char& c : e)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return e;
}

// Byte by byte as lower case: the order the frame has always kept its names in.
bool LessNoCase(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca < cb;
    }
    // When one name begins the other, the shorter sorts first. Names that differ only in case
    // compare equal, so the stable sort keeps them in the order they were dropped.
    return a.size() < b.size();
}

// Reads with clear = 1, so the reader then holds this file alone and trace indexes start at 0 for
// each file.
bool ReadWhole(QZ_WaveData& reader, const std::string& path) {
    return reader.Read(path, 1, 0, 0) != 0;
}

// The header of src on dst, whose own buffer stays: `count` samples of it are in use.
void TakeHeader(QZ_WaveTrace& dst, const TraceHeader& src, int count) {
    TraceHeader& h = dst.GetHeader();
    // The capacity describes dst's own buffer, so it must survive the copy of a header that
    // belongs to another buffer.
    const std::int32_t capacity = h.CAPACITY;
    h = src;
    h.SAMPLES = count;
    h.CAPACITY = capacity;
}

// Samples of src from off on that lie inside it, at most count.
std::int64_t SamplesFrom(const QZ_WaveTrace& src, int off, std::int64_t count) {
    if (!src.GetSamples())
        return 0;
    // With off = 1214 and count = 8000, a trace of 5000 samples gives 3786, and one of 1000 gives
    // 0 because the negative difference is clamped.
    return std::clamp<std::int64_t>(static_cast<std::int64_t>(src.GetSampleCount()) - off, 0, count);
}

// When src ends early, the rest of dst keeps what it held; nothing is padded here.
void CopyFrom(const QZ_WaveTrace& src, int off, int count, float* dst) {
    const std::int64_t k = SamplesFrom(src, off, count);
    if (k > 0)
        std::copy(src.GetSamples() + off, src.GetSamples() + off + k, dst);
}

// Sums into dst, so the output must start at zero before the first file is added.
void AddFrom(const QZ_WaveTrace& src, int off, int count, float* dst) {
    const std::int64_t k = SamplesFrom(src, off, count);
    for (std::int64_t m = 0; m < k; ++m)
        dst[m] += src.GetSamples()[off + m];
}

// Whole seconds plus microseconds: 10 and 250000 give 10.25.
double StartSeconds(const FileHeader& h) {
    return h.TIME_SEC_USEC[0] + h.TIME_SEC_USEC[1] * 1e-6;
}

void NameTrace(QZ_WaveTrace& dst, const FileHeader& file, const std::string& note) {
    SetHeaderText(dst.GetHeader().LINE_ID, Format("%14.6lf", StartSeconds(file)));
    dst.SetNote(note);
}

// Traces 1 .. count - 1 of the file replaced by their correlation with its last trace, the sweep. A
// file with fewer traces than the first one cannot give every output trace.
bool CorrelateWithSweep(QZ_WaveData& reader, int ntr) {
    const int count = reader.GetTraceCount();
    // Trace numbers count from 1 here. With 25 traces, numbers 1 to 24 are correlated with number
    // 25, and the callers then read the results at indexes 0 to 23.
    return count >= ntr && count >= 2 && CorrelateTraces(reader, 1, count - 1, count, false);
}

void CombineTracePlusS(QZ_WaveData& reader, const std::vector<std::string>& names, const TraceSectionValues& v,
                       TraceSection& out) {
    const TraceSectionLayout& lay = out.layout;
    const float w = v.s;
    // A factor this close to zero counts as none: the second trace is then neither required in the
    // file, nor added, nor named in the note.
    const bool withSecond = std::fabs(w) > 1e-10;
    const int needed = withSecond ? std::max(lay.i1, lay.i2) : lay.i1;
    for (int i = 0; i < lay.n; ++i) {
        // File 0 is still loaded from BuildTraceSection, so only later files are read here. The
        // trace count is checked for each file, since it may differ from the first one's.
        if ((i > 0 && !ReadWhole(reader, names[i])) || reader.GetTraceCount() <= needed)
            break;
        const QZ_WaveTrace& first = *reader.GetTrace(lay.i1);
        const int c = std::min(lay.ns, first.GetSampleCount());
        QZ_WaveTrace& dst = *out.record->GetTrace(i);
        TakeHeader(dst, first.GetHeader(), c);
        const std::string name = GetFileNameOfPath(names[i]);
        if (withSecond) {
            NameTrace(dst, *reader.GetFileHeader(),
                      Format("%s T(%3d)+%4.1f*T(%3d)", name.c_str(), lay.i1, static_cast<double>(w), lay.i2));
            const QZ_WaveTrace& second = *reader.GetTrace(lay.i2);
            const std::int64_t k = SamplesFrom(first, lay.off, c);
            const std::int64_t k2 = SamplesFrom(second, lay.off, c);
            float* y = dst.GetSamples();
            // Past the end of the second trace its share is zero, while the first trace sets the
            // length. With w = -1 the result is the difference first - second.
            for (std::int64_t m = 0; m < k; ++m)
                y[m] = (m < k2 ? w * second.GetSamples()[lay.off + m] : 0.0f) + first.GetSamples()[lay.off + m];
        } else {
            NameTrace(dst, *reader.GetFileHeader(), Format("%s T(%3d)", name.c_str(), lay.i1));
            CopyFrom(first, lay.off, c, dst.GetSamples());
        }
        ++out.filesCombined;
    }
}

void CombineTraceRun(QZ_WaveData& reader, const std::vector<std::string>& names, TraceSection& out) {
    const TraceSectionLayout& lay = out.layout;
    const int per = lay.i2 - lay.i1 + 1;
    for (int i = 0; i < lay.n; ++i) {
        if ((i > 0 && !ReadWhole(reader, names[i])) || reader.GetTraceCount() <= lay.i2)
            break;
        const int c = std::min(lay.ns, reader.GetTraceSampleCount(lay.i1));
        const std::string name = GetFileNameOfPath(names[i]);
        for (int j = lay.i1; j <= lay.i2; ++j) {
            const QZ_WaveTrace& src = *reader.GetTrace(j);
            // Output traces are grouped by file. For i1 = 2 and i2 = 4, per is 3, so trace index 3
            // of file 1 lands at 3 * 1 + 1 = 4.
            QZ_WaveTrace& dst = *out.record->GetTrace(per * i + (j - lay.i1));
            TakeHeader(dst, src.GetHeader(), c);
            NameTrace(dst, *reader.GetFileHeader(), Format("%s T(%3d)", name.c_str(), j));
            CopyFrom(src, lay.off, c, dst.GetSamples());
        }
        ++out.filesCombined;
    }
}

// Adds the correlated traces of all files sample by sample. The result is a plain sum, not divided
// by the number of files.
void CombineVibStack(QZ_WaveData& reader, const std::vector<std::string>& names, TraceSection& out) {
    const TraceSectionLayout& lay = out.layout;
    for (int i = 0; i < lay.n; ++i) {
        if ((i > 0 && !ReadWhole(reader, names[i])) || !CorrelateWithSweep(reader, lay.ntr))
            break;
        for (int t = 0; t < lay.M; ++t)
            AddFrom(*reader.GetTrace(t), lay.off, lay.L, out.record->GetTrace(t)->GetSamples());
        ++out.filesCombined;
    }
}

// Weighted mean in two passes: the first stores a weight for each sample of each file, the second
// sums weight times sample, and the end divides by the summed weights. Only weights stay in memory
// between the passes, not samples. False means the weights could not be allocated; an unreadable
// file just ends its pass.
bool CombineVibDiversity(QZ_WaveData& reader, const std::vector<std::string>& names, TraceSection& out) {
    const TraceSectionLayout& lay = out.layout;
    const int M = static_cast<int>(lay.M);
    const int L = lay.L;
    if (L < 1)
        return true;
    // Multiplied in 64 bits, because the allocator takes an int row count. Row i * M + t belongs
    // to trace t of file i.
    const std::int64_t rows = static_cast<std::int64_t>(lay.n) * M;
    if (rows > INT_MAX)
        return false;
    Array2DBuffer<float> weights(AllocFloat2D(static_cast<int>(rows), L));
    if (!weights)
        return false;
    // Weights of every file's traces.
    for (int i = 0; i < lay.n; ++i) {
        if ((i > 0 && !ReadWhole(reader, names[i])) || !CorrelateWithSweep(reader, lay.ntr))
            break;
        for (int t = 0; t < M; ++t) {
            const QZ_WaveTrace& x = *reader.GetTrace(t);
            const std::int64_t have = SamplesFrom(x, lay.off, L);
            // Without samples at the offset the pointer is null; have = 0 then keeps
            // DiversityWeights from reading through it.
            DiversityWeights(have > 0 ? x.GetSamples() + lay.off : nullptr, have, L, lay.K, weights[i * M + t]);
        }
    }
    // Every file read and correlated again, and its traces weighted into the stack.
    for (int i = 0; i < lay.n; ++i) {
        // File 0 is read again too: the reader now holds a later file, or its own traces already
        // replaced by their correlations.
        if (!ReadWhole(reader, names[i]) || !CorrelateWithSweep(reader, lay.ntr))
            break;
        for (int t = 0; t < M; ++t) {
            const QZ_WaveTrace& x = *reader.GetTrace(t);
            const std::int64_t have = SamplesFrom(x, lay.off, L);
            const float* w = weights[i * M + t];
            float* y = out.record->GetTrace(t)->GetSamples();
            for (std::int64_t m = 0; m < have; ++m)
                y[m] += x.GetSamples()[lay.off + m] * w[m];
        }
        ++out.filesCombined;
    }
    // Rows of files that were never weighted are zero and add nothing.
    for (int t = 0; t < M; ++t) {
        float* y = out.record->GetTrace(t)->GetSamples();
        for (int m = 0; m < L; ++m) {
            double sum = 0.0;
            for (int i = 0; i < lay.n; ++i)
                sum += weights[i * M + t][m];
            // Weights 3 and 1 on samples 2 and 6 leave 12 in y and 4 in sum, giving 3. A zero sum
            // is skipped to avoid dividing by zero.
            if (sum != 0.0)
                y[m] = static_cast<float>(y[m] / sum);
        }
    }
    return true;
}

} // namespace

// The list ends with an empty name as an end mark, at which ThinDroppedNames stops. It is added
// after sorting, as it would otherwise sort to the front.
std::vector<std::string> SortDroppedFileNames(const std::vector<std::string>& dropped) {
    std::vector<std::string> sorted = dropped;
    std::stable_sort(sorted.begin(), sorted.end(), LessNoCase);
    sorted.emplace_back();
    return sorted;
}

// The first name in sorted order decides for the whole drop; the others are not looked at.
bool IsSacFileDrop(const std::vector<std::string>& sorted) {
    if (sorted.empty())
        return false;
    const std::string e = UpperEnding(sorted.front());
    return e == "SAC" || e == ".KO" || e == ".HT" || e == ".GE";
}

// The number is padded to at least two digits: 3 gives "SACS#03" and 120 gives "SACS#120".
std::string SacSetDocumentName(int n) {
    char text[32];
    std::snprintf(text, sizeof text, "SACS#%02d", n);
    return text;
}

// first and last count from 1 within this file, and last may exceed the file's trace count. If the
// read succeeds but no trace falls in the range, all its traces are removed again and the result
// is 0.
int AppendFileTraces(QZ_WaveData& record, const std::string& path, int first, int last) {
    const int before = record.GetTraceCount();
    if (first < 1 || last < first || !record.Read(path, 0, 0, 0))
        return 0;
    // Readers take sample or channel bounds of their own; the traces are chosen after the read.
    const int read = record.GetTraceCount() - before;
    // For 24 traces read with first = 3 and last = 5, keepLast is 4 and indexes 2 to 4 stay.
    const int keepLast = std::min(last, read) - 1;
    // Goes from the end down, so a deletion does not shift the traces still to be checked.
    for (int k = read - 1; k >= 0; --k)
        if (k < first - 1 || k > keepLast)
            record.DeleteTrace(before + k);
    return record.GetTraceCount() > before ? 1 : 0;
}

bool IsTraceSectionMode(int id) {
    return id == kSectionTracePlusS || id == kSectionTraceRun || id == kSectionVibStack ||
           id == kSectionVibDiversity;
}

// Keeps every jump-th name, starting with the first: jump = 3 on seven names keeps indexes 0, 3
// and 6. A jump of 1 or less keeps them all.
std::vector<std::string> ThinDroppedNames(const std::vector<std::string>& sorted, int jump) {
    std::vector<std::string> names;
    const std::size_t step = jump > 1 ? static_cast<std::size_t>(jump) : 1;
    for (std::size_t i = 0; i < sorted.size() && !sorted[i].empty(); ++i)
        if (i % step == 0)
            names.push_back(sorted[i]);
    return names;
}

// The ending of the output name picks the reader class, and that one reader then serves every
// input file, whatever the inputs' own endings.
std::unique_ptr<QZ_WaveData> MakeSectionReader(const std::string& outputName) {
    const std::string e = UpperEnding(outputName);
    if (e == "EVT" || e == "CNT")
        return std::make_unique<QZ_WaveDataW32>();
    if (e == "DAT" || e == "SG2")
        return std::make_unique<QZ_WaveDataSeg2>();
    return std::make_unique<QZ_WaveData>();
}

// Half the window in samples, at least 5 before fitting to L. A window of 0.2 at dt = 0.001 gives
// K = 100, that is 201 samples.
int WeightingHalfLength(float windowLength, double dt, int L) {
    const double q = windowLength * 0.5 / dt;
    int K = 5;
    // Compared before the cast, because a tiny or zero dt can give a quotient no int holds. A NaN
    // fails the first test and leaves K at 5.
    if (q > 5.0)
        K = q < INT_MAX ? static_cast<int>(q) : INT_MAX;
    if (L < 1)
        return 0;
    // The full window 2K + 1 must fit into the trace: for L = 150, K = 100 is cut to 74, a window
    // of 149 samples.
    if (static_cast<std::int64_t>(L) < 2 * static_cast<std::int64_t>(K) + 1)
        K = (L - 1) / 2;
    return K;
}

// Each weight is the inverse of the mean square in a window of 2K + 1 samples, so loud stretches
// count less: a constant amplitude of 2 gives 0.25. When the window does not fit into L, r is left
// untouched.
void DiversityWeights(const float* x, std::int64_t have, int L, int K, float* r) {
    if (L < 1 || K < 0 || 2 * static_cast<std::int64_t>(K) + 1 > L)
        return;
    const auto square = [&](std::int64_t m) {
        // Samples from have up to L count as zero, so a short trace still fills a whole row.
        return m < have ? static_cast<double>(x[m]) * x[m] : 0.0;
    };
    const double width = 2.0 * K + 1.0;
    double sum = 0.0;
    for (std::int64_t m = 0; m <= 2 * static_cast<std::int64_t>(K); ++m)
        sum += square(m);
    // The tiny addend keeps the division finite when the window holds only zeros.
    r[K] = static_cast<float>(width / (sum + 1e-24));
    for (int m = K + 1; m <= L - K - 1; ++m) {
        // Slides the window by one, adding the sample that enters and removing the one that
        // leaves: with K = 2, m = 3 adds sample 5 and drops sample 0. At the last m, m + K is L -
        // 1, still inside the row.
        sum += square(m + K) - square(m - K - 1);
        // A running sum may fall a rounding below zero after loud samples leave the window.
        sum = std::max(sum, 0.0);
        r[m] = static_cast<float>(width / (sum + 1e-24));
    }
    // The ends have no full window and copy computed weights. Both ends must be filled in the same
    // loop, because in a short row r[m + K] can lie in the tail: for L = 9 and K = 4, r[1] copies
    // r[5], which the step before has set.
    for (int m = 0; m < K; ++m) {
        r[m] = r[m + K];
        r[L - K + m] = r[L - K - 1];
    }
}

// The outcome is in out.end; the record is present only when that is Built, since the failure
// paths drop it or return before creating it.
TraceSection BuildTraceSection(const std::vector<std::string>& names, const TraceSectionValues& values,
                               int mode, const std::string& outputName) {
    TraceSection out;
    TraceSectionLayout& lay = out.layout;
    if (!IsTraceSectionMode(mode)) {
        out.end = TraceSectionEnd::NoMode;
        return out;
    }
    try {
        lay.n = static_cast<int>(std::min<std::size_t>(names.size(), INT_MAX));
        std::unique_ptr<QZ_WaveData> reader = MakeSectionReader(outputName);
        if (names.empty() || !ReadWhole(*reader, names.front())) {
            out.end = TraceSectionEnd::NotRead;
            return out;
        }
        lay.ntr = reader->GetTraceCount();
        lay.i1 = values.trace1 - 1;
        lay.i2 = values.trace2 - 1;
        if (lay.i1 < 0 || lay.i1 >= lay.ntr) {
            out.end = TraceSectionEnd::TraceOutOfRange;
            return out;
        }
        // An invalid second trace falls back to the first instead of failing, so a trace run then
        // takes a single trace per file.
        if (lay.i2 < 0 || lay.i2 >= lay.ntr)
            lay.i2 = lay.i1;
        // The fixed sample range applies only when exactly 64 names are left after thinning;
        // otherwise the first file's trace i1 sets the length.
        const bool set8x8 = values.set8x8 != 0 && lay.n == 64;
        const bool vib = mode == kSectionVibStack || mode == kSectionVibDiversity;
        lay.ns = set8x8 ? 8000 : reader->GetTraceSampleCount(lay.i1);
        lay.off = set8x8 ? 1214 : 0;
        // One output trace per file, or the run's length times the files (3 traces of 10 files
        // make 30), or, for the vib modes, every trace of the first file but the last, which is
        // the sweep.
        lay.M = mode == kSectionTracePlusS ? lay.n
                : mode == kSectionTraceRun ? static_cast<std::int64_t>(lay.i2 - lay.i1 + 1) * lay.n
                                           : lay.ntr - 1;
        lay.L = vib ? lay.ns / 2 : lay.ns;
        lay.K = WeightingHalfLength(values.windowLength, reader->GetTraceSampleInterval(0), lay.L);
        // Reached when trace2 lies before trace1 in a run, or when a vib file holds nothing but
        // its sweep.
        if (lay.M < 1) {
            out.end = TraceSectionEnd::NoTraces;
            return out;
        }
        // This limit also makes the later narrowing of M to int lossless.
        if (lay.M > kMaxTraces) {
            out.end = TraceSectionEnd::TooManyTraces;
            return out;
        }
        out.record = std::make_unique<QZ_WaveDataSeg2>();
        if (!out.record->CreateTraces(static_cast<int>(lay.M), lay.L)) {
            out.record.reset();
            out.end = TraceSectionEnd::NoMemory;
            return out;
        }
        out.record->SetFileHeader(*reader->GetFileHeader());
        if (set8x8) {
            out.record->GetFileHeader()->NUMBER_SOURCES = 8;
            out.record->GetFileHeader()->NUMBER_RECEIVERS = 8;
        }
        bool made = true;
        if (mode == kSectionTracePlusS) {
            CombineTracePlusS(*reader, names, values, out);
        } else if (mode == kSectionTraceRun) {
            CombineTraceRun(*reader, names, out);
        } else {
            // The first file's headers as read, before its traces are correlated.
            for (int t = 0; t < lay.M; ++t)
                TakeHeader(*out.record->GetTrace(t), reader->GetTraceHeader(t), lay.L);
            if (mode == kSectionVibStack)
                CombineVibStack(*reader, names, out);
            else
                made = CombineVibDiversity(*reader, names, out);
        }
        if (!made) {
            out.record.reset();
            out.end = TraceSectionEnd::NoMemory;
            return out;
        }
        // Also reached when a combiner stopped early; filesCombined then tells how many files went
        // in.
        out.end = TraceSectionEnd::Built;
    } catch (const std::bad_alloc&) {
        out.record.reset();
        out.end = TraceSectionEnd::NoMemory;
    }
    return out;
}

// Only a first trace outside the file brings up a message here; other failures just return 0. The
// output name serves twice, choosing the reader class and naming the file to save.
int CombineDroppedFiles(const std::vector<std::string>& sorted, const TraceSectionValues& values, int mode,
                        const std::string& outputName) {
    const TraceSection section = BuildTraceSection(ThinDroppedNames(sorted, values.jump), values, mode, outputName);
    if (section.end == TraceSectionEnd::TraceOutOfRange)
        platform::ShowMessage(kTraceOutOfRange);
    if (section.end != TraceSectionEnd::Built)
        return 0;
    return SaveSeg2(*section.record, outputName, 0, 0, 2) ? 1 : 0;
}
