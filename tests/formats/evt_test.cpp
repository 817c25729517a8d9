// EVT and EVT(TD) recorder files: fixtures built from the file layout by the test.

#include "formats/evt.h"
#include "formats/registry.h"
#include "support/record_marks.h"
#include "support/support.h"

#include "core/byte_order.h"
#include "wave/station.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using kelmu_test::TempFolder;

namespace {

// One component block of the file. The reader derives the trace's descaling factor from the
// sensitivity, so the default of 2 shows up in the expected factors below.
struct EvtComponent {
    std::string name;
    float sensitivity = 2.0f;
};

struct EvtStation {
    // Copied to offset 4 of the station record without a length check. It has to stay within 30
    // bytes, because the sample width follows at offset 34 and is stored after it.
    std::string text;
    // 8 and 16 give one and two bytes per sample in BuildEvt; any other value, such as 24, gives a
    // 4-byte word.
    int bits = 16;
    int rate = 100;
    // The tests expect a wide band sensor for 1 and a short period one for 0, which also decides
    // between BH and SH in the line names.
    int sensorClass = 0;
    std::vector<EvtComponent> components;
    float range = 5.0f;
    // Sample j of component k.
    std::function<std::int32_t(int k, int j)> sample = [](int k, int j) { return (k + 1) * 100 + j % 7; };
};

// The file: header, station records with their component blocks, then the samples second by second.
std::vector<unsigned char> BuildEvt(const std::vector<EvtStation>& stations, int seconds, bool td,
                                    int month = 5) {
    // The header is 276 bytes: the opening mark that tells EVT(TD) from EVT, the station count at
    // 120, six 16-bit date fields from 260 to 271 and the length in seconds at 272. What is not
    // set stays zero.
    std::vector<unsigned char> b(276, 0);
    if (td)
        StoreLE32(b.data(), 0x12345678u);
    else
        std::memcpy(b.data(), "Digital Event", 14);
    StoreLE32(b.data() + 120, static_cast<std::uint32_t>(stations.size()));
    const int date[6] = {2023, month, 17, 8, 9, 10};
    for (int i = 0; i < 6; ++i)
        StoreLE16(b.data() + 260 + 2 * i, static_cast<std::uint16_t>(date[i]));
    StoreLE32(b.data() + 272, static_cast<std::uint32_t>(seconds));
    for (const EvtStation& s : stations) {
        // A station record takes 120 bytes and is followed at once by its component blocks, so the
        // place of the next station depends on the component count stored at offset 44.
        std::vector<unsigned char> r(120, 0);
        std::memcpy(r.data() + 4, s.text.data(), s.text.size());
        StoreLE16(r.data() + 34, static_cast<std::uint16_t>(s.bits));
        StoreLEFloat(r.data() + 36, s.range);
        StoreLE32(r.data() + 40, static_cast<std::uint32_t>(s.rate));
        StoreLE32(r.data() + 44, static_cast<std::uint32_t>(s.components.size()));
        StoreLEFloat(r.data() + 80, 35.5f);
        StoreLEFloat(r.data() + 84, 139.25f);
        StoreLEFloat(r.data() + 88, 12.0f);
        std::memcpy(r.data() + 108, "REC-1", 5);
        StoreLE16(r.data() + 116, static_cast<std::uint16_t>(s.sensorClass));
        b.insert(b.end(), r.begin(), r.end());
        for (const EvtComponent& c : s.components) {
            // A component block has a fixed size, of which the fixture fills just the name at 0
            // and the sensitivity at 16. A file with one station and one component therefore has
            // its samples from 276 + 120 + 12312 = 12708 on.
            std::vector<unsigned char> block(12312, 0);
            std::memcpy(block.data(), c.name.data(), c.name.size());
            StoreLEFloat(block.data() + 16, c.sensitivity);
            b.insert(b.end(), block.begin(), block.end());
        }
    }
    // Samples are interleaved by second, then station, then component. Three components of 100 Hz
    // at 16 bits take 4 + 3 * 200 = 604 bytes for a second.
    for (int sec = 0; sec < seconds; ++sec)
        for (const EvtStation& s : stations) {
            // Four bytes stand before each station's samples in each second, also for a station
            // without components. A reader that does not skip them reads the samples that follow
            // at the wrong offset.
            b.insert(b.end(), 4, 0xCC);
            for (std::size_t k = 0; k < s.components.size(); ++k)
                for (int j = 0; j < s.rate; ++j) {
                    // The sample index runs on across the seconds, so a second that is lost or
                    // read twice shows in the values.
                    const std::int32_t v = s.sample(static_cast<int>(k), sec * s.rate + j);
                    if (s.bits == 8) {
                        b.push_back(static_cast<unsigned char>(v));
                    } else if (s.bits == 16) {
                        // Grow first and ask for data() afterwards: resize may move the buffer,
                        // which would leave an earlier pointer dangling.
                        b.resize(b.size() + 2);
                        StoreLE16(b.data() + b.size() - 2, static_cast<std::uint16_t>(v));
                    } else {
                        b.resize(b.size() + 4);
                        StoreLE32(b.data() + b.size() - 4, static_cast<std::uint32_t>(v));
                    }
                }
        }
    return b;
}

// A 100 Hz, 16-bit station whose components have no names, so that the reader has to name them by
// their position. The dot in the text parts the network XY from the station code ABC.
EvtStation ThreeEmpty() {
    EvtStation s;
    s.text = "XY.ABC";
    s.components = {{""}, {""}, {""}};
    return s;
}

// A 200 Hz station with three kinds of component name: a full channel name, a lower-case letter
// and one that stands for E. The sample values lie near -70000, -140000 and -210000, beyond 16
// bits, so reading too narrow a word would show.
EvtStation Wide() {
    EvtStation s;
    s.text = "QRS";
    s.rate = 200;
    s.bits = 24;
    s.sensorClass = 1;
    s.components = {{"EHZ", 4.0f}, {"n"}, {"x"}};
    s.sample = [](int k, int j) { return (k + 1) * -70000 + j % 5; };
    return s;
}

} // namespace

