#pragma once
// Several files dropped on the main window at once: the names as the frame keeps them, the test for a
// set of SAC files and its document name, and the trace section combined from chosen traces of every
// file (one trace per file, a run of traces per file, or the vibrator-source stacks of the traces
// correlated with their sweep), written as SEG-2 over a file the user chose.
//
// The combination runs in the user-interface thread and cannot be interrupted. One reading object is
// reused for every file; the diversity stack reads every file twice.

#include "wave/wave_data.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// ---- The names of a drop ----

// The dropped names in ascending order compared without regard to case (as lower-case bytes), equal
// names in the order of the drop, followed by one empty name that ends the list.
std::vector<std::string> SortDroppedFileNames(const std::vector<std::string>& dropped);
// True when the first sorted name's last three characters, upper-cased, are "SAC", ".KO", ".HT" or
// ".GE": the drop is read as one SAC record, one trace per file. False for an empty list.
bool IsSacFileDrop(const std::vector<std::string>& sorted);
// The document name of the n-th drop of SAC files: "SACS#%02d" (three digits from 100 on).
std::string SacSetDocumentName(int n);

// Files dropped on the waveform view: traces first .. last (one-based, cut to the file's count, all
// samples) of the file appended to the record, read with the record's own reader. 1 when the file read
// and gave at least one of those traces; 0, the record's traces as they were, otherwise.
int AppendFileTraces(QZ_WaveData& record, const std::string& path, int first, int last);

// ---- The trace section ----

// The closing buttons of the dialog that choose a combination.
enum TraceSectionMode : int {
    kSectionTracePlusS = 1010,   // "#1 + S * #2": one trace per file
    kSectionTraceRun = 1020,     // "#1....#2": traces #1 .. #2 of every file
    kSectionVibStack = 1340,     // "VibSeis (Correlation + Stack)"
    kSectionVibDiversity = 1350, // "VibSeis (Correlation + Diversity stack)"
};
// True for the four ids above; any other id (Cancel, Enter without a mode) combines nothing.
bool IsTraceSectionMode(int id);

// What the dialog asks for. Trace numbers are one-based.
struct TraceSectionValues {
    float s = 0.0f;            // S of "#1 + S * #2"
    int trace1 = 1;            // trace #1
    int trace2 = 2;            // trace #2 (one past the first file's count: trace #1)
    float windowLength = 1.0f; // weighting window of the diversity stack, in the records' time unit
    int set8x8 = 0;            // "Bromi 8x8 files": with exactly 64 files, 8000 samples from 1214
    int jump = 1;              // every jump-th file takes part
};

// The names up to the empty terminator, every jump-th from the first (jump below 2: all of them).
std::vector<std::string> ThinDroppedNames(const std::vector<std::string>& sorted, int jump);

// The reading object the output's name chooses by its last three characters, upper-cased: "EVT" and
// "CNT" a WIN32 record, "DAT" and "SG2" a SEG-2 record, anything else (an empty name too) the plain
// record, whose read always fails.
std::unique_ptr<QZ_WaveData> MakeSectionReader(const std::string& outputName);

// The half length K of the weighting window in samples: windowLength x 0.5 / dt truncated when that
// exceeds 5, else 5; when the output trace of L samples is shorter than the window (L < 2K + 1), K
// becomes (L - 1) / 2 (0 for L below 1).
int WeightingHalfLength(float windowLength, double dt, int L);

// The inverse mean power of x in the window of 2K + 1 samples centred on each of r's L places, the
// window sum kept running (linear in L): r[m] = (2K + 1) / (sum of x^2 over m - K .. m + K + 1e-24)
// for m = K .. L - K - 1; r[m] = r[m + K] for m < K and r[L - K + m] = r[L - K - 1] at the end. x holds
// `have` samples; places past them count as 0. Needs L >= 2K + 1 (WeightingHalfLength sees to it).
void DiversityWeights(const float* x, std::int64_t have, int L, int K, float* r);

// How a combination ended.
enum class TraceSectionEnd {
    Built,           // the section holds what was combined (a later file that failed ended early)
    NotRead,         // the first file did not read with the reading object: nothing to write
    TraceOutOfRange, // trace #1 lies beyond the first file's traces
    NoTraces,        // the combination makes no trace (trace #2 before trace #1, a one-trace VibSeis)
    TooManyTraces,   // more than 8192 output traces
    NoMemory,        // the section or the weights could not be had
    NoMode,          // not one of the four combinations
};

// The working values of a combination (zero-based trace indices).
struct TraceSectionLayout {
    int n = 0;   // files that take part
    int i1 = 0;  // trace #1 - 1
    int i2 = 0;  // trace #2 - 1, or i1 when trace #2 lies beyond the first file's traces
    int ntr = 0; // traces of the first file
    int ns = 0;  // samples of its trace i1 (8000 for an 8x8 set)
    int off = 0; // first sample taken from every source trace (1214 for an 8x8 set)
    std::int64_t M = 0; // output traces
    int L = 0;          // samples per output trace
    int K = 0;          // half length of the weighting window (the diversity stack)
};

struct TraceSection {
    TraceSectionEnd end = TraceSectionEnd::NotRead;
    TraceSectionLayout layout;
    std::unique_ptr<QZ_WaveData> record; // a SEG-2 record; set only when Built
    int filesCombined = 0; // files whose traces went in before a failed read ended the loop
};

// Combines the files (already thinned) into a new record, reading each with the reading object the
// output's name chooses. "#1 + S * #2": output trace i is trace #1 of file i plus S times trace #2
// (just trace #1 when |S| <= 1e-10); "#1....#2": traces #1 .. #2 of every file, file after file. Each
// has the file's start time "%14.6lf" as LINE_ID and a NOTE naming the file and the zero-based traces
// ("%s T(%3d)+%4.1f*T(%3d)" or "%s T(%3d)"). The VibSeis stacks correlate traces 1 .. count - 1 of
// every file with its last trace (the sweep) and sum the first L = ns / 2 samples of each of the
// first file's ntr - 1 traces over the files, plainly or weighted by the inverse power in the window
// (the sums of weights dividing). Samples are taken from `off` on, never past a trace's end; the
// record has the first file's header. A file that does not read, or holds fewer traces than the
// combination takes, ends the loop (or pass) with what was combined so far.
TraceSection BuildTraceSection(const std::vector<std::string>& names, const TraceSectionValues& values,
                               int mode, const std::string& outputName);

// The whole command after the dialogs: the names of the drop (sorted, with or without the terminator)
// thinned by jump, the section built and saved as SEG-2 with 32-bit integer samples over outputName.
// "Trace# out of range!" through the Prompter when trace #1 is beyond the first file's traces; every
// other end says nothing. 1 when the section was written (the caller then opens it), 0 when nothing
// was written or the save failed (the file as it was).
int CombineDroppedFiles(const std::vector<std::string>& sorted, const TraceSectionValues& values, int mode,
                        const std::string& outputName);

inline constexpr const char* kTraceOutOfRange = "Trace# out of range!";
