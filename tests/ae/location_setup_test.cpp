/*
 * Reads set-up files through ReadPad and checks what ends up in the sensor set, the location and
 * pick options, the reference times and the event file state. The fixture gives each test its own
 * folder and a scripted prompter that records the questions asked, so no dialog is needed. Some
 * tests read a fixture file as it is; others take its text, replace one piece and write it out as
 * a new set-up. The refusal tests also check that the engine keeps its earlier contents. ReadPad's
 * second argument decides whether the event file is dealt with: true leaves it alone, false looks
 * for it beside the set-up and may ask.
 */
#include "ae/ae_hypo.h"

#include "platform/prompt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class PadFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time out of each
        // other's folders, which TearDown deletes whole.
        dir_ = fs::temp_directory_path() / ("kelmu_pad_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A copy of a fixture in the test folder (the event file is created beside it).
    std::string Copy(const std::string& name) {
        const fs::path to = dir_ / name;
        fs::copy_file(fs::path(KELMU_TEST_DATA) / "pad" / name, to, fs::copy_options::overwrite_existing);
        return to.string();
    }
    std::string Write(const std::string& name, const std::string& text) {
        const fs::path to = dir_ / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a caller passes the path to ReadPad.
        std::ofstream(to) << text;
        return to.string();
    }
    static std::string Read(const std::string& name) {
        std::ifstream in(fs::path(KELMU_TEST_DATA) / "pad" / name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path dir_;
    // The prompter must be declared before the scope that refers to it: members are destroyed in
    // reverse order, so the scope ends while the prompter still exists.
    platform::ScriptedPrompter prompter_;
    platform::ScopedPrompter scoped_{prompter_};
};

} // namespace

TEST_F(PadFolder, CylinderSetUp) {
    CAEHypo hypo;
    const std::string pad = Copy("cylinder.pad");
    ASSERT_EQ(hypo.ReadPad(pad, false), 1);
    const SensorSet& s = *hypo.GetSensorSet();
    EXPECT_EQ(s.title, "Granite cylinder G7");
    EXPECT_EQ(s.timeZone, 9.0f);
    EXPECT_EQ(s.samplingRate, 10000000);
    EXPECT_EQ(s.recordLength, 4096);
    EXPECT_EQ(s.channelCount, 6);
    EXPECT_EQ(s.extraPoints, 1);
    EXPECT_EQ(s.shape, 0);
    EXPECT_EQ(s.largestSize, 50.0f);
    EXPECT_EQ(s.sizeY, 50.0f);
    EXPECT_EQ(s.length, 100.0f);
    EXPECT_EQ(s.endPieceVelocity, 5.5f);

    // Angle 90, z 10, radius 25 lies at (0, 25, 10).
    EXPECT_NEAR(s.positions[1].x, 0.0, 1e-3);
    EXPECT_NEAR(s.positions[1].y, 25.0, 1e-6);
    EXPECT_NEAR(s.positions[1].z, 10.0, 1e-9);
    // The minus sign stays in the name and also turns the factor to -1.
    EXPECT_EQ(s.names[1], "-ch2p2");
    EXPECT_EQ(s.factors[1], -1.0f);
    EXPECT_EQ(s.names[2], "ch3");
    EXPECT_EQ(s.factors[2], 1.5f);
    EXPECT_EQ(s.adChannels[0], 0);
    EXPECT_EQ(s.adChannels[1], 1);
    EXPECT_EQ(s.adChannels[5], 7);
    EXPECT_FLOAT_EQ(s.conversion[0], 2.0e-6f);
    EXPECT_FLOAT_EQ(s.conversion[1], 1.83e-6f);
    EXPECT_EQ(s.slots[0], 0);
    EXPECT_EQ(s.slots[1], 1);
    // The p number in a name is a slot counted from 1, while slots and channels are stored from 0.
    // So ch4p12 puts channel 3 into slots[11], and -ch2p2 puts channel 1 into slots[1].
    EXPECT_EQ(s.slots[11], 3);
    EXPECT_EQ(s.slotCount, 3);
    EXPECT_EQ(hypo.GetPickOptions()->minimumChannels, 6);

    // Short-form velocities: one velocity for all three components, times in seconds.
    EXPECT_EQ(s.velocityCount, 3);
    EXPECT_EQ(s.velocities[0].x, 4.5f);
    EXPECT_EQ(s.velocities[0].y, 4.5f);
    EXPECT_EQ(s.velocities[0].z, 4.5f);
    EXPECT_EQ(s.velocityTimes[1], 100);
    // The line "2 100 4.6 4.4 4.3" lists the velocities as z, x, y, not x, y, z. With a single
    // number, as in "1 0 4.5", all three components take it.
    EXPECT_EQ(s.velocities[1].z, 4.6f);
    EXPECT_EQ(s.velocities[1].x, 4.4f);
    EXPECT_EQ(s.velocities[1].y, 4.3f);

    const std::tm& peak = hypo.GetReferenceTime1();
    // A std::tm counts years from 1900 and months from 0, so this is March 2024. The seconds 30.25
    // are split into tm_sec = 30 and the separate fraction 0.25.
    EXPECT_EQ(peak.tm_year, 124);
    EXPECT_EQ(peak.tm_mon, 2);
    EXPECT_EQ(peak.tm_mday, 15);
    EXPECT_EQ(peak.tm_hour, 10);
    EXPECT_EQ(peak.tm_min, 20);
    EXPECT_EQ(peak.tm_sec, 30);
    EXPECT_FLOAT_EQ(hypo.GetReferenceFraction1(), 0.25f);
    EXPECT_FLOAT_EQ(hypo.GetReferenceFraction2(), 0.5f);

    EXPECT_EQ(s.faultCount, 1);
    EXPECT_EQ(s.faultNames[0], "F1");
    EXPECT_EQ(s.faultPointCounts[0], 2);
    EXPECT_NEAR(s.auxPoints[1].y, 25.0, 1e-6);
    EXPECT_EQ(s.auxPoints[1].z, 60.0);
    EXPECT_EQ(s.auxAngles[1], 90.0f);

    const LocationOptions& o = *hypo.GetLocationOptions();
    EXPECT_EQ(o.a, 0.25f);
    EXPECT_EQ(o.q, 0.5f);
    EXPECT_FLOAT_EQ(o.Fl, 0.2f);
    EXPECT_FLOAT_EQ(o.Fh, 3.5f);
    EXPECT_FLOAT_EQ(o.minQuality, 2.5f);
    EXPECT_EQ(o.minCrossCorrelation, 0.0f); // a whole number into a float
    EXPECT_EQ(o.mode, 5);
    EXPECT_EQ(o.nx, 20); // the RES_MA line after the method line restores the grid defaults
    EXPECT_FLOAT_EQ(o.hDim, 0.55f);
    EXPECT_EQ(o.residualLimit, 3.0f);
    EXPECT_EQ(o.xFixed, 1);
    EXPECT_EQ(o.fixedX, 12.5f);
    EXPECT_EQ(o.checkLength, 4096);
    EXPECT_EQ(o.mechanismMinChannels, 4);
    EXPECT_EQ(o.mechanismMinUp, 2);
    EXPECT_EQ(o.mechanismRatioCriterion, 0.0f);
    EXPECT_FLOAT_EQ(hypo.GetPickOptions()->referenceMagnitude, -8.5f);

    // The event file was created beside the set-up after the question.
    ASSERT_EQ(prompter_.Texts().size(), 1u);
    // The text is compared as a whole, so a change to the message's wording has to be made here
    // too. No answer was queued, and the file is created all the same: the prompter's fallback
    // counts as Yes.
    EXPECT_EQ(prompter_.Texts()[0], (dir_ / "cylinder.aeh").string() + " is not exising!, create??");
    EXPECT_TRUE(hypo.HasEventFile());
    EXPECT_TRUE(fs::exists(dir_ / "cylinder.aeh"));
    // A record has 128 fixed bytes and 18 per channel, so six channels give 236.
    EXPECT_EQ(hypo.GetRecordSize(), 128 + 18 * 6);
    EXPECT_EQ(hypo.GetPickOptions()->symbolSizeScale, 40.0f);
    EXPECT_EQ(hypo.GetPadPath(), pad);
}

TEST_F(PadFolder, RotatedBlockWithLongFormVelocitiesAndBlocks) {
    CAEHypo hypo;
    ASSERT_EQ(hypo.ReadPad(Copy("ddia.pad"), true), 1);
    EXPECT_FALSE(hypo.HasEventFile()); // kept as it was: none
    EXPECT_TRUE(prompter_.Texts().empty());
    const SensorSet& s = *hypo.GetSensorSet();
    EXPECT_EQ(s.shape, 10);
    EXPECT_EQ(s.sizeX, 40.0f);
    EXPECT_EQ(s.length, 40.0f);
    // Az = 90: x' = y + X0, y' = x + Y0, z' = z + Z0.
    EXPECT_NEAR(s.positions[0].x, 1.0, 1e-3);
    EXPECT_NEAR(s.positions[0].y, 12.0, 1e-3);
    EXPECT_NEAR(s.positions[0].z, 3.0, 1e-9);
    EXPECT_NEAR(s.positions[2].x, 11.0, 1e-3);
    EXPECT_NEAR(s.positions[2].y, 2.0, 1e-3);
    EXPECT_EQ(s.slotCount, 6);
    EXPECT_EQ(s.slots[5], 5);
    EXPECT_EQ(s.names[6], "extra");

    // Long-form times from the second reference date (10:00:00), X velocities scaled by 2.
    EXPECT_EQ(s.velocityTimes[0], 0);
    // 5400 s is an hour and a half after the reference time 10:00:00.
    EXPECT_EQ(s.velocityTimes[1], 5400);
    EXPECT_EQ(s.velocities[0].z, 5.0f);
    EXPECT_FLOAT_EQ(s.velocities[0].x, 10.2f);
    EXPECT_EQ(s.velocities[0].y, 5.2f);
    EXPECT_EQ(hypo.GetReferenceTime1().tm_year, 24); // two-digit years stay as they are
    EXPECT_FLOAT_EQ(hypo.GetReferenceFraction1(), 0.75f);

    EXPECT_EQ(s.trigger.SF_KHz, 10000);
    EXPECT_EQ(s.trigger.Trg_SN, 4.0f);
    EXPECT_EQ(s.trigger.minNum_S, 5);
    EXPECT_EQ(s.trigger.Depth, 2048);

    // The fault plane: length and width below 0.1 become 10; a dip of 60 adds a 25-point trace.
    EXPECT_EQ(s.faultPlane.length, 10.0f);
    EXPECT_EQ(s.faultPlane.width, 10.0f);
    EXPECT_EQ(s.faultCount, 1);
    // Twenty-five points in steps of 15 degrees go once round the specimen and close the ring:
    // index 6 is at 90 degrees and index 24 at 360.
    EXPECT_EQ(s.faultPointCounts[0], 25);
    EXPECT_EQ(s.auxAngles[24], 360.0f);
    EXPECT_NEAR(s.auxPoints[6].y, 20.0, 1e-3); // 90 degrees on radius 20
    for (int k = 0; k < 25; ++k) {
        EXPECT_LE(s.auxPoints[k].z, 20.0 + 20.0 + 1e-9);
        EXPECT_GE(s.auxPoints[k].z, 20.0 - 40.0 - 1e-9);
    }
    EXPECT_EQ(s.holeCount, 1);
    EXPECT_EQ(s.holes[0].zBottom, 4.0f);
    EXPECT_EQ(s.holes[0].diameter, 5.0f);

    const LocationOptions& o = *hypo.GetLocationOptions();
    EXPECT_EQ(o.mechanismMinChannels, 10);
    EXPECT_FLOAT_EQ(o.mechanismRatioCriterion, 0.2f);
    EXPECT_EQ(o.mode, 8);
    EXPECT_EQ(o.dS, 2.0f);
    EXPECT_EQ(o.dD, 3.0f);
}

TEST_F(PadFolder, SpecimenLineAndMethodWords) {
    CAEHypo hypo;
    ASSERT_EQ(hypo.ReadPad(Copy("cube.pad"), true), 1);
    // The fixture's specimen line is "50 50 100 7 CUBE", and the word decides the shape: without
    // it a fourth number is the shape itself, as the 7 in the last case below.
    EXPECT_EQ(hypo.GetSensorSet()->shape, 4);
    EXPECT_EQ(hypo.GetSensorSet()->largestSize, 50.0f);
    EXPECT_EQ(hypo.GetLocationOptions()->mode, 13);
    EXPECT_EQ(hypo.GetLocationOptions()->np, 10);

    std::string text = Read("cube.pad");
    // Two numbers mean a cylinder, whose diameter fills both x and y; three mean a block; a fourth
    // sets the shape code.
    struct Case {
        const char* line;
        int shape;
        float x, y, length;
    } cases[] = {{"50 100", 0, 50, 50, 100}, {"50 40 100", 1, 50, 40, 100}, {"60 40 80 7", 7, 60, 40, 80}};
    for (const Case& c : cases) {
        std::string t = text;
        // 16 is the length of the text searched for and must follow any change to it. If the
        // fixture no longer held that text, find would return npos and replace would throw.
        t.replace(t.find("50 50 100 7 CUBE"), 16, c.line);
        CAEHypo h;
        ASSERT_EQ(h.ReadPad(Write("shape.pad", t), true), 1) << c.line;
        EXPECT_EQ(h.GetSensorSet()->shape, c.shape) << c.line;
        EXPECT_EQ(h.GetSensorSet()->sizeX, c.x) << c.line;
        EXPECT_EQ(h.GetSensorSet()->sizeY, c.y) << c.line;
        EXPECT_EQ(h.GetSensorSet()->length, c.length) << c.line;
    }
    std::string t = text;
    // Dropping the "++" turns mode 13 into mode 3, so the suffix is part of the method word.
    t.replace(t.find("sim_grid_search++"), 17, "sim_grid_search");
    CAEHypo h;
    ASSERT_EQ(h.ReadPad(Write("method.pad", t), true), 1);
    EXPECT_EQ(h.GetLocationOptions()->mode, 3);
}

// Capacities, and numbers no field can hold (a velocity time or a date's seconds beyond an int32),
// are refused naming the line.
TEST_F(PadFolder, CapacitiesAreCheckedAndTheEngineKeptOnRefusal) {
    const std::string text = Read("cylinder.pad");
    // Each case swaps the first match of one text for another and names the line the message must
    // mention. A leading newline in the searched text ties the match to the start of a line, so
    // that "1 0 4.5" is not found inside another number. The last case gives 3e9 seconds, above
    // the int32 maximum of 2147483647.
    struct Case {
        const char* from;
        const char* to;
        const char* line;
    } cases[] = {
        {"6 0 1\n", "129 0 0\n", "line 7"},
        {"6 0 1\n", "6 140 0\n", "line 7"},
        {"FAULTS=1", "FAULTS=9", "line 28"},
        {"POINTS=2", "POINTS=200", "line 30"},
        {"ch4p12", "ch4p33", "line 13"},
        {"\n3\n1 0 4.5", "\n201\n1 0 4.5", "line 17"},
        {"! a comment", "HOLE num=9", "line 26"},
        {"\n1 0 4.5", "\n1 1e30 4.5", "line 18"},
        {"\n1 0 4.5", "\n1 nan 4.5", "line 18"},
        {"\n3\n1 0 4.5\n2 100 4.6 4.4 4.3\n3 200 4.7 4.5 4.4\n", "\n1\n1 2147483647 0 0 4.5 4.5 4.5\n",
         "line 18"},
        {"10:20:30.25", "10:20:3e9", "line 22"},
    };
    for (const Case& c : cases) {
        std::string t = text;
        t.replace(t.find(c.from), std::strlen(c.from), c.to);
        CAEHypo hypo;
        // The title serves as a marker: it would be overwritten if a refused set-up were copied
        // into the engine, even in part.
        hypo.GetSensorSet()->title = "before";
        // The prompter is shared by the whole loop, so its texts are cleared to let each case
        // count exactly one message. A second text, such as the event file question, would fail
        // the check.
        prompter_.Clear();
        EXPECT_EQ(hypo.ReadPad(Write("over.pad", t), false), 0) << c.to;
        ASSERT_EQ(prompter_.Texts().size(), 1u) << c.to;
        EXPECT_NE(prompter_.Texts()[0].find(c.line), std::string::npos) << prompter_.Texts()[0];
        EXPECT_EQ(hypo.GetSensorSet()->title, "before");
        EXPECT_FALSE(hypo.HasEventFile());
    }
    CAEHypo hypo;
    EXPECT_EQ(hypo.ReadPad((dir_ / "missing.pad").string(), false), 0);
}

// A folder named like a set-up, and a file without a set-up line, are no set-up: 0, the engine as it
// was, no question and no event file beside them.
TEST_F(PadFolder, FolderOrEmptyFileIsNoSetUp) {
    // A folder can pass a plain test for existence, so it is checked as a case of its own. It is
    // refused without a message, whereas the empty and the blank file each give one.
    fs::create_directory(dir_ / "x.pad");
    Write("empty.pad", "");
    Write("blank.pad", "\n  \n\t\n");
    for (const char* name : {"x", "empty", "blank"}) {
        SCOPED_TRACE(name);
        CAEHypo hypo;
        hypo.GetSensorSet()->title = "before";
        prompter_.Clear();
        EXPECT_EQ(hypo.ReadPad((dir_ / (std::string(name) + ".pad")).string(), false), 0);
        EXPECT_EQ(hypo.GetSensorSet()->title, "before");
        EXPECT_FALSE(hypo.HasEventFile());
        EXPECT_FALSE(fs::exists(dir_ / (std::string(name) + ".aeh")));
        if (std::string(name) == "x") {
            EXPECT_TRUE(prompter_.Texts().empty());
        } else {
            ASSERT_EQ(prompter_.Texts().size(), 1u);
            EXPECT_NE(prompter_.Texts()[0].find("no set-up line"), std::string::npos);
        }
    }
}

TEST_F(PadFolder, EventFileQuestions) {
    CAEHypo hypo;
    const std::string pad = Copy("cylinder.pad");
    // Declining makes ReadPad return 0 although the set-up is already in the engine. A return of 0
    // therefore does not always mean that the engine is unchanged, as it does for a refused
    // set-up.
    prompter_.Queue(platform::PromptAnswer::No);
    EXPECT_EQ(hypo.ReadPad(pad, false), 0);
    EXPECT_EQ(hypo.GetSensorSet()->title, "Granite cylinder G7"); // the set-up itself was read
    EXPECT_FALSE(fs::exists(dir_ / "cylinder.aeh"));

    // An older "aed" file beside the set-up is converted on Yes.
    {
        // The inner block closes the file before ReadPad opens it; otherwise the bytes might still
        // sit in the stream's buffer.
        std::ofstream aed(dir_ / "cylinder.aed", std::ios::binary);
        // An older record has 7 bytes per channel instead of 18, so 128 + 42 = 170 bytes. Two of
        // them make a file of 340 bytes, from which the conversion must find two events and write
        // 2 * 236 = 472 bytes.
        std::string record(128 + 7 * 6, '\0');
        aed << record << record;
    }
    prompter_.Clear();
    EXPECT_EQ(hypo.ReadPad(pad, false), 1);
    // Only the first question is fixed here; further messages during the conversion are allowed.
    ASSERT_GE(prompter_.Texts().size(), 1u);
    EXPECT_EQ(prompter_.Texts()[0], "Convert AED to AEH?");
    EXPECT_EQ(hypo.GetEventCount(), 2);
    EXPECT_EQ(fs::file_size(dir_ / "cylinder.aeh"), 2u * (128 + 18 * 6));
}
