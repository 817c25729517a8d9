// The files of the application's file commands: XpXmYpYm->XYZ on a recorder's SEG-2 file written by
// another program (its sample columns are the reference), the clipboard trace as a file, and the name
// of a continuous record of several stations.

#include "session/record_files.h"

#include "formats/registry.h"
#include "formats/seg2.h"
#include "platform/prompt.h"
#include "support/support.h"
#include "wave/wave_data.h"
#include "wave/wave_trace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace platform;
using kelmu_test::DataPath;
using kelmu_test::TempFolder;

namespace {

// Common stem of the recording (.seg2) and of its sample columns (.DAT).
const char* const kRecorderFile = "20130107_103041000.CET.3c.cont.0";

// The physical values of the recorder file's first trace, from the columns written beside it (the
// program that wrote them scaled the factor by 1000).
std::vector<double> ReferenceColumn0() {
    std::ifstream in(DataPath("seg2", std::string(kRecorderFile) + ".DAT"));
    std::vector<double> v;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream row(line);
        // Takes the first number of a row, which belongs to trace 0. A line that does not begin
        // with a number adds nothing.
        double a = 0;
        if (row >> a)
            v.push_back(a);
    }
    return v;
}

// The recorder file copied as the four components run07xp/xm/yp/ym.sg2 (those not left out).
void CopyComponents(const std::string& folder, const std::string& leftOut = "") {
    // The comparison below is by content, as leftOut is a std::string. Four copies of one
    // recording make differences and sums predictable.
    for (const char* c : {"xp", "xm", "yp", "ym"})
        if (c != leftOut)
            std::filesystem::copy_file(DataPath("seg2", std::string(kRecorderFile) + ".seg2"),
                                       folder + "run07" + c + ".sg2");
}

bool Exists(const std::string& path) {
    return std::filesystem::exists(path);
}

} // namespace

