// GSE2.1 files: reading CM6 and INT waveforms of real files, the CM6 codec and checksum, the writer
// and saving a record by its ending.

#include "formats/gse2.h"
#include "formats/sac_record.h"
#include "formats/registry.h"

#include "core/byte_order.h"
#include "core/time_calendar.h"
#include "support/http_server.h"
#include "support/support.h"
#include "wave/station.h"
#include "wave/wave_trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using kelmu_test::DataPath;
using kelmu_test::LocalHttpServer;
using kelmu_test::ReportCapture;
using kelmu_test::TempFolder;

std::string Fixture(const std::string& name) {
    return DataPath("gse2", name);
}

// Copies the samples, so that two records can be compared with == and a failure prints the values.
std::vector<float> Samples(const QZ_WaveData& r, int i) {
    const float* s = r.GetTraceSamples(i);
    return std::vector<float>(s, s + r.GetTraceSampleCount(i));
}

// The text with every "\n" replaced.
std::string WithLineEnds(const std::string& text, const std::string& end) {
    std::string out;
    for (char c : text)
        out += c == '\n' ? end : std::string(1, c);
    return out;
}

TEST(Gse2Read, RealCm6FileWithMatchingChecksum) {
    ReportCapture capture;
    QZ_WaveDataGSE r;
    ASSERT_EQ(r.Read(Fixture("loc_RJOB20050831023349.z"), 1, 0, 0), 1);
    // No report also means that the checksum computed while reading agreed with the CHK2 line.
    EXPECT_TRUE(capture.Reports().empty()) << capture.Texts();
    ASSERT_EQ(r.GetTraceCount(), 1);
    EXPECT_EQ(r.GetTraceSampleCount(0), 12000);
    EXPECT_DOUBLE_EQ(r.GetTraceSampleInterval(0), 0.005);
    const TraceHeader& h = r.GetTrace(0)->GetHeader();
    EXPECT_EQ(HeaderText(h.LINE_ID, sizeof h.LINE_ID), "RJOB :  Z");
    // TIME_BEGIN counts days, so 1e-8 is a little under a millisecond. It keeps the fraction 49.85
    // s, which the ACQUISITION_TIME text below cuts to 49.
    EXPECT_NEAR(h.TIME_BEGIN, JulianDay(2005, 8, 31, 2, 33, 49.85f, 0.0f), 1e-8);
    EXPECT_DOUBLE_EQ(h.HANG, -1.0);
    EXPECT_EQ(HeaderText(r.GetFileHeader()->ACQUISITION_DATE, 16), "2005/08/31");
    EXPECT_EQ(HeaderText(r.GetFileHeader()->ACQUISITION_TIME, 16), "02:33:49");
    ASSERT_EQ(r.GetStationCount(), 1);
    EXPECT_EQ(r.GetStation(0)->CODE, "RJOB");
    EXPECT_EQ(r.GetTrace(0)->GetStation(), r.GetStation(0));
    // The first samples and the checksum the file's own maker gives.
    const std::vector<float> s = Samples(r, 0);
    EXPECT_EQ(std::vector<float>(s.begin(), s.begin() + 13),
              (std::vector<float>{12, -10, 16, 33, 9, 26, 16, 7, 17, 6, 1, 3, -2}));
    // GseChecksum takes integers. The counts of this file are whole numbers, so going back from
    // float loses nothing.
    std::vector<int> values(s.begin(), s.end());
    EXPECT_EQ(GseChecksum(values.data(), static_cast<int>(values.size())), 720);
}

TEST(Gse2Read, WrongChecksumIsReportedOnceAndTheSamplesKept) {
    QZ_WaveDataGSE good;
    ASSERT_EQ(good.Read(Fixture("loc_RJOB20050831023349.z"), 1, 0, 0), 1);
    ReportCapture capture;
    QZ_WaveDataGSE r;
    // The read still succeeds: a wrong checksum is reported under the field CHK2, and the decoded
    // samples are kept.
    ASSERT_EQ(r.Read(Fixture("loc_RJOB20050831023349.z.wrong_chksum"), 1, 0, 0), 1);
    ASSERT_EQ(capture.Reports().size(), 1u);
    EXPECT_EQ(capture.Reports()[0].field, "CHK2");
    EXPECT_NE(capture.Reports()[0].text.find("999"), std::string::npos);
    ASSERT_EQ(r.GetTraceCount(), 1);
    EXPECT_EQ(Samples(r, 0), Samples(good, 0));
}

