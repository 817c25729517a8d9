#pragma once
// One channel of a waveform record: its header, 32-bit float samples, an optional backup of the
// samples, a link to its station (not owned) and an optional SAC header (owned, in the header).
// Stored samples times DESCALING_FACTOR are physical values; MAX, MIN and AVG are physical.

#include "core/buffer.h"
#include "wave/sac_header.h"
#include "wave/trace_header.h"

#include <cstdint>
#include <memory>
#include <string>

class CStationObj;

class QZ_WaveTrace {
public:
    // Zero header (DESCALING_FACTOR 0 too), no samples.
    QZ_WaveTrace();
    // Start values; n > 0: n zeroed samples in whole blocks of 256 (none when out of memory).
    explicit QZ_WaveTrace(int n);
    // A copy of the header (and of its SAC header); exactly SAMPLES samples, each AVG.
    explicit QZ_WaveTrace(const TraceHeader& h);
    virtual ~QZ_WaveTrace();
    QZ_WaveTrace(const QZ_WaveTrace&) = delete;
    QZ_WaveTrace& operator=(const QZ_WaveTrace&) = delete;

    // ---- Buffer ----
    // Without a buffer: n zeroed floats (SAMPLES unchanged); with a smaller one: Resize(n). Returns CAPACITY.
    int Reserve(int n);
    // Exactly n floats, the first min(old, n) kept; SAMPLES = CAPACITY = n. False (nothing changed) on
    // failure.
    bool Resize(int n);
    // n zeroed floats (nothing happens when n equals SAMPLES); false and no samples on failure.
    bool Allocate(int n);
    // Appends the other trace's samples; MIN and MAX widened to cover both.
    bool AppendSamples(const QZ_WaveTrace& other);
    // A copy of header and samples, without backup or station; null when the copy has no sample buffer
    // (out of memory, or a trace without samples).
    std::unique_ptr<QZ_WaveTrace> Clone() const;
    bool SaveBackup();
    bool RestoreBackup();
    void ZeroSamples();
    void SetSacHeader(const SacHeader& h);
    const SacHeader* GetSacHeader() const { return header_.sacHeader.get(); }
    SacHeader* GetSacHeader() { return header_.sacHeader.get(); }

    // ---- Value range and simple edits ----
    // MIN, MAX and the mean AVG of the samples (the two first and two last left out when there are more
    // than 4); with removeMean the mean is subtracted from every sample.
    void UpdateRange(bool removeMean);
    void Scale(float f);
    // Subtracts the mean of samples start .. end (clamped into the trace).
    void RemoveMean(int start, int end);
    // Half the peak-to-peak of samples start .. start + count - 1 (inside the trace), physical; 0 when empty.
    float HalfPeakToPeak(std::int64_t start, std::int64_t count) const;
    // Stored min and max of samples from .. to - 1 (clamped; 1e15 / -1e15 when empty); always 1.
    int MinMaxInWindow(int from, int to, float* min, float* max, float* halfRange, float* duration) const;

    // ---- Picks and amplitudes (mirrored into the SAC header when there is one) ----
    void SetPickP(int index, float sn);
    void SetPickS(int index, float sn);
    void SetAmpPickup(double a);
    void SetAmpPickupS(double a);
    void SetSnRatio(double r) { header_.NSRATIO = r; }
    void SetPolarity(std::int16_t p) { header_.P_POLARITY = p; }

    // ---- Time and geometry ----
    double SampleTime(std::int64_t i) const {
        return static_cast<double>(i) * header_.SAMPLE_INTERVAL + header_.DELAY;
    }
    double GetPickTimeP() const { return SampleTime(header_.PICKUP); }
    double GetPickTimeS() const { return SampleTime(header_.PICKUP_S); }
    int GetDelayInSamples() const;
    double SourceDistance() const;
    double ApparentVelocity(double t0) const { return SourceDistance() / (GetPickTimeP() - t0); }
    double ApparentVelocityS(double t0) const { return SourceDistance() / (GetPickTimeS() - t0); }
    bool IsStationMarked() const;

