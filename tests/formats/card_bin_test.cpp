// Digitizer-card binary records: the serial/card set with its header texts and time stamps, the
// multi-FIFO event set and the continuous part set, written by the test from their layouts.

#include "formats/card_bin.h"
#include "formats/registry.h"
#include "support/record_marks.h"
#include "support/support.h"

#include "core/byte_order.h"
#include "core/paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using kelmu_test::TempFolder;

namespace {

// The tests fill this with braces by position, for example {16, 8, 100, 0} for a rate of 0, so a
// change in the order of the fields would silently change their meaning.
struct CardText {
    int bits = 16;
    int channels = 4;
    int samples = 100;
    int rate = 1000000;
    int pretrigger = 10;
    long long dataSize = 0;
    int fullScale = 32768;
};

// The header text by line position: B = 12 + 12 c.
std::string HeaderText(const CardText& c) {
    const int b = 12 + 12 * c.channels;
    std::string s;
    for (int n = 1; n <= b + 24; ++n) {
        if (n == 1)
            s += "Bits per sample = " + std::to_string(c.bits);
        else if (n == 3)
            s += "Channels=" + std::to_string(c.channels);
        else if (n >= 20 && n < 20 + 12 * c.channels && (n - 20) % 12 == 0)
            s += "Upper=" + std::to_string(1000 * (1 + (n - 20) / 12));
        else if (n >= 21 && n < 21 + 12 * c.channels && (n - 21) % 12 == 0)
            s += "Lower=-" + std::to_string(500 * (1 + (n - 21) / 12));
        else if (n == b + 2)
            s += "Size=" + std::to_string(c.dataSize);
        else if (n == b + 6)
            s += "Samples=" + std::to_string(c.samples);
        else if (n == b + 8)
            s += "Rate=" + std::to_string(c.rate);
        else if (n == b + 19)
            s += "Full=" + std::to_string(c.fullScale);
        else if (n == b + 23)
            s += "Pre=" + std::to_string(c.pretrigger);
        else
            s += "line";
        s += "\n";
    }
    return s;
}

// The value encodes its place: card 1, event 3, sample 1, channel 2 gives 10000 + 3000 + 7 + 2 -
// 3000 = 10009. The cards, events and samples used here keep it within 16 bits.
std::int16_t Value(int card, int event, int j, int c) {
    return static_cast<std::int16_t>(card * 10000 + event * 1000 + j * 7 + c - 3000);
}

// events of samples x channels 16-bit values after a head of headBytes.
std::vector<unsigned char> Events(int card, int events, int samples, int channels,
                                  std::vector<unsigned char> head = {}) {
    // Samples are interleaved: the channels of one sample lie next to each other. An event of 100
    // samples and 4 channels is thus 800 bytes, and event n starts n x 800 bytes after the head.
    std::vector<unsigned char> b = std::move(head);
    for (int e = 0; e < events; ++e)
        for (int j = 0; j < samples; ++j)
            for (int c = 0; c < channels; ++c) {
                b.resize(b.size() + 2);
                StoreLE16(b.data() + b.size() - 2, static_cast<std::uint16_t>(Value(card, e, j, c)));
            }
    return b;
}

// The name carries the start time, from which the reader makes the note and the start day of the
// record.
const char* kPrefix = "2015-03-12_10-20-30_rec_";

// Cards sn00123 (4 channels, 10 events) and sn00124 (8 channels, 12 events).
void WriteSerialSet(const TempFolder& folder, CardText second = {8, 8}) {
    const std::string p = folder / kPrefix;
    kelmu_test::WriteText(p + "sn00123_binheader.txt", HeaderText(CardText{}));
    kelmu_test::WriteBytes(p + "sn00123.bin", Events(0, 10, 100, 4));
    // The bit count is set to 16 whatever the caller passed, so only the other fields of the
    // second card vary.
    second.bits = 16;
    kelmu_test::WriteText(p + "sn00124_binheader.txt", HeaderText(second));
    kelmu_test::WriteBytes(p + "sn00124.bin", Events(1, 12, 100, second.channels));
}

// Traces 0 to 3 belong to the first card and 4 to 11 to the second. The first two samples and the
// last one catch an offset that is wrong at either end of the event.
void ExpectEvent(const QZ_WaveData_bin& r, int n) {
    for (int j : {0, 1, 99}) {
        for (int c = 0; c < 4; ++c)
            ASSERT_EQ(r.GetTraceSamples(c)[j], Value(0, n, j, c));
        for (int c = 0; c < 8; ++c)
            ASSERT_EQ(r.GetTraceSamples(4 + c)[j], Value(1, n, j, c));
    }
}

} // namespace

