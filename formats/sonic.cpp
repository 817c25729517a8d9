// Borehole sonic logs.
//
// ".hed" header (little-endian, packed)
//   offset size field
//   0      8    system name, holding "parus-4"
//   8      1    mode character
//   9      2    int16 samples per waveform
//   11     2    int16 depth step, cm
//   13     2    int16 sample interval, us
//   15     4    int32 start depth, cm
//   19     4    int32 end depth, cm
// ".WFM" data: level L at L x ((2 x samples + 2) x 6 + 12): int32 depth (cm), 8 unused bytes, then per
// pair an int16 channel number and its int16 samples.
//
// ".org" file: text fields
//   0 14 system ("SONIC LOG")   14 8 date   22 6 time   28 3 hole   31 1 mode   32 4 samples
//   36 1 interval (us)   37 2 unit   39 3 delay (us)   42 2 depth step   44 2 its unit ("cm", else m)
//   46 4 direction   50 6 start depth (m)   56 6 end depth (m)   512 + 32 x i: 7-character name of pair i
// Data: level L at 512 + L x (512 + 2 x pairs x samples), a 512-byte level head, then pair after pair
// of int16 samples (pairs: 4 in mode 3, else 2).

#include "formats/sonic.h"

#include "core/byte_order.h"
#include "core/paths.h"
#include "core/text.h"
#include "formats/reader_kit.h"
#include "formats/seg2.h"
#include "formats/text_wave.h"
#include "formats/trace_commit.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

constexpr int kHedPairs = 6;
const char* const kHedPairNames[kHedPairs] = {"T1-->R1", "T1-->R2", "T1-->R3",
                                              "T2-->R1", "T2-->R2", "T2-->R3"};

std::string Text(const unsigned char* b, std::size_t width) {
    return std::string(reinterpret_cast<const char*>(b), width);
}

// The fixed field up to its first zero byte.
std::string FieldText(const unsigned char* b, std::size_t width) {
    const std::string t = Text(b, width);
    return t.substr(0, t.find('\0'));
}

void Line(std::string& text, const char* name, const std::string& value) {
    text += std::string(name) + ":\t" + value + "\r\n";
}

int CheckedPairs(const SonicLogHeader& header, const SonicExtraction& e) {
    int n = 0;
    for (int i = 0; i < 6 && i < static_cast<int>(header.pairNames.size()); ++i)
        n += e.pairs[static_cast<std::size_t>(i)] ? 1 : 0;
    return n;
}

// The level indices the walk reaches, from the start depth while below the end depth; a level index
// counts from the header's start depth in either direction. Rounding: a level a hair below a whole
// step (0.1 m steps in floating point) is that whole step.
std::vector<std::pair<std::int64_t, double>> Levels(const SonicLogHeader& header, const SonicExtraction& e) {
    std::vector<std::pair<std::int64_t, double>> levels;
    const double stride = e.skip * header.depthStep;
    for (std::int64_t k = 0;; ++k) {
        const double d = e.startDepth + static_cast<double>(k) * stride;
        if (!(d < e.endDepth - 1e-9) || levels.size() > static_cast<std::size_t>(kMaxTraces))
            break;
        levels.emplace_back(
            static_cast<std::int64_t>(std::fabs(d - header.startDepth) / header.depthStep + 1e-6), d);
    }
    return levels;
}

bool UsableRequest(const SonicLogHeader& header, const SonicExtraction& e) {
    return header.depthStep > 0.0 && e.skip > 0 && header.samples > 0 && CheckedPairs(header, e) > 0 &&
           CountSonicTraces(header, e) <= kMaxTraces;
}

std::unique_ptr<QZ_WaveTrace> Waveform(const SonicLogHeader& header, const unsigned char* v, double depth) {
    auto t = NewSampleTrace(header.samples);
    TraceHeader& th = t->GetHeader();
    th.RECEIVER_LOCATION[2] = depth;
    th.SAMPLE_INTERVAL = header.intervalUs;
    th.DELAY = header.delayUs;
    th.STACK = 1;
    th.DESCALING_FACTOR = 0.001;
    for (int j = 0; j < header.samples; ++j)
        t->GetSamples()[j] = static_cast<float>(static_cast<std::int16_t>(LoadLE16(v + 2 * j)) * 0.1);
    t->UpdateRange(false);
    return t;
}

