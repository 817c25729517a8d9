#pragma once
// The acoustic-emission location engine: the experiment's set-up (specimen, sensors, velocity
// model, faults, option blocks) read from its ".pad" file, the open AE event file with one fixed-size
// record per event, and the current event record with its per-slot picks. One engine belongs to each
// waveform document; everything it keeps, including the state of its methods, is its own.
#include "core/crand.h"
#include "core/file_io.h"
#include "core/vector3d.h"
#include "formats/ae_locator.h" // TriggerSettings

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <deque>
#include <memory>
#include <string>
#include <vector>

constexpr int kAeMaxSensors = 144;  // channels + extra sensors + extra points
constexpr int kAeMaxChannels = 128; // picks per event, auxiliary points
constexpr int kAeMaxVelocities = 200;
constexpr int kAeMaxFaults = 8;
constexpr int kAeMaxHoles = 8;
constexpr int kAeMaxSlots = 32; // sensor slots "p1" .. "p32"
constexpr int kAeMaxRecentRecords = 128;
constexpr int kAeHeaderSize = 128;

// Velocities used for one event: horizontal or X, Y, vertical or Z.
struct EventVelocity {
    float x = 0;
    float y = 0;
    float z = 0;
};

// One picked or located event; the same fields make the records of the event file.
struct AEEventRecord {
    // ---- the 128-byte header ----
    std::uint8_t year = 0;  // year - 1900
    std::uint8_t month = 0; // 1 .. 12
    std::uint8_t day = 0;
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
    std::int8_t M = 0; // channels the location used (the first M slots); 0 unlocated
    std::uint8_t reserved7 = 0;
    std::int32_t seconds = 0;      // event time, whole seconds of the waveform record
    std::int32_t microseconds = 0; // of the event time
    float amplitudeMeasure = 0;    // read by the magnitude statistics
    float magnitude = 0;
    float mechanismFit2 = 0; // second and third results of the amplitude mechanism fit
    float mechanismFit3 = 0;
    float x = 0, y = 0, z = 0;
    float t0 = 0; // origin time, on the time axis of the arrivals
    float dX = 0, dY = 0, dZ = 0;
    std::uint8_t reserved60[4] = {};
    std::int8_t mechanismCode = 0;
    std::uint8_t reserved65[2] = {};
    // 1 located; bit 0x10 detected by template matching; 0x08 template; bit 0x20 protected.
    std::uint8_t type = 0;
    std::uint8_t reserved68[16] = {};
    float CC = 0; // cross-correlation coefficient of a detected event
    float snr1 = 0, snr2 = 0;
    std::uint8_t reserved96[4] = {};
    float mechanism[3] = {};
    std::int32_t recordNumber = 0;
    EventVelocity velocity;
    // ---- per slot; slot j holds the pick of channel order[j] ----
    float arrival[kAeMaxChannels] = {};
    float quality[kAeMaxChannels] = {}; // 1 .. 10 is the useful range
    float amplitude[kAeMaxChannels] = {};
    float travelTime[kAeMaxChannels] = {};     // computed travel time
    std::int8_t polarity[kAeMaxChannels] = {}; // +1 up, -1 down, 0 none
    std::int8_t order[kAeMaxChannels] = {};
};

struct AEPickOptions {
    float symbolSizeScale = 40.0f;
    std::int32_t minimumChannels = 8;
    std::int32_t symbolSizeMode = 0;
    float referenceMagnitude = -13.0f;
};