TEST(EvtFile, StationsTracesAndRates) {
    TempFolder folder;
    const std::string path = folder / "1234567890AB.evt";
    kelmu_test::WriteBytes(path, BuildEvt({Wide(), ThreeEmpty()}, 2, false));
    QZ_WaveDataEVT r;
    ASSERT_EQ(r.Read(path, 1, 0, 0), 1);
    // The two stations are sampled at 200 and 100 Hz. The higher rate becomes that of the whole
    // record.
    EXPECT_EQ(r.GetHighestRate(), 200);
    ASSERT_EQ(r.GetStationCount(), 2);
    const CStationObj& q = *r.GetStation(0);
    EXPECT_EQ(q.NET, "TM"); // no "_net_" in the path
    EXPECT_EQ(q.CODE, "QRS");
    EXPECT_EQ(q.SENSOR, "BH(Wide band)");
    EXPECT_EQ(q.RECORDER, "REC-1");
    EXPECT_EQ(q.AD_BIT, 24);
    EXPECT_EQ(q.NOTE, "Extract from EVT file");
    const CStationObj& x = *r.GetStation(1);
    EXPECT_EQ(x.NET, "XY");
    EXPECT_EQ(x.CODE, "ABC");
    EXPECT_EQ(x.SENSOR, "SH(Short period)");
    EXPECT_FLOAT_EQ(x.longitude, 139.25f);

    ASSERT_EQ(r.GetTraceCount(), 6);
    const FileHeader& f = *r.GetFileHeader();
    EXPECT_EQ(HeaderText(f.NOTE), "EVT: 1234567890AB.evt");
    EXPECT_EQ(HeaderText(f.ACQUISITION_DATE), "2023/05/17");
    EXPECT_EQ(HeaderText(f.ACQUISITION_TIME), "08:09:10");
    EXPECT_EQ(HeaderText(f.COMMENTS), "Converted by ZurAzad");
    EXPECT_EQ(HeaderText(f.WAVEUNITS), "AD");
    struct Expected {
        const char* lineId;
        const char* channel;
        double descale;
        int samples;
    };
    // The empty names give N, E, Z in file order; grouped by station in station order, each station's
    // components in the order E, N, Z.
    const Expected expected[] = {{"QRS:BHE", "BHE", 0.0005, 400},    {"QRS:BHN", "BHN", 0.0005, 400},
                                 {"QRS:BHZ", "EHZ", 0.00025, 400},   {"XY.ABC:SHE", "SHE", 0.0005, 400},
                                 {"XY.ABC:SHN", "SHN", 0.0005, 400}, {"XY.ABC:SHZ", "SHZ", 0.0005, 400}};
    // Two seconds at 200 Hz make 400 samples, also for the 100 Hz station, whose 200 samples per
    // trace are resampled. The factor is 0.001 / sensitivity here: 0.0005 for 2 and 0.00025 for 4.
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const TraceHeader& h = r.GetTraceHeader(i);
        EXPECT_EQ(HeaderText(h.LINE_ID), expected[i].lineId);
        EXPECT_EQ(HeaderText(h.CHANNEL_NAME), expected[i].channel);
        EXPECT_DOUBLE_EQ(h.DESCALING_FACTOR, expected[i].descale);
        EXPECT_EQ(r.GetTraceSampleCount(i), expected[i].samples);
        EXPECT_NEAR(h.SAMPLE_INTERVAL, 0.005, 1e-9);
        EXPECT_EQ(h.CHANNEL_NUMBER, i);
        EXPECT_EQ(h.FORMAT, 4);
        EXPECT_EQ(HeaderText(h.UNIT), "mm/s");
        EXPECT_TRUE(r.GetTrace(i)->GetSacHeader());
    }
    EXPECT_EQ(HeaderText(r.GetTraceHeader(0).NOTE), "Vpp= 5.0V, nBit=24");
    // 24 bits: a 4-byte word per sample, read as signed.
    EXPECT_EQ(r.GetTraceSamples(2)[0], -70000.0f);
    // Trace 0 is the component named x, the third in the file, hence the base of -210000. Its last
    // sample is -210000 + 4.
    EXPECT_EQ(r.GetTraceSamples(0)[399], -210000.0f + 399 % 5);
    EXPECT_EQ(r.GetTrace(3)->GetStation(), r.GetStation(1));
}

