#pragma once
// Event files and continuous records of the three kinds the event classifier tells apart, for the
// jobs that sort or cut records by it (automatic marking, continuous records cut into events).

#include "formats/seg2.h"
#include "wave/wave_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace kelmu_test {

// The class ClassifyEvent (0, 2.0, 5.0) gives.
enum class EventKind { Signal = 1, Ordinary = 0, Uniform = 2 };

// A ripple of 20 on every trace; a burst of 1000 over samples early .. early + 49 makes the window at
// 0 strong, one over late .. late + 49 keeps the middle of the record from looking flat. Both give a
// signal, late alone an ordinary record, neither a uniform one. early must lie after the first eighth
// of the traces and within the classifier's window (2.0 in the sample interval's unit), late after it.
inline void FillEventKind(QZ_WaveData& r, EventKind kind, int early, int late) {
    for (int t = 0; t < r.GetTraceCount(); ++t) {
        float* x = r.GetTraceSamples(t);
        const int n = r.GetTraceSampleCount(t);
        for (int j = 0; j < n; ++j) {
            float v = std::round(20.0f * static_cast<float>(std::sin(j * 0.7 + t)));
            const bool inEarly = j >= early && j < early + 50;
            const bool inLate = j >= late && j < late + 50;
            if ((kind == EventKind::Signal && inEarly) || (kind != EventKind::Uniform && inLate))
                v += 1000.0f;
            x[j] = v;
        }
    }
}

// An event file of 8 traces of 1000 samples at 0.01 (the classifier's window is 200 samples).
inline void WriteEventKind(const std::string& path, EventKind kind) {
    QZ_WaveDataSeg2 r;
    ASSERT_TRUE(r.CreateTraces(8, 1000));
    for (int t = 0; t < 8; ++t) {
        r.GetTraceHeader(t).SAMPLE_INTERVAL = 0.01;
        r.GetTraceHeader(t).DESCALING_FACTOR = 1.0;
    }
    FillEventKind(r, kind, 150, 600);
    ASSERT_EQ(SaveSeg2(r, path, 0, 0, 1), 1);
}

// A continuous record folder + "run.lng" of 8 channels of 16-bit samples, one window of 4096 samples
// (the long-record reader's first window) for each kind, at 0.0025 (the classifier's window is 800
// samples), with its SEG-2 companion "run.sg2". The record's path.
inline std::string WriteContinuousRecord(const std::string& folder, const std::vector<EventKind>& windows) {
    constexpr int kWindow = 4096;
    const std::size_t n = kWindow * windows.size();
    QZ_WaveDataSeg2 companion;
    EXPECT_TRUE(companion.CreateTraces(8, 4));
    for (int t = 0; t < 8; ++t)
        companion.GetTraceHeader(t).SAMPLE_INTERVAL = 0.0025;
    EXPECT_EQ(SaveSeg2(companion, folder + "run.sg2", 0, 0, 1), 1);
    QZ_WaveDataSeg2 window;
    EXPECT_TRUE(window.CreateTraces(8, kWindow));
    std::vector<unsigned char> bytes(8 * n * 2);
    for (std::size_t k = 0; k < windows.size(); ++k) {
        FillEventKind(window, windows[k], 600, 2500);
        for (int t = 0; t < 8; ++t)
            for (int j = 0; j < kWindow; ++j) {
                const auto v =
                    static_cast<std::uint16_t>(static_cast<std::int16_t>(window.GetTraceSamples(t)[j]));
                const std::size_t at =
                    2 * (static_cast<std::size_t>(t) * n + k * kWindow + static_cast<std::size_t>(j));
                bytes[at] = static_cast<unsigned char>(v & 0xff);
                bytes[at + 1] = static_cast<unsigned char>(v >> 8);
            }
    }
    std::ofstream(folder + "run.lng", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return folder + "run.lng";
}

} // namespace kelmu_test