struct LocationOptions {
    std::int32_t xFixed = 0;
    std::int32_t yFixed = 0;
    float fixedX = 0;
    float fixedY = 0;
    float dS = 5.0f;                      // along-strike step of the fault search
    float dD = 5.0f;                      // down-dip step
    float hDim = 0.52f;                   // grid half-width factor
    float minQuality = 2.0f;              // SN_MIN
    float residualLimit = 1.0f;           // RES_MA
    float mechanismRatioCriterion = 0.1f; // MEC_RA_CRI
    float CK_MAXTRT = 50.0f;
    float minCrossCorrelation = 0.8f; // CC_MIN
    float FC_WINDOW = 10.0f;
    float R_NORML = 1.0f;
    float PICK_HWFINE = 5.0f;
    std::int32_t I_TRIG = 0;
    std::int32_t START = 0;          // "_START"
    std::int32_t checkLength = 1024; // CK_LEN
    std::int32_t ISE_IS = 0;
    std::int32_t mode = 0; // location method
    std::int32_t nx = 20, ny = 20, nz = 20;
    std::int32_t np = 8; // minimum channels for refinement in mode 13
    std::int32_t MUPEOT = 1;
    std::int32_t RORDER = 5;
    std::int32_t crossCorrelationWindow = 200;  // CC_WIN
    std::int32_t crossCorrelationShift = 10;    // CC_SHI
    std::int32_t mechanismMinChannels = 14;     // N_SENSOR
    std::int32_t mechanismMinUp = 5;            // N_UP_SHEAR
    std::int32_t mechanismMinDown = 8;          // N_DN_SHEAR
    std::int32_t mechanismData = 0;             // MEC_DATA: 0 polarities, else amplitudes
    std::int32_t mechanismSensorCorrection = 1; // MEC_SENSC
    std::int32_t MWFC_SENSC = 1;
    std::int32_t prePickFilter = 0; // filter the traces between Fl and Fh before picking when positive
    float Fp = 0, Fl = 0.1f, Fh = 2.0f, Fs = 5.0f, Ap = 0.5f, As = 5.0f;
    float magnitudeSlope = -3.3f;     // N_M_FC
    float magnitudeConstant = -13.0f; // M_FC_1M
    float a = 0, q = 0.5f;            // "AE_OPT"
    float lowerMagnitude = -9.0f;     // MAG_MIN
    float upperMagnitude = -12.0f;    // MAG_MAX
    float ISE_TW = 2.0f;
    float ISE_SN = 10.0f;
};

struct FaultPlane {
    float x = 0, y = 0, z = 0, strike = 0, dip = 0, length = 0, width = 0;
};

struct FoliationDirection {
    float values[6] = {};
    std::int32_t flag = 0;
};

struct Hole {
    float x = 0, y = 0, zTop = 0, zBottom = 0, diameter = 0;
};

struct SensorSet {
    std::string title;
    Point3D positions[kAeMaxSensors];
    Point3D auxPoints[kAeMaxChannels];    // fault-trace points, all faults one after another
    float factors[kAeMaxSensors] = {};    // negative when the name begins with '-'
    float conversion[kAeMaxSensors] = {}; // "esc="
    float auxAngles[kAeMaxChannels] = {}; // degrees, on a cylinder
    std::string names[kAeMaxSensors];
    std::string faultNames[kAeMaxFaults];
    // 0 cylinder (diameter and length), 1 block, else a shape code (10 "D-DIA", 4 "CUBE").
    std::int32_t shape = 0;
    std::int32_t adChannels[kAeMaxSensors] = {};
    float largestSize = 50, sizeX = 50, sizeY = 50, length = 100;
    // Velocity beyond the end faces of a cylinder; the set-up gives it only on the orientation line.
    float endPieceVelocity = 5.0f;
    std::int32_t channelCount = 0;
    std::int32_t recordLength = 0;
    std::int32_t furtherCount = 0;
    std::int32_t samplingRate = 0;
    std::int32_t extraSensors = 0;
    std::int32_t extraPoints = 0;
    std::int32_t velocityCount = 0;
    std::int32_t faultCount = 0;
    std::int32_t faultPointCounts[kAeMaxFaults] = {};
    std::int32_t holeCount = 0;
    std::int32_t velocityTimes[kAeMaxVelocities] = {}; // seconds
    std::int32_t velocityTimeConversion = 0;
    EventVelocity velocities[kAeMaxVelocities];
    std::tm referenceTimes[3] = {}; // the third is read and not used
    float referenceFractions[2] = {};
    float timeZone = 9.0f; // hours
    FaultPlane faultPlane;
    FoliationDirection foliations[9];
    Hole holes[kAeMaxHoles];
    std::int32_t slots[kAeMaxSlots] = {}; // sensor of slot "p1" .. "p32", -1 for none
    std::int32_t slotCount = 0;
    TriggerSettings trigger;

