// Template matching over continuous synthetic data: 20 templates of 6 channels with 400-sample windows
// (1 s before and 3 s after P at 100 Hz) scanned over 10 minutes of 6-channel data at 100 Hz (one hour
// with KELMU_BENCH_MINUTES=60) in records of 60 s, each stacked over a grid of 5 steps per axis (1331
// location offsets). Reported: correlations per second and per core (one correlation: one lag of one
// channel), with one thread, with 8 and with all threads (the detections must be the same; the
// efficiency on 8 threads is the one-thread time over 8 times the 8-thread time; each the fastest of three
// runs, with the rewritten records in memory, /dev/shm, and once more for one and 8 threads in the
// temporary folder, where each rewritten record also waits for the disk), the correlation rows alone, and
// template-seconds of data per second. In the same run numpy/scipy's FFT correlation (scipy.signal.correlate,
// normalised by a moving window energy) of the same data, timed by itself in bench/match_locate_scipy.py, is
// printed beside ours.
//
// First, the correlation rows by themselves on one thread: 20 templates x 3 channels of 2 s windows over
// one hour at 100 Hz, against numpy's FFT correlation with each data channel's spectrum made once
// (bench/match_correlation_numpy.py), with the ratio of the two times.

#include "ae/match_locate.h"
#include "core/crand.h"
#include "core/text.h"
#include "formats/seg2.h"
#include "wave/wave_data.h"

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kChannels = 6;
constexpr int kTemplates = 20;
constexpr double kDt = 0.01;
constexpr int kRecordSamples = 6000; // one record of the scan, and the template length
constexpr float kVelocity = 7.0f;
constexpr double kSensors[kChannels][3] = {{11, 3, 3}, {-7, 2, 5}, {2, 14, 3},
                                           {1, -7, 2}, {3, 2, 14}, {0, 3, -7}};

struct Source {
    double x, y, z;
};

int Travel(const Source& s, int c) {
    const double dx = kSensors[c][0] - s.x, dy = kSensors[c][1] - s.y, dz = kSensors[c][2] - s.z;
    return static_cast<int>(std::lround(std::sqrt(dx * dx + dy * dy + dz * dz) / kVelocity / kDt));
}

float Wavelet(int shape, int c, int k) {
    if (k < 0)
        return 0.0f;
    return static_cast<float>(std::exp(-k / 60.0) *
                              std::sin(2 * std::numbers::pi * (3.0 + 0.7 * c + 0.37 * shape) * k * kDt + c));
}

std::unique_ptr<QZ_WaveDataSeg2> MakeTemplate(int t, const Source& s, KelmuRandom15& r) {
    auto tpl = std::make_unique<QZ_WaveDataSeg2>();
    tpl->CreateTraces(kChannels, kRecordSamples);
    for (int c = 0; c < kChannels; ++c) {
        QZ_WaveTrace& tr = *tpl->GetTrace(c);
        tr.GetHeader().SAMPLE_INTERVAL = kDt;
        tr.SetReceiverXyz(kSensors[c][0], kSensors[c][1], kSensors[c][2]);
        tr.SetSourceXyz(s.x, s.y, s.z);
        const int pick = 300 + Travel(s, c);
        tr.SetPickP(pick, 10.0f);
        tr.SetNote("loc_ind=" + std::to_string(c));
        for (int k = 0; k < kRecordSamples; ++k)
            tr.GetSamples()[k] =
                Wavelet(t, c, k - pick) + 0.02f * static_cast<float>(r.Next() / 16384.0 - 1.0);
    }
    SetHeaderText(tpl->GetFileHeader()->COMMENTS, "Template: M=6, x=" + std::to_string(s.x) +
                                                      ", y=" + std::to_string(s.y) +
                                                      ", z=" + std::to_string(s.z) + ", Mw=1.0");
    tpl->eventNumber = t;
    return tpl;
}

struct Data {
    TemplateSlots templates;
    std::vector<std::vector<float>> channels; // continuous data
};