TEST(CardBinSet, SerialSetWithHeaderTexts) {
    TempFolder folder;
    WriteSerialSet(folder);
    QZ_WaveData_bin r;
    // Opening the first card's file also brings in the second card of the same recording.
    ASSERT_EQ(r.Read(folder / (std::string(kPrefix) + "sn00123.bin"), 1, 0, 0), 1);
    EXPECT_EQ(r.GetOpenCardCount(), 2);
    ASSERT_EQ(r.GetTraceCount(), 12);
    // The cards hold 10 and 12 events; an event must exist on both, so the smaller number counts.
    EXPECT_EQ(r.GetEventCount(), 10);
    EXPECT_FALSE(r.HasTimeStamps());
    ExpectEvent(r, 0);
    const FileHeader& f = *r.GetFileHeader();
    EXPECT_EQ(HeaderText(f.NOTE), "Thu Mar 12 10:20:30 2015\n");
    EXPECT_EQ(HeaderText(f.TIMEUNITS), "Time, usec");
    EXPECT_EQ(HeaderText(f.COMMENTS), "AE#=000000 / 000010");
    const TraceHeader& t4 = r.GetTraceHeader(4); // card 1, channel 0
    EXPECT_EQ(t4.CHANNEL_NUMBER, 5);
    EXPECT_EQ(t4.MAX, 1000);
    EXPECT_EQ(t4.MIN, -500);
    // The limits of 1000 and -500 mV span 1500 mV, divided by the full scale from the header text.
    EXPECT_DOUBLE_EQ(t4.DESCALING_FACTOR, 1500.0 / 32768.0);
    EXPECT_EQ(HeaderText(t4.NOTE), "Vpp=1500mV");
    EXPECT_EQ(r.GetTraceHeader(3).MAX, 4000);
    EXPECT_DOUBLE_EQ(t4.SAMPLE_INTERVAL, 1.0);
    // Ten samples before the trigger at 1 MHz put the start of the trace at -10 us.
    EXPECT_DOUBLE_EQ(t4.DELAY, -10.0);
    EXPECT_EQ(r.GetTraceSampleCount(11), 100);
    // Reference from tests/tools/recorder_times.py.
    EXPECT_NEAR(t4.TIME_BEGIN, 2457093.9309027777, 1e-6);

    // Event 3 of card 1 starts at 3 x 100 x 2 x 8 bytes; without time stamps it starts 300 us in.
    EXPECT_EQ(r.OpenNextEvent(3, 0), 1);
    ExpectEvent(r, 3);
    EXPECT_EQ(r.GetFileHeader()->TIME_SEC_USEC[0], 0u);
    EXPECT_EQ(r.GetFileHeader()->TIME_SEC_USEC[1], 300u);
    // The smaller card's count holds: event 10 is refused, the record keeps event 3.
    EXPECT_EQ(r.LoadEvent(10), 0);
    EXPECT_EQ(r.OpenNextEvent(7, 0), 0);
    EXPECT_EQ(r.OpenNextEvent(-4, 0), 0);
    EXPECT_EQ(r.eventNumber, 3);
    ExpectEvent(r, 3);
    // A second read of the same record only loads the event.
    EXPECT_EQ(r.Read(folder / (std::string(kPrefix) + "sn00123.bin"), 1, 9, 0), 1);
    ExpectEvent(r, 9);
    EXPECT_EQ(r.Read("", 1, 2, 0), 1);
    ExpectEvent(r, 2);
}