TEST(Gse2Read, FromAnInternetAddress) {
    // Proxy settings of the machine could otherwise send the requests for the local server
    // elsewhere.
    kelmu_test::DropProxySettings();
    const std::string name = "loc_RJOB20050831023349.z";
    LocalHttpServer server(kelmu_test::Pages{{"/gse/" + name, kelmu_test::ReadText(Fixture(name))}});
    ASSERT_GT(server.Port(), 0);
    QZ_WaveDataGSE local;
    ASSERT_EQ(local.Read(Fixture(name), 1, 0, 0), 1);

    ReportCapture capture;
    QZ_WaveDataGSE r;
    ASSERT_EQ(r.Read(server.Url("/gse/" + name), 1, 0, 0), 1);
    EXPECT_TRUE(capture.Reports().empty()) << capture.Texts();
    ASSERT_EQ(r.GetTraceCount(), 1);
    EXPECT_EQ(Samples(r, 0), Samples(local, 0));
    EXPECT_EQ(r.GetTrace(0)->GetHeader().TIME_BEGIN, local.GetTrace(0)->GetHeader().TIME_BEGIN);
    // The note carries the last part of the address, not the whole of it.
    EXPECT_EQ(HeaderText(r.GetFileHeader()->NOTE, sizeof r.GetFileHeader()->NOTE), "GSE File:" + name);
    ASSERT_EQ(r.GetStationCount(), 1);
    EXPECT_EQ(r.GetStation(0)->CODE, "RJOB");

    // A file the server does not have (404): nothing read, the record as it was.
    EXPECT_EQ(r.Read(server.Url("/gse/missing.gse"), 1, 0, 0), 0);
    EXPECT_TRUE(capture.Reports().empty()) << capture.Texts();
    // Although the read was called with the clearing flag 1, the trace of the earlier read is
    // still there: the record is replaced only once there is something to replace it with.
    ASSERT_EQ(r.GetTraceCount(), 1);
    EXPECT_EQ(Samples(r, 0), Samples(local, 0));
    // One request per read, the failed one included, so the reader neither probes for the file
    // first nor tries again.
    EXPECT_EQ(server.Requests(), 2);
}

TEST(Gse2Read, DataLineBeginningWithChk2IsData) {
    ReportCapture capture;
    QZ_WaveDataGSE r;
    ASSERT_EQ(r.Read(Fixture("twiceCHK2.gse2"), 1, 0, 0), 1);
    EXPECT_TRUE(capture.Reports().empty()) << capture.Texts();
    ASSERT_EQ(r.GetTraceCount(), 1);
    // A reader that took the data line for the checksum line would end the waveform early and come
    // out short of 750 samples, or report a mismatch.
    EXPECT_EQ(r.GetTraceSampleCount(0), 750);
    EXPECT_EQ(r.GetTrace(0)->GetHeader().CHANNEL_NAME[2], 'N');
}

TEST(Gse2Read, OlderGse1FileGivesNoTracesAndNoReport) {
    ReportCapture capture;
    QZ_WaveDataGSE r;
    // The return value is 1 with no traces, so a caller that needs data has to look at the trace
    // count as well.
    EXPECT_EQ(r.Read(Fixture("loc_STAU20031119011659.z"), 1, 0, 0), 1);
    EXPECT_EQ(r.GetTraceCount(), 0);
    EXPECT_TRUE(capture.Reports().empty()) << capture.Texts();
}

TEST(Gse2Read, BrokenHeadLeavesTheRecordAsItWas) {
    ReportCapture capture;
    QZ_WaveDataGSE r;
    // A small record made beforehand. Its one trace of 3 samples must outlast the failed read,
    // although the clearing flag is set.
    r.CreateTraces(1, 3);
    EXPECT_EQ(r.Read(Fixture("broken_head.gse2"), 1, 0, 0), 0);
    EXPECT_EQ(r.GetTraceCount(), 1);
    EXPECT_EQ(r.GetTraceSampleCount(0), 3);
}

TEST(Gse2Read, CarriageReturnsEndLines) {
    const std::string text = kelmu_test::ReadText(Fixture("loc_RJOB20050831023349.z"));
    QZ_WaveDataGSE good;
    ASSERT_EQ(good.Read(Fixture("loc_RJOB20050831023349.z"), 1, 0, 0), 1);
    TempFolder folder;
    for (const char* end : {"\r\n", "\r"}) {
        // The second character tells the two cases apart: for a lone carriage return it is the
        // terminating zero.
        SCOPED_TRACE(end[1] ? "CR LF" : "CR");
        const std::string path = kelmu_test::WriteText(folder / "crlf.gse", WithLineEnds(text, end));
        ReportCapture capture;
        QZ_WaveDataGSE r;
        ASSERT_EQ(r.Read(path, 1, 0, 0), 1);
        EXPECT_TRUE(capture.Reports().empty()) << capture.Texts();
        ASSERT_EQ(r.GetTraceCount(), 1);
        EXPECT_EQ(Samples(r, 0), Samples(good, 0));
    }
}

