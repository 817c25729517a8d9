// Digitizer-card file sets: windows of the card files, the event search, numbered files and layouts.

#include "formats/dsc.h"
#include "formats/registry.h"
#include "support/record_marks.h"
#include "support/support.h"

#include "ae/ae_record_link.h"
#include "core/byte_order.h"
#include "core/paths.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using kelmu_test::TempFolder;

namespace {

using SampleAt = std::function<int(std::int64_t row, int column)>;

// A card file of rows x n offset-binary values, after an optional header.
void WriteCard(const std::string& path, int n, std::int64_t rows, const SampleAt& at,
               std::vector<unsigned char> header = {}) {
    std::vector<unsigned char> b = std::move(header);
    const std::size_t start = b.size();
    b.resize(start + static_cast<std::size_t>(rows) * n * 2);
    for (std::int64_t r = 0; r < rows; ++r)
        for (int c = 0; c < n; ++c)
            StoreLE16(b.data() + start + (r * n + c) * 2, static_cast<std::uint16_t>(at(r, c) + 32768));
    kelmu_test::WriteBytes(path, b);
}

// Quiet (values -2 .. 2) with, on the first `channels` columns, a burst of 1000 at rows from .. from + 30.
SampleAt Burst(std::int64_t from, int channels) {
    return [from, channels](std::int64_t r, int c) {
        const int quiet = static_cast<int>((r * 7 + c) % 5) - 2;
        return c < channels && r >= from && r <= from + 30 ? quiet + 1000 : quiet;
    };
}

// Small windows: Depth 64, PreTrig 16, FWstep 32.
struct Fixture {
    AEHypoLocator locator;
    QZ_WaveData_DSC record{&locator};
    Fixture() {
        TriggerSettings& t = record.Trigger();
        t.Depth = 64;
        t.PreTrig = 16;
        t.FWstep = 32;
        SensorSet& s = *locator.GetHypo().GetSensorSet();
        for (int i = 0; i < kAeMaxSensors; ++i) {
            s.factors[i] = 1.0f;
            s.positions[i] = Point3D{static_cast<double>(i), 2.0 * i, 0.5};
        }
    }
};

const char* kName3 = "runDS240305_123456.5_SF5000KHz_CHN4_D000003A.dat";
const char* kName4 = "runDS240305_123456.5_SF5000KHz_CHN4_D000004A.dat";

std::string Companion(const std::string& a, char letter) {
    std::string s = a;
    s[s.size() - 5] = letter;
    return s;
}

} // namespace

TEST(DscSet, DefaultsGoIntoTheLocatorsTrigger) {
    AEHypoLocator locator;
    locator.GetHypo().GetSensorSet()->trigger.Depth = 5;
    QZ_WaveData_DSC r(&locator);
    const TriggerSettings& t = locator.GetHypo().GetSensorSet()->trigger;
    EXPECT_EQ(t.SF_KHz, 3000);
    EXPECT_EQ(t.PreTrig, 500);
    EXPECT_EQ(t.FWstep, 1000);
    EXPECT_EQ(t.Depth, 2048);
    EXPECT_EQ(t.Trg_SN, 3.0f);
    EXPECT_EQ(r.eventNumber, -1);
    EXPECT_FALSE(r.CanLocateWindow());
}

