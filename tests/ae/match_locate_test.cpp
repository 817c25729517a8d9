#include "ae/match_locate.h"

#include "core/crand.h"
#include "core/text.h"
#include "core/text_scan.h"
#include "formats/format_parts.h"
#include "formats/sac_set.h"
#include "formats/seg2.h"
#include "support/support.h"
#include "tables/multi_var.h"
#include "wave/wave_data.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

using kelmu_test::DataPath;
using kelmu_test::ReadText;
using kelmu_test::TempFolder;

namespace {

constexpr double kDt = 0.01;
constexpr int kSamples = 2000;
constexpr float kVelocity = 7.0f;
constexpr int kChannels = 6;

struct Vec {
    double x, y, z;
};
Vec operator+(Vec a, Vec b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec operator-(Vec a, Vec b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
double Norm(Vec a) {
    return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}

// Six sensors around the template source, at different distances so that the picks differ.
const Vec kSource = {1.0, 2.0, 3.0};
const Vec kSensors[kChannels] = {{11.0, 3.0, 3.0}, {-7.0, 2.0, 5.0}, {2.0, 14.0, 3.0},
                                 {1.0, -7.0, 2.0}, {3.0, 2.0, 14.0}, {0.0, 3.0, -7.0}};

int TravelSamples(Vec source, int c) {
    return static_cast<int>(std::floor(Norm(kSensors[c] - source) / kVelocity / kDt + 0.5));
}

// A distinct decaying wavelet per channel from its onset on.
float Wavelet(int c, int k) {
    if (k < 0)
        return 0.0f;
    return static_cast<float>(std::exp(-k / 40.0) *
                              std::sin(2 * std::numbers::pi * (4.0 + 1.3 * c) * k * kDt + 0.3 * c));
}

std::vector<float> Noise(std::uint32_t seed, int n, float amplitude) {
    KelmuRandom15 r(seed);
    std::vector<float> out(n);
    for (float& v : out)
        v = amplitude * static_cast<float>(r.Next() / 16384.0 - 1.0);
    return out;
}

// Template channel c: noise and the wavelet at its P pick (100 samples + travel time).
std::unique_ptr<QZ_WaveDataSeg2> MakeTemplate(Vec source, int located, const std::vector<int>& locIndex,
                                              float mw, int eventNumber, std::uint32_t seed = 1,
                                              int shape = 0) {
    auto t = std::make_unique<QZ_WaveDataSeg2>();
    EXPECT_EQ(t->CreateTraces(kChannels, kSamples), 1);
    for (int c = 0; c < kChannels; ++c) {
        QZ_WaveTrace& tr = *t->GetTrace(c);
        TraceHeader& h = tr.GetHeader();
        h.SAMPLE_INTERVAL = kDt;
        tr.SetReceiverXyz(kSensors[c].x, kSensors[c].y, kSensors[c].z);
        tr.SetSourceXyz(source.x, source.y, source.z);
        const int pick = 100 + TravelSamples(source, c);
        tr.SetPickP(pick, 10.0f);
        tr.SetPolarity(c % 2 ? -1 : 1);
        if (locIndex[c] >= 0)
            tr.SetNote(Format("P onset, loc_ind=%d", locIndex[c]));
        const std::vector<float> noise = Noise(seed * 100 + c, kSamples, 0.02f);
        for (int k = 0; k < kSamples; ++k)
            tr.GetSamples()[k] = noise[k] + Wavelet(c + kChannels * shape, k - pick);
        tr.UpdateRange(false);
    }
    FileHeader* fh = t->GetFileHeader();
    SetHeaderText(fh->COMMENTS, Format("Template: M=%d, t0=0.0000, x=%.4f, y=%.4f, z=%.4f, Mw=%.2f", located,
                                       source.x, source.y, source.z, mw));
    SetHeaderText(fh->ACQUISITION_DATE, "2024/05/06");
    SetHeaderText(fh->ACQUISITION_TIME, "07:08:09");
    t->eventNumber = eventNumber;
    return t;
}

std::vector<int> AllLocated() {
    return {0, 1, 2, 3, 4, 5};
}

// An empty record of the template layout with a little noise.
std::unique_ptr<QZ_WaveDataSeg2> MakeRecord(int samples = kSamples, int channels = kChannels) {
    auto r = std::make_unique<QZ_WaveDataSeg2>();
    EXPECT_EQ(r->CreateTraces(channels, samples), 1);
    for (int c = 0; c < channels; ++c) {
        QZ_WaveTrace& tr = *r->GetTrace(c);
        tr.GetHeader().SAMPLE_INTERVAL = kDt;
        tr.SetReceiverXyz(kSensors[c % kChannels].x, kSensors[c % kChannels].y, kSensors[c % kChannels].z);
        const std::vector<float> noise = Noise(7000 + c, samples, 1e-3f);
        std::copy(noise.begin(), noise.end(), tr.GetSamples());
    }
    SetHeaderText(r->GetFileHeader()->ACQUISITION_DATE, "2024/05/06");
    SetHeaderText(r->GetFileHeader()->ACQUISITION_TIME, "08:00:00");
    return r;
}

// The onset shift (samples) of channel c for an event offset from the template source, from the exact
// travel times; the grid search works with the linearised ones, which must round alike here.
int ExactShift(Vec source, Vec offset, int c) {
    const double d = (Norm(kSensors[c] - (source + offset)) - Norm(kSensors[c] - source)) / kVelocity / kDt;
    const Vec u = kSensors[c] - source;
    const double r = Norm(u);
    const double linear = -(u.x * offset.x + u.y * offset.y + u.z * offset.z) / r / kVelocity / kDt;
    EXPECT_EQ(std::floor(d + 0.5), std::floor(linear + 0.5)) << "channel " << c;
    return static_cast<int>(std::floor(d + 0.5));
}

// Adds scale x the template, delayed by delay samples and by each channel's shift for the offset, plus
// noise of the given amplitude. Returns the true onsets.
std::vector<int> AddEvent(QZ_WaveData& record, const QZ_WaveData& tpl, Vec source, int delay, Vec offset,
                          float scale, float noise = 0.0f, std::uint32_t seed = 99) {
    std::vector<int> onsets;
    for (int c = 0; c < record.GetTraceCount(); ++c) {
        const int s = delay + ExactShift(source, offset, c);
        const QZ_WaveTrace& t = *tpl.GetTrace(c);
        float* x = record.GetTrace(c)->GetSamples();
        const int n = record.GetTrace(c)->GetSampleCount();
        const std::vector<float> extra = Noise(seed * 31 + c, n, noise);
        for (int k = 0; k < n; ++k) {
            const int m = k - s;
            if (m >= 0 && m < t.GetSampleCount())
                x[k] += scale * t.GetSample(m);
            x[k] += extra[k];
        }
        record.GetTrace(c)->UpdateRange(false);
        onsets.push_back(t.GetHeader().PICKUP + s);
    }
    return onsets;
}

MatchLocateParams Params(const std::string& output) {
    MatchLocateParams p;
    SetMatchLocateDefaults(p);
    p.timeBeforeP = 0.5f;
    p.timeAfterP = 1.5f;
    p.intereventTime = 3.0f;
    p.lowerCorner = 0.0f; // no filtering
    p.upperCorner = 0.0f;
    p.outputPath = output;
    return p;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

int CountOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class MatchRun : public ::testing::Test {
protected:
    TempFolder folder;
    MatchLocateParams params = Params(folder.Path());
    QZ_MatchLocate matcher;
    TemplateSlots slots;

    int Match(QZ_WaveData& record, int number = 123) {
        record.SetPathName(folder / Format("%06d.sg2", number));
        record.eventNumber = number;
        EXPECT_TRUE(matcher.AllocateRunArrays(*slots.at(0), params));
        return matcher.MatchRecord(record, slots, static_cast<int>(slots.size()), params);
    }
    std::string LogText() {
        matcher.CloseLog();
        return ReadText(folder / "match.log");
    }
    void SetUp() override { matcher.OpenLog(folder / "match.log"); }
};

} // namespace

TEST_F(MatchRun, EmbeddedTemplateGivesOneDetectionAtItsOffset) {
    slots.push_back(MakeTemplate(kSource, 6, AllLocated(), 1.2f, 7));
    auto record = MakeRecord();
    const Vec offset = {0.2, -0.1, 0.1}; // grid steps 0.1: (2, -1, 1)
    const int delay = 900;
    const float scale = 3.16227766f; // dMw 0.5
    const std::vector<int> onsets = AddEvent(*record, *slots[0], kSource, delay, offset, scale);

    ASSERT_EQ(Match(*record), 1);
    ASSERT_EQ(matcher.GetDetections().size(), 1u);
    const MatchDetection& d = matcher.GetDetections()[0];
    EXPECT_GT(d.CC, 0.99f);
    EXPECT_EQ(d.ix, 2);
    EXPECT_EQ(d.iy, -1);
    EXPECT_EQ(d.iz, 1);
    EXPECT_EQ(d.templateIndex, 0);
    int smallestPick = kSamples;
    for (int c = 0; c < kChannels; ++c)
        smallestPick = std::min(smallestPick, slots[0]->GetTrace(c)->GetHeader().PICKUP);
    EXPECT_EQ(d.lag, delay + smallestPick - matcher.GetBeforeSamples());
    EXPECT_NEAR(d.time, d.lag * kDt, 1e-6);
    EXPECT_NEAR(d.Mw, 1.2f + 0.5f, 2e-3);
    for (int c = 0; c < kChannels; ++c) {
        EXPECT_EQ(record->GetTrace(c)->GetPickP(), onsets[c]) << "channel " << c;
        EXPECT_EQ(record->GetTrace(c)->GetPolarity(), c % 2 ? -1 : 1);
        EXPECT_NEAR(record->GetTrace(c)->GetSnRatio(), 10.0 * d.CC, 1e-4);
    }

    // The record file: the detection line, the picks, the float samples as they were.
    QZ_WaveDataSeg2 back;
    ASSERT_EQ(back.Read(folder / "000123.sg2", 1, 0, 0), 1);
    const std::string comments = HeaderText(back.GetFileHeader()->COMMENTS);
    EXPECT_EQ(comments.rfind("detected: AE#=123, Mw=1.70, x=1.200, y=1.900, z=3.100, t0=", 0), 0u)
        << comments;
    EXPECT_NE(comments.find(", dX=0.20, dY=-0.10, dZ=0.10, dMw=0.50, M=6, Tpl=7(Mw1.20)"), std::string::npos)
        << comments;
    for (int c = 0; c < kChannels; ++c) {
        EXPECT_EQ(back.GetTrace(c)->GetPickP(), onsets[c]);
        EXPECT_EQ(back.GetTrace(c)->GetHeader().FORMAT, 4);
        EXPECT_EQ(back.GetTrace(c)->GetSample(1000), record->GetTrace(c)->GetSample(1000));
        EXPECT_EQ(HeaderText(back.GetTrace(c)->GetHeader().NOTE), Format("P onset, loc_ind=%d", c));
    }
    // The template's notes keep only the channel index.
    EXPECT_EQ(HeaderText(slots[0]->GetTrace(3)->GetHeader().NOTE), "P onset, loc_ind=03");
    EXPECT_FALSE(std::filesystem::exists(folder / "000123_01.sg2"));

    const std::string log = LogText();
    EXPECT_NE(log.find("  Cross correlation: CC_sofar=0.00 "), std::string::npos);
    EXPECT_GE(CountOf(log, " Potential event detected at "), 1);
    EXPECT_NE(log.find(" Final event detected: Mw=0.00, CC=1.0000, dX=0.20, dY=-0.10, dZ=0.10, n=0/1\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("123, t0=" + Format("%.4f", d.time) + ", x=1.2000, y=1.9000, z=3.1000, Mw=1.70"),
              std::string::npos)
        << log;
}

// The catalogue: seven head lines once, then a row per detection, readable as a data table.
TEST_F(MatchRun, CatalogueHeadOnceAndRows) {
    slots.push_back(MakeTemplate(kSource, 6, AllLocated(), 1.2f, 7));
    for (int number : {123, 124}) {
        auto record = MakeRecord();
        AddEvent(*record, *slots[0], kSource, 700, {0.0, 0.0, 0.0}, 1.0f);
        ASSERT_EQ(Match(*record, number), 1);
    }
    const std::vector<std::string> lines = Lines(ReadText(folder / "ML_detect.ps0"));
    const std::vector<std::string> head = Lines(ReadText(DataPath("match", "ML_detect_head.ps0")));
    ASSERT_EQ(head.size(), 7u);
    ASSERT_EQ(lines.size(), 9u);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(lines[i], head[i]) << "line " << i + 1;
    EXPECT_EQ(lines[7].rfind("123\t", 0), 0u);
    EXPECT_EQ(lines[8].rfind("124\t", 0), 0u);

    QZ_MultiVarObj table;
    ASSERT_EQ(table.ReadPlotData(folder / "ML_detect.ps0"), 2);
    ASSERT_EQ(table.GetCount(), 15);
    double** v = table.GetData();
    EXPECT_EQ(v[0][1], 124.0);
    EXPECT_NEAR(v[2][0], kSource.x, 1e-4);
    EXPECT_NEAR(v[4][0], kSource.z, 1e-4);
    EXPECT_NEAR(v[5][0], 1.2, 5e-3);  // Mw
    EXPECT_GT(v[6][0], 0.99);         // CC
    EXPECT_EQ(v[13][0], 7.0);         // template event number
    EXPECT_NEAR(v[14][0], 1.2, 1e-9); // template Mw
}

// Each detection takes the channels and picks of its own template, not those of the last one examined.
TEST_F(MatchRun, DetectionsOfSeveralTemplatesKeepTheirOwnChannels) {
    params.gridX = params.gridY = params.gridZ = 0; // offsets 0: picks exact for noisy matches too
    const Vec other = {2.0, 1.0, 4.0};
    slots.push_back(MakeTemplate(kSource, 6, AllLocated(), 1.0f, 7, 1));
    // The second template is located with five channels; its sixth has no channel index.
    slots.push_back(MakeTemplate(other, 5, {0, 1, 2, 3, 4, -1}, 2.0f, 8, 2, 1));
    auto record = MakeRecord();
    // Two noisy copies of the first template (CC below 0.99, so the second is tried) around an exact copy
    // of the second. The table holds them in the order found: the first template's two, then the other.
    const std::vector<int> a = AddEvent(*record, *slots[0], kSource, 100, {0, 0, 0}, 1.0f, 0.15f, 5);
    const std::vector<int> b = AddEvent(*record, *slots[1], other, 600, {0, 0, 0}, 2.0f);
    const std::vector<int> c = AddEvent(*record, *slots[0], kSource, 1100, {0, 0, 0}, 1.0f);
    ASSERT_EQ(Match(*record), 1);
    ASSERT_EQ(matcher.GetDetections().size(), 3u);

    const struct {
        const char* file;
        const std::vector<int>* onsets;
        int channels;
        int templateNumber;
    } expected[] = {{"000123.sg2", &a, 6, 7}, {"000123_01.sg2", &c, 6, 7}, {"000123_02.sg2", &b, 5, 8}};
    for (const auto& e : expected) {
        QZ_WaveDataSeg2 back;
        ASSERT_EQ(back.Read(folder / e.file, 1, 0, 0), 1) << e.file;
        const std::string comments = HeaderText(back.GetFileHeader()->COMMENTS);
        EXPECT_NE(comments.find(Format("M=%d, Tpl=%d(", e.channels, e.templateNumber)), std::string::npos)
            << e.file << ": " << comments;
        for (int ch = 0; ch < e.channels; ++ch) {
            EXPECT_EQ(back.GetTrace(ch)->GetPickP(), (*e.onsets)[ch]) << e.file << " channel " << ch;
        }
        if (e.channels == 5) {
            EXPECT_EQ(back.GetTrace(5)->GetPickP(), 0) << "unused channel keeps no pick";
        }
    }
    const std::string log = LogText();
    EXPECT_EQ(CountOf(log, "\n123, t0="), 3) << log;
    EXPECT_EQ(Lines(ReadText(folder / "ML_detect.ps0")).size(), 10u);
}

// Two templates that see the same event: one entry, the better match.
TEST_F(MatchRun, SameEventFromTwoTemplatesKeepsTheBetter) {
    params.gridX = params.gridY = params.gridZ = 1;
    slots.push_back(MakeTemplate(kSource, 6, AllLocated(), 1.0f, 7, 1));
    slots.push_back(MakeTemplate(kSource, 6, AllLocated(), 1.0f, 8, 1));
    // The first template is made worse by noise of its own.
    for (int c = 0; c < kChannels; ++c) {
        const std::vector<float> n = Noise(500 + c, kSamples, 0.3f);
        for (int k = 0; k < kSamples; ++k)
            slots[0]->GetTrace(c)->GetSamples()[k] += n[k];
    }
    auto record = MakeRecord();
    AddEvent(*record, *slots[1], kSource, 800, {0, 0, 0}, 1.0f);
    ASSERT_EQ(Match(*record), 1);
    ASSERT_EQ(matcher.GetDetections().size(), 1u);
    EXPECT_EQ(matcher.GetDetections()[0].templateIndex, 1);
    EXPECT_GT(matcher.GetDetections()[0].CC, 0.99f);
}

// The P velocities of a template's NOTE survive saving it as SEG-2 (twice: the reader's start line is
// not repeated) and reach the detector from the file read back.
TEST_F(MatchRun, VelocitiesInASavedNoteReachTheDetector) {
    slots.push_back(MakeTemplate(kSource, 6, AllLocated(), 1.0f, 7));
    SetHeaderText(slots[0]->GetFileHeader()->NOTE, "P velocities x=7.5, y=7.25, z=6.5");
    // A start time, so that the reader puts its start line before the note.
    for (int c = 0; c < slots[0]->GetTraceCount(); ++c)
        slots[0]->GetTrace(c)->GetHeader().TIME_BEGIN = 2460375.0;
    const std::string path = folder / "template.sg2";
    ASSERT_EQ(SaveSeg2(*slots[0], path, 0, 0, 4), 1);
    QZ_WaveDataSeg2 once;
    ASSERT_EQ(once.Read(path, 1, 0, 0), 1);
    ASSERT_EQ(SaveSeg2(once, path, 0, 0, 4), 1);
    QZ_WaveDataSeg2 back;
    ASSERT_EQ(back.Read(path, 1, 0, 0), 1);
    const std::string note = HeaderText(back.GetFileHeader()->NOTE);
    EXPECT_EQ(note.rfind("Start: ", 0), 0u);
    EXPECT_EQ(CountOf(note, "Start: "), 1) << note;
    Match(back);
    EXPECT_EQ(params.velocityX, 7.5f);
    EXPECT_EQ(params.velocityY, 7.25f);
    EXPECT_EQ(params.velocityZ, 6.5f);
}

// A record marked with CC=... from an earlier run is only detected again by a better match.
TEST_F(MatchRun, EarlierCorrelationRaisesTheThreshold) {
    slots.push_back(MakeTemplate(kSource, 6, AllLocated(), 1.0f, 7));
    auto make = [&](const std::string& comments) {
        auto r = MakeRecord();
        AddEvent(*r, *slots[0], kSource, 800, {0, 0, 0}, 1.0f, 0.25f, 3);
        SetHeaderText(r->GetFileHeader()->COMMENTS, comments);
        return r;
    };
    auto first = make("");
    SetHeaderText(first->GetFileHeader()->NOTE, "P velocities x=7.5, z=6.5");
    ASSERT_EQ(Match(*first), 1);
    const MatchDetection d = matcher.GetDetections()[0];
    const float cc = d.CC;
    ASSERT_GT(cc, 0.6f);
    ASSERT_LT(cc, 0.95f);
    // The record's NOTE set two of the velocities for it and the records after it.
    EXPECT_EQ(params.velocityX, 7.5f);
    EXPECT_EQ(params.velocityY, 7.0f);
    EXPECT_EQ(params.velocityZ, 6.5f);
    // Not an exact match: the position is spread within half a grid step (0.1) of the offset.
    const std::string comments = HeaderText(first->GetFileHeader()->COMMENTS);
    const float x = ScanFloatAfterKey(comments.c_str(), "x=", -99.0f);
    const float z = ScanFloatAfterKey(comments.c_str(), "z=", -99.0f);
    EXPECT_NEAR(x, kSource.x + 0.1 * d.ix, 0.05 + 1e-3) << comments;
    EXPECT_NEAR(z, kSource.z + 0.1 * d.iz, 0.05 + 1e-3) << comments;
    params.velocityX = params.velocityZ = kVelocity;
    auto below = make(Format("detected: CC=%.2f", cc - 0.05f));
    EXPECT_EQ(Match(*below), 1);
    auto above = make(Format("detected: CC=%.2f", cc + 0.05f));
    EXPECT_EQ(Match(*above), 0);
    EXPECT_TRUE(matcher.GetDetections().empty());
}

// Templates and records that cannot be matched are passed over without reading outside a trace.
TEST_F(MatchRun, UnusableTemplatesAndRecords) {
    struct Case {
        const char* what;
        int located;
        std::vector<int> loc;
        int recordSamples;
        int recordChannels;
        int pickOfChannel2; // 0: as made
        const char* logged; // a log line that says why; null for a silent skip
        int result;
    } cases[] = {
        {"all usable", 6, AllLocated(), kSamples, kChannels, 0, nullptr, 1},
        {"four usable channels", 6, {0, 1, -1, 3, -1, 5}, kSamples, kChannels, 0, nullptr, 1},
        {"three usable channels", 6, {0, -1, -1, 3, -1, 5}, kSamples, kChannels, 0, nullptr, 0},
        {"located with three", 3, {0, 1, 2, 3, 4, 5}, kSamples, kChannels, 0, nullptr, 0},
        {"indices beyond M", 4, {0, 1, 2, 7, 8, 9}, kSamples, kChannels, 0, nullptr, 0},
        {"pick before the window", 6, AllLocated(), kSamples, kChannels, 10, "window of channel 2", 0},
        {"pick at the trace end", 6, AllLocated(), kSamples, kChannels, kSamples - 20, "window of channel 2",
         0},
        {"record of five traces", 6, AllLocated(), kSamples, 5, 0, "Skip record: 5 traces", 0},
        {"record shorter than the windows", 6, AllLocated(), 300, kChannels, 0, "too short", 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TempFolder out;
        QZ_MatchLocate m;
        m.OpenLog(out / "log.txt");
        MatchLocateParams p = Params(out.Path());
        TemplateSlots s;
        s.push_back(MakeTemplate(kSource, k.located, k.loc, 1.0f, 7));
        if (k.pickOfChannel2)
            s[0]->GetTrace(2)->SetPickP(k.pickOfChannel2, 1.0f);
        auto record = MakeRecord(k.recordSamples, k.recordChannels);
        if (k.recordSamples == kSamples && k.recordChannels == kChannels)
            AddEvent(*record, *MakeTemplate(kSource, 6, AllLocated(), 1.0f, 7), kSource, 800, {0, 0, 0},
                     1.0f);
        record->SetPathName(out / "000001.sg2");
        ASSERT_TRUE(m.AllocateRunArrays(*s[0], p));
        EXPECT_EQ(m.MatchRecord(*record, s, 1, p), k.result);
        EXPECT_EQ(std::filesystem::exists(out / "000001.sg2"), k.result == 1);
        m.CloseLog();
        const std::string log = ReadText(out / "log.txt");
        if (k.logged) {
            EXPECT_NE(log.find(k.logged), std::string::npos) << log;
        }
    }
}

// A silent record correlates as 0 everywhere: nothing is detected.
TEST_F(MatchRun, SilentRecordFindsNothing) {
    slots.push_back(MakeTemplate(kSource, 6, AllLocated(), 1.0f, 7));
    auto record = MakeRecord();
    for (int c = 0; c < kChannels; ++c)
        record->GetTrace(c)->ZeroSamples();
    EXPECT_EQ(Match(*record), 0);
    EXPECT_TRUE(matcher.GetDetections().empty());
    EXPECT_FALSE(std::filesystem::exists(folder / "ML_detect.ps0"));
}

// Without a catalogue nothing of the record is written.
TEST_F(MatchRun, CatalogueThatCannotBeOpenedDropsTheRecord) {
    std::filesystem::create_directory(folder / "ML_detect.ps0");
    matcher.SetCatalogueRetry(2, 0);
    slots.push_back(MakeTemplate(kSource, 6, AllLocated(), 1.0f, 7));
    auto record = MakeRecord();
    AddEvent(*record, *slots[0], kSource, 800, {0, 0, 0}, 1.0f);
    EXPECT_EQ(Match(*record), 0);
    EXPECT_FALSE(std::filesystem::exists(folder / "000123.sg2"));
    EXPECT_EQ(LogText().find("123, t0="), std::string::npos);
}

TEST(MatchLocate, RunArraysNeedAUsableReference) {
    MatchLocateParams p = Params("");
    QZ_MatchLocate m;
    QZ_WaveDataSeg2 empty;
    EXPECT_FALSE(m.AllocateRunArrays(empty, p));
    auto tpl = MakeTemplate(kSource, 6, AllLocated(), 1.0f, 1);
    ASSERT_TRUE(m.AllocateRunArrays(*tpl, p));
    EXPECT_EQ(m.GetChannelCount(), 6);
    EXPECT_EQ(m.GetWindowSamples(), 200);
    EXPECT_EQ(m.GetBeforeSamples(), 50);
    EXPECT_EQ(m.GetLagCount(), kSamples - 200 - 1);
    p.timeAfterP = 100.0f; // a window longer than the reference
    EXPECT_FALSE(m.AllocateRunArrays(*tpl, p));
    EXPECT_FALSE(m.HasRunArrays());
    TemplateSlots none;
    EXPECT_EQ(m.MatchRecord(*tpl, none, 0, p), 0);
}

// Correlation rows against numpy (tests/tools/match_correlation_reference.py), plain and Pearson.
TEST(MatchLocate, CorrelationRowsAgainstNumpy) {
    const double kPlain[] = {-0.823286825, -0.491538766, -0.115630045, 0.066897057,  0.144888104,
                             0.355591164,  0.711416379,  0.872205409,  0.671218895,  0.384446474,
                             0.244956155,  0.186222201,  0.012362337,  -0.342052443, -0.661542884,
                             -0.706150701, -0.561839540, -0.483809716, -0.486653295, -0.378423001};
    const double kPearson[] = {-0.829654452, -0.481164989, -0.098057582, 0.093469885,  0.181359499,
                               0.402096950,  0.766240899,  0.935465810,  0.749713844,  0.464930544,
                               0.319043299,  0.251894736,  0.067070039,  -0.333058700, -0.747844060,
                               -0.794455195, -0.593645420, -0.501184112, -0.516142414, -0.385564932};
    constexpr int kW = 16, kLags = 20;
    std::vector<float> x(kLags + kW - 1), y(kW);
    for (int i = 0; i < static_cast<int>(x.size()); ++i)
        x[i] = static_cast<float>(std::sin(0.37 * i) + 0.5 * std::cos(1.3 * i + 0.2) + 0.02 * i);
    for (int k = 0; k < kW; ++k)
        y[k] = static_cast<float>(0.8 * std::sin(0.37 * (k + 7)) + 0.4 * std::cos(1.3 * (k + 7) + 0.2) +
                                  0.3 * std::sin(2.1 * k));
    for (int demean : {0, 1}) {
        const double* expected = demean ? kPearson : kPlain;
        std::vector<float> row(kLags);
        CorrelationRow(x.data(), y.data(), kW, kLags, demean, row.data());
        for (int l = 0; l < kLags; ++l)
            EXPECT_NEAR(row[l], expected[l], 2e-6) << "demean " << demean << " lag " << l;
    }
    // Windows of zero energy correlate as 0: a silent stretch of the record, a silent template.
    std::vector<float> silent(x.size(), 0.0f), row(kLags, 9.0f);
    for (int demean : {0, 1}) {
        CorrelationRow(silent.data(), y.data(), kW, kLags, demean, row.data());
        EXPECT_EQ(*std::max_element(row.begin(), row.end()), 0.0f);
        CorrelationRow(x.data(), silent.data(), kW, kLags, demean, row.data());
        EXPECT_EQ(*std::min_element(row.begin(), row.end()), 0.0f);
    }
    // A constant window has no centred energy: 0 in the Pearson form.
    std::vector<float> flat(x.size(), 2.5f);
    CorrelationRow(flat.data(), y.data(), kW, kLags, 1, row.data());
    for (float v : row)
        EXPECT_NEAR(v, 0.0f, 1e-6);
}

TEST(MatchLocate, MeanAbsRangeAndDetectionMarks) {
    const float v[] = {1.0f, -3.0f, 2.0f, -2.0f};
    EXPECT_FLOAT_EQ(MeanAbsRange(0, 3, v), 2.0f);
    EXPECT_FLOAT_EQ(MeanAbsRange(1, 1, v), 3.0f);
    EXPECT_FLOAT_EQ(MeanAbsRange(2, 1, v), 0.0f);
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"detected: AE#=5, Mw=1.00, CC=0.80", " "},
        {"Located: M=6, t0=1.0000, x=1.0000 detected: AE#=5, CC=0.80", "Located: M=6, t0=1.0000, x=1.0000 "},
        {"Located: M=6, x=1\ndetected: AE#=5\nAE#=5", "Located: M=6, x=1\nAE#=5"},
        {"Located: M=6, x=1", "Located: M=6, x=1"},
        {"", " "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RemoveDetectionMark(c.in), c.out) << c.in;
}

namespace {

void WriteRecord(QZ_WaveData& r, const std::string& path) {
    ASSERT_EQ(WriteSeg2File(path, r.GetFileHeader(), r.GetTraceList(), 0, 0, 4), 1) << path;
}

} // namespace

// A run over a folder of numbered records with every skip rule, and the finished log.
TEST(MatchScan, NumberedRecordsWithTheSkipRules) {
    TempFolder folder;
    const std::string tpl = folder / "tpl/", wave = folder / "wave/", out = folder / "out/";
    for (const std::string& f : {tpl, wave, out})
        std::filesystem::create_directory(f);
    auto t = MakeTemplate(kSource, 6, AllLocated(), 1.5f, 7);
    WriteRecord(*t, tpl + "000007.sg2");
    kelmu_test::WriteText(tpl + "broken.sg2", "not a SEG-2 file");
    kelmu_test::WriteText(tpl + ".hidden.sg2", "not read");
    kelmu_test::WriteText(tpl + "notes.txt", "not a template");

    auto event = [&](int number, const std::string& comments, bool withEvent) {
        auto r = MakeRecord();
        if (withEvent)
            AddEvent(*r, *t, kSource, 800, {0.1, 0.0, -0.1}, 2.0f);
        SetHeaderText(r->GetFileHeader()->COMMENTS, comments);
        r->GetTrace(0)->SetPickP(321, 4.0f);
        WriteRecord(*r, wave + Format("%06d.sg2", number));
        return r;
    };
    auto detected = event(5, "", true);
    event(6, "Located: M=6, t0=1.0000, x=1.0000, y=2.0000, z=3.0000 detected: AE#=6, CC=0.80", false);
    event(7, "", true);
    event(8, "Located: M=8, t0=1.0000, x=1.0000, y=2.0000, z=3.0000", true);
    event(10, "M=0", true);

    MatchLocateParams p = Params(out);
    p.lowerCorner = 1.0f;
    p.upperCorner = 20.0f;
    p.firstFile = 5;
    p.lastFile = 10;
    QZ_MatchLocate m;
    EXPECT_EQ(m.Scan(wave, tpl, p), 2);
    EXPECT_EQ(p.templateCount, 1);
    EXPECT_FALSE(std::filesystem::exists(out + "Log_000005_000010.txt"));
    const std::string log = ReadText(out + "Log_000005_000010_OK.txt");
    for (const char* line :
         {"\n Load templates from ", "  loading 000007.sg2 (0)... !\n",
          "  loading broken.sg2 (1)... failed !\n", "number of template: 1\n", "  Start IIR filtering  ",
          "  End of IIR filtering ", "  Start to scan AE from 5 through 10\n",
          "  Skip event detected by prev. run(s)\n", "  Skip template event (AE#=7)\n",
          "  Skip well located event (Mid=8)\n", "000009.sg2... failed or non-existent!\n",
          " Ended: 2 / 2 events scanned/detected. "})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_EQ(log.find("hidden"), std::string::npos);
    EXPECT_EQ(Lines(ReadText(out + "ML_detect.ps0")).size(), 9u);

    // The detected record holds its samples as recorded (unfiltered floats) and the detection.
    QZ_WaveDataSeg2 back;
    ASSERT_EQ(back.Read(wave + "000005.sg2", 1, 0, 0), 1);
    EXPECT_EQ(HeaderText(back.GetFileHeader()->COMMENTS).rfind("detected: AE#=5, ", 0), 0u);
    EXPECT_EQ(back.GetTrace(2)->GetHeader().FORMAT, 4);
    for (int k : {0, 900, 1234})
        EXPECT_EQ(back.GetTrace(2)->GetSample(k), detected->GetTrace(2)->GetSample(k)) << k;

    // Again with the redo flag: the marked record 6 is matched, finds nothing, and loses only its mark;
    // with a maximum Mid of 12 the record located with 8 channels is matched too.
    p.redo = 1;
    p.maxMid = 12;
    p.templateCount = 1000;
    QZ_MatchLocate again;
    again.Scan(wave, tpl, p);
    ASSERT_EQ(back.Read(wave + "000006.sg2", 1, 0, 0), 1);
    EXPECT_EQ(HeaderText(back.GetFileHeader()->COMMENTS),
              "Located: M=6, t0=1.0000, x=1.0000, y=2.0000, z=3.0000 ");
    EXPECT_EQ(back.GetTrace(0)->GetPickP(), 321);
    EXPECT_EQ(back.GetTrace(0)->GetHeader().FORMAT, 4);
    auto original = MakeRecord();
    EXPECT_EQ(back.GetTrace(1)->GetSample(77), original->GetTrace(1)->GetSample(77));
    ASSERT_EQ(back.Read(wave + "000008.sg2", 1, 0, 0), 1);
    EXPECT_EQ(HeaderText(back.GetFileHeader()->COMMENTS).rfind("detected: AE#=8, ", 0), 0u);
}

// Which slots a run loads at once, and a reference slot without traces.
TEST(MatchScan, TemplateSlotsAndTheReference) {
    TempFolder folder;
    auto t = MakeTemplate(kSource, 6, AllLocated(), 1.0f, 0);
    for (int i = 0; i < 10; ++i)
        WriteRecord(*t, folder / Format("%06d.sg2", 100 + i));
    // A name that does not begin with a number gives event number 0; it sorts last.
    WriteRecord(*t, folder / "tplA.sg2");
    const struct {
        int count, first, last;
        int slots;
        std::vector<int> loaded;
    } cases[] = {
        {20, -1, -1, 11, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {20, 3, 7, 11, {3, 4, 5, 6, 7}},
        {-20, -1, -1, 11, {0}},
        {4, -1, -1, 4, {0, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        MatchLocateParams p = Params(folder.Path());
        p.templateCount = c.count;
        p.firstTemplate = c.first;
        p.lastTemplate = c.last;
        QZ_MatchLocate m;
        const TemplateSlots slots = m.LoadTemplates(folder.Path(), p);
        ASSERT_EQ(static_cast<int>(slots.size()), c.slots) << c.count;
        EXPECT_EQ(p.templateCount, c.slots);
        std::vector<int> loaded;
        for (int i = 0; i < c.slots; ++i) {
            const std::string name = i < 10 ? Format("%06d.sg2", 100 + i) : "tplA.sg2";
            EXPECT_EQ(slots[i]->eventNumber, i < 10 ? 100 + i : 0);
            EXPECT_EQ(slots[i]->GetPathName(), folder / name);
            if (slots[i]->GetTraceCount() > 0)
                loaded.push_back(i);
        }
        EXPECT_EQ(loaded, c.loaded) << c.count << " " << c.first << " " << c.last;
    }

    // On demand from template 1: the reference slot holds no traces and the run ends with a log line.
    MatchLocateParams p = Params(folder / "");
    p.templateCount = -5;
    p.firstTemplate = 1;
    p.firstFile = p.lastFile = 3;
    QZ_MatchLocate m;
    EXPECT_EQ(m.Scan(folder.Path(), folder.Path(), p), 0);
    const std::string log = ReadText(folder / "Log_000003_000003.txt");
    EXPECT_NE(log.find(" !Reference template 1 holds no traces"), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(folder / "Log_000003_000003_OK.txt"));
    // No templates at all.
    TempFolder empty;
    p = Params(empty.Path());
    EXPECT_EQ(m.Scan(empty.Path(), empty.Path(), p), 0);
    EXPECT_NE(ReadText(empty / "Log_000000_000499.txt").find(" !Number of templates is 0 in "),
              std::string::npos);
}

// More candidates than a fixed table of 100 would hold: every one is kept and written, and the table is
// the same whether the grid search runs on one core or on several.
TEST_F(MatchRun, MoreThanAHundredCandidates) {
    params.gridX = params.gridY = params.gridZ = 0;
    params.ccThreshold = 0.02f;
    params.snrThreshold = 0.0f;
    params.intereventTime = 0.01f;
    // A template of 27 to 34 Hz against white noise: a correlation peak every few samples.
    slots.push_back(MakeTemplate(kSource, 6, AllLocated(), 1.0f, 7, 1, 3));
    auto record = MakeRecord();
    for (int c = 0; c < kChannels; ++c) {
        const std::vector<float> n = Noise(900 + c, kSamples, 1.0f);
        std::copy(n.begin(), n.end(), record->GetTrace(c)->GetSamples());
    }
    ASSERT_EQ(Match(*record), 1);
    const std::size_t n = matcher.GetDetections().size();
    ASSERT_GT(n, 100u);
    std::size_t kept = 0;
    for (const MatchDetection& d : matcher.GetDetections())
        kept += d.templateIndex >= 0;
    EXPECT_EQ(Lines(ReadText(folder / "ML_detect.ps0")).size(), 7 + kept);
    EXPECT_TRUE(std::filesystem::exists(folder / Format("000123_%02d.sg2", static_cast<int>(kept - 1))));

    const std::vector<MatchDetection> several = matcher.GetDetections();
    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    SetHeaderText(record->GetFileHeader()->COMMENTS, ""); // no threshold from the first match
    ASSERT_EQ(Match(*record, 124), 1);
    omp_set_num_threads(threads);
    ASSERT_EQ(matcher.GetDetections().size(), several.size());
    for (std::size_t i = 0; i < several.size(); ++i) {
        EXPECT_EQ(matcher.GetDetections()[i].lag, several[i].lag) << i;
        EXPECT_EQ(matcher.GetDetections()[i].CC, several[i].CC) << i;
        EXPECT_EQ(matcher.GetDetections()[i].templateIndex, several[i].templateIndex) << i;
    }
}

// A long record: with a reference template of 2500 samples, windows of 2200 samples every 2000; an
// event in the third window is found there, and the run ends at the end of the data.
TEST(MatchScan, LongRecordInWindows) {
    TempFolder folder;
    const std::string tpl = folder / "tpl/", out = folder / "out/";
    std::filesystem::create_directory(tpl);
    std::filesystem::create_directory(out);
    // The reference template: 2500 samples a trace.
    auto t = std::make_unique<QZ_WaveDataSeg2>();
    {
        auto made = MakeTemplate(kSource, 6, AllLocated(), 1.0f, 3);
        for (int c = 0; c < kChannels; ++c)
            ASSERT_TRUE(made->GetTrace(c)->Resize(2500));
        WriteRecord(*made, tpl + "000003.sg2");
        t = std::move(made);
    }
    // The long record: 6 channels of 9000 16-bit samples one after another, and its SEG-2 companion.
    constexpr int kLong = 9000, kAt = 4300;
    std::vector<unsigned char> bytes;
    std::vector<int> onsets;
    for (int c = 0; c < kChannels; ++c) {
        const std::vector<float> noise = Noise(40 + c, kLong, 3.0f);
        for (int k = 0; k < kLong; ++k) {
            const int m = k - kAt;
            const float v = noise[k] + (m >= 0 && m < 2500 ? 1000.0f * t->GetTrace(c)->GetSample(m) : 0.0f);
            const auto word = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v)));
            bytes.push_back(static_cast<unsigned char>(word & 0xFF));
            bytes.push_back(static_cast<unsigned char>(word >> 8));
        }
        onsets.push_back(kAt + t->GetTrace(c)->GetPickP() - 4000); // in the window from 4000
    }
    const std::string path = folder / "run.lng";
    kelmu_test::WriteBytes(path, bytes);
    auto companion = MakeRecord(4);
    WriteRecord(*companion, folder / "run.sg2");

    MatchLocateParams p = Params(out);
    p.firstFile = 0;
    p.lastFile = 10;
    QZ_MatchLocate m;
    EXPECT_EQ(m.Scan(path, tpl, p), 1);
    const std::string log = ReadText(out + "Log_000000_000010_OK.txt");
    for (const std::string& line : {"  Loading " + path + ": 0... !\n", "  Loading " + path + ": 3... !\n",
                                    "  Loading " + path + ": 4... EOF reached !\n",
                                    std::string(" Ended: 4 / 1 events scanned/detected. ")})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    QZ_WaveDataSeg2 back;
    ASSERT_EQ(back.Read(out + "000000.sg2", 1, 0, 0), 1);
    EXPECT_EQ(HeaderText(back.GetFileHeader()->COMMENTS).rfind("detected: AE#=0, ", 0), 0u);
    for (int c = 0; c < kChannels; ++c) {
        EXPECT_EQ(back.GetTrace(c)->GetSampleCount(), 2200);
        EXPECT_EQ(back.GetTrace(c)->GetPickP(), onsets[c]) << c;
    }
}

// Output flag 6: a SAC set of the unshifted rows and stack per template and record, and one of the
// rows with the stack at the candidate's offset for every accepted candidate.
TEST_F(MatchRun, CorrelationTracesAsSacSets) {
    params.outputFlag = 6;
    slots.push_back(MakeTemplate(kSource, 6, AllLocated(), 1.0f, 7));
    auto record = MakeRecord();
    AddEvent(*record, *slots[0], kSource, 900, {0.2, -0.1, 0.1}, 1.0f);
    ASSERT_EQ(Match(*record), 1);
    const MatchDetection d = matcher.GetDetections()[0];
    std::string unshifted, best;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        const std::string name = entry.path().filename().string();
        if (EndsWithNoCase(name, "_CC.sacs"))
            unshifted = entry.path().string();
        if (EndsWithNoCase(name, "_CC1.00.sacs"))
            best = entry.path().string();
    }
    ASSERT_FALSE(unshifted.empty());
    ASSERT_FALSE(best.empty());
    for (const std::string& path : {unshifted, best}) {
        QZ_WaveDataSAC_Ex set;
        ASSERT_GT(set.ReadSacSetFile(path), 0) << path;
        ASSERT_EQ(set.GetEntryCount(), kChannels + 1);
        EXPECT_NEAR(set.GetEntryHeader(0).delta, kDt, 1e-9);
        EXPECT_EQ(set.GetEntryHeader(kChannels).npts,
                  static_cast<int>(set.GetEntrySamples(kChannels).size()));
    }
    // At the candidate's offset the stack peaks with the detection's CC at its lag (stored x 1000000).
    QZ_WaveDataSAC_Ex set;
    ASSERT_GT(set.ReadSacSetFile(best), 0);
    const std::vector<float>& stack = set.GetEntrySamples(kChannels);
    ASSERT_GT(static_cast<std::int64_t>(stack.size()), d.lag);
    EXPECT_EQ(std::max_element(stack.begin(), stack.end()) - stack.begin(), d.lag);
    EXPECT_NEAR(stack[d.lag] / 1e6, d.CC, 1e-5);
}