    SensorSet();
};

// The channel-dropping rule of each iterative method changes after its first use; the latches are
// the engine's own and can be cleared.
struct AEEventEntry;
class QZ_MultiVarObj;

struct LocationLatches {
    bool cylinder = false;
    bool box = false;
    bool fixedX = false;
    bool fixedY = false;
    void Reset() { *this = LocationLatches{}; }
};

class CAEHypo {
public:
    CAEHypo();
    virtual ~CAEHypo();
    CAEHypo(const CAEHypo&) = delete;
    CAEHypo& operator=(const CAEHypo&) = delete;

    AEPickOptions* GetPickOptions() { return &pickOptions_; }
    LocationOptions* GetLocationOptions() { return &locationOptions_; }
    SensorSet* GetSensorSet() { return &sensors_; }
    AEEventRecord* GetEventRecord() { return &current_; }
    const Point3D& GetSensorPosition(int i) const { return sensors_.positions[i]; }
    const float* GetSensorFactors() const { return sensors_.factors; }
    int GetChannelCount() const { return sensors_.channelCount; }
    const std::string& GetPadPath() const { return padPath_; }
    int GetCurrentEventNumber() const { return currentEvent_; }
    Point3D& GetVelocityOverride() { return velocityOverride_; }
    const std::tm& GetReferenceTime1() const { return sensors_.referenceTimes[0]; }
    const std::tm& GetReferenceTime2() const { return sensors_.referenceTimes[1]; }
    float GetReferenceFraction1() const { return sensors_.referenceFractions[0]; }
    float GetReferenceFraction2() const { return sensors_.referenceFractions[1]; }

    // ---- Pick slots of the current record (indices are not checked) ----
    void SetPick(float arrival, float amplitude, float travelTime, float quality, std::int8_t polarity,
                 int c);
    // The arrival given as a sample number, divided by the sampling rate.
    void SetPickSamples(float sample, float amplitude, float travelTime, float quality, std::int8_t polarity,
                        int c);
    void SetPicks(const float* arrivals, const float* amplitudes, const float* travelTimes,
                  const float* qualities, const std::int16_t* polarities);
    // Exchange order, polarity, arrival, amplitude and quality of two slots (travel times stay).
    void SwapSlots(int i, int j);
    static void SwapRecordSlots(AEEventRecord& record, int i, int j);
    // Moves the slots whose quality is not below the threshold to the front, keeping their order;
    // returns how many there are.
    int CompactByQuality(float threshold);
    int CompactRecordByQuality(AEEventRecord& record, float threshold) const;
    // The same, keeping only slots with |arrival - t0 - travel time| <= bound as well.
    int CompactByQualityAndResidual(float threshold, float bound);
    // weight[c] = sqrt(clamp((q - 1) / 9, 0, 1)) |factor of sensor c|.
    void ComputeChannelWeights(float* weights) const;
    // The current record's velocities from the velocity model at its whole-second time.
    void UpdateEventVelocity();
    static void FindExtremes(const float* values, int n, int& lowIndex, float& low, int& highIndex,
                             float& high);
    static void FindSmallest(const float* values, int n, int& index);

    // ---- Recent records (at most 128 copies, oldest dropped first) ----
    void PushRecentRecord(const AEEventRecord& record);
    void ClearRecentRecords() { recent_.clear(); }
    const AEEventRecord* GetRecentRecord(int index) const;
    int GetRecentRecordCount() const { return static_cast<int>(recent_.size()); }

