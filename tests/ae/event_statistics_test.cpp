/*
 * Checks the event statistics of CAEHypo on small synthetic data whose results can be worked out
 * by hand. The fixture reads a PAD text into hypo_, and the tests then fill the current event
 * record through the reference from GetEventRecord. Statistics of one event read that record
 * directly, while the statistics over many events need the records put in the event file with
 * PutAEH first and then named by the record numbers of an entry list. Limits such as the minimum
 * channel count live in the option structs of the same object, so a test sets them before the call
 * that uses them.
 */
#include "ae/event_statistics.h"

#include "platform/dialogs.h"
#include "platform/prompt.h"
#include "support/support.h"
#include "tables/multi_var.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

using kelmu_test::DataPath;
using kelmu_test::ReadText;
using kelmu_test::TempFolder;
using kelmu_test::WriteText;

namespace {

// A block of 50 x 50 x 100 with six sensors on its faces and a fresh event file.
class EventStats : public ::testing::Test {
protected:
    // A failed ASSERT here ends SetUp and gtest then skips the test body, so no test runs on a
    // half-read PAD. The sensor lines give positions from the block centre: 25 is half of the
    // width 50, and 50 is half of the length 100.
    void SetUp() override {
        const std::string pad = WriteText(
            dir_ / "exp.pad", "Block exp\n-\none: 9\n1000000\n1024\n0\n6 0 0\n50 50 100\n5 0 0\n"
                              "1 25 0 0 1.0 s1\n2 -25 0 0 1.0 s2\n3 0 25 0 1.0 s3\n4 0 -25 0 1.0 s4\n"
                              "5 0 0 50 1.0 s5\n6 0 0 -50 1.0 s6\n0\nX=1\nPEAK= 2024/03/15 10:20:30.25\n"
                              "A= 2024/03/15 10:00:00.75\nB= 2024/01/01 00:00:00\n-\n");
        ASSERT_EQ(hypo_.ReadPad(pad, false), 1);
        ASSERT_TRUE(hypo_.HasEventFile());
        ASSERT_EQ(hypo_.GetChannelCount(), 6);
        // A nonzero shape selects the flat faces of a block; the incidence test sets it to 0 to
        // get the curved side of a cylinder.
        ASSERT_NE(hypo_.GetSensorSet()->shape, 0);
    }
    // Record n with M channels, all picks of quality q.
    void Store(int n, int M, float amplitudeMeasure = 1.0f) {
        // r is the current record itself, not a copy. It is reset first so that nothing from an
        // earlier call gets into the file, and PutAEH then writes it as record n. The current
        // record is therefore overwritten after every Store.
        AEEventRecord& r = *hypo_.GetEventRecord();
        r = AEEventRecord{};
        r.M = static_cast<std::int8_t>(M);
        r.amplitudeMeasure = amplitudeMeasure;
        for (int j = 0; j < 6; ++j)
            r.order[j] = static_cast<std::int8_t>(j);
        ASSERT_EQ(hypo_.PutAEH(n, false), 1);
    }

    // The order of these members matters. The folder is built first and destroyed last, so it
    // outlives hypo_, which works on files inside it, and the prompter must exist before scoped_
    // takes a reference to it.
    TempFolder dir_;
    platform::ScriptedPrompter prompter_;
    platform::ScopedPrompter scoped_{prompter_};
    CAEHypo hypo_;
};

// Makes a list with one event every 10 s from time 0, where entry i names record i. Ten entries
// thus span 0 to 90 s. The list does not touch the event file: tests that need the records must
// store them separately.
std::vector<AEEventEntry> Entries(const std::vector<float>& mw, int channels = 10) {
    std::vector<AEEventEntry> out;
    for (std::size_t i = 0; i < mw.size(); ++i) {
        AEEventEntry e;
        e.Mw = mw[i];
        e.time = 10.0 * static_cast<double>(i);
        e.channels = static_cast<std::int16_t>(channels);
        e.recordNumber = static_cast<std::int32_t>(i);
        out.push_back(e);
    }
    return out;
}

} // namespace