void StartRecord(const SonicLogHeader& header, QZ_WaveData& out) {
    out.Clear(false);
    FileHeader f{};
    SetHeaderText(f.ACQUISITION_DATE, header.date);
    SetHeaderText(f.ACQUISITION_TIME, header.time);
    SetHeaderText(f.idCode, header.hole);
    SetHeaderText(f.TIMEUNITS, "Time (usec)");
    out.SetFileHeader(f);
}

template <class Walk>
int Extract(const std::string& dataPath, const SonicLogHeader& header, QZ_WaveData& out, Walk&& walk) {
    out.Clear(false);
    ByteSource data;
    if (!data.OpenFile(dataPath))
        return 0;
    try {
        StartRecord(header, out);
        walk(data);
    } catch (const std::bad_alloc&) {
        out.Clear(false);
        return 0;
    }
    if (out.GetTraceCount() == 0)
        return 0;
    return 1;
}

} // namespace

int ReadHedFile(const std::string& path, SonicLogHeader& header) {
    ByteSource s;
    unsigned char b[23];
    if (!s.OpenFile(path) || !s.ReadAt(0, b, sizeof b) || Text(b, 8).find("parus-4") == std::string::npos)
        return 0;
    SonicLogHeader h;
    h.org = false;
    h.mode = b[8];
    h.samples = static_cast<std::int16_t>(LoadLE16(b + 9));
    const int stepCm = static_cast<std::int16_t>(LoadLE16(b + 11));
    h.intervalUs = static_cast<std::int16_t>(LoadLE16(b + 13));
    h.depthStep = stepCm * 0.01;
    h.startDepth = static_cast<std::int32_t>(LoadLE32(b + 15)) * 0.01;
    h.endDepth = static_cast<std::int32_t>(LoadLE32(b + 19)) * 0.01;
    Line(h.text, "System", Text(b, 8));
    Line(h.text, "Mode", Text(b + 8, 1));
    Line(h.text, "Samples", std::to_string(h.samples));
    Line(h.text, "Step H", std::to_string(stepCm) + "cm");
    Line(h.text, "S.Intv.", std::to_string(static_cast<int>(h.intervalUs)) + "us");
    Line(h.text, "S.Depth", Format("%7.2fM", h.startDepth));
    Line(h.text, "E.Depth", Format("%7.2fM", h.endDepth));
    h.pairNames.assign(kHedPairNames, kHedPairNames + kHedPairs);
    header = std::move(h);
    return 1;
}

int ReadOrgFile(const std::string& path, SonicLogHeader& header) {
    ByteSource s;
    unsigned char b[62];
    if (!s.OpenFile(path) || !s.ReadAt(0, b, sizeof b) || Text(b, 14).find("SONIC LOG") == std::string::npos)
        return 0;
    SonicLogHeader h;
    h.org = true;
    struct Field {
        const char* name;
        std::size_t at, width;
    };
    static const Field kFields[] = {
        {"System", 0, 14},  {"Date", 14, 8},    {"Time", 22, 6},    {"Hole", 28, 3},   {"Mode", 31, 1},
        {"Samples", 32, 4}, {"Interv.", 36, 1}, {"Unit", 37, 2},    {"Delay", 39, 3},  {"dH", 42, 2},
        {"Unit_dH", 44, 2}, {"Dir", 46, 4},     {"S.Depth", 50, 6}, {"E.Depth", 56, 6}};
    for (const Field& f : kFields)
        Line(h.text, f.name, FieldText(b + f.at, f.width));
    auto number = [&](std::size_t at, std::size_t width) {
        return std::strtod(FieldText(b + at, width).c_str(), nullptr);
    };
    h.date = FieldText(b + 14, 8);
    h.time = FieldText(b + 22, 6);
    h.hole = FieldText(b + 28, 3);
    h.mode = static_cast<int>(number(31, 1));
    h.samples = static_cast<int>(number(32, 4));
    h.intervalUs = static_cast<int>(number(36, 1));
    h.delayUs = static_cast<int>(number(39, 3));
    h.depthStep = number(42, 2);
    if (FieldText(b + 44, 2).find("cm") != std::string::npos)
        h.depthStep *= 0.01;
    h.startDepth = number(50, 6);
    h.endDepth = number(56, 6);
    const int pairs = h.mode == 3 ? 4 : 2;
    for (int i = 0; i < pairs; ++i) {
        unsigned char name[7] = {};
        s.ReadAt(512 + 32 * static_cast<std::uint64_t>(i), name, sizeof name); // a short file leaves it empty
        h.pairNames.push_back(FieldText(name, sizeof name));
    }
    header = std::move(h);
    return 1;
}