TEST(DscSet, FindsTheFirstWindowWithAnEvent) {
    TempFolder folder;
    const std::string a = folder / kName3;
    WriteCard(a, 4, 400, Burst(200, 4));
    WriteCard(Companion(a, 'B'), 4, 400, Burst(200, 1));
    Fixture f;
    f.locator.GetHypo().GetSensorSet()->factors[6] = 0.0f;
    QZ_WaveData_DSC& r = f.record;
    ASSERT_EQ(r.Read(a, 1, 0, 0), 1);
    // Cards A and B: 8 traces; 5 channels burst, more than minNum_S 3.
    ASSERT_EQ(r.GetTraceCount(), 8);
    EXPECT_EQ(r.GetWindowFirst(), 160);
    EXPECT_EQ(r.GetWindowLast(), 224);
    EXPECT_EQ(r.GetFileOrigin(), 1200); // 3 x 400 rows
    EXPECT_EQ(r.eventNumber, 0);
    EXPECT_EQ(r.path, a);
    EXPECT_EQ(r.Trigger().SF_KHz, 5000);
    const FileHeader& h = *r.GetFileHeader();
    // (1200 + 160) samples at 5 MHz.
    EXPECT_EQ(h.TIME_SEC_USEC[0], 0u);
    EXPECT_EQ(h.TIME_SEC_USEC[1], 272u);
    EXPECT_EQ(h.loadedFirstSample, 160);
    EXPECT_EQ(HeaderText(h.ACQUISITION_DATE), "2024/03/05");
    EXPECT_EQ(HeaderText(h.ACQUISITION_TIME), "12:34:56.50");
    EXPECT_EQ(HeaderText(h.TIMEUNITS), "Time(usec)");
    EXPECT_EQ(HeaderText(h.NOTE), "D000003A.dat: 160/400");
    EXPECT_EQ(HeaderText(h.COMMENTS).rfind("AE#=0, Mw=", 0), 0u);
    EXPECT_NE(HeaderText(h.COMMENTS).find(", event from D000003A.dat"), std::string::npos);
    const TraceHeader& t5 = r.GetTraceHeader(5);
    EXPECT_EQ(t5.CHANNEL_NUMBER, 5);
    EXPECT_NEAR(t5.SAMPLE_INTERVAL, 0.2, 1e-12);
    EXPECT_EQ(t5.RECEIVER_LOCATION[1], 10.0);
    EXPECT_EQ(t5.FORMAT, 1);
    EXPECT_EQ(t5.STACK, 1);
    EXPECT_NEAR(t5.DESCALING_FACTOR, 1.83e-6, 1e-12);
    EXPECT_EQ(r.GetTraceSampleCount(5), 64);
    EXPECT_EQ(HeaderText(r.GetTraceHeader(6).NOTE), "Empty(amp=0)");
    EXPECT_EQ(HeaderText(t5.NOTE), "");
    // Trace 4 is card B's first channel, which bursts (the means are removed for the magnitude).
    EXPECT_GT(r.GetTraceSamples(4)[45] - r.GetTraceSamples(4)[0], 900.0f);
}

TEST(DscSet, StepsOnAcrossNumberedFilesAndBack) {
    TempFolder folder;
    const std::string a3 = folder / kName3, a4 = folder / kName4;
    WriteCard(a3, 4, 400, Burst(200, 4));
    Fixture f;
    QZ_WaveData_DSC& r = f.record;
    ASSERT_EQ(r.Read(a3, 1, 0, 0), 1);
    ASSERT_EQ(r.GetWindowFirst(), 160);
    // No further event and no file 4: the step fails, the record keeps its event.
    EXPECT_EQ(r.OpenNextEvent(1, 0), 0);
    EXPECT_EQ(r.GetWindowFirst(), 160);
    EXPECT_EQ(r.GetTraceCount(), 4);

    WriteCard(a4, 4, 400, Burst(100, 4));
    EXPECT_EQ(r.OpenNextEvent(1, 0), 1);
    EXPECT_EQ(r.path, a4);
    EXPECT_EQ(r.GetFileOrigin(), 1600);
    EXPECT_EQ(r.GetWindowFirst(), 64);
    EXPECT_EQ(r.eventNumber, 1);
    // One step back searches forward from one FWstep earlier and finds the same event.
    EXPECT_EQ(r.OpenNextEvent(-1, 0), 1);
    EXPECT_EQ(r.GetWindowFirst(), 64);
    EXPECT_EQ(r.eventNumber, 2);
    // A window before the file's start moves to the previous file's last Depth samples.
    ASSERT_EQ(r.Read(a4, 1, -32, 32), 1);
    EXPECT_EQ(r.path, a4); // file 3's tail [336, 400) holds no event: on into file 4
    EXPECT_EQ(r.GetWindowFirst(), 64);
}

TEST(DscSet, WindowsAtTheFileEnd) {
    TempFolder folder;
    const std::string a3 = folder / kName3, a4 = folder / kName4;
    WriteCard(a3, 4, 400, Burst(200, 4));
    WriteCard(a4, 4, 400, Burst(100, 4));
    {
        // Past the end by less than a quarter window: read from this file without an event test.
        Fixture f;
        ASSERT_EQ(f.record.Read(a3, 1, 350, 414), 1);
        EXPECT_EQ(f.record.path, a3);
        EXPECT_EQ(f.record.GetWindowFirst(), 350);
        // Rows 400 .. 413 lie past the card's end: all 0 (less the mean removed for the magnitude).
        EXPECT_EQ(f.record.GetTraceSamples(0)[63], f.record.GetTraceSamples(0)[50]);
        EXPECT_NE(f.record.GetTraceSamples(0)[63], f.record.GetTraceSamples(0)[49]);
    }
    {
        // By more: the next file's window [0, Depth), searched from there.
        Fixture f;
        ASSERT_EQ(f.record.Read(a3, 1, 390, 454), 1);
        EXPECT_EQ(f.record.path, a4);
        EXPECT_EQ(f.record.GetFileOrigin(), 1600);
        EXPECT_EQ(f.record.GetWindowFirst(), 64);
    }
}