    // ---- Accessors ----
    TraceHeader& GetHeader() { return header_; }
    const TraceHeader& GetHeader() const { return header_; }
    float* GetSamples() { return samples_.get(); }
    const float* GetSamples() const { return samples_.get(); }
    float GetSample(std::int64_t i) const { return samples_[i]; }
    int GetSampleCount() const { return header_.SAMPLES; }
    double GetSampleInterval() const { return header_.SAMPLE_INTERVAL; }
    void SetSampleInterval(double dt) { header_.SAMPLE_INTERVAL = dt; }
    double GetSampleRate() const { return 1.0 / header_.SAMPLE_INTERVAL; }
    double GetDelay() const { return header_.DELAY; }
    void SetDelay(double d) { header_.DELAY = d; }
    double GetDescale() const { return header_.DESCALING_FACTOR; }
    void SetDescale(double f) { header_.DESCALING_FACTOR = f; }
    double GetDrawSize() const { return header_.DRAW_SIZE_FACTOR; }
    double GetRangeMax() const { return header_.MAX; }
    double GetRangeMin() const { return header_.MIN; }
    double GetRangeAvg() const { return header_.AVG; }
    int GetPickP() const { return header_.PICKUP; }
    double GetSnRatio() const { return header_.NSRATIO; }
    double GetAmpPickup() const { return header_.AMPPICKUP; }
    int GetPolarity() const { return header_.P_POLARITY; }
    // CHANNEL_NAME; where the field is full (7 characters) and the SAC header's kcmpnm begins with it and
    // is longer (SAC codes have 8), kcmpnm.
    std::string GetChannelName() const;
    std::string GetLineId() const;
    void SetChannelNumber(std::uint16_t n) { header_.CHANNEL_NUMBER = n; }
    int GetChannelNumber() const { return header_.CHANNEL_NUMBER; }
    // The computed P arrival time (seconds) of the last location.
    void SetModelArrival(double t) { header_.CALC_ARRIVAL = t; }
    void SetNote(const std::string& text); // cut to 255 characters
    void SetReceiverXyz(double x, double y, double z);
    void SetSourceXyz(double x, double y, double z);
    // Double i (0 .. 14) of receiver x, y, z, source x, y, z, SOU_MAG, DESCALING_FACTOR,
    // DRAW_SIZE_FACTOR, MAX, MIN, AVG, SAMPLE_INTERVAL, SKEW, DELAY; 0 for another i.
    double GetHeaderDouble(int i) const;
    // The text of trace header row 0 .. 27 of the header grid and its parsing (other rows: empty text,
    // ignored). A text without a leading number leaves a numeric field as it was; row 27 (TIME_BEGIN)
    // is shown only. Defined with the field table (wave/header_fields.cpp).
    void GetFieldText(int row, std::string& out) const;
    void SetFieldText(int row, const std::string& in);

    CStationObj* GetStation() const { return station_; }
    void SetStation(CStationObj* s) { station_ = s; }
    const float* GetBackup() const { return backup_.get(); }
    int GetBackupLength() const { return backupLength_; }

    // ---- Measurements ----
    // Signal window from .. to - 1: min, max, half peak-to-peak, offset of the peaks' middle, S/N against
    // the half-length before it and the polarity of the onset at from. 0 (all outputs 0) when empty, else 1.
    int WindowAmplitude(int from, int to, float* min, float* max, float* halfPP, float* offset,
                        float* snRatio, int* polarity) const;
    // Onset p, later index q. 1; 0 with every output 0 when p or q lies outside the trace.
    int MeasureOnsetWindow(std::int64_t p, std::int64_t q, float* valueP, float* valueQ, float* excursion,
                           float* duration, float* snRatio, int* polarity) const;
    // Area, S/N and duration of the first pulse after the SAC t1 pick; the polarity (+1 or -1), or 0 with
    // zero outputs when there is no SAC header or the pick lies outside the trace (t1 undefined too).
    int MeasureFirstPulse(float* area, float* ratio, float* duration) const;
    // Signal level over t .. tEnd against the noise before it (SAC time base); +1 or -1, or 0 with zero
    // outputs when there is no SAC header or t lies outside the trace.
    int MeasureSignalNoise(float t, float tEnd, float* amplitude, float* ratio) const;

    // ---- Resampling ----
    // New sample interval dt (nothing when it differs by less than 0.0001); false when dt or the
    // interval is not positive or memory runs out (trace unchanged).
    bool Resample(float dt);
    // k > 0: keeps every k-th sample (the middle one of each block); k < 0: interpolates by -k in the
    // frequency domain. False for k = 0 or when memory runs out (trace unchanged).
    bool Decimate(int k);
    // The SAC header's sample count (when the trace has one) made the trace's own.
    void SyncSacCount();

    int displayPosition = 0;

private:
    bool SetBuffer(Buffer<float> buffer, int count, int capacity);

    TraceHeader header_;
    Buffer<float> samples_;
    Buffer<float> backup_;
    int backupLength_ = 0;
    CStationObj* station_ = nullptr;
};