TEST_F(EventStats, UpDownRatioCountsTheActiveSlots) {
    // Eight first motions give -1 and nine give a ratio, so nine is the smallest usable number.
    // Zeros take up slots but do not enter the ratio: 3 zeros, 4 down and 5 up in 12 slots still
    // give 5 / 9.
    struct Case {
        int up, down, zero, M;
        float ratio;
    } cases[] = {{4, 4, 0, 8, -1.0f},
                 {5, 4, 0, 9, 5.0f / 9.0f},
                 {5, 4, 3, 12, 5.0f / 9.0f},
                 {9, 0, 0, 9, 1.0f},
                 {6, 4, 0, 9, 5.0f / 9.0f}}; // the last: slot 10 lies past M
    for (const Case& c : cases) {
        AEEventRecord& r = *hypo_.GetEventRecord();
        r = AEEventRecord{};
        r.M = static_cast<std::int8_t>(c.M);
        // The ups are written last, so a slot beyond M costs an up. With 4 down and 6 up, index 9
        // holds the sixth up; M = 9 reads indexes 0 to 8 and finds 5 up of 9.
        int j = 0;
        for (int i = 0; i < c.zero; ++i)
            r.polarity[j++] = 0;
        for (int i = 0; i < c.down; ++i)
            r.polarity[j++] = -1;
        for (int i = 0; i < c.up; ++i)
            r.polarity[j++] = 1;
        EXPECT_FLOAT_EQ(hypo_.GetUpDownRatio(), c.ratio) << c.up << " up, " << c.down << " down";
    }
}

TEST_F(EventStats, IncidenceFromTheFaceNormal) {
    // The source is set in memory, 5 off the axis, so that the rays to the sensors on the y and z
    // faces are oblique. For sensor 4 the ray is (-5, 0, 50), with length sqrt(2525) = 50.25 and
    // cosine 50 / 50.25 = 0.995.
    AEEventRecord& r = *hypo_.GetEventRecord();
    r.M = 6;
    r.x = 5;
    r.y = 0;
    r.z = 0;
    float cosine = 0, distance = 0;
    ASSERT_EQ(hypo_.GetIncidence(0, cosine, distance), 1); // (25, 0, 0): normal +x
    EXPECT_FLOAT_EQ(distance, 20.0f);
    EXPECT_FLOAT_EQ(cosine, 1.0f);
    ASSERT_EQ(hypo_.GetIncidence(4, cosine, distance), 1); // (0, 0, 50): normal +z
    EXPECT_FLOAT_EQ(distance, std::sqrt(25.0f + 2500.0f));
    EXPECT_NEAR(cosine, 50.0 / std::sqrt(2525.0), 1e-6);
    ASSERT_EQ(hypo_.GetIncidence(3, cosine, distance), 1); // (0, -25, 0): normal -y
    EXPECT_NEAR(cosine, 25.0 / std::sqrt(650.0), 1e-6);

    // A sensor inside the block lies on no face.
    hypo_.GetSensorSet()->positions[7] = Point3D{1, 2, 3};
    EXPECT_EQ(hypo_.GetIncidence(7, cosine, distance), 0);
    // A cylinder's side sensor: the radial normal.
    hypo_.GetSensorSet()->shape = 0;
    // The ray is (-5, 25, 0) and the radial normal at this sensor is +y, so the cosine is 25 /
    // sqrt(650) = 0.981, the same as for the opposite block face above. Index 7 lies beyond the
    // six channels of the PAD, yet its position is used.
    hypo_.GetSensorSet()->positions[7] = Point3D{0, 25, 0};
    ASSERT_EQ(hypo_.GetIncidence(7, cosine, distance), 1);
    EXPECT_NEAR(cosine, 25.0 / std::sqrt(650.0), 1e-6);
    // Sensor 0 sits at the same radius as the side sensor that just gave 1, so the 0 comes from
    // the channel count: four channels are too few.
    r.M = 4;
    EXPECT_EQ(hypo_.GetIncidence(0, cosine, distance), 0);
}

