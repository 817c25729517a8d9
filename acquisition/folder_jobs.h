#pragma once
// Jobs over folders of numbered waveform files: the trigger-delay correction of a folder, the
// source-receiver gathers of a velocity-measurement run and the marking of pulse records. Folders and
// files are arguments (folders end with the separator) and the current folder never changes; the texts
// for the status bar go to a hook. These jobs run to their end: they ask nothing.

#include <functional>
#include <string>

class QZ_WaveData;

// What a job reports and asks while it runs. Empty hooks report nothing and never stop.
struct FolderJobHooks {
    std::function<void(const std::string&)> status; // text for the status bar's first pane
    std::function<bool()> stopAsked;                // the loop guard: true ends the run
    void Show(const std::string& text) const {
        if (status) status(text);
    }
    bool Stop() const { return stopAsked && stopAsked(); }
};

// Trace from of in into trace to of out: a copy of its header with NOTE, LINE_ID and n samples (zero
// beyond what the input trace holds). False, nothing changed, when either trace does not exist.
bool CopyTraceInto(QZ_WaveData& out, int to, const QZ_WaveData& in, int from, const std::string& note,
                   const std::string& lineId, int n);
// "%14.6lf" of the record's start time in seconds.
std::string StartTimeText(const QZ_WaveData& record);

// The numbers from .. to as a list: the first "%d", each further one separator and "%d" (the lists
// of the combination patterns: "1,2,3" or "1 ,2 ,3").
std::string NumberList(int from, int to, const char* separator);

// The SEG-2 sample code a rewrite keeps: the code of trace 0 when it is one the writer offers (1, 2
// or 4), else 4 (float), so no rewrite loses what the file held.
int KeptSeg2Code(const QZ_WaveData& record);

// The samples of every trace moved k = shift / sample interval (truncated) places later (earlier for
// k < 0), the places left free zero: sample 0 goes to sample k.
void ShiftTraceSamples(QZ_WaveData& record, double shift);

// Every "*.sg2" file of the folder (not beginning with '.') read, shifted by ShiftTraceSamples and
// written over itself in its own sample code. Files that do not read are passed over. The number of
// files rewritten.
int DelayCorrectFolder(const std::string& folder, double shift);

// The combination of numbered shot files "<P>%06d.sg2" into records of one trace per source-receiver
// pair. firstFile gives P and the first number; sources and receivers are comma-separated lists (a
// source entry below 1 is a skipped shot, counted but not read; receivers are 1-based channels). Each
// complete group is saved as outBase + "%06d.sg2" of the output counter from 0 (16-bit samples), and
// "%06d.sg2 saved!" is shown. The run ends at the first shot file that does not read, or at a
// receiver outside a file's traces, the group in progress unsaved. The number of files written; 0
// too when the first file does not read or its name is shorter than "000000.sg2".
int CombineShotGroups(const std::string& firstFile, const std::string& outBase, const std::string& sources,
                      const std::string& receivers, const FolderJobHooks& hooks);
// The sheet's combination: outFolder + "S2R_" as output base. Pattern 2 of the sheet runs it too.
int CombineSeg2Files(const std::string& firstFile, const std::string& outFolder, const std::string& sources,
                     const std::string& receivers, const FolderJobHooks& hooks);

// The gather of receiver trace iR (from 0) of the shots iS, iS + nS, iS + 2 nS, ... (file numbers of
// the input base firstFile gives) until a file does not read, saved as outFolder + P + "_%02d_%02d.sg2"
// (iS, iR), P the input prefix; "<last file tried> saved!" is shown. Nothing is saved when iR lies
// outside a file's traces or no file read. The written path, or empty.
std::string CollectReceiverTraces(const std::string& firstFile, const std::string& outFolder, int iS, int iR,
                                  int nS, const FolderJobHooks& hooks);

// Every file of the folder (not beginning with '.') whose name ends, case ignored, in "mseed" or
// "miniseed", read as miniSEED and written as SAC (the name's stem + ".sac" in the folder). Files that
// do not open or read are passed over. The number of files converted.
int ConvertMiniSeedFolder(const std::string& folder);

// Every file of inFolder (not beginning with '.') that reads as keyword text, written as a SAC set
// outFolder + its name + ".sacs". The number of sets written.
int ConvertTextFolderToSacSets(const std::string& inFolder, const std::string& outFolder);

// The fixed station table of the SAC-set correction: gains of the three components (used divided by
// 0.596046; none for a station without gains) and the sensor depth.
struct SacCorrectionStation {
    const char* code;
    bool hasGains;
    float gain[3];
    float depth;
};
// The row whose code occurs in the station name, or null.
const SacCorrectionStation* FindSacCorrectionStation(const std::string& stationName);

// Every "*.sacs" set of inFolder corrected into outFolder (same name): traces from the nineteenth on
// removed; for the traces with a SAC header the station's elevation negated, float words 63 and 64 the
// table's depth and kinst "XYZ"; then each triplet (0, 3, 6, ...) scaled by its station's gains and
// every triplet but the first turned into orthogonal components. The number of sets written.
int CorrectSacSetFolder(const std::string& inFolder, const std::string& outFolder);

// Steps through the series from record, next loading the next record (null at the end): a record whose
// trace headers' MAX of traces channel, channel + 1 and channel + 2 give level < A, B < level / 2 and
// C < level / 2 has its file renamed to "P_" + its name in its folder, shown in the status. A name
// already taken keeps the file as it is. The number renamed.
int MarkPulseRecords(QZ_WaveData* record, const std::function<QZ_WaveData*()>& next, int channel, float level,
                     const FolderJobHooks& hooks);