TEST(EvtFile, PathWords) {
    TempFolder folder;
    EvtStation s = ThreeEmpty();
    s.text = "ABC";
    // Two words of the path change what is read: the letters after _net_ become the network, and
    // mon+1 moves the stored month from 5 to 6. The station text has no dot, so it gives the code
    // alone.
    const std::string path = folder / "x_net_QR_mon+1_CEA.evt";
    kelmu_test::WriteBytes(path, BuildEvt({s}, 1, false, 5));
    QZ_WaveDataEVT r;
    ASSERT_EQ(r.Read(path, 1, 0, 0), 1);
    EXPECT_EQ(r.GetStation(0)->NET, "QR");
    EXPECT_EQ(r.GetStation(0)->CODE, "ABC");
    EXPECT_EQ(HeaderText(r.GetFileHeader()->ACQUISITION_DATE), "2023/06/17");
}

TEST(EvtFile, FlatTracesGoInEvtButStayInTd) {
    TempFolder folder;
    EvtStation s = ThreeEmpty();
    // Component 1 is constant at 5 and the others vary. EVT drops the constant one and keeps 2
    // traces, while EVT(TD) below keeps all 3 with the same samples.
    s.sample = [](int k, int j) { return k == 1 ? 5 : j % 3; };
    kelmu_test::WriteBytes(folder / "a.evt", BuildEvt({s}, 1, false));
    QZ_WaveDataEVT r;
    ASSERT_EQ(r.Read(folder / "a.evt", 1, 0, 0), 1);
    EXPECT_EQ(r.GetTraceCount(), 2);
    s.text = "ST01";
    // UD, ns and EW become Z, N and E, whatever their case.
    s.components = {{"UD"}, {"ns"}, {"EW"}};
    kelmu_test::WriteBytes(folder / "b.evt", BuildEvt({s}, 1, true));
    QZ_WaveDataEVT t;
    ASSERT_EQ(t.Read(folder / "b.evt", 1, 0, 0), 1);
    ASSERT_EQ(t.GetTraceCount(), 3);
    EXPECT_EQ(HeaderText(t.GetFileHeader()->NOTE), "EVT(TD): b.evt");
    EXPECT_EQ(t.GetStation(0)->NET, "");
    EXPECT_EQ(t.GetStation(0)->CODE, "ST01");
    EXPECT_EQ(t.GetStation(0)->SENSOR, "Short-period");
    // File order: EVT(TD) traces carry no channel name for the alignment to order by.
    EXPECT_EQ(HeaderText(t.GetTraceHeader(0).LINE_ID), "ST01:  Z");
    EXPECT_EQ(HeaderText(t.GetTraceHeader(1).LINE_ID), "ST01:  N");
    EXPECT_EQ(HeaderText(t.GetTraceHeader(2).LINE_ID), "ST01:  E");
    // The same sensitivity of 2 gave 0.0005 in the EVT test; EVT(TD) gives 0.001 * 2.
    EXPECT_DOUBLE_EQ(t.GetTraceHeader(0).DESCALING_FACTOR, 0.002);
    EXPECT_FALSE(t.GetTrace(0)->GetSacHeader());
}

