/*
 * Checks the exchange between dialog controls and member variables. A DataExchange is built over a
 * ControlTexts with a flag: true saves the control texts into the members, false loads the members
 * into the controls. Each DDX call moves one value and the DDV call after it checks that value.
 * The first failure leaves a prompt and the id of the control in the exchange, and the transfers
 * after it store nothing.
 */
#include "platform/data_exchange.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace platform;

namespace {

// Saves one text into a member of type T through DDX_Text; the prompt when it was refused.
template <class T> std::string SaveText(const std::string& text, T& value) {
    ControlTexts controls;
    controls.SetText(10, text);
    DataExchange dx(controls, true);
    DDX_Text(dx, 10, value);
    return dx.Ok() ? std::string() : dx.Prompt();
}

} // namespace

TEST(DataExchange, NumbersParseWithBlanksAndRefuseAnythingElse) {
    struct IntCase {
        const char* text;
        int value;          // when accepted
        const char* prompt; // empty: accepted
    };
    const IntCase ints[] = {
        {"5", 5, ""},
        {"  -17 ", -17, ""},
        {"+3", 3, ""},
        {"", 0, "Please enter an integer."},
        {"12a", 0, "Please enter an integer."},
        {"1.5", 0, "Please enter an integer."},
        {"99999999999", 0, "Please enter an integer."}, // beyond int, not wrapped round
    };
    for (const IntCase& c : ints) {
        // No row of the table expects -1, so a member that was left alone can be told from one
        // that was set to 0.
        int v = -1;
        EXPECT_EQ(SaveText(c.text, v), c.prompt) << c.text;
        if (!*c.prompt)
            EXPECT_EQ(v, c.value) << c.text;
        else
            EXPECT_EQ(v, -1) << "a refused text leaves the member: " << c.text;
    }
    unsigned int u = 7;
    // The minus sign is refused rather than wrapped round to a large unsigned value, and the 7
    // stays in place.
    EXPECT_EQ(SaveText("-5", u), "Please enter a positive integer.");
    EXPECT_EQ(u, 7u);
    EXPECT_EQ(SaveText("320", u), "");
    EXPECT_EQ(u, 320u);
    std::int64_t big = 0;
    // 8589934592 is 2 to the power of 33, so it comes through unchanged just when it is parsed and
    // stored in 64 bits.
    EXPECT_EQ(SaveText("8589934592", big), "");
    EXPECT_EQ(big, 8589934592LL);
    float f = 0;
    EXPECT_EQ(SaveText(" 0.05 ", f), "");
    EXPECT_FLOAT_EQ(f, 0.05f);
    EXPECT_EQ(SaveText("1e3", f), "");
    EXPECT_FLOAT_EQ(f, 1000.0f);
    // 1e40 is a well-formed number but lies beyond the largest float, about 3.4e38; the double
    // further down takes it. A comma is no decimal mark, and the words nan and inf are refused
    // although strtod would accept them.
    for (const char* bad : {"", "0,5", "abc", "1e40", "nan", "inf"})
        EXPECT_EQ(SaveText(bad, f), "Please enter a number.") << bad;
    double d = 0;
    EXPECT_EQ(SaveText("1e40", d), "");
    EXPECT_DOUBLE_EQ(d, 1e40);
}

TEST(DataExchange, LoadingWritesTheFrameworksTextForms) {
    ControlTexts controls;
    DataExchange dx(controls, false);
    int i = -42;
    // Above 2147483647, so a conversion through int would show up as a negative text.
    unsigned int u = 4000000000u;
    std::int64_t w = -8589934592LL;
    float f = 0.1f;
    float g = 999999.0f;
    double d = 0.1;
    std::string s = "run07";
    int check = 1, index = 3;
    DDX_Text(dx, 1, i);
    DDX_Text(dx, 2, u);
    DDX_Text(dx, 3, w);
    DDX_Text(dx, 4, f);
    DDX_Text(dx, 5, g);
    DDX_Text(dx, 6, d);
    DDX_Text(dx, 7, s);
    DDX_Check(dx, 8, check);
    DDX_CBIndex(dx, 9, index);
    EXPECT_TRUE(dx.Ok());
    EXPECT_EQ(controls.Text(1), "-42");
    EXPECT_EQ(controls.Text(2), "4000000000");
    EXPECT_EQ(controls.Text(3), "-8589934592");
    EXPECT_EQ(controls.Text(4), "0.1"); // 6 digits: not 0.100000001
    EXPECT_EQ(controls.Text(5), "999999");
    EXPECT_EQ(controls.Text(6), "0.1");
    EXPECT_EQ(controls.Text(7), "run07");
    EXPECT_EQ(controls.Check(8), 1);
    EXPECT_EQ(controls.ListIndex(9), 3);
    // The same form as %g of printf: very small values switch to an exponent of at least two
    // digits.
    EXPECT_EQ(FloatText(1e-7f), "1e-07");
    EXPECT_EQ(FloatText(-1000.0f), "-1000");
}

