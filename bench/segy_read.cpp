// ReadSegyFile of 8192 traces of 1000 samples (big-endian, IEEE and IBM floats) against segyio's C library
// reading the same file in the same run: every trace header, every trace, converted to native floats; each
// side the best of five runs. The files are written once by segyio into the temporary folder and removed
// afterwards.

#include "formats/segy.h"

#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <segyio/segy.h>

namespace {

constexpr int kTraces = 8192;
constexpr int kSamples = 1000;
constexpr int kIntervalUs = 2000;

// The format code is part of the name, so the IEEE and IBM files exist side by side and main can
// rebuild each path from the code alone.
std::string PathOf(int format) {
    return (std::filesystem::temp_directory_path() /
            ("kelmu_bench_segy_" + std::to_string(format) + ".sgy"))
        .string();
}

// Writes one complete file through segyio and stops at the first header or trace that fails; the
// handle is closed either way.
bool Write(const std::string& path, int format) {
    segy_file* fp = segy_open(path.c_str(), "w+b");
    if (!fp)
        return false;
    char text[SEGY_TEXT_HEADER_SIZE + 1];
    std::memset(text, ' ', SEGY_TEXT_HEADER_SIZE);
    text[SEGY_TEXT_HEADER_SIZE] = '\0';
    char bin[SEGY_BINARY_HEADER_SIZE] = {};
    segy_set_bfield(bin, SEGY_BIN_INTERVAL, kIntervalUs);
    segy_set_bfield(bin, SEGY_BIN_SAMPLES, kSamples);
    segy_set_bfield(bin, SEGY_BIN_FORMAT, format);
    bool ok = segy_write_textheader(fp, 0, text) == SEGY_OK && segy_write_binheader(fp, bin) == SEGY_OK;
    // Both offsets follow from the headers: the first trace starts after the 3200-byte text and
    // 400-byte binary headers, at 3600, and bsize is the sample bytes alone, 1000 * 4 = 4000,
    // without the 240-byte trace header.
    const long trace0 = segy_trace0(bin);
    const int bsize = segy_trsize(format, kSamples);
    std::vector<float> x(kSamples);
    for (int t = 0; ok && t < kTraces; ++t) {
        char h[SEGY_TRACE_HEADER_SIZE] = {};
        segy_set_field(h, SEGY_TR_SAMPLE_COUNT, kSamples);
        segy_set_field(h, SEGY_TR_SAMPLE_INTER, kIntervalUs);
        // The samples are computed afresh for every trace because segy_from_native below converts
        // x in place, leaving file-format bytes in it.
        for (int i = 0; i < kSamples; ++i)
            x[i] = static_cast<float>(1000.0 * std::sin(0.013 * i + 0.7 * t) * std::exp(-0.002 * i) + 0.37 * t);
        segy_from_native(format, kSamples, x.data());
        ok = segy_write_traceheader(fp, t, h, trace0, bsize) == SEGY_OK &&
             segy_writetrace(fp, t, x.data(), trace0, bsize) == SEGY_OK;
    }
    segy_close(fp);
    return ok;
}

// Writes the file on the first request for a format and afterwards returns the stored path. The
// entry is added even when Write fails, so the attempt is not repeated. References into a std::map
// stay valid as other formats are added.
const std::string& File(int format) {
    static std::map<int, std::string> made;
    auto it = made.find(format);
    if (it == made.end()) {
        const std::string path = PathOf(format);
        if (!Write(path, format))
            std::fprintf(stderr, "could not write %s\n", path.c_str());
        it = made.emplace(format, path).first;
    }
    return it->second;
}

void BM_ReadSegyFile(benchmark::State& state) {
    // The first call may write the file; this happens before the loop and is not timed.
    const std::string& path = File(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        QZ_WaveDataSegY record;
        if (!ReadSegyFile(path, record) || record.GetTraceCount() != kTraces)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(record.GetTrace(0));
    }
}

void BM_Segyio(benchmark::State& state) {
    const std::string& path = File(static_cast<int>(state.range(0)));
    std::vector<char> header(SEGY_TRACE_HEADER_SIZE);
    for (auto _ : state) {
        segy_file* fp = segy_open(path.c_str(), "rb");
        char bin[SEGY_BINARY_HEADER_SIZE];
        if (!fp || segy_binheader(fp, bin) != SEGY_OK) {
            // SkipWithError does not end a range-based loop by itself; the break below does, and
            // it keeps the closed or null handle and the unread header out of the calls that
            // follow.
            state.SkipWithError("segyio could not open the file");
            if (fp)
                segy_close(fp);
            break;
        }
        const int format = segy_format(bin);
        const int samples = segy_samples(bin);
        const long trace0 = segy_trace0(bin);
        const int bsize = segy_trsize(format, samples);
        int traces = 0;
        // The count comes from the file size: (34737680 - 3600) / (240 + 4000) = 8192 traces.
        segy_traces(fp, &traces, trace0, bsize);
        // Each trace in a buffer of its own, as a reader keeping the traces has them.
        std::vector<std::vector<float>> data(static_cast<std::size_t>(traces));
        for (int t = 0; t < traces; ++t) {
            // The allocation is inside the timed loop on purpose of the comparison: samples are
            // read straight into the trace's own buffer and converted there, while the one header
            // buffer is overwritten by each trace.
            data[t].resize(static_cast<std::size_t>(samples));
            segy_traceheader(fp, t, header.data(), trace0, bsize);
            segy_readtrace(fp, t, data[t].data(), trace0, bsize);
            segy_to_native(format, samples, data[t].data());
        }
        segy_close(fp);
        benchmark::DoNotOptimize(data.data());
    }
}

// Apply wants a function returning nothing, hence the lambda around BestOf. Each of the five
// repetitions runs for at least 0.3 seconds.
BENCHMARK(BM_Segyio)->Arg(SEGY_IEEE_FLOAT_4_BYTE)->Arg(SEGY_IBM_FLOAT_4_BYTE)->Unit(benchmark::kMillisecond)->Apply(
    [](benchmark::internal::Benchmark* b) { BestOf(b->MinTime(0.3)); });
BENCHMARK(BM_ReadSegyFile)->Arg(SEGY_IEEE_FLOAT_4_BYTE)->Arg(SEGY_IBM_FLOAT_4_BYTE)->Unit(benchmark::kMillisecond)->Apply(
    [](benchmark::internal::Benchmark* b) { BestOf(b->MinTime(0.3)); });

} // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    // Unknown arguments end the program before any benchmark has run, so there are no files to
    // remove yet.
    if (!RunWithRatios(argc, argv, reporter))
        return 1;
    std::printf("\nReadSegyFile / segyio, %d traces of %d samples:\n", kTraces, kSamples);
    for (const auto& [format, name] : {std::pair{SEGY_IEEE_FLOAT_4_BYTE, "IEEE"}, {SEGY_IBM_FLOAT_4_BYTE, "IBM"}})
        if (const double r = reporter.Ratio("BM_ReadSegyFile/" + std::to_string(format),
                                            "BM_Segyio/" + std::to_string(format));
            r > 0)
            std::printf("  %-5s %.2f\n", name, r);
    std::error_code ec;
    for (int format : {SEGY_IEEE_FLOAT_4_BYTE, SEGY_IBM_FLOAT_4_BYTE})
        std::filesystem::remove(PathOf(format), ec);
    return 0;
}