TEST(EvtFile, FilesThatDoNotRead) {
    TempFolder folder;
    // 400 bytes are more than the 276 of the header, so the length alone is no reason to refuse
    // this file; its opening bytes are.
    kelmu_test::WriteText(folder / "no.evt", std::string(400, 'x'));
    QZ_WaveDataEVT r;
    kelmu_test::MarkRecord(r);
    {
        kelmu_test::ReportCapture capture;
        EXPECT_EQ(r.Read(folder / "no.evt", 1, 0, 0), 0);
        EXPECT_EQ(capture.Texts(), "Not a valid EVT(TD) format!\n");
    }
    EXPECT_EQ(r.Read(folder / "missing.evt", 1, 0, 0), 0);
    // A rate of 0 is refused instead of dividing by it.
    EvtStation s = ThreeEmpty();
    s.rate = 0;
    kelmu_test::WriteBytes(folder / "zero.evt", BuildEvt({s}, 1, false));
    {
        kelmu_test::ReportCapture capture;
        EXPECT_EQ(r.Read(folder / "zero.evt", 1, 0, 0), 0);
    }
    // The same record went through all three failed reads, each called with the clearing flag 1.
    // The mark from the start must still be there, so nothing may be cleared before a file proves
    // readable.
    EXPECT_TRUE(kelmu_test::RecordMarked(r));
}

namespace {

// 2,196 bytes: sixteen stations without components and a length of 2^31 / 100 seconds, whose
// sample pass once ran for seconds x stations turns without reading a byte.
std::vector<unsigned char> StationsWithoutComponents() {
    std::vector<EvtStation> stations(16);
    for (EvtStation& s : stations)
        s.text = "NONE";
    // Built with a length of 0 and patched afterwards: passing the real length would make BuildEvt
    // append 16 * 4 bytes for each of 21474836 seconds, over 1.3 GB. The size stays at 276 + 16 *
    // 120 = 2196.
    std::vector<unsigned char> b = BuildEvt(stations, 0, false);
    StoreLE32(b.data() + 272, INT32_MAX / 100);
    return b;
}

// A station without components at 2^31 - 1 Hz beside one of 100 Hz: every trace would be resampled to
// 2^31 - 1 samples.
std::vector<unsigned char> HighestRateWithoutComponents() {
    EvtStation fast;
    fast.text = "FAST";
    // Harmless to BuildEvt, whose sample loop runs once per component: without components the rate
    // adds no bytes.
    fast.rate = INT32_MAX;
    return BuildEvt({ThreeEmpty(), fast}, 1, false);
}

} // namespace

