/*
 * Checks number formatting and the drawing of axes, frames and rulers by reading back what a
 * recording surface logged. A drawing test calls one function, then finds records by their text or
 * by their place in the drawing order, so a changed order breaks tests even if the picture looks
 * the same. Records pile up until Clear, which is why tests that draw more than once clear in
 * between. Colours and pens are compared before and after, since the functions must hand the
 * surface back as they got it.
 */
#include "plot/axes.h"

#include "core/time_calendar.h"
#include "platform/dc_printers.h"
#include "platform/recording_dc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

using namespace platform;

namespace {

// gtest builds a new fixture for each test, so pens, colours and records do not carry over. In
// HiMetric mode a unit is 0.01 mm and y grows upward, so "below the axis" means a smaller y.
struct AxisSurface : ::testing::Test {
    RecordingDC dc;
    AxisSurface() { dc.SetMapMode(MapMode::HiMetric); }

    bool HasText(const std::string& text) const {
        const auto texts = dc.Texts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    // Returns the first record with exactly this text, or null if there is none. The record
    // belongs to the log of dc, so look it up again after a Clear.
    const DrawRecord* TextRecord(const std::string& text) const {
        for (const DrawRecord* r : dc.OfKind(RecordKind::Text))
            if (r->text == text)
                return r;
        return nullptr;
    }
    int Lines() const { return dc.Count(RecordKind::Line); }
};

using Axes = AxisSurface;

} // namespace

// ---- number texts ----

TEST(NumberText, Tidying) {
    // Zeros are cut only behind a decimal point: "100.000" becomes "100", but "100" keeps its
    // zeros. An exponent loses its plus sign and leading zeros, surrounding blanks go, and an
    // empty text reads as "0".
    const std::pair<const char*, const char*> cases[] = {
        {"2.50", "2.5"},     {"1.0e+05", "1e5"}, {"1.0e-05", "1e-5"},   {"1.235e+04", "1.235e4"},
        {"2.50e+00", "2.5"}, {"100.000", "100"}, {"  7 \t", "7"},       {"", "0"},
        {"0.000", "0"},      {"100", "100"},     {"1.0e+100", "1e100"}, {"-3.20e-12", "-3.2e-12"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(TidyNumberText(in), out) << '"' << in << '"';
}

TEST(NumberText, AutomaticFormat) {
    // Whole numbers switch to an exponent at 10000, while 12345.6 is still rounded to "12346" and
    // 250000.5 becomes "2.5e5". Decimals shrink as values grow: 55.55 keeps both, 150.7 keeps
    // none.
    const std::pair<double, const char*> cases[] = {
        {3.0, "3"},
        {0.5, "0.5"},
        {12345.6, "12346"},
        {0.00002, "2e-5"},
        {250000.5, "2.5e5"},
        {0.0, "0"},
        {-1.25, "-1.25"},
        {0.005, "0.005"},
        {0.05, "0.05"},
        {55.55, "55.55"},
        {150.7, "151"},
        {10000.0, "1e4"},
        {-0.3, "-0.3"},
        // A whole number beyond the range of int is formatted, not converted.
        {1e20, "1e20"},
        {-3e12, "-3e12"},
    };
    for (const auto& [v, text] : cases)
        EXPECT_EQ(FormatNumberAutoText(v), text) << v;
}

TEST(NumberText, Integers) {
    // The switch lies at a magnitude of 10000 for both signs. The mantissa is rounded to three
    // decimals, so 123456 gives 1.235e5.
    EXPECT_EQ(FormatIntegerText(10000), "1e4");
    EXPECT_EQ(FormatIntegerText(9999), "9999");
    EXPECT_EQ(FormatIntegerText(-9999), "-9999");
    EXPECT_EQ(FormatIntegerText(-10000), "-1e4");
    EXPECT_EQ(FormatIntegerText(123456), "1.235e5");
}

TEST(NumberText, TickFormatBySpacing) {
    struct Case {
        double min, max;
        int count;
        const char* format;
    };
    // The spacing, range over count, decides: 200 / 10 = 20 needs no decimals, 50 / 10 = 5 one, 5
    // / 10 = 0.5 two and 0.5 / 10 = 0.05 three. Spacings of 2000 and 1e-5 use an exponent. Swapped
    // ends, as in 10..0, still get a fixed format.
    const Case cases[] = {
        {0, 10000, 5, "%.2e"}, {0, 1e-4, 10, "%.2e"}, {0, 200, 10, "%.0f"}, {0, 50, 10, "%.1f"},
        {0, 5, 10, "%.2f"},    {0, 0.5, 10, "%.3f"},  {10, 0, 10, "%.2f"},  {0, 30, 10, "%.1f"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseTickFormat(c.min, c.max, c.count), c.format) << c.min << ".." << c.max;
}

TEST(NumberText, TickCountRule) {
    struct Case {
        int count;
        double min, max;
        int intervals;
    };
    // A count of 0 asks for an automatic choice, and some spans override a given count: 5 on 10..0
    // becomes 10, while 4 on 0..2.5 stays. The sign must survive an override, because a negative
    // count means ticks without labels: -3 on 0..12 becomes -12. An empty span still gives 10, so
    // the count is never a zero divisor here.
    const Case cases[] = {
        {0, 0, 360, 12}, {0, 0, 2.95, 6},  {0, 0, 7, 7},   {0, 0, 100, 10}, {-5, 0, 100, -5}, {0, 0, 90, 9},
        {0, 0, 24, 12},  {-3, 0, 12, -12}, {0, 0, 15, 10}, {4, 0, 2.5, 4},  {5, 10, 0, 10},   {0, 0, 0, 10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AxisTickCount(c.count, c.min, c.max), c.intervals)
            << c.count << " " << c.min << ".." << c.max;
}

TEST_F(Axes, DrawNumberAlignedRestoresAlignment) {
    // Start from an alignment that differs from the requested one, otherwise a missing restore
    // would go unnoticed.
    dc.SetTextAlign(TextAlign::Right | TextAlign::Top);
    const Size extent = DrawNumberAligned(dc, 10, 20, 2.5, TextAlign::Center | TextAlign::Baseline);
    ASSERT_EQ(dc.Texts(), std::vector<std::string>{"2.5"});
    // A record keeps the alignment in force when the text was drawn; GetTextAlign shows the one in
    // force now.
    EXPECT_EQ(dc.Records().back().textAlign, TextAlign::Center | TextAlign::Baseline);
    EXPECT_EQ(dc.GetTextAlign(), TextAlign::Right | TextAlign::Top);
    EXPECT_EQ(extent, dc.GetTextExtent("2.5"));
    DrawIntegerAligned(dc, 0, 0, 20000, TextAlign::Left);
    EXPECT_EQ(dc.Texts().back(), "2e4");
    EXPECT_EQ(dc.GetTextAlign(), TextAlign::Right | TextAlign::Top);
}

// ---- linear axes ----

TEST_F(Axes, HorizontalAxisTicksLabelsAndTitle) {
    // An unusual text colour makes the restore at the end of the test visible.
    dc.SetTextColor(Rgb(1, 2, 3));
    const Pen before = dc.GetPen();
    DrawAxisX(dc, 1000, 2000, 12000, -1, 0.0, 360.0, 0, "Azimuth", Rgb(200, 0, 0));
    // 12 intervals: 13 ticks and the axis line.
    EXPECT_EQ(Lines(), 14);
    // Ticks stand 30 apart, but only every second one carries a label.
    const std::vector<std::string> expected = {"0", "60", "120", "180", "240", "300", "360", "Azimuth"};
    EXPECT_EQ(dc.Texts(), expected);
    const DrawRecord* label = TextRecord("60");
    ASSERT_NE(label, nullptr);
    // The value 60 lies at 1000 + 60 / 360 * 12000 = 3000, and its label 150 units below the axis
    // at 2000.
    EXPECT_EQ(label->points[0], (Point{3000, 1850})); // below the axis, centred on the top
    EXPECT_EQ(label->textAlign, TextAlign::Center | TextAlign::Top);
    EXPECT_EQ(label->textColor, Rgb(200, 0, 0));
    // The axis colour applies to the texts only; the lines stay black.
    EXPECT_EQ(label->pen, (Pen{PenStyle::Solid, 20, kBlack}));
    const DrawRecord* tick = dc.OfKind(RecordKind::Line)[2];
    EXPECT_EQ(tick->points, (std::vector<Point>{{2000, 2000}, {2000, 1900}}));
    EXPECT_EQ(dc.GetPen(), before);
    EXPECT_EQ(dc.GetTextColor(), Rgb(1, 2, 3));
    EXPECT_EQ(dc.GetBkColor(), kWhite);
}

TEST_F(Axes, LabelsAboveForPositiveSide) {
    DrawAxisX(dc, 0, 0, 1000, 1, 0.0, 7.0, 0, "t", kBlack);
    EXPECT_EQ(Lines(), 1 + 8); // 7 intervals
    const DrawRecord* label = TextRecord("2");
    ASSERT_NE(label, nullptr);
    // On the positive side the label stands on its baseline 150 above the axis, so the text grows
    // away from the line.
    EXPECT_EQ(label->points[0].y, 150);
    EXPECT_EQ(label->textAlign, TextAlign::Center | TextAlign::Baseline);
}

TEST_F(Axes, NegativeCountDrawsTicksOnly) {
    DrawAxisX(dc, 0, 0, 10000, -1, 0.0, 100.0, -5, "no labels", kBlack);
    // The magnitude of -5 still sets the intervals: 5 of them have 6 ticks.
    EXPECT_EQ(Lines(), 1 + 6);
    EXPECT_TRUE(dc.Texts().empty());
}

TEST_F(Axes, NullTitleDrawsNoLabels) {
    DrawAxisX(dc, 0, 0, 10000, -1, 0.0, 100.0, 0, nullptr, kBlack);
    // A null title silences the labels as well, but the 10 automatic intervals keep their 11
    // ticks.
    EXPECT_EQ(Lines(), 1 + 11);
    EXPECT_TRUE(dc.Texts().empty());
}

TEST_F(Axes, EqualEndsDrawOnlyTheAxisLine) {
    // With equal ends there is no span to divide by, so ticks and labels are left out; each call
    // still draws its one axis line.
    DrawAxisX(dc, 0, 0, 10000, -1, 5.0, 5.0, 0, "flat", kBlack);
    DrawAxisY(dc, 0, 0, 10000, 1, 5.0, 5.0, 0, "flat", kBlack);
    EXPECT_EQ(Lines(), 2);
    EXPECT_TRUE(dc.Texts().empty());
}

TEST_F(Axes, FarFromZeroShowsOffsetAtStart) {
    DrawAxisX(dc, 500, 0, 10000, -1, 100000.0, 100010.0, 0, "Depth", kBlack);
    // Labels count from the start of the axis, so 100002 reads "2"; the start value itself is
    // written once, at x = 500 where the axis begins.
    const std::vector<std::string> labels = {"0", "2", "4", "6", "8", "10"};
    for (const std::string& l : labels)
        EXPECT_TRUE(HasText(l)) << l;
    const DrawRecord* offset = TextRecord("100000");
    ASSERT_NE(offset, nullptr);
    EXPECT_EQ(offset->points[0].x, 500);
}

TEST_F(Axes, NegativeOffsetIsShownToo) {
    // Relative labels without the offset would read as the wrong values.
    DrawAxisX(dc, 500, 0, 10000, -1, -100010.0, -100000.0, 0, "Depth", kBlack);
    EXPECT_TRUE(HasText("0"));
    EXPECT_TRUE(HasText("10"));
    const DrawRecord* offset = TextRecord("-100010");
    ASSERT_NE(offset, nullptr);
    EXPECT_EQ(offset->points[0].x, 500);

    dc.Clear();
    DrawAxisY(dc, 0, 0, 10000, 1, -100010.0, -100000.0, 0, "Depth", kBlack);
    offset = TextRecord("-100010");
    ASSERT_NE(offset, nullptr);
    // On a vertical axis the offset keeps the label distance of 150 to the side and stands 700
    // below the start.
    EXPECT_EQ(offset->points[0], (Point{-150, -700}));
}

TEST_F(Axes, OffsetNeedsATitleNotLabels) {
    // A negative count draws no labels and no title, but the offset still stands at the start, in
    // the format of the signed count ("%.2e").
    DrawAxisX(dc, 500, 0, 10000, -1, 100000.0, 100010.0, -5, "Depth", kBlack);
    // "%.2e" writes 1.00e+05, which is then tidied to "1e5".
    EXPECT_EQ(dc.Texts(), std::vector<std::string>{"1e5"});
    EXPECT_EQ(TextRecord("1e5")->points[0].x, 500);

    dc.Clear();
    DrawAxisY(dc, 0, 0, 10000, -1, -100010.0, -100000.0, -5, "Depth", kBlack);
    EXPECT_EQ(dc.Texts(), std::vector<std::string>{"-1e5"});
    // Side -1 mirrors the horizontal distance from -150 to 150, while the height stays the same.
    EXPECT_EQ(TextRecord("-1e5")->points[0], (Point{150, -700}));

    dc.Clear();
    DrawAxisX(dc, 500, 0, 10000, -1, 100000.0, 100010.0, -5, nullptr, kBlack);
    EXPECT_TRUE(dc.Texts().empty());
}

TEST_F(Axes, VerticalAxisLabelsAndRotatedTitle) {
    DrawAxisY(dc, 2000, 1000, 5000, 1, 0.0, 10.0, 0, "Amplitude", Rgb(0, 0, 255));
    EXPECT_EQ(Lines(), 1 + 11);
    const DrawRecord* label = TextRecord("4");
    ASSERT_NE(label, nullptr);
    // The line height comes from the surface, not from a constant, so the expected positions
    // follow the current font.
    const int h = dc.GetTextExtent("SN30:30").cy;
    // The value 4 lies at 1000 + 4 / 10 * 5000 = 3000. The baseline is lowered by a quarter of the
    // line height to centre the digits on the tick.
    EXPECT_EQ(label->points[0], (Point{1850, 1000 + 2000 - h / 4}));
    EXPECT_EQ(label->textAlign, TextAlign::Right | TextAlign::Baseline);
    const DrawRecord* title = TextRecord("Amplitude");
    ASSERT_NE(title, nullptr);
    // Escapement counts tenths of a degree, so this is a quarter turn.
    EXPECT_EQ(title->font.escapement, -900);
    EXPECT_EQ(title->textColor, Rgb(0, 0, 255));
    // Half of the length 5000 above the start at 1000 puts the title at the middle of the axis.
    EXPECT_EQ(title->points[0].y, 3500);
    // Labels end at 1850 and grow to the left, so the title must start beyond the widest one to
    // avoid an overlap.
    EXPECT_LT(title->points[0].x, 1850 - dc.GetTextExtent("10").cx);

    dc.Clear();
    DrawAxisY(dc, 2000, 1000, 5000, -1, 0.0, 10.0, 0, "Amplitude", kBlack);
    label = TextRecord("4");
    ASSERT_NE(label, nullptr);
    // Side -1 moves the labels to 2000 + 150 on the right and aligns them left. For a vertical
    // axis, side 1 therefore means left.
    EXPECT_EQ(label->points[0].x, 2150);
    EXPECT_EQ(label->textAlign, TextAlign::Left | TextAlign::Baseline);
}

TEST_F(Axes, AngledAxis) {
    DrawAxisAngled(dc, 0, 0, 10000, 0.0f, 1, 0.0, 100.0, 5, "Range");
    EXPECT_EQ(Lines(), 1 + 6);
    const DrawRecord* tick = dc.OfKind(RecordKind::Line)[2];
    // At angle 0 the axis runs along x, and side 1 sends the ticks towards positive y. Five
    // intervals over 10000 put this second tick at 2000.
    EXPECT_EQ(tick->points, (std::vector<Point>{{2000, 0}, {2000, 150}}));
    const DrawRecord* label = TextRecord("40");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->points[0], (Point{4000 - 100, 300}));
    EXPECT_EQ(label->textAlign, TextAlign::Center | TextAlign::Baseline);
    EXPECT_TRUE(HasText("Range"));

    dc.Clear();
    // Equal ends draw nothing at all here, not even the axis line that the horizontal and vertical
    // forms keep.
    DrawAxisAngled(dc, 0, 0, 10000, 30.0f, 1, 5.0, 5.0, 5, "none");
    EXPECT_TRUE(dc.Records().empty());
}

// ---- logarithmic axes ----

TEST_F(Axes, LogAxisDecadesAndMinorTicks) {
    DrawLogAxisX(dc, 0, 0, 3000, -1, 0, 3, "f");
    // 3 decades x 8 minor ticks, 4 decade ticks, the axis line.
    EXPECT_EQ(Lines(), 24 + 4 + 1);
    const std::vector<std::string> expected = {"1", "10", "100", "1000", "f"};
    EXPECT_EQ(dc.Texts(), expected);
    EXPECT_EQ(dc.OfKind(RecordKind::Line)[0]->pen.color, Rgb(128, 128, 128));
    // Three decades share 3000 units, so 100 = 10^2 lies at 2 * 1000.
    EXPECT_EQ(TextRecord("100")->points[0], (Point{2000, -150}));
}

TEST_F(Axes, LogAxisInAColour) {
    dc.SetTextColor(Rgb(1, 1, 1));
    DrawLogAxisX(dc, 0, 0, 3000, -1, 0, 3, "f", Rgb(0, 128, 0));
    EXPECT_EQ(TextRecord("10")->textColor, Rgb(0, 128, 0));
    EXPECT_EQ(dc.GetTextColor(), Rgb(1, 1, 1));
}

TEST_F(Axes, LogAxisDrawnBackwards) {
    // Swapped exponents turn the axis round: 10^3 sits at the start 1000 and 10^0 at 1000 + 3000.
    // Unlike on the linear axes, a null title does not suppress the labels.
    DrawLogAxisX(dc, 1000, 0, 3000, -1, 3, 0, nullptr);
    EXPECT_EQ(TextRecord("1000")->points[0].x, 1000);
    EXPECT_EQ(TextRecord("1")->points[0].x, 4000);
    EXPECT_EQ(TextRecord("10")->points[0].x, 3000);
}

TEST_F(Axes, LogAxisWithoutDecadesDrawsNothing) {
    // The decade width would divide by zero.
    DrawLogAxisX(dc, 0, 0, 3000, -1, 2, 2, "f");
    DrawLogAxisY(dc, 0, 0, 3000, 1, 2, 2, "f", kBlack);
    DrawLogAxisAngled(dc, 0, 0, 3000, 0.0f, 1, 2, 2, "f");
    // One empty direction is enough: the y decades 0..2 are valid, yet the frame stays undrawn.
    DrawLogLogFrame(dc, 0, 0, 3000, 3000, 1, 1, 0, 2, "x", "y");
    EXPECT_TRUE(dc.Records().empty());
}

TEST_F(Axes, LogAxisY) {
    DrawLogAxisY(dc, 0, 0, 2000, 1, -1, 1, "PSD", Rgb(9, 9, 9));
    // Two decades from 10^-1 to 10^1 give 2 * 8 minor ticks and 3 decade ticks, plus the axis
    // line.
    EXPECT_EQ(Lines(), 16 + 3 + 1);
    const int h = dc.GetTextExtent("SN30:30").cy;
    EXPECT_EQ(TextRecord("1")->points[0], (Point{-150, 1000 - h / 4}));
    EXPECT_EQ(TextRecord("0.1")->points[0].y, -h / 4);
    EXPECT_EQ(TextRecord("PSD")->font.escapement, -900);

    dc.Clear();
    DrawLogAxisY(dc, 0, 0, 2000, 1, 1, -1, nullptr, kBlack);
    // With the exponents swapped, 10 moves to the start and 0.1 to the far end at 2000.
    EXPECT_EQ(TextRecord("10")->points[0].y, -h / 4);
    EXPECT_EQ(TextRecord("0.1")->points[0].y, 2000 - h / 4);
}

TEST_F(Axes, LogAngledAxisTickLengths) {
    DrawLogAxisAngled(dc, 0, 0, 2000, 0.0f, 1, 0, 2, "scale");
    const auto lines = dc.OfKind(RecordKind::Line);
    // Axis line, then 9 + 9 + 1 ticks from 10^0 to 10^2.
    ASSERT_EQ(lines.size(), 1u + 19u);
    // This form draws its ticks in one pass along the axis, so a long decade tick of 300 is
    // followed directly by the short one of 150 for the value 2.
    EXPECT_EQ(lines[1]->points, (std::vector<Point>{{0, 0}, {0, 300}}));
    EXPECT_EQ(lines[2]->points[1].y, 150);
    EXPECT_TRUE(HasText("1"));
    EXPECT_TRUE(HasText("100"));
}

// ---- frames ----

TEST_F(Axes, LogLogFrameLabels) {
    DrawLogLogFrame(dc, 0, 0, 3000, 2000, -1, 2, -2, 0, "Frequency", "H/V");
    // The x decades are labelled with values and the y decades with bare exponents, so 10^-2 on y
    // reads "-2".
    for (const char* t : {"1E-1", "1", "10", "100", "-2", "-1", "0", "Frequency", "H/V"})
        EXPECT_TRUE(HasText(t)) << t;
    // Minor grid: 3 x decades 8 lines, 2 y decades 8 lines; decade lines 4 + 3.
    EXPECT_EQ(Lines(), 24 + 16 + 4 + 3);
    // The dotted minor grid is drawn first, below the solid decade lines.
    EXPECT_EQ(dc.OfKind(RecordKind::Line)[0]->pen, (Pen{PenStyle::Dot, 10, Rgb(64, 64, 64)}));
    EXPECT_EQ(TextRecord("Frequency")->points[0], (Point{1500, -1200}));

    dc.Clear();
    DrawLogLogFrame(dc, 0, 0, 3000, 2000, 4, 5, 0, 1, nullptr, nullptr);
    EXPECT_TRUE(HasText("10000"));
    // Missing titles still leave a text of one blank in the log.
    EXPECT_TRUE(HasText(" "));
}

TEST_F(Axes, SemiLogFrameGridStep) {
    struct Case {
        float min, max;
        int verticals;
    };
    // The count includes both edges: 0..6 in steps of 1 and 0..3 in steps of 0.5 give 7 lines,
    // 0..100 in steps of 10 and 0..1.5 in steps of 0.15 give 11.
    const Case cases[] = {{0, 6, 7}, {0, 3, 7}, {0, 100, 11}, {0, 1.5f, 11}};
    for (const Case& c : cases) {
        dc.Clear();
        DrawSemiLogFrame(dc, 0, 0, 6000, 2000, c.min, c.max, 0, 1, "x", "y");
        int verticals = 0;
        // Only solid vertical lines over the full height of 2000 count; short ticks, horizontal
        // lines and dotted grid lines are passed over.
        for (const DrawRecord* r : dc.OfKind(RecordKind::Line))
            if (r->points[0].x == r->points[1].x && r->points[0].y == 0 && r->points[1].y == 2000 &&
                r->pen.style == PenStyle::Solid)
                ++verticals;
        EXPECT_EQ(verticals, c.verticals) << c.min << ".." << c.max;
    }
    EXPECT_TRUE(HasText("1"));
    EXPECT_TRUE(HasText("10"));
}

TEST_F(Axes, GridFrameAndRuler) {
    DrawGridFrame(dc, 0, 0, 1000, 600, 5, 3, 1);
    EXPECT_EQ(dc.Count(RecordKind::Rectangle), 1);
    // Three parts have 2 inner lines and five parts have 4. The last argument selects the
    // direction: 1 gives the two lines, 2 gives the four.
    EXPECT_EQ(Lines(), 2);
    dc.Clear();
    DrawGridFrame(dc, 0, 0, 1000, 600, 5, 3, 2);
    EXPECT_EQ(Lines(), 4);

    dc.Clear();
    DrawRuler(dc, Rect{0, 0, 1000, -700});
    const auto lines = dc.OfKind(RecordKind::Line);
    // Two edges, x ticks at 500..1000, y ticks at 500..700.
    ASSERT_EQ(lines.size(), 2u + 6u + 3u);
    // Indexes 2 to 7 are the x ticks from 500 to 1000. The tick at 500 ends at -250 and the one at
    // 1000 at -500, so full thousands stand out.
    EXPECT_EQ(lines[2]->points[1], (Point{500, -250}));
    EXPECT_EQ(lines[7]->points[1], (Point{1000, -500}));
}

// ---- time axes ----

struct DateCase {
    // In days; the axis picks its unit from this.
    double span;
    const char* unit;
    std::vector<std::string> labels;
};

TEST_F(Axes, DateAxisUnitsAndSteps) {
    const double start = JulianDay(2020, 1, 1, 0, 0, 0.0f, 0.0f);
    // The unit follows the span: 0.5 day is 12 hours, and 0.3 day is 432 minutes, cut into ten
    // steps of 43.2.
    const DateCase cases[] = {
        {30.0, "Time (day)", {"0", "3", "6", "27", "30"}},
        {0.5, "Time (hour)", {"0", "2", "4", "10", "12"}},
        {0.3, "Time (min)", {"0", "43.2", "432"}},
    };
    for (const DateCase& c : cases) {
        dc.Clear();
        DrawDateAxis(dc, 0, 0, 30000, 0.0f, -1, start, c.span, "Date", 0);
        EXPECT_TRUE(HasText(c.unit)) << c.span;
        for (const std::string& l : c.labels)
            EXPECT_TRUE(HasText(l)) << c.span << " " << l;
        EXPECT_TRUE(HasText("Date"));
        EXPECT_TRUE(HasText("2020/01/01"));
    }
    // 30 days: n = 30 is not below 20, so ten steps of 3 days.
    dc.Clear();
    DrawDateAxis(dc, 0, 0, 30000, 0.0f, -1, start, 30.0, "Date", 0);
    EXPECT_EQ(Lines(), 1 + 11);
    EXPECT_TRUE(HasText("2020/01/31"));
    // The end date stands at the far end of the axis, 2.4 line heights below it.
    EXPECT_EQ(TextRecord("2020/01/31")->points[0],
              (Point{30000, -static_cast<int>(2.4 * dc.GetTextExtent("SN30:30").cy)}));
}

TEST_F(Axes, DateAxisMonthsYearsAndLogLabels) {
    // 300 days from here reach into September 2020, so one January is crossed, and its tick shows
    // the year instead of "1".
    const double start = JulianDay(2019, 11, 15, 0, 0, 0.0f, 0.0f);
    DrawDateAxis(dc, 0, 0, 20000, 0.0f, -1, start, 300.0, "Month", 0);
    // Span 300 days: month ticks; below 366 days the month numbers, the year at January.
    EXPECT_FALSE(HasText("Time (day)"));
    for (const char* t : {"12", "2020", "2", "5"})
        EXPECT_TRUE(HasText(t)) << t;
    EXPECT_FALSE(HasText("11")); // 1 November lies before the start

    dc.Clear();
    DrawDateAxis(dc, 0, 0, 20000, 0.0f, -1, JulianDay(1990, 6, 1, 0, 0, 0.0f, 0.0f), 365.25 * 20, "Years", 0);
    // Ticks 1000 apart: a label at every second year only.
    EXPECT_TRUE(HasText("1991"));
    // Labelling starts at the first January after the start, 1991, so the odd years get the
    // labels.
    EXPECT_TRUE(HasText("2009"));
    EXPECT_FALSE(HasText("1992"));

    dc.Clear();
    // The last argument, if not 0, makes the labels powers of ten with that number added to the
    // exponent.
    DrawDateAxis(dc, 0, 0, 10000, 0.0f, -1, JulianDay(2020, 1, 1, 0, 0, 0.0f, 0.0f), 10.0, "log rate", 2);
    EXPECT_TRUE(HasText("100"));  // 10^(0 + 2)
    EXPECT_TRUE(HasText("1e12")); // 10^(10 + 2)

    dc.Clear();
    // A millionth of a day is under a tenth of a second; such a span draws nothing.
    DrawDateAxis(dc, 0, 0, 10000, 0.0f, -1, 0.0, 0.000001, "tiny", 0);
    EXPECT_TRUE(dc.Records().empty());
}

TEST_F(Axes, DateAxisWithoutLabels) {
    DrawDateAxis(dc, 0, 0, 10000, 0.0f, -1, JulianDay(2020, 1, 1, 0, 0, 0.0f, 0.0f), 10.0, "", 0);
    // An empty title removes the dates, the unit and the tick labels, but the ticks remain.
    EXPECT_TRUE(dc.Texts().empty());
    EXPECT_GT(Lines(), 1);
}

TEST_F(Axes, SecondsAxis) {
    // Copy the value before setenv, which may invalidate the pointer from getenv; afterwards the
    // pointer serves only to tell whether TZ was set. The checks below are EXPECT, not ASSERT, so
    // a failure still reaches the restore at the end.
    const char* previous = std::getenv("TZ");
    const std::string saved = previous ? previous : "";
    setenv("TZ", "UTC", 1);
    // tzset makes the C library take up the changed variable before local times are formatted.
    tzset();

    // One day and one hour after the epoch, hence 1970/01/02 01:00:00.
    const std::time_t start = 86400 + 3600;
    DrawSecondsAxis(dc, 0, 0, 10000, 0.0f, -1, &start, 0, 100.0, "Time", " (UTC)");
    EXPECT_TRUE(HasText("Time (sec)"));
    EXPECT_TRUE(HasText("1970/01/02 01:00:00 (UTC)"));
    for (const char* t : {"0", "20", "100"})
        EXPECT_TRUE(HasText(t)) << t;
    EXPECT_FALSE(HasText("10")); // every second tick only

    dc.Clear();
    DrawSecondsAxis(dc, 0, 0, 10000, 0.0f, -1, &start, 123, 5.0, "Time", "");
    EXPECT_TRUE(HasText("Time (msec)"));
    // The 123 passed beside the start is printed padded to five digits.
    EXPECT_TRUE(HasText("01:00:00 00123"));

    dc.Clear();
    // 7200 * 6 seconds are 12 hours. A null start leaves no date to print, and the tick labels go
    // with it.
    DrawSecondsAxis(dc, 0, 0, 10000, 0.0f, -1, nullptr, 0, 7200.0 * 6, "Time", "");
    EXPECT_TRUE(HasText("Time (hour)"));
    EXPECT_EQ(dc.Texts().size(), 2u); // unit and title; no start, no tick labels

    // A variable that was not set before must be removed again, not set to some text, or later
    // tests would see another time zone setting.
    if (previous)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}
