/*
 * Checks the acquisition engine QZ_WaveAD against setup texts written to a temporary folder and
 * against its built-in simulator. The AdcSetup tests load a text, read the parsed tables, indices
 * and triggers back through the getters, and format entries as list texts. The Simulator tests
 * take the device through its closed, open, idle and armed states and compare the generated
 * samples with known shapes and sums. Preparations are counted in one process-wide clock, so a
 * test that relies on the count resets it first. The last test looks at which driver class a
 * switch setup's file name selects.
 */
#include "acquisition/wave_ad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "acquisition/instrument_drivers.h"
#include "core/crand.h"
#include "platform/dialogs.h"
#include "platform/prompt.h"
#include "support/support.h"

namespace {

// Network line (so the line after it is passed over), two depths, "HZ" rates with a 0 Hz row, three
// ranges, channel rows (one disabled, one with a range index outside the table and a long name),
// triggers and the trailing keys.
const char* kAdc = "WAVE_AD CONFIGERATION\n"
                   "gage razor\n"
                   "IP=10.0.0.7 D=3 4 5 S=9\n"
                   "passed over\n"
                   "DEPTH_COUNTS=2\n"
                   "0 4096 100\n"
                   "1 8192\n"
                   "DEPTH_INDEX=0\n"
                   "ignored\n"
                   "FREQ_COUNTS=3 HZ\n"
                   "0 1000000\n"
                   "1 0\n"
                   "2 250000\n"
                   "FREQ_INDEX=2\n"
                   "ignored\n"
                   "RANGE_COUNTS=3\n"
                   "0 100\n"
                   "1 400\n"
                   "2 2000\n"
                   "RANGE_INDEX=1\n"
                   "ignored\n"
                   "ignored\n"
                   "0 1 16 0 1 1 0 first\n"
                   "1 0 16 0 1 1 0 off\n"
                   "2 1 14 5 7 0 1 ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\n"
                   "end of rows\n"
                   "MODE=single   \n"
                   "TRG: |Chn Level=30 Condition=Falling\n"
                   "TRG: Chn2 [4] Level=60\n"
                   "POST_TRG_MASKTIME=25\n"
                   "PRETRG=300\n"
                   "SEG2=float\n"
                   "Notes\n"
                   "TRG: after the notes\n";

} // namespace