TEST(Gse2Read, IntDataAndAnglesInForce) {
    TempFolder folder;
    const std::string path = kelmu_test::WriteText(
        folder / "int.gse",
        "BEGIN GSE2.1\nhang 270\nvang 0\n"
        "WID2 2010/01/02 03:04:05.500 ABC   HHE      INT        5  100.000000   1.000e+00   1.000\n"
        "STA2 XX         45.00000   10.00000 WGS-84       0.500 0.100\n"
        "DAT2\n1 -2 3\n4,5\nCHK2 11\n");
    ReportCapture capture;
    QZ_WaveDataGSE r;
    ASSERT_EQ(r.Read(path, 1, 0, 0), 1);
    EXPECT_TRUE(capture.Reports().empty()) << capture.Texts();
    ASSERT_EQ(r.GetTraceCount(), 1);
    // The numbers are spread over two lines and parted by blanks as well as a comma. Their sum 1 -
    // 2 + 3 + 4 + 5 = 11 is the value in the CHK2 line.
    EXPECT_EQ(Samples(r, 0), (std::vector<float>{1, -2, 3, 4, 5}));
    const TraceHeader& h = r.GetTrace(0)->GetHeader();
    // The angles come from the lines before WID2, which apply to the waveform that follows.
    EXPECT_DOUBLE_EQ(h.HANG, 270.0);
    EXPECT_DOUBLE_EQ(h.VANG, 0.0);
    // The STA2 line gives 0.500 km for the elevation and 0.100 km for the depth. The sensor's own
    // height is the difference, 0.4 km, in metres.
    EXPECT_NEAR(r.GetStation(0)->elevation, 400.0f, 1e-3f);
    EXPECT_FLOAT_EQ(r.GetStation(0)->latitude, 45.0f);
    EXPECT_EQ(r.GetStation(0)->noteExtra, "WGS-84");
}

// A CM6 waveform of the samples: WID2 (station, channel, rate), DAT2, the data and its CHK2.
std::string Cm6Waveform(const char* station, const char* channel, int rate, const std::vector<int>& v) {
    char wid2[160];
    // WID2 is read by columns, so the widths here are part of the format: a short station or
    // channel name is padded to keep the fields after it in place.
    std::snprintf(wid2, sizeof wid2, "WID2 2010/01/02 03:04:05.000 %-5s %-3s      CM6 %08d %011.6f\n",
                  station, channel, static_cast<int>(v.size()), static_cast<double>(rate));
    std::string text;
    CompressCm6(v.data(), static_cast<int>(v.size()), 2, text);
    // The checksum is taken over the samples themselves, not over the differences that CompressCm6
    // encodes with its two passes.
    return wid2 + std::string("DAT2\n") + text + "\nCHK2 " +
           std::to_string(GseChecksum(v.data(), static_cast<int>(v.size()))) + "\n";
}

TEST(Gse2Read, StationsGroupsRatesAndTheLastSample) {
    const std::vector<int> ramp = {1, 2, 3, 4, 5, 6, 7, 8};
    TempFolder folder;
    const std::string path = kelmu_test::WriteText(
        folder / "three.gse", "BEGIN GSE2.1\n" + Cm6Waveform("ABC", "BHZ", 100, ramp) +
                                  Cm6Waveform("ABC", "BHN", 40, ramp) +
                                  Cm6Waveform("DEF", "BHZ", 100, {1, 2, 3, 500000}) + "STOP\n");
    ReportCapture capture;
    QZ_WaveDataGSE r;
    ASSERT_EQ(r.Read(path, 1, 0, 0), 1);
    EXPECT_TRUE(capture.Reports().empty()) << capture.Texts();
    ASSERT_EQ(r.GetStationCount(), 2);
    ASSERT_EQ(r.GetTraceCount(), 3);
    // The two waveforms of ABC follow each other and share one station object; the change of name
    // to DEF starts the second.
    EXPECT_EQ(r.GetTrace(0)->GetStation(), r.GetStation(0));
    EXPECT_EQ(r.GetTrace(1)->GetStation(), r.GetStation(0));
    EXPECT_EQ(r.GetTrace(2)->GetStation(), r.GetStation(1));
    EXPECT_EQ(HeaderText(r.GetTraceHeader(0).CHANNEL_NAME), "BHZ"); // a pair keeps its order
    EXPECT_EQ(HeaderText(r.GetTraceHeader(1).CHANNEL_NAME), "BHN");
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(r.GetTraceSampleInterval(i), 0.01, 1e-9) << i; // the 40 Hz waveform resampled
        EXPECT_EQ(r.GetTraceHeader(i).CHANNEL_NUMBER, i);
    }
    EXPECT_EQ(Samples(r, 0), std::vector<float>(ramp.begin(), ramp.end()));
    // The CHK2 line of this waveform was computed with 500000 and nothing was reported, so the
    // checksum is compared before the last sample is replaced by the one before it.
    EXPECT_EQ(Samples(r, 2), (std::vector<float>{1, 2, 3, 3})); // a last jump of 500000 is not kept
}