TEST_F(EventStats, MechanismClassesFromPolarities) {
    LocationOptions& o = *hypo_.GetLocationOptions();
    o.mechanismMinChannels = 6;
    o.mechanismMinUp = 2;
    o.mechanismMinDown = 2;
    o.mechanismData = 0;
    // Result 0 means that no double couple was found, but the code may still change: one-sided
    // first motions set 2 or 3, and too few channels set 0.
    struct Case {
        int M;
        std::vector<int> polarities;
        int result, code;
    } cases[] = {
        {6, {1, 1, 1, 1, 1, 1}, 0, 2},                                      // all up
        {6, {-1, -1, -1, -1, -1, -1}, 0, 3}, {5, {1, 1, 1, 1, 1, 1}, 0, 0}, // too few channels
        {6, {1, 1, 1, 1, 1, -1}, 0, 7},  // one down is below the minimum: the code stays
        {6, {1, -1, 1, -1, 0, 0}, 0, 7}, // only four points
    };
    for (const Case& c : cases) {
        AEEventRecord& r = *hypo_.GetEventRecord();
        r = AEEventRecord{};
        r.M = static_cast<std::int8_t>(c.M);
        // 7 is a marker that shows whether the call wrote a code. Where 7 is expected afterwards,
        // the function must have returned without touching it.
        r.mechanismCode = 7;
        for (int j = 0; j < 6; ++j) {
            r.order[j] = static_cast<std::int8_t>(j);
            r.polarity[j] = static_cast<std::int8_t>(c.polarities[j]);
        }
        // The argument -1 works on the record in memory, which is why nothing is put in the file
        // here.
        EXPECT_EQ(hypo_.DetermineMechanism(-1), c.result) << c.M;
        EXPECT_EQ(hypo_.GetEventRecord()->mechanismCode, c.code) << c.M;
    }
    // Mixed first motions: a double couple of the first-motion grid agrees with them.
    {
        // The reference stays valid across DetermineMechanism, so the results are read through r
        // below.
        AEEventRecord& r = *hypo_.GetEventRecord();
        r = AEEventRecord{};
        r.M = 6;
        r.x = 2;
        r.y = -1;
        r.z = 5;
        // Opposite rays share the P polarity of a double couple.
        const int polarity[6] = {1, 1, -1, -1, 1, 1};
        for (int j = 0; j < 6; ++j) {
            r.order[j] = static_cast<std::int8_t>(j);
            r.polarity[j] = static_cast<std::int8_t>(polarity[j]);
        }
        EXPECT_EQ(hypo_.DetermineMechanism(-1), 1);
        EXPECT_EQ(r.mechanismCode, 1);
        // Six signs leave many double couples in agreement, so only the ranges of the angles are
        // checked, not one particular solution.
        EXPECT_GE(r.mechanism[0], 0.0f);
        EXPECT_LT(r.mechanism[0], 360.0f);
        EXPECT_GE(r.mechanism[1], 0.0f);
        EXPECT_LE(r.mechanism[1], 90.0f);
    }
    // A record that cannot be read leaves the current one alone.
    hypo_.GetEventRecord()->mechanismCode = 7;
    // This test stores no records, so number 40 cannot be read.
    EXPECT_EQ(hypo_.DetermineMechanism(40), 0);
    EXPECT_EQ(hypo_.GetEventRecord()->mechanismCode, 7);
}