TEST(CardBinSet, TimeStampsAndCardNames) {
    TempFolder folder;
    // Card mode: "card0", "card1"; time stamps in TS.bin.
    const std::string p = folder / "x_";
    kelmu_test::WriteText(p + "card0_binheader.txt", HeaderText(CardText{}));
    kelmu_test::WriteBytes(p + "card0.bin", Events(0, 5, 100, 4));
    // Two 64-bit entries belong to each event, so 10 entries cover the 5 events and event 3 has
    // its start in entry 6.
    std::vector<unsigned char> ts(10 * 8, 0);
    StoreLE64(ts.data() + 6 * 8, 2500000); // event 3 starts at sample 2,500,000
    kelmu_test::WriteBytes(p + "TS.bin", ts);
    QZ_WaveData_bin r;
    ASSERT_EQ(r.Read(p + "card0.bin", 1, 3, 0), 1);
    EXPECT_TRUE(r.HasTimeStamps());
    EXPECT_EQ(r.GetTraceCount(), 4);
    // 2,500,000 samples at 1 MHz are 2.5 s, split into 2 s and 500000 us.
    EXPECT_EQ(r.GetFileHeader()->TIME_SEC_USEC[0], 2u);
    EXPECT_EQ(r.GetFileHeader()->TIME_SEC_USEC[1], 500000u);
    // An entry the file did not fill is 0; a file of fewer than 3 integers is no table.
    EXPECT_EQ(r.LoadEvent(4), 1);
    EXPECT_EQ(r.GetFileHeader()->TIME_SEC_USEC[1], 0u);
    kelmu_test::WriteBytes(p + "TS.bin", std::vector<unsigned char>(16, 1));
    // A new record is needed, because r has its set open and would only load an event without
    // looking at the changed table.
    QZ_WaveData_bin q;
    ASSERT_EQ(q.Read(p + "card0.bin", 1, 0, 0), 1);
    EXPECT_FALSE(q.HasTimeStamps());
}

TEST(CardBinSet, HeaderTextRules) {
    TempFolder folder;
    // One value lies above the limit and one exactly on it. 20000 is replaced by 25000 and loses
    // its pretrigger, while 16384 stays and keeps its 10.
    for (int samples : {20000, 16384}) {
        CardText c;
        c.samples = samples;
        const std::string path = kelmu_test::WriteText(folder / "h.txt", HeaderText(c));
        std::FILE* f = std::fopen(path.c_str(), "r");
        ASSERT_TRUE(f);
        QZ_WaveData_bin::CardSet s;
        // The third argument is the card and the fourth the first free channel slot. The card's 4
        // channels go to slots 2 to 5, and the result 6 is where the next card would start.
        EXPECT_EQ(QZ_WaveData_bin::ParseCardHeader(f, s, 0, 2), 6);
        std::fclose(f);
        EXPECT_EQ(s.samplesPerEvent, samples > 16384 ? 25000 : 16384);
        EXPECT_EQ(s.pretrigger, samples > 16384 ? 0 : 10);
        EXPECT_EQ(s.upper[2], 1000);
        EXPECT_EQ(s.lower[5], -2000);
    }
    // A line without "=" gives the default.
    const std::string path = kelmu_test::WriteText(folder / "d.txt", "no value\n");
    std::FILE* f = std::fopen(path.c_str(), "r");
    QZ_WaveData_bin::CardSet s;
    // Nothing can be read from the text, so the channel count falls back to 16, and with a first
    // slot of 0 the result is 16 as well.
    EXPECT_EQ(QZ_WaveData_bin::ParseCardHeader(f, s, 0, 0), 16);
    std::fclose(f);
    EXPECT_EQ(s.bitsPerSample, 16);
    EXPECT_EQ(s.samplesPerEvent, 25000);
}

