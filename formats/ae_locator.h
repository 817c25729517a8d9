#pragma once
// The location engine as an AE record reaches it. The engine lives above the formats and implements
// this interface (ae/ae_record_link.h), so that the record, its files and the SEG-2 record derived
// from it stay among the formats and the registry can make them.

#include <cstdint>
#include <memory>
#include <string>

constexpr int kAEEventEntries = 128;

// The engine's current event record, as far as the record reads and writes it.
struct AEEventValues {
    std::uint8_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0; // year less 1900
    int M = 0;                                                                   // channels used
    std::int32_t seconds = 0, microseconds = 0;
    float magnitude = 0, x = 0, y = 0, z = 0, t0 = 0, dX = 0, dY = 0, dZ = 0;
    int type = 0; // 1 located; bit 0x10 detected; bit 0x08 template
    float CC = 0, snr1 = 0, snr2 = 0;
    float V[3] = {};
    // Entry k holds the pick of trace order[k].
    float arrival[kAEEventEntries] = {};
    float quality[kAEEventEntries] = {};
    float amplitude[kAEEventEntries] = {};
    float travelTime[kAEEventEntries] = {};
    std::int8_t polarity[kAEEventEntries] = {};
    std::int8_t order[kAEEventEntries] = {};
};

// The "<EVT_DTECT_PAR" block of the set-up: how the continuous-record readers find events.
struct TriggerSettings {
    std::int32_t SF_KHz = 3000; // sampling frequency, kHz
    std::int32_t PreTrig = 500; // samples before the trigger: the noise window
    std::int32_t FWstep = 1000; // samples by which the window moves on
    std::int32_t Depth = 2048;  // window length, samples
    float Trg_SN = 3.0f;        // S/N of a triggered channel; below 1 no event search
    std::int16_t minNum_S = 3;  // an event has more triggered channels than this
    std::int16_t maxNum_N = 4;  // ... and fewer saturated ones than this
};

class AELocator {
public:
    virtual ~AELocator() = default;
    // Reads a location set-up (".pad"); true on success.
    virtual bool ReadPad(const std::string& path) = 0;
    // False while no set-up is loaded.
    virtual bool HasSensorSet() const = 0;
    virtual int GetSensorCount() const = 0;
    // Position, name and factor of sensor i; zeros, empty and 0 outside the set.
    virtual void GetSensorPosition(int i, double xyz[3]) const = 0;
    virtual std::string GetSensorName(int i) const = 0;
    virtual float GetSensorFactor(int i) const = 0;
    // The sensor's conversion to physical units ("esc=") and its A/D channel; the defaults of a set-up
    // without them.
    virtual float GetSensorConversion(int i) const { return i >= 0 ? 1.83e-6f : 0.0f; }
    virtual int GetSensorAdChannel(int i) const { return i; }
    // The trigger settings of the set-up, which the continuous-record readers read and may change;
    // null when the locator keeps none.
    virtual TriggerSettings* GetTriggerSettings() { return nullptr; }
    virtual int GetLocationMethod() const = 0;
    // The integer picking parameter handed to the onset picker.
    virtual int GetPickingParameter() const = 0;
    // The current event record.
    virtual AEEventValues GetEvent() const = 0;
    virtual void SetEvent(const AEEventValues& event) = 0;
    virtual void ClearEvent() = 0;
    // Entry channel of the current record, its order entry channel.
    virtual void SetPick(float arrival, float amplitude, float travelTime, float quality,
                         std::int8_t polarity, int channel) = 0;
    // Locate the current record (residuals: kAEEventEntries floats); 1 located, 0 not.
    virtual int Locate(float* residuals) = 0;
    virtual int LocateByOppositePairs(float* residuals) = 0;
    virtual bool IsEventFileOpen() const = 0;
    // Record n of the event file into out (false, out unchanged, when it cannot be read); the current
    // record as record n (protected records kept).
    virtual bool ReadEventRecord(int n, AEEventValues& out) = 0;
    virtual int StoreEvent(int n) = 0;
};

// How a record makes a locator of its own (LoadPad): installed by the engine's layer; none by default.
using AELocatorFactory = std::unique_ptr<AELocator> (*)();
AELocatorFactory SetAELocatorFactory(AELocatorFactory factory); // returns the one it replaces
AELocatorFactory GetAELocatorFactory();