TEST(RecordFiles, TheComponentBaseNeedsTwoLettersBeforeTheFileNamesDot) {
    struct Case {
        const char* chosen;
        bool ok;
        const char* base;
        const char* ending;
    };
    // The base is the text before the last dot less two characters, whatever these are:
    // "/data/a.b.sg2" loses ".sg2" and then ".b", which leaves "/data/a". A name of exactly two
    // letters leaves just the folder.
    const Case cases[] = {
        {"/data/run07xp.sg2", true, "/data/run07", ".sg2"},
        {"run07ym.SG2", true, "run07", ".SG2"},
        {"/data/xp.sg2", true, "/data/", ".sg2"},
        {"/data/a.b.sg2", true, "/data/a", ".sg2"},
        {"/data/x.sg2", false, "", ""},
        {"/data/.sg2", false, "", ""},
        {"/data.old/run07xp", false, "", ""}, // a dot of the folder is no ending
        {"run07xp", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        // The preset text shows that a refused name writes to neither output.
        std::string base = "untouched", ending = "untouched";
        EXPECT_EQ(XyzComponentBase(c.chosen, base, ending), c.ok) << c.chosen;
        EXPECT_EQ(base, c.ok ? c.base : "untouched") << c.chosen;
        EXPECT_EQ(ending, c.ok ? c.ending : "untouched") << c.chosen;
    }
}

TEST(RecordFiles, XyzOfFourEqualComponentsGivesZeroDifferencesAndRootTwoSums) {
    TempFolder folder;
    CopyComponents(folder.Path());
    // The chosen file need not be xp: its name just supplies the base from which the four
    // component names are made.
    const std::string written = MakeXyzFile(folder.Path() + "run07yp.sg2");
    ASSERT_EQ(written, folder.Path() + "run07XYZ.sg2");
    QZ_WaveDataSeg2 out;
    ASSERT_TRUE(out.Read(written, 1, 0, 0));
    ASSERT_EQ(out.GetTraceCount(), 4);
    QZ_WaveDataSeg2 source;
    ASSERT_TRUE(source.Read(folder.Path() + "run07xp.sg2", 1, 0, 0));
    const std::vector<double> reference = ReferenceColumn0();
    // The sizes have to agree before the loop below uses one index for both.
    ASSERT_EQ(static_cast<int>(reference.size()), source.GetTraceSampleCount(0));
    // Stored samples times the descaling factor are physical values; the further 1000 brings them
    // to the scale of the reference columns.
    const double f = out.GetTrace(0)->GetDescale() * 1000.0;
    EXPECT_DOUBLE_EQ(out.GetTrace(0)->GetDescale(), source.GetTrace(0)->GetDescale());
    for (int t = 0; t < 4; ++t) {
        ASSERT_EQ(out.GetTraceSampleCount(t), source.GetTraceSampleCount(0)) << t;
        EXPECT_EQ(out.GetTraceHeader(t).CHANNEL_NUMBER, t);
    }
    for (std::size_t i = 0; i < reference.size(); ++i) {
        // Traces 0 and 1 hold the differences. Equal floats cancel exactly, so no tolerance is
        // needed.
        EXPECT_EQ(out.GetTraceSamples(0)[i], 0.0f) << i;
        EXPECT_EQ(out.GetTraceSamples(1)[i], 0.0f) << i;
        // The factor is 0.7071 as given: twice it, not the root of two.
        const double expected = 1.4142 * reference[i];
        // The relative part of the tolerance covers single precision, the absolute part the
        // samples where the reference is close to zero.
        EXPECT_NEAR(out.GetTraceSamples(2)[i] * f, expected, 1e-5 * std::fabs(expected) + 2e-8) << i;
        EXPECT_NEAR(out.GetTraceSamples(3)[i] * f, expected, 1e-5 * std::fabs(expected) + 2e-8) << i;
    }
}

TEST(RecordFiles, XyzReadsNoComponentPastTheShortestTraceZero) {
    TempFolder folder;
    CopyComponents(folder.Path(), "ym");
    // ym holds only its first 100 samples.
    QZ_WaveDataSeg2 full;
    ASSERT_TRUE(full.Read(folder.Path() + "run07xp.sg2", 1, 0, 0));
    // Writes samples 0 .. 99 of the full recording, which makes ym the shortest component.
    ASSERT_TRUE(SaveSeg2(full, folder.Path() + "run07ym.sg2", 0, 100, 4));
    const std::string written = MakeXyzFile(folder.Path() + "run07xm.sg2");
    ASSERT_FALSE(written.empty());
    QZ_WaveDataSeg2 out;
    ASSERT_TRUE(out.Read(written, 1, 0, 0));
    ASSERT_EQ(out.GetTraceCount(), 4);
    // The y difference and the third trace end with ym after 100 samples, although the other
    // components go on.
    EXPECT_EQ(out.GetTraceSampleCount(1), 100);
    EXPECT_EQ(out.GetTraceSampleCount(2), 100);
    // Index 99 is the last sample that the four components share. Stored values can be compared
    // directly, as the combination keeps the descaling factor.
    EXPECT_NEAR(out.GetTraceSamples(3)[99], 1.4142f * full.GetTraceSamples(0)[99],
                1e-5f * std::fabs(full.GetTraceSamples(0)[99]));
    // A record without a trace ends the combination.
    QZ_WaveData empty;
    // The empty record is tried as the last and as the first component; either way there is no
    // result.
    EXPECT_EQ(CombineXyz(full, full, full, empty), nullptr);
    EXPECT_EQ(CombineXyz(empty, full, full, full), nullptr);
}

TEST(RecordFiles, XyzWritesNothingWhenAComponentOrTheNameFails) {
    TempFolder folder;
    CopyComponents(folder.Path(), "ym");
    // Installed so that a question put to the user would be recorded; the closing check needs the
    // list of requests.
    ScriptedPrompter prompter;
    ScopedPrompter scoped(prompter);
    // In turn: a name whose ym component does not exist, a stem of one letter, a name without an
    // ending, and no name.
    for (const std::string& chosen :
         {folder.Path() + "run07xp.sg2", folder.Path() + "x.sg2", folder.Path() + "run07xp", std::string()})
        EXPECT_EQ(MakeXyzFile(chosen), "") << chosen;
    EXPECT_FALSE(Exists(folder.Path() + "run07XYZ.sg2"));
    // This is the name that an empty base would give.
    EXPECT_FALSE(Exists(folder.Path() + "XYZ.sg2"));
    // A component that is no SEG-2 file fails the same way.
    kelmu_test::WriteText(folder.Path() + "run07ym.sg2", "no SEG-2 here\n");
    EXPECT_EQ(MakeXyzFile(folder.Path() + "run07xp.sg2"), "");
    EXPECT_FALSE(Exists(folder.Path() + "run07XYZ.sg2"));
    // These failures are reported by the empty return value alone, without asking the user.
    EXPECT_TRUE(prompter.Requests().empty());
}

TEST(RecordFiles, TheMultiStationNameRoutesToTheContinuousReader) {
    // The name is the folder, "/...", the start time, an underscore and the number of stations,
    // written without leading zeros.
    EXPECT_EQ(MultiStationName("/data/win", "0901241600", 2), "/data/win/...0901241600_2");
    EXPECT_EQ(MultiStationName("/data/win", "0901241600", 30), "/data/win/...0901241600_30");
    // The same form has to be recognized when a record is opened, or the stations would go to
    // another reader.
    const RecordChoice c = ChooseRecordClass("/data/win/...0901241600_2");
    EXPECT_EQ(c.road, ReadRoad::Continuous);
}

TEST(RecordFiles, ATraceSavedAsFileKeepsItsHeaderAndSamples) {
    TempFolder folder;
    QZ_WaveTrace trace(5);
    // The samples run from -1 to 1 in steps of 0.5, so both signs and zero make the round trip.
    for (int i = 0; i < 5; ++i)
        trace.GetSamples()[i] = 0.5f * static_cast<float>(i) - 1.0f;
    trace.GetHeader().SAMPLE_INTERVAL = 0.01;
    ASSERT_EQ(SaveTraceAsFile(trace, folder.Path() + "one.sg2"), 1);
    QZ_WaveDataSeg2 back;
    ASSERT_TRUE(back.Read(folder.Path() + "one.sg2", 1, 0, 0));
    ASSERT_EQ(back.GetTraceCount(), 1);
    ASSERT_EQ(back.GetTraceSampleCount(0), 5);
    EXPECT_NEAR(back.GetTraceSampleInterval(0), 0.01, 1e-9);
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(back.GetTraceSamples(0)[i], trace.GetSamples()[i]);
    // The folder "missing" was not created, so saving reports 0.
    EXPECT_EQ(SaveTraceAsFile(trace, folder.Path() + "missing/one.sg2"), 0);
}