TEST(CardBinSet, SetsThatAreRefused) {
    struct Case {
        const char* what;
        const char* name;
        CardText second;
    };
    // The second card's 29 channels come on top of the first card's 4, making 33, one over the
    // limit. The rate and the full scale are divisors, so neither can be 0.
    for (const Case& c : {Case{"\"sn\" at the start and no \"card\"", "sn00123.bin", CardText{16, 8}},
                          Case{"more than 32 channels", nullptr, CardText{16, 29}},
                          Case{"a sampling rate of 0", nullptr, CardText{16, 8, 100, 0}},
                          Case{"a full scale of 0", nullptr, CardText{16, 8, 100, 1000000, 10, 0, 0}}}) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        WriteSerialSet(folder, c.second);
        // This case needs its own pair of files, because the set written above has a prefix before
        // "sn".
        if (c.name) {
            kelmu_test::WriteText(folder / "sn00123_binheader.txt", HeaderText(CardText{}));
            kelmu_test::WriteBytes(folder / "sn00123.bin", Events(0, 2, 100, 4));
        }
        QZ_WaveData_bin r;
        kelmu_test::MarkRecord(r);
        EXPECT_EQ(r.Read(c.name ? folder / c.name : folder / (std::string(kPrefix) + "sn00123.bin"), 1, 0, 0),
                  0);
        EXPECT_TRUE(kelmu_test::RecordMarked(r));
    }
}

// 8 bits per sample size the events, the samples are still read as 16-bit values: the last event,
// which would run past the file, is not counted.
TEST(CardBinSet, EightBitHeadersReadSixteenBitSamples) {
    TempFolder folder;
    CardText c;
    c.bits = 8;
    kelmu_test::WriteText(folder / "a_card0_binheader.txt", HeaderText(c));
    kelmu_test::WriteBytes(folder / "a_card0.bin", Events(0, 3, 100, 4));
    QZ_WaveData_bin r;
    ASSERT_EQ(r.Read(folder / "a_card0.bin", 1, 0, 0), 1);
    // The file has 2400 bytes. One byte per value makes an event 400 bytes, hence 6 events, but
    // reading takes 800 bytes, so the sixth would need bytes up to 2800.
    EXPECT_EQ(r.GetEventCount(), 5);
    EXPECT_EQ(r.LoadEvent(4), 1);
    // Event 4 starts at 4 x 400 = 1600 bytes, where the 16-bit data has its event 2.
    EXPECT_EQ(r.GetTraceSamples(0)[0], Value(0, 2, 0, 0));
    EXPECT_EQ(r.LoadEvent(5), 0);
}

namespace {

// Builds the 144-byte head of a multi-FIFO card file. The channel ranges start at offset 72 with 4
// bytes each, and the event count follows at 112, so there is room for ten.
std::vector<unsigned char> WaveHead(int channels, int samples, std::uint64_t events) {
    std::vector<unsigned char> h(144, 0);
    StoreLE32(h.data() + 24, static_cast<std::uint32_t>(channels));
    StoreLE32(h.data() + 28, 2);
    StoreLE32(h.data() + 32, 32768);
    StoreLE64(h.data() + 40, 1000000);
    StoreLE64(h.data() + 48, static_cast<std::uint64_t>(samples));
    StoreLE64(h.data() + 56, 20);
    for (int c = 0; c < channels; ++c)
        StoreLE32(h.data() + 72 + 4 * c, static_cast<std::uint32_t>(100 * (c + 1)));
    StoreLE64(h.data() + 112, events);
    return h;
}

// The head of a continuous part is 160 bytes and has other offsets: the start time in nanoseconds
// at 104, after room for eight ranges, and the number of samples per channel at 128.
std::vector<unsigned char> PartHead(int channels, std::int64_t sampleCount) {
    std::vector<unsigned char> h(160, 0);
    StoreLE32(h.data() + 24, static_cast<std::uint32_t>(channels));
    StoreLE32(h.data() + 32, 2);
    StoreLE32(h.data() + 36, 32768);
    StoreLE64(h.data() + 48, 1000000);
    StoreLE64(h.data() + 56, 0);
    for (int c = 0; c < channels; ++c)
        StoreLE32(h.data() + 72 + 4 * c, 250);
    StoreLE64(h.data() + 104, 1426155630ull * 1000000000ull); // 2015-03-12 10:20:30 UTC
    StoreLE64(h.data() + 128, static_cast<std::uint64_t>(sampleCount));
    return h;
}

} // namespace

