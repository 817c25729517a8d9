#pragma once
// The runs of the experiment sheets that are not record operations of their own: the folders of a
// template-matching run derived from a record's path, the pre-processing of the six-sensor records
// (spare channels dropped, channels shifted by their time corrections), the step to the next record
// picked well enough, the relocation of the event file's located events, and the batches of the
// sibling matcher program started one after another.

#include <functional>
#include <string>
#include <vector>

class CAEHypo;
class ExperimentRecords;
class QZ_WaveData;

// ---- Folders of a template-matching run ----
struct MatchLocateFolders {
    std::string templatePath;
    std::string waveformPath;
    std::string outputPath;
};
// From the record's folder s (with its separator) and its parent p: a folder without "T_" holds the
// records (templates in p + "Template/"), one with "T_" the templates (records in p + "AE/"); the
// output goes to p + "ML/".
MatchLocateFolders DeriveMatchLocateFolders(const std::string& recordPath);

// ---- Pre-processing ----
// Shifts n samples by k: later for k > 0 (samples 0 .. k - 1 keep theirs and sample k takes sample 0's
// value, so that every sample of the record survives the shift), earlier for k < 0 (the last -k samples
// become 0). Nothing for k = 0 or |k| >= n.
void ShiftSamples(float* x, int n, int k);
// Traces 7 and 6 removed; when any was there, the mean of samples 0 to 100 removed from every trace
// and trace i (0 .. 5) shifted by shifts[i] samples. True when a trace was removed (the record is
// then to be saved); a record already without its spare channels is left alone.
bool RemoveSpareChannels(QZ_WaveData& record, const int shifts[6]);
// The shift of each of the six traces: the correction (in the time unit of the sample interval) over
// the sample interval of trace 0, truncated; 0 without a usable interval.
void CorrectionShifts(const QZ_WaveData& record, const double corrections[6], int shifts[6]);
// RemoveSpareChannels on the current record and every one that follows, each changed record saved over
// its file (a failed save reported). progress(count, event number) after each saved record. The count.
int PreprocessRecords(ExperimentRecords& records, const double corrections[6],
                      const std::function<void(int count, int eventNumber)>& progress = {});

// ---- Stepping and relocation ----
// The M of a record's notes: "M=", or when that is 0, the good-pick count after "M=0 (".
int NotePickCount(const std::string& comments);
// Loads following records until one has a NotePickCount above m: 1 when one was reached, 0 when no
// further record loads (the last one stays current).
int StepToPickedRecord(ExperimentRecords& records, int m);
// Every event of the engine's file with M above 5 read and located by its opposite pairs (the
// results are not kept). progress(count before, index) every hundredth. The count located.
int RelocateEventFile(CAEHypo& engine, const std::function<void(int count, int index)>& progress = {});

// ---- Batches of the sibling matcher program ----
struct MatchBatch {
    int first = 0;
    int last = 0;
};
// first, first + b, ... up to the last file, each b files long and cut at the last file; none for b < 1.
std::vector<MatchBatch> MatchBatches(int firstFile, int lastFile, int perProcess);
// Starts the program once per batch with the one argument "<parameter file>;%05d;%05d;" (through
// platform::StartDetached, never a shell); a start that fails is passed over. between() runs after
// every start but the last. The number of programs started.
int StartMatchBatches(const std::string& program, const std::string& parameterFile,
                      const std::vector<MatchBatch>& batches, const std::function<void()>& between);
// Waits units of 1/1024 s, asking the long-loop guard about input between short sleeps, so that the
// window keeps repainting.
void WaitAskingInput(int units);
