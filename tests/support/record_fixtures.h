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