TEST(CardBinSet, MultiFifoEvents) {
    TempFolder folder;
    const std::string p = folder / "mfifo_";
    kelmu_test::WriteBytes(p + "card_0_wave.bin", Events(0, 4, 50, 2, WaveHead(2, 50, 4)));
    // The head counts 3 events although 4 are stored. The set follows the head, so it has 3 events
    // in spite of the 4 on the other card.
    kelmu_test::WriteBytes(p + "card_1_wave.bin", Events(1, 4, 50, 3, WaveHead(3, 50, 3)));
    // The time-stamp file has a 56-byte head, with the start time at offset 32, and then a 32-byte
    // record per event whose last 8 bytes are the seconds as a double.
    std::vector<unsigned char> ts(56 + 3 * 32, 0);
    StoreLE64(ts.data() + 32, 1426155630ull * 1000000000ull);
    StoreLEDouble(ts.data() + 56 + 32 + 24, 0.5);
    kelmu_test::WriteBytes(p + "card_0_ts.bin", ts);
    QZ_WaveData_bin r;
    ASSERT_EQ(r.Read(p + "card_0_wave.bin", 1, 1, 0), 1);
    ASSERT_EQ(r.GetTraceCount(), 5);
    EXPECT_EQ(r.GetEventCount(), 3);
    EXPECT_EQ(r.GetTraceHeader(3).MAX, 200);
    // A multi-FIFO head holds one range per channel, taken in both directions: 200 mV spans 400
    // mV.
    EXPECT_DOUBLE_EQ(r.GetTraceHeader(3).DESCALING_FACTOR, 400.0 / 32768.0);
    EXPECT_DOUBLE_EQ(r.GetTraceHeader(0).DELAY, -20.0);
    // A time-stamp record of 0.5 s at 1 MHz: event 1 starts 500000 us in.
    EXPECT_EQ(r.GetFileHeader()->TIME_SEC_USEC[0], 0u);
    EXPECT_EQ(r.GetFileHeader()->TIME_SEC_USEC[1], 500000u);
    EXPECT_EQ(r.GetTraceSamples(4)[49], Value(1, 1, 49, 2));
    EXPECT_NEAR(r.GetStartDay(), 2457093.9309027777, 1e-6);
}

TEST(CardBinSet, ContinuousParts) {
    TempFolder folder;
    const std::string p = folder / "conti_";
    // Continuous data has no events of its own, so it is cut into pieces of 4096 samples; 4 x 4096
    // samples make 4 of them.
    kelmu_test::WriteBytes(p + "card_0_part0000.bin", Events(0, 4, 4096, 1, PartHead(1, 4 * 4096)));
    QZ_WaveData_bin r;
    ASSERT_EQ(r.Read(p + "card_0_part0000.bin", 1, 3, 0), 1);
    EXPECT_EQ(r.GetEventCount(), 4);
    EXPECT_EQ(HeaderText(r.GetFileHeader()->COMMENTS), "AE#=000003 / 000004");
    // 3 x 4096 / 1,000,000 s.
    EXPECT_EQ(r.GetFileHeader()->TIME_SEC_USEC[0], 0u);
    EXPECT_EQ(r.GetFileHeader()->TIME_SEC_USEC[1], 12288u);
    EXPECT_EQ(r.GetTraceSamples(0)[4095], Value(0, 3, 4095, 0));
}

// A multi-FIFO head holds ten channel ranges and a part head eight; one more would overlap the next
// field, so such heads are refused.
TEST(CardBinSet, HeadsWithMoreChannelsThanTheirRanges) {
    struct Case {
        bool fifo;
        int channels;
        int result;
    };
    // Ten ranges end at 72 + 40 = 112, where the event count begins, and eight end at 72 + 32 =
    // 104, where the start time begins. Each head is tried at its limit and one above it.
    for (const Case& c : {Case{true, 10, 1}, Case{true, 11, 0}, Case{false, 8, 1}, Case{false, 9, 0}}) {
        SCOPED_TRACE(testing::Message() << (c.fifo ? "multi-FIFO " : "part ") << c.channels);
        TempFolder folder;
        const std::string path =
            c.fifo ? folder / "mfifo_card_0_wave.bin" : folder / "conti_card_0_part0000.bin";
        kelmu_test::WriteBytes(path, c.fifo ? Events(0, 2, 50, c.channels, WaveHead(c.channels, 50, 2))
                                            : Events(0, 2, 4096, c.channels, PartHead(c.channels, 2 * 4096)));
        QZ_WaveData_bin r;
        kelmu_test::MarkRecord(r);
        EXPECT_EQ(r.Read(path, 1, 0, 0), c.result);
        if (c.result)
            EXPECT_EQ(r.GetTraceCount(), c.channels);
        else
            EXPECT_TRUE(kelmu_test::RecordMarked(r));
    }
}