TEST(Gse2Read, CountBeyondTheFileIsRefusedWithOneReport) {
    TempFolder folder;
    const std::string path =
        kelmu_test::WriteText(folder / "big.gse", "WID2 2010/01/02 03:04:05.500 ABC   HHE      CM6 99999999  "
                                                  "100.000000   1.000e+00   1.000\nDAT2\n+\nCHK2 0\n");
    ReportCapture capture;
    QZ_WaveDataGSE r;
    // The WID2 line promises 99999999 samples and the data hold a single character. The count has
    // to be checked against the file before memory is set aside for it.
    EXPECT_EQ(r.Read(path, 1, 0, 0), 0);
    EXPECT_EQ(capture.Reports().size(), 1u);
    EXPECT_EQ(r.GetTraceCount(), 0);
}

TEST(Gse2Cm6, KnownTextsAndRoundTripsOfLargeValues) {
    struct Case {
        std::vector<int> values;
        const char* text; // after textPasses difference passes; null: only the round trip
        int textPasses = 0;
    };
    // The first character of a number holds four bits of the value beside its sign and a flag for
    // more to come; the following ones hold five. So 15 fits into D, while 16 needs UE and -16
    // needs kE.
    const std::vector<Case> cases = {
        {{0, 1, -1, 15, 16, -16}, "+-FDUEkE"},
        {{100, 1000}, "X2Uz6"},
        {{100, 110, 130, 120}, "X2mO8kS", 2}, // 100, -90, 10, -30
        {{1 << 29, -(1 << 29), (1 << 29) - 1}, nullptr},
        {{INT_MAX, INT_MIN, INT_MAX, 0, INT_MIN}, nullptr},
        {{5, 7, 2, -100000, 123456789}, nullptr},
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.values.size());
        if (c.text) {
            std::string text;
            CompressCm6(c.values.data(), n, c.textPasses, text);
            EXPECT_EQ(text, c.text);
        }
        // Each case goes through 0, 1 and 2 passes, whatever its textPasses. From INT_MAX to
        // INT_MIN the difference leaves the 32-bit range, so the values return only if taking
        // differences and summing them up agree modulo 2^32.
        for (int passes : {0, 1, 2}) {
            std::string text;
            CompressCm6(c.values.data(), n, passes, text);
            // The 0 for the expected number of samples leaves it open, and decoding runs to the
            // end of the text.
            EXPECT_EQ(DecompressCm6(text.data(), text.size(), 0, passes), c.values) << text;
        }
    }
}

TEST(Gse2Cm6, TruncatedTextKeepsTheNumbersBeforeIt) {
    testing::internal::CaptureStderr();
    const std::vector<int> got = DecompressCm6("+-U", 3, 0, 0); // U: another character should follow
    EXPECT_NE(testing::internal::GetCapturedStderr().find("unpackcm6: truncated data"), std::string::npos);
    // At least two, because the test leaves open whether the unfinished third number is returned
    // in some form; the two complete ones before it must be right.
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[0], 0);
    EXPECT_EQ(got[1], 1);
    testing::internal::CaptureStderr();
    // Here the text is sound but holds 2 numbers where 5 were announced: those present are
    // returned and the shortfall goes to stderr.
    EXPECT_EQ(DecompressCm6("+-", 2, 5, 0).size(), 2u);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("unpackcm6: 2 of 5 samples unpacked"),
              std::string::npos);
}

