#pragma once
// The record operations of an AE experiment in a cube-shaped pressure medium with six sensors, one on
// each face: traces 0 and 1 face each other along X, 2 and 3 along Y, 4 and 5 along Z. The records are
// numbered SEG-2 files stepped through one after another; each operation starts at the current record
// and runs until no further record loads, leaving the last one current.
//
// An event's state lives in the COMMENTS of its record ("Located: M=6, t0=..., x=..., y=..., z=...,
// iter=%d", "Unlocated: M=0 (%d)", "Template: ..."), read back by key; a record is located when its
// "M=" is above 5, and a COMMENTS text holding "tected" marks an event of the template detector. The
// event records of the location engine (when the record has one) are stored under the record's event
// number.
//
// The numbers the experiment sheet holds come in ExperimentSettings; what the sheet shows afterwards
// comes back in ExperimentSheet. Saves and renames that fail are reported through the prompter. The
// process's current folder is never changed.

#include <cstdint>
#include <memory>
#include <string>

class AELocator;
class CAEHypo;
class QZ_MultiVarObj;
class QZ_WaveData;
class QZ_WaveDataSeg2;

struct ExperimentSettings {
    float mediumHalf[3] = {5.5f, 5.5f, 5.5f}; // half sizes of the pressure medium: a location is kept inside
    float sampleHalf[3] = {3.0f, 3.0f, 3.0f}; // half sizes of the sample, for the origin time
    float velocity[3] = {7.0f, 7.0f, 7.0f};   // P velocities Vx, Vy, Vz of the sample
    bool filter = false;                      // band-pass before picking
    float lowCorner = 0.1f;
    float highCorner = 10.0f;
    bool save = false;            // save each record over its file
    std::int64_t windowStart = 0; // the sample window the display shows: the first pick window
    std::int64_t windowLength = 0;
};

struct ExperimentSheet {
    double tp[6] = {}; // P pick time, pick amplitude and S/N of traces 0 to 5
    double amplitude[6] = {};
    double snr[6] = {};
    double x = 0, y = 0, z = 0; // the six-pair location of the last record picked
    double t0 = 0;
    int count = 0;       // records counted by the run (the relocation adds its located ones to it)
    int eventNumber = 0; // of the last record met
};

// The document's road through the experiment: the current record, and the next one loaded in its place.
class ExperimentRecords {
public:
    virtual ~ExperimentRecords() = default;
    // Null when no record is loaded.
    virtual QZ_WaveData* GetRecord() = 0;
    // Loads the next record of the experiment as the current one; non-zero when one was loaded, 0 at
    // the end (the current record then stays).
    virtual int NextRecord() = 0;
};

// The numbered SEG-2 files of one folder ("%s%06d.sg2" and the like: the text before the six-digit
// number and the ending of the first record), in the order of their numbers. A file that does not read
// is passed over.
class NumberedRecordFolder : public ExperimentRecords {
public:
    // The record reaches the engine through the locator when one is given (not owned).
    explicit NumberedRecordFolder(AELocator* locator = nullptr);
    ~NumberedRecordFolder() override;
    // Reads the first record; 1, or 0 when it does not read or its name carries no six-digit number.
    int Open(const std::string& path);
    QZ_WaveData* GetRecord() override;
    int NextRecord() override;

private:
    std::unique_ptr<QZ_WaveDataSeg2> record_;
    bool loaded_ = false;
};

// x, y, z of an event from the P times of the three opposite pairs, x = (tp1 - tp0) Vx / 2 and so on, and
// the origin time t0 from the far sensor of each pair: the mean of tp1 - (Hx + x) / Vx, tp3 - (Hy + y) / Vy
// and tp5 - (Hz + z) / Vz with the sample half sizes.
void SixPairLocation(const double tp[6], const ExperimentSettings& s, double& x, double& y, double& z,
                     double& t0);
// The second pass's pick window from the good pick times (ascending, more than three) and the
// sampling rate of trace 0: from rate x (second latest - 5) (0 when negative), rate x 15 long.
void SecondPassWindow(const double* sortedGood, int count, double rate, std::int64_t& start,
                      std::int64_t& length);
// ln of the mean over traces 0 to 5 of the half peak-to-peak in w = trunc(10 x sampling rate) samples
// from the P pick, less 2.25. Traces the record lacks count as 0.
double EventMagnitude(const QZ_WaveData& record, int w);
// The engine behind an AE record's locator; null when the record has none.
CAEHypo* EngineOf(QZ_WaveData& record);

// Saves the record over its own file; a failure is reported ("Failure to save %s") and answers false.
bool SaveRecordReported(QZ_WaveData& record, int variant);
// Saves the record over its file, renames the file to prefix + its name in the same folder (never onto
// an existing file: a failed rename is reported and the files stay) and saves the record under its own
// name again, so that both files hold it. False when the first save failed.
bool SaveKeepingCopy(QZ_WaveData& record, const std::string& prefix);

// Picks the current record in at most two passes and locates it from its six pairs: the note, the
// sheet's picks and location, and (located, with an engine) the event record stored under the
// record's event number; with the save switch the record is saved over its file. 1 when the last pass
// found six good picks (S/N above 3), else 0; 1 at once for a record without traces.
int RelocateEvent(ExperimentRecords& records, const ExperimentSettings& settings, ExperimentSheet& sheet);
// The located and detected records from the current one on into the table, one row each (columns
// "#", "AE#", "time", "x", "y", "z", "Mb", "CC", "tp(1)" .. "tp(6)"); the table has room for 10000
// rows and grows beyond them. The rows; 1 when the record has no trace 0.
int WriteEventTable(ExperimentRecords& records, QZ_MultiVarObj& table, ExperimentSheet& sheet);
// Every record's event record rebuilt from its notes and picks and stored (protected) under its
// event number. A detected record keeps its six picks with M = 6 and its correlation in CC (event type
// 8 above CC 0.99, else 1). The located records met; 1 for a record without traces, 0 without engine.
int RebuildEventRecords(ExperimentRecords& records, ExperimentSheet& sheet);
// Every record's notes and traces from its event record, saved over its file. 0; 1 for a record
// without traces.
int ApplyEventRecordsToAll(ExperimentRecords& records);
// Located records within 3 of the centre on every axis become templates: the note "Template: M=6,
// t0=0.0, ...", saved, the file renamed to "T_" + its name (never onto an existing file) and the
// record saved under its own name again. The located records met; 1 for a record without traces.
int MarkTemplate(ExperimentRecords& records, ExperimentSheet& sheet);