Data MakeData(int samples) {
    Data d;
    KelmuRandom15 r(7);
    std::vector<Source> sources;
    for (int t = 0; t < kTemplates; ++t) {
        sources.push_back(
            {1.0 + (r.Next() % 200) / 100.0, 2.0 + (r.Next() % 200) / 100.0, 3.0 + (r.Next() % 200) / 100.0});
        d.templates.push_back(MakeTemplate(t, sources.back(), r));
    }
    d.channels.assign(kChannels, std::vector<float>(samples));
    for (auto& ch : d.channels)
        for (float& v : ch)
            v = 0.05f * static_cast<float>(r.Next() / 16384.0 - 1.0);
    // An event of every fifth template once a minute or so.
    for (int at = 2500, e = 0; at + kRecordSamples < samples; at += 6100, ++e) {
        const QZ_WaveData& tpl = *d.templates[(e * 5) % kTemplates];
        for (int c = 0; c < kChannels; ++c)
            for (int k = 0; k < kRecordSamples; ++k)
                d.channels[c][at + k] += 1.5f * tpl.GetTrace(c)->GetSample(k);
    }
    return d;
}

// Records of the scan: kRecordSamples each, stepping by what one record's lags cover.
int RecordStep(const MatchLocateParams& p) {
    return kRecordSamples - static_cast<int>((p.timeBeforeP + p.timeAfterP) / kDt) - 100;
}

struct RunResult {
    double seconds = 0;
    long long correlations = 0;
    std::vector<std::string> detections;
};