TEST_F(EventStats, MagnitudeFrequencyOfTenEvents) {
    LocationOptions& o = *hypo_.GetLocationOptions();
    o.lowerMagnitude = 0.0f;
    o.upperMagnitude = 3.0f;
    // The stored records have exactly 8 channels and the entries 10, so both reach the minimum and
    // no event is dropped for its channel count.
    hypo_.GetPickOptions()->minimumChannels = 8;
    const std::vector<float> mw = {0.15f, 0.45f, 0.75f, 1.05f, 1.35f, 1.65f, 1.95f, 2.25f, 2.55f, 2.85f};
    for (int i = 0; i < 10; ++i)
        Store(i, 8);
    int counts[30];
    float logN = 0, b = 0, inv = 0, a = 0, fb = 0, eb = 0, rate = 0, energy = 0;
    // With 0 as first argument the magnitudes come from the Mw of the list. The span 0 to 90 takes
    // in the events on both of its ends, and the bounds 0 to 3 are cut into 30 bins of 0.1.
    ASSERT_EQ(hypo_.MagnitudeFrequency(0, Entries(mw), 0, 90, counts, &logN, &b, &inv, &a, &fb, &eb, &rate,
                                       &energy, 1.5f),
              30);
    double sum = 0, e = 0;
    for (float m : mw) {
        sum += m;
        e += std::pow(10.0, 1.5 * m);
    }
    EXPECT_FLOAT_EQ(logN, 1.0f);
    // The magnitudes sum to 15, so b = 10 / 2.3026 / 15 = 0.2895. The lower bound is 0, so no
    // offset has to be taken off the mean.
    EXPECT_NEAR(b, 10.0 / std::log(10.0) / sum, 1e-5);
    EXPECT_NEAR(inv, 1.0 / std::sqrt(10.0), 1e-6);
    EXPECT_NEAR(rate, std::log10(10.0 / 90.0), 1e-6);
    EXPECT_NEAR(energy, e / 90.0, 1e-3);
    // Bin i counts the events at or above its upper edge: M = 0.15 fills bin 0 (edge 0.1).
    for (int i = 0; i < 30; ++i) {
        // The counts are cumulative from above. The magnitude 0.45 has floor(4.5) = 4 and counts
        // in bins 0 to 3, so bin 4 holds the 8 larger events. Every magnitude lies in the middle
        // of a bin, where rounding in the division cannot move it across an edge.
        int expected = 0;
        for (float m : mw)
            if (i < static_cast<int>(std::floor(m / 0.1)))
                ++expected;
        EXPECT_EQ(counts[i], expected) << "bin " << i;
    }
    EXPECT_GT(fb, 0.0f);
}

TEST_F(EventStats, MagnitudeFrequencyWithoutUsableData) {
    LocationOptions& o = *hypo_.GetLocationOptions();
    hypo_.GetPickOptions()->minimumChannels = 8;
    for (int i = 0; i < 10; ++i)
        Store(i, 8);
    const std::vector<float> mw(10, 1.0f);
    int counts[30];
    // The value -5 marks an output as untouched. It must survive when the function gives up early,
    // and also when the time span is zero and no rate can be formed.
    float logN = -5, rate = -5, energy = -5;
    struct Case {
        const char* what;
        float lower, upper;
        double start, end;
        std::size_t events;
        int result;
        float rate;
    } cases[] = {
        {"fewer than ten events", 0, 3, 0, 100, 9, 0, -5},
        {"equal bounds", 1, 1, 0, 100, 10, 0, -5},
        {"the default, falling bounds", -9, -12, 0, 100, 10, 0, -5},
        {"no event in the bounds", 2, 3, 0, 100, 10, 0, -5},
        {"an empty time span", 0, 3, 0, 0, 10, 30, -5}, // only the first event at time 0
    };
    for (const Case& c : cases) {
        o.lowerMagnitude = c.lower;
        o.upperMagnitude = c.upper;
        std::vector<AEEventEntry> list = Entries(mw);
        // Entries makes ten events; the first case cuts the list to nine, one short of what the
        // function accepts.
        list.resize(c.events);
        // The marker is set again for each case, so a rate written by one case cannot pass for the
        // result of the next.
        rate = -5;
        // Outputs that are not wanted may be null.
        EXPECT_EQ(hypo_.MagnitudeFrequency(0, list, c.start, c.end, counts, &logN, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, &rate, &energy, 1.0f),
                  c.result)
            << c.what;
        EXPECT_EQ(rate, c.rate) << c.what;
        EXPECT_TRUE(std::isfinite(logN)) << c.what;
    }
}

