#pragma once
// Records that tests build in memory, shared by the session and the window tests.

#include "support/support.h"
#include "wave/wave_data.h"
#include "wave/wave_trace.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace kelmu_test {

// n traces of 1000 samples, 0.01 s apart; trace k holds the ramp (i + 100 k) so that every sample
// tells where it is.
inline std::unique_ptr<QZ_WaveData> RampRecord(int n) {
    auto d = std::make_unique<QZ_WaveData>();
    for (int k = 0; k < n; ++k) {
        auto t = std::make_unique<QZ_WaveTrace>(1000);
        t->SetSampleInterval(0.01);
        for (int i = 0; i < 1000; ++i)
            t->GetSamples()[i] = static_cast<float>(i + 100 * k);
        t->UpdateRange(false);
        d->AddTrace(std::move(t));
    }
    return d;
}

// Three components of `samples` samples 0.01 s apart, sample i of component k being f(k, i).
template <class F>
std::unique_ptr<QZ_WaveData> ComponentRecord(int samples, F f) {
    auto d = std::make_unique<QZ_WaveData>();
    for (int k = 0; k < 3; ++k) {
        auto t = std::make_unique<QZ_WaveTrace>(samples);
        t->SetSampleInterval(0.01);
        for (int i = 0; i < samples; ++i)
            t->GetSamples()[i] = static_cast<float>(f(k, i));
        t->UpdateRange(false);
        d->AddTrace(std::move(t));
    }
    return d;
}

// Particle motion on an ellipse tilted out of the x-y plane: x = 300 cos, y = 200 sin, z = 100 sin
// of 2 pi i / 200.
inline std::unique_ptr<QZ_WaveData> EllipseRecord(int samples) {
    return ComponentRecord(samples, [](int k, int i) {
        const double a = 2.0 * 3.14159265358979 * i / 200.0;
        return k == 0 ? 300.0 * std::cos(a) : k == 1 ? 200.0 * std::sin(a) : 100.0 * std::sin(a);
    });
}

// A record of traces of the same sine at receivers 1 m apart, 1000 samples a second.
inline std::unique_ptr<QZ_WaveData> CoherentRecord(int traces, int samples) {
    auto d = std::make_unique<QZ_WaveData>();
    for (int k = 0; k < traces; ++k) {
        auto t = std::make_unique<QZ_WaveTrace>(samples);
        t->SetSampleInterval(0.001);
        t->SetDescale(1.0);
        for (int i = 0; i < samples; ++i)
            t->GetSamples()[i] = static_cast<float>(100.0 * std::sin(0.3 * i));
        t->SetReceiverXyz(k, 0, 0);
        t->UpdateRange(false);
        d->AddTrace(std::move(t));
    }
    return d;
}

// n ramp traces whose first sample tells the file: trace k of file f starts at 100 k + 10000 f.
inline std::unique_ptr<QZ_WaveData> FileRecord(int traces, int file) {
    std::unique_ptr<QZ_WaveData> d = RampRecord(traces);
    for (int k = 0; k < traces; ++k) {
        QZ_WaveTrace* t = d->GetTrace(k);
        for (int i = 0; i < t->GetSampleCount(); ++i)
            t->GetSamples()[i] += 10000.0f * static_cast<float>(file);
        t->UpdateRange(false);
    }
    return d;
}

// The contents of a record of the series.
// Ordinary: small at the start, larger later (class 0); NoisyStart: a loud start (noise, class 2);
// Signal: an onset at 1.7 s (class 1); StrongVm: ordinary with a peak on trace 23 at sample 1000.
enum class SeriesKind { Ordinary, NoisyStart, Signal, StrongVm };

// 24 traces of 1200 samples 0.01 s apart.
inline std::unique_ptr<QZ_WaveData> SeriesRecord(SeriesKind kind) {
    auto d = std::make_unique<QZ_WaveData>();
    for (int k = 0; k < 24; ++k) {
        auto t = std::make_unique<QZ_WaveTrace>(1200);
        t->SetSampleInterval(0.01);
        float* x = t->GetSamples();
        if (kind == SeriesKind::Ordinary || kind == SeriesKind::StrongVm)
            for (int i = 0; i < 1200; ++i)
                x[i] = (i % 2 ? 1.0f : -1.0f) * (i < 500 ? 20.0f : 100.0f);
        if (kind == SeriesKind::NoisyStart)
            for (int i = 0; i < 150; ++i)
                x[i] = (i % 2 ? 1000.0f : -1000.0f) * static_cast<float>(1 + k % 3);
        if (kind == SeriesKind::Signal) {
            x[170] = 20000.0f;
            for (int i = 1080; i < 1200; ++i)
                x[i] = i % 2 ? 1000.0f : -1000.0f;
        }
        if (kind == SeriesKind::StrongVm && k == 23)
            x[1000] = 40000.0f;
        t->UpdateRange(false);
        d->AddTrace(std::move(t));
    }
    return d;
}

// A record whose save by ending succeeds or fails as told and, like every record, clears its counter
// either way.
class SavingRecord : public QZ_WaveData {
public:
    explicit SavingRecord(bool succeed) : succeed_(succeed) {}
    int SaveAs(const std::string& path, int variant, int, int) override {
        saved.push_back(path);
        variants.push_back(variant);
        SetModCount(0);
        if (!succeed_)
            return 0;
        kelmu_test::WriteText(path, "written\n");
        return 1;
    }
    std::vector<std::string> saved;
    std::vector<int> variants;

private:
    bool succeed_;
};

} // namespace kelmu_test