    // ---- The event file ----
    bool HasEventFile() const { return eventFile_ != nullptr; }
    bool IsEventFileReadOnly() const { return readOnly_ != 0; }
    // Whole records in the open file; 0 without one.
    int GetEventCount() const;
    int GetRecordSize() const { return recordSize_; }
    // Writes the current record as record n. 0 without writing when the file is read-only, when
    // protect is set and the record carries the protection bit, when an order entry is out of range
    // (with a message) or when the write fails (the file then holds what it held before).
    int PutAEH(int n, bool protect);
    // Reads record n into destination (the current record when null). 0, destination unchanged, when
    // no file is open, n is out of range or the record cannot be read whole; out-of-range order
    // entries of the record read are reported and the read still succeeds.
    int GetAEH(int n, AEEventRecord* destination);
    // Only the header of record n; 1 when it was read.
    int ReadEventHeader(int n, AEEventRecord* destination);
    // Old layouts to the current one; the number of records converted (0 when a file does not open).
    int ConvertAedToAeh(const std::string& oldPath, const std::string& newPath);
    int ConvertAefToAeh(const std::string& oldPath, const std::string& newPath);
    void CloseEventFile();

    // ---- The location set-up ----
    // Reads the ".pad" file and, unless keepEventFile, opens or creates the event file beside it.
    // 1 on success; 0 when the file does not open or is no regular file (a folder), holds no line but
    // blanks, exceeds a capacity or holds a time no int32 second count can hold (message naming the
    // line; in these cases the engine is unchanged and no event file is made) or the user declines a
    // conversion or the event file's creation.
    int ReadPad(const std::string& path, bool keepEventFile);

    // ---- Location (the current record; residuals: one float per slot, 128 entries) ----
    // By the location mode and the specimen: grid search (3, 5), fault search (8), else the cylinder,
    // fixed-X, fixed-Y or box method. reference -1 takes the earliest arrival. 1 located, 0 not.
    int Locate(float* residuals, int reference);
    int LocateCurrent();
    // Weighted Geiger passes; velocity null takes the override or the velocity model.
    int LocateCylinder(float* residuals, const float* velocity, int reference);
    int LocateBox(float* residuals, const float* velocity);
    int LocateFixedX(float* residuals, const float* velocity, float X);
    int LocateFixedY(float* residuals, const float* velocity, float Y);
    // Six sensors on opposite faces (channels 0 .. 5 in pairs along X, Y, Z); out: six travel times.
    int LocateByOppositePairs(float* out);
    // The best cell centre of a coarse grid over the specimen as the start; weights per channel.
    int CoarseGridStart(int n, const float* weights);
    // The weighted misfit on a grid over the specimen, refined by FindGridMinima3D; 0 below 4 channels.
    int LocateGridSearch(float* residuals);
    // The misfit on the vertical planes of the fault traces; 0 below 4 channels.
    int LocateOnFaults(float* residuals);
    // Travel times of slot j (sensor: its order entry) from the current hypocentre.
    void TravelTimeCylinder(int j, float& T, float& tx, float& ty, float& tz) const;
    void TravelTimeBox(int j, float& T, float& tx, float& ty, float& tz) const;
    void TravelTimeFixedY(int j, float& T, float& tx, float& tz) const;
    void TravelTimeFixedX(int j, float& T, float& ty, float& tz) const;
    float TravelTimeElliptic(int j) const;
    LocationLatches& GetLatches() { return latches_; }