TEST_F(EventStats, UnreadableRecordsArePassedOver) {
    LocationOptions& o = *hypo_.GetLocationOptions();
    // With 1 as first argument below, the magnitude is computed from the stored amplitude measure
    // as slope * log10(measure) + constant, here 1 * 2 - 10 = -8, which lies inside these bounds.
    o.lowerMagnitude = -20;
    o.upperMagnitude = 0;
    o.magnitudeSlope = 1.0f;
    o.magnitudeConstant = -10.0f;
    hypo_.GetPickOptions()->minimumChannels = 0;
    for (int i = 0; i < 8; ++i)
        Store(i, 8, 100.0f); // M = 2 - 10 = -8
    // The list has ten entries and so passes the minimum of ten although only eight can be read.
    // Counting all ten would give log N = 1 instead of log10(8) = 0.903.
    std::vector<AEEventEntry> list = Entries(std::vector<float>(10, 0.0f));
    // Events 8 and 9 name records past the end of the file.
    int counts[30];
    float logN = 0;
    ASSERT_EQ(hypo_.MagnitudeFrequency(1, list, 0, 1000, counts, &logN, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, 1.0f),
              30);
    EXPECT_FLOAT_EQ(logN, static_cast<float>(std::log10(8.0)));
}

TEST_F(EventStats, UpDownTableBlocks) {
    // Nine channels to hold nine first motions.
    std::string pad = "Nine\n-\none: 9\n1000000\n1024\n0\n9 0 0\n50 50 100\n5 0 0\n";
    // The sensors share one position, which does no harm here because the up-down ratio depends on
    // the polarities alone.
    for (int i = 0; i < 9; ++i)
        pad += std::to_string(i + 1) + " 25 0 0 1.0 s" + std::to_string(i) + "\n";
    pad += "0\nX=1\nPEAK= 2024/03/15 10:20:30.25\nA= 2024/03/15 10:00:00.75\nB= 2024/01/01 00:00:00\n-\n";
    TempFolder other;
    CAEHypo hypo;
    ASSERT_EQ(hypo.ReadPad(WriteText(other / "nine.pad", pad), false), 1);
    hypo.GetPickOptions()->minimumChannels = 0;
    const float ratios[4][9] = {{1, 1, 1, 1, 1, 1, 1, 1, 0},  // 8 up 1 down: 0.888
                                {1, 1, 1, 1, 1, 0, 0, 0, 0},  // 5/9
                                {1, 0, 0, 0, 0, 0, 0, 0, 0},  // 1/9
                                {1, 1, 1, 1, 1, 1, 1, 1, 1}}; // 1
    // Ten records repeat the four patterns as two whole blocks and leave records 8 and 9 over.
    for (int n = 0; n < 10; ++n) {
        AEEventRecord& r = *hypo.GetEventRecord();
        r = AEEventRecord{};
        r.M = 9;
        for (int j = 0; j < 9; ++j)
            r.polarity[j] = ratios[n % 4][j] > 0 ? 1 : -1;
        ASSERT_EQ(hypo.PutAEH(n, false), 1);
    }
    const std::vector<AEEventEntry> list = Entries(std::vector<float>(10, 2.0f));
    QZ_MultiVarObj table;
    ASSERT_EQ(hypo.BuildUpDownTable(table, list, 0, 1000, 4), 10);
    // The data are indexed by column first and then by row. Columns 4 to 6 hold running sums of
    // the class fractions: 2/4 = 0.5, then 3/4 = 0.75, then 4/4 = 1.
    double** v = table.GetData();
    // Rows 0-3 and 4-7 are whole blocks: ratios 0.89, 0.56, 0.11, 1 give T = 2, S = 1, C = 1.
    for (int i = 0; i < 8; ++i) {
        EXPECT_DOUBLE_EQ(v[4][i], 0.5) << i;
        EXPECT_DOUBLE_EQ(v[5][i], 0.75) << i;
        EXPECT_DOUBLE_EQ(v[6][i], 1.0) << i;
    }
    // Row 9 belongs to no whole block and carries on the value of row 7, the last one that a block
    // filled.
    EXPECT_DOUBLE_EQ(v[4][9], 0.5); // after the last whole block: the row before
    EXPECT_DOUBLE_EQ(v[1][3], 30.0);
    EXPECT_DOUBLE_EQ(v[7][3], 2.0);
    EXPECT_EQ(table.columnsInUse, 10);
    EXPECT_STREQ(table.GetVars()[3].GetName(), "U/(U+D)");
    EXPECT_STREQ(table.GetVars()[6].GetName(), "T+S+C");
    EXPECT_EQ(table.GetVars()[4].tag, 2);
    EXPECT_EQ(table.titles[0], "Up down ratio. Nine, nine.pad");
    // A result of 0 from rfind with start position 0 means that the title begins with this text.
    // The start offset is 0, so the time shown is the A date of the PAD unchanged.
    EXPECT_EQ(table.titles[1].rfind("START_TIME: 2024/03/15 10:00:00.75", 0), 0u) << table.titles[1];

    // No whole block, or a block size below 1: no class fractions, nothing read before row 0.
    for (int c : {0, -3, 11}) {
        // The same table is built again. Column 6 held 1 after the first build, so the zeros also
        // show that old values do not remain.
        ASSERT_EQ(hypo.BuildUpDownTable(table, list, 0, 1000, c), 10) << c;
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(table.GetData()[6][i], 0.0) << c;
    }
}