TEST(Gse2Cm6, EncodesTruncatedSamplesInLinesOf132) {
    std::vector<float> samples;
    // The fractions alternate in sign and the whole parts run from -3000009 to 3000009. Around
    // zero, 0.9 and -0.9 must both become 0, which rounding to the nearest number would miss.
    for (int k = 0; k < 300; ++k)
        samples.push_back(static_cast<float>((k % 7 - 3) * 1000003) + (k % 2 ? 0.9f : -0.9f));
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    const int written = EncodeCm6(f, samples.data(), static_cast<int>(samples.size()));
    std::rewind(f);
    std::string text, lines;
    for (int c; (c = std::fgetc(f)) != EOF;)
        lines += static_cast<char>(c);
    std::fclose(f);
    std::size_t longest = 0, at = 0;
    // Takes the text apart at the line ends and joins it again without them. After the loop, at
    // stands behind the last line end, so characters after it would show in the comparison with
    // the size.
    for (std::size_t end; (end = lines.find('\n', at)) != std::string::npos; at = end + 1) {
        longest = std::max(longest, end - at);
        text += lines.substr(at, end - at);
    }
    EXPECT_EQ(at, lines.size()); // every line ended
    EXPECT_EQ(longest, 132u);
    // The return value counts the characters of the data, without the line ends.
    EXPECT_EQ(written, static_cast<int>(text.size()));
    std::vector<int> expected;
    // The expected value is cut from the stored float, not from the formula. Near 3000000 floats
    // are 0.25 apart, so 3000009 + 0.9 is held as 3000010 and is encoded as that.
    for (float v : samples)
        expected.push_back(static_cast<int>(v));
    // EncodeCm6 takes differences twice, so two passes have to be undone here.
    EXPECT_EQ(DecompressCm6(text.data(), text.size(), 0, 2), expected);
}

TEST(Gse2Cm6, DiffAndIntegrateAreInverse) {
    std::vector<int> v = {3, 10, -4, INT_MAX, INT_MIN};
    const std::vector<int> kept = v;
    DiffInPlace(v.data(), 5);
    EXPECT_EQ(v[1], 7);
    // -4 - 10 = -14 uses the original neighbour. Working in place with the already changed value 7
    // would give -11.
    EXPECT_EQ(v[2], -14);
    IntegrateInPlace(v.data(), 5);
    EXPECT_EQ(v, kept);
}

TEST(Gse2Checksum, ReducesModuloAHundredMillion) {
    struct Case {
        std::vector<int> values;
        int sum;
    };
    const std::vector<Case> cases = {
        {{}, 0},           {{-5, 3}, 2},       {{100000000}, 0},   {{100000001}, 1},
        {{-100000001}, 1}, {{99999999, 1}, 0}, {{99999999, 2}, 1}, {{INT_MAX, INT_MAX}, 94967294},
    };
    // The sign is dropped at the end, so -5 + 3 gives 2. Twice INT_MAX is 4294967294, more than an
    // int holds, and leaves 94967294 after taking out 42 times a hundred million. No samples give
    // 0.
    for (const Case& c : cases)
        EXPECT_EQ(GseChecksum(c.values.data(), static_cast<int>(c.values.size())), c.sum);
}

// The fields of the first WID2 line of a file.
std::string Wid2Line(const std::string& path) {
    const std::string text = kelmu_test::ReadText(path);
    const std::size_t at = text.find("WID2");
    // Without a WID2 line the result is empty. If the line is the last one and has no end, the
    // length becomes huge and substr cuts it to the rest of the text.
    return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
}

TEST(Gse2Write, RoundTripKeepsSamplesTimeFractionAndAngles) {
    QZ_WaveDataGSE r;
    ASSERT_EQ(r.Read(Fixture("loc_RJOB20050831023349.z"), 1, 0, 0), 1);
    TraceHeader& h = r.GetTrace(0)->GetHeader();
    // Set in the trace header after reading, so the angles found in the written file can come only
    // from there.
    h.HANG = 270.0;
    h.VANG = 90.0;
    TempFolder folder;
    const std::string path = folder / "out.gse";
    ASSERT_EQ(WriteGseFile(path, r.GetFileHeader(), r.GetTraceList(), 0, 0, "CM6"), 1);
    const std::string wid2 = Wid2Line(path);
    EXPECT_EQ(wid2.substr(16, 12), "02:33:49.850");
    EXPECT_EQ(wid2.substr(69, 10), " 9.490e-02"); // calib fills its ten columns
    EXPECT_EQ(wid2.substr(80, 7), "  1.000");
    EXPECT_EQ(wid2.substr(95, 5), "270.0");
    EXPECT_EQ(wid2.substr(101, 4), "90.0");
    ReportCapture capture;
    QZ_WaveDataGSE back;
    ASSERT_EQ(back.Read(path, 1, 0, 0), 1);
    EXPECT_TRUE(capture.Reports().empty()) << capture.Texts();
    ASSERT_EQ(back.GetTraceCount(), 1);
    EXPECT_EQ(Samples(back, 0), Samples(r, 0));
    const TraceHeader& b = back.GetTrace(0)->GetHeader();
    // The WID2 time has three decimals, so it can be held to a millisecond, here as a fraction of
    // a day.
    EXPECT_NEAR(b.TIME_BEGIN, h.TIME_BEGIN, 0.001 / 86400.0);
    EXPECT_DOUBLE_EQ(b.HANG, 270.0);
    EXPECT_DOUBLE_EQ(b.VANG, 90.0);
    // CALIB is written with four significant digits, as in 9.490e-02, hence the relative tolerance
    // of one in a thousand.
    EXPECT_NEAR(b.DESCALING_FACTOR, h.DESCALING_FACTOR, 1e-3 * h.DESCALING_FACTOR);
}