TEST(DscSet, EventTestCases) {
    struct Case {
        const char* what;
        float trgSn;
        int burstChannels;
        int minS;
        std::int64_t expectedFirst; // -1: no window found
    };
    for (const Case& c : {Case{"Trg_SN below 1: the first window as it is", 0.5f, 4, 3, 0},
                          Case{"exactly minNum_S triggered is stepped past", 3.0f, 3, 3, -1},
                          Case{"one more is an event", 3.0f, 3, 2, 160}}) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        WriteCard(folder / "set_CHN4A.dat", 4, 400, Burst(200, c.burstChannels));
        Fixture f;
        f.record.Trigger().Trg_SN = c.trgSn;
        f.record.Trigger().minNum_S = static_cast<std::int16_t>(c.minS);
        kelmu_test::MarkRecord(f.record);
        const int ok = f.record.Read(folder / "set_CHN4A.dat", 1, 0, 0);
        EXPECT_EQ(ok, c.expectedFirst >= 0 ? 1 : 0);
        if (ok)
            EXPECT_EQ(f.record.GetWindowFirst(), c.expectedFirst);
        else
            EXPECT_TRUE(kelmu_test::RecordMarked(f.record));
    }
    // Saturated channels (noise and signal both above 20000) are not triggered and stop an event.
    TempFolder folder;
    WriteCard(folder / "sat_CHN4A.dat", 4, 200, [](std::int64_t r, int) { return r % 2 ? 15000 : -15000; });
    Fixture f;
    f.record.Trigger().minNum_S = -1;
    f.record.Trigger().maxNum_N = 4;
    EXPECT_EQ(f.record.Read(folder / "sat_CHN4A.dat", 1, 0, 0), 0);
    f.record.Trigger().maxNum_N = 5;
    EXPECT_EQ(f.record.Read(folder / "sat_CHN4A.dat", 1, 0, 0), 1);
}

TEST(DscSet, Layouts) {
    TempFolder folder;
    auto pattern = [](std::int64_t r, int c) { return static_cast<int>(r * 10 + c); };
    {
        // 32 channels per card, column g straight to trace g; "train" removes the mean of 0 .. 100.
        WriteCard(folder / "x_CHN32_A.dat", 32, 128, pattern);
        WriteCard(folder / "x_CHN32_B.dat", 32, 128, pattern);
        Fixture f;
        f.record.Trigger().Trg_SN = 0;
        ASSERT_EQ(f.record.Read(folder / "x_CHN32_A.dat", 1, 0, 0), 1);
        ASSERT_EQ(f.record.GetTraceCount(), 64);
        EXPECT_EQ(f.record.GetTraceSamples(40)[3], 38.0f);
        EXPECT_EQ(HeaderText(f.record.GetFileHeader()->COMMENTS), "Seg#=0, from _CHN32_A.dat");
        EXPECT_EQ(HeaderText(f.record.GetFileHeader()->NOTE), "_CHN32_A.dat: [0,64)/128");
    }
    {
        WriteCard(folder / "y_CHN128A.dat", 128, 80, pattern);
        Fixture f;
        f.record.Trigger().Trg_SN = 0;
        ASSERT_EQ(f.record.Read(folder / "y_CHN128A.dat", 1, 0, 0), 1);
        ASSERT_EQ(f.record.GetTraceCount(), 128);
        EXPECT_EQ(f.record.GetTraceSamples(127)[2], 147.0f);
        EXPECT_EQ(HeaderText(f.record.GetFileHeader()->COMMENTS), "seg#=0, from _CHN128A.dat");
    }
    {
        // 8 channels, card B only besides A.
        WriteCard(folder / "z_CHN8A.dat", 8, 100, pattern);
        WriteCard(folder / "z_CHN8B.dat", 8, 100, pattern);
        Fixture f;
        f.record.Trigger().Trg_SN = 0;
        ASSERT_EQ(f.record.Read(folder / "z_CHN8A.dat", 1, 0, 0), 1);
        EXPECT_EQ(f.record.GetTraceCount(), 16);
    }
    {
        // "CHN4(Kemt)": each card's header gives the data offset and the rows to skip.
        std::vector<unsigned char> header(696, 0);
        StoreLE32(header.data() + 4, 700);
        StoreLE32(header.data() + 44, 3);
        header.resize(700 + 3 * 8, 0xAB);
        WriteCard(folder / "k_CHN4(Kemt)A.dat", 4, 100, pattern, header);
        Fixture f;
        f.record.Trigger().Trg_SN = 0;
        ASSERT_EQ(f.record.Read(folder / "k_CHN4(Kemt)A.dat", 1, 0, 0), 1);
        ASSERT_EQ(f.record.GetTraceCount(), 4);
        // Row 1 of column 2 less row 0 (the magnitude's range removed the mean).
        EXPECT_EQ(f.record.GetTraceSamples(2)[1] - f.record.GetTraceSamples(2)[0], 10.0f);
    }
    {
        // An envelope file is one window, the whole file.
        WriteCard(folder / "e_BaoLuoA.dat", 16, 50, pattern);
        Fixture f;
        ASSERT_EQ(f.record.Read(folder / "e_BaoLuoA.dat", 1, 0, 0), 1);
        EXPECT_EQ(f.record.GetTraceSampleCount(0), 50);
        EXPECT_EQ(f.record.GetWindowLast(), 50);
    }
}