TEST_F(EventStats, VelocitiesFromSyntheticLocatedRecords) {
    // Three different velocities, so that a mix-up of axes would show in the result.
    const double V[3] = {5.5, 6.5, 4.5};
    SensorSet& s = *hypo_.GetSensorSet();
    s.length = 200; // every sensor within the end faces
    const Point3D sources[] = {{0, 0, 0}, {5, -3, 10}, {-8, 4, -20}, {3, 9, 30}};
    for (const Point3D& h : sources) {
        AEEventRecord r{};
        r.x = static_cast<float>(h.x);
        r.y = static_cast<float>(h.y);
        r.z = static_cast<float>(h.z);
        r.t0 = 1.0f;
        for (int j = 0; j < 6; ++j) {
            const Point3D& p = s.positions[j];
            const double dx = p.x - h.x, dy = p.y - h.y, dz = p.z - h.z;
            const double D2 = dx * dx + dy * dy + dz * dz;
            // Travel time for a velocity that depends on direction: along x it reduces to distance
            // / 5.5, so from the origin to sensor 0 it is 625 / (5.5 * 25) = 4.55. Squared and
            // rearranged, the relation is linear in the squares of the three velocities, and the
            // 24 picks of four sources overdetermine them.
            const double tau =
                D2 / std::sqrt(V[0] * V[0] * dx * dx + V[1] * V[1] * dy * dy + V[2] * V[2] * dz * dz);
            r.arrival[j] = static_cast<float>(r.t0 + tau);
            r.quality[j] = 5.0f;
            r.order[j] = static_cast<std::int8_t>(j);
        }
        hypo_.PushRecentRecord(r);
    }
    Point3D out{-1, -1, -1};
    ASSERT_EQ(hypo_.EstimateVelocities(out), 1);
    EXPECT_NEAR(out.x, V[0], 1e-3);
    EXPECT_NEAR(out.y, V[1], 1e-3);
    EXPECT_NEAR(out.z, V[2], 1e-3);

    // Five rows or fewer keep the output; no records give 0.
    hypo_.ClearRecentRecords();
    Point3D kept{-1, -1, -1};
    EXPECT_EQ(hypo_.EstimateVelocities(kept), 0);
    AEEventRecord one{};
    for (int j = 0; j < 6; ++j) {
        one.arrival[j] = 10.0f;
        // The sixth pick has the low quality 1 and drops out, which leaves five rows. The call
        // still returns 1 because a record exists, but the velocities passed in stay as they were.
        one.quality[j] = j < 5 ? 5.0f : 1.0f;
        one.order[j] = static_cast<std::int8_t>(j);
    }
    hypo_.PushRecentRecord(one);
    EXPECT_EQ(hypo_.EstimateVelocities(kept), 1);
    EXPECT_EQ(kept.x, -1);
}