TEST(Gse2Write, IntRoundTripAndTheGivenPaths) {
    QZ_WaveDataGSE r;
    ASSERT_EQ(r.Read(Fixture("twiceCHK2.gse2"), 1, 0, 0), 1);
    TempFolder folder;
    const std::string a = folder / "a.gse", b = folder / "b.gse";
    ASSERT_EQ(WriteGseFile(a, r.GetFileHeader(), r.GetTraceList(), 0, 0, "INT"), 1);
    // The two numbers are the first sample and the count. A count of 0, as for the INT file, means
    // all samples; 100 writes just the first hundred.
    ASSERT_EQ(WriteGseFile(b, r.GetFileHeader(), r.GetTraceList(), 0, 100, "CM6"), 1);
    QZ_WaveDataGSE ra, rb;
    ReportCapture capture;
    ASSERT_EQ(ra.Read(a, 1, 0, 0), 1);
    ASSERT_EQ(rb.Read(b, 1, 0, 0), 1);
    EXPECT_TRUE(capture.Reports().empty()) << capture.Texts();
    ASSERT_EQ(ra.GetTraceCount(), 1);
    ASSERT_EQ(rb.GetTraceCount(), 1);
    EXPECT_EQ(Samples(ra, 0), Samples(r, 0));
    const std::vector<float> all = Samples(r, 0);
    EXPECT_EQ(Samples(rb, 0), std::vector<float>(all.begin(), all.begin() + 100));
}

TEST(Gse2Write, FirstSampleGoesBackToAWholeSecond) {
    QZ_WaveDataGSE r;
    r.CreateTraces(1, 400);
    r.GetTrace(0)->SetSampleInterval(0.01);
    for (int k = 0; k < 400; ++k)
        r.GetTraceSamples(0)[k] = static_cast<float>(k);
    SetHeaderText(r.GetFileHeader()->ACQUISITION_DATE, "2011/03/11");
    SetHeaderText(r.GetFileHeader()->ACQUISITION_TIME, "05:46:18");
    TempFolder folder;
    const std::string path = folder / "window.gse";
    // Sample 250 lies 2.5 s after the start at 100 samples per second. The writer steps back to
    // sample 200, a whole 2 s, so the file starts at 05:46:20 and holds 400 - 200 = 200 samples.
    ASSERT_EQ(WriteGseFile(path, r.GetFileHeader(), r.GetTraceList(), 250, 0, "CM6"), 1);
    EXPECT_EQ(Wid2Line(path).substr(5, 23), "2011/03/11 05:46:20.000");
    QZ_WaveDataGSE back;
    ASSERT_EQ(back.Read(path, 1, 0, 0), 1);
    ASSERT_EQ(back.GetTraceCount(), 1);
    ASSERT_EQ(back.GetTraceSampleCount(0), 200);
    EXPECT_EQ(back.GetTraceSamples(0)[0], 200.0f);
    EXPECT_EQ(back.GetTraceSamples(0)[199], 399.0f);
}