// A sampling rate of 0 (from the name or the set-up) fails instead of dividing by zero.
TEST(DscSet, ZeroRateOrDepthFails) {
    TempFolder folder;
    WriteCard(folder / "r_SF0KHz_A.dat", 16, 100, Burst(50, 16));
    Fixture f;
    kelmu_test::MarkRecord(f.record);
    EXPECT_EQ(f.record.Read(folder / "r_SF0KHz_A.dat", 1, 0, 0), 0);
    EXPECT_TRUE(kelmu_test::RecordMarked(f.record));
    Fixture g;
    g.record.Trigger().Depth = 0;
    WriteCard(folder / "q_A.dat", 16, 100, Burst(50, 16));
    EXPECT_EQ(g.record.Read(folder / "q_A.dat", 1, 0, 0), 0);
    // A window that cannot move stops at the first window instead of searching for ever.
    Fixture h;
    h.record.Trigger().FWstep = 0;
    EXPECT_EQ(h.record.Read(folder / "q_A.dat", 1, 0, 0), 1);
    EXPECT_EQ(h.record.GetWindowFirst(), 0);
}

TEST(DscSet, MissingCardAAndRegistry) {
    TempFolder folder;
    QZ_WaveData_DSC r;
    EXPECT_EQ(r.Read(folder / "noneA.dat", 1, 0, 0), 0);
    WriteCard(folder / "regA.dat", 16, 3000, Burst(1000, 16));
    OpenedRecord o = OpenRecordFile(folder / "regA.dat");
    ASSERT_TRUE(o.record) << o.error;
    EXPECT_EQ(o.className, "QZ_WaveData_DSC");
    EXPECT_EQ(o.record->GetTraceCount(), 16);
}

TEST(DscSet, CutAndDamageSweep) {
    TempFolder folder;
    WriteCard(folder / "sw_CHN4A.dat", 4, 96, Burst(40, 4));
    std::vector<unsigned char> header(696, 0);
    StoreLE32(header.data() + 4, 696);
    StoreLE32(header.data() + 44, 2);
    WriteCard(folder / "sw_CHN4(Kemt)A.dat", 4, 70, Burst(40, 4), header);
    WriteCard(folder / "sw_CHN32_A.dat", 32, 70, Burst(20, 8));
    WriteCard(folder / "sw_CHN128A.dat", 128, 48, Burst(20, 8));
    for (const char* name : {"sw_CHN4A.dat", "sw_CHN4(Kemt)A.dat", "sw_CHN32_A.dat", "sw_CHN128A.dat"}) {
        SCOPED_TRACE(name);
        kelmu_test::SweepOptions options;
        options.mayReadFrom = 0; // raw rows: a shorter card reads fewer rows
        if (std::string(name).find("Kemt") != std::string::npos) {
            options.mayReadFrom = 696;
            options.countOffsets = {4, 44};
        }
        kelmu_test::CutAndDamageSweep(
            [](const std::string& path) {
                Fixture f;
                f.record.Trigger().minNum_S = 1;
                kelmu_test::MarkRecord(f.record);
                const bool ok = f.record.Read(path, 1, 0, 0) == 1;
                const int traces = path.find("CHN128") != std::string::npos  ? 128
                                   : path.find("CHN32") != std::string::npos ? 32
                                                                             : 4;
                const bool whole = !ok || (f.record.GetTraceCount() == traces &&
                                           f.record.GetWindowLast() > f.record.GetWindowFirst());
                return kelmu_test::ReadOutcome{ok, ok || kelmu_test::RecordMarked(f.record), whole};
            },
            folder / name, options);
    }
}
