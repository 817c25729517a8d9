#pragma once
// Dialog data exchange: a dialog's members go into its controls (loading) or come back from them
// (saving) through DDX_ calls in the dialog's DoDataExchange; DDV_ calls after a DDX_ check the
// value just saved. The controls are reached through ControlAccess, so that a dialog's exchange and
// checks run the same against its widgets and against a table of texts in a test.
//
// A failed parse or check ends the exchange: the calls after it do nothing, and the exchange holds
// the framework's message and the control to give the focus back to.

#include <cstdint>
#include <map>
#include <string>

namespace platform {

// The framework's prompts of a failed exchange (%1 and %2 are the range's ends).
inline constexpr const char* kPromptParseInt = "Please enter an integer.";
inline constexpr const char* kPromptParseReal = "Please enter a number.";
inline constexpr const char* kPromptParseUInt = "Please enter a positive integer.";
inline constexpr const char* kPromptIntRange = "Please enter an integer between %1 and %2.";
inline constexpr const char* kPromptRealRange = "Please enter a number between %1 and %2.";
inline constexpr const char* kPromptStringSize = "Please enter no more than %1 characters.";

// The prompt with %1 and %2 replaced.
std::string FormatPrompt(const char* prompt, const std::string& first, const std::string& second = "");

// What an exchange needs of the controls, by control id. Text is an edit's or a static text's
// contents; Check a check box's state (0 off, 1 on, 2 undetermined); ListIndex the selected item of a
// drop-down list (-1 none); LimitText the most characters an edit takes (0 no limit).
class ControlAccess {
public:
    virtual ~ControlAccess() = default;
    virtual std::string Text(int id) const = 0;
    virtual void SetText(int id, const std::string& text) = 0;
    virtual int Check(int id) const = 0;
    virtual void SetCheck(int id, int state) = 0;
    virtual int ListIndex(int id) const = 0;
    virtual void SetListIndex(int id, int index) = 0;
    virtual void LimitText(int id, int characters) = 0;
};

// Controls as plain values, for tests and for exchanges without a window. A control never set reads
// as empty text, check 0 and index -1.
class ControlTexts : public ControlAccess {
public:
    std::string Text(int id) const override;
    void SetText(int id, const std::string& text) override { texts[id] = text; }
    int Check(int id) const override;
    void SetCheck(int id, int state) override { checks[id] = state; }
    int ListIndex(int id) const override;
    void SetListIndex(int id, int index) override { indices[id] = index; }
    void LimitText(int id, int characters) override { limits[id] = characters; }

    std::map<int, std::string> texts;
    std::map<int, int> checks;
    std::map<int, int> indices;
    std::map<int, int> limits;
};

class DataExchange {
public:
    DataExchange(ControlAccess& controls, bool saving) : controls_(controls), saving_(saving) {}

    bool Saving() const { return saving_; }
    ControlAccess& Controls() { return controls_; }
    // False once a parse or a check has failed; the prompt and the control are then set.
    bool Ok() const { return failedId_ == 0; }
    const std::string& Prompt() const { return prompt_; }
    int FailedControl() const { return failedId_; }
    // The control of the last DDX_ call: the one a DDV_ check speaks of.
    int LastControl() const { return lastId_; }

    // Called by the DDX_ functions: false when the exchange has already failed.
    bool Begin(int id);
    // Ends the exchange with the prompt, the focus going to the control id.
    void Fail(int id, const std::string& prompt);

private:
    ControlAccess& controls_;
    bool saving_;
    int lastId_ = 0;
    int failedId_ = 0;
    std::string prompt_;
};

// Numbers as the framework writes them: integers in decimal, float with 6 and double with 15
// significant digits ("%.*g"). Parsed with '.' as the decimal point, blanks around the number allowed.
void DDX_Text(DataExchange& dx, int id, int& value);
void DDX_Text(DataExchange& dx, int id, unsigned int& value);
void DDX_Text(DataExchange& dx, int id, std::int64_t& value);
void DDX_Text(DataExchange& dx, int id, float& value);
void DDX_Text(DataExchange& dx, int id, double& value);
void DDX_Text(DataExchange& dx, int id, std::string& value);
void DDX_Check(DataExchange& dx, int id, int& value);
void DDX_CBIndex(DataExchange& dx, int id, int& value);

// Range checks of the value last saved (nothing while loading, except that DDV_MaxChars limits the
// edit to that many characters).
void DDV_MinMaxInt(DataExchange& dx, int value, int minimum, int maximum);
void DDV_MinMaxUInt(DataExchange& dx, unsigned int value, unsigned int minimum, unsigned int maximum);
void DDV_MinMaxFloat(DataExchange& dx, float value, float minimum, float maximum);
// Characters, not bytes: a UTF-8 text counts each character once.
void DDV_MaxChars(DataExchange& dx, const std::string& value, int characters);

// The text forms used by the exchange.
std::string FloatText(float value);
std::string DoubleText(double value);

} // namespace platform