TEST(DataExchange, RangeChecksSpeakOfTheLastControlAndEndTheExchange) {
    struct Case {
        const char* text;
        const char* prompt;
    };
    // DDV_MinMaxInt 0 .. 511, then a float 0.01 .. 0.2 on another control.
    const Case cases[] = {
        {"0", ""},
        {"511", ""},
        {"512", "Please enter an integer between 0 and 511."},
        {"-1", "Please enter an integer between 0 and 511."},
    };
    for (const Case& c : cases) {
        ControlTexts controls;
        controls.SetText(1, c.text);
        // 0.5 lies outside 0.01 .. 0.2, so the second check fails whenever it is reached. That
        // shows whether the exchange got past the first control.
        controls.SetText(2, "0.5");
        DataExchange dx(controls, true);
        int first = 0;
        float step = 0;
        DDX_Text(dx, 1, first);
        // The check is given the value and its limits but no control id. A failure is put down to
        // the control of the latest DDX call, so each DDV call has to follow its own DDX call
        // directly.
        DDV_MinMaxInt(dx, first, 0, 511);
        DDX_Text(dx, 2, step);
        DDV_MinMaxFloat(dx, step, 0.01f, 0.2f);
        if (*c.prompt) {
            EXPECT_EQ(dx.Prompt(), c.prompt);
            EXPECT_EQ(dx.FailedControl(), 1);
            // The exchange stopped: the float after it was not stored.
            EXPECT_EQ(step, 0.0f);
        } else {
            EXPECT_EQ(dx.Prompt(), "Please enter a number between 0.01 and 0.2.");
            EXPECT_EQ(dx.FailedControl(), 2);
            EXPECT_FLOAT_EQ(step, 0.5f); // stored before its check, as the framework does
        }
    }
    ControlTexts controls;
    controls.SetText(3, "5");
    DataExchange dx(controls, true);
    unsigned int size = 0;
    DDX_Text(dx, 3, size);
    // 5 is a valid unsigned number, so DDX_Text accepts it and the prompt comes from the range
    // check.
    DDV_MinMaxUInt(dx, size, 10, 320);
    EXPECT_EQ(dx.Prompt(), "Please enter an integer between 10 and 320.");
}

TEST(DataExchange, MaxCharsLimitsTheEditWhenLoadingAndCountsCharactersWhenSaving) {
    ControlTexts controls;
    std::string flag = "shot";
    {
        DataExchange dx(controls, false);
        DDX_Text(dx, 20, flag);
        // While loading, the call hands the limit of 8 to the control, where it is read back
        // below.
        DDV_MaxChars(dx, flag, 8);
        EXPECT_TRUE(dx.Ok());
    }
    EXPECT_EQ(controls.limits.at(20), 8);
    // The Japanese text has 5 + 3 = 8 characters but takes 5 * 3 + 3 = 18 bytes in UTF-8, so a
    // count of bytes would refuse it.
    for (const auto& [text, ok] : std::vector<std::pair<std::string, bool>>{
             {"12345678", true}, {"123456789", false}, {"キャンセル012", true}, {"", true}}) {
        controls.SetText(20, text);
        DataExchange dx(controls, true);
        DDX_Text(dx, 20, flag);
        DDV_MaxChars(dx, flag, 8);
        EXPECT_EQ(dx.Ok(), ok) << text;
        if (!ok) {
            EXPECT_EQ(dx.Prompt(), "Please enter no more than 8 characters.");
        }
    }
}

TEST(DataExchange, ChecksDoNothingWhileLoading) {
    ControlTexts controls;
    DataExchange dx(controls, false);
    // One above the upper limit 30, so the same check would fail while saving.
    int minutes = 31;
    DDX_Text(dx, 1, minutes);
    DDV_MinMaxInt(dx, minutes, 1, 30);
    EXPECT_TRUE(dx.Ok());
    EXPECT_EQ(controls.Text(1), "31");
    EXPECT_EQ(FormatPrompt(kPromptRealRange, "-1", "1"), "Please enter a number between -1 and 1.");
}
