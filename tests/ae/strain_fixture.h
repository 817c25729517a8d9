#pragma once
// Small synthetic records for the strain and magnitude tests: stations with three-component traces.

#include "wave/sac_header.h"
#include "wave/station.h"
#include "wave/wave_data.h"
#include "wave/wave_trace.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace strain_test {

// Adds a used station with the given traces (channel names such as "HHE"), each n samples of
// sample(component, i) with the unit, descale 1 and a SAC header (delta, b 0). Returns the station.
inline CStationObj* AddStation(QZ_WaveData& record, const std::string& code, float distance, float azimuth,
                               const std::vector<std::string>& channels, int n, double delta,
                               const std::string& unit, const std::function<float(int, int)>& sample) {
    auto s = std::make_unique<CStationObj>("XX", code);
    s->distance = distance;
    s->azimuth = azimuth;
    s->marked = 1;
    CStationObj* station = record.AddStation(std::move(s));
    for (int c = 0; c < static_cast<int>(channels.size()); ++c) {
        auto t = std::make_unique<QZ_WaveTrace>(n);
        t->SetSampleInterval(delta);
        t->SetDescale(1.0);
        std::strncpy(t->GetHeader().UNIT, unit.c_str(), sizeof t->GetHeader().UNIT - 1);
        std::strncpy(t->GetHeader().CHANNEL_NAME, channels[c].c_str(),
                     sizeof t->GetHeader().CHANNEL_NAME - 1);
        for (int i = 0; i < n; ++i)
            t->GetSamples()[i] = sample(c, i);
        SacHeader h = InitSacHeader(static_cast<float>(delta), n, 0.0f);
        std::memset(h.kstnm, ' ', 8);
        std::memcpy(h.kstnm, code.c_str(), std::min<std::size_t>(8, code.size()));
        std::memset(h.kcmpnm, ' ', 8);
        std::memcpy(h.kcmpnm, channels[c].c_str(), std::min<std::size_t>(8, channels[c].size()));
        t->SetSacHeader(h);
        t->SetStation(station);
        record.AddTrace(std::move(t));
    }
    return station;
}

// Copies of every trace's samples, to check that an analysis gives them back bit for bit.
inline std::vector<std::vector<float>> Samples(const QZ_WaveData& record) {
    std::vector<std::vector<float>> out;
    for (int i = 0; i < record.GetTraceCount(); ++i) {
        const QZ_WaveTrace* t = record.GetTrace(i);
        out.emplace_back(t->GetSamples(), t->GetSamples() + t->GetSampleCount());
    }
    return out;
}

} // namespace strain_test