namespace {

// A 308-byte multi-FIFO card file whose head asks for events of 2^31 - 1 samples of ten channels.
std::vector<unsigned char> HugeEventHead() {
    // One such event would take ten channels of 2^31 - 1 samples at 2 bytes, about 43 GB, while
    // only 164 bytes follow the head.
    std::vector<unsigned char> b = WaveHead(10, INT32_MAX, 1);
    b.resize(308, 0);
    return b;
}

} // namespace

// Values that once sized gigabytes or reached undefined arithmetic: each set is refused with a report
// naming the field, and the record stays as it was.
TEST(CardBinSet, HeadValuesBeyondTheirFilesAreRefused) {
    struct Case {
        const char* what;
        std::vector<unsigned char> wave;
        double stampSeconds;
        // The file that the report must name, which is the time-stamp file when the bad value lies
        // there.
        const char* file;
        const char* field;
    };
    std::vector<unsigned char> lowest = Events(0, 3, 40, 2, WaveHead(2, 40, 3));
    // Replaces the range of the first channel with the lowest 32-bit integer, whose negative does
    // not fit in the same type.
    StoreLE32(lowest.data() + 72, 0x80000000u);
    const std::vector<Case> cases = {
        {"an event of 2^31 - 1 samples", HugeEventHead(), 0.5, "mfifo_card_0_wave.bin", "samples per event"},
        {"a range of -2^31 mV", lowest, 0.5, "mfifo_card_0_wave.bin", "input range"},
        {"a time stamp of 1e300 s", Events(0, 3, 40, 2, WaveHead(2, 40, 3)), 1e300, "mfifo_card_0_ts.bin",
         "seconds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        kelmu_test::WriteBytes(folder / "mfifo_card_0_wave.bin", c.wave);
        std::vector<unsigned char> ts(56 + 3 * 32, 0);
        // The stamp goes into the record of event 1 although event 0 is asked for below, so the
        // table has to be checked when the set is opened and not just for the event in use.
        StoreLEDouble(ts.data() + 56 + 32 + 24, c.stampSeconds);
        kelmu_test::WriteBytes(folder / "mfifo_card_0_ts.bin", ts);
        QZ_WaveData_bin r;
        kelmu_test::MarkRecord(r);
        kelmu_test::ReportCapture capture;
        EXPECT_EQ(r.Read(folder / "mfifo_card_0_wave.bin", 1, 0, 0), 0);
        EXPECT_TRUE(kelmu_test::RecordMarked(r));
        // Stops the test here if the number of reports is not one, since the lines below index the
        // first.
        ASSERT_EQ(capture.Reports().size(), 1u) << capture.Texts();
        EXPECT_EQ(capture.Reports()[0].file, folder / c.file);
        EXPECT_EQ(capture.Reports()[0].field, c.field);
    }

    // The widest range a head holds spans twice the int32 range, which the note still tells.
    TempFolder folder;
    std::vector<unsigned char> widest = Events(0, 3, 40, 2, WaveHead(2, 40, 3));
    // The largest 32-bit integer, 2147483647, taken in both directions, gives the 4294967294 mV of
    // the note. The sum has to be formed in a wider type.
    StoreLE32(widest.data() + 72, 0x7fffffffu);
    kelmu_test::WriteBytes(folder / "mfifo_card_0_wave.bin", widest);
    QZ_WaveData_bin r;
    ASSERT_EQ(r.Read(folder / "mfifo_card_0_wave.bin", 1, 0, 0), 1);
    EXPECT_EQ(HeaderText(r.GetTraceHeader(0).NOTE), "Vpp=4294967294mV");

    // A start sample of 2^63 - 1 at 1 Hz is no second of a record: the event does not load.
    const std::string p = folder / "y_";
    CardText slow;
    // At 1 Hz the sample number equals the seconds, so the stamp can't be made small by the
    // division.
    slow.rate = 1;
    kelmu_test::WriteText(p + "card0_binheader.txt", HeaderText(slow));
    kelmu_test::WriteBytes(p + "card0.bin", Events(0, 2, 100, 4));
    std::vector<unsigned char> stamps(4 * 8, 0);
    StoreLE64(stamps.data(), static_cast<std::uint64_t>(INT64_MAX));
    kelmu_test::WriteBytes(p + "TS.bin", stamps);
    QZ_WaveData_bin late;
    kelmu_test::ReportCapture capture;
    EXPECT_EQ(late.Read(p + "card0.bin", 1, 0, 0), 0);
    ASSERT_EQ(capture.Reports().size(), 1u);
    EXPECT_EQ(capture.Reports()[0].field, "time stamp");
    // The entry of event 1 is 0, so that event loads into the same record. In these sets a bad
    // stamp refuses its event and not the whole set.
    EXPECT_EQ(late.Read(p + "card0.bin", 1, 1, 0), 1);
}

TEST(CardBinSet, OpensThroughTheRegistry) {
    TempFolder folder;
    WriteSerialSet(folder);
    OpenedRecord o = OpenRecordFile(folder / (std::string(kPrefix) + "sn00124.bin"));
    ASSERT_TRUE(o.record) << o.error;
    EXPECT_EQ(o.className, "QZ_WaveData_bin");
    // Opened through the second card, the set has that card's 8 channels, whereas opening the
    // first card gave 12.
    EXPECT_EQ(o.record->GetTraceCount(), 8);
}

TEST(CardBinSet, CutAndDamageSweep) {
    TempFolder folder;
    CardText c;
    c.channels = 2;
    c.samples = 40;
    kelmu_test::WriteText(folder / "s_card0_binheader.txt", HeaderText(c));
    kelmu_test::WriteBytes(folder / "s_card0.bin", Events(0, 3, 40, 2));
    kelmu_test::WriteBytes(folder / "mfifo_card_0_wave.bin", Events(0, 3, 40, 2, WaveHead(2, 40, 3)));
    // Reads one damaged variant. A card needs both its header text and its data, so the partner is
    // copied in undamaged where the variant's folder lacks it; an existing file is left alone,
    // since it may be the damaged one.
    auto reader = [&folder](const std::string& variant) {
        const std::string dir = variant.substr(0, variant.find_last_of('/') + 1);
        for (const char* name : {"s_card0_binheader.txt", "s_card0.bin"})
            if (!FileExists(dir + name))
                kelmu_test::WriteBytes(dir + name, kelmu_test::ReadBytes(folder / name));
        QZ_WaveData_bin r;
        kelmu_test::MarkRecord(r);
        // A damaged header text is not opened itself but through the data file beside it. A
        // multi-FIFO variant is opened directly.
        const std::string path = variant.find("mfifo") != std::string::npos ? variant : dir + "s_card0.bin";
        const bool ok = r.Read(path, 1, 0, 0) == 1;
        // A failed read must leave the marks, and a successful one must still give the two
        // channels, whatever was damaged.
        return kelmu_test::ReadOutcome{ok, ok || kelmu_test::RecordMarked(r), !ok || r.GetTraceCount() == 2};
    };
    kelmu_test::SweepOptions data;
    data.mayReadFrom = 40 * 2 * 2; // one event
    kelmu_test::CutAndDamageSweep(reader, folder / "s_card0.bin", data);
    kelmu_test::SweepOptions text;
    text.mayReadFrom = 0; // lines past the card's channels fall back to their defaults
    kelmu_test::CutAndDamageSweep(reader, folder / "s_card0_binheader.txt", text);
    kelmu_test::SweepOptions head;
    // The head and one whole event of 160 bytes, so a file cut at 304 bytes or later may still
    // read.
    head.mayReadFrom = 144 + 40 * 2 * 2;
    // The offsets of the channel count and of the samples per event in this head, the two numbers
    // that decide how much memory an event takes.
    head.countOffsets = {24, 48};
    head.refused = {HugeEventHead()};
    kelmu_test::CutAndDamageSweep(reader, folder / "mfifo_card_0_wave.bin", head);
}