RunResult Scan(Data& d, MatchLocateParams p, int threads, const std::string& out) {
    omp_set_num_threads(threads);
    p.outputPath = out;
    QZ_MatchLocate m;
    m.AllocateRunArrays(*d.templates[0], p);
    const int samples = static_cast<int>(d.channels[0].size());
    const int step = RecordStep(p);
    RunResult result;
    QZ_WaveDataSeg2 record;
    record.CreateTraces(kChannels, kRecordSamples);
    for (int c = 0; c < kChannels; ++c) {
        record.GetTrace(c)->GetHeader().SAMPLE_INTERVAL = kDt;
        record.GetTrace(c)->SetReceiverXyz(kSensors[c][0], kSensors[c][1], kSensors[c][2]);
    }
    const auto start = std::chrono::steady_clock::now();
    int number = 0;
    for (int at = 0; at + kRecordSamples <= samples; at += step, ++number) {
        for (int c = 0; c < kChannels; ++c)
            std::copy_n(d.channels[c].begin() + at, kRecordSamples, record.GetTrace(c)->GetSamples());
        SetHeaderText(record.GetFileHeader()->COMMENTS, "");
        record.SetPathName(out + std::to_string(100000 + number) + ".sg2");
        record.eventNumber = number;
        m.MatchRecord(record, d.templates, kTemplates, p);
        for (const auto& t : d.templates) {
            int low = kRecordSamples, high = 0;
            for (int c = 0; c < kChannels; ++c) {
                low = std::min(low, t->GetTrace(c)->GetPickP());
                high = std::max(high, t->GetTrace(c)->GetPickP());
            }
            result.correlations += 1LL * (m.GetLagCount() - (high - low)) * kChannels; // the lags stacked
        }
        for (const MatchDetection& e : m.GetDetections())
            if (e.templateIndex >= 0)
                result.detections.push_back(std::to_string(number) + ":" + std::to_string(e.lag) + ":" +
                                            std::to_string(e.templateIndex) + ":" + std::to_string(e.CC));
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

// The fastest of kRuns scans for each thread count, the counts taking turns: the work is short, and the
// slower runs carry the machine's interruptions.
constexpr int kRuns = 3;

std::vector<RunResult> BestScans(Data& d, const MatchLocateParams& p, const std::vector<int>& threads,
                                 const std::string& out) {
    std::vector<RunResult> best(threads.size());
    for (int run = 0; run < kRuns; ++run)
        for (std::size_t i = 0; i < threads.size(); ++i) {
            RunResult r = Scan(d, p, threads[i], out);
            if (run == 0 || r.seconds < best[i].seconds)
                best[i] = std::move(r);
        }
    return best;
}

// Correlation rows of every template channel over whole channels, as the detector makes them: each
// channel's spectra made once, then every template window's row from them.
RunResult Rows(const std::vector<std::vector<float>>& channels, const std::vector<float>& windows,
               int templates, int w, int threads) {
    omp_set_num_threads(threads);
    const int nch = static_cast<int>(channels.size());
    const int samples = static_cast<int>(channels[0].size());
    const int lags = samples - w + 1;
    RunResult result;
    std::vector<float> rows(static_cast<std::size_t>(templates) * nch * lags);
    std::vector<CorrelationSpectra> spectra(static_cast<std::size_t>(nch));
    const auto start = std::chrono::steady_clock::now();
    for (int c = 0; c < nch; ++c)
        spectra[c].Build(channels[c].data(), samples, w, 0);
#pragma omp parallel for schedule(dynamic)
    for (int tc = 0; tc < templates * nch; ++tc)
        spectra[tc % nch].Row(windows.data() + static_cast<std::size_t>(tc) * w, 0, lags,
                              rows.data() + static_cast<std::size_t>(tc) * lags);
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.correlations = 1LL * lags * nch * templates;
    return result;
}

// Each template's window of each channel, template after template.
std::vector<float> Windows(const Data& d, const MatchLocateParams& p) {
    const int w = static_cast<int>((p.timeBeforeP + p.timeAfterP) / kDt);
    const int before = static_cast<int>(std::lround(p.timeBeforeP / kDt));
    std::vector<float> out;
    for (const auto& t : d.templates)
        for (int c = 0; c < kChannels; ++c)
            out.insert(out.end(), t->GetTrace(c)->GetSamples() + t->GetTrace(c)->GetPickP() - before,
                       t->GetTrace(c)->GetSamples() + t->GetTrace(c)->GetPickP() - before + w);
    return out;
}

// Times a numpy/scipy script (beside this source) on the same data; seconds and correlations, or false
// when it cannot run.
bool RunPython(const char* scriptName, const std::vector<std::vector<float>>& channels,
               const std::vector<float>& windows, int templates, int w, double& seconds,
               long long& correlations) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("kelmu_bench_match_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    {
        std::FILE* f = std::fopen((dir / "data.f32").c_str(), "wb");
        for (const auto& ch : channels)
            std::fwrite(ch.data(), sizeof(float), ch.size(), f);
        std::fclose(f);
        f = std::fopen((dir / "templates.f32").c_str(), "wb");
        std::fwrite(windows.data(), sizeof(float), windows.size(), f);
        std::fclose(f);
    }
    const std::string script = (std::filesystem::path(KELMU_BENCH_DIR) / scriptName).string();
    const std::string command = "/usr/bin/python3 '" + script + "' '" + dir.string() + "' " +
                                std::to_string(channels.size()) + " " + std::to_string(templates) + " " +
                                std::to_string(w) + " 2>/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    bool ok = false;
    if (pipe) {
        char line[256];
        while (std::fgets(line, sizeof line, pipe)) {
            if (std::sscanf(line, "seconds %lf", &seconds) == 1)
                ok = true;
            std::sscanf(line, "correlations %lld", &correlations);
        }
        ok = pclose(pipe) == 0 && ok;
    }
    std::filesystem::remove_all(dir);
    return ok;
}

// The row benchmark's data: 3 channels of an hour at 100 Hz, noise with events, and 20 templates of 2 s
// windows cut from the events.
void RowBenchmark() {
    constexpr int kRowChannels = 3, kRowTemplates = 20, kW = 200, kSamplesPerChannel = 60 * 60 * 100;
    KelmuRandom15 r(11);
    std::vector<std::vector<float>> channels(kRowChannels, std::vector<float>(kSamplesPerChannel));
    for (auto& ch : channels)
        for (float& v : ch)
            v = 0.05f * static_cast<float>(r.Next() / 16384.0 - 1.0);
    std::vector<float> windows;
    for (int t = 0; t < kRowTemplates; ++t) {
        const int at = 5000 + t * 17000;
        for (int c = 0; c < kRowChannels; ++c) {
            for (int k = 0; k < 1500; ++k)
                channels[c][at + k] += 1.5f * Wavelet(t, c, k);
            windows.insert(windows.end(), channels[c].begin() + at - 50, channels[c].begin() + at - 50 + kW);
        }
    }
    std::printf(
        "Correlation rows: %d templates x %d channels, %d-sample windows, 60 min at 100 Hz, one thread\n",
        kRowTemplates, kRowChannels, kW);
    const RunResult ours = Rows(channels, windows, kRowTemplates, kW, 1);
    std::printf("  ours (record spectra once, overlap-save)  %8.3f s\n", ours.seconds);
    double seconds = 0;
    long long correlations = 0;
    if (RunPython("match_correlation_numpy.py", channels, windows, kRowTemplates, kW, seconds,
                  correlations)) {
        std::printf("  numpy (data spectrum once)                %8.3f s\n", seconds);
        std::printf("  ratio ours / numpy: %.2f\n\n", ours.seconds / seconds);
    } else {
        std::printf("  numpy could not run (/usr/bin/python3 with numpy)\n\n");
    }
}

void Report(const char* what, const RunResult& r, int threads, int dataSeconds) {
    const double perSecond = r.correlations / r.seconds;
    std::printf("  %-34s %8.3f s  %10.3e corr/s  %10.3e corr/s/core  %10.3e template-s/s\n", what, r.seconds,
                perSecond, perSecond / threads, static_cast<double>(kTemplates) * dataSeconds / r.seconds);
}

} // namespace