TEST(Gse2Write, TheStartIsThatOfTheFirstSampleWritten) {
    // The record's date and time plus the trace's DELAY plus the first sample's offset: three SAC files
    // of one station with reference 10:20:30 and b = -10 s start at 10:20:20; a record with DELAY -0.5 s
    // at 12:29:59.500.
    TempFolder folder;
    std::vector<std::string> names;
    for (const char* component : {"BHE", "BHN", "BHZ"}) {
        std::vector<unsigned char> b = kelmu_test::ReadBytes(DataPath("sac", "test.sac"));
        StoreLEFloat(b.data() + 20, -10.0f); // b
        // Year and day of the year, then hour, minute, second and millisecond. Day 100 of 2019 is
        // 10 April, since the first three months have 90 days.
        const std::int32_t time[6] = {2019, 100, 10, 20, 30, 0};
        for (int k = 0; k < 6; ++k)
            StoreLE32(b.data() + 280 + 4 * k, static_cast<std::uint32_t>(time[k]));
        // The component name is a field of eight characters without a terminating zero, so the
        // five after the name are filled with blanks.
        std::memcpy(b.data() + 600, component, 3);
        std::memset(b.data() + 603, ' ', 5);
        names.push_back(folder / (std::string("STA.") + component + ".sac"));
        kelmu_test::WriteBytes(names.back(), b);
    }
    // The empty name closes the list and is not counted: four entries give three files.
    names.push_back("");
    QZ_WaveDataSAC sac;
    ASSERT_EQ(sac.ReadSacFiles(names), 3);
    ASSERT_EQ(WriteGseFile(folder / "sac.gse", sac.GetFileHeader(), sac.GetTraceList(), 0, 0, "CM6"), 1);
    EXPECT_EQ(Wid2Line(folder / "sac.gse").substr(5, 23), "2019/04/10 10:20:20.000");

    QZ_WaveData dat;
    dat.CreateTraces(1, 300);
    dat.GetTrace(0)->SetSampleInterval(0.01);
    // DELAY is in seconds relative to the record's time and may be negative: 12:30:00 - 0.5 s
    // gives 12:29:59.500.
    dat.GetTrace(0)->GetHeader().DELAY = -0.5;
    SetHeaderText(dat.GetFileHeader()->ACQUISITION_DATE, "2013/01/07");
    SetHeaderText(dat.GetFileHeader()->ACQUISITION_TIME, "12:30:00");
    ASSERT_EQ(WriteGseFile(folder / "dat.gse", dat.GetFileHeader(), dat.GetTraceList(), 0, 0, "CM6"), 1);
    EXPECT_EQ(Wid2Line(folder / "dat.gse").substr(5, 23), "2013/01/07 12:29:59.500");
    // From sample 150 on: the step goes back to sample 100, one second later.
    ASSERT_EQ(WriteGseFile(folder / "dat2.gse", dat.GetFileHeader(), dat.GetTraceList(), 150, 0, "CM6"), 1);
    // The whole seconds are counted from the first sample, not by the clock, so the half second
    // stays in the start time.
    EXPECT_EQ(Wid2Line(folder / "dat2.gse").substr(5, 23), "2013/01/07 12:30:00.500");
}

TEST(Gse2Write, LargeValuesSurvive) {
    QZ_WaveDataGSE r;
    r.CreateTraces(1, 4);
    float* s = r.GetTraceSamples(0);
    // Powers of two are exact in a float, so the comparison below can ask for equality. From 2^30
    // to -2^30 the second difference is -3 * 2^30, beyond the 32-bit range, and has to wrap round
    // and back.
    s[0] = 1 << 30;
    s[1] = -(1 << 30);
    s[2] = 1 << 29;
    s[3] = 0;
    r.GetTrace(0)->SetSampleInterval(0.01);
    TempFolder folder;
    const std::string path = folder / "big.gse";
    ASSERT_EQ(WriteGseFile(path, r.GetFileHeader(), r.GetTraceList(), 0, 0, "CM6"), 1);
    QZ_WaveDataGSE back;
    ASSERT_EQ(back.Read(path, 1, 0, 0), 1);
    ASSERT_EQ(back.GetTraceCount(), 1);
    const std::vector<float> got = Samples(back, 0);
    ASSERT_EQ(got.size(), 4u);
    // The last sample is left out of the comparison: it lies 2^29 from the one before, and the CM6
    // reader takes such a final jump for a spike.
    EXPECT_EQ(got[0], s[0]);
    EXPECT_EQ(got[1], s[1]);
    EXPECT_EQ(got[2], s[2]);
}