TEST_F(EventStats, SymbolSizes) {
    AEPickOptions& p = *hypo_.GetPickOptions();
    p.symbolSizeScale = 40;
    p.referenceMagnitude = -13;
    // Modes 1 and 2 go by magnitude and mode 0 by channel count; mode 3 gives 0. In mode 1 the
    // size is 40 * (-12.5 + 13) = 20, and a magnitude below the reference gives 0 rather than a
    // negative size.
    struct Case {
        int mode;
        float Mw;
        int channels;
        float size;
    } cases[] = {{2, -11, 0, 400},   {2, -9, 0, 1000}, {0, 0, 3, 40},  {0, 0, 20, 160},
                 {1, -12.5f, 0, 20}, {1, -14, 0, 0},   {3, -11, 10, 0}};
    for (const Case& c : cases) {
        p.symbolSizeMode = c.mode;
        AEEventEntry e;
        e.Mw = c.Mw;
        e.channels = static_cast<std::int16_t>(c.channels);
        EXPECT_NEAR(hypo_.EventSymbolSize(e), c.size, 1e-3) << c.mode << " " << c.Mw;
    }
}

TEST_F(EventStats, HypoDDStationAndPhaseFiles) {
    const char* oldTz = std::getenv("TZ");
    // The value is copied because setenv may invalidate the pointer that getenv returned. The
    // pointer is later only compared with null, to tell an unset variable from an empty one.
    const std::string saved = oldTz ? oldTz : "";
    ::setenv("TZ", "JST-9", 1);
    ::tzset();
    hypo_.GetPickOptions()->minimumChannels = 6;
    // Reference dates: A 10:20:30.25, B 10:00:00.75 (local), so T0 = 1229.5 + start.
    const int seconds[] = {1300, 1200, 1240, 1500, 5000};
    const int M[] = {6, 6, 4, 6, 6};
    for (int n = 0; n < 5; ++n) {
        AEEventRecord& r = *hypo_.GetEventRecord();
        r = AEEventRecord{};
        r.M = static_cast<std::int8_t>(M[n]);
        r.seconds = seconds[n];
        r.microseconds = 500000;
        r.x = 1.5f * n;
        r.y = -2.0f;
        r.z = 0.25f;
        r.magnitude = -10.5f;
        r.t0 = 3.0f;
        for (int j = 0; j < 6; ++j) {
            // The order runs backwards and the qualities rise from 0 to 10, so a mix-up of slot
            // and channel would show against the reference files. Arrivals of 4 to 9 with t0 = 3
            // give travel times of 1 to 6.
            r.order[j] = static_cast<std::int8_t>(5 - j);
            r.arrival[j] = 4.0f + j;
            r.quality[j] = 2.0f * j;
        }
        ASSERT_EQ(hypo_.PutAEH(n, false), 1);
    }
    TempFolder out;
    // The export asks for its folder through a dialog. The scripted one answers from a queue, so
    // an answer has to be queued before each export; a cancelled dialog makes the export return 0.
    platform::ScriptedFileDialogs dialogs;
    platform::ScopedFileDialogs scopedDialogs(dialogs);
    dialogs.QueueFolder(out.Path());
    // Events at 71, -29 (skipped), 80 s (four channels: skipped), 271 and 3771 s (past the end).
    EXPECT_EQ(hypo_.ExportHypoDD(0, 1000), 2);
    EXPECT_EQ(ReadText(out / "station.dat"), ReadText(DataPath("hypodd", "station.dat")));
    EXPECT_EQ(ReadText(out / "phase.pha"), ReadText(DataPath("hypodd", "phase.pha")));

    dialogs.QueueFolderCancel();
    EXPECT_EQ(hypo_.ExportHypoDD(0, 1000), 0);
    // The time zone belongs to the whole process, so it is put back for the tests that run later,
    // and tzset makes the C library read it again.
    if (oldTz)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}