int main() {
    const char* env = std::getenv("KELMU_BENCH_MINUTES");
    const int minutes = env ? std::max(1, std::atoi(env)) : 10;
    const int samples = minutes * 60 * 100;
    MatchLocateParams p;
    SetMatchLocateDefaults(p);
    p.lowerCorner = p.upperCorner = 0.0f;
    p.intereventTime = 5.0f;
    p.outputFlag = 0;
    // The rewritten records go to memory where the system has a memory folder, so that the scaling is the
    // detector's; the same scans into the temporary folder add the disk's flush of every rewritten record.
    const std::string tag = "kelmu_bench_match_out_" + std::to_string(getpid());
    const auto disk = std::filesystem::temp_directory_path() / tag;
    const bool inMemory = std::filesystem::is_directory("/dev/shm");
    const auto memory = inMemory ? std::filesystem::path("/dev/shm") / tag : disk;
    for (const auto& folder : {disk, memory})
        std::filesystem::create_directories(folder);
    const int all = omp_get_max_threads();
    RowBenchmark();
    Data d = MakeData(samples);
    std::printf(
        "Template matching: %d templates x %d channels, %d-sample windows, %d min at 100 Hz, "
        "grid %d per axis (%d offsets), records of %d samples; best of %d runs, records written to %s\n",
        kTemplates, kChannels, static_cast<int>((p.timeBeforeP + p.timeAfterP) / kDt), minutes, p.gridX,
        (2 * p.gridX + 1) * (2 * p.gridY + 1) * (2 * p.gridZ + 1), kRecordSamples, kRuns,
        inMemory ? "memory (/dev/shm)" : "the temporary folder");
    const int some = std::min(8, all);
    const std::vector<RunResult> scans = BestScans(d, p, {1, some, all}, memory.string() + "/");
    const RunResult &serial = scans[0], &eight = scans[1], &parallel = scans[2];
    Report("detector, one thread", serial, 1, minutes * 60);
    Report(("detector, " + std::to_string(some) + " threads").c_str(), eight, some, minutes * 60);
    Report(("detector, " + std::to_string(all) + " threads").c_str(), parallel, all, minutes * 60);
    std::printf("  efficiency on %d threads: %.2f, on %d: %.2f\n", some,
                serial.seconds / (some * eight.seconds), all, serial.seconds / (all * parallel.seconds));
    bool same = serial.detections == parallel.detections && serial.detections == eight.detections;
    if (inMemory) {
        const std::vector<RunResult> onDisk = BestScans(d, p, {1, some}, disk.string() + "/");
        std::printf("  records written to %s: one thread %.3f s, %d threads %.3f s, efficiency %.2f\n",
                    disk.parent_path().c_str(), onDisk[0].seconds, some, onDisk[1].seconds,
                    onDisk[0].seconds / (some * onDisk[1].seconds));
        same = same && onDisk[0].detections == serial.detections && onDisk[1].detections == serial.detections;
    }
    std::printf("  detections: %zu, the same with one, %d and all threads: %s\n", serial.detections.size(),
                some, same ? "yes" : "NO");
    const int w = static_cast<int>((p.timeBeforeP + p.timeAfterP) / kDt);
    const std::vector<float> windows = Windows(d, p);
    const RunResult rows1 = Rows(d.channels, windows, kTemplates, w, 1);
    Report("correlation rows, one thread", rows1, 1, minutes * 60);
    const RunResult rowsAll = Rows(d.channels, windows, kTemplates, w, all);
    Report(("correlation rows, " + std::to_string(all) + " threads").c_str(), rowsAll, all, minutes * 60);
    double seconds = 0;
    long long correlations = 0;
    if (RunPython("match_locate_scipy.py", d.channels, windows, kTemplates, w, seconds, correlations))
        Report("scipy.signal.correlate (FFT)", RunResult{seconds, correlations, {}}, 1, minutes * 60);
    else
        std::printf("  scipy could not run (/usr/bin/python3 with numpy and scipy)\n");
    std::printf("  anchor: a matched-filter package, about 3.4e6 template-seconds of data per second\n");
    for (const auto& folder : {disk, memory})
        std::filesystem::remove_all(folder);
    omp_set_num_threads(all);
    return 0;
}