// The sample pass ends at the end of the file, and the samples a trace is resampled to are bounded
// by those read: both files are refused quickly with their report.
TEST(EvtFile, StationsWithoutComponentsEndAndBoundTheRead) {
    struct Case {
        const char* what;
        std::vector<unsigned char> file;
        const char* report;
    };
    const Case cases[] = {
        {"no components", StationsWithoutComponents(), "no trace with samples"},
        {"the highest rate from a station without components", HighestRateWithoutComponents(),
         "resampling to the highest rate would make far more samples than the file holds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        kelmu_test::WriteBytes(folder / "x.evt", c.file);
        QZ_WaveDataEVT r;
        kelmu_test::MarkRecord(r);
        kelmu_test::ReportCapture capture;
        EXPECT_EQ(r.Read(folder / "x.evt", 1, 0, 0), 0);
        // An exact comparison, so a second report beside the expected one would fail as well.
        EXPECT_EQ(capture.Texts(), std::string(c.report) + "\n");
        EXPECT_TRUE(kelmu_test::RecordMarked(r));
    }
    EXPECT_EQ(StationsWithoutComponents().size(), 2196u);
}

TEST(EvtFile, TruncatedSamplesReadAsZeros) {
    TempFolder folder;
    std::vector<unsigned char> b = BuildEvt({ThreeEmpty()}, 2, false);
    // Four leading bytes and three components of 100 samples at two bytes: 604 bytes.
    b.resize(b.size() - (4 + 3 * 200)); // the second second is gone
    kelmu_test::WriteBytes(folder / "cut.evt", b);
    QZ_WaveDataEVT r;
    ASSERT_EQ(r.Read(folder / "cut.evt", 1, 0, 0), 1);
    ASSERT_EQ(r.GetTraceCount(), 3);
    // Trace 0 is the E component, the second in the file.
    EXPECT_EQ(r.GetTraceSamples(0)[99], 200.0f + 99 % 7);
    // Index 100 is the first sample of the lost second. The trace keeps its full length and is
    // filled with zeros.
    EXPECT_EQ(r.GetTraceSamples(0)[100], 0.0f);
}

TEST(EvtFile, AppendsWithoutClear) {
    TempFolder folder;
    kelmu_test::WriteBytes(folder / "a.evt", BuildEvt({ThreeEmpty()}, 1, false));
    QZ_WaveDataEVT r;
    ASSERT_EQ(r.Read(folder / "a.evt", 1, 0, 0), 1);
    // The second argument 0 adds to the record instead of replacing it. The station is added again
    // although it has the same name, so 3 + 3 traces go with 2 stations.
    ASSERT_EQ(r.Read(folder / "a.evt", 0, 0, 0), 1);
    EXPECT_EQ(r.GetTraceCount(), 6);
    EXPECT_EQ(r.GetStationCount(), 2);
}

// The 4-bit decode writes exactly count values, also for an odd count.
TEST(EvtSamples, DecodesEveryWidth) {
    const unsigned char bytes[8] = {0x7F, 0x8A, 0x01, 0x80, 0xFF, 0xFF, 0xFF, 0xFF};
    float out[4] = {99, 99, 99, 99};
    // Four-bit values are signed and the high half of a byte comes first: 0x7F gives 7 and -1, and
    // 0x8A gives -8 for its high half. The low half is a fourth value that was not asked for, so
    // out[3] keeps its 99.
    EXPECT_EQ(QZ_WaveDataEVT::ReadSamples(bytes, out, 3, 4), 3);
    EXPECT_EQ(out[0], 7.0f);
    EXPECT_EQ(out[1], -1.0f);
    EXPECT_EQ(out[2], -8.0f);
    EXPECT_EQ(out[3], 99.0f);
    EXPECT_EQ(QZ_WaveDataEVT::ReadSamples(bytes, out, 2, 8), 2);
    // 0x8A is 138, as a signed byte 138 - 256 = -118.
    EXPECT_EQ(out[1], -118.0f);
    EXPECT_EQ(QZ_WaveDataEVT::ReadSamples(bytes + 2, out, 1, 16), 1);
    // The bytes 01 80 in little-endian order are 0x8001, which is 32769 - 65536 = -32767.
    EXPECT_EQ(out[0], -32767.0f);
    EXPECT_EQ(QZ_WaveDataEVT::ReadSamples(bytes + 4, out, 1, 24), 1);
    EXPECT_EQ(out[0], -1.0f);
    // A width the decoder does not know gives 0 values.
    EXPECT_EQ(QZ_WaveDataEVT::ReadSamples(bytes, out, 1, 12), 0);
    // Three half bytes are 1.5 bytes, rounded up to 2. At 24 bits a sample takes four bytes, so
    // three need 12.
    EXPECT_EQ(EvtSampleBytes(4, 3), 2);
    EXPECT_EQ(EvtSampleBytes(24, 3), 12);
}

TEST(EvtFile, OpensThroughTheRegistry) {
    TempFolder folder;
    kelmu_test::WriteBytes(folder / "1234567890AB.evt", BuildEvt({ThreeEmpty()}, 1, false));
    OpenedRecord o = OpenRecordFile(folder / "1234567890AB.evt");
    ASSERT_TRUE(o.record) << o.error;
    EXPECT_EQ(o.className, "QZ_WaveDataEVT");
    EXPECT_EQ(o.record->GetTraceCount(), 3);
}

TEST(EvtFile, CutAndDamageSweep) {
    TempFolder folder;
    EvtStation s;
    s.text = "AB.C";
    s.rate = 50;
    s.components = {{"U"}};
    kelmu_test::WriteBytes(folder / "evt.evt", BuildEvt({s}, 2, false));
    kelmu_test::WriteBytes(folder / "td.evt", BuildEvt({s}, 2, true));
    for (const char* name : {"evt.evt", "td.evt"}) {
        SCOPED_TRACE(name);
        kelmu_test::SweepOptions options;
        // The sample area begins at this offset. A shorter file lacks part of a header or block.
        options.mayReadFrom = 276 + 120 + 12312; // the samples may end early
        options.flipBytes = 600;
        // The station count, the length in seconds, and the first station's rate and component
        // count: the numbers from which the reader works out sizes.
        options.countOffsets = {120, 272, 276 + 40, 276 + 44};
        options.refused = {StationsWithoutComponents(), HighestRateWithoutComponents()};
        kelmu_test::CutAndDamageSweep(
            [](const std::string& path) {
                QZ_WaveDataEVT r;
                kelmu_test::MarkRecord(r);
                const bool ok = r.Read(path, 1, 0, 0) == 1;
                bool whole = true;
                // 50 Hz over 2 seconds makes 100 samples, also when the end of the file is cut
                // off, since missing samples read as zeros. The traces are looked at only after a
                // successful read.
                for (int i = 0; ok && i < r.GetTraceCount(); ++i)
                    whole = whole && r.GetTraceSamples(i) && r.GetTraceSampleCount(i) == 100;
                // The mark has to survive just where the read was refused; a successful one
                // replaces the record.
                return kelmu_test::ReadOutcome{ok, ok || kelmu_test::RecordMarked(r), whole};
            },
            folder / name, options);
    }
}