    // ---- Event statistics and exports (ae/event_statistics.h) ----
    float GetUpDownRatio() const;
    int GetIncidence(int c, float& cosine, float& distance) const;
    int DetermineMechanism(int n);
    int MagnitudeFrequency(int mode, const std::vector<AEEventEntry>& events, double start, double end,
                           int counts[30], float* logN, float* bValue, float* inverseSqrtN, float* intercept,
                           float* fittedB, float* slopeError, float* rate, float* energyRate, float e);
    int BuildUpDownTable(QZ_MultiVarObj& table, const std::vector<AEEventEntry>& events, double start,
                         double end, int c);
    int EstimateVelocities(Point3D& out) const;
    int ExportHypoDD(double start, double end);
    float EventSymbolSize(const AEEventEntry& entry) const;
    // The engine's own generator for the random moves of the searches.
    void SeedRandom(std::uint32_t seed) { random_.Seed(seed); }

private:
    enum class Method { Cylinder, Box, FixedY, FixedX };
    int Iterate(Method method, float* residuals, const float* velocity, int reference, float fixedValue);
    // ---- The steps of Iterate ----
    struct IterateState;
    struct Unknowns {
        double x = 0, y = 0, z = 0, t0 = 0;
    };
    enum class PassEnd { Converged, Restart, Unconverged };
    struct PassResult {
        PassEnd end = PassEnd::Unconverged;
        double limit = 0;    // the residual limit of the check that follows
        double stepSize = 0; // of the last step
    };
    bool& LatchOf(Method method);
    void SetPosition(const Unknowns& u);
    int EarliestSlot(int count) const;
    double WeightedOriginTime(const IterateState& s, int count) const;
    // Travel time of slot j by the method, its derivatives in row.
    float TravelTimeOf(Method method, int j, float* row) const;
    float ResidualOf(Method method, int j) const;
    // The hypocentre beyond the method's bounds (a share of the specimen's size).
    bool OutsideSpecimen(Method method, double inner) const;
    void DropSlot(IterateState& s, float* residuals, int j);
    void DropSmallestQuality(IterateState& s, float* residuals);
    void StartCylinder(const IterateState& s, const float* residuals, int reference);
    // The start of the passes; false when a coarse-grid start below the refinement count ends the location.
    bool StartPosition(IterateState& s, const float* residuals, int reference, float fixedValue);
    // One linearised step from the current hypocentre; its length. The method is a compile-time
    // constant, so that the travel times and the loops over the unknowns are its own.
    template <Method M> double GeigerStepOf(IterateState& s, float* residuals);
    // Steps until one is tiny, the hypocentre leaves the specimen or the method's count is spent.
    PassResult GeigerPass(IterateState& s, float* residuals);
    template <Method M> PassResult GeigerPassOf(IterateState& s, float* residuals);
    // Drops the channel of the largest residual when it passes the limit.
    bool DropWorstResidual(IterateState& s, float* residuals, double limit);
    bool ReadmitChannels(IterateState& s, float* residuals, double limit);
    void DropAfterLeavingSpecimen(IterateState& s, float* residuals);
    int EndWithTooFewChannels(const IterateState& s);
    void TakeVelocity(const float* velocity);
    // t_j - T_j by the elliptic straight ray at p, with an optional constant added to the distance.
    float EllipticTime(int j, double x, double y, double z, float addDistance) const;
    double Jitter(double halfWidth);
    void RestoreIdentityOrder();

    int OpenEventFile();
    int Convert(const std::string& oldPath, const std::string& newPath, bool aef);

    AEPickOptions pickOptions_;
    std::string padPath_;
    int currentEvent_ = 0;
    int eventCount_ = 0;
    LocationOptions locationOptions_;
    SensorSet sensors_;
    AEEventRecord current_;
    std::deque<std::unique_ptr<AEEventRecord>> recent_;
    Point3D velocityOverride_;
    FileHandle eventFile_;
    int recordSize_ = kAeHeaderSize;
    std::int16_t headerSize_ = kAeHeaderSize;
    int readOnly_ = 0;
    LocationLatches latches_;
    KelmuRandom15 random_;
};

// The record's 128-byte header and the whole file record of C channels, little-endian.
void EncodeEventHeader(const AEEventRecord& r, unsigned char* bytes);
void DecodeEventHeader(const unsigned char* bytes, AEEventRecord& r);
void EncodeEventRecord(const AEEventRecord& r, int channels, unsigned char* bytes);
void DecodeEventRecord(const unsigned char* bytes, int channels, AEEventRecord& r);