// The result 2 counts the enabled channel rows. Three rows are read, but the one with 0 in its
// second column is left out, so the third row lands in channels[1].
TEST(AdcSetup, ReadsTablesChannelsAndTriggers) {
    kelmu_test::TempFolder dir;
    QZ_WaveAD ad;
    EXPECT_EQ(ad.LoadConfig(kelmu_test::WriteText(dir / "rig.adc", kAdc)), 2);
    EXPECT_EQ(ad.deviceType, "GAGE RAZOR\n");
    EXPECT_EQ(ad.network.address, "10.0.0.7");
    EXPECT_EQ(ad.network.dCount, 3);
    EXPECT_EQ(ad.network.d[2], 5);
    EXPECT_EQ(ad.network.s[0], 9);
    EXPECT_EQ(ad.GetDepthCount(), 2);
    EXPECT_EQ(ad.GetDepthAt(1), 8192);
    // The row "1 8192" has no third column, so its pretrigger default reads as 0.
    EXPECT_EQ(ad.pretriggerDefaults[1], 0);
    EXPECT_EQ(ad.GetDepthIndex(), 0);
    EXPECT_EQ(ad.GetRateCount(), 3);
    // Rates in Hz become intervals in ns: 1e9 / 1000000 = 1000 here and 1e9 / 250000 = 4000 for
    // entry 2.
    EXPECT_FLOAT_EQ(ad.GetIntervalAt(0), 1000.0f);
    EXPECT_FLOAT_EQ(ad.GetIntervalAt(1), 20.0f); // 0 Hz: the entry keeps its value
    EXPECT_FLOAT_EQ(ad.GetIntervalAt(2), 4000.0f);
    EXPECT_EQ(ad.GetRateIndex(), 2);
    EXPECT_EQ(ad.GetSamplingRateHz(), 250000);
    EXPECT_EQ(ad.GetRangeCount(), 3);
    EXPECT_EQ(ad.rangeIndex, 1);
    EXPECT_EQ(ad.channelRowCount, 3);
    EXPECT_EQ(ad.channels[0].name, "first");
    EXPECT_EQ(ad.channels[0].number, 0);
    EXPECT_EQ(ad.GetChannelRangeMv(0), 400);
    EXPECT_EQ(ad.channels[1].number, 2);                                 // its own row position
    EXPECT_EQ(ad.channels[1].name, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456"); // cut to 33
    EXPECT_EQ(ad.GetChannelRange(1), 2);                                 // 7 is outside: the default stays
    EXPECT_EQ(ad.GetChannelDelay(1), 5);
    EXPECT_EQ(ad.mode, "single");
    EXPECT_EQ(ad.GetPretrigger(), 300);
    EXPECT_EQ(ad.postTriggerMaskTime, 25);
    EXPECT_EQ(ad.saveFormat, 4);
    // A "TRG:" line without "Condition=" gives "Both", while slots that no line fills keep 0, 20
    // and "Rising". The "TRG:" line after "Notes" fills no slot.
    const auto& t = ad.GetTriggerTable();
    EXPECT_EQ(t[0].source, 2);
    EXPECT_EQ(t[0].level, 30);
    EXPECT_EQ(t[0].slope, "Falling");
    EXPECT_EQ(t[1].source, 2);
    EXPECT_EQ(t[1].number, 4);
    EXPECT_EQ(t[1].level, 60);
    EXPECT_EQ(t[1].slope, "Both");
    for (int i = 2; i < 8; ++i) {
        EXPECT_EQ(t[static_cast<std::size_t>(i)].source, 0);
        EXPECT_EQ(t[static_cast<std::size_t>(i)].level, 20);
        EXPECT_EQ(t[static_cast<std::size_t>(i)].slope, "Rising");
    }
    EXPECT_EQ(ad.TriggerText(0), "L=30, C=Falling");

    // The simulator replaces the channels, depth and rate index; the tables read stay.
    ad.OpenDevice(0);
    // The simulator's range index 2 and depth index 1 are looked up in the loaded tables, giving
    // 2000 mV and 8192 samples. Rate index 2 likewise means 4000 ns here, but 50 ns with the
    // built-in table.
    EXPECT_EQ(ad.GetChannelCount(), 12);
    EXPECT_EQ(ad.GetChannelRangeMv(11), 2000);
    EXPECT_EQ(ad.GetCurrentDepth(), 8192);
    EXPECT_FLOAT_EQ(ad.GetSamplingInterval(), 4000.0f);
    EXPECT_EQ(ad.GetPretrigger(), 300);
}

TEST(AdcSetup, LineVariantsAndChecks) {
    kelmu_test::TempFolder dir;
    struct Case {
        const char* name;
        std::string text;
        int result;
        int depthIndex;
        int rateIndex;
        int depthCount;
        int saveFormat;
        int firstD;
    };
    // Without a network line line 3 is ignored and DEPTH_COUNTS is line 4.
    const std::string plain =
        "WAVE_AD CONFIGERATION\nSIM\nno network\nDEPTH_COUNTS=1\n0 2048\nDEPTH_INDEX=5\n-\n"
        "FREQ_COUNTS=1\n0 100\nFREQ_INDEX=-1\n-\nRANGE_COUNTS=-4\nnot an index\n-\n"
        "0 1 16 0 0 0 0 a\nend of rows\nno mode\n";
    // Without the marker in the first line the checked fields keep their defaults, among them 18
    // depths and a d[0] of 0. The other cases give depth index 5 for a one-entry table and rate
    // index -1; both are dropped, so 1 and 2 stay. "SEG2=double" leaves saveFormat at 1.
    const Case cases[] = {
        {"marker missing", "WAVE AD\n", 0, 1, 2, 18, 1, 0},
        {"indices outside", plain + "SEG2=int32\n", 1, 1, 2, 1, 2, 1},
        {"other format", plain + "SEG2=double\n", 1, 1, 2, 1, 1, 1},
    };
    for (const Case& c : cases) {
        QZ_WaveAD ad;
        EXPECT_EQ(ad.LoadConfig(kelmu_test::WriteText(dir / "c.adc", c.text)), c.result) << c.name;
        EXPECT_EQ(ad.GetDepthIndex(), c.depthIndex) << c.name;
        EXPECT_EQ(ad.GetRateIndex(), c.rateIndex) << c.name;
        EXPECT_EQ(ad.GetDepthCount(), c.depthCount) << c.name;
        EXPECT_EQ(ad.saveFormat, c.saveFormat) << c.name;
        EXPECT_EQ(ad.network.d[0], c.firstD) << c.name;
        if (c.result) {
            EXPECT_EQ(ad.GetRangeCount(), 0) << c.name; // a negative count reads as 0
        }
    }
    QZ_WaveAD ad;
    EXPECT_EQ(ad.LoadConfig(dir / "absent.adc"), 0);
    // Values outside the tables are ignored, not clamped: depth 99 leaves 1, rate -3 leaves 2 and
    // range 10 leaves 2. Reading past the depth table gives 0.
    ad.SetDepthIndex(99);
    ad.SetRateIndex(-3);
    ad.SetChannelRange(0, 10);
    ad.SetChannelRange(70, 1);
    EXPECT_EQ(ad.GetDepthIndex(), 1);
    EXPECT_EQ(ad.GetRateIndex(), 2);
    EXPECT_EQ(ad.GetChannelRange(0), 2);
    EXPECT_EQ(ad.GetDepthAt(40), 0);
}

// An index of -1 stands for the current setting, depth 1 and rate 2 on a new engine. The built-in
// depths checked are 1024 x 2^index: entry 9 is 512 x 1024, shown as 512(KS), and entry 10 reaches
// 1(MS). A depth of 1000 is no multiple of 1024 and is shown in single samples.
TEST(AdcSetup, ListTexts) {
    QZ_WaveAD ad;
    EXPECT_EQ(DepthText(ad, 0), "00: 1(KS)");
    EXPECT_EQ(DepthText(ad, -1), "01: 2(KS)");
    EXPECT_EQ(DepthText(ad, 9), "09: 512(KS)");
    EXPECT_EQ(DepthText(ad, 10), "10: 1(MS)");
    EXPECT_EQ(DepthText(ad, 17), "17: 128(MS)");
    ad.depthTable[3] = 1000;
    EXPECT_EQ(DepthText(ad, 3), "03: 1000(S)");
    EXPECT_EQ(RateText(ad, 21), "21: 100.00 ms");
    EXPECT_EQ(RateText(ad, 6), "06: 1.00 us");
    EXPECT_EQ(RateText(ad, -1), "02: 50.00 ns");
    EXPECT_EQ(RangeText(ad, 9), "9: 10000 mVp-p");
    ad.OpenDevice(0);
    ad.SetChannelCoupling(3, 1);
    ad.SetChannelImpedance(3, 1);
    EXPECT_EQ(ChannelRangeText(ad, 3), "2: 50 mVp-p");
    EXPECT_EQ(ChannelCouplingText(ad, 3), "1: DC");
    EXPECT_EQ(ChannelImpedanceText(ad, 3), "1: 1 MOhm");
}

TEST(Simulator, OpenPrepareAndOneEvent) {
    // The clock outlives each engine. Without the reset, preparations made by earlier tests in the
    // process would upset the count of 1 and the note that only a first preparation writes.
    ProcessAcquisitionClock().Reset();
    QZ_WaveAD ad;
    EXPECT_EQ(ad.GetDeviceState(), kAdcClosed);
    EXPECT_EQ(ad.OpenDevice(5), 1);
    EXPECT_EQ(ad.GetSourceName(), "Simulator");
    EXPECT_EQ(ad.GetChannelCount(), 12);
    EXPECT_EQ(ad.GetCurrentDepth(), 2048);
    EXPECT_FLOAT_EQ(ad.GetSamplingInterval(), 50.0f);
    EXPECT_EQ(ad.GetDeviceState(), kAdcOpen);
    // A negative record count is taken by its size, so -3 gives 3.
    EXPECT_EQ(ad.PrepareAcquisition(-3), 1);
    EXPECT_EQ(ad.recordsPerAcquisition, 3);
    EXPECT_EQ(ad.GetDeviceState(), kAdcIdle);
    EXPECT_EQ(ProcessAcquisitionClock().preparations, 1);
    EXPECT_TRUE(ProcessAcquisitionClock().started);
    ASSERT_EQ(ad.GetTraceCount(), 12);
    EXPECT_EQ(HeaderText(ad.GetFileHeader()->TIMEUNITS), "Time, usec");
    EXPECT_EQ(HeaderText(ad.GetFileHeader()->WAVEUNITS), "mV");
    EXPECT_FALSE(HeaderText(ad.GetFileHeader()->NOTE).empty()); // the local time of the first preparation
    const TraceHeader& h = ad.GetTraceHeader(4);
    EXPECT_EQ(ad.GetTraceSampleCount(4), 2048);
    EXPECT_DOUBLE_EQ(h.SAMPLE_INTERVAL, 0.05);
    EXPECT_EQ(HeaderText(h.NOTE), "Vpp=50mV");
    // Header channel numbers start at 1, so trace 4 carries 5. MAX and MIN lie half of the 50 mV
    // peak-to-peak range on either side of zero.
    EXPECT_EQ(h.CHANNEL_NUMBER, 5);
    EXPECT_DOUBLE_EQ(h.MAX, 25.0);
    EXPECT_DOUBLE_EQ(h.MIN, -25.0);

    ad.ResetBuffers(1);
    EXPECT_EQ(ad.GetDeviceState(), kAdcArmed);
    EXPECT_TRUE(ad.DeviceCommand(kAdcAcquire, 0, nullptr));
    EXPECT_EQ(ad.GetAcquiredCount(), 1);
    const int n = 2048;
    const float* c0 = ad.GetTraceSamples(0);
    const float* c1 = ad.GetTraceSamples(1);
    const float* c2 = ad.GetTraceSamples(2);
    const float* c3 = ad.GetTraceSamples(3);
    int nonzero = 0;
    // Channel 1 is zero apart from two marks at n / 2 = 1024 and 3n / 4 = 1536, so the count of
    // nonzero samples skips those two.
    for (int i = 0; i < n; ++i) {
        EXPECT_GE(c0[i], -25.0f);
        EXPECT_LT(c0[i], 25.0f);
        if (i != n / 2 && i != 3 * n / 4)
            nonzero += c1[i] != 0.0f;
    }
    EXPECT_EQ(nonzero, 0);
    EXPECT_FLOAT_EQ(c1[n / 2], -25.0f);
    EXPECT_FLOAT_EQ(c1[3 * n / 4], 25.0f);
    // Channel 2 in its first half: 0.5 R sin(w i) + 0.3 R sin(30 w i), w = 12 pi / N.
    const float w = static_cast<float>(12.0 * M_PI / n);
    // With R = 50 the amplitudes are 25 and 15. At i = 100, w * i is about 1.841, the terms are
    // about 24.09 and -14.55, and the sample is near 9.54.
    EXPECT_NEAR(c2[100], 25.0f * std::sin(w * 100) + 15.0f * std::sin(30 * w * 100), 1e-3);
    EXPECT_FLOAT_EQ(c3[n / 2], 50.0f);
    EXPECT_FLOAT_EQ(c3[3 * n / 4], 50.0f);
    EXPECT_LE(std::fabs(c3[10]), 0.6f * 50 + 0.4f * 50 + 10.0f);
    EXPECT_LT(ad.GetFileHeader()->TIME_SEC_USEC[1], 1000000u);

    EXPECT_FALSE(ad.DeviceCommand(kAdcReadStored, 0, nullptr));
    EXPECT_TRUE(ad.DeviceCommand(kAdcSeriesStep, 5, nullptr));
    EXPECT_FALSE(ad.DeviceCommand(1234, 0, nullptr));
    ad.StopAcquisition();
    EXPECT_EQ(ad.GetDeviceState(), kAdcIdle);

    // A second preparation keeps the first one's start and leaves the note empty.
    ad.SetRateIndex(10);
    // Rate index 10 is 20 us. At that interval the header changes its unit from usec to msec, and
    // the value becomes 0.02.
    ad.PrepareAcquisition(1);
    EXPECT_EQ(ProcessAcquisitionClock().preparations, 2);
    EXPECT_EQ(HeaderText(ad.GetFileHeader()->TIMEUNITS), "Time, msec");
    EXPECT_DOUBLE_EQ(ad.GetTraceHeader(0).SAMPLE_INTERVAL, 0.02);
    EXPECT_EQ(HeaderText(ad.GetFileHeader()->NOTE), "");
}

// Runs the same four random events twice, first singly and then stacked, and compares the stack
// with their sum. Both passes seed with 77 and then call ResetBuffers and Acquire in the same
// order; a change in the random draws of one pass would make the sums differ.
TEST(Simulator, StackingSumsEventsAndDescales) {
    ProcessAcquisitionClock().Reset();
    QZ_WaveAD ad;
    ad.OpenDevice(0);
    ad.PrepareAcquisition(1);
    const int n = 2048;
    // Stack count 1: each event replaces the last; four single events are kept for the sum.
    KelmuSrand(77);
    ad.ResetBuffers(1);
    std::vector<double> sum(n, 0.0);
    std::vector<float> previous;
    for (int k = 0; k < 4; ++k) {
        ad.Acquire();
        EXPECT_EQ(ad.GetAcquiredCount(), 1);
        EXPECT_DOUBLE_EQ(ad.GetTraceHeader(3).DESCALING_FACTOR, 1.0);
        const float* x = ad.GetTraceSamples(3);
        std::vector<float> event(x, x + n);
        // The first comparison is against an empty vector, so independence is really tested from k
        // = 1 on.
        EXPECT_NE(event, previous); // independent events
        for (int i = 0; i < n; ++i) {
            sum[static_cast<std::size_t>(i)] += x[i];
            if (i != n / 2 && i != 3 * n / 4) {
                EXPECT_LE(std::fabs(x[i]), 0.6 * 50 + 0.4 * 50 + 10.0);
            }
        }
        previous = event;
    }

    // The same four events stacked: channel 3 holds their sum, read as the mean.
    KelmuSrand(77);
    ad.ResetBuffers(4);
    for (int k = 0; k < 4; ++k)
        ad.Acquire();
    EXPECT_EQ(ad.GetAcquiredCount(), 4);
    // The samples stay a raw sum; multiplying by 1 / 4 = 0.25 gives the mean.
    EXPECT_DOUBLE_EQ(ad.GetTraceHeader(3).DESCALING_FACTOR, 0.25);
    const float* stacked = ad.GetTraceSamples(3);
    for (int i = 0; i < n; ++i) {
        // The two marks are not added up: after four events they still read 50, not 200.
        if (i == n / 2 || i == 3 * n / 4) {
            EXPECT_FLOAT_EQ(stacked[i], 50.0f);
        } else {
            EXPECT_NEAR(stacked[i], sum[static_cast<std::size_t>(i)], 1e-2) << i;
        }
    }
}

TEST(Simulator, SwitchSetupChoosesTheDriverByName) {
    platform::ScriptedPrompter prompts;
    platform::ScopedPrompter scopePrompts(prompts);
    platform::ScriptedFileDialogs dialogs;
    platform::ScopedFileDialogs scopeDialogs(dialogs);
    kelmu_test::TempFolder dir;
    const std::string setup =
        "SWITCH_DEF\na\nb\nGPIB0=0\nGPIB_ADDR=5\nCOUNT=2\n-\nNAME: one\nCMD1 0,A\nx\nNAME: two\n"
        "CMD1 0,B\n";
    struct Case {
        const char* file;
        const char* kind;
    };
    // "VISA_ART.set" holds two driver names and settles which one wins. A name with none of them
    // falls back to NI.
    const Case cases[] = {{"rack_VISA.set", "VISA"},
                          {"REX_bench.set", "USB2"},
                          {"ART1.set", "ART"},
                          {"bench.set", "NI"},
                          {"VISA_ART.set", "VISA"}};
    // What loading writes to stderr is captured and dropped. GoogleTest allows one such capture at
    // a time, so GetCapturedStderr has to end it before another can start.
    testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        QZ_WaveAD ad;
        ASSERT_TRUE(ad.DeviceCommand(kAdcLoadSwitchSetup, 0,
                                     const_cast<char*>(kelmu_test::WriteText(dir / c.file, setup).c_str())))
            << c.file;
        QZ_io* d = ad.GetDriver();
        // A dynamic_cast of a null pointer gives null, so a missing driver ends as an empty kind
        // and fails the comparison below.
        std::string kind = dynamic_cast<QZ_VISA*>(d)        ? "VISA"
                           : dynamic_cast<QZ_gpib_USB2*>(d) ? "USB2"
                           : dynamic_cast<QZ_ART*>(d)       ? "ART"
                           : dynamic_cast<QZ_gpib_NI*>(d)   ? "NI"
                                                            : "";
        EXPECT_EQ(kind, c.kind) << c.file;
        EXPECT_EQ(ad.switchChannelCount, 2) << c.file;
    }
    // A folder named like a driver does not choose it.
    std::filesystem::create_directories(dir / "VISA");
    QZ_WaveAD ad;
    ad.LoadSwitchSetup(kelmu_test::WriteText(dir / "VISA/plain.set", setup));
    EXPECT_NE(dynamic_cast<QZ_gpib_NI*>(ad.GetDriver()), nullptr);
    testing::internal::GetCapturedStderr();

    // An empty path asks; cancelling keeps no driver.
    QZ_WaveAD asked;
    // The cancel must be queued before the load, because the empty path opens the file dialog
    // inside that call.
    dialogs.QueueCancel();
    EXPECT_FALSE(asked.LoadSwitchSetup(""));
    EXPECT_EQ(asked.GetDriver(), nullptr);
}