TEST(Gse2Write, FractionalSamplesComeBackThroughCalib) {
    // Samples that are not whole counts are scaled into the integer range, the scale going into CALIB:
    // the values read back (counts x descaling factor) are the written ones, whatever the data type.
    // (The CM6 reader takes a last sample more than 100000 counts from the one before for a spike:
    // this trace ends quietly.)
    const std::vector<float> values = {250.5f, -196.27f, 3.14159f, -0.4f, 0.001f, 0.0f};
    // The negative factor checks that the sign of the scale survives the trip through CALIB.
    for (const double descale : {1.0, -2.5e-3}) {
        for (const char* type : {"INT", "CM6"}) {
            SCOPED_TRACE(std::string(type) + " " + std::to_string(descale));
            QZ_WaveDataGSE r;
            r.CreateTraces(1, static_cast<int>(values.size()));
            r.GetTrace(0)->SetSampleInterval(0.01);
            r.GetTrace(0)->GetHeader().DESCALING_FACTOR = descale;
            std::copy(values.begin(), values.end(), r.GetTraceSamples(0));
            TempFolder folder;
            const std::string path = folder / "fraction.gse";
            ASSERT_EQ(WriteGseFile(path, r.GetFileHeader(), r.GetTraceList(), 0, 0, type), 1);
            ReportCapture capture;
            QZ_WaveDataGSE back;
            ASSERT_EQ(back.Read(path, 1, 0, 0), 1);
            EXPECT_TRUE(capture.Reports().empty()) << capture.Texts(); // the checksum holds
            ASSERT_EQ(back.GetTraceSampleCount(0), static_cast<int>(values.size()));
            // The counts and the factor read back are both different from the written ones; only
            // their product can be compared.
            const double factor = back.GetTrace(0)->GetHeader().DESCALING_FACTOR;
            // The error of scaling to integers is spread evenly over the trace, so the tolerance
            // goes by the largest value and not by the sample at hand. For the factor -2.5e-3 the
            // largest is 0.62625.
            const double largest = 250.5 * std::fabs(descale);
            for (std::size_t k = 0; k < values.size(); ++k)
                EXPECT_NEAR(back.GetTraceSamples(0)[k] * factor, values[k] * descale, 1e-6 * largest) << k;
        }
    }
    // Whole numbers stay counts, CALIB as the factor gives it.
    QZ_WaveDataGSE whole;
    whole.CreateTraces(1, 3);
    whole.GetTrace(0)->SetSampleInterval(0.01);
    const float counts[3] = {-196.0f, 7.0f, 0.0f};
    std::copy(counts, counts + 3, whole.GetTraceSamples(0));
    TempFolder folder;
    ASSERT_EQ(WriteGseFile(folder / "whole.gse", whole.GetFileHeader(), whole.GetTraceList(), 0, 0, "INT"), 1);
    QZ_WaveDataGSE back;
    ASSERT_EQ(back.Read(folder / "whole.gse", 1, 0, 0), 1);
    EXPECT_EQ(Samples(back, 0), std::vector<float>(counts, counts + 3));
}

TEST(Gse2Save, ByEndingAndModificationCount) {
    QZ_WaveDataGSE r;
    ASSERT_EQ(r.Read(Fixture("twiceCHK2.gse2"), 1, 0, 0), 1);
    EXPECT_TRUE(ChooseWriter("x.gse").available);
    TempFolder folder;
    r.SetModCount(3);
    EXPECT_EQ(r.SaveAs(folder / "missing/x.gse", 0, 0, 0), 0);
    // A save that fails leaves the modification count at 3, so the record still counts as changed;
    // the successful one below sets it to 0.
    EXPECT_EQ(r.GetModCount(), 3);
    // The capital ending has to select the same writer as .gse, and the file must open through the
    // registry under that name too.
    ASSERT_EQ(r.SaveAs(folder / "x.GSE", 0, 0, 0), 1);
    EXPECT_EQ(r.GetModCount(), 0);
    OpenedRecord opened = OpenRecordFile(folder / "x.GSE");
    ASSERT_TRUE(opened.record) << opened.error;
    EXPECT_EQ(opened.className, "QZ_WaveDataGSE");
    ASSERT_EQ(opened.record->GetTraceCount(), 1);
    EXPECT_EQ(Samples(*opened.record, 0), Samples(r, 0));
}

TEST(Gse2Read, CutAndDamageSweep) {
    for (const char* name : {"loc_RJOB20050831023349.z", "twiceCHK2.gse2", "loc_STAU20031119011659.z"}) {
        SCOPED_TRACE(name);
        TempFolder folder;
        const std::string good = folder / "good.gse";
        kelmu_test::WriteBytes(good, kelmu_test::ReadBytes(Fixture(name)));
        kelmu_test::SweepOptions options;
        options.mayReadFrom = 0; // every prefix of a text is a text
        options.flipBytes = 256; // the WID2 and STA2 lines and the first data
        kelmu_test::CutAndDamageSweep(
            [](const std::string& path) {
                QZ_WaveDataGSE s;
                // Each damaged file is read into a new record with one trace of 3 samples and a
                // marked value, which shows whether a refused read left it alone.
                s.CreateTraces(1, 3);
                s.GetTraceSamples(0)[1] = 9.0f;
                const bool ok = s.Read(path, 1, 0, 0) == 1;
                const bool untouched = s.GetTraceCount() == 1 && s.GetTraceSampleCount(0) == 3 &&
                                       s.GetTraceSamples(0)[1] == 9.0f;
                bool consistent = true;
                // After a successful read the traces must have samples and a station. A record
                // without traces passes, which the third file needs: it reads with success and
                // gives none.
                for (int i = 0; ok && i < s.GetTraceCount(); ++i)
                    consistent = consistent && s.GetTraceSampleCount(i) > 0 && s.GetTrace(i)->GetStation();
                return kelmu_test::ReadOutcome{ok, untouched, consistent};
            },
            good, options);
    }
}

} // namespace
