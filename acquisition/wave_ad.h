#pragma once
// The acquisition record: an AE record that also describes a digitizer (channels, ranges, sampling
// intervals, memory depths, triggers) read from an ".adc" set-up, makes one trace per channel and
// fills them event by event from the built-in simulator; it owns the instrument driver made from a
// switch set-up file.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "acquisition/instrument.h"
#include "formats/ae_record.h"

struct AdcChannel {
    std::int16_t number = 0; // 0-based position of its row in the set-up file
    std::string name;        // at most 33 characters
    int enabled = 0;
    int bits = 16;
    int delay = 0; // samples
    int rangeIndex = 2;
    int coupling = 0;  // 0 AC, 1 DC, 2 GRD
    int impedance = 0; // 0 50 Ohm, 1 1 MOhm
};

struct AdcTrigger {
    std::int16_t source = 0;
    std::int16_t level = 50;
    std::int16_t number = 0;
    std::string slope = "Rising";
};

struct AdcNetworkSettings {
    std::string address;
    int dCount = 0;
    std::array<int, 8> d{};
    std::array<int, 8> s{};
};

enum AdcCommand : unsigned {
    kAdcAcquire = 2227,
    kAdcReadStored = 2228,
    kAdcSeriesStep = 3227,
    kAdcLoadSwitchSetup = 3228,
};

enum AdcDeviceState { kAdcClosed = 0, kAdcOpen = 1, kAdcIdle = 2, kAdcArmed = 3 };

// What the process keeps from its first preparation: the steady-clock start and its Julian day.
struct AcquisitionClock {
    bool started = false;
    std::int64_t startTicks = 0; // steady-clock nanoseconds
    double startDays = 0.0;
    int preparations = 0;
    void Reset() { *this = AcquisitionClock(); }
};
AcquisitionClock& ProcessAcquisitionClock();

class QZ_WaveAD : public QZ_WaveDataAE {
public:
    static constexpr int kMaxTable = 32;
    static constexpr int kMaxChannels = 64;
    static constexpr int kMaxTriggers = 8;
    static constexpr int kMaxNameLength = 33;
    // Steady-clock ticks (ns) per 1/1024 s.
    static constexpr std::int64_t kCounterUnit = 1000000000LL >> 10;

    explicit QZ_WaveAD(AELocator* locator = nullptr);
    ~QZ_WaveAD() override;
    const char* GetRuntimeClassName() const override;

    int IsAcquisitionDevice() override { return 1; }
    int OpenDevice(int window) override;
    int PrepareAcquisition(int records) override;
    bool DeviceCommand(unsigned int id, int arg, void* data) override;
    std::string GetSourceName() override { return deviceName; }

    // Indices outside their table (and channels outside 0..63) change nothing.
    void SetDepthIndex(int index) override;
    void SetRateIndex(int index) override;
    void SetChannelRange(int channel, int index) override;
    void SetChannelCoupling(int channel, int code) override;
    void SetChannelImpedance(int channel, int code) override;
    int GetDepthIndex() override { return depthIndex; }
    int GetRateIndex() override { return rateIndex; }
    int GetChannelRange(int channel) override;
    int GetChannelCoupling(int channel) override;
    int GetChannelImpedance(int channel) override;
    int GetDepthCount() override { return depthCount; }
    int GetRangeCount() override { return rangeCount; }
    int GetRateCount() override { return rateCount; }
    float GetSamplingInterval() override { return GetIntervalAt(rateIndex); }
    // Entries outside the table give 0.
    int GetDepthAt(int i) override;
    int GetRangeAt(int i) override;
    float GetIntervalAt(int i) override;
    std::int64_t GetCurrentDepth() override { return GetDepthAt(depthIndex); }
    int GetChannelRangeMv(int channel) override;
    int GetChannelDelay(int channel) override;

    // The ten operations of the record.
    virtual bool IsReady() { return true; }
    virtual int ReservedStatus() { return 1; }
    virtual int Acquire();
    virtual void ResetBuffers(int stack);
    virtual void ReservedCall2() {}
    virtual void ReservedCall3() {}
    virtual void StopAcquisition() { state = kAdcIdle; }
    // The channel count, 0 when the file cannot be opened or lacks "WAVE_AD CONFIGERATION".
    virtual int LoadConfig(const std::string& path);
    // Makes the driver the file name chooses; an empty path asks for one. False when cancelled.
    virtual bool LoadSwitchSetup(const std::string& path);
    virtual int GetMaxEvents() { return 1; }

    int GetAcquiredCount() const { return acquiredCount; }
    int GetPretrigger() const { return pretrigger; }
    void SetPretrigger(int n) {
        pretrigger = n;
        autoMarkWindow = n;
    }
    int GetDefaultPretrigger() const;
    void SetTriggerSource(int i, int code);
    AdcDeviceState GetDeviceState() const { return state; }
    const std::array<AdcTrigger, kMaxTriggers>& GetTriggerTable() const { return triggers; }
    int GetChannelCount() const { return channelCount; }
    int GetCouplingCount() const { return 3; }
    int GetImpedanceCount() const { return 2; }
    // 1e9 / the selected interval in ns (integer division); 0 for an interval below 1 ns.
    int GetSamplingRateHz();
    std::string TriggerText(int i) const;
    QZ_io* GetDriver() const { return driver.get(); }

    // A device tells of its own events (an AdcCommand code with a channel or step, or a path text)
    // through the sink, from whatever thread it runs on; the sink passes them to the thread of the
    // control that armed it. Without a sink a notification is dropped.
    using NotificationSink = std::function<void(unsigned code, int arg, const std::string& text)>;
    void SetNotificationSink(NotificationSink sink);
    void Notify(unsigned code, int arg, const std::string& text);

    int channelCount = 0;
    int channelRowCount = 0;
    int depthIndex = 1;
    int rangeIndex = 8;
    int rateIndex = 2;
    int depthCount = 18;
    int rangeCount = 10;
    int rateCount = 22;
    std::array<int, kMaxTable> depthTable{};
    std::array<int, kMaxTable> pretriggerDefaults{};
    std::array<int, kMaxTable> rangeTable{};
    std::array<float, kMaxTable> intervalTable{};
    int pretrigger = 0;
    std::array<AdcTrigger, kMaxTriggers> triggers;
    std::array<AdcChannel, kMaxChannels> channels;
    int ownerWindow = 0;
    AdcNetworkSettings network;
    int acquiredCount = 0;
    int stackCount = 0;
    AdcDeviceState state = kAdcClosed;
    int recordsPerAcquisition = 0;
    int postTriggerMaskTime = 0;
    std::string deviceType;
    std::string deviceName;
    std::string mode;
    std::unique_ptr<QZ_io> driver;
    int switchChannelCount = 0;
    bool noiseCheck = false;
    bool autoSave = false;
    std::string saveFolder;

private:
    std::mutex notifyMutex_;
    NotificationSink notify_;
};

// The list texts of the options sheet; a negative index takes the current entry (ChannelRangeText,
// ChannelCouplingText and ChannelImpedanceText: the selected trace).
std::string RangeText(QZ_WaveData& record, int i);
std::string ChannelRangeText(QZ_WaveData& record, int channel);
std::string ChannelCouplingText(QZ_WaveData& record, int channel);
std::string ChannelImpedanceText(QZ_WaveData& record, int channel);
std::string DepthText(QZ_WaveData& record, int i);
std::string RateText(QZ_WaveData& record, int i);