SonicExtraction ExtractionFromHeader(const SonicLogHeader& header) {
    SonicExtraction e;
    e.startDepth = std::min(header.startDepth, header.endDepth);
    e.endDepth = std::max(header.startDepth, header.endDepth);
    return e;
}

int CountSonicTraces(const SonicLogHeader& header, const SonicExtraction& e) {
    if (!(header.depthStep > 0.0) || e.skip < 1)
        return 0;
    const double n =
        std::fabs(e.endDepth - e.startDepth) * CheckedPairs(header, e) / header.depthStep / e.skip;
    return n < 1e9 ? static_cast<int>(n + 1e-6) : 1000000000;
}

std::string SonicWaveformPath(const std::string& hedPath) {
    return ReplaceExtension(hedPath, "WFM");
}

int ExtractOrg(const std::string& path, const SonicLogHeader& header, const SonicExtraction& e,
               QZ_WaveData& out) {
    out.Clear(false);
    if (!UsableRequest(header, e))
        return 0;
    const auto pairs = static_cast<std::uint64_t>(header.pairNames.size());
    const auto samples = static_cast<std::uint64_t>(header.samples);
    return Extract(path, header, out, [&](const ByteSource& data) {
        std::vector<unsigned char> level(static_cast<std::size_t>(2 * pairs * samples));
        for (const auto& [index, depth] : Levels(header, e)) {
            const std::uint64_t at =
                512 + static_cast<std::uint64_t>(index) * (512 + 2 * pairs * samples) + 512;
            if (!data.ReadAt(at, level.data(), level.size()))
                continue; // past the end of the data
            for (std::size_t i = 0; i < pairs; ++i) {
                if (!e.pairs[i])
                    continue;
                auto t = Waveform(header, level.data() + 2 * samples * i, depth);
                t->GetHeader().CHANNEL_NUMBER = static_cast<std::uint16_t>(out.GetTraceCount() + 1);
                if (!out.AddTrace(std::move(t)))
                    return;
            }
        }
    });
}

int ExtractHed(const std::string& path, const SonicLogHeader& header, const SonicExtraction& e,
               QZ_WaveData& out) {
    out.Clear(false);
    if (!UsableRequest(header, e))
        return 0;
    const auto samples = static_cast<std::uint64_t>(header.samples);
    const std::uint64_t pairBytes = 2 * samples + 2;
    const std::uint64_t levelBytes = pairBytes * kHedPairs + 12;
    return Extract(SonicWaveformPath(path), header, out, [&](const ByteSource& data) {
        std::vector<unsigned char> level(static_cast<std::size_t>(levelBytes));
        for (const auto& [index, depth] : Levels(header, e)) {
            (void)depth;
            if (!data.ReadAt(static_cast<std::uint64_t>(index) * levelBytes, level.data(), level.size()))
                continue;
            const double levelDepth = static_cast<std::int32_t>(LoadLE32(level.data())) * 0.01;
            for (std::size_t i = 0; i < kHedPairs; ++i) {
                if (!e.pairs[i])
                    continue;
                const unsigned char* p = level.data() + 12 + pairBytes * i;
                auto t = Waveform(header, p + 2, levelDepth);
                t->GetHeader().CHANNEL_NUMBER = LoadLE16(p);
                if (!out.AddTrace(std::move(t)))
                    return;
            }
        }
    });
}

int SaveSonicLog(const std::string& sourcePath, const SonicLogHeader& header,
                 const SonicExtraction& extraction, const std::string& outputPath) {
    QZ_WaveData record;
    const int extracted = EndsWithNoCase(sourcePath, "ORG")
                              ? ExtractOrg(sourcePath, header, extraction, record)
                              : ExtractHed(sourcePath, header, extraction, record);
    if (!extracted)
        return 0;
    // The importer offers SEG-2 and text: a name ending in "txt" is the TXT-TAB table, any other SEG-2
    // in float samples (the log's tenths stay exact).
    const int written = EndsWithNoCase(outputPath, "txt")
                            ? WriteTxtTabFile(outputPath, record.GetFileHeader(), record.GetTraceList(), 0, 0)
                            : SaveSeg2(record, outputPath, 0, 0, 4);
    return written ? 1 : 0;
}
